#pragma once
// One recording on its way through a job's stages: an optional preprocessor, the encoder, and
// the finishing steps that put the video into the output folder and the media library.
//
// A job owns its child process runner and what the child's output told (progress, duration,
// speed, the time of its last output). The engine keeps the list of running jobs and drives them
// from its step; it learns how a stage's child ended from OutcomeOfChild, the one place where an
// exit becomes an end state.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "jobs/commercials.h"
#include "process/child_process.h"
#include "process/cpu_account.h"
#include "publish/publish_record.h"
#include "recordings/players.h"

class TVideo;
class TVideoSource;

// The stages in the order a job passes them. A new stage goes into this list, into
// TTranscodeJob::StageName, and into the engine's FirstStage/StageAfter/StartStage/PollJob
// (engine_jobs.cpp).
enum class TJobStage {
    Preprocessing = 1,  // 0 is never a stage, so that an unset value is never taken for one
    DetectingCommercials,
    ReadingCaptions,
    Transcoding,
    Finishing,
};

// How a job ends. What each end means for the recording and the queue:
//
// | End                   | counts against    | transcoding   | partial output | entry (*) |
// |                       | the recording     |               |                |           |
// |-----------------------|-------------------|---------------|----------------|-----------|
// | Succeeded             | no; its failures  | stays on      | published      | end time  |
// |                       | are forgotten     |               |                |           |
// | Failed, the recording | yes               | stays on      | removed        | end time  |
// | Failed, surroundings  | no                | what it needs | removed        | removed   |
// |                       |                   | waits (**)    |                |           |
// | Failed, the cluster   | no                | Slurm jobs    | removed        | removed   |
// |                       |                   | wait (***)    |                |           |
// | Stalled               | yes               | stays on      | removed        | removed   |
// | Aborted               | no                | switched off  | removed        | removed   |
//
// (*) the job's entry at the top of the recent-activity list.
// (**) the recordings that need what failed (the output folder, a program, a source's command)
// wait until the next scheduled rescan tries again; the others go on.
// (***) srun said the cluster failed (controller, node, allocation, munge) or srun is missing:
// the jobs are tried again after a short backoff. A job that reached its Slurm time limit is the
// recording's failure (it is too long for the limit).
//
// A stage that succeeds hands the job on to the next stage; only the last one ends the job.
enum class TJobEnd {
    Running = 1,
    Succeeded,
    Failed,
    Stalled,
    Aborted,
};

// Whose fault a failure is: the recording's, or one of its surroundings'.
enum class TFault {
    None = 1,
    Recording,     // the program ran and failed on this recording
    OutputFolder,  // the output folder is missing, can not be written or its disk is full
    Program,       // the stage's program is missing or can not be started
    Command,       // the encoder refused the source's command
    System,        // no pipes, no process, no temporary folder
    Cluster,       // the Slurm cluster failed under the job, or srun is missing
};

struct TJobOutcome {
    TJobEnd End = TJobEnd::Running;
    // What went wrong, in words for the log ("the encoder ended with exit code 1").
    QString Reason;
    TFault Fault = TFault::None;
    // The failure is remembered against the recording, which is given up after a few.
    bool CountsAgainstRecording() const {
        return End == TJobEnd::Stalled || (End == TJobEnd::Failed && Fault == TFault::Recording);
    }
};

// Why the engine stopped a stage's child before it ended by itself.
enum class TStopReason {
    None = 1,
    Silence,    // the watchdog: no output for too long
    TimeLimit,  // the preprocessor's time limit
    User,       // an abort, or the program's end
};

// How a stage's child ended, as far as the end state depends on it.
struct TChildEnd {
    // It never ran: StartError says why ("ffmpeg can not be found"), StartFault whose fault it is.
    bool Started = true;
    QString StartError;
    TFault StartFault = TFault::Program;
    TStopReason StoppedBy = TStopReason::None;
    QString StopDetail;   // with StoppedBy: the limit it went past ("20 s", "240 min")
    bool Exited = false;  // reaped with an exit status
    int ExitCode = 0;     // 128 + the signal's number when a signal ended it
    // The size of the file the stage's program wrote, or -1 when there is none.
    qint64 OutputSize = -1;
    // Why the output folder can not take a video now (checked after the end), or empty.
    QString OutputFolderProblem;
    // The line in which the encoder refused its command ("Unknown encoder 'x264'"), or empty.
    QString CommandRefusal;
    // The encoder's last line that told of an error (LastErrorLine), or empty.
    QString LastErrorLine;
    // With Slurm: the cluster's own failure that ended the stage, or empty; and whether the job
    // reached its time limit.
    QString ClusterFault;
    bool ClusterTimeLimit = false;
};

// The one place where a stage's child's end becomes the job's outcome: Succeeded means the stage
// did its work and the job goes on with the next stage.
TJobOutcome OutcomeOfChild(TJobStage stage, const TChildEnd& end);

// The last of the encoder's lines that tells what went wrong ("Invalid data found when processing
// input"): progress and summary lines are passed over, and the log prefix and the file's path
// before the message are left out. Empty when there is none.
QString LastErrorLine(const QStringList& lastLines);

// What the running stage's output told: the encoder output monitor keeps these up to date.
struct TJobFigures {
    int Progress = 0;          // percent; may pass 100 when the encoder runs past the duration
    qint64 TotalSeconds = 0;   // the input's duration
    qint64 SecondsDone = 0;    // the input encoded so far
    double TranscodeRate = 0;  // megabytes of input per second, averaged over the stage
};

