// The end of a job: publishing what the encoder made, the abort, and the one table of what each
// way a job ends leaves behind (the log, the failure record, the partial file, the next job).

#include <QFile>

#include "engine/engine.h"
#include "jobs/transcode_job.h"
#include "publish/publish_journal.h"
#include "queue/failure_record.h"

TJobOutcome TEngine::FinishJob(TTranscodeJob& job) {
    TVideo* video = job.Video();
    const TJobOutcome published = PublishOutput(job);
    if (published.End != TJobEnd::Succeeded) {
        return published;
    }
    FFailureRecord->Forget(video->FileName);
    if (FEvents.OnPublished) {
        FEvents.OnPublished(video->GetDisplayName());
    }
    Log("Transcoding finished successfully in " + WholeMinutes(NowTick() - job.StageStartTick) +
        (job.PictureCopied ? ", copied the picture" : ""));
    AddToMediaLibrary(video, job.OutputFileName);
    NotePublishStep(video->FileName, TPublishStep::Tracked);
    PublishTestHook("tracked");
    // Only now, with its video complete, read back, in place, recorded and in the media library,
    // is the recording given up.
    if (video->Params.DeleteSourceAfterXcode) {
        QFile::remove(video->FileName);
        PublishTestHook("deleted");
    }
    EndPublish(video->FileName);
    if (FQueue->Count() == 0 && FJobs.Count() == 1 && FOptions.UpdateIPodAfterQueue) {
        UpdateiPod();
    }
    return {TJobEnd::Succeeded, QString(), TFault::None};
}

void TEngine::StopJob(TTranscodeJob& job, TStopReason reason, const QString& limit) {
    job.Runner().do_stop_process();
    TChildEnd end;
    end.StoppedBy = reason;
    end.StopDetail = limit;
    JobRunner().TellEnd(job, end);
    EndJob(job, OutcomeOfChild(job.Stage(), end));
}

void TEngine::AbortJob() {
    // A job in its finishing steps has no child left to stop; it finishes.
    std::vector<TTranscodeJob*> aborted;
    for (const auto& job : FJobs.Running()) {
        if (job->Stage() == TJobStage::Preprocessing ||
            job->Stage() == TJobStage::DetectingCommercials ||
            job->Stage() == TJobStage::ReadingCaptions ||
            job->Stage() == TJobStage::Transcoding) {
            aborted.push_back(job.get());
        }
    }
    if (aborted.empty()) {
        return;
    }
    // Switched off first: the abort is the user's, and no next job starts from it.
    FTranscodingEnabled = false;
    for (TTranscodeJob* job : aborted) {
        job->Runner().do_stop_process();
    }
    TChildEnd end;
    end.StoppedBy = TStopReason::User;
    for (TTranscodeJob* job : aborted) {
        EndJob(*job, OutcomeOfChild(job->Stage(), end));
    }
}

