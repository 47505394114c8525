// The iPod copies in child processes, polled by the engine without waiting.

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include "medialibrary/media_library.h"

QString TIPodSyncJobs::ProgramPath;

namespace {

QString SyncProgram() {
    if (!TIPodSyncJobs::ProgramPath.isEmpty()) {
        return TIPodSyncJobs::ProgramPath;
    }
    if (QCoreApplication::instance()) {
        return QCoreApplication::applicationFilePath();
    }
    return QFile::symLinkTarget("/proc/self/exe");
}

QStringList Lines(const QByteArray& output) {
    QStringList lines;
    for (const QString& line : QString::fromLocal8Bit(output).split('\n')) {
        if (!line.trimmed().isEmpty()) {
            lines << line.trimmed();
        }
    }
    return lines;
}

}  // namespace

TIPodSyncJobs& TIPodSyncJobs::Instance() {
    // Never destroyed: destroying a QProcess kills its child, and a copy cut off mid-way leaves
    // orphan files on the iPod. A copy still running at exit goes on to its end.
    static TIPodSyncJobs* instance = new TIPodSyncJobs;
    return *instance;
}

TIPodSyncJobs::~TIPodSyncJobs() = default;

void TIPodSyncJobs::Start(const QString& mountPoint, const QString& dataFolder) {
    for (const auto& job : FJobs) {
        if (job->MountPoint == mountPoint && job->Process &&
            job->Process->state() != QProcess::NotRunning) {
            job->RunAgain = true;
            job->DataFolder = dataFolder;
            return;
        }
    }
    auto job = std::make_unique<TJob>();
    job->MountPoint = mountPoint;
    job->DataFolder = dataFolder;
    Launch(*job);
    FJobs.push_back(std::move(job));
}

void TIPodSyncJobs::Launch(TJob& job) {
    job.Process = std::make_unique<QProcess>();
    job.Process->setStandardInputFile(QProcess::nullDevice());
    job.Process->start(SyncProgram(), {"--sync-ipod", job.MountPoint, job.DataFolder});
    job.StartError.clear();
    // Starting returns at once on Linux; the wait only settles the state.
    if (!job.Process->waitForStarted(5000)) {
        job.StartError << "The iPod copy could not be started: " + job.Process->errorString();
    }
}

std::vector<TIPodSyncJobs::TResult> TIPodSyncJobs::TakeFinished() {
    std::vector<TResult> finished;
    for (auto it = FJobs.begin(); it != FJobs.end();) {
        TJob& job = **it;
        if (job.Process->state() != QProcess::NotRunning) {
            // A zero wait reads what the child has written and notices its end without an
            // event loop. A child that writes more than a pipe holds waits for the next poll;
            // nothing it writes is lost.
            job.Process->waitForFinished(0);
        }
        if (job.Process->state() != QProcess::NotRunning) {
            ++it;
            continue;
        }
        finished.push_back(Collect(job));
        if (job.RunAgain) {
            job.RunAgain = false;
            Launch(job);
            ++it;
        } else {
            it = FJobs.erase(it);
        }
    }
    return finished;
}

TIPodSyncJobs::TResult TIPodSyncJobs::Collect(TJob& job) {
    TResult result;
    result.MountPoint = job.MountPoint;
    result.Output = Lines(job.Process->readAllStandardOutput());
    result.Errors = job.StartError + Lines(job.Process->readAllStandardError());
    const bool normal =
        job.StartError.isEmpty() && job.Process->exitStatus() == QProcess::NormalExit;
    result.ExitCode = normal ? job.Process->exitCode() : -1;
    if (job.StartError.isEmpty() && !normal) {
        result.Errors << "The iPod copy ended abnormally";
    }
    return result;
}
