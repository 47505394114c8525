// The engine step, the rescan that builds the work queue, and the status the window shows.

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/engine.h"
#include "queue/failure_record.h"
#include "queue/queue_planner.h"
#include "queue/transcode_window.h"

namespace {

const char* const StateTexts[] = {"Idle",
                                  "Preprocessing",
                                  "Transcoding",
                                  "Adding video to the media library",
                                  "Managing iPod videos",
                                  "Updating iPod",
                                  "Finding commercial breaks"};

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
    copy->Ready = video.Ready;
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
    FJobs.Reap([this](TTranscodeJob& job) { return JobRunner().StillSettling(job); });

    if (NowTick() - FRescans.LastTick > FOptions.ScanIntervalMinutes * 60000) {
        // What recordings waited for (a missing program, a full disk) is tried again now.
        RetryWaiting();
        StartRescan();
        FRescans.LastTick = NowTick();
    }

    // `clipwagon failed retry` changes the failure record while this program runs: the recordings
    // it retried are queued again now, not at the next rescan.
    if (FFailureRecord->ReadIfChanged()) {
        Replan();
        ShowLists();
    }

    // A cluster that failed is asked again after its short backoff, not at the next rescan.
    FWaits.RetryDue(NowTick());

    // iPod copies run as child processes of their own; log what the finished ones said.
    LogFinishedIPodCopies();

    // Jobs start while fewer run than allowed, and not while finishing steps are under way. The
    // queue is planned anew from what the last scans found (a job that ended may have filled a
    // show's quota); the folders themselves are read on the rescan's schedule.
    if (JobStageRunning() || FState == esIdle) {
        if (FTranscodingEnabled && FQueue->Count() > 0 && FJobs.Count() < MaxRunningJobs() &&
            (!FOptions.LimitTranscodeTime || InTranscodeWindow(FClock->Now()))) {
            Replan();
            // Newest first, as the queue is sorted; each recording once. A start that fails
            // leaves its slot to the next step.
            const size_t freeSlots = MaxRunningJobs() - FJobs.Count();
            for (size_t i = 0; i < freeSlots && FTranscodingEnabled && NextStartableVideo(); ++i) {
                StartJob();
            }
        }
    }

    // A job may end (and leave the list) while it is polled.
    std::vector<TTranscodeJob*> running;
    for (const auto& job : FJobs.Running()) {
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
    DropBackgroundRescan();
}

void TEngine::RunOwnStep() {
    Tick();
    if (FEvents.OnStepped) {
        FEvents.OnStepped();
    }
}

// The options dialog's lamp asks the same question, so both share one answer.
bool TEngine::InTranscodeWindow(TDateTime now) const {
    return TimeInTranscodeWindow(FOptions.FromTime, FOptions.ToTime, now);
}

void TEngine::Replan() {
    // While a job works from the queue it stays as it is, and nothing read since needs showing.
    if (!JobStageRunning()) {
        PlanQueue();
    }
}

bool TEngine::JobStageRunning() const {
    return FState == esPreprocessing || FState == esDetectingCommercials || FState == esTranscoding;
}

// The window's list must never hold a video freed by a rescan: whatever list is shown is refilled
// from the lists that are current now.
void TEngine::ShowLists() {
    if (FEvents.OnListsChanged) {
        FEvents.OnListsChanged();
    }
}

// What the queue is planned from: the lists the last scans made, the running jobs, the options,
// and the publish and failure records' answers.
TPlanInput TEngine::PlanInput() {
    TPlanInput input;
    for (const auto& video : FOutputLibrary->Videos) {
        input.Library.push_back(video.get());
    }
    // A preprocessing job's video is still queued and is counted when its source comes.
    for (const auto& job : FJobs.Running()) {
        if (job->VideoLeftQueue()) {
            input.Running.push_back(job->Video());
        }
    }
    for (const auto& source : FSources) {
        if (source->Enabled) {
            for (const auto& video : source->Videos) {
                input.Recordings.push_back(video.get());
            }
        }
    }
    input.NoDuplicates = FOptions.NoDuplicates;
    input.ManageEpisodes = FOptions.ManageEpisodes;
    input.OutputFolderMissing = FFolders.OutputMissing;
    input.ShowSettings = [](const QString& name) {
        TShowSettings show(name);
        show.Load();
        return show;
    };
    input.Done = [this](const TVideo& video) { return IsRecordingDone(video); };
    input.ChangedSincePublished = [this](const TVideo& video) {
        return RecordingChangedSincePublished(video);
    };
    // The scan listed the recording only because it is finished: no second probe.
    input.MayQueue = [this, now = FromDateTime(FClock->Now())](const TVideo& video) {
        return MayQueue(video, now);
    };
    return input;
}

// Rebuilds the show records and the queue from the lists the last scans made; no folder is read.
void TEngine::PlanQueue() {
    FShows.clear();
    FQueue->ClearVideos();
    FFailureRecord->UseFile(FFolders.Data + "failed.json");
    FFailureRecord->Prune();
    // A folder the user chose that vanished (an unmounted share) would look empty, and everything
    // would be transcoded again into a folder made anew: nothing is queued, and no feed written
    // into it, until it is back. The default folder is made when a job needs it.
    const bool outputMissing = FFolders.OutputChosen && !QFileInfo(FOutputLibrary->Path).isDir();
    if (outputMissing != FFolders.OutputMissing) {
        FFolders.OutputMissing = outputMissing;
        Log(outputMissing
                ? "Transcoding paused: " + OutputFolderMissingText() +
                      "; it is made only when you choose an output folder"
                : "Transcoding resumed: the output folder " + FOutputLibrary->Path + " is back");
    }

    TPlan plan = ::PlanQueue(PlanInput());
    FShows = std::move(plan.Shows);
    for (const TVideo* video : plan.Queue) {
        FQueue->AddVideo(QueueCopy(*video));
    }
    FQueue->Scan();
    ShowLists();
    ++FRescans.ListsVersion;
}

// Without an address a feed's links point nowhere: none is written, and the log says so once
// until an address is set.
void TEngine::WriteFeeds() {
    const bool feedsHaveAddress = FFeedWriter->HasFeedAddress();
    bool feedsWanted = false;
    for (const auto& show : FShows) {
        feedsWanted = feedsWanted || show->Podcasting;
    }
    const QString noAddress = QStringLiteral("feeds without address");
    if (feedsWanted && !feedsHaveAddress && !FLog.Told(noAddress)) {
        Log(TFeedWriter::MissingAddressText());
    }
    FLog.SetTold(noAddress, feedsWanted && !feedsHaveAddress);
    for (const auto& show : FShows) {
        WriteFeed(*show);
    }
}

void TEngine::WriteFeed(const TShowSettings& show) {
    QString error;
    if (!FReadOnly && FFeedWriter->HasFeedAddress() && !FFolders.OutputMissing &&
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
