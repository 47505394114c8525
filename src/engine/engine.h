#pragma once
// The transcoding engine: owns the user's video sources, the output library, the work queue, the
// show records and the feed writer; holds the options; runs the once-a-second step that rescans,
// queues and transcodes. It holds no view: it reports through TEngineEvents and its snapshot,
// and the front ends reach it through calls and accessors only.
//
// The implementation is split by concern: engine_settings.cpp (construction, settings, sources
// and shows), engine_cycle.cpp (Tick, Rescan, status), engine_jobs.cpp (preprocessing and
// transcoding jobs), engine_monitor.cpp (encoder output), engine_log.cpp (log and recent
// activity), engine_media_library.cpp (adding to the media library), engine_ipod.cpp (iPod update),
// engine_trim.cpp (show quotas and deleting videos).

#include <QHash>
#include <QString>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "engine/activity_log.h"
#include "engine/background_scan.h"
#include "engine/engine_host.h"
#include "engine/step_scheduler.h"
#include "feeds/feed_writer.h"
#include "jobs/job_list.h"
#include "jobs/job_runner.h"
#include "jobs/transcode_job.h"
#include "medialibrary/media_library_api.h"
#include "publish/published_recordings.h"
#include "publish/show_settings.h"
#include "queue/failure_record.h"
#include "queue/queue_planner.h"
#include "queue/waits.h"
#include "recordings/video_source.h"
#include "serve/serve_options.h"
#include "settings/options.h"

class QObject;
class TPrivateTempFolder;
class TPublishJournal;
class TPublishRecord;
struct TPublishIntent;
enum class TPublishStep;

// Episodes of one show that trimming would delete (file names without folder, oldest first).
struct TTrimPreview {
    QString Show;
    QStringList Files;
};
// "Garden Hour: 2 episodes" and then the files, one per line, indented.
QString TrimPreviewText(const std::vector<TTrimPreview>& preview);

// Why no job starts although transcoding is on and recordings are queued: the reason, what the
// user can do about it, and the source it concerns (its name as shown; empty when it concerns
// none, such as the output folder). All empty while nothing holds the queue back.
struct TPause {
    QString Reason;
    QString Advice;
    QString Source;
    bool Paused() const { return !Reason.isEmpty(); }
};

enum TEngineState {
    esIdle = 0,
    esPreprocessing = 1,
    esTranscoding = 2,
    esAddingToMediaLibrary = 3,
    esManagingVideos = 4,
    esUpdatingiPod = 5,
    esDetectingCommercials = 6
};

// What the engine reports. The window, the headless mode and the tests set what they show; the
// engine holds no view of its own.
struct TEngineEvents {
    // After a step the engine ran by itself (StepSoon): show what the step changed.
    std::function<void()> OnStepped;
    // The lists (library, shows, queue) were rebuilt: refill what is shown of them, since a
    // rebuilt list frees the videos of the old one.
    std::function<void()> OnListsChanged;
    // Every log message, logging on or off.
    std::function<void(const QString&)> OnLog;
    // A chunk of the first running job's child output, exactly as received; and a new stage
    // began, so what was shown of the last one goes.
    std::function<void(const QString&)> OnEncoderOutput;
    std::function<void()> OnEncoderOutputCleared;
    // A recording was published under this name (the tray's balloon).
    std::function<void(const QString&)> OnPublished;
};

class TEngine {
  public:
    TEngine();
    ~TEngine();
    TEngine(const TEngine&) = delete;
    TEngine& operator=(const TEngine&) = delete;

    // What the engine reports, and where its messages, time and media library come from.
    TEngineEvents& Events() { return FEvents; }
    void SetHost(IEngineHost* host) { FHost = host; }
    const IClock* Clock() const { return FClock; }
    void SetClock(const IClock* clock) { FClock = clock; }
    void SetMediaLibraryCreator(TMediaLibraryCreator creator);
    // The media library's application object; throws EMediaLibraryError when it cannot be
    // started.
    std::unique_ptr<IMediaLibrary> OpenMediaLibrary();
    // An engine that only looks (the status command): it rescans and builds the queue but writes
    // no feeds and no log lines. Settings are kept from being written by a read-only store.
    void SetReadOnly() { FReadOnly = true; }
    // The commercial detector's program, looked up like the encoder ("comskip").
    void SetCommercialDetector(const QString& program) { FCommercialDetector = program; }

