// Adding finished videos to the media library and tagging their tracks, so that players and the
// iPod file them as TV episodes, movies or music videos with the show's artwork.

#include <QRegularExpression>
#include <QThread>

#include "engine/engine.h"
#include "medialibrary/media_library.h"

namespace {

// How long the engine waits before it asks a library that imports in the background again.
constexpr int ImportPollPauseMs = 10;

bool IsDigitsAndBlanksOnly(const QString& text) {
    for (const QChar c : text) {
        if (c != ' ' && (c < '0' || c > '9')) {
            return false;
        }
    }
    return true;
}

// Recordings without a real episode name ("", "2007 0105") are told apart by their date.
QString EpisodeTitle(const TVideo& video) {
    if (IsDigitsAndBlanksOnly(video.EpisodeName)) {
        return FormatDateTime("mmm dd yy", RoundToInterval(900, video.Created));
    }
    return video.EpisodeName;
}

// A two-character number field as Delphi's StrToInt reads it: leading blanks, an optional sign,
// then digits to the end.
bool ParseNumberField(const QString& text, int* value) {
    static const QRegularExpression number(QStringLiteral("^ *([+-]?[0-9]+)$"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch()) {
        return false;
    }
    *value = match.captured(1).toInt();
    return true;
}

// "S02E07 Pilot": season 2, episode 7, and " Pilot" as the title. A field that is not a number
// ends the parse; what was set before it stays on the track.
void TagSeasonAndEpisode(ILibraryTrack& track, const QString& episodeName, QString* title) {
    if (episodeName.size() < 4 || episodeName[0].toUpper() != 'S' ||
        episodeName[3].toUpper() != 'E') {
        return;
    }
    int number = 0;
    if (!ParseNumberField(episodeName.mid(1, 2), &number)) {
        return;
    }
    track.SetSeasonNumber(number);
    if (!ParseNumberField(episodeName.mid(4, 2), &number)) {
        return;
    }
    track.SetEpisodeNumber(number);
    const QString rest = episodeName.mid(6).left(30);
    if (rest.size() > 2) {
        *title = rest;
    }
}

void TagTVEpisode(ILibraryTrack& track, const TVideo& video, const TShowSettings* show) {
    track.SetVideoKind(vkTVShow);
    track.SetShow(video.ShowName);
    track.SetEpisodeID(FormatDateTime("mmm dd/yy", video.Created));
    track.SetRememberBookmark(true);
    if (show && !show->AlbumArt.isEmpty()) {
        track.AddArtworkFromFile(show->AlbumArt);
    }
    // Only one cover is kept, the newest: an older one (from an earlier add) would otherwise be
    // the one players show.
    if (track.ArtworkCount() > 1) {
        track.DeleteArtwork(1);
    }
}

// Properties go on in a fixed order; a refusal ends the tagging and leaves what was set.
void TagTrack(ILibraryTrack& track, const TVideo& video, const TShowSettings* show) {
    QString title = EpisodeTitle(video);
    track.SetGenre(VideoTypeName(video.VideoType));
    track.SetComposer("Clipwagon");
    track.SetArtist(video.ShowName);
    if (!video.Description.isEmpty()) {
        track.SetDescription(video.Description);
    }
    TagSeasonAndEpisode(track, video.EpisodeName, &title);
    track.SetName(title.left(30));
    if (video.Year > 0) {
        track.SetYear(video.Year);  // a video without one gets no year, rather than year 0
    }

    switch (video.VideoType) {
        case 0:
            TagTVEpisode(track, video, show);
            break;
        case 1:
            track.SetVideoKind(vkMovie);
            break;
        case 2:
            track.SetVideoKind(vkMusicVideo);
            break;
        default:
            break;  // home movies and other videos carry no kind
    }
}

}  // namespace

void TEngine::SetMediaLibraryCreator(TMediaLibraryCreator creator) {
    FMediaLibraryCreator = std::move(creator);
}

std::unique_ptr<IMediaLibrary> TEngine::OpenMediaLibrary() {
    if (!FMediaLibraryCreator) {
        throw EMediaLibraryError("no media library is configured");
    }
    std::unique_ptr<IMediaLibrary> app = FMediaLibraryCreator();
    if (!app) {
        throw EMediaLibraryError("the media library could not be started");
    }
    return app;
}

void TEngine::TagOutputFile(const QString& path, const TVideo& video) {
    TPendingTrack track(path);
    try {
        TagTrack(track, video, FindShow(video.ShowName));
    } catch (const std::exception&) {
        Log("The media library rejected the tagging info");
    }
    track.Save();
}

void TEngine::AddToMediaLibrary(TVideo* video, const QString& outputPath) {
    if (!FOptions.AddToMediaLibrary || !video) {
        return;
    }
    TBusyCursor busy(FHost);
    FMediaLibraryVideo = video;
    UpdateRecentActivity("Library... ", 2);
    SetState(esAddingToMediaLibrary);

    std::unique_ptr<IMediaLibrary> app;
    try {
        app = OpenMediaLibrary();
    } catch (const std::exception&) {
        Tell(MediaLibraryStartErrorText);
        return;
    }

    try {
        // A library video is its own file; its name read back may not give the same name again.
        const QString path =
            !outputPath.isEmpty() ? outputPath
            : video->Kind == vkLibrary
                ? video->FileName
                : IncludeTrailingPathDelimiter(FOutputLibrary->Path) + video->GetOutputFileName();
        std::unique_ptr<IImportStatus> status;
        try {
            status = app->LibraryPlaylist()->AddFile(path);
        } catch (const std::exception&) {
            Log("Could not add video to the media library");
        }
        if (!status) {
            return;
        }
        while (status->InProgress()) {
            QThread::msleep(ImportPollPauseMs);
        }
        std::unique_ptr<ITrackCollection> tracks = status->Tracks();
        if (!tracks || tracks->Count() != 1) {
            return;
        }
        Log(video->GetDisplayName() + " added to the media library successfully");
        std::unique_ptr<ILibraryTrack> track = tracks->Item(1);
        if (!track) {
            throw EMediaLibraryError("the added track could not be read");
        }
        try {
            TagTrack(*track, *video, FindShow(video->ShowName));
        } catch (const std::exception&) {
            Log("The media library rejected the tagging info");
        }
    } catch (const std::exception&) {
        Log("The media library rejected the entry");
    }
}

void TEngine::ReAddToMediaLibrary(const std::vector<TVideo*>& picked) {
    // The engine has one current video and one state, and a running job (or its finishing steps)
    // needs both until it ends.
    if (FState != esIdle) {
        Tell("Videos can be re-added to the media library once the current job has finished");
        return;
    }
    // Copies: a rescan may rebuild the library's list while the library imports a file.
    std::vector<TVideo> videos;
    for (const TVideo* video : picked) {
        videos.push_back(*video);
    }
    for (TVideo& video : videos) {
        AddToMediaLibrary(&video);
    }
    FMediaLibraryVideo = nullptr;
    SetState(esIdle);
}
