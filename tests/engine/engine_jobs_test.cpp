// Jobs with small stand-in encoders, to force each way a job can end.

#include <sched.h>
#include <signal.h>

#include <QFileInfo>
#include <cerrno>

#include "engine_fixture.h"
#include "queue/failure_record.h"

using namespace engine_test;

namespace {

// A step of TickUntil that moves the test clock about as fast as real time passes.
constexpr qint64 RealTimeStepMs = 25;

class EngineJobs : public TEngineTest {
  protected:
    // A source whose encoder is the script body, run as "script -i %IF% %OF%".
    TVideoSource* EncoderSource(const QString& name, const QByteArray& body) {
        return AddSource(name, WriteScript(name + "-encoder", body) + " -i %IF% %OF%");
    }
    QString Record(const TVideoSource* source, const QString& name) {
        return WriteFile(source->Path + name, "recording");
    }
    // Starts the queue's first job and steps until it has ended; false when it never ended.
    // A quick stand-in may start and end within one step, so the start is told by its log line.
    bool RunOneJob() {
        const int startedBefore = Log.filter("Transcoding started: ").size();
        Engine->SetTranscodingEnabled(true);
        // The clock follows real time here: the encoder runs at idle priority and may get little
        // of a busy machine, which the watchdog must not take for silence.
        return TickUntil(
            [&] {
                return Log.filter("Transcoding started: ").size() > startedBefore &&
                       Engine->State() == esIdle;
            },
            RealTimeStepMs, 60000);
    }
    bool Queued(const QString& fileName) const {
        for (const auto& video : Engine->Queue()->Videos) {
            if (video->FileName == fileName) {
                return true;
            }
        }
        return false;
    }
    QStringList PartialFiles() const {
        return QDir(Engine->PartialOutputFolder()).entryList(QDir::Files);
    }
    // The running job's child, or -1.
    pid_t RunningChild() const {
        return Engine->RunningJob() ? Engine->RunningJob()->Runner().m_pid : -1;
    }
    // The scheduling policy the kernel shows for the process (/proc/PID/stat, field 41).
    static int SchedulingPolicy(pid_t pid) {
        QFile file(QString("/proc/%1/stat").arg(pid));
        if (!file.open(QIODevice::ReadOnly)) {
            return -1;
        }
        const QByteArray stat = file.readAll();
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        return fields.size() > 38 ? fields[38].toInt() : -1;
    }
    // True once the process is gone for good (ended and reaped).
    static bool Gone(pid_t pid) { return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH; }
};

}  // namespace

