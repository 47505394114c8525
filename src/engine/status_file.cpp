/*
 * Builds the text of the status file from an engine snapshot and writes it to status.txt in the
 * data folder. EngineStatusText sets out the state, pause details, running jobs, wait reasons,
 * queue and source problems, one item per line. UpdateStatusFile compares the new text with the
 * last text it wrote and writes only on a change. It writes through QSaveFile, so a reader sees
 * either the old file or the new one, never a partial one.
 */
#include "engine/status_file.h"

#include <QDir>
#include <QSaveFile>

#include "engine/engine.h"
#include "engine/engine_snapshot.h"

// Zero-padded to at least two digits, with hours not wrapped at 24: 3725 gives 1, 2 and 5, so
// "01:02:05", and 90000 gives "25:00:00".
QString HoursMinutesSeconds(int seconds) {
    return QString::asprintf("%2.2d:%2.2d:%2.2d", seconds / 3600, seconds % 3600 / 60,
                             seconds % 60);
}

namespace {

// Source folders that are not there and files a scan had to leave out, with why.
QString SourceProblemsText(const TEngineSnapshot& snapshot) {
    QString folders;
    for (const auto& source : snapshot.Sources) {
        if (!source.FolderProblem.isEmpty()) {
            folders += "  " + source.Name + ": " + source.Folder + " " + source.FolderProblem + "\n";
        }
    }
    QString files;
    for (const auto& file : snapshot.FilesLeftOut) {
        files += "  " + file.Path + ": " + file.Reason + "\n";
    }
    QString text;
    // Each heading appears only when it has at least one line under it, so a snapshot with no
    // problems adds nothing.
    if (!folders.isEmpty()) {
        text += "Source folders not found:\n" + folders;
    }
    if (!files.isEmpty()) {
        text += "Files left out:\n" + files;
    }
    return text;
}

}  // namespace

QString EngineStatusText(const TEngineSnapshot& snapshot) {
    QString text;
    text += "State: " + snapshot.StateText + "\n";
    if (!snapshot.PauseSource.isEmpty()) {
        text += "Source: " + snapshot.PauseSource + "\n";
    }
    if (!snapshot.PauseAdvice.isEmpty()) {
        text += "What to do: " + snapshot.PauseAdvice + "\n";
    }
    text += QString("Transcoding: %1\n").arg(snapshot.TranscodingEnabled ? "on" : "off");
    // With one job slot and no Slurm jobs, each job gets the short line. An empty RunningJobs list
    // prints no job lines in either branch.
    if (snapshot.MaxRunningJobs == 1 && !snapshot.JobsOnSlurm) {
        for (const auto& job : snapshot.RunningJobs) {
            text += QString("Current video: %1 (%2%)\n").arg(job.Video).arg(job.ProgressPercent);
        }
    } else if (!snapshot.RunningJobs.empty()) {
        // Several jobs, or jobs on other machines: one line each, with the node running it.
        text += QString("Running jobs: %1 of %2\n")
                    .arg(snapshot.RunningJobs.size())
                    .arg(snapshot.MaxRunningJobs);
        for (const auto& job : snapshot.RunningJobs) {
            // The last argument is empty when the node is unknown; with Node "n1" the line ends ",
            // on n1".
            text += QString("  %1: %2, %3%, %4 left%5\n")
                        .arg(job.Video, job.Stage)
                        .arg(job.ProgressPercent)
                        .arg(HoursMinutesSeconds(job.SecondsLeft),
                             job.Node.isEmpty() ? QString() : ", on " + job.Node);
        }
    }
    for (const QString& reason : snapshot.WaitReasons) {
        text += "Waiting: " + reason + "\n";
    }
    text += QString("Queue: %1 video(s)\n").arg(snapshot.Queue.size());
    for (const auto& video : snapshot.Queue) {
        text += "  " + video.Video + "\n";
    }
    text += SourceProblemsText(snapshot);
    return text;
}

QString StatusFileName(const TEngine& engine) {
    return engine.DataFolder() + "status.txt";
}

void UpdateStatusFile(const TEngine& engine, const TEngineSnapshot& snapshot) {
    // Static, so it is shared by every engine in the process. It changes only after a successful
    // commit, so a failed write is tried again on the next call.
    static QString lastWritten;
    const QString text = EngineStatusText(snapshot);
    if (text == lastWritten) {
        return;
    }
    // Creates the folder so the first write works before the data folder exists. If open or commit
    // fails, the function gives no sign of it.
    QDir().mkpath(engine.DataFolder());
    QSaveFile file(StatusFileName(engine));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text.toUtf8());
        if (file.commit()) {
            lastWritten = text;
        }
    }
}
