/*
 * Turns the engine's live state into a TEngineSnapshot of plain copies, and that snapshot into
 * JSON. TakeEngineSnapshot reads TEngine only through const getters and fills every field and
 * vector in one pass, with local helpers for the running jobs, the recent activity and the
 * sources. SnapshotToJson then works from the snapshot alone: each vector becomes a JSON array of
 * objects with fixed key names, and the running jobs go through the local ToJson. The snapshot is
 * taken first and converted after, so the JSON never reads the engine.
 */
#include "engine/engine_snapshot.h"

#include <QJsonArray>
#include <algorithm>

#include "engine/engine.h"
#include "jobs/transcode_job.h"
#include "queue/failure_record.h"

namespace {

std::vector<TRunningJobSnapshot> RunningJobs(const TEngine& engine) {
    std::vector<TRunningJobSnapshot> jobs;
    for (const auto& job : engine.Jobs().Running()) {
        TRunningJobSnapshot entry;
        // A Slurm job still waiting for resources reports that in place of its stage name.
        entry.Stage = job->Slurm.WaitingForResources ? QStringLiteral("Waiting for a node")
                                               : TTranscodeJob::StageName(job->Stage());
        entry.Video = job->Video()->GetDisplayName();
        entry.Recording = job->Video()->FileName;
        // Clamped to 0–100: a progress figure of 130 shows as 100, and one of -1 as 0.
        entry.ProgressPercent = std::clamp(job->Figures.Progress, 0, 100);
        entry.SecondsLeft = engine.JobSecondsLeft(*job);
        entry.Node = job->Slurm.Node;
        jobs.push_back(entry);
    }
    return jobs;
}

std::vector<TActivitySnapshot> RecentActivity(const TRecentActivity& activity) {
    std::vector<TActivitySnapshot> entries;
    for (const QString& item : activity.Items()) {
        // " name;status", as the window shows it; the name may hold a ";" itself.
        const int split = item.lastIndexOf(';');
        const QString video = (split < 0 ? item : item.left(split)).trimmed();
        const QString status = split < 0 ? QString() : item.mid(split + 1).trimmed();
        // An item that is blank on both sides after trimming is skipped.
        if (!video.isEmpty() || !status.isEmpty()) {
            entries.push_back({video, status});
        }
    }
    return entries;
}

std::vector<TSourceSnapshot> Sources(const TEngine& engine) {
    std::vector<TSourceSnapshot> sources;
    for (const auto& source : engine.Sources()) {
        TSourceSnapshot entry;
        // Stored names use underscores for blanks, the reverse of what FindSourceByName does.
        entry.Name = QString(source->Name).replace('_', ' ');
        entry.Folder = source->Path;
        entry.Enabled = source->Enabled;
        entry.Videos = source->Count();
        // The trailing delimiter keeps a folder /rec from counting queued files of /recordings:
        // only files inside the folder or its subfolders start with "/rec/".
        const QString folder = IncludeTrailingPathDelimiter(source->Path);
        for (const auto& video : engine.Queue()->Videos) {
            // Each source walks the whole queue, so this makes one comparison for every pair of
            // source and queued video.
            entry.Queued += video->FileName.startsWith(folder) ? 1 : 0;
        }
        // FolderProblem stays empty while the folder is present.
        if (source->FolderState() == TVideoSource::TFolderState::Missing) {
            entry.FolderProblem = "does not exist";
        } else if (source->FolderState() == TVideoSource::TFolderState::Unreadable) {
            entry.FolderProblem = "cannot be read";
        }
        sources.push_back(entry);
    }
    return sources;
}

QJsonArray ToJson(const std::vector<TRunningJobSnapshot>& jobs) {
    QJsonArray array;
    for (const auto& job : jobs) {
        array.append(QJsonObject{{"stage", job.Stage},
                                 {"video", job.Video},
                                 {"recording", job.Recording},
                                 {"progressPercent", job.ProgressPercent},
                                 {"secondsLeft", job.SecondsLeft},
                                 {"node", job.Node}});
    }
    return array;
}

}  // namespace

