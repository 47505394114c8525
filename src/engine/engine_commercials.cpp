// The commercial detection stage: comskip runs between the preprocessor and the encoder, and the
// breaks it found are marked as chapters or cut out by the encoder.
//
// Detection never fails a job: whatever goes wrong with it, the recording is transcoded whole and
// the log says why. Only the user's abort ends a job in this stage.

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "engine/engine.h"
#include "jobs/commercials.h"
#include "jobs/helper_stage.h"

namespace {

// Ends every log line where detection is skipped, fails or has its breaks discarded, so the log
// says the job goes on with the whole recording.
const QString WholeRecording = QStringLiteral("; transcoding the whole recording");

// A command as the log shows it: words holding blanks or quotes in double quotes.
QString CommandText(const QStringList& words) {
    QStringList shown;
    for (const QString& word : words) {
        // An empty word is quoted so it shows as "" instead of vanishing between two blanks;
        // quotes inside a word are not escaped, so the text is for reading.
        const bool quote = word.isEmpty() || word.contains(' ') || word.contains('"');
        shown << (quote ? '"' + word + '"' : word);
    }
    return shown.join(' ');
}

// "2:03" for 123 seconds.
QString MinutesAndSeconds(double seconds) {
    // Rounds before splitting, so 59.6 seconds shows as "1:00", not "0:60"; seconds are padded to
    // two digits, so 125 shows as "2:05".
    const qint64 whole = qRound64(seconds);
    return QString("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QChar('0'));
}

}  // namespace

// Loads the command into the job's runner and starts it. The runner's arguments begin with the
// found program path, while the shown command line comes from commandWords. On failure the
// runner's error text goes to *error and the ticks stay as they were; on success both ticks
// restart from now.
bool TEngine::StartHelperChild(TTranscodeJob& job, const QString& program,
                               const QStringList& commandWords, const QStringList& arguments,
                               QString* error) {
    // The encoder output page follows the first running job.
    ClearEncoderOutput(job);
    TChildProcess& runner = job.Runner();
    runner.m_command_line = CommandText(commandWords);
    runner.m_arguments = QStringList{program} + arguments;
    runner.m_output.clear();
    JobRunner().Wrap(job);
    // The pipes are made before the process, and || stops at the first step that fails.
    if (!runner.f_create_pipes() || !runner.f_create_process()) {
        *error = runner.m_error_text;
        return false;
    }
    job.StageStartTick = NowTick();
    job.LastActivityTick = job.StageStartTick;
    return true;
}

void TEngine::StartDetection(TTranscodeJob& job) {
    TVideo* video = job.Video();
    job.SetStage(TJobStage::DetectingCommercials);
    SettleState();
    PrepareRunner(job);
    // Cleared before any early return, so a skipped or failed detection never hands an earlier
    // run's breaks to the encoder.
    job.Breaks = TBreakList();

    const QString program = TChildProcess::f_find_program(FCommercialDetector);
    const QString settings = ComskipSettingsFile();
    QString problem;
    // A found path that is not a regular file counts as not found.
    if (program.isEmpty() || !QFileInfo(program).isFile()) {
        problem = FCommercialDetector + " can not be found";
    } else if (settings.isEmpty()) {
        problem = "comskip's settings file can not be found";
    } else {
        // The work folder is made first so the temporary folder has a parent; QTemporaryDir
        // replaces XXXXXX with a unique suffix.
        QDir().mkpath(WorkFolder());
        // The job owns the folder. EndDetection reads the break lists from it, and
        // AddCommercialArguments writes the chapter file into it.
        job.DetectionFolder = std::make_unique<QTemporaryDir>(
            IncludeTrailingPathDelimiter(WorkFolder()) + "commercials-XXXXXX");
        if (!job.DetectionFolder->isValid()) {
            problem = "no folder for its lists: " + job.DetectionFolder->errorString();
        }
    }
    if (!problem.isEmpty()) {
        Log("Commercial detection for " + video->GetDisplayName() + " can not run (" + problem +
            ")" + WholeRecording);
        StartStage(job, StageAfter(TJobStage::DetectingCommercials, *video));
        return;
    }

    // comskip reads the preprocessor's output when there is one, and the original recording
    // otherwise.
    const QString input = video->Preprocessed ? PreprocessedFileName(job.Slot) : video->FileName;
    const QStringList arguments = ComskipArguments(settings, job.DetectionFolder->path(), input);
    QString error;
    // The log shows FCommercialDetector as the first word, while the process is started from the
    // found program path.
    if (!StartHelperChild(job, program, QStringList{FCommercialDetector} + arguments, arguments,
                          &error)) {
        Log("Commercial detection for " + video->GetDisplayName() + " could not start (" + error +
            ")" + WholeRecording);
        StartStage(job, StageAfter(TJobStage::DetectingCommercials, *video));
        return;
    }
    Log("Commercial detection started: " + job.Runner().m_command_line);
    job.Figures.Progress = 0;
    ShowLists();
    UpdateRecentActivity("Commercials", 2);
    FChanged = true;
}

// Any child outcome other than success ends the job here. Every other path, the failure paths
// included, goes on to the next stage.
void TEngine::EndDetection(TTranscodeJob& job, bool stoppedForSilence) {
    const TChildEnd end = HelperStageEnd(job.Runner(), stoppedForSilence);
    const TJobOutcome outcome = OutcomeOfChild(TJobStage::DetectingCommercials, end);
    if (outcome.End != TJobEnd::Succeeded) {
        EndJob(job, outcome);
        return;
    }

    TVideo* video = job.Video();
    const QString name = video->GetDisplayName();
    // comskip ends with 0 when it found breaks and 1 when it found none; both write the lists.
    QString failure;
    TBreakList found;
    // Checked first, so a child stopped for silence is never judged by its exit code.
    if (stoppedForSilence) {
        failure = FCommercialDetector + " stopped writing any output";
    } else if (!end.Exited || end.ExitCode < 0 || end.ExitCode > 1) {
        failure = "exit code " + QString::number(end.ExitCode);
    } else if (QString why; !ReadBreakList(job.DetectionFolder->path(), &found, &why)) {
        failure = "exit code " + QString::number(end.ExitCode) + ", " + why;
    }

    // The rounded percent is only for the message. The limit test uses the unrounded share, so
    // with a limit of 40 a share of 0.404 shows as 40% yet is ignored.
    const int percent = qRound(100 * found.BreakShare());
    if (!failure.isEmpty()) {
        Log("Commercial detection failed for " + name + " (" + failure + ")" + WholeRecording);
    } else if (found.Breaks.empty()) {
        Log("Commercial detection found no breaks in " + name + WholeRecording);
    } else if (found.BreakShare() * 100 > FOptions.MaxCommercialPercent) {
        Log(QString("Commercial detection found breaks over %1% of %2, more than the %3% taken as "
                    "safe: they are ignored")
                .arg(percent)
                .arg(name)
                .arg(FOptions.MaxCommercialPercent) +
            WholeRecording);
    } else {
        // The only place breaks are kept; on every other path job.Breaks stays empty from
        // StartDetection.
        job.Breaks = found;
        const size_t count = found.Breaks.size();
        // Milliseconds are divided as integers, so 150000 ms shows as 2min.
        Log(QString("Commercial detection finished in %1min: %2, %3 in all, in %4; %5")
                .arg((NowTick() - job.StageStartTick) / 60000)
                .arg(count == 1 ? QString("1 break") : QString("%1 breaks").arg(count))
                .arg(MinutesAndSeconds(found.BreakSeconds()), name,
                     video->Params.Commercials == cmCut ? "cutting them out"
                                                        : "marking them as chapters"));
    }
    StartStage(job, StageAfter(TJobStage::DetectingCommercials, *video));
}

// Edits the runner's arguments in place for cutting or for chapters. When they cannot be added it
// logs why, leaves the arguments as they were and returns false.
bool TEngine::AddCommercialArguments(TTranscodeJob& job, const QStringList& commandWords) {
    TChildProcess& runner = job.Runner();
    const int input = EncoderInputIndex(commandWords);
    QString why;
    bool added = false;
    if (job.Video()->Params.Commercials == cmCut) {
        added = AddCutArguments(&runner.m_arguments, input, job.Breaks, &why);
        if (added) {
            // A 3600-second recording with 600 seconds of breaks gives 3000 output seconds.
            job.OutputSeconds = qRound64(job.Breaks.Length - job.Breaks.BreakSeconds());
        }
    } else {
        const QString chapters = QDir(job.DetectionFolder->path()).filePath("chapters.txt");
        QFile file(chapters);
        // write gives -1 on error, and flush makes a write error show up here, before the encoder
        // is given the file.
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(ChapterMetadata(job.Breaks).toUtf8()) < 0 || !file.flush()) {
            why = "the chapters could not be written: " + file.errorString();
        } else {
            added = AddChapterArguments(&runner.m_arguments, input, chapters, &why);
        }
    }
    if (!added) {
        Log("Commercial breaks of " + job.Video()->GetDisplayName() + " are left in: " + why);
        return false;
    }
    // Index 0 of the arguments is the program path, so the shown line puts the command's first
    // word in its place.
    runner.m_command_line =
        CommandText(QStringList{commandWords.first()} + runner.m_arguments.mid(1));
    return true;
}
