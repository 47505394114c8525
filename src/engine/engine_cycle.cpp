// The engine step, the rescan that builds the work queue, and the status the window shows.

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/engine.h"
#include "queue/failure_record.h"
#include "queue/transcode_window.h"

namespace {

const char* const StateTexts[] = {"Idle",
                                  "Preprocessing",
                                  "Transcoding",
                                  "Adding video to the media library",
                                  "Managing iPod videos",
                                  "Updating iPod",
                                  "Finding commercial breaks"};

// The duplicate tests compare show and episode names only, exactly.
QString EpisodeKey(const TVideo& video) {
    return video.ShowName + QChar(0x1F) + video.EpisodeName;
}

// A status value, or 0 when the arithmetic behind it failed (no rate yet, nothing to do).
int SafeRound(double value) {
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<int>::max()) {
        return 0;
    }
    return static_cast<int>(RoundHalfEven(value));
}

TVideo* QueueCopy(const TVideo& video) {
    auto* copy = new TVideo(video.FileName, video.ShowName, video.EpisodeName, video.Description,
                            video.VideoType, vkQueue, video.SizeMB, video.Created, video.Modified,
                            video.Params);
    copy->Year = video.Year;
    return copy;
}

}  // namespace

void TEngine::Tick() {
    // A step asked for while this one runs (a job ended inside it) follows it.
    const TStepScheduler::TScope step(FSteps);
    if (!step.Entered()) {
        return;
    }
    // Nothing runs inside an ended job any more: the code that ended it has returned. A job goes
    // once its stopped child is reaped, so that freeing it never waits for the child.
    std::erase_if(FEndedJobs, [this](const std::unique_ptr<TTranscodeJob>& job) {
        return !JobRunner().StillSettling(*job);
    });

    if (NowTick() - FLastScanTick > FOptions.ScanIntervalMinutes * 60000) {
        // What recordings waited for (a missing program, a full disk) is tried again now.
        RetryWaiting();
        Rescan();
        FLastScanTick = NowTick();
    }

    // iPod copies run as child processes of their own; log what the finished ones said.
    LogFinishedIPodCopies();

    // Jobs start while fewer run than allowed, and not while finishing steps are under way. The
    // queue is planned anew from what the last scans found (a job that ended may have filled a
    // show's quota); the folders themselves are read on the rescan's schedule.
    if (JobStageRunning() || FState == esIdle) {
        if (FTranscodingEnabled && FQueue->Count() > 0 && FJobs.size() < MaxRunningJobs() &&
            (!FOptions.LimitTranscodeTime || InTranscodeWindow(FClock->Now()))) {
            Replan();
            // Newest first, as the queue is sorted; each recording once. A start that fails
            // leaves its slot to the next step.
            const size_t freeSlots = MaxRunningJobs() - FJobs.size();
            for (size_t i = 0; i < freeSlots && FTranscodingEnabled && NextStartableVideo(); ++i) {
                StartJob();
            }
        }
    }

    if (FTrayIcon) {
        if (FState != esIdle && !FTrayIcon->IsCycling()) {
            FTrayIcon->SetCycling(true);
        } else if (FState == esIdle && FTrayIcon->IsCycling()) {
            FTrayIcon->SetCycling(false);
            FTrayIcon->ShowIcon(0);
        }
    }

    // A job may end (and leave the list) while it is polled.
    std::vector<TTranscodeJob*> running;
    for (const auto& job : FJobs) {
        running.push_back(job.get());
    }
    for (TTranscodeJob* job : running) {
        if (IsRunning(job)) {
            PollJob(*job);
        }
    }
}

void TEngine::StepSoon() {
    FSteps.Soon();
}

void TEngine::StopOwnSteps() {
    FSteps.Stop();
}

void TEngine::RunOwnStep() {
    Tick();
    if (FOnStepped) {
        FOnStepped();
    }
}

// The options dialog's lamp asks the same question, so both share one answer.
bool TEngine::InTranscodeWindow(TDateTime now) const {
    return TimeInTranscodeWindow(FOptions.FromTime, FOptions.ToTime, now);
}

void TEngine::Rescan() {
    ScanFolders();
    if (JobStageRunning()) {
        ShowLists();  // the queue stays as it is while a job works from it
    } else {
        PlanQueue();
        WriteFeeds();
    }
    ++FRescanCount;
}

void TEngine::Replan() {
    if (JobStageRunning()) {
        ShowLists();
        return;
    }
    PlanQueue();
}