void TEngine::EndJob(TTranscodeJob& job, const TJobOutcome& outcome) {
    TJobList::TActive activity(FJobs, &job);
    job.SetOutcome(outcome);
    if (outcome.End != TJobEnd::Running) {
        StepSoon();  // the next job starts now, not at the next second
    }
    TVideo* video = job.Video();
    const QString partial = job.PartialFileName;
    // Publishing is the end of the transcode: its failures are the transcode's in the log.
    const QString stage = TTranscodeJob::StageName(
        job.Stage() == TJobStage::Finishing ? TJobStage::Transcoding : job.Stage());
    FMediaLibraryVideo = nullptr;
    switch (outcome.End) {
        case TJobEnd::Running:
            return;

        case TJobEnd::Succeeded:
            // Whatever this job needed works: a pause it was held back by is over.
            for (const QString& reason : FWaits.Resume(video->Params)) {
                Log(reason.startsWith(ClusterWaitText)
                        ? QStringLiteral("Slurm cluster back")
                        : "Transcoding resumed (it was paused: " + reason + ")");
            }
            // The entry is named after the job's video, whatever the media library did; its detail
            // has the whole time.
            UpdateRecentActivity(
                FormatDateTime("h:mm am/pm mm/dd", FClock->Now()) + ' ', 2,
                "Finished " + FromDateTime(FClock->Now()).toString("yyyy-MM-dd HH:mm:ss"));
            FJobs.End(job);
            AfterPublishing(video->ShowName, job.OutputFileName);
            SettleState();
            return;

        case TJobEnd::Failed: {
            if (!partial.isEmpty()) {
                QFile::remove(partial);
            }
            // The recording's fault is remembered against it. A fault of the surroundings holds
            // back what needs the same (WaitAfter); it is told once, when it begins, and retries
            // that meet it again say nothing. The cluster's fault is told as a wait, not as the
            // transcode's failure.
            const bool counts = outcome.CountsAgainstRecording();
            const bool newWait = !counts && WaitAfter(job, outcome);
            if (counts || (newWait && outcome.Fault != TFault::Cluster)) {
                Log(stage + " failed: " + video->GetDisplayName() + ": " + outcome.Reason);
            }
            if (counts || newWait) {
                LogLastLines(job);
            }
            if (newWait) {
                Log(outcome.Fault == TFault::Cluster ? ClusterWaitText + outcome.Reason
                                                     : "Transcoding paused: " + outcome.Reason +
                                                           " (tried again at the next rescan)");
            }
            if (counts) {
                RecordFailure(*video, outcome.Reason, job.LastLines());
                UpdateRecentActivity(
                    FormatDateTime("h:mm am/pm mm/dd", FClock->Now()) + ' ', 2,
                    "Failed " + FromDateTime(FClock->Now()).toString("yyyy-MM-dd HH:mm:ss") + ": " +
                        outcome.Reason);
            } else {
                FLog.Recent().Remove(job.ActivityEntry);
            }
            FJobs.End(job);
            SettleState();
            PlanQueue();
            return;
        }

        case TJobEnd::Stalled:
            Log(job.Stage() == TJobStage::Preprocessing
                    ? "Preprocessing aborted due to lack of communication from the preprocessor"
                    : "Transcoding aborted due to lack of communication from FFMPEG");
            LogLastLines(job);
            // A half-written file must not enter the library as a finished episode.
            if (!partial.isEmpty()) {
                QFile::remove(partial);
            }
            RecordFailure(*video, outcome.Reason, job.LastLines());
            FLog.Recent().Remove(job.ActivityEntry);
            FJobs.End(job);
            SettleState();
            PlanQueue();
            return;

        case TJobEnd::Aborted: {
            // The abort is the user's: no next job starts from it.
            FTranscodingEnabled = false;
            FJobs.End(job);
            SettleState();
            FLog.Recent().Remove(job.ActivityEntry);
            // Nothing waits for the child: it is killed if it outlives the grace, and its job is
            // freed by the step after it has been reaped.
            job.Runner().do_stop_process();
            if (!partial.isEmpty()) {
                // Only the job's own unfinished file goes; a finished video of the same name stays.
                QFile::remove(partial);
            }
            Log("Transcoding aborted");
            PlanQueue();
            return;
        }
    }
}

// A failure of the surroundings holds back what needs the same; the cluster is asked again after
// a short backoff, anything else at the next scheduled rescan. True when the wait is news.
bool TEngine::WaitAfter(const TTranscodeJob& job, const TJobOutcome& outcome) {
    const QString key = TWaits::KeyOf(outcome.Fault, job.Stage(), job.Video()->Params);
    if (outcome.Fault == TFault::Cluster) {
        return FWaits.WaitBriefly(key, ClusterWaitText + outcome.Reason, NowTick());
    }
    return FWaits.WaitFor(key, outcome.Reason);
}

// The child's last words go with its failure into the log, so the headless mode shows them too.
void TEngine::LogLastLines(const TTranscodeJob& job) {
    const QString who = job.Stage() == TJobStage::Preprocessing ? "Preprocessor" : "Encoder";
    for (const QString& line : job.LastLines()) {
        Log(who + " output: " + line);
    }
}
