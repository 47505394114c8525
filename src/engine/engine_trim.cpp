// Show quotas: after every job the oldest published episodes above a show's quota are deleted from
// disk and from the media library. The user's "delete video" command shares the library removal.
// Only what Clipwagon published is ever deleted here.

#include <QFile>
#include <QHash>
#include <algorithm>

#include "publish/publish_record.h"

#include "engine/engine.h"

void TEngine::TrimToQuotas() {
    SetState(esManagingVideos);
    Rescan();
    if (!FOptions.ManageEpisodes) {
        return;
    }
    // By index and by name: a message box inside the removal lets the window run, and a refresh
    // started from there rebuilds the show list.
    for (size_t i = 0; i < FShows.size(); ++i) {
        const QString name = FShows[i]->Name;
        TShowSettings* show = FShows[i].get();
        if (!show->NeedsTrimming()) {
            continue;
        }
        Log(QString::number(show->InLibrary - show->Quota) + " old " + name + " exist");
        while (show && show->NeedsTrimming() && OldestLibraryVideo(name)) {
            DeleteOldestEpisode(show);
            show = FindShow(name);
        }
    }
    Rescan();
}

std::vector<TTrimPreview> TEngine::TrimPreview(
    const TShowSettings* changed) const {
    // Shows in library order, each with its published episodes in library order.
    QStringList shows;
    QHash<QString, std::vector<const TVideo*>> episodes;
    for (const auto& video : FOutputLibrary->Videos) {
        if (!video->Published) {
            continue;
        }
        if (!episodes.contains(video->ShowName)) {
            shows << video->ShowName;
        }
        episodes[video->ShowName].push_back(video.get());
    }
    std::vector<TTrimPreview> preview;
    for (const QString& name : shows) {
        TShowSettings settings(name);
        if (changed && changed->Name == name) {
            settings = *changed;
        } else if (const TShowSettings* known = FindShow(name)) {
            settings = *known;
        } else {
            settings.Load();
        }
        std::vector<const TVideo*>& list = episodes[name];
        settings.InLibrary = static_cast<int>(list.size());
        if (!settings.NeedsTrimming()) {
            continue;
        }
        // Oldest first; of equal age the earlier in the library, as OldestLibraryVideo picks.
        std::stable_sort(list.begin(), list.end(),
                         [](const TVideo* a, const TVideo* b) { return a->Created < b->Created; });
        TTrimPreview show{name, {}};
        for (int i = 0; i < settings.InLibrary - settings.Quota; ++i) {
            show.Files << list[i]->GetBaseFileName();
        }
        preview.push_back(show);
    }
    return preview;
}

QString TrimPreviewText(const std::vector<TTrimPreview>& preview) {
    QStringList lines;
    for (const TTrimPreview& show : preview) {
        lines << show.Show + ": " + QString::number(show.Files.size()) +
                     (show.Files.size() == 1 ? " episode" : " episodes");
        for (const QString& file : show.Files) {
            lines << "  " + file;
        }
    }
    return lines.join('\n');
}

void TEngine::DeleteOldestEpisode(TShowSettings* show) {
    const TVideo* oldest = show ? OldestLibraryVideo(show->Name) : nullptr;
    if (!oldest) {
        return;
    }
    // A copy: the library list may be rebuilt while the media library is asked.
    const TVideo video = *oldest;
    const QString showName = show->Name;

    // The track goes only with its file: a track without its file would take the episode off
    // the iPod, a file without its track is merely found again by the next refresh.
    if (QFile::remove(video.FileName)) {
        Log("Deleted " + video.FileName);
        ForgetOutput(video);
    } else {
        Log("Unable to delete " + video.FileName);
    }

    // The episode leaves the list whether or not its file went, so that trimming ends; a file
    // that stayed is found and counted again by the next refresh.
    for (const auto& candidate : FOutputLibrary->Videos) {
        if (candidate->FileName == video.FileName) {
            FOutputLibrary->RemoveVideo(candidate.get(), true);
            if (TShowSettings* current = FindShow(showName)) {
                current->InLibrary -= 1;
            }
            break;
        }
    }
}

bool TEngine::ForgetOutput(const TVideo& video) {
    const bool removed = RemoveFromMediaLibrary(video);
    if (TPublishRecord* record = PublishRecord()) {
        try {
            record->MarkRemoved(OutputKey(video.FileName));
        } catch (const std::exception& error) {
            Log(QString::fromUtf8(error.what()));
        }
    }
    return removed;
}

bool TEngine::RemoveFromMediaLibrary(const TVideo& video) {
    if (!FOptions.AddToMediaLibrary) {
        return true;
    }
    std::unique_ptr<IiTunes> app;
    try {
        app = CreateiTunes();
    } catch (const std::exception&) {
        ShowMessage(iTunesStartErrorText);
        Log(iTunesStartErrorText);
        return true;  // told already
    }

    // By the file's identity: a search by name also finds other episodes whose names contain
    // this one's ("News - Part 1" in "News - Part 10").
    const QString name = video.GetDisplayName();
    try {
        std::unique_ptr<IITFileOrCDTrack> track =
            app->LibraryPlaylist()->FileTrack(OutputKey(video.FileName));
        if (!track) {
            Log(name + " not found in the media library");
            return true;
        }
        track->Delete();
    } catch (const std::exception&) {
        return false;
    }
    Log(name + " removed from the media library");
    return true;
}

void TEngine::DeleteVideo(TVideo* video) {
    if (!video) {
        return;
    }
    // A copy: the confirmation lets the window run, and a rescan may free the listed video.
    const TVideo copy = *video;
    const QString name = copy.GetDisplayName();
    const bool output = copy.Kind == vkLibrary;
    if (output && !copy.Published) {
        ShowMessage(copy.GetBaseFileName() +
                    " was not made by Clipwagon; it is left as it is. Delete it with your file "
                    "manager if you no longer want it.");
        return;
    }
    if (FHost && FHost->Confirm("Delete " + name + "?\n\nThe file " + copy.FileName +
                                " is deleted from the disk.")) {
        // A recording is only the file: a track in the media library belongs to its output.
        if (!QFile::remove(copy.FileName)) {
            ShowMessage(name + " could not be deleted");
        } else if (output && !ForgetOutput(copy)) {
            ShowMessage(name +
                        " was deleted, but its track could not be removed from the media "
                        "library");
        }
    }
    Rescan();
}
