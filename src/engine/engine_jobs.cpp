// Preprocessing and transcoding jobs: building and starting each stage's command, the end of each
// stage and the stall watchdog (the end of the job is in engine_job_end.cpp).
//
// Commands are split into words before the file names go in, and the child runs without a shell,
// so no character of a file name can add, split or remove an argument.

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/engine.h"
#include "jobs/transcode_job.h"
#include "queue/failure_record.h"

namespace {

// The file a job's preprocessor writes, in the temporary folder: one name per job that runs at
// the same time (preproc.tmp, preproc-2.tmp, ...), as the preprocessor may change its extension.
QString PreprocessorOutputName(int slot) {
    return slot <= 1 ? QStringLiteral("preproc.tmp") : QString("preproc-%1.tmp").arg(slot);
}
const QString PartialFolderName = QStringLiteral(".clipwagon-partial");

// A stage whose child wrote nothing for this long is stopped. A preprocessor may well work
// silently for a while; the encoder reports its progress every second.
constexpr qint64 EncoderSilenceMs = 20000;
constexpr qint64 DetectorSilenceMs = 20000;
constexpr qint64 PreprocessorSilenceMs = 10 * 60000;

// Puts input and output in place of %IF% and %OF% in one pass, so that a file name that itself
// contains "%OF%" is never taken for a placeholder.
QString ReplacePlaceholders(const QString& text, const QString& input, const QString& output) {
    static const QRegularExpression placeholder(QStringLiteral("%IF%|%OF%"));
    QString result;
    qsizetype done = 0;
    for (auto it = placeholder.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        result += text.mid(done, match.capturedStart() - done);
        result += match.captured() == QLatin1String("%IF%") ? input : output;
        done = match.capturedEnd();
    }
    return result + text.mid(done);
}

QStringList ReplaceInWords(const QStringList& words, const QString& input, const QString& output) {
    QStringList result;
    for (const QString& word : words) {
        result << ReplacePlaceholders(word, input, output);
    }
    return result;
}

QString Quoted(const QString& text) {
    return '"' + text + '"';
}

// A preprocessor is named by its path; a bare program name is also looked up like the encoder.
QString FindPreprocessor(const QString& app) {
    const QFileInfo info(app);
    if (!app.isEmpty() && info.isFile()) {
        return info.absoluteFilePath();
    }
    if (!app.isEmpty() && !app.contains('/')) {
        return TChildProcess::f_find_program(app);
    }
    return QString();
}

// The encoder: a bare name is looked up beside this program and then in PATH.
QString FindEncoder(const QString& word) {
    const QString program = TChildProcess::f_find_program(word);
    return !program.isEmpty() && QFileInfo(program).isFile() ? program : QString();
}

int RunnerPriority(int choice) {
    switch (choice) {
        case 0:
            return TChildProcess::k_priority_idle;
        case 1:
            return TChildProcess::k_priority_normal;
        case 2:
            return TChildProcess::k_priority_high;
        default:
            return -1;  // keeps the runner's priority
    }
}

// The temporary folder is this run's own; a cleaner of the shared folder may have taken it away.
bool MakePrivateFolder(const QString& folder) {
    if (folder.isEmpty()) {
        return false;
    }
    return QFileInfo(folder).isDir() || mkdir(QFile::encodeName(folder).constData(), 0700) == 0;
}

QString SystemMessage(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

QString TEngine::PartialOutputFolder() const {
    return IncludeTrailingPathDelimiter(FOutputLibrary->Path) + PartialFolderName + '/';
}

QString TEngine::PartialOutputFileName(const TVideo& video) const {
    return PartialOutputFolder() + video.GetOutputFileName();
}

QString TEngine::WorkFolder() const {
    // Slurm's nodes see the output folder at the same path, but not this machine's own folders.
    return FOptions.JobRunner == TJobRunnerKind::Slurm ? PartialOutputFolder() : FFolders.Temp;
}

QString TEngine::PreprocessedFileName(int slot) const {
    const QString folder = WorkFolder();
    if (folder.isEmpty()) {
        return QString();  // never the working folder
    }
    const QStringList names =
        QDir(folder).entryList({QFileInfo(PreprocessorOutputName(slot)).completeBaseName() + ".*"},
                               QDir::Files | QDir::Hidden, QDir::NoSort);
    return names.isEmpty() ? QString() : IncludeTrailingPathDelimiter(folder) + names.first();
}

TVideo* TEngine::NextStartableVideo() const {
    for (int i = 0; i < FQueue->Count(); ++i) {
        // A recording waits while something it needs (a program, the output folder) is missing.
        if (!IsRecordingBusy(FQueue->GetVideo(i)->FileName) &&
            WaitReason(*FQueue->GetVideo(i)).isEmpty()) {
            return FQueue->GetVideo(i);
        }
    }
    return nullptr;
}

int TEngine::JobsState() const {
    int state = esIdle;
    for (const auto& job : FJobs.Running()) {
        // Reading the captions is part of the transcode to the user.
        if (job->Stage() == TJobStage::Transcoding || job->Stage() == TJobStage::ReadingCaptions) {
            return esTranscoding;
        }
        if (job->Stage() == TJobStage::DetectingCommercials) {
            state = esDetectingCommercials;
        } else if (job->Stage() == TJobStage::Preprocessing && state == esIdle) {
            state = esPreprocessing;
        }
    }
    return state;
}

void TEngine::SettleState() {
    SetState(JobsState());
}

TVideo* TEngine::CurrentVideo() const {
    if (FJobs.Active()) {
        return FJobs.Active()->Video();
    }
    if (const TTranscodeJob* job = RunningJob()) {
        return job->Video();
    }
    return FMediaLibraryVideo;
}

// Every stage's child (preprocessor, commercial detector, encoder) runs at the priority the user
// chose for the encoder: "Idle" by default, so that the machine stays the user's.
void TEngine::PrepareRunner(TTranscodeJob& job) {
    TChildProcess& runner = job.Runner();
    if (const int priority = RunnerPriority(FOptions.EncoderPriority); priority >= 0) {
        runner.m_priority = static_cast<quint8>(priority);
    }
    runner.m_on_data = [this, &job] { HandleEncoderOutput(job); };
    runner.m_on_error = [this, &job] { HandleEncoderError(job); };
    // Where an event loop runs, output is read as it comes and the child's end is acted on at
    // once; the step's polling stays as the fallback (and is all there is under tests without
    // one).
    runner.m_event_driven = QCoreApplication::instance() != nullptr;
    runner.m_on_exit = [this] { StepSoon(); };
}

// Starts the job's child, program being its name for messages; on failure ends the job.
bool TEngine::LaunchStage(TTranscodeJob& job, const QString& program) {
    TChildProcess& runner = job.Runner();
    job.ClearOutput();
    if (!runner.f_create_pipes()) {
        return StartFailed(job, "Error creating pipes: " + SystemMessage(runner.m_last_error),
                           TFault::System);
    }
    if (!runner.f_create_process()) {
        const int error = runner.m_last_error;
        // Only this recording's paths can make the arguments too long; anything else is the
        // program's or the system's.
        if (error == E2BIG) {
            return StartFailed(job, program + " could not be started: its arguments are too long",
                               TFault::Recording);
        }
        if (error == ENOENT && !job.Slurm.JobName.isEmpty()) {
            return StartFailed(job, "srun can not be found", TFault::Cluster);
        }
        return StartFailed(job, program + " could not be started: " + SystemMessage(error),
                           error == ENOMEM || error == EAGAIN ? TFault::System : TFault::Program);
    }
    return true;
}

bool TEngine::StartFailed(TTranscodeJob& job, const QString& error, TFault fault) {
    TChildEnd end;
    end.Started = false;
    end.StartError = error;
    end.StartFault = fault;
    EndJob(job, OutcomeOfChild(job.Stage(), end));
    return false;
}

namespace {

bool WantsDetection(const TVideo& video) {
    return video.Params.Commercials == cmMark || video.Params.Commercials == cmCut;
}

// A typed command runs as typed.
bool WantsCaptions(const TVideo& video) {
    return video.Params.KeepCaptions && !video.Params.UseAltScheme;
}

TJobStage BeforeEncoder(const TVideo& video) {
    return WantsCaptions(video) ? TJobStage::ReadingCaptions : TJobStage::Transcoding;
}

}  // namespace

TJobStage TEngine::FirstStage(const TVideo& video) {
    if (video.Params.PreProcEnabled) {
        return TJobStage::Preprocessing;
    }
    return WantsDetection(video) ? TJobStage::DetectingCommercials : BeforeEncoder(video);
}

TJobStage TEngine::StageAfter(TJobStage stage, const TVideo& video) {
    switch (stage) {
        case TJobStage::Preprocessing:
            return WantsDetection(video) ? TJobStage::DetectingCommercials : BeforeEncoder(video);
        case TJobStage::DetectingCommercials:
            return BeforeEncoder(video);
        case TJobStage::ReadingCaptions:
            return TJobStage::Transcoding;
        default:
            return TJobStage::Finishing;
    }
}

void TEngine::StartStage(TTranscodeJob& job, TJobStage stage) {
    switch (stage) {
        case TJobStage::Preprocessing:
            StartPreprocessing(job);
            break;
        case TJobStage::DetectingCommercials:
            StartDetection(job);
            break;
        case TJobStage::ReadingCaptions:
            StartCaptions(job);
            break;
        case TJobStage::Transcoding:
            StartTranscoding(job);
            break;
        case TJobStage::Finishing:
            job.SetStage(TJobStage::Finishing);
            RunFinishing(job);
            break;
    }
}

void TEngine::RunFinishing(TTranscodeJob& job) {
    TJobList::TActive activity(FJobs, &job);
    EndJob(job, FinishJob(job));
}

void TEngine::StartJob() {
    TVideo* video = NextStartableVideo();
    while (video && !MayStart(*video)) {
        video = NextStartableVideo();
    }
    if (!video || FJobs.Count() >= MaxRunningJobs()) {
        return;
    }
    auto job = std::make_unique<TTranscodeJob>(*video);
    job->PartialFileName = PartialOutputFileName(*video);
    job->OutputFileName =
        IncludeTrailingPathDelimiter(FOutputLibrary->Path) + video->GetOutputFileName();
    job->ActivityEntry = FLog.Recent().InsertTop(QString());
    job->Slot = FJobs.FreeSlot();
    JobRunner().Prepare(*job);
    job->Recording = RecordingStampOf(video->FileName);
    TTranscodeJob& started = FJobs.Add(std::move(job));
    TJobList::TActive activity(FJobs, &started);
    StartStage(started, FirstStage(*started.Video()));
}

// The queue was planned from the last scan: a recording deleted since is dropped, and one that a
// writer holds open (a recorder that went on writing after a pause) goes back to waiting. Whether
// a writer holds it is asked only here, of the recording a slot is about to take, never of every
// recording at every scan.
bool TEngine::MayStart(const TVideo& video) {
    if (!QFileInfo::exists(video.FileName)) {
        ForgetRecording(video.FileName);
        return false;
    }
    if (!FileIsReady(video.FileName, 0)) {
        MarkBeingWritten(video.FileName);
        return false;
    }
    return true;
}

// The queue and the sources, which hold a recording's videos.
std::vector<TVideoSource*> TEngine::RecordingLists() const {
    std::vector<TVideoSource*> lists = {FQueue.get()};
    for (const auto& source : FSources) {
        lists.push_back(source.get());
    }
    return lists;
}

// It waits, marked "*" in the lists, until a rescan lists it again; the next start asks anew.
void TEngine::MarkBeingWritten(const QString& fileName) {
    for (TVideoSource* list : RecordingLists()) {
        for (const auto& video : list->Videos) {
            if (video->FileName == fileName) {
                video->Ready = false;
            }
        }
    }
    if (FLog.FirstTime("being written: " + fileName)) {
        Log(fileName + " is still being written; it waits until it is closed");
    }
    ShowLists();
}

// By value: the name may be the queued video's own, which goes first.
void TEngine::ForgetRecording(QString fileName) {
    for (TVideoSource* list : RecordingLists()) {
        for (const auto& video : list->Videos) {
            if (video->FileName == fileName) {
                list->RemoveVideo(video.get(), true);
                break;
            }
        }
    }
    ShowLists();
    ++FRescans.ListsVersion;
}

// One look at a running job: its new output, the watchdog, and the end of its stage once the
// child has ended. The output is read before the watchdog looks, so that what the child wrote
// while this program was busy elsewhere (a long rescan) counts as the child's activity.
void TEngine::PollJob(TTranscodeJob& job) {
    TJobList::TActive activity(FJobs, &job);
    if (job.Stage() == TJobStage::Finishing) {
        RunFinishing(job);
        return;
    }
    JobRunner().Poll(job, NowTick());
    DiscountStarvation(job);
    if (job.Stage() == TJobStage::Preprocessing) {
        job.Runner().do_read_available();
        const qint64 limitMs = FOptions.PreprocessorTimeLimit * 60000;
        if (!job.Runner().f_process_active()) {
            EndPreprocessing(job);
        } else if (NowTick() - job.LastActivityTick > PreprocessorSilenceMs) {
            StopJob(job, TStopReason::Silence, WholeMinutes(PreprocessorSilenceMs));
        } else if (NowTick() - job.StageStartTick > limitMs) {
            StopJob(job, TStopReason::TimeLimit, WholeMinutes(limitMs));
        }
    }
    // The time a Slurm job waits for a node is not the child's silence.
    if (job.Slurm.WaitingForResources) {
        job.LastActivityTick = NowTick();
    }
    // A stage started at the end of the one before is polled in the same step.
    if (IsRunning(&job) && job.Stage() == TJobStage::DetectingCommercials) {
        if (!job.Runner().f_process_active()) {
            EndDetection(job);
        } else if (NowTick() - job.LastActivityTick > DetectorSilenceMs) {
            job.Runner().do_stop_process();
            EndDetection(job, true);
        } else {
            job.Runner().do_read_available();
        }
    }
    if (IsRunning(&job) && job.Stage() == TJobStage::ReadingCaptions) {
        if (!job.Runner().f_process_active()) {
            EndCaptions(job);
        } else if (NowTick() - job.LastActivityTick > EncoderSilenceMs) {
            job.Runner().do_stop_process();
            EndCaptions(job, true);
        } else {
            job.Runner().do_read_available();
        }
    }
    if (IsRunning(&job) && job.Stage() == TJobStage::Transcoding) {
        if (!job.Runner().f_process_active()) {
            EndTranscoding(job);
            return;
        }
        job.Runner().do_read_available();
        if (job.Runner().f_process_active() &&
            NowTick() - job.LastActivityTick > EncoderSilenceMs) {
            StopJob(job, TStopReason::Silence, QString::number(EncoderSilenceMs / 1000) + " s");
        }
    }
}

// A child at idle priority on a busy machine may be given no CPU for minutes, and then writes
// nothing; that is not a hang. The child's scheduler figures are compared over at least a second:
// when it spent that time waiting for a CPU, the time does not count as its silence.
void TEngine::DiscountStarvation(TTranscodeJob& job) {
    constexpr qint64 WindowNs = 1000000000;
    const bool sameChild = job.ChildCpu.Valid && job.ChildCpu.Pid == job.Runner().m_pid;
    if (sameChild && CpuAccountClockNs() - job.ChildCpu.TakenNs < WindowNs) {
        return;  // the child's figures are read once the window is over, not at every poll
    }
    const TCpuAccount now = ReadCpuAccount(job.Runner().m_pid);
    if (StarvedBetween(job.ChildCpu, now)) {
        job.LastActivityTick =
            std::min(NowTick(), job.LastActivityTick + (NowTick() - job.ChildCpuTick));
    }
    job.ChildCpu = now;
    job.ChildCpuTick = NowTick();
}

void TEngine::StartPreprocessing(TTranscodeJob& job) {
    TVideo* video = job.Video();
    job.SetStage(TJobStage::Preprocessing);
    SettleState();
    PrepareRunner(job);

    const TEncodingParams& params = video->Params;
    const QString program = FindPreprocessor(params.PreProcApp);
    if (program.isEmpty()) {
        StartFailed(job, "Preprocessor " + params.PreProcApp + " can not be found",
                    TFault::Program);
        return;
    }
    if (FOptions.JobRunner == TJobRunnerKind::Slurm ? !QDir().mkpath(WorkFolder())
                                                    : !MakePrivateFolder(FFolders.Temp)) {
        StartFailed(job, "there is no temporary folder for the preprocessor's output",
                    TFault::System);
        return;
    }
    // A file left by an aborted run would otherwise be taken for this recording's.
    for (QString stale = PreprocessedFileName(job.Slot); !stale.isEmpty();
         stale = PreprocessedFileName(job.Slot)) {
        if (!QFile::remove(stale)) {
            break;
        }
    }

    const QString output =
        IncludeTrailingPathDelimiter(WorkFolder()) + PreprocessorOutputName(job.Slot);
    const QString parameters = ReplacePlaceholders(params.PreProcParam, video->FileName, output);
    // The encoder output page follows the first running job.
    ClearEncoderOutput(job);
    TChildProcess& runner = job.Runner();
    runner.m_command_line = params.PreProcApp + ' ' + parameters;
    runner.m_arguments =
        QStringList{program} + ReplaceInWords(TChildProcess::f_split_command(params.PreProcParam),
                                              video->FileName, output);
    JobRunner().Wrap(job);
    if (!LaunchStage(job, params.PreProcApp)) {
        return;
    }
    Log("Preprocessing started: " + runner.m_command_line);
    job.StageStartTick = NowTick();
    ShowLists();
    UpdateRecentActivity("Preproc... ", 2);
    // Only the child's silence counts: the watchdog starts once this program's own work is done.
    job.LastActivityTick = NowTick();
    FChanged = true;
}

void TEngine::EndPreprocessing(TTranscodeJob& job) {
    job.Runner().do_read_available();
    TChildEnd end;
    end.Exited = job.Runner().m_exited;
    end.ExitCode = job.Runner().m_exit_code;
    const QString preprocessed = PreprocessedFileName();
    end.OutputSize = preprocessed.isEmpty() ? -1 : QFileInfo(preprocessed).size();
    JobRunner().TellEnd(job, end);
    const TJobOutcome outcome = OutcomeOfChild(TJobStage::Preprocessing, end);
    if (outcome.End != TJobEnd::Succeeded) {
        EndJob(job, outcome);
        return;
    }
    Log("Preprocessing finished successfully in " + WholeMinutes(NowTick() - job.StageStartTick));
    job.Video()->Preprocessed = true;
    StartStage(job, StageAfter(TJobStage::Preprocessing, *job.Video()));
}

void TEngine::StartTranscoding(TTranscodeJob& job) {
    TVideo* video = job.Video();
    job.TakeVideoFrom(*FQueue);
    ShowLists();  // the queue's video is freed: what shows the queue is filled anew
    job.SetStage(TJobStage::Transcoding);
    SettleState();
    PrepareRunner(job);

    const bool preprocessed = video->Preprocessed;
    const QString input = preprocessed ? PreprocessedFileName(job.Slot) : video->FileName;
    const QString copyCommand = PictureCopyCommand(job, input);
    const QString command = copyCommand.isEmpty() ? video->Params.EncodeCmd : copyCommand;
    const QStringList words = TChildProcess::f_split_command(command);
    if (words.isEmpty()) {
        StartFailed(job, "the encoder command is empty", TFault::Command);
        return;
    }
    const QString program = FindEncoder(words.first());
    if (program.isEmpty()) {
        StartFailed(job, words.first() + " can not be found", TFault::Program);
        return;
    }
    // Also makes the hidden folder the encoder writes into; never the output folder itself.
    if (const QString problem = OutputFolderProblem(); !problem.isEmpty()) {
        StartFailed(job, problem, TFault::OutputFolder);
        return;
    }

    // The encoder is never asked whether to overwrite what an interrupted run left behind.
    QFile::remove(job.PartialFileName);
    // The encoder output page follows the first running job.
    ClearEncoderOutput(job);
    TChildProcess& runner = job.Runner();
    runner.m_command_line = ReplacePlaceholders(command, preprocessed ? input : Quoted(input),
                                                Quoted(job.PartialFileName));
    runner.m_arguments = ReplaceInWords(words, input, job.PartialFileName);
    runner.m_arguments[0] = program;
    const bool cut = !job.Breaks.Breaks.empty() && AddCommercialArguments(job, words) &&
                     video->Params.Commercials == cmCut;
    if (!job.CaptionsFile.isEmpty()) {
        AddCaptions(job, cut);
    }
    runner.m_output.clear();
    JobRunner().Wrap(job);
    if (!LaunchStage(job, words.first())) {
        return;
    }
    Log("Transcoding started: " + runner.m_command_line);
    job.StageStartTick = NowTick();
    ShowLists();
    UpdateRecentActivity("Transcoding", 2);
    // Only the child's silence counts: the watchdog starts once this program's own work is done.
    job.LastActivityTick = NowTick();
    FChanged = true;
}

QString TEngine::PictureCopyCommand(TTranscodeJob& job, const QString& input) {
    const TEncodingParams& params = job.Video()->Params;
    job.PictureCopied = false;
    if (!params.CopyPicture || params.UseAltScheme) {
        return QString();
    }
    const QString transcoded =
        "The picture of " + job.Video()->GetDisplayName() + " is transcoded: ";
    // A cut must fall on the exact frame, which a copy can only do at key frames.
    if (params.Commercials == cmCut && !job.Breaks.Breaks.empty()) {
        Log(transcoded + "its commercial breaks are cut out");
        return QString();
    }
    QString why;
    const TStreamProbe* probe = ProbeOf(job, input, &why);
    if (probe) {
        why = WhyPictureDoesNotFit(params, *probe);
    }
    if (!why.isEmpty()) {
        Log(transcoded + why);
        return QString();
    }
    job.PictureCopied = true;
    return ComposeCopyCmd(params, *probe);
}

void TEngine::EndTranscoding(TTranscodeJob& job) {
    // What the encoder wrote just before it ended is still in the pipe.
    job.Runner().do_read_available();
    if (const QString preprocessed = PreprocessedFileName(job.Slot); !preprocessed.isEmpty()) {
        QFile::remove(preprocessed);
    }
    TChildEnd end;
    end.Exited = job.Runner().m_exited;
    end.ExitCode = job.Runner().m_exit_code;
    const QFileInfo partial(job.PartialFileName);
    end.OutputSize = partial.exists() ? partial.size() : -1;
    end.CommandRefusal = job.CommandRefusal;
    end.LastErrorLine = LastErrorLine(job.LastLines());
    end.OutputFolderProblem = OutputFolderProblem(job.LastLines());
    JobRunner().TellEnd(job, end);
    const TJobOutcome outcome = OutcomeOfChild(TJobStage::Transcoding, end);
    if (outcome.End != TJobEnd::Succeeded) {
        EndJob(job, outcome);
        return;
    }
    StartStage(job, StageAfter(TJobStage::Transcoding, *job.Video()));
}
