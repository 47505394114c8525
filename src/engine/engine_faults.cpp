// What keeps jobs from running and what the engine remembers of failures.
//
// A failure of the surroundings (the output folder missing, not writable or full; a program that
// is missing or cannot start; a command the encoder refuses) is no fault of the recording: the
// recordings that need the same thing wait, and the next scheduled rescan tries again; the others
// go on. A failure of the recording is remembered against it (TFailureRecord), and it is given up
// after a few.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cerrno>
#include <cstring>

#include "engine/engine.h"
#include "queue/failure_record.h"
#include "queue/waits.h"

namespace {

// Below this much free space the output folder's disk counts as full.
constexpr qint64 MinFreeBytes = 1024 * 1024;

// What a recording's failures are remembered with: a change of it gives the recording a fresh
// start.
QString CommandFingerprint(const TEncodingParams& params) {
    QString fingerprint = params.EncodeCmd;
    if (params.PreProcEnabled) {
        fingerprint += '\n' + params.PreProcApp + ' ' + params.PreProcParam;
    }
    return fingerprint;
}

}  // namespace

QString TEngine::OutputFolderMissingText() const {
    return "the output folder " + FOutputLibrary->Path + " is missing";
}

QString TEngine::OutputFolderProblem(const QStringList& lastLines) {
    const QString folder = FOutputLibrary->Path;
    if (!FFolders.OutputChosen) {
        QDir().mkpath(folder);  // the default is this program's own choice
    }
    if (!QFileInfo(folder).isDir()) {
        return OutputFolderMissingText();
    }
    const QString full = "the disk of the output folder " + folder + " is full";
    for (const QString& line : lastLines) {
        if (line.contains(QLatin1String("No space left on device"))) {
            return full;
        }
    }
    struct statvfs space {};
    if (statvfs(QFile::encodeName(folder).constData(), &space) == 0 &&
        qint64(space.f_bavail) * qint64(space.f_frsize) < MinFreeBytes) {
        return full;
    }
    // The encoder writes into a hidden folder inside; making it and a file in it shows that the
    // folder can be written (permissions, a read-only mount) whoever runs this.
    const QByteArray partial = QFile::encodeName(PartialOutputFolder());
    auto notWritable = [&](int error) {
        return error == ENOSPC
                   ? full
                   : "the output folder " + folder +
                         " can not be written: " + QString::fromLocal8Bit(std::strerror(error));
    };
    if (mkdir(partial.constData(), 0755) != 0 && errno != EEXIST) {
        return notWritable(errno);
    }
    const QByteArray probe = partial + ".probe-" + QByteArray::number(getpid());
    const int descriptor = open(probe.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        return notWritable(errno);
    }
    close(descriptor);
    unlink(probe.constData());
    return QString();
}

QString TEngine::WaitReason(const TVideo& video) const {
    if (!video.IsReady()) {
        return video.GetDisplayName() + " is still being written";
    }
    return FWaits.ReasonFor(video.Params);
}

TPause TEngine::Pause() const {
    if (!FTranscodingEnabled || FState != esIdle || !FJobs.Empty()) {
        return {};
    }
    if (FFolders.OutputMissing) {
        return {OutputFolderMissingText(),
                "Reconnect the output folder, or choose another one in the options; then try "
                "again.",
                QString()};
    }
    if (FQueue->Count() == 0 || NextStartableVideo()) {
        return {};
    }
    const TVideo& first = *FQueue->GetVideo(0);
    const TVideoSource* source = SourceOf(first);
    const QString sourceName = source ? QString(source->Name).replace('_', ' ') : QString();
    if (!first.IsReady()) {
        return {WaitReason(first), "It starts by itself once the recorder has finished it.",
                sourceName};
    }
    const QString key = FWaits.KeyHolding(first.Params);
    // The output folder and the cluster belong to no one source.
    const bool ofTheSource = key.startsWith("program:") || key.startsWith("command:");
    return {WaitReason(first), TWaits::AdviceFor(key), ofTheSource ? sourceName : QString()};
}

const TVideoSource* TEngine::SourceOf(const TVideo& video) const {
    for (const auto& source : FSources) {
        for (const auto& found : source->Videos) {
            if (found->FileName == video.FileName) {
                return source.get();
            }
        }
    }
    return nullptr;
}

void TEngine::TryAgain() {
    RetryWaiting();
    Rescan();
    StepSoon();
}

QStringList TEngine::WaitReasons() const {
    QStringList reasons = FWaits.Reasons();
    if (FFolders.OutputMissing) {
        reasons.prepend(OutputFolderMissingText());
    }
    reasons.removeDuplicates();
    return reasons;
}

void TEngine::RetryWaiting() {
    QList<TEncodingParams> needed;
    for (const auto& video : FQueue->Videos) {
        needed << video->Params;
    }
    FWaits.RetryAll(needed);
}

void TEngine::RecordFailure(const TVideo& video, const QString& reason,
                            const QStringList& lastLines) {
    FFailureRecord->UseFile(FFolders.Data + "failed.json");
    const int attempts =
        FFailureRecord->RecordFailure(video.FileName, CommandFingerprint(video.Params),
                                      FromDateTime(FClock->Now()).toUTC(), reason, lastLines);
    if (attempts == TFailureRecord::MaxAttempts) {
        Log("Giving up on " + video.GetDisplayName() + " after " + QString::number(attempts) +
            " failed attempts");
    }
}

bool TEngine::MayQueue(const TVideo& video, const QDateTime& now) {
    return FFailureRecord->MayAdmit(video.FileName, CommandFingerprint(video.Params), now);
}

QList<TFailedRecording> TEngine::FailedRecordings() {
    FFailureRecord->UseFile(FFolders.Data + "failed.json");
    return FFailureRecord->GivenUp();
}

QStringList TEngine::RetryFailedRecordings(const QStringList& paths) {
    FFailureRecord->UseFile(FFolders.Data + "failed.json");
    const QStringList retried = FFailureRecord->Retry(paths);
    if (!retried.isEmpty()) {
        Rescan();
    }
    return retried;
}
