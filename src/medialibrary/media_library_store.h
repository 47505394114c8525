#pragma once
// The media library's storage: the track table in SQLite and the tags inside the MP4 files.
// Used by the library objects (media_library.cpp) and by the iPod copy, which reads the
// library's tracks in its own process.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

#include "medialibrary/media_library_api.h"

// One track of the library as stored.
struct TLibraryTrack {
    qint64 Id = 0;
    QString Path;  // absolute path of the MP4 file; unique in the library
    QString Name;
    QString Genre;
    QString Composer;
    QString Artist;
    QString Description;
    int SeasonNumber = 0;
    int EpisodeNumber = 0;
    int Year = 0;  // the year it came out (the "©day" tag); 0 when it has none
    int VideoKind = vkNone;
    QString Show;
    QString EpisodeID;
    bool RememberBookmark = false;
    QDateTime DateAdded;
};

// The track properties a caller can set; each is one column of the track table.
enum TTrackField {
    tfName,
    tfGenre,
    tfComposer,
    tfArtist,
    tfDescription,
    tfSeasonNumber,
    tfEpisodeNumber,
    tfVideoKind,
    tfShow,
    tfEpisodeID,
    tfRememberBookmark,
    tfYear  // 0 removes it
};

// A track whose setters each set one field through Set: the library's own tracks and the tags
// of a file not published yet differ only in what setting a field does.
class TFieldTrack : public ILibraryTrack {
  public:
    void SetName(const QString& value) override { Set(tfName, value); }
    void SetGenre(const QString& value) override { Set(tfGenre, value); }
    void SetComposer(const QString& value) override { Set(tfComposer, value); }
    void SetArtist(const QString& value) override { Set(tfArtist, value); }
    void SetDescription(const QString& value) override { Set(tfDescription, value); }
    void SetSeasonNumber(int value) override { Set(tfSeasonNumber, value); }
    void SetEpisodeNumber(int value) override { Set(tfEpisodeNumber, value); }
    void SetYear(int value) override { Set(tfYear, value); }
    void SetVideoKind(int value) override { Set(tfVideoKind, value); }
    void SetShow(const QString& value) override { Set(tfShow, value); }
    void SetEpisodeID(const QString& value) override { Set(tfEpisodeID, value); }
    void SetRememberBookmark(bool value) override { Set(tfRememberBookmark, value); }

  protected:
    virtual void Set(TTrackField field, const QVariant& value) = 0;
};

// Qt binds a null QString as SQL NULL, which the NOT NULL text columns of the library database
// refuse; an empty text is bound instead.
inline QString NotNull(const QString& text) {
    return text.isNull() ? QString("") : text;
}

// Whether track's property field already has value (an empty and a missing text are the same).
bool HasValue(const TLibraryTrack& track, TTrackField field, const QVariant& value);

// The file that holds the library inside its data folder.
QString LibraryDatabaseFile(const QString& dataFolder);

struct TPublishedOutput;

// What was found when the library was opened with its integrity check: a damaged database is
// renamed to "library.db.damaged-<time>" (with its journal files) and a new one is made, into
// which the rows of the publish record that could still be read are copied.
struct TLibraryRepair {
    QString DamagedFile;          // where the damaged database now is; empty when nothing was wrong
    QString Problem;              // what SQLite said of it
    bool SetAsideFailed = false;  // it could not be renamed, so no new library could be made
    int SalvagedRows = 0;
};

class TLibraryDatabase;
// Opens the library in dataFolder after an integrity check, setting a damaged one aside (see
// TLibraryRepair). Throws EMediaLibraryError when no usable library can be opened.
std::shared_ptr<TLibraryDatabase> OpenCheckedLibrary(const QString& dataFolder,
                                                     TLibraryRepair* repair);

// One connection to the library database. Opening creates the folder, the file and the table on
// first use. Every failure throws EMediaLibraryError. Each object has a connection of its own, so
// several libraries (and the tests) can be open at once.
class TLibraryDatabase {
  public:
    explicit TLibraryDatabase(const QString& dataFolder);
    ~TLibraryDatabase();
    TLibraryDatabase(const TLibraryDatabase&) = delete;
    TLibraryDatabase& operator=(const TLibraryDatabase&) = delete;

    QString DataFolder() const { return FDataFolder; }
    // The connection's name, for the other tables of the library (publish_record.cpp).
    QString ConnectionName() const { return FConnectionName; }

    std::optional<TLibraryTrack> FindByPath(const QString& path);
    std::optional<TLibraryTrack> FindById(qint64 id);
    std::vector<TLibraryTrack> AllTracks();
    // Stores a new track and returns it with its id.
    TLibraryTrack Insert(TLibraryTrack track);
    // Stores the text and number fields of track (read again from its file) under its id.
    void Refresh(const TLibraryTrack& track);
    void Delete(qint64 id);

    // Sets one property of a track, then runs writeFile (which may throw); the database change is
    // kept only when writeFile succeeds, so the table and the file never disagree. Throws when the
    // track is no longer in the library.
    template <typename F>
    void Update(qint64 id, TTrackField field, const QVariant& value, F writeFile) {
        Begin();
        try {
            UpdateColumn(id, field, value);
            writeFile();
        } catch (...) {
            Rollback();
            throw;
        }
        Commit();
    }

  private:
    void CreateSchema();
    void AddMissingColumns();
    bool HasColumn(const char* table, const char* column);
    std::optional<TLibraryTrack> FindOne(const char* column, const QVariant& value);
    void UpdateColumn(qint64 id, TTrackField field, const QVariant& value);
    void Begin();
    void Commit();
    void Rollback();

    QString FConnectionName;
    QString FDataFolder;
};

// Tags to write into an MP4 file in one save.
struct TMp4TagSet {
    std::vector<std::pair<TTrackField, QVariant>> Fields;  // in the order set; empty text clears
    bool SetsCovers = false;     // when true, the file's covers become Covers
    std::vector<QByteArray> Covers;  // JPEG or PNG images
};

// Tags inside MP4 files (the iTunes-style atoms), through TagLib. Every failure throws
// EMediaLibraryError with a message that names the file.
namespace Mp4Tags {

// True when path is an MP4 file TagLib can read.
bool IsMp4(const QString& path);
// Fills the text and number fields of track from the tags the file already carries; the name
// falls back to the file name.
void ReadInto(TLibraryTrack& track);
// Writes one track property into the file.
void Write(const QString& path, TTrackField field, const QVariant& value);
// Writes every tag of tags into the file with a single save. TagLib rewrites the file in place
// when the tags grow, which can leave it broken when the disk fills up: used on files that are
// not published yet.
void WriteAll(const QString& path, const TMp4TagSet& tags);
// The covers in the file, in order.
std::vector<QByteArray> Covers(const QString& path);
// True when image is a JPEG or PNG picture.
bool IsCoverImage(const QByteArray& image);
// Cover art: the covers in the file, in order.
int CoverCount(const QString& path);
void AddCover(const QString& path, const QByteArray& image);
void DeleteCover(const QString& path, int index);  // 1-based
// The first cover's image bytes, or nothing.
QByteArray FirstCover(const QString& path);
// The playing time, in milliseconds (0 when unknown).
int LengthMs(const QString& path);

}  // namespace Mp4Tags
