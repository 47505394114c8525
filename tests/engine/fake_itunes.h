/*
 * Fakes for the media library interfaces and the engine host, plus a rig that wires a TEngine to
 * them. Every fake object holds the same TLibraryState through a shared_ptr: its switches make the
 * matching calls throw EMediaLibraryError, and its lists record what the engine did. Creator
 * yields a factory that makes a new TApp each call. TApp hands out playlists and sources. The
 * playlist's AddFile, Search and FileTrack give back TStatus, TTracks and TTrack objects. Tracks
 * share their TTrackState with TLibraryState::Tracks, so a property set or a delete made through
 * any handle shows in the state the test inspects.
 */
#pragma once
// A media library in memory, for the error paths the real one cannot be made to take on demand:
// a creator that fails, an AddFile that raises, an import that yields two tracks, a tag that is
// refused, a search or delete that fails, iPods docked. It records what the engine asked of it.
// Also a small stand-in for the window's host (message boxes, questions, busy cursor).

#include <QMap>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_host.h"
#include "medialibrary/media_library_api.h"
#include "publish/publish_record.h"
#include "recordings/list_views.h"
#include "support/test_support.h"

namespace fake_itunes {

// One library track. The same object is held by the library list and by every TTrack handle made
// for it.
struct TTrackState {
    QString Path;
    QStringList Calls;  // "Genre=TV show", "DeleteArtwork=1", ... in the order made
    QMap<QString, QVariant> Properties;
    // Artwork is changed only through AddArtworkFromFile and DeleteArtwork.
    int Artwork = 0;
    QString SearchText;  // what Search matches against (letter case ignored)
};

struct TLibraryState {
    // Switches for the error paths.
    bool CreatorFails = false;
    bool AddFileRaises = false;
    // AddFile makes this many tracks per import. With 0, the import yields an empty collection.
    int TracksPerImport = 1;
    int ImportPolls = 0;  // how often InProgress reports true first
    bool ItemRaises = false;
    QString RefusedTag;  // the property whose setting raises
    // The artwork count each imported track starts with.
    int ArtworkOnImport = 0;
    bool SearchRaises = false;  // also the look-up of a file's track
    bool DeleteRaises = false;
    bool SourcesRaise = false;
    bool UpdateRaises = false;
    // By default there is one source, of kind skLibrary.
    std::vector<std::pair<int, QString>> Sources = {{skLibrary, "Library"}};

    // What happened.
    int Created = 0;
    QStringList AddedFiles;
    QStringList Searches;
    QStringList FileLookups;
    int UpdateRequests = 0;
    std::vector<std::shared_ptr<TTrackState>> Tracks;  // the library
    // Tracks removed by TTrack::Delete, in the order removed.
    std::vector<std::shared_ptr<TTrackState>> Deleted;

    // Appends to Tracks and returns the shared state for the test to adjust. Without a path, the
    // track matches no FileTrack look-up for a non-empty path.
    std::shared_ptr<TTrackState> AddTrack(const QString& searchText, const QString& path = {}) {
        auto track = std::make_shared<TTrackState>();
        track->SearchText = searchText;
        track->Path = path;
        Tracks.push_back(track);
        return track;
    }
};

using TState = std::shared_ptr<TLibraryState>;

class TTrack : public ILibraryTrack {
  public:
    TTrack(TState state, std::shared_ptr<TTrackState> track)
        : FState(std::move(state)), FTrack(std::move(track)) {}
    void SetName(const QString& v) override { Set("Name", v); }
    void SetGenre(const QString& v) override { Set("Genre", v); }
    void SetComposer(const QString& v) override { Set("Composer", v); }
    void SetArtist(const QString& v) override { Set("Artist", v); }
    void SetDescription(const QString& v) override { Set("Description", v); }
    void SetSeasonNumber(int v) override { Set("SeasonNumber", v); }
    void SetEpisodeNumber(int v) override { Set("EpisodeNumber", v); }
    void SetYear(int v) override { Set("Year", v); }
    void SetVideoKind(int v) override { Set("VideoKind", v); }
    void SetShow(const QString& v) override { Set("Show", v); }
    void SetEpisodeID(const QString& v) override { Set("EpisodeID", v); }
    void SetRememberBookmark(bool v) override { Set("RememberBookmark", v); }
    void AddArtworkFromFile(const QString& path) override {
        Set("AddArtworkFromFile", path);
        FTrack->Artwork += 1;
    }
    int ArtworkCount() override { return FTrack->Artwork; }
    void DeleteArtwork(int index) override {
        Set("DeleteArtwork", index);
        FTrack->Artwork -= 1;
    }
    // With DeleteRaises set, it throws before touching the list. Otherwise this track moves from
    // Tracks to Deleted, and a track already gone is a no-op. The loop returns right after erase,
    // so the invalidated iterator is never used.
    void Delete() override {
        if (FState->DeleteRaises) {
            throw EMediaLibraryError("delete refused");
        }
        auto& tracks = FState->Tracks;
        for (auto it = tracks.begin(); it != tracks.end(); ++it) {
            if (*it == FTrack) {
                FState->Deleted.push_back(*it);
                tracks.erase(it);
                return;
            }
        }
    }

