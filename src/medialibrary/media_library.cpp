// The media library's application object, library playlist, tracks and operation status.

#include "medialibrary/media_library.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "medialibrary/artwork.h"
#include "medialibrary/media_library_store.h"

namespace {

using TDatabase = std::shared_ptr<TLibraryDatabase>;

[[noreturn]] void Fail(const QString& text) {
    throw EMediaLibraryError(text.toUtf8().toStdString());
}

class TTrack : public TFieldTrack {
  public:
    TTrack(TDatabase database, const TLibraryTrack& track)
        : FDatabase(std::move(database)), FId(track.Id), FPath(track.Path) {}

    void AddArtworkFromFile(const QString& imagePath) override {
        QString error;
        const QByteArray bytes = ReadArtwork(imagePath, &error);
        if (!error.isEmpty()) {
            Fail(error);
        }
        EnsureInLibrary();
        Mp4Tags::AddCover(FPath, bytes);
    }
    int ArtworkCount() override { return Mp4Tags::CoverCount(FPath); }
    void DeleteArtwork(int index) override {
        EnsureInLibrary();
        Mp4Tags::DeleteCover(FPath, index);
    }
    void Delete() override { FDatabase->Delete(FId); }

  private:
    // A value the track (and so its file) has already costs no save: a published video carries
    // its tags from the start, and every save of a large MP4 may rewrite all of it.
    void Set(TTrackField field, const QVariant& value) override {
        const std::optional<TLibraryTrack> stored = FDatabase->FindById(FId);
        if (stored && HasValue(*stored, field, value)) {
            return;
        }
        FDatabase->Update(FId, field, value, [&] { Mp4Tags::Write(FPath, field, value); });
    }
    void EnsureInLibrary() {
        if (!FDatabase->FindById(FId)) {
            Fail("The track of " + FPath + " is no longer in the library");
        }
    }

    TDatabase FDatabase;
    qint64 FId;
    QString FPath;
};

class TTrackCollection : public ITrackCollection {
  public:
    TTrackCollection(TDatabase database, std::vector<TLibraryTrack> tracks)
        : FDatabase(std::move(database)), FTracks(std::move(tracks)) {}
    int Count() override { return static_cast<int>(FTracks.size()); }
    std::unique_ptr<ILibraryTrack> Item(int index) override {
        if (index < 1 || index > Count()) {
            Fail(QString("There is no track %1").arg(index));
        }
        return std::make_unique<TTrack>(FDatabase, FTracks[index - 1]);
    }

  private:
    TDatabase FDatabase;
    std::vector<TLibraryTrack> FTracks;
};

// Adding a file is done when AddFile returns; the status only hands over the track.
class TOperationStatus : public IImportStatus {
  public:
    TOperationStatus(TDatabase database, const TLibraryTrack& track)
        : FDatabase(std::move(database)), FTrack(track) {}
    bool InProgress() override { return false; }
    std::unique_ptr<ITrackCollection> Tracks() override {
        return std::make_unique<TTrackCollection>(FDatabase, std::vector<TLibraryTrack>{FTrack});
    }

