// Show quotas: after every job the oldest library episodes above a show's quota are deleted from
// disk and from the media library. The user's "delete video" command shares the library removal.

#include <QFile>

#include "engine/iPodVideo.h"

void TiPodVideoTranscodingManager::ManageiPodVideos() {
    SetState(esManagingVideos);
    Refresh();
    if (!FiPVManagementEnabled) {
        return;
    }
    // By index and by name: a message box inside the removal lets the window run, and a refresh
    // started from there rebuilds the show list.
    for (size_t i = 0; i < FShows.size(); ++i) {
        const QString name = FShows[i]->Name;
        TShowToManage* show = FShows[i].get();
        if (!show->NeedsTrimming()) {
            continue;
        }
        Log(QString::number(show->InLibrary - show->Quota) + " old " + name + " exist");
        while (show && show->NeedsTrimming() && OldestLibraryVideo(name)) {
            DeleteOldestEpisode(show);
            show = FindShow(name);
        }
    }
    Refresh();
}

void TiPodVideoTranscodingManager::DeleteOldestEpisode(TShowToManage* show) {
    const TVideo* oldest = show ? OldestLibraryVideo(show->Name) : nullptr;
    if (!oldest) {
        return;
    }
    // A copy: the library list may be rebuilt while the media library is asked.
    const TVideo video = *oldest;
    const QString showName = show->Name;

    if (QFile::remove(video.FileName)) {
        Log("Deleted " + video.FileName);
    } else {
        Log("Unable to delete " + video.FileName);
    }
    RemoveFromiTunes(video);

    // The episode leaves the list whether or not its file went, so that trimming ends; a file
    // that stayed is found and counted again by the next refresh.
    for (const auto& candidate : FiPodVideos->Videos) {
        if (candidate->FileName == video.FileName) {
            FiPodVideos->RemoveVideo(candidate.get(), true);
            if (TShowToManage* current = FindShow(showName)) {
                current->InLibrary -= 1;
            }
            break;
        }
    }
}

bool TiPodVideoTranscodingManager::RemoveFromiTunes(const TVideo& video) {
    if (!FAddVideosToiTunes) {
        return true;
    }
    std::unique_ptr<IiTunes> app;
    try {
        app = CreateiTunes();
    } catch (const std::exception&) {
        ShowMessage(iTunesStartErrorText);
        Log(iTunesStartErrorText);
        return true;
    }

    const QString name = video.GetDisplayName();
    std::unique_ptr<IITTrackCollection> found;
    try {
        found = app->LibraryPlaylist()->Search(name, 0);
    } catch (const std::exception&) {
        return false;
    }
    if (!found) {
        Log(name + " not found in the media library");
        return true;
    }
    try {
        const int count = found->Count();
        for (int i = 1; i <= count; ++i) {
            if (std::unique_ptr<IITFileOrCDTrack> track = found->Item(i)) {
                track->Delete();
            }
        }
    } catch (const std::exception&) {
        return false;
    }
    Log(name + " removed from the media library");
    return true;
}

void TiPodVideoTranscodingManager::DeleteVideo(TVideo* video) {
    if (!video) {
        return;
    }
    // A copy: the confirmation lets the window run, and a rescan may free the listed video.
    const TVideo copy = *video;
    const QString name = copy.GetDisplayName();
    if (FHost && FHost->Confirm("Delete " + name + "?\n\nThe file " + copy.FileName +
                                " is deleted from the disk.")) {
        if (RemoveFromiTunes(copy)) {
            QFile::remove(copy.FileName);
        } else {
            ShowMessage(name + " could not be deleted");
        }
    }
    Refresh();
}
