// Show quotas: after every job the oldest published episodes above a show's quota are deleted from
// disk and from the media library. The user's "delete video" command shares the library removal.
// Only what Clipwagon published is ever deleted here.

#include <QFile>
#include <QHash>
#include <algorithm>

#include "publish/publish_record.h"

#include "engine/engine.h"

// Reads the output folder again, then trims (TrimListedToQuotas).
QStringList TEngine::TrimToQuotas() {
    ScanLibrary();
    return TrimListedToQuotas();
}

// Deletes the oldest episodes of every show over its quota when management is on, plans the
// queue anew and writes the feeds of the shows it trimmed, as the lists stand. No folder is read.
QStringList TEngine::TrimListedToQuotas() {
    SetState(esManagingVideos);
    PlanQueue();
    if (!FOptions.ManageEpisodes) {
        return {};
    }
    QStringList trimmed;
    for (const auto& show : FShows) {
        if (show->NeedsTrimming()) {
            trimmed << show->Name;
        }
    }
    for (const QString& name : trimmed) {
        TrimShow(name);
    }
    if (!trimmed.isEmpty()) {
        PlanQueue();
    }
    for (const QString& name : trimmed) {
        if (const TShowSettings* show = FindShow(name)) {
            WriteFeed(*show);
        }
    }
    return trimmed;
}

// Deletes the show's oldest published episodes until it is within its quota. The lists and
// counts are kept up to date as each one goes.
void TEngine::TrimShow(const QString& name) {
    TShowSettings* show = FindShow(name);
    if (!show || !show->NeedsTrimming()) {
        return;
    }
    Log(QString::number(show->InLibrary - show->Quota) + " old " + name + " exist");
    while (show->NeedsTrimming() && OldestLibraryVideo(name)) {
        DeleteOldestEpisode(show);
    }
}

// A recording was published: it counts for its show, shows over their quotas are trimmed and
// the show's feed is written, without reading the folders again (with 100,000 recordings that
// takes seconds); they are read on the rescan's schedule, not after every job.
void TEngine::AfterPublishing(const QString& showName, const QString& output) {
    AddPublishedOutput(output);
    if (TrimListedToQuotas().contains(showName)) {
        return;  // its feed is written
    }
    if (const TShowSettings* show = FindShow(showName)) {
        WriteFeed(*show);
    }
}

std::vector<TTrimPreview> TEngine::TrimPreview(const TShowSettings* changed) const {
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

std::vector<TTrimPreview> TEngine::MoreDeletionsOfShow(const TShowSettings& before,
                                                       const TShowSettings& after) const {
    if (!FOptions.ManageEpisodes) {
        return {};
    }
    const auto ofShow = [&](const TShowSettings& settings) {
        std::vector<TTrimPreview> preview = TrimPreview(&settings);
        std::erase_if(preview,
                      [&](const TTrimPreview& show) { return show.Show != settings.Name; });
        return preview;
    };
    const std::vector<TTrimPreview> now = ofShow(before);
    std::vector<TTrimPreview> then = ofShow(after);
    const auto count = [](const std::vector<TTrimPreview>& preview) {
        return preview.empty() ? 0 : preview.front().Files.size();
    };
    return count(then) > count(now) ? then : std::vector<TTrimPreview>();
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
    // A copy: the listed video leaves the list below.
    const TVideo video = *oldest;
    const QString showName = show->Name;

    // The track goes only with its file: a track without its file would take the episode off
    // the iPod, a file without its track is merely found again by the next rescan.
    if (QFile::remove(video.FileName)) {
        Log("Deleted " + video.FileName);
        ForgetOutput(video);
    } else {
        Log("Unable to delete " + video.FileName);
    }

    // The episode leaves the list whether or not its file went, so that trimming ends; a file
    // that stayed is found and counted again by the next rescan.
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
    std::unique_ptr<IMediaLibrary> app;
    try {
        app = OpenMediaLibrary();
    } catch (const std::exception&) {
        Tell(MediaLibraryStartErrorText);
        Log(MediaLibraryStartErrorText);
        return true;  // told already
    }

    // By the file's identity: a search by name also finds other episodes whose names contain
    // this one's ("News - Part 1" in "News - Part 10").
    const QString name = video.GetDisplayName();
    try {
        std::unique_ptr<ILibraryTrack> track =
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

QString TEngine::DeleteRefusal(const TVideo& video) const {
    if (video.Kind == vkLibrary && !video.Published) {
        return video.GetBaseFileName() +
               " was not made by Clipwagon; it is left as it is. Delete it with your file "
               "manager if you no longer want it.";
    }
    return QString();
}

QString TEngine::DeleteQuestion(const TVideo& video) {
    return "Delete " + video.GetDisplayName() + "?\n\nThe file " + video.FileName +
           " is deleted from the disk.";
}

void TEngine::DeleteVideo(const TVideo& video) {
    if (!DeleteRefusal(video).isEmpty()) {
        return;
    }
    // A copy: the lists the video came from are rebuilt below.
    const TVideo copy = video;
    const QString name = copy.GetDisplayName();
    // A recording is only the file: a track in the media library belongs to its output.
    if (!QFile::remove(copy.FileName)) {
        Tell(name + " could not be deleted");
    } else if (copy.Kind == vkLibrary && !ForgetOutput(copy)) {
        Tell(name + " was deleted, but its track could not be removed from the media library");
    }
    Rescan();
}

void DeleteVideoAfterAsking(TEngine& engine, const TVideo& picked,
                            const std::function<bool(const QString&)>& ask) {
    // A copy: asking lets the window run, and a rescan then may free the listed video.
    const TVideo video = picked;
    if (const QString refusal = engine.DeleteRefusal(video); !refusal.isEmpty()) {
        engine.Tell(refusal);
    } else if (ask(TEngine::DeleteQuestion(video))) {
        engine.DeleteVideo(video);
    }
}