// Only a clean exit with an output file that has content is a transcoded video; the log says
// what went wrong and what the encoder said last.
TEST_F(EngineJobs, AFailedEncoderRunKeepsTheRecordingAndAddsNothing) {
    struct Case {
        const char* what;
        QByteArray body;
        QString reason;
    };
    const Case cases[] = {
        {"non-zero exit with a partial file", "printf partial > \"$3\"\necho 'it broke'\nexit 3\n",
         "it broke"},
        {"non-zero exit, saying nothing", "printf partial > \"$3\"\nexit 3\n",
         "the encoder ended with exit code 3"},
        {"clean exit without a file", "exit 0\n", "the encoder ended without writing a video"},
        {"clean exit with an empty file", ": > \"$3\"\n", "the encoder wrote an empty video"},
        {"killed half-way", "printf partial > \"$3\"\nkill -9 $$\n",
         "the encoder ended with exit code 137"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TVideoSource* source = EncoderSource(QString("Source%1").arg(++n), c.body);
        source->Params.DeleteSourceAfterXcode = true;
        const QString episode = QString("Ep%1").arg(n);
        const QString recording = Record(source, "Show-" + episode + ".mpg");
        Engine->Rescan();
        Log.clear();

        ASSERT_TRUE(RunOneJob());
        EXPECT_TRUE(QFileInfo::exists(recording));
        EXPECT_TRUE(Mp4Files().isEmpty());
        EXPECT_TRUE(PartialFiles().isEmpty());
        EXPECT_TRUE(Log.contains("Transcoding failed: Show - " + episode + ": " + c.reason))
            << Log.join("\n").toStdString();
        EXPECT_EQ(Log.contains("Encoder output: it broke"), n == 1);
        EXPECT_FALSE(LogHas("Transcoding finished"));
        EXPECT_TRUE(Published.isEmpty());
        EXPECT_TRUE(Engine->TranscodingEnabled());
        EXPECT_TRUE(Engine->RecentActivity().Item(0).startsWith(" Show - " + episode + ";"));
        EXPECT_EQ(Engine->OutputLibrary()->Count(), 0);
        EXPECT_FALSE(Queued(recording));  // not again at once
        EXPECT_EQ(Engine->FailureRecord()->Attempts(recording), 1);
    }
}

TEST_F(EngineJobs, AFailingRecordingIsTriedThreeTimesAtMost) {
    TVideoSource* source = EncoderSource("TV", "exit 1\n");
    const QString recording = Record(source, "Show-Ep.mpg");
    Engine->Rescan();

    ASSERT_TRUE(RunOneJob());  // first failure
    Clock.Advance(9 * 60000);
    Engine->Rescan();
    EXPECT_FALSE(Queued(recording));  // too soon
    Clock.Advance(60000);
    Engine->Rescan();
    EXPECT_TRUE(Queued(recording));

    ASSERT_TRUE(RunOneJob());  // second
    Clock.Advance(10 * 60000 + 1000);
    Engine->Rescan();
    ASSERT_TRUE(RunOneJob());  // third
    EXPECT_EQ(Log.filter("Giving up on Show - Ep after 3 failed attempts").size(), 1);

    Clock.Advance(24 * 3600000LL);
    Engine->Rescan();
    EXPECT_FALSE(Queued(recording));

    // The record survives a restart.
    TEngine restarted;
    restarted.SetClock(&Clock);
    restarted.LoadSettings();
    restarted.EditOptions().RecordingQuietSeconds = 0;
    restarted.OutputLibrary()->Path = Output;
    restarted.Rescan();
    EXPECT_EQ(restarted.Queue()->Count(), 0);

    // A recording that changed is a new recording.
    WriteFile(recording, "a longer recording");
    restarted.Rescan();
    EXPECT_EQ(restarted.Queue()->Count(), 1);
}

TEST_F(EngineJobs, ASilentEncoderIsStoppedAndItsPartialFileRemoved) {
    EncoderSource("TV", "printf partial > \"$3\"\nexec sleep 60\n");
    const QString recording = Record(Engine->Source(0), "Show-Ep.mpg");
    Engine->Rescan();
    Engine->SetTranscodingEnabled(true);
    ASSERT_TRUE(TickUntil([&] { return !PartialFiles().isEmpty(); }, 10));
    ASSERT_EQ(Engine->State(), esTranscoding);
    const pid_t encoder = RunningChild();

    Clock.Advance(20001);
    Engine->Tick();
    EXPECT_EQ(Engine->State(), esIdle);
    // Stopping does not wait for the child; it ends on SIGTERM and is reaped by a later step.
    EXPECT_TRUE(TickUntil([&] { return Gone(encoder); }));
    EXPECT_TRUE(PartialFiles().isEmpty());
    EXPECT_TRUE(Mp4Files().isEmpty());
    EXPECT_TRUE(Engine->TranscodingEnabled());
    EXPECT_TRUE(Log.contains("Transcoding aborted due to lack of communication from FFMPEG"));
    EXPECT_EQ(Engine->RecentActivity().Count(), 0);
    EXPECT_EQ(Engine->CurrentVideo(), nullptr);
    EXPECT_TRUE(Engine->Jobs().Empty());
    EXPECT_FALSE(Queued(recording));  // counted as a failure
}

// The encoder runs at the priority the user chose: "Idle" (the default) leaves the machine to
// everything else, "Normal" competes with it.
TEST_F(EngineJobs, TheEncoderRunsAtTheChosenPriority) {
    const struct {
        int choice;
        int scheduler;
    } cases[] = {{0, SCHED_IDLE}, {1, SCHED_OTHER}};
    EncoderSource("TV", "exec sleep 60\n");
    for (const auto& each : cases) {
        SCOPED_TRACE(each.choice);
        const QString recording =
            Record(Engine->Source(0), QString("Show-%1.mpg").arg(each.choice));
        Engine->EditOptions().EncoderPriority = each.choice;
        Engine->Rescan();
        Engine->SetTranscodingEnabled(true);
        ASSERT_TRUE(TickUntil([&] { return RunningChild() > 0; }, 10));
        const pid_t encoder = RunningChild();
        EXPECT_EQ(SchedulingPolicy(encoder), each.scheduler);
        Engine->SetTranscodingEnabled(false);
        Engine->AbortJob();
        ASSERT_TRUE(TickUntil([&] { return Gone(encoder); }));
        QFile::remove(recording);
    }
}

// However odd the file name, it reaches the encoder as exactly one argument, and nothing in it
// is run.
TEST_F(EngineJobs, AnOddFileNameIsOneArgument) {
    const QString argsFile = Home.Path() + "/args.txt";
    TVideoSource* source =
        EncoderSource("TV", "printf '%s\\n' \"$#\" \"$@\" > '" + argsFile.toUtf8() + "'\nexit 1\n");
    const QString name = "-a \"quoted\"  $(touch pwned) `touch pwned2` %OF% x.mpg";
    const QString recording = Record(source, name);
    Engine->Rescan();
    ASSERT_EQ(Engine->Queue()->Count(), 1);
    ASSERT_TRUE(RunOneJob());

    QFile file(argsFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList args = QString::fromUtf8(file.readAll()).split('\n');
    ASSERT_GE(args.size(), 4);
    EXPECT_EQ(args[0], "3");
    EXPECT_EQ(args[1], "-i");
    EXPECT_EQ(args[2], recording);
    EXPECT_TRUE(args[3].startsWith(Engine->PartialOutputFolder())) << args[3].toStdString();
    EXPECT_FALSE(QFileInfo::exists(Home.Path() + "/pwned"));
    EXPECT_FALSE(QFileInfo::exists("pwned"));
    EXPECT_FALSE(QFileInfo::exists("pwned2"));
    // The log shows the command with the file names in quotes.
    EXPECT_TRUE(LogHas("Transcoding started: " + source->Params.EncodeCmd.section(' ', 0, 0) +
                       " -i \"" + recording + "\" \"" + Engine->PartialOutputFolder()));
}

TEST_F(EngineJobs, PreprocessedRecordingIsTranscodedAndFinished) {
    TVideoSource* source = EncoderSource("TV", "cp \"$2\" \"$3\"\n");
    source->Params.PreProcEnabled = true;
    source->Params.PreProcApp = WriteScript("pre", "printf '  45%%'\ncp \"$1\" \"$2\"\n");
    source->Params.PreProcParam = "%IF% %OF%";
    source->Params.DeleteSourceAfterXcode = true;
    // A real video: only a complete MP4 is published.
    const QString recording = source->Path + "Show-Ep.mpg";
    const QString clip = Home.Path() + "/clip.mp4";
    ASSERT_TRUE(MakeClip(clip, 0.5, "64x48"));
    ASSERT_TRUE(QFile::copy(clip, recording));
    const QString preprocessed = Engine->TempFolder() + "preproc.tmp";
    WriteFile(Engine->TempFolder() + "preproc.old", "left by an aborted run");
    Engine->Rescan();

    Engine->SetTranscodingEnabled(true);
    ASSERT_TRUE(TickUntil([&] { return !Mp4Files().isEmpty() && Engine->State() == esIdle; }));
    EXPECT_EQ(Mp4Files(), QStringList{"Show-Ep{TV}.mp4"});
    QFile output(Output + "Show-Ep{TV}.mp4");
    ASSERT_TRUE(output.open(QIODevice::ReadOnly));
    QFile original(clip);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(output.readAll(), original.readAll());
    EXPECT_FALSE(QFileInfo::exists(recording));  // deleted after success, as asked
    EXPECT_TRUE(Engine->PreprocessedFileName().isEmpty());
    EXPECT_TRUE(Log.contains("Preprocessing started: " + source->Params.PreProcApp + " " +
                             recording + " " + preprocessed));
    EXPECT_TRUE(Log.contains("Preprocessing finished successfully in 0min"));
    // The preprocessed input is not quoted in the shown command.
    EXPECT_TRUE(LogHas("Transcoding started: " + source->Params.EncodeCmd.section(' ', 0, 0) +
                       " -i " + preprocessed + " \""));
    EXPECT_TRUE(Log.contains("Transcoding finished successfully in 0min"));
    EXPECT_EQ(Published, QStringList{"Show - Ep"});
    ASSERT_EQ(Engine->RecentActivity().Count(), 1);
    EXPECT_TRUE(Engine->RecentActivity().Item(0).startsWith(" Show - Ep;"));
    EXPECT_TRUE(Engine->RecentActivity().Item(0).endsWith(" "));
    EXPECT_EQ(Engine->OutputLibrary()->Count(), 1);
}

TEST_F(EngineJobs, AUserAbortStopsEitherStageAndIsNoFailure) {
    struct Case {
        const char* what;
        bool preprocess;
        int state;
    };
    const Case cases[] = {{"transcoding", false, esTranscoding},
                          {"preprocessing", true, esPreprocessing}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = Engine->SourceCount() - 1; i >= 0; --i) {
            Engine->RemoveSource(Engine->Source(i)->Name);
        }
        TVideoSource* source = EncoderSource(c.what, "printf partial > \"$3\"\nexec sleep 60\n");
        source->Params.PreProcEnabled = c.preprocess;
        source->Params.PreProcApp = WriteScript("slow-pre", "exec sleep 60\n");
        const QString recording = Record(source, "Show-Ep.mpg");
        Engine->Rescan();
        Engine->SetTranscodingEnabled(true);
        ASSERT_TRUE(TickUntil(
            [&] { return c.preprocess ? Engine->State() == c.state : !PartialFiles().isEmpty(); },
            10));
        ASSERT_EQ(Engine->State(), c.state);
        const pid_t child = RunningChild();

        Log.clear();
        Engine->AbortJob();
        EXPECT_EQ(Engine->State(), esIdle);
        EXPECT_FALSE(Engine->TranscodingEnabled());
        // The abort does not wait for the child; a later step reaps it.
        EXPECT_TRUE(TickUntil([&] { return Gone(child); }));
        EXPECT_TRUE(PartialFiles().isEmpty());
        EXPECT_EQ(Engine->CurrentVideo(), nullptr);
        EXPECT_TRUE(Engine->Jobs().Empty());
        EXPECT_EQ(Log, QStringList{"Transcoding aborted"});
        EXPECT_EQ(Engine->RecentActivity().Count(), 0);
        EXPECT_TRUE(Queued(recording));  // back in the queue at once
    }
}

// What the window does right after an abort (the next timer tick, a rescan) must neither start
// the next job nor touch a freed video, in either stage, and however soon after the start the
// abort comes.
TEST_F(EngineJobs, AnAbortAndTheWindowsNextEventsStartNoJob) {
    struct Case {
        const char* what;
        bool preprocess;
        bool abortAtOnce;  // right after the step that started the stage
    };
    const Case cases[] = {{"abort while transcoding", false, false},
                          {"abort while preprocessing", true, false},
                          {"abort as transcoding starts", false, true},
                          {"abort as preprocessing starts", true, true}};
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = Engine->SourceCount() - 1; i >= 0; --i) {
            Engine->RemoveSource(Engine->Source(i)->Name);
        }
        TVideoSource* source = EncoderSource("Source" + QString::number(++number),
                                             "printf partial > \"$3\"\nexec sleep 60\n");
        source->Params.PreProcEnabled = c.preprocess;
        source->Params.PreProcApp = WriteScript("slow-pre", "exec sleep 60\n");
        const QString older = Record(source, "Show-Older.mpg");
        const QString newer = Record(source, "Show-Newer.mpg");
        Engine->Rescan();
        ASSERT_EQ(Engine->Queue()->Count(), 2);
        Engine->SetTranscodingEnabled(true);
        const int stage = c.preprocess ? esPreprocessing : esTranscoding;
        if (c.abortAtOnce) {
            Engine->Tick();
        } else {
            ASSERT_TRUE(TickUntil([&] { return Engine->State() == stage; }, 10));
        }
        ASSERT_EQ(Engine->State(), stage);
        Log.clear();

        Engine->AbortJob();
        Engine->Tick();
        Engine->Rescan();

        EXPECT_EQ(Engine->State(), esIdle);
        EXPECT_FALSE(Engine->TranscodingEnabled());
        EXPECT_EQ(Engine->CurrentVideo(), nullptr);
        EXPECT_TRUE(Engine->Jobs().Empty());
        EXPECT_TRUE(Log.filter("started: ").isEmpty()) << Log.join('\n').toStdString();
        EXPECT_TRUE(Queued(older));
        EXPECT_TRUE(Queued(newer));
        Log.clear();
    }
}

