// The recording's one probe, and the captions stage: ffmpeg reads the recording's closed captions
// or text subtitles into a SubRip file before the encoder runs, and the encoder adds them to the
// MP4 as a mov_text track.
//
// Captions never fail a job: whatever goes wrong with them, the video is made without them and
// the log says why. Only the user's abort ends a job in this stage.

#include <QDir>
#include <QFile>

#include "engine/engine.h"
#include "jobs/captions.h"
#include "jobs/helper_stage.h"
#include "jobs/stream_probe.h"

namespace {

// What ffmpeg writes in the job's captions folder: the captions as read from the recording.
const QString RawCaptionsName = QStringLiteral("read.srt");
// The captions after cutting, written beside the raw file; the encoder reads this file.
const QString KeptCaptionsName = QStringLiteral("kept.srt");

// A file that cannot be opened reads as empty text, so a missing caption file counts as one
// without captions.
QString ReadText(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// True only when the file opened, the write did not fail and the flush went through.
bool WriteText(const QString& fileName, const QString& text) {
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.flush();
}

}  // namespace

// Probes at most once per job: the first call stores the probe, whether it was read and the
// problem, and later calls return what was stored. *why is set on every call, including when the
// probe was read.
const TStreamProbe* TEngine::ProbeOf(TTranscodeJob& job, const QString& input, QString* why) {
    if (!job.Probed) {
        job.Probed = true;
        job.ProbeRead = ProbeStreams(input, &job.Probe, &job.ProbeProblem);
    }
    *why = job.ProbeProblem;
    return job.ProbeRead ? &job.Probe : nullptr;
}

void TEngine::StartCaptions(TTranscodeJob& job) {
    TVideo* video = job.Video();
    job.SetStage(TJobStage::ReadingCaptions);
    SettleState();
    PrepareRunner(job);
    job.CaptionsFile.clear();

    // A preprocessed recording is read from the preprocessor's file for this job's slot, so
    // caption times match what the encoder will read.
    const QString input = video->Preprocessed ? PreprocessedFileName(job.Slot) : video->FileName;
    QString why;
    const TStreamProbe* probe = ProbeOf(job, input, &why);
    // Called with an empty output path only to learn whether there is anything to read. An empty
    // list means no captions stream, or no probe at all.
    const QStringList read = probe ? CaptionReadArguments(*probe, input, QString()) : QStringList();
    if (!probe) {
        Log("Captions of " + video->GetDisplayName() + " can not be read (" + why + ")");
    }
    // Nothing to read: the job moves on to the next stage without captions and without starting a
    // child.
    if (read.isEmpty()) {
        StartStage(job, StageAfter(TJobStage::ReadingCaptions, *video));
        return;
    }
    // The work folder must exist before a temporary folder can be made inside it.
    QDir().mkpath(WorkFolder());
    job.CaptionsFolder = std::make_unique<QTemporaryDir>(
        IncludeTrailingPathDelimiter(WorkFolder()) + "captions-XXXXXX");
    const QString program = TChildProcess::f_find_program("ffmpeg");
    // A missing ffmpeg or a failed temporary folder also just skips the stage; a job never fails
    // for captions.
    if (!job.CaptionsFolder->isValid() || program.isEmpty()) {
        Log("Captions of " + video->GetDisplayName() + " can not be read (" +
            (program.isEmpty() ? QString("ffmpeg can not be found")
                               : "no folder for them: " + job.CaptionsFolder->errorString()) +
            ")");
        StartStage(job, StageAfter(TJobStage::ReadingCaptions, *video));
        return;
    }
    const QStringList arguments =
        CaptionReadArguments(*probe, input, job.CaptionsFolder->filePath(RawCaptionsName));
    QString error;
    // ffmpeg is run from the path found, but the log shows it as "ffmpeg".
    if (!StartHelperChild(job, program, QStringList{"ffmpeg"} + arguments, arguments, &error)) {
        Log("Captions of " + video->GetDisplayName() + " could not be read (" + error + ")");
        StartStage(job, StageAfter(TJobStage::ReadingCaptions, *video));
        return;
    }
    Log("Reading captions: " + job.Runner().m_command_line);
    // Action 2 sets the recent-activity entry's status to "Captions".
    UpdateRecentActivity("Captions", 2);
    FChanged = true;
}

void TEngine::EndCaptions(TTranscodeJob& job, bool stoppedForSilence) {
    const TChildEnd end = HelperStageEnd(job.Runner(), stoppedForSilence);
    // Only an abort ends the job here; every other end goes on without captions.
    const TJobOutcome outcome = OutcomeOfChild(TJobStage::ReadingCaptions, end);
    if (outcome.End != TJobEnd::Succeeded) {
        EndJob(job, outcome);
        return;
    }
    TVideo* video = job.Video();
    const QString raw = job.CaptionsFolder->filePath(RawCaptionsName);
    // A stop for silence or a non-zero exit leaves CaptionsFile empty, as StartCaptions cleared
    // it.
    if (stoppedForSilence || !end.Exited || end.ExitCode != 0) {
        Log("Captions of " + video->GetDisplayName() + " could not be read (" +
            (stoppedForSilence ? QString("ffmpeg stopped writing any output")
                               : "exit code " + QString::number(end.ExitCode)) +
            "); the video is made without them");
    } else if (ParseSubRip(ReadText(raw)).empty()) {
        Log(video->GetDisplayName() + " has no captions");
    } else {
        job.CaptionsFile = raw;
        job.CaptionsLanguage = CaptionLanguage(job.Probe);
    }
    StartStage(job, StageAfter(TJobStage::ReadingCaptions, *video));
}

// The raw file is parsed again. With cut set, the captions are cut by the job's breaks so their
// times follow the shortened video.
void TEngine::AddCaptions(TTranscodeJob& job, bool cut) {
    std::vector<TCaption> captions = ParseSubRip(ReadText(job.CaptionsFile));
    if (cut) {
        captions = CutCaptions(captions, job.Breaks);
    }
    const QString kept = job.CaptionsFolder->filePath(KeptCaptionsName);
    // If cutting leaves no captions, or kept.srt cannot be written, the encoder's arguments stay
    // unchanged and the video is made without captions.
    if (captions.empty() || !WriteText(kept, WriteSubRip(captions))) {
        return;
    }
    TChildProcess& runner = job.Runner();
    AddCaptionArguments(&runner.m_arguments, kept, job.CaptionsLanguage);
    Log(QString("Keeping %1 captions of %2 (language %3)")
            .arg(captions.size())
            .arg(job.Video()->GetDisplayName(), job.CaptionsLanguage));
}
