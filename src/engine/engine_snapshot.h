#pragma once
// One picture of the engine's state for everyone who shows it without steering it: the status
// file behind `clipwagon status`, and the built-in server's status page and /status.json. It is
// taken in one place (TakeEngineSnapshot), after a step, and holds plain values only, so it stays
// valid whatever the engine does next.

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <vector>

class TEngine;

struct TRunningJobSnapshot {
    QString Stage;      // "Preprocessing", "Transcoding", "Finishing" or "Waiting for a node"
    QString Video;      // the name shown for it
    QString Recording;  // the recording's path
    int ProgressPercent = 0;
    int SecondsLeft = 0;
    QString Node;  // the Slurm node running it; empty on this machine or while not known
};

struct TQueuedVideoSnapshot {
    QString Video;
    QString Recording;
    double SizeMB = 0;
};

struct TActivitySnapshot {
    QString Video;
    QString Status;  // "Transcoding", a finishing time, ...
};

struct TFailedRecordingSnapshot {
    QString Recording;
    int Attempts = 0;
    QString Reason;  // what failed the last time
};

struct TSourceSnapshot {
    QString Name;  // as shown, with blanks
    QString Folder;
    bool Enabled = false;
    int Videos = 0;  // found by the last scan
    int Queued = 0;
    QString FolderProblem;  // "does not exist" or "cannot be read" when the last scan found so
};

// A file a scan left out, and why (a name that is not valid UTF-8).
struct TFileLeftOutSnapshot {
    QString Path;
    QString Reason;
};

struct TFeedSnapshot {
    QString Show;
    QString Address;
    int Episodes = 0;
};

// A show's settings, which a paired browser may change.
struct TShowSnapshot {
    QString Name;
    int Quota = 0;
    bool KeepAll = false;
    bool Podcasting = false;
    int Episodes = 0;  // published episodes in the output folder
};

struct TEngineSnapshot {
    QDateTime Taken;  // UTC
    int State = 0;
    QString StateText;
    // While the queue is held back ("Paused: ..." in StateText): what to do about it, and the
    // source it concerns; empty otherwise.
    QString PauseAdvice;
    QString PauseSource;
    bool TranscodingEnabled = false;
    // Every job that runs now, in the order they started; at most MaxRunningJobs, which run on
    // this machine or, with JobsOnSlurm, on a Slurm cluster.
    std::vector<TRunningJobSnapshot> RunningJobs;
    int MaxRunningJobs = 1;
    bool JobsOnSlurm = false;
    std::vector<TQueuedVideoSnapshot> Queue;
    int QueueProgressPercent = 0;
    int QueueSecondsLeft = 0;
    std::vector<TActivitySnapshot> RecentActivity;  // newest first
    std::vector<TFailedRecordingSnapshot> FailedRecordings;
    // What queued recordings wait for now (a missing output folder, a missing program), each
    // once; empty when nothing holds them back.
    QStringList WaitReasons;
    // The output folder the user chose is gone (an unmounted share): nothing is transcoded until
    // it is back.
    bool OutputFolderMissing = false;
    std::vector<TSourceSnapshot> Sources;
    std::vector<TFileLeftOutSnapshot> FilesLeftOut;
    QString OutputFolder;
    int LibraryVideos = 0;
    std::vector<TFeedSnapshot> Feeds;
    std::vector<TShowSnapshot> Shows;
    // How often every folder has been read since the start: scheduled rescans and the ones the
    // user asked for. Publishing a recording reads none.
    quint64 FullRescans = 0;
};

TEngineSnapshot TakeEngineSnapshot(const TEngine& engine);

// The snapshot as the JSON object /status.json serves.
QJsonObject SnapshotToJson(const TEngineSnapshot& snapshot);