  private:
    // RefusedTag is checked before recording, so a refused property leaves no entry in Calls. A
    // value is recorded as its QVariant text, for example "DeleteArtwork=1".
    void Set(const QString& name, const QVariant& value) {
        if (name == FState->RefusedTag) {
            throw EMediaLibraryError("tag refused");
        }
        FTrack->Calls << name + "=" + value.toString();
        FTrack->Properties[name] = value;
    }
    TState FState;
    std::shared_ptr<TTrackState> FTrack;
};

class TTracks : public ITrackCollection {
  public:
    // The collection keeps its own vector of pointers, so its Count does not follow later changes
    // to TLibraryState::Tracks.
    TTracks(TState state, std::vector<std::shared_ptr<TTrackState>> tracks)
        : FState(std::move(state)), FTracks(std::move(tracks)) {}
    int Count() override { return static_cast<int>(FTracks.size()); }
    // Indexes are 1-based: Item(1) is the first track. Index 0, an index past Count(), or any
    // index while ItemRaises is set, throws.
    std::unique_ptr<ILibraryTrack> Item(int index) override {
        if (FState->ItemRaises || index < 1 || index > Count()) {
            throw EMediaLibraryError("no such track");
        }
        return std::make_unique<TTrack>(FState, FTracks[index - 1]);
    }

  private:
    TState FState;
    std::vector<std::shared_ptr<TTrackState>> FTracks;
};

class TStatus : public IImportStatus {
  public:
    TStatus(TState state, std::vector<std::shared_ptr<TTrackState>> tracks)
        : FState(std::move(state)), FTracks(std::move(tracks)), FPolls(FState->ImportPolls) {}
    // Returns true ImportPolls times, then false for good. With 2 polls the answers are true,
    // true, false. The countdown is copied at construction, so each import has its own.
    bool InProgress() override { return FPolls-- > 0; }
    std::unique_ptr<ITrackCollection> Tracks() override {
        return std::make_unique<TTracks>(FState, FTracks);
    }

  private:
    TState FState;
    std::vector<std::shared_ptr<TTrackState>> FTracks;
    int FPolls;
};

class TPlaylist : public ILibraryPlaylist {
  public:
    explicit TPlaylist(TState state) : FState(std::move(state)) {}
    // The path is recorded, then TracksPerImport tracks are made, each with the path as both its
    // search text and its Path.
    std::unique_ptr<IImportStatus> AddFile(const QString& path) override {
        if (FState->AddFileRaises) {
            throw EMediaLibraryError("file refused");
        }
        FState->AddedFiles << path;
        std::vector<std::shared_ptr<TTrackState>> added;
        for (int i = 0; i < FState->TracksPerImport; ++i) {
            auto track = FState->AddTrack(path);
            track->Path = path;
            track->Artwork = FState->ArtworkOnImport;
            added.push_back(track);
        }
        return std::make_unique<TStatus>(FState, added);
    }
    // The second argument is ignored. The text is recorded before the raise check, so a failed
    // search still shows in Searches. A match is a case-insensitive substring of SearchText, and
    // no match returns nullptr rather than an empty collection.
    std::unique_ptr<ITrackCollection> Search(const QString& text, int) override {
        FState->Searches << text;
        if (FState->SearchRaises) {
            throw EMediaLibraryError("search failed");
        }
        std::vector<std::shared_ptr<TTrackState>> found;
        for (const auto& track : FState->Tracks) {
            if (track->SearchText.contains(text, Qt::CaseInsensitive)) {
                found.push_back(track);
            }
        }
        if (found.empty()) {
            return nullptr;
        }
        return std::make_unique<TTracks>(FState, found);
    }
    // Returns the first track whose Path equals path exactly. The look-up is recorded first, and
    // SearchRaises makes this throw too.
    std::unique_ptr<ILibraryTrack> FileTrack(const QString& path) override {
        FState->FileLookups << path;
        if (FState->SearchRaises) {
            throw EMediaLibraryError("look-up failed");
        }
        for (const auto& track : FState->Tracks) {
            if (track->Path == path) {
                return std::make_unique<TTrack>(FState, track);
            }
        }
        return nullptr;
    }