class TTranscodeJob {
  public:
    // The job of a queued video. The job works on a copy of its own, so that a rescan may rebuild
    // the queue while it runs; the queue keeps listing the video until the encoder starts.
    explicit TTranscodeJob(const TVideo& video);
    ~TTranscodeJob();
    TTranscodeJob(const TTranscodeJob&) = delete;
    TTranscodeJob& operator=(const TTranscodeJob&) = delete;

    TVideo* Video() const { return FVideo.get(); }
    // Takes the video off the queue (once the encoder starts).
    void TakeVideoFrom(TVideoSource& queue);
    bool VideoLeftQueue() const { return FVideoLeftQueue; }

    TJobStage Stage() const { return FStage; }
    void SetStage(TJobStage stage) {
        FStage = stage;
        FUnfinishedLine.clear();
    }
    // "Preprocessing", "Transcoding", "Finishing": the words the log uses for the stage.
    static QString StageName(TJobStage stage);

    // Running until the job has ended; then how it ended.
    const TJobOutcome& Outcome() const { return FOutcome; }
    bool HasEnded() const { return FOutcome.End != TJobEnd::Running; }
    void SetOutcome(const TJobOutcome& outcome) { FOutcome = outcome; }

    TChildProcess& Runner() { return FRunner; }
    const TChildProcess& Runner() const { return FRunner; }

    // The monitor's figures; a new job starts from the ones the job before it left.
    TJobFigures Figures;
    // Millisecond ticks: when the running stage started, and when its child last wrote output.
    qint64 StageStartTick = 0;
    qint64 LastActivityTick = 0;
    // The child's scheduler figures and the tick when they were read: time it spent waiting for
    // a CPU it was not given does not count as its silence.
    TCpuAccount ChildCpu;
    qint64 ChildCpuTick = 0;
    // The file the encoder writes, and the name it gets in the output folder once finished.
    QString PartialFileName;
    QString OutputFileName;
    // The job's entry in the recent-activity list.
    int ActivityEntry = 0;
    // 1, 2, ...: no two jobs that run at the same time share a slot, which names the files of
    // their own in the temporary folder.
    int Slot = 1;

    // Where the stages run when they run through srun (job_runner.cpp). JobName is empty on this
    // machine. Node is the node running the stage once Slurm has told; WaitingForResources holds
    // while Slurm has not started it yet (the watchdog does not count that time). NextQueryTick
    // is when Slurm is asked for the node next; CancelStarted once a stop has cancelled the job.
    struct TSlurmState {
        QString JobName;
        QString Node;
        bool WaitingForResources = false;
        qint64 NextQueryTick = 0;
        bool CancelStarted = false;
        // What srun said of the cluster ending the stage (Slurm::JobEndIn), kept for its end.
        QString ClusterFault;
        bool TimeLimit = false;
    } Slurm;
    // Asks Slurm for the node, and cancels the job after a stop (job_runner.cpp).
    TChildProcess& SlurmQuery() { return FSlurmQuery; }
    // The recording as it was when the job started; its output is recorded as made from this.
    TRecordingStamp Recording;
    // How long the finished video should play: the input's duration as this job's encoder told
    // it, 0 when it did not. A stage that cuts parts out of the recording shortens it.
    double ExpectedSeconds = 0;

    // Commercial detection: the folder comskip writes into (removed with the job), and the breaks
    // the encoder marks or cuts (none: the whole recording is transcoded as it is).
    std::unique_ptr<QTemporaryDir> DetectionFolder;
    TBreakList Breaks;
    // When the encoder cuts the breaks out, the length of what it writes: its progress counts
    // against this rather than the recording's duration.
    qint64 OutputSeconds = 0;
    // The encoder copies the recording's picture rather than transcoding it.
    bool PictureCopied = false;
    // The one look at the recording's streams (TEngine::ProbeOf): taken once, when first needed.
    bool Probed = false;
    bool ProbeRead = false;
    TStreamProbe Probe;
    QString ProbeProblem;
    // The captions read from the recording (a SubRip file in a folder of the job's own, removed
    // with it) and their language; empty when it has none or they are not kept.
    std::unique_ptr<QTemporaryDir> CaptionsFolder;
    QString CaptionsFile;
    QString CaptionsLanguage;

    // Reads one chunk of the running stage's output into Figures, the last lines and
    // CommandRefusal; nowTick is the current tick. Every chunk is the child's activity. The encoder
    // writes a line in several pieces ("  Duration: ", then the time), and output is read as it
    // comes, so a line it has not ended yet is kept and read again with the next chunk.
    void ReadOutput(const QString& text, qint64 nowTick);
    // The last lines the running stage's child wrote, for the log and the failure record.
    QStringList LastLines() const;
    // Forgets the last stage's lines, for the next stage.
    void ClearOutput();
    // The line in which the encoder refused its command, or empty.
    QString CommandRefusal;

  private:
    bool UpdateProgress(const QString& text, qint64 nowTick);
    void KeepLines(const QString& text);

    QStringList FLastLines;
    QString FLastLinePart;  // what the child wrote after its last line end, for LastLines

    std::unique_ptr<TVideo> FVideo;
    bool FVideoLeftQueue = false;
    TJobStage FStage = TJobStage::Preprocessing;
    TJobOutcome FOutcome;
    QString FUnfinishedLine;  // the encoder's output after its last line end
    TChildProcess FRunner{"stdin_stdout_process"};
    TChildProcess FSlurmQuery{"slurm_query"};
};

// A duration for the log, in whole minutes ("12min").
QString WholeMinutes(qint64 ms);
