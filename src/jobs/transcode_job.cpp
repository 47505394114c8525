#include "jobs/transcode_job.h"

#include <QRegularExpression>

#include "process/slurm.h"
#include "recordings/video.h"
#include "recordings/video_source.h"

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
        case TJobStage::ReadingCaptions:
            return QStringLiteral("Reading captions");
        case TJobStage::Transcoding:
            return QStringLiteral("Transcoding");
        case TJobStage::Finishing:
            return QStringLiteral("Finishing");
    }
    return QString();
}

namespace {

// How many of the child's last lines the log and the failure record keep, and how much of each.
constexpr int KeptLines = 5;
constexpr qsizetype KeptLineLength = 300;

QString StoppedText(TJobStage stage, const TChildEnd& end) {
    const QString who = stage == TJobStage::Preprocessing ? "the preprocessor" : "the encoder";
    if (end.StoppedBy == TStopReason::Silence) {
        return who + " wrote nothing for " + end.StopDetail;
    }
    return who + " ran longer than its time limit of " + end.StopDetail;
}

QString EncoderFailureText(const TChildEnd& end) {
    if (!end.Exited) {
        return "the encoder's end could not be read";
    }
    if (end.ExitCode != 0) {
        // An encoder that gave up says why last; one killed by a signal (128 and above) was cut
        // off mid-way, and its last line tells nothing of that.
        if (end.ExitCode < 128 && !end.LastErrorLine.isEmpty()) {
            return end.LastErrorLine;
        }
        return "the encoder ended with exit code " + QString::number(end.ExitCode);
    }
    if (end.OutputSize < 0) {
        return "the encoder ended without writing a video";
    }
    return "the encoder wrote an empty video";
}

}  // namespace

QString LastErrorLine(const QStringList& lastLines) {
    // The lines ffmpeg prints whatever happened, and the one it ends every failure with.
    static const QRegularExpression notAnError(
        "^(frame=|size=|video:|\\[out#|Press \\[q\\]|Conversion failed!|Exiting normally)");
    // "[mpegts @ 0x55d0c8a0] " before a message says which part of ffmpeg wrote it.
    static const QRegularExpression partPrefix("^\\[[^\\]]* @ 0x[0-9a-fA-F]+\\] *");
    for (auto line = lastLines.crbegin(); line != lastLines.crend(); ++line) {
        QString text = line->trimmed();
        if (text.isEmpty() || notAnError.match(text).hasMatch()) {
            continue;
        }
        text.remove(partPrefix);
        // "/recordings/Show.ts: Invalid data found when processing input": the list beside the
        // reason names the recording already. Messages begin with a capital letter.
        if (text.startsWith('/')) {
            static const QRegularExpression message(": (?=[A-Z])");
            const qsizetype at = text.lastIndexOf(message);
            if (at > 0) {
                text = text.mid(at + 2);
            }
        }
        return text;
    }
    return QString();
}

TJobOutcome OutcomeOfChild(TJobStage stage, const TChildEnd& end) {
    if (!end.Started) {
        return {TJobEnd::Failed, end.StartError, end.StartFault};
    }
    if (stage == TJobStage::DetectingCommercials || stage == TJobStage::ReadingCaptions) {
        // Whatever became of a helper (the detector, the captions' reader), the recording is
        // transcoded: with what it found, or without. Only the user stops the job here.
        return end.StoppedBy == TStopReason::User
                   ? TJobOutcome{TJobEnd::Aborted, QString(), TFault::None}
                   : TJobOutcome{TJobEnd::Succeeded, QString(), TFault::None};
    }
    if (end.StoppedBy == TStopReason::User) {
        return {TJobEnd::Aborted, QString(), TFault::None};
    }
    // srun's words say whose failure it was, whatever its exit status (after a node failure it
    // may end with 0 and a broken file) and although it may have gone silent meanwhile.
    if (end.ClusterTimeLimit) {
        return {TJobEnd::Failed, Slurm::TimeLimitText(), TFault::Recording};
    }
    if (!end.ClusterFault.isEmpty()) {
        return {TJobEnd::Failed, end.ClusterFault, TFault::Cluster};
    }
    switch (end.StoppedBy) {
        case TStopReason::Silence:
            return {TJobEnd::Stalled, StoppedText(stage, end), TFault::Recording};
        case TStopReason::TimeLimit:
            return {TJobEnd::Failed, StoppedText(stage, end), TFault::Recording};
        case TStopReason::User:  // aborted, above
        case TStopReason::None:
            break;
    }
    if (stage == TJobStage::Preprocessing) {
        // Its exit status says nothing reliable; what it wrote does.
        if (end.OutputSize < 0) {
            return {TJobEnd::Failed, "the preprocessor wrote no output", TFault::Recording};
        }
        return {TJobEnd::Succeeded, QString(), TFault::None};
    }
    // An encoder that crashed half-way also leaves a file behind: only a clean exit with a file
    // that has content counts.
    if (end.Exited && end.ExitCode == 0 && end.OutputSize > 0) {
        return {TJobEnd::Succeeded, QString(), TFault::None};
    }
    if (!end.OutputFolderProblem.isEmpty()) {
        return {TJobEnd::Failed, end.OutputFolderProblem, TFault::OutputFolder};
    }
    if (!end.CommandRefusal.isEmpty()) {
        return {TJobEnd::Failed, "the encoder refused the command: " + end.CommandRefusal,
                TFault::Command};
    }
    return {TJobEnd::Failed, EncoderFailureText(end), TFault::Recording};
}

QStringList TTranscodeJob::LastLines() const {
    QStringList lines = FLastLines;
    if (!FLastLinePart.trimmed().isEmpty()) {
        lines << FLastLinePart.trimmed();
    }
    return lines.mid(qMax<qsizetype>(0, lines.size() - KeptLines));
}

void TTranscodeJob::ClearOutput() {
    FLastLines.clear();
    FLastLinePart.clear();
    FUnfinishedLine.clear();
    CommandRefusal.clear();
}

// Splits the output into lines (the encoder ends its progress lines with a carriage return) and
// keeps the last few; the unfinished end waits for the next chunk.
void TTranscodeJob::KeepLines(const QString& text) {
    QString rest = FLastLinePart + text;
    qsizetype start = 0;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest[i] == '\n' || rest[i] == '\r') {
            const QString line = rest.mid(start, i - start).trimmed();
            if (!line.isEmpty()) {
                FLastLines << line.left(KeptLineLength);
            }
            start = i + 1;
        }
    }
    // A child that never ends its line must not grow this without bound.
    FLastLinePart = rest.mid(start).right(KeptLineLength);
    if (FLastLines.size() > KeptLines) {
        FLastLines = FLastLines.mid(FLastLines.size() - KeptLines);
    }
}

QString WholeMinutes(qint64 ms) {
    return QString::number(ms / 60000) + "min";
}
