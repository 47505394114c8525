#pragma once
// An iPod's database (iPod_Control/iTunes/iTunesDB) through libgpod, with libgpod's and glib's
// types kept inside ipod_database.cpp. Used by the iPod copy child and for the iPod's name.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "medialibrary/media_library_api.h"

// Media types of an iPod track.
enum TIPodMediaType : unsigned {
    imAudio = 0x1,
    imMovie = 0x2,
    imMusicVideo = 0x20,
    imTVShow = 0x40,
};

// One track of an iPod's database.
struct TIPodTrack {
    QString Title;
    QString Artist;
    QString Album;
    QString Genre;
    QString Composer;
    QString Description;
    QString TVShow;
    QString TVEpisode;  // the episode ID
    QString FileType;   // the kind shown by device managers
    QString Keywords;
    int SeasonNumber = 0;
    int EpisodeNumber = 0;
    int Year = 0;
    unsigned MediaType = 0;
    bool RememberPosition = false;
    int LengthMs = 0;
    // The library file the track's copy was made from, as it was then: its modification time
    // (seconds since 1970) and its size. 0 on copies an older Clipwagon made.
    qint64 SourceModified = 0;
    qint64 SourceSize = 0;
    // Read back from the device only.
    quint64 Id = 0;
    QString DeviceFile;  // full path of the track's file on the device
    bool HasArtwork = false;
};

class TIPodDatabase {
  public:
    // Reads the iPod's database; throws EMediaLibraryError when libgpod cannot read it.
    explicit TIPodDatabase(const QString& mountPoint);
    ~TIPodDatabase();
    TIPodDatabase(const TIPodDatabase&) = delete;
    TIPodDatabase& operator=(const TIPodDatabase&) = delete;

    // Makes the folders and an empty database of a new iPod (modelNumber such as "MA450", a
    // fifth generation video iPod) in a folder; throws EMediaLibraryError when libgpod cannot.
    static void Initialise(const QString& mountPoint, const QString& modelNumber,
                           const QString& name);

    QString Name() const;
    std::vector<TIPodTrack> Tracks() const;
    bool SupportsArtwork() const;

    // Adds a track to the database and its master playlist and copies sourceFile onto the
    // device; cover (JPEG or PNG bytes, may be empty) becomes its artwork where the model shows
    // artwork. Throws EMediaLibraryError when the copy fails, and the track is then taken out again.
    void AddTrack(const TIPodTrack& fields, const QString& sourceFile, const QByteArray& cover);
    // Gives the track new fields (its time added stays), and, when sourceFile is set, a new copy
    // of that file and cover as its artwork; the old copy is deleted once Write has stored the
    // database. Throws EMediaLibraryError when the copy fails.
    void UpdateTrack(quint64 id, const TIPodTrack& fields, const QString& sourceFile = QString(),
                     const QByteArray& cover = QByteArray());
    // Takes the track out of every playlist and the database. Its file stays until Write has
    // stored the database, so the database never names a file that is gone; returns that file.
    QString RemoveTrack(quint64 id);
    // Writes the database once; throws EMediaLibraryError when libgpod cannot. Then deletes the files
    // of removed tracks and returns those it could not delete.
    QStringList Write();
    // Deletes the files copied since the database was read, for a copy that will not be written.
    void DiscardCopies();

  private:
    struct TPrivate;
    std::unique_ptr<TPrivate> d;
};

// What a copy did: one line per track added or removed, and warnings that did not stop it.
struct TIPodSyncOutcome {
    QStringList Lines;
    QStringList Warnings;
};

// Makes the iPod's videos match the video tracks of the library in dataFolder: library tracks
// missing on the iPod are copied there, tracks this program put there earlier are updated when
// their library file changed (copied again) or their tags did, those whose library track is gone
// are removed, and everything else on the iPod is left alone. The database is
// written once at the end. Throws EMediaLibraryError on any failure; the iPod's database is then left
// as it was and the files copied so far are deleted again.
TIPodSyncOutcome SyncIPod(const QString& mountPoint, const QString& dataFolder);