bool TEngine::JobStageRunning() const {
    return FState == esPreprocessing || FState == esDetectingCommercials || FState == esTranscoding;
}

// Every user source and the output folder, read from the disk.
void TEngine::ScanFolders() {
    TBusyCursor busyCursor(FHost);
    ScanLibrary();
    for (const auto& source : FSources) {
        ScanSource(*source);
        ReportSettingsSave(source->Save());
    }
    ++FFullRescans;
}

// The window's list must never hold a video freed by a rescan: whatever list is shown is refilled
// from the lists that are current now.
void TEngine::ShowLists() {
    FillShowList();
    if (FCurrentSource) {
        FCurrentSource->FillListView();
    }
}

// Rebuilds the show records and the queue from the lists the last scans made; no folder is read.
// Every lookup goes through a hash, so the work grows with the number of videos, not with its
// square.
void TEngine::PlanQueue() {
    FShows.clear();
    FQueue->ClearVideos();
    FFailureRecord->UseFile(FDataFolder + "failed.json");
    FFailureRecord->Prune();
    // A folder the user chose that vanished (an unmounted share) would look empty, and everything
    // would be transcoded again into a folder made anew: nothing is queued, and no feed written
    // into it, until it is back. The default folder is made when a job needs it.
    const bool outputMissing = FOutputFolderChosen && !QFileInfo(FOutputLibrary->Path).isDir();
    if (outputMissing != FOutputFolderMissing) {
        FOutputFolderMissing = outputMissing;
        Log(outputMissing
                ? "Transcoding paused: " + OutputFolderMissingText() +
                      "; it is made only when you choose an output folder"
                : "Transcoding resumed: the output folder " + FOutputLibrary->Path + " is back");
    }

    QHash<QString, TShowSettings*> showsByName;
    auto ensureShow = [&](const TVideo& video) {
        TShowSettings*& show = showsByName[video.ShowName];
        if (!show) {
            // What EnsureShow does, without its search through every show record.
            FShows.push_back(std::make_unique<TShowSettings>(video.ShowName));
            show = FShows.back().get();
            show->Load();
        }
        return show;
    };

    // An episode is in the library by its names and by its file name: a name the file name
    // does not give back the same way ("Mr. Bean-Pilot" reads back as the show "Mr") is still
    // found by the name its output would get.
    QSet<QString> libraryEpisodes;
    QSet<QString> libraryFileNames;
    QHash<QString, const TVideo*> oldestInLibrary;
    for (const auto& video : FOutputLibrary->Videos) {
        libraryEpisodes.insert(EpisodeKey(*video));
        libraryFileNames.insert(video->GetBaseFileName());
        if (!video->Published) {
            continue;  // the user's own file: listed, never counted
        }
        ensureShow(*video)->InLibrary++;
        const TVideo*& oldest = oldestInLibrary[video->ShowName];
        if (!oldest || video->Created < oldest->Created) {
            oldest = video.get();
        }
    }

    // Running jobs count like queued videos: for the quotas, and so that no second recording of
    // the same episode is queued beside them. A preprocessing job's video is still queued and is
    // counted when its source comes.
    QSet<QString> queuedEpisodes;
    for (const auto& job : FJobs) {
        if (job->VideoLeftQueue()) {
            ensureShow(*job->Video())->Queued++;
            queuedEpisodes.insert(EpisodeKey(*job->Video()));
        }
    }
    const QDateTime now = FromDateTime(FClock->Now());
    for (const auto& source : FSources) {
        if (!source->Enabled) {
            continue;
        }
        for (const auto& video : source->Videos) {
            TShowSettings* show = ensureShow(*video);
            show->Available++;
            if (FOutputFolderMissing) {
                continue;
            }
            const QString key = EpisodeKey(*video);
            if (IsRecordingDone(*video)) {
                continue;
            }
            // A recording that grew after it was published is made again, over its own output.
            if (FOptions.NoDuplicates && !RecordingChangedSincePublished(*video) &&
                (libraryEpisodes.contains(key) ||
                 libraryFileNames.contains(video->GetOutputFileName()))) {
                continue;
            }
            if (FOptions.ManageEpisodes && show->NotWanted()) {
                continue;
            }
            if (queuedEpisodes.contains(key)) {
                continue;
            }
            if (FOptions.ManageEpisodes && !show->KeepAll && show->QuotaFull()) {
                const TVideo* oldest = oldestInLibrary.value(video->ShowName);
                if (!oldest || video->Created < oldest->Created) {
                    continue;
                }
            }
            // The scan listed the recording only because it is finished: no second probe.
            if (!MayQueue(*video, now)) {
                continue;
            }
            FQueue->AddVideo(QueueCopy(*video));
            show->Queued++;
            queuedEpisodes.insert(key);
        }
    }
    FQueue->Scan();
    ShowLists();
    ++FRescanCount;
}

