#pragma once
// The queue's plan: which recordings are to be transcoded, from what the scans found, what the
// output folder holds, the running jobs, the options and what the records say of each recording.
// It reads no file and no setting itself: the records come in as questions the caller answers.

#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "publish/show_settings.h"
#include "recordings/video.h"

struct TPlanInput {
    // The output folder's videos: the published ones are a show's episodes; every one, the
    // user's own files too, keeps a second recording of its episode out of the queue.
    std::vector<const TVideo*> Library;
    // The videos of running jobs that left the queue: they count as queued.
    std::vector<const TVideo*> Running;
    // The recordings of every enabled source, in source order.
    std::vector<const TVideo*> Recordings;
    bool NoDuplicates = true;
    bool ManageEpisodes = false;
    // The output folder the user chose is gone: nothing is queued until it is back.
    bool OutputFolderMissing = false;
    // A show's stored settings (quota, keep all, podcast).
    std::function<TShowSettings(const QString& show)> ShowSettings;
    // The publish record: the recording was made already, as it is now.
    std::function<bool(const TVideo&)> Done;
    // The publish record knows an output made from an earlier state of the recording.
    std::function<bool(const TVideo&)> ChangedSincePublished;
    // The failure record lets the recording be tried (again).
    std::function<bool(const TVideo&)> MayQueue;
};

struct TPlan {
    // Every show met, in the order met, with its counts: episodes in the library, recordings
    // available, queued.
    std::vector<std::unique_ptr<TShowSettings>> Shows;
    // The recordings to queue, in the order met; the queue sorts them newest first.
    std::vector<const TVideo*> Queue;
};

TPlan PlanQueue(const TPlanInput& input);

// The duplicate tests compare show and episode names only, exactly.
QString EpisodeKey(const TVideo& video);