  private:
    TState FState;
};

class TSource : public ILibrarySource {
  public:
    TSource(int kind, QString name) : FKind(kind), FName(std::move(name)) {}
    int Kind() override { return FKind; }
    QString Name() override { return FName; }

  private:
    int FKind;
    QString FName;
};

class TSources : public ILibrarySources {
  public:
    explicit TSources(TState state) : FState(std::move(state)) {}
    int Count() override { return static_cast<int>(FState->Sources.size()); }
    // Indexes are 1-based through at(). An index out of range throws std::out_of_range, not
    // EMediaLibraryError.
    std::unique_ptr<ILibrarySource> Item(int index) override {
        const auto& [kind, name] = FState->Sources.at(index - 1);
        return std::make_unique<TSource>(kind, name);
    }

  private:
    TState FState;
};

class TApp : public IMediaLibrary {
  public:
    explicit TApp(TState state) : FState(std::move(state)) {}
    std::unique_ptr<ILibraryPlaylist> LibraryPlaylist() override {
        return std::make_unique<TPlaylist>(FState);
    }
    std::unique_ptr<ILibrarySources> Sources() override {
        if (FState->SourcesRaise) {
            throw EMediaLibraryError("sources unreadable");
        }
        return std::make_unique<TSources>(FState);
    }
    void UpdateIPod() override {
        if (FState->UpdateRaises) {
            throw EMediaLibraryError("update refused");
        }
        FState->UpdateRequests += 1;
    }

  private:
    TState FState;
};

// Created counts every attempt, including failing ones. Each successful call gets a new TApp over
// the same state.
inline TMediaLibraryCreator Creator(const TState& state) {
    return [state]() -> std::unique_ptr<IMediaLibrary> {
        state->Created += 1;
        if (state->CreatorFails) {
            throw EMediaLibraryError("cannot start");
        }
        return std::make_unique<TApp>(state);
    };
}

// The window's side: messages and the questions the window asks are recorded, the busy cursor
// is counted.
class THost : public IEngineHost {
  public:
    void Tell(const QString& text) override { Messages << text; }
    // BusyDepth nests: balanced Begin/End pairs bring it back to 0.
    void BeginBusy() override { ++BusyDepth; }
    void EndBusy() override { --BusyDepth; }
    // The window's OK/Cancel question, for the front-end calls that ask one.
    bool Confirm(const QString& text) {
        Questions << text;
        return Answer;
    }

    QStringList Messages;
    QStringList Questions;
    bool Answer = true;
    int BusyDepth = 0;
};

}  // namespace fake_itunes

// An engine in its own settings home, wired to the fake library and the stand-ins above; every
// log line is collected, logging on or off.

namespace fake_itunes {

// Members are built in declaration order, so Home and Library exist before the constructor body
// makes and loads the engine.
struct TEngineRig {
    TEngineRig() {
        Engine = std::make_unique<TEngine>();
        Engine->LoadSettings();
        // A quiet time of 0 keeps rescans from holding back files a test has just written.
        Engine->EditOptions().RecordingQuietSeconds = 0;
        Engine->SetHost(&Host);
        Engine->SetMediaLibraryCreator(Creator(Library));
        // Lines arrive through the OnLog event, so they are collected whether or not the Logging
        // option is on.
        Engine->Events().OnLog = [this](const QString& line) { LogLines << line; };
        // Adding to the library is off on a fresh store, so the rig turns it on. Cases that need
        // it off switch it back.
        Engine->EditOptions().AddToMediaLibrary = true;
    }

    // Records path as an output Clipwagon published.
    void Publish(const QString& path) {
        TPublishedOutput output;
        // The record keeps the engine's OutputKey of the path, not the path text itself.
        output.OutputPath = TEngine::OutputKey(path);
        Engine->PublishRecord()->Add(output);
    }

    // A published video of the output library (only in the list; no file is made).
    TVideo* AddLibraryVideo(const QString& show, const QString& episode, int type = 0,
                            TDateTime created = 39086.5) {
        // The probe exists only to get the output file name, such as "Show-One{TV}.mp4" for type
        // 0. The real video joins that name to the output folder.
        TVideo probe("", show, episode, "", type, vkLibrary, 1, created, created,
                     DefaultEncodingParams);
        auto* video =
            new TVideo(Engine->OutputLibrary()->Path + probe.GetOutputFileName(), show, episode, "",
                       type, vkLibrary, 1, created, created, DefaultEncodingParams);
        // Marked published, so trimming treats the video as the engine's own.
        video->Published = true;
        Engine->OutputLibrary()->AddVideo(video);
        return video;
    }

    TTestHome Home;
    THost Host;
    TState Library = std::make_shared<TLibraryState>();
    std::unique_ptr<TEngine> Engine;
    QStringList LogLines;
};

}  // namespace fake_itunes