    // Options. A change takes effect at the next step, which reads them; the output folder in
    // force is the output library's path, and SaveSettings stores it.
    const TOptions& Options() const { return FOptions; }
    TOptions& EditOptions() { return FOptions; }
    void SetOptions(const TOptions& options) { FOptions = options; }
    // Where jobs run, as the options say.
    TJobRunner JobRunner() const { return {FOptions.JobRunner, FOptions.SlurmOptions}; }
    bool TranscodingEnabled() const { return FTranscodingEnabled; }
    void SetTranscodingEnabled(bool on) { FTranscodingEnabled = on; }

    // Folders, each with a trailing "/". The temporary folder is this run's own
    // (UsePrivateTempFolder); while it is empty no preprocessor runs.
    const QString& DataFolder() const { return FFolders.Data; }
    void SetDataFolder(const QString& folder) { FFolders.Data = folder; }
    const QString& TempFolder() const { return FFolders.Temp; }
    void SetTempFolder(const QString& folder) { FFolders.Temp = folder; }
    // Makes this run's own temporary folder (removing what dead runs left) and uses it; it goes
    // when the engine does. For the window and the headless mode.
    void UsePrivateTempFolder();
    // The output folder is the user's choice, not the default (which is made when missing).
    void SetOutputFolderChosen(bool chosen) { FFolders.OutputChosen = chosen; }

    // Settings, sources and shows.
    void LoadSettings();
    void SaveSettings();
    // Tells the user (log and message box) when a save of the settings failed, once until one
    // succeeds again.
    void ReportSettingsSave(bool saved);
    const std::vector<std::unique_ptr<TVideoSource>>& Sources() const { return FSources; }
    const std::vector<std::unique_ptr<TShowSettings>>& Shows() const { return FShows; }
    // The output folder's videos, and the queue.
    TVideoSource* OutputLibrary() const { return FOutputLibrary.get(); }
    TVideoSource* Queue() const { return FQueue.get(); }
    const TFeedWriter* FeedWriter() const { return FFeedWriter.get(); }
    TFailureRecord* FailureRecord() const { return FFailureRecord.get(); }
    TRecentActivity& RecentActivity() { return FLog.Recent(); }
    const TRecentActivity& RecentActivity() const { return FLog.Recent(); }
    void AddSource(TVideoSource* source);
    // Scans one user source with the engine's scanning options, and tells what the user must
    // know of it (engine_sources.cpp).
    void ScanSource(TVideoSource& source);
    void ReportFolderState(const TVideoSource& source, TVideoSource::TFolderState before);
    void ReportUnusableFiles(const TVideoSource& source);
    void RemoveSource(const QString& name);
    TVideoSource* FindSourceByName(const QString& displayName) const;
    int SourceCount() const { return static_cast<int>(FSources.size()); }
    TVideoSource* Source(int index) const { return FSources[index].get(); }
    int ShowCount() const { return static_cast<int>(FShows.size()); }
    TShowSettings* Show(int index) const { return FShows[index].get(); }
    TShowSettings* FindShow(const QString& showName) const;
    void EnsureShow(const TVideo& video);
    TShowSettings& AddShow(std::unique_ptr<TShowSettings> show);
    // The show records leave the engine; the next rescan makes them anew.
    std::vector<std::unique_ptr<TShowSettings>> TakeShows();
    void SetiPodVideoPath(const QString& path);
    // Deleting a video the user picked: why it may not be deleted (the user's own file in the
    // output folder), empty when it may; the question the window asks first; and the deletion,
    // once the user said yes.
    QString DeleteRefusal(const TVideo& video) const;
    static QString DeleteQuestion(const TVideo& video);
    void DeleteVideo(const TVideo& video);