  private:
    TDatabase FDatabase;
    TLibraryTrack FTrack;
};

// The names the program shows a library file by. Output files are named "Show-Episode{TV}.mp4"
// or "Episode{MV}.mp4" and so on (show and episode names never hold a dash), while the program
// lists and removes videos by "Show - Episode" or the episode alone; the track's own name may be
// a shortened or reworded title, so only the file name leads back to the video.
QStringList ListedNames(const TLibraryTrack& track) {
    static const QRegularExpression typeTag("\\{[A-Za-z]{2}\\}$");
    QString base = QFileInfo(track.Path).completeBaseName();
    base.remove(typeTag);
    base.replace("-", " - ");
    QStringList names{base};
    if (!track.Artist.isEmpty()) {
        names << track.Artist + " - " + base;
    }
    return names;
}

bool AnyEquals(const QStringList& texts, const QString& text) {
    for (const QString& candidate : texts) {
        if (candidate.compare(text, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

bool AnyContains(const QStringList& texts, const QString& text) {
    for (const QString& candidate : texts) {
        if (candidate.contains(text, Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

class TLibraryPlaylist : public ILibraryPlaylist {
  public:
    explicit TLibraryPlaylist(TDatabase database) : FDatabase(std::move(database)) {}

    std::unique_ptr<IImportStatus> AddFile(const QString& path) override {
        const QString absolute = QFileInfo(path).absoluteFilePath();
        if (std::optional<TLibraryTrack> known = FDatabase->FindByPath(absolute)) {
            // Added again: the track takes the tags the file carries now.
            if (Mp4Tags::IsMp4(absolute)) {
                Mp4Tags::ReadInto(*known);
                FDatabase->Refresh(*known);
            }
            return std::make_unique<TOperationStatus>(FDatabase, *known);
        }
        if (!QFileInfo(absolute).isFile()) {
            Fail("No such file: " + absolute);
        }
        if (!Mp4Tags::IsMp4(absolute)) {
            Fail("Not an MP4 file: " + absolute);
        }
        TLibraryTrack track;
        track.Path = absolute;
        track.DateAdded = QDateTime::currentDateTimeUtc();
        Mp4Tags::ReadInto(track);
        return std::make_unique<TOperationStatus>(FDatabase, FDatabase->Insert(track));
    }

    // Letter case is ignored and the text is compared in C++, so it never reaches SQL. When the
    // text is exactly the name a file is listed by, only those tracks are returned: the engine
    // deletes every track a search returns, and a video called "Clip" must not take along every
    // track whose composer is "Clipwagon" or whose description mentions a clip.
    std::unique_ptr<ITrackCollection> Search(const QString& text, int fieldSelector) override {
        if (fieldSelector != 0) {
            Fail(QString("Unsupported search field %1").arg(fieldSelector));
        }
        std::vector<TLibraryTrack> exact;
        std::vector<TLibraryTrack> containing;
        for (const TLibraryTrack& track : FDatabase->AllTracks()) {
            const QStringList listed = ListedNames(track);
            if (AnyEquals(listed, text)) {
                exact.push_back(track);
            } else if (AnyContains(listed + TextFields(track), text)) {
                containing.push_back(track);
            }
        }
        std::vector<TLibraryTrack>& found = exact.empty() ? containing : exact;
        if (found.empty()) {
            return nullptr;
        }
        return std::make_unique<TTrackCollection>(FDatabase, std::move(found));
    }

    std::unique_ptr<ILibraryTrack> FileTrack(const QString& path) override {
        if (std::optional<TLibraryTrack> track =
                FDatabase->FindByPath(QFileInfo(path).absoluteFilePath())) {
            return std::make_unique<TTrack>(FDatabase, *track);
        }
        return nullptr;
    }

  private:
    static QStringList TextFields(const TLibraryTrack& track) {
        return {track.Name,        track.Genre, track.Composer, track.Artist,
                track.Description, track.Show,  track.EpisodeID};
    }

    TDatabase FDatabase;
};

class TSource : public ILibrarySource {
  public:
    TSource(int kind, const QString& name) : FKind(kind), FName(name) {}
    int Kind() override { return FKind; }
    QString Name() override { return FName; }

  private:
    int FKind;
    QString FName;
};

class TSourceCollection : public ILibrarySources {
  public:
    void Add(int kind, const QString& name) { FSources.push_back({kind, name}); }
    int Count() override { return static_cast<int>(FSources.size()); }
    std::unique_ptr<ILibrarySource> Item(int index) override {
        if (index < 1 || index > Count()) {
            Fail(QString("There is no source %1").arg(index));
        }
        const auto& [kind, name] = FSources[index - 1];
        return std::make_unique<TSource>(kind, name);
    }

  private:
    std::vector<std::pair<int, QString>> FSources;
};

}  // namespace

TMediaLibrary::TMediaLibrary(const QString& dataFolder)
    : FDatabase(std::make_shared<TLibraryDatabase>(dataFolder)) {}

TMediaLibrary::~TMediaLibrary() = default;

std::unique_ptr<ILibraryPlaylist> TMediaLibrary::LibraryPlaylist() {
    return std::make_unique<TLibraryPlaylist>(FDatabase);
}

std::unique_ptr<ILibrarySources> TMediaLibrary::Sources() {
    auto sources = std::make_unique<TSourceCollection>();
    sources->Add(skLibrary, "Library");
    for (const QString& mountPoint : FindMountedIPods()) {
        sources->Add(skIPod, IPodName(mountPoint));
    }
    return sources;
}

void TMediaLibrary::UpdateIPod() {
    for (const QString& mountPoint : FindMountedIPods()) {
        TIPodSyncJobs::Instance().Start(mountPoint, FDatabase->DataFolder());
    }
}

TMediaLibraryCreator MediaLibraryCreator(const QString& dataFolder) {
    return [dataFolder]() -> std::unique_ptr<IMediaLibrary> {
        return std::make_unique<TMediaLibrary>(dataFolder);
    };
}