// The preprocessor has ended and its end is not acted on yet when the user aborts: the step that
// then sees the end must not start the transcoding stage.
TEST_F(EngineJobs, AnAbortAfterThePreprocessorEndedEndsTheJob) {
    TVideoSource* source = EncoderSource("TV", "cp \"$2\" \"$3\"\n");
    source->Params.PreProcEnabled = true;
    source->Params.PreProcApp = WriteScript("pre", "sleep 0.5\nprintf '100%%'\n");
    source->Params.PreProcParam = "%IF% %OF%";
    const QString recording = Record(source, "Show-Ep.mpg");
    Engine->Rescan();
    Engine->SetTranscodingEnabled(true);
    Engine->Tick();
    ASSERT_EQ(Engine->State(), esPreprocessing);
    QElapsedTimer waited;
    waited.start();
    TTranscodeJob& job = *Engine->RunningJob();
    while (job.Runner().f_process_active() && waited.elapsed() < 10000) {
        QThread::msleep(20);
    }

    Engine->AbortJob();
    Engine->Tick();
    EXPECT_EQ(Engine->State(), esIdle);
    EXPECT_FALSE(Engine->TranscodingEnabled());
    EXPECT_EQ(Engine->CurrentVideo(), nullptr);
    EXPECT_TRUE(Log.filter("Transcoding started: ").isEmpty()) << Log.join('\n').toStdString();
    EXPECT_TRUE(Queued(recording));
}

