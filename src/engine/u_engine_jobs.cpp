// Preprocessing and transcoding jobs: building and starting each stage's command, the end of each
// stage, the stall watchdog and the abort.
//
// Commands are split into words before the file names go in, and the child runs without a shell,
// so no character of a file name can add, split or remove an argument.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <cstdio>

#include "engine/iPodVideo.h"
#include "engine/u_failed_videos.h"
#include "process/u_c_stdin_stdout_process.h"

namespace {

const QString PreprocessorOutputName = QStringLiteral("preproc.tmp");
const QString PartialFolderName = QStringLiteral(".clipwagon-partial");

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
        return c_stdin_stdout_process::f_find_program(app);
    }
    return QString();
}

// The encoder: a bare name is looked up beside this program and then in PATH.
QString FindEncoder(const QString& word) {
    const QString program = c_stdin_stdout_process::f_find_program(word);
    return !program.isEmpty() && QFileInfo(program).isFile() ? program : QString();
}

int RunnerPriority(int choice) {
    switch (choice) {
        case 0:
            return c_stdin_stdout_process::k_priority_idle;
        case 1:
            return c_stdin_stdout_process::k_priority_normal;
        case 2:
            return c_stdin_stdout_process::k_priority_high;
        default:
            return -1;  // keeps the runner's priority
    }
}

QString WholeMinutes(qint64 ms) {
    return QString::number(ms / 60000) + "min";
}

// Renames over an existing file in one step, as the library scan may look at any moment.
bool MoveIntoPlace(const QString& from, const QString& to) {
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

}  // namespace

QString TiPodVideoTranscodingManager::PartialOutputFolder() const {
    return IncludeTrailingPathDelimiter(FiPodVideos->Path) + PartialFolderName + '/';
}

QString TiPodVideoTranscodingManager::PartialOutputFileName(const TVideo& video) const {
    return PartialOutputFolder() + video.GetOutputFileName();
}

QString TiPodVideoTranscodingManager::PreprocessedFileName() const {
    const QStringList names =
        QDir(FTempFolder)
            .entryList({QFileInfo(PreprocessorOutputName).completeBaseName() + ".*"},
                       QDir::Files | QDir::Hidden, QDir::NoSort);
    return names.isEmpty() ? QString() : IncludeTrailingPathDelimiter(FTempFolder) + names.first();
}

void TiPodVideoTranscodingManager::PrepareRunner(int priority) {
    if (!FProcess) {
        FProcess = std::make_unique<c_stdin_stdout_process>("stdin_stdout_process");
    }
    FProcess->m_show_style = 3;
    if (priority >= 0) {
        FProcess->m_priority = static_cast<quint8>(priority);
    }
    FProcess->m_process_messages = true;
    FProcess->m_message_pump = [this] { ProcessMessages(); };
    FProcess->m_on_data = [this] { HandleEncoderOutput(); };
    FProcess->m_on_error = [this] { HandleEncoderError(); };
}

// Starts the runner's child; on failure tells the user and aborts the job.
bool TiPodVideoTranscodingManager::LaunchStage() {
    if (!FProcess->f_create_pipes()) {
        ShowMessage("Error creating pipes");
        AbortJob();
        return false;
    }
    if (!FProcess->f_create_process()) {
        ShowMessage("Error creating process");
        AbortJob();
        return false;
    }
    return true;
}