    // The cycle and the queue.
    void Tick();
    // Runs the step from the event loop as soon as it is free, not at the next second: a stage's
    // child has ended, or a job has and the next may start. OnStepped then tells the window or
    // the headless mode, which show what the step changed. Without an application object there
    // is no event loop, and the next Tick does the work.
    void StepSoon();
    // No step runs by itself any more: the program is ending, and only its own calls follow.
    void StopOwnSteps();
    // True while a step runs.
    bool StepRunning() const { return FSteps.Running(); }
    // Reads every source folder and the output folder, plans the queue and writes the feeds
    // (the lists only, while a job works from the queue), all before it returns. Runs when the
    // user asks and wherever the caller needs the lists now; publishing a recording needs none.
    void Rescan();
    // The same rescan with the folders read on a worker thread, when background scans are on
    // (SetBackgroundScans: the window and the headless mode, which run an event loop); what the
    // worker found is taken in by the event loop, between two steps. A rescan asked for while one
    // runs follows it; a Rescan drops the one under way. Without background scans it is Rescan.
    // The scheduled rescans are these.
    void StartRescan();
    void SetBackgroundScans(bool on) { FBackgroundScans = on; }
    bool RescanRunning() const { return FBackgroundScan.Running(); }
    // Plans the queue anew from what the last scans found; reads no folder.
    void Replan();
    // When the last scheduled rescan ran (the clock's tick); the next is due an interval later.
    void SetLastScanTick(qint64 tick) { FRescans.LastTick = tick; }
    // Moves on whenever the lists (library, shows, queue) are rebuilt: whoever keeps something
    // built from them rebuilds it when this has moved on.
    quint64 ListsVersion() const { return FRescans.ListsVersion; }
    // How often every folder was read from the disk: on the rescan schedule, on the user's
    // request, never because a job ended.
    quint64 FullRescans() const { return FRescans.Full; }
    int State() const { return FState; }
    void SetState(int state);
    // Something the window shows has changed since it last cleared this.
    bool Changed() const { return FChanged; }
    void SetChanged(bool changed) { FChanged = changed; }
    void Enqueue(const TVideo& video);
    TVideo* OldestLibraryVideo(const QString& showName) const;
    QString StateText() const;
    QString VideoText() const;
    int QueueProgressPercent() const;
    int VideoSecondsLeft() const;
    int QueueSecondsLeft() const;
    // The time left of one running job's encoder; 0 in other stages and until a rate is known.
    int JobSecondsLeft(const TTranscodeJob& job) const;
    // True when a job may start at the given time of day under the transcoding window.
    bool InTranscodeWindow(TDateTime now) const;

    // Jobs (engine_jobs.cpp). A job runs its stages one after the other; the engine step starts
    // and polls them.
    // Starts a job for the first video of the queue that may start (NextStartableVideo).
    void StartJob();
    void StartPreprocessing(TTranscodeJob& job);
    void StartDetection(TTranscodeJob& job);
    void StartTranscoding(TTranscodeJob& job);
    // The command that copies the recording's picture (input) when the source asks for it and
    // its player shows that picture as it is; empty, with the reason logged, when it is
    // transcoded.
    QString PictureCopyCommand(TTranscodeJob& job, const QString& input);
    // The recording's streams, probed once per job; null, with the reason in *why, when ffprobe
    // could not tell (engine_captions.cpp).
    const TStreamProbe* ProbeOf(TTranscodeJob& job, const QString& input, QString* why);
    // Starts a helper stage's child (commercial detection, reading captions): the program at
    // program with arguments, shown in the log as commandWords. False, with *error set, when it
    // could not start; the stage is then skipped by the caller.
    bool StartHelperChild(TTranscodeJob& job, const QString& program,
                          const QStringList& commandWords, const QStringList& arguments,
                          QString* error);
    // Reading the recording's captions before the encoder; never fails a job.
    void StartCaptions(TTranscodeJob& job);
    void EndCaptions(TTranscodeJob& job, bool stoppedForSilence = false);
    // Adds the captions read to the encoder's arguments, cut like the picture when cut is set.
    void AddCaptions(TTranscodeJob& job, bool cut);
    void EndPreprocessing(TTranscodeJob& job);
    // The end of commercial detection; stoppedForSilence when the watchdog stopped the detector.
    void EndDetection(TTranscodeJob& job, bool stoppedForSilence = false);
    void EndTranscoding(TTranscodeJob& job);
    // Stops the job's child for reason (the watchdog, the time limit) and ends the job; limit is
    // the limit it went past, for the log.
    void StopJob(TTranscodeJob& job, TStopReason reason, const QString& limit);
    // Aborts every running job (the user's abort, the program's end).
    void AbortJob();
    // The file the preprocessor of the job in slot wrote, or empty.
    QString PreprocessedFileName(int slot = 1) const;
    // Where a job's files between stages go (the preprocessor's output, the commercial lists):
    // this run's temporary folder, or with Slurm the output folder's partial folder, which the
    // nodes see too.
    QString WorkFolder() const;
    // The hidden folder inside the output folder where the encoder writes, and the file a job for
    // video writes there; the file gets its final name in the output folder only on success.
    QString PartialOutputFolder() const;
    QString PartialOutputFileName(const TVideo& video) const;