// Whether a writer still holds a recording is asked just before its job starts, not by the
// scans: a recorder that holds its file open past the quiet time (a pause in the broadcast)
// keeps it from starting, marked as still being written, while the next recording takes the
// slot; once the recorder closes it, it is transcoded.
TEST_F(EngineJobs, ARecordingAWriterHoldsWaitsAndTheSlotTakesTheNext) {
    TVideoSource* source = EncoderSource("TV", "cp \"$2\" \"$3\"\n");
    const QString clip = Home.Path() + "/clip.mp4";
    ASSERT_TRUE(MakeClip(clip, 0.5, "64x48"));
    const QString older = source->Path + "Show-Older.mpg";
    const QString held = source->Path + "Show-Held.mpg";  // newer: first in the queue
    ASSERT_TRUE(QFile::copy(clip, older));
    QThread::msleep(15);
    ASSERT_TRUE(QFile::copy(clip, held));
    QFile recorder(held);
    ASSERT_TRUE(recorder.open(QIODevice::WriteOnly | QIODevice::Append));
    Engine->Rescan();
    ASSERT_EQ(Engine->Queue()->Count(), 2);  // by their times both are finished

    Engine->SetTranscodingEnabled(true);
    ASSERT_TRUE(TickUntil([&] { return Mp4Files().contains("Show-Older{TV}.mp4"); }));
    EXPECT_FALSE(Mp4Files().contains("Show-Held{TV}.mp4"));
    EXPECT_TRUE(Log.contains(held + " is still being written; it waits until it is closed"));
    ASSERT_TRUE(Queued(held));
    const TVideo* waiting = Engine->Queue()->GetVideo(0);
    EXPECT_FALSE(waiting->IsReady());  // shown with "*" in the lists

    recorder.close();
    Engine->Rescan();
    ASSERT_TRUE(TickUntil([&] { return Mp4Files().contains("Show-Held{TV}.mp4"); }));
}
