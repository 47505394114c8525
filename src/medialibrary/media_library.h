#pragma once
// Clipwagon's own media library: the application object of media_library_api.h over an SQLite
// database in the data folder (library.db). Tags set on a track are also written into the MP4 file,
// so any player or device manager shows them. The library's sources are the library itself and
// every docked iPod; the iPod update copies the library's videos onto each iPod in a child process
// ("clipwagon --sync-ipod MOUNTPOINT DATAFOLDER") that the engine polls with TIPodSyncJobs.

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "medialibrary/media_library_api.h"
#include "medialibrary/media_library_store.h"

class TLibraryDatabase;
class QProcess;

class TMediaLibrary : public IMediaLibrary {
  public:
    // Opens the library in dataFolder, creating the folder and the database on first use.
    // Throws EMediaLibraryError when the database cannot be opened.
    explicit TMediaLibrary(const QString& dataFolder);
    ~TMediaLibrary() override;

    std::unique_ptr<ILibraryPlaylist> LibraryPlaylist() override;
    // Item 1 is the library ("Library", kind 1), then every docked iPod (kind 2).
    std::unique_ptr<ILibrarySources> Sources() override;
    // Starts a copy onto every docked iPod through TIPodSyncJobs::Instance() and returns at once.
    void UpdateIPod() override;

  private:
    std::shared_ptr<TLibraryDatabase> FDatabase;
};

// The tags of a file that is not published yet: what is set on this track is collected and
// written into the file with one save by Save, before the file gets its final name. Adding the
// published file to the library afterwards then finds its tags in place and writes nothing.
class TPendingTrack : public TFieldTrack {
  public:
    // Throws EMediaLibraryError when path is not an MP4 file TagLib can read.
    explicit TPendingTrack(const QString& path);

    void SetRememberBookmark(bool) override {}  // kept by the library, not in the file
    void AddArtworkFromFile(const QString& imagePath) override;
    int ArtworkCount() override { return static_cast<int>(FTags.Covers.size()); }
    void DeleteArtwork(int index) override;
    void Delete() override {}

    // Writes what was set into the file, in one save. Throws EMediaLibraryError when it fails.
    void Save();

  private:
    void Set(TTrackField field, const QVariant& value) override {
        FTags.Fields.push_back({field, value});
    }

    QString FPath;
    TMp4TagSet FTags;
};

// The creator the engine keeps: each call opens the library in dataFolder.
TMediaLibraryCreator MediaLibraryCreator(const QString& dataFolder);

// Mount points that hold an iPod (iPod_Control/iTunes/iTunesDB): those of /proc/self/mounts,
// then the folders of the option iPodMountPoints (separated by ";"), each once.
QStringList FindMountedIPods();
// The iPod's own name from its database, or the mount folder's name when it cannot be read.
QString IPodName(const QString& mountPoint);

// The iPod copies running in child processes. The engine calls TakeFinished once a second and
// logs what each finished copy printed.
class TIPodSyncJobs {
  public:
    struct TResult {
        QString MountPoint;
        int ExitCode = 0;    // -1 when the child could not start or did not end normally
        QStringList Output;  // lines on standard output ("Added: ...", "Removed: ...")
        QStringList Errors;  // lines on standard error
    };

    // The program to run as the child; empty means this program itself.
    static QString ProgramPath;

    static TIPodSyncJobs& Instance();

    // Starts a copy of the library in dataFolder onto the iPod at mountPoint. While a copy to the
    // same iPod is running, no second one starts beside it (both would write the iPod's
    // database): the running copy is followed by one more when it ends.
    void Start(const QString& mountPoint, const QString& dataFolder);
    // Copies that have ended since the last call, with everything they printed. Never waits.
    std::vector<TResult> TakeFinished();
    // Copies started and not yet taken by TakeFinished.
    int Count() const { return static_cast<int>(FJobs.size()); }

  private:
    struct TJob {
        QString MountPoint;
        QString DataFolder;
        std::unique_ptr<QProcess> Process;
        QStringList StartError;
        bool RunAgain = false;
    };

    TIPodSyncJobs() = default;
    ~TIPodSyncJobs();  // never runs: copies still running at exit go on to the end
    void Launch(TJob& job);
    TResult Collect(TJob& job);

    std::vector<std::unique_ptr<TJob>> FJobs;
};