    // The running jobs: at most MaxRunningJobs, in the order they started. The first one is what
    // the status shows.
    size_t MaxRunningJobs() const {
        return static_cast<size_t>(std::max(1, FOptions.MaxParallelJobs));
    }
    TJobList& Jobs() { return FJobs; }
    const TJobList& Jobs() const { return FJobs; }
    TTranscodeJob* RunningJob() const { return FJobs.First(); }
    bool IsRunning(const TTranscodeJob* job) const { return FJobs.Contains(job); }
    // True while a job works on the recording, or a stopped one's child has not ended yet: the
    // same recording never runs twice.
    bool IsRecordingBusy(const QString& fileName) const { return FJobs.IsRecordingBusy(fileName); }
    // The video the engine works on: the running job's, or the one being re-added to the media
    // library; none otherwise.
    TVideo* CurrentVideo() const;
    // The running job's figures, or the last job's once it has ended (the window keeps showing
    // its progress).
    const TJobFigures& Figures() const { return FJobs.Figures(); }
    int Progress() const { return Figures().Progress; }

    // What keeps jobs from running, and failed recordings (engine_faults.cpp).
    // Why no job starts although transcoding is on and recordings are queued; empty otherwise.
    QString PauseReason() const { return Pause().Reason; }
    TPause Pause() const;
    // Everything that waits is tried again at once (F5, the window's "Try again"): the folders
    // are read and the next step follows without waiting for the scheduled rescan.
    void TryAgain();
    // Everything queued recordings wait for now, for the status.
    QStringList WaitReasons() const;
    // The output folder the user chose is gone: nothing is queued until it is back.
    bool OutputFolderMissing() const { return FFolders.OutputMissing; }
    // Recordings given up on after repeated failures, with when and why (the window lists them).
    QList<TFailedRecording> FailedRecordings();
    // Forgets the failures of the recordings at paths (every one when paths is empty), so they are
    // queued again at once; returns the paths that had any. Also what `clipwagon failed retry`
    // does to a running Clipwagon's record.
    QStringList RetryFailedRecordings(const QStringList& paths);

    // Encoder output (engine_monitor.cpp): the runner's on-data and on-error events.
    void HandleEncoderOutput(TTranscodeJob& job);
    void HandleEncoderError(TTranscodeJob& job);

    // Log and recent activity.
    void Log(const QString& message);
    // Hands the user a message through the host; never waits for it to be read.
    void Tell(const QString& text);
    // Action 0 adds an entry at the top, 1 removes it, 2 names it after the video and sets its
    // status; the entry is the job's whose step runs now, else the top one. detail adds a line to
    // the entry's detail under the video's whole name.
    void UpdateRecentActivity(const QString& text, int action, const QString& detail = QString());
    QString LogFileName() const;