void TiPodVideoTranscodingManager::StartPreprocessing() {
    TVideo* video = FQueue->GetVideo(0);
    FCurrentVideo = video;
    SetState(esPreprocessing);
    if (FCurrentVideo != video) {
        return;  // aborted by the window while it ran; the rescan after it may have freed video
    }
    PrepareRunner(RunnerPriority(FFFMPEGThreadPriority));

    const TEncodingParams& params = video->Params;
    const QString program = FindPreprocessor(params.PreProcApp);
    if (program.isEmpty()) {
        Log("Preprocessor " + params.PreProcApp + " can not be found");
        AbortJob();
        return;
    }
    QDir().mkpath(FTempFolder);
    // A file left by an aborted run would otherwise be taken for this recording's.
    for (QString stale = PreprocessedFileName(); !stale.isEmpty(); stale = PreprocessedFileName()) {
        if (!QFile::remove(stale)) {
            break;
        }
    }

    const QString output = IncludeTrailingPathDelimiter(FTempFolder) + PreprocessorOutputName;
    const QString parameters = ReplacePlaceholders(params.PreProcParam, video->FileName, output);
    if (FEncoderMemo) {
        FEncoderMemo->Clear();
    }
    FProcess->m_command_line = params.PreProcApp + ' ' + parameters;
    FProcess->m_arguments =
        QStringList{program} +
        ReplaceInWords(c_stdin_stdout_process::f_split_command(params.PreProcParam),
                       video->FileName, output);
    if (!LaunchStage()) {
        return;
    }
    Log("Preprocessing started: " + FProcess->m_command_line);
    FJobStartTick = NowTick();
    FLastActivityTick = FJobStartTick;
    Refresh();
    UpdateRecentActivity("Preproc... ", 2);
    FChanged = true;
}

void TiPodVideoTranscodingManager::EndPreprocessing() {
    FProcess->do_read_available();
    if (FState != esPreprocessing) {
        return;  // aborted by the window while the last output was read
    }
    Log("Preprocessing finished successfully in " + WholeMinutes(NowTick() - FJobStartTick));
    if (FCurrentVideo) {
        FCurrentVideo->Preprocessed = true;
    }
    StartTranscoding();
}

void TiPodVideoTranscodingManager::StartTranscoding() {
    // After preprocessing the job's video is still the first of the queue.
    TVideo* video = FCurrentVideo && FState == esPreprocessing
                        ? FCurrentVideo
                        : (FQueue->Count() > 0 ? FQueue->GetVideo(0) : nullptr);
    if (!video) {
        FCurrentVideo = nullptr;
        SetState(esIdle);
        return;
    }
    FQueue->RemoveVideo(video, false);
    FCurrentVideo = video;
    SetState(esTranscoding);
    if (FCurrentVideo != video) {
        return;  // aborted by the window while it ran, which freed video
    }
    PrepareRunner(c_stdin_stdout_process::k_priority_idle);

    const QStringList words = c_stdin_stdout_process::f_split_command(video->Params.EncodeCmd);
    if (words.isEmpty()) {
        ShowMessage("The encoder command for " + video->GetDisplayName() + " is empty");
        AbortJob();
        return;
    }
    const QString program = FindEncoder(words.first());
    if (program.isEmpty()) {
        ShowMessage(words.first() + " can not be found");
        AbortJob();
        return;
    }
    QDir().mkpath(PartialOutputFolder());

    const bool preprocessed = video->Preprocessed;
    const QString input = preprocessed ? PreprocessedFileName() : video->FileName;
    const QString output = PartialOutputFileName(*video);
    // The encoder is never asked whether to overwrite what an interrupted run left behind.
    QFile::remove(output);
    if (FEncoderMemo) {
        FEncoderMemo->Clear();
    }
    FProcess->m_command_line = ReplacePlaceholders(
        video->Params.EncodeCmd, preprocessed ? input : Quoted(input), Quoted(output));
    FProcess->m_arguments = ReplaceInWords(words, input, output);
    FProcess->m_arguments[0] = program;
    FProcess->m_output.clear();
    if (!LaunchStage()) {
        return;
    }
    Log("Transcoding started: " + FProcess->m_command_line);
    FJobStartTick = NowTick();
    FLastActivityTick = FJobStartTick;
    Refresh();
    UpdateRecentActivity("Transcoding", 2);
    FChanged = true;
}

