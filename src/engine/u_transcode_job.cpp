#include "engine/u_transcode_job.h"

#include "library/u_video.h"
#include "library/u_video_source.h"

TTranscodeJob::TTranscodeJob(const TVideo& video) : FVideo(std::make_unique<TVideo>(video)) {}

TTranscodeJob::~TTranscodeJob() = default;

void TTranscodeJob::TakeVideoFrom(TVideoSource& queue) {
    if (FVideoLeftQueue) {
        return;
    }
    FVideoLeftQueue = true;
    for (int i = 0; i < queue.Count(); ++i) {
        if (queue.GetVideo(i)->FileName == FVideo->FileName) {
            queue.RemoveVideo(queue.GetVideo(i), true);
            return;
        }
    }
}

QString TTranscodeJob::StageName(TJobStage stage) {
    switch (stage) {
        case TJobStage::Preprocessing:
            return QStringLiteral("Preprocessing");
        case TJobStage::DetectingCommercials:
            return QStringLiteral("Commercial detection");
        case TJobStage::Transcoding:
            return QStringLiteral("Transcoding");
        case TJobStage::Finishing:
            return QStringLiteral("Finishing");
    }
    return QString();
}

TJobOutcome OutcomeOfChild(TJobStage stage, const TChildEnd& end) {
    if (!end.Started) {
        // The stage never ran; the user switches transcoding on again once it is mended.
        return {TJobEnd::Aborted, end.StartError, false};
    }
    if (stage == TJobStage::DetectingCommercials) {
        // Whatever became of the detector, the recording is transcoded: with the breaks it found,
        // or whole. Only the user stops the job here.
        return end.StoppedBy == TStopReason::User
                   ? TJobOutcome{TJobEnd::Aborted, QString(), false}
                   : TJobOutcome{TJobEnd::Succeeded, QString(), false};
    }
    switch (end.StoppedBy) {
        case TStopReason::User:
            return {TJobEnd::Aborted, QString(), false};
        case TStopReason::Silence:
            return {TJobEnd::Stalled, QString(), true};
        case TStopReason::None:
            break;
    }
    if (stage != TJobStage::Transcoding) {
        // A preprocessor's exit status says nothing reliable; the encoder finds out.
        return {TJobEnd::Succeeded, QString(), false};
    }
    // An encoder that crashed half-way also leaves a file behind: only a clean exit with a file
    // that has content counts.
    if (end.Exited && end.ExitCode == 0 && end.OutputSize > 0) {
        return {TJobEnd::Succeeded, QString(), false};
    }
    return {TJobEnd::Failed, "exit code " + QString::number(end.ExitCode), true};
}