// Without an address a feed's links point nowhere: none is written, and the log says so once
// until an address is set.
void TEngine::WriteFeeds() {
    const bool feedsHaveAddress = FFeedWriter->HasFeedAddress();
    bool feedsWanted = false;
    for (const auto& show : FShows) {
        feedsWanted = feedsWanted || show->Podcasting;
    }
    if (feedsWanted && !feedsHaveAddress && !FFeedAddressMissingTold) {
        Log(TFeedWriter::MissingAddressText());
    }
    FFeedAddressMissingTold = feedsWanted && !feedsHaveAddress;
    for (const auto& show : FShows) {
        WriteFeed(*show);
    }
}

void TEngine::WriteFeed(const TShowSettings& show) {
    QString error;
    if (!FReadOnly && FFeedWriter->HasFeedAddress() && !FOutputFolderMissing &&
        !FFeedWriter->WriteFeed(show, &error)) {
        // One show's feed failing must not keep the others from being written.
        Log(error.isEmpty() ? "Could not write the podcast feed of " + show.Name : error);
    }
}

void TEngine::SetState(int state) {
    FState = state;
    FChanged = true;
}

void TEngine::Enqueue(const TVideo& video) {
    FQueue->AddVideo(QueueCopy(video));
    if (TShowSettings* show = FindShow(video.ShowName)) {
        show->Queued++;
    }
}

TVideo* TEngine::OldestLibraryVideo(const QString& showName) const {
    TVideo* oldest = nullptr;
    for (const auto& video : FOutputLibrary->Videos) {
        if (video->Published && video->ShowName == showName &&
            (!oldest || video->Created < oldest->Created)) {
            oldest = video.get();
        }
    }
    return oldest;
}

void TEngine::FillShowList() {
    if (!FShowListView) {
        return;
    }
    FShowListView->Clear();
    for (const auto& show : FShows) {
        const QString quota = show->KeepAll
                                  ? QString::asprintf("%d/All", show->InLibrary)
                                  : QString::asprintf("%d/%d", show->InLibrary, show->Quota);
        FShowListView->AddRow(show->Name, quota, QString::number(show->Available), show.get());
    }
}

QString TEngine::StateText() const {
    if (FState == esIdle) {
        const QString pause = PauseReason();
        if (!pause.isEmpty()) {
            return "Paused: " + pause;
        }
    }
    return FState >= esIdle && FState <= esDetectingCommercials ? QString(StateTexts[FState])
                                                                : QString();
}

QString TEngine::VideoText() const {
    const bool jobState = FState == esPreprocessing || FState == esDetectingCommercials ||
                          FState == esTranscoding || FState == esAddingToMediaLibrary;
    const TVideo* video = CurrentVideo();
    return jobState && video ? video->GetDisplayName() : QString();
}

int TEngine::QueueProgressPercent() const {
    const TVideo* video = CurrentVideo();
    if (FState != esTranscoding || !video) {
        return 0;
    }
    const double s = video->SizeMB;
    const double a = FQueue->TotalSizeMB();
    return std::min(100, SafeRound(100 - 100 * ((100 - Progress()) * s / 100 + a) / (s + a)));
}

int TEngine::VideoSecondsLeft() const {
    const TVideo* video = CurrentVideo();
    if (FState != esTranscoding || !video) {
        return 0;
    }
    // Progress passes 100 when the encoder runs past the duration it announced; nothing is left
    // then, never less than nothing.
    return std::max(
        0, SafeRound((100 - Progress()) / 100.0 * video->SizeMB / Figures().TranscodeRate));
}

int TEngine::JobSecondsLeft(const TTranscodeJob& job) const {
    if (job.Stage() != TJobStage::Transcoding) {
        return 0;
    }
    const TJobFigures& figures = job.Figures;
    return std::max(0, SafeRound((100 - figures.Progress) / 100.0 * job.Video()->SizeMB /
                                 figures.TranscodeRate));
}

int TEngine::QueueSecondsLeft() const {
    if (FState != esTranscoding || !CurrentVideo()) {
        return 0;
    }
    const double rest = FQueue->TotalSizeMB() / Figures().TranscodeRate;
    if (!std::isfinite(rest)) {
        return 0;
    }
    return VideoSecondsLeft() + SafeRound(rest);
}