void TiPodVideoTranscodingManager::EndTranscoding() {
    // What the encoder wrote just before it ended is still in the pipe.
    FProcess->do_read_available();
    if (const QString preprocessed = PreprocessedFileName(); !preprocessed.isEmpty()) {
        QFile::remove(preprocessed);
    }
    TVideo* video = FCurrentVideo;
    if (!video) {
        SetState(esIdle);
        return;
    }
    const QString partial = PartialOutputFileName(*video);
    const QString output =
        IncludeTrailingPathDelimiter(FiPodVideos->Path) + video->GetOutputFileName();
    const int exitCode = FProcess->m_exit_code;
    // An encoder that crashed half-way also leaves a file behind: only a clean exit with a file
    // that has content counts.
    const bool succeeded = FProcess->m_exited && exitCode == 0 && QFileInfo(partial).size() > 0 &&
                           MoveIntoPlace(partial, output);
    if (succeeded) {
        FFailedVideos->Forget(video->FileName);
        if (video->Params.DeleteSourceAfterXcode) {
            QFile::remove(video->FileName);
        }
        if (FTrayIcon) {
            FTrayIcon->ShowBalloon("Clipwagon update", video->GetDisplayName() + " transcoded", 10);
        }
        Log("Transcoding finished successfully in " + WholeMinutes(NowTick() - FJobStartTick));
        AddToiTunes(video);
        if (FQueue->Count() == 0 && FUpdateiPodAfterQueue) {
            UpdateiPod();
        }
    } else {
        QFile::remove(partial);
        Log("Transcoding failed: " + video->GetDisplayName() + " (exit code " +
            QString::number(exitCode) + ")");
        RecordFailure(*video);
    }
    FCurrentVideo = video;  // the entry is named after it, whatever the media library did
    UpdateRecentActivity(FormatDateTime("h:mm am/pm mm/dd", FClock->Now()) + ' ', 2);
    delete video;
    FCurrentVideo = nullptr;
    ManageiPodVideos();
    SetState(esIdle);
}

void TiPodVideoTranscodingManager::StallAbort() {
    FProcess->do_stop_process();
    Log("Transcoding aborted due to lack of communication from FFMPEG");
    if (FCurrentVideo) {
        // A half-written file must not enter the library as a finished episode.
        QFile::remove(PartialOutputFileName(*FCurrentVideo));
        RecordFailure(*FCurrentVideo);
    }
    UpdateRecentActivity(QString(), 1);
    delete FCurrentVideo;
    FCurrentVideo = nullptr;
    SetState(esIdle);
    Refresh();
}

void TiPodVideoTranscodingManager::AbortJob() {
    if (FState != esPreprocessing && FState != esTranscoding) {
        return;
    }
    const bool wasTranscoding = FState == esTranscoding;
    // Settled before the window runs again (SetState and the wait let it): a tick in between must
    // not start the next job on the runner being stopped, and a rescan in between rebuilds the
    // queue, which owns a preprocessing stage's video.
    FTranscodingEnabled = false;
    const QString partial = FCurrentVideo ? PartialOutputFileName(*FCurrentVideo) : QString();
    const std::unique_ptr<TVideo> transcodingVideo(wasTranscoding ? FCurrentVideo : nullptr);
    FCurrentVideo = nullptr;
    SetState(esIdle);
    UpdateRecentActivity(QString(), 1);
    if (FProcess) {
        FProcess->do_stop_process();
        QElapsedTimer waited;
        waited.start();
        while (FProcess->f_process_active() && waited.elapsed() < 10000) {
            ProcessMessages();
            QThread::msleep(10);
        }
    }
    if (!partial.isEmpty()) {
        // Only the job's own unfinished file goes; a finished video of the same name stays.
        QFile::remove(partial);
    }
    Log("Transcoding aborted");
    Refresh();
}

void TiPodVideoTranscodingManager::RecordFailure(const TVideo& video) {
    FFailedVideos->UseFile(FDataFolder + "failed.json");
    const int attempts =
        FFailedVideos->RecordFailure(video.FileName, FromDateTime(FClock->Now()).toUTC());
    if (attempts == TFailedVideos::MaxAttempts) {
        Log("Giving up on " + video.GetDisplayName() + " after " + QString::number(attempts) +
            " failed attempts");
    }
}