TEngineSnapshot TakeEngineSnapshot(const TEngine& engine) {
    TEngineSnapshot snapshot;
    snapshot.Taken = QDateTime::currentDateTimeUtc();
    snapshot.State = engine.State();
    snapshot.StateText = engine.StateText();
    // Pause advice is read only while idle; in any other state PauseAdvice and PauseSource stay
    // empty.
    if (engine.State() == esIdle) {
        const TPause pause = engine.Pause();
        snapshot.PauseAdvice = pause.Advice;
        snapshot.PauseSource = pause.Source;
    }
    snapshot.TranscodingEnabled = engine.TranscodingEnabled();
    snapshot.RunningJobs = RunningJobs(engine);
    snapshot.MaxRunningJobs = static_cast<int>(engine.MaxRunningJobs());
    // JobsOnSlurm is true only when the options name Slurm as the job runner.
    snapshot.JobsOnSlurm = engine.Options().JobRunner == TJobRunnerKind::Slurm;
    for (const auto& video : engine.Queue()->Videos) {
        snapshot.Queue.push_back({video->GetDisplayName(), video->FileName, video->SizeMB});
    }
    snapshot.QueueProgressPercent = std::clamp(engine.QueueProgressPercent(), 0, 100);
    snapshot.QueueSecondsLeft = engine.QueueSecondsLeft();
    snapshot.RecentActivity = RecentActivity(engine.RecentActivity());
    for (const QString& recording : engine.FailureRecord()->Recordings()) {
        const TFailedRecording failed = engine.FailureRecord()->Recording(recording);
        if (failed.Retried) {
            continue;  // queued again: not failed unless it fails once more
        }
        snapshot.FailedRecordings.push_back({recording, failed.Attempts, failed.Reason});
    }
    snapshot.WaitReasons = engine.WaitReasons();
    snapshot.OutputFolderMissing = engine.OutputFolderMissing();
    snapshot.FullRescans = engine.FullRescans();
    // Sorted by recording path, so the list order does not depend on the order in which
    // FailureRecord()->Recordings() yields them.
    std::sort(snapshot.FailedRecordings.begin(), snapshot.FailedRecordings.end(),
              [](const auto& a, const auto& b) { return a.Recording < b.Recording; });
    snapshot.Sources = Sources(engine);
    for (const auto& source : engine.Sources()) {
        // The unusable files of every source are listed in source order, disabled sources
        // included.
        for (const TVideoSource::TUnusableFile& file : source->UnusableFiles) {
            snapshot.FilesLeftOut.push_back({file.Path, file.Reason});
        }
    }
    snapshot.OutputFolder = engine.OutputLibrary()->Path;
    snapshot.LibraryVideos = engine.OutputLibrary()->Count();
    for (const auto& show : engine.Shows()) {
        snapshot.Shows.push_back(
            {show->Name, show->Quota, show->KeepAll, show->Podcasting, show->InLibrary});
        // Only podcasting shows get a feed entry, and its episode count is the show's InLibrary,
        // the same figure that Shows holds.
        if (show->Podcasting) {
            snapshot.Feeds.push_back(
                {show->Name, engine.FeedWriter()->FeedURL(*show), show->InLibrary});
        }
    }
    return snapshot;
}

// Builds one array for each snapshot vector, then the top-level object; the queue figures and the
// library are nested objects rather than top-level keys.
QJsonObject SnapshotToJson(const TEngineSnapshot& snapshot) {
    QJsonArray queue;
    for (const auto& video : snapshot.Queue) {
        queue.append(QJsonObject{
            {"video", video.Video}, {"recording", video.Recording}, {"sizeMB", video.SizeMB}});
    }
    QJsonArray activity;
    for (const auto& entry : snapshot.RecentActivity) {
        activity.append(QJsonObject{{"video", entry.Video}, {"status", entry.Status}});
    }
    QJsonArray failed;
    for (const auto& entry : snapshot.FailedRecordings) {
        failed.append(QJsonObject{{"recording", entry.Recording},
                                  {"attempts", entry.Attempts},
                                  {"reason", entry.Reason}});
    }
    QJsonArray sources;
    for (const auto& source : snapshot.Sources) {
        sources.append(QJsonObject{{"name", source.Name},
                                   {"folder", source.Folder},
                                   {"enabled", source.Enabled},
                                   {"videos", source.Videos},
                                   {"queued", source.Queued},
                                   {"folderProblem", source.FolderProblem}});
    }
    QJsonArray leftOut;
    for (const auto& file : snapshot.FilesLeftOut) {
        leftOut.append(QJsonObject{{"path", file.Path}, {"reason", file.Reason}});
    }
    QJsonArray feeds;
    for (const auto& feed : snapshot.Feeds) {
        feeds.append(QJsonObject{
            {"show", feed.Show}, {"address", feed.Address}, {"episodes", feed.Episodes}});
    }
    // FullRescans is converted to qint64, a type QJsonValue takes directly; Taken is written as
    // ISO 8601 from its UTC time.
    return QJsonObject{
        {"taken", snapshot.Taken.toString(Qt::ISODate)},
        {"state", snapshot.StateText},
        {"pauseAdvice", snapshot.PauseAdvice},
        {"pauseSource", snapshot.PauseSource},
        {"transcodingEnabled", snapshot.TranscodingEnabled},
        {"waiting", QJsonArray::fromStringList(snapshot.WaitReasons)},
        {"outputFolderMissing", snapshot.OutputFolderMissing},
        {"fullRescans", static_cast<qint64>(snapshot.FullRescans)},
        {"runningJobs", ToJson(snapshot.RunningJobs)},
        {"maxRunningJobs", snapshot.MaxRunningJobs},
        {"queue", QJsonObject{{"videos", queue},
                              {"progressPercent", snapshot.QueueProgressPercent},
                              {"secondsLeft", snapshot.QueueSecondsLeft}}},
        {"recentActivity", activity},
        {"failedRecordings", failed},
        {"sources", sources},
        {"filesLeftOut", leftOut},
        {"library",
         QJsonObject{{"folder", snapshot.OutputFolder}, {"videos", snapshot.LibraryVideos}}},
        {"feeds", feeds},
    };
}