    // Media library and iPod.
    // Adds video's output (path, or the name it is given in the output folder) to the library
    // and tags its track.
    void AddToMediaLibrary(TVideo* video, const QString& path = QString());
    // Writes the tags the media library gives video into the MP4 at path with a single save. A
    // tag the library would reject (an unreadable artwork) is left out and logged as there;
    // throws EMediaLibraryError when the file can not be saved.
    void TagOutputFile(const QString& path, const TVideo& video);
    // Adds these videos of the output library to the media library again, in this order; the
    // window picks them (every row of its list, or the selected ones). Refused while a job runs.
    void ReAddToMediaLibrary(const std::vector<TVideo*>& videos);
    void UpdateiPod();
    // Logs what the iPod copies started by UpdateiPod printed, once they have ended. Never waits;
    // meant to run once a second.
    void LogFinishedIPodCopies();
    // Trims every show over its quota (management on); returns the shows it trimmed. The first
    // reads the output folder before, the second trims the lists as they are.
    QStringList TrimToQuotas();
    QStringList TrimListedToQuotas();
    void TrimShow(const QString& showName);
    // output, of showName, was just published: it counts from now on.
    void AfterPublishing(const QString& showName, const QString& output);
    void DeleteOldestEpisode(TShowSettings* show);
    // What trimming would delete with management on, as of the last scan of the output folder:
    // for every show over its quota, its oldest published episodes, in the order trimming takes
    // them. With changed, that show's settings are taken from it instead of its stored ones.
    // The window and the commands show this list and ask before management is switched on or a
    // quota is lowered.
    std::vector<TTrimPreview> TrimPreview(const TShowSettings* changed = nullptr) const;
    // What management would delete of a show under its settings after, when that is more than
    // under before (a lower quota, "keep all" off); empty when it is not, or while management is
    // off (switching it on asks then). A change with deletions is made only once the user agrees.
    std::vector<TTrimPreview> MoreDeletionsOfShow(const TShowSettings& before,
                                                  const TShowSettings& after) const;
    // Removes the track of video's file (never another's). False when the library failed (the
    // error is caught, so that trimming goes on).
    bool RemoveFromMediaLibrary(const TVideo& video);
    // A published output's file is gone: its track leaves the library and the publish record
    // marks it removed (its recording stays done). False when the library failed.
    bool ForgetOutput(const TVideo& video);

    // What Clipwagon published (engine_publish.cpp).
    // The publish record, opened with an integrity check on first use; none while the library
    // database cannot be opened, and then no file counts as Clipwagon's own.
    TPublishRecord* PublishRecord();
    // Scans the output folder and marks the videos Clipwagon published. Outputs of earlier
    // versions (a type marker in the name and Clipwagon's tags) are recognised once per folder.
    void ScanLibrary();
    // ScanLibrary's second half, for a scan of the output folder that was read elsewhere.
    void MarkPublishedOutputs();
    void MarkPublished(TPublishRecord& record, TVideo& video);
    // An output just published joins the output folder's list, without the folder being read.
    void AddPublishedOutput(const QString& path);
    // The key an output is recorded under: its absolute, clean path.
    static QString OutputKey(const QString& path);
    // Whether video, a recording, was made into an output already: the publish record has it
    // with the size and last-write time it has now, or this run published it so. Published
    // and changed since (a recorder appended to it) is not done: it is made again.
    bool IsRecordingDone(const TVideo& video);
    // Whether the publish record knows an output made from an earlier state of the recording.
    bool RecordingChangedSincePublished(const TVideo& video);
    // Finishes or undoes every publish a run that was killed left half-done: an output that got
    // its name gets its row, its track and its recording's deletion; a partial file that did not
    // goes, and its recording is queued again. Runs at start, before the first scan
    // (engine_publish_journal.cpp). Then every live output on disk gets the track it lacks, and a
    // recording whose source deletes its recordings goes once its output is published and whole.
    void FinishInterruptedPublishing();

  private:
    qint64 NowTick() const { return FClock->TickMs(); }

    // The cycle (engine_cycle.cpp).
    // True while a job's child works (preprocessor, commercial detector or encoder).
    bool JobStageRunning() const;
    void ScanFolders();
    // What a rescan does once the folders are read: the queue planned, the feeds written.
    void AfterScan();
    // The engine's scanning options on the source, for the scan about to be taken from it.
    void PrepareSourceScan(TVideoSource& source);
    // A user source's scan taken in: what the user must hear of it, and its settings saved.
    void TakeInSourceScan(TVideoSource& source, TFolderScan&& scan);
    // What the worker found, taken in in the engine's thread (engine_rescan.cpp).
    void TakeInRescan(std::vector<TFolderScan> scans);
    bool RescanStillFits(const std::vector<TFolderScan>& scans) const;
    void ReturnScanCaches(std::vector<TFolderScan>& scans);
    // Stops a background rescan under way; its folders' caches go back to them.
    void DropBackgroundRescan();
    void PlanQueue();
    TPlanInput PlanInput();
    void ShowLists();
    void WriteFeeds();
    void WriteFeed(const TShowSettings& show);
    // A step the engine runs by itself (StepSoon): the step, then OnStepped.
    void RunOwnStep();

    // The jobs (engine_jobs.cpp).
    // The state the running jobs make: transcoding while one of them transcodes, preprocessing
    // while one preprocesses, idle when none runs.
    int JobsState() const;
    // Sets the state the running jobs make.
    void SettleState();
    // Whether the queued recording may start now: it is still there, and no writer holds it.
    bool MayStart(const TVideo& video);
    std::vector<TVideoSource*> RecordingLists() const;
    void MarkBeingWritten(const QString& fileName);
    // A recording is gone from the disk since the last scan: it leaves the queue and its source.
    void ForgetRecording(QString fileName);
    // The first queued video no job works on, or none.
    TVideo* NextStartableVideo() const;
    void RunFinishing(TTranscodeJob& job);
    // The order of the stages: a job's first stage, and the one after a stage that succeeded.
    static TJobStage FirstStage(const TVideo& video);
    static TJobStage StageAfter(TJobStage stage, const TVideo& video);
    void StartStage(TTranscodeJob& job, TJobStage stage);
    void PollJob(TTranscodeJob& job);
    void DiscountStarvation(TTranscodeJob& job);
    void PrepareRunner(TTranscodeJob& job);
    bool LaunchStage(TTranscodeJob& job, const QString& program);
    // Marks or cuts the job's breaks in the encoder's arguments; false leaves them unchanged.
    bool AddCommercialArguments(TTranscodeJob& job, const QStringList& commandWords);
    // Ends the job whose stage could not start, with error as the reason; returns false.
    bool StartFailed(TTranscodeJob& job, const QString& error, TFault fault);
    void LogLastLines(const TTranscodeJob& job);
    // The finishing step: publishes the encoder's file and tells the media library and the user.
    TJobOutcome FinishJob(TTranscodeJob& job);
    // Ends the job as its outcome says (the end-state table in transcode_job.h).
    void EndJob(TTranscodeJob& job, const TJobOutcome& outcome);
    bool WaitAfter(const TTranscodeJob& job, const TJobOutcome& outcome);
    // A new stage's output begins: the shown output of the last one goes.
    void ClearEncoderOutput(const TTranscodeJob& job);

    // What keeps jobs from running (engine_faults.cpp).
    QString OutputFolderMissingText() const;
    // Why the output folder can not take a video now, or empty; lastLines are the encoder's.
    // Makes the default output folder (not a chosen one) when it is missing.
    QString OutputFolderProblem(const QStringList& lastLines = QStringList());
    QString WaitReason(const TVideo& video) const;
    // The user source whose scan found the recording, or none.
    const TVideoSource* SourceOf(const TVideo& video) const;
    void RetryWaiting();
    void RecordFailure(const TVideo& video, const QString& reason, const QStringList& lastLines);
    // False while the recording's failures keep it out of the queue.
    bool MayQueue(const TVideo& video, const QDateTime& now);

    // The publish record (engine_publish.cpp).
    void RecogniseEarlierOutputs();
    void RefillLibrary();
    // The finishing step's first half: checks the encoder's file, tags it, gives it its place in
    // the output folder (never over another file) and records it. Succeeded, or Failed with the
    // reason and nothing published.
    TJobOutcome PublishOutput(TTranscodeJob& job);
    // Renames the job's checked partial file into the output folder: over this recording's own
    // earlier output, else under its name or the first free "name (N).mp4". The path it got, or
    // empty with *error.
    QString MoveOutputIntoPlace(TTranscodeJob& job, QString* error);

    // The publish journal (engine_publish_journal.cpp): the open publish of a recording, by its
    // path, is noted step by step; a failed write is logged and the publish goes on.
    TPublishJournal* Journal();
    // checked is the partial file's size and last-write time after it was checked and synced.
    void BeginPublish(const TTranscodeJob& job, const TRecordingStamp& checked);
    void NotePublish(const QString& recordingPath,
                     const std::function<void(TPublishJournal&, qint64)>& change);
    void NotePublishTarget(const QString& recordingPath, const QString& target);
    void NotePublishStep(const QString& recordingPath, TPublishStep step);
    void EndPublish(const QString& recordingPath);
    // Records target as published from recording, unless its live row says so already.
    void RecordOutput(const QString& target, const TRecordingStamp& recording, const QString& show,
                      const QString& episode);
    void FinishInterruptedPublish(TPublishJournal& journal, const TPublishIntent& intent);
    void AddOutputToMediaLibrary(const QString& path);
    void AddMissingTracks(const TPublishRecord& record);

    // Where the engine's files are, and whether the output folder is there.
    struct TFolders {
        QString Temp;
        QString Data;
        bool OutputChosen = false;
        bool OutputMissing = false;
        std::unique_ptr<TPrivateTempFolder> PrivateTemp;
    };
    // When folders were last read, and how often the lists were rebuilt.
    struct TRescans {
        qint64 LastTick = 0;
        quint64 ListsVersion = 0;
        quint64 Full = 0;
        // Asked for while a background rescan ran: another follows it.
        bool Wanted = false;
    };

    // The lists: sources, output library, queue, shows, and what is made from them.
    std::vector<std::unique_ptr<TVideoSource>> FSources;
    std::vector<std::unique_ptr<TShowSettings>> FShows;
    std::unique_ptr<TVideoSource> FOutputLibrary;
    std::unique_ptr<TVideoSource> FQueue;
    std::unique_ptr<TFeedWriter> FFeedWriter;
    // The publish record and what this run published; the failure record; what recordings
    // wait for.
    TPublishedRecordings FPublished;
    std::unique_ptr<TFailureRecord> FFailureRecord;
    TWaits FWaits;

    // Options and the switches the front ends set.
    TOptions FOptions;
    bool FTranscodingEnabled = false;
    bool FReadOnly = false;
    QString FCommercialDetector = QStringLiteral("comskip");
    TFolders FFolders;

    // The steps, the jobs and the status.
    TStepScheduler FSteps{[this] { RunOwnStep(); }};
    TJobList FJobs;
    TVideo* FMediaLibraryVideo = nullptr;  // the video a re-add works on
    int FState = esIdle;
    bool FChanged = true;
    TRescans FRescans;

    // Who hears and tells, and where time and the media library come from.
    TEngineEvents FEvents;
    TActivityLog FLog;
    IEngineHost* FHost = nullptr;
    const IClock* FClock;
    TMediaLibraryCreator FMediaLibraryCreator;

    // The background rescan and the sources it was taken from, in its order after the output
    // folder's. Last, so that its worker is stopped before anything it reports to goes.
    bool FBackgroundScans = false;
    std::vector<TVideoSource*> FScannedSources;
    TBackgroundScan FBackgroundScan;
};

// "Delete video" as every front end does it: the user's own file is refused with a message, any
// other is deleted only when ask (the window's question, with Cancel the default) says yes. ask
// runs before the engine is called, never inside its work.
void DeleteVideoAfterAsking(TEngine& engine, const TVideo& video,
                            const std::function<bool(const QString&)>& ask);

// What the user is told when the media library cannot be started.
inline const QString MediaLibraryStartErrorText =
    QStringLiteral("The media library could not be opened");

// What the log, the status and the window say while the Slurm jobs wait for the cluster.
inline const QString ClusterWaitText = QStringLiteral("Waiting for the Slurm cluster: ");

// The data folder: $XDG_DATA_HOME/Clipwagon/. (The default output folder is in settings/options.h.)
QString DefaultDataFolder();
