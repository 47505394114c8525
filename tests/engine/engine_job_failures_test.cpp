// When a job cannot do its work: whose fault it is, who waits for what, and what the log and the
// status say. Faults of the surroundings are forced with real folders and mounts and with small
// stand-ins for programs that are missing, cannot run or refuse their command.

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFileInfo>
#include <optional>

#include "engine_fixture.h"
#include "queue/failure_record.h"

using namespace engine_test;

namespace {

// A step of TickUntil that moves the test clock about as fast as real time passes.
constexpr qint64 RealTimeStepMs = 25;

class EngineJobFailures : public TEngineTest {
  protected:
    // The clock follows real time unless a test says otherwise: encoders run at idle priority and
    // may get little of a busy machine, which the watchdog must not take for silence.
    bool TickUntil(const std::function<bool()>& done, qint64 stepMs = RealTimeStepMs,
                   int realMs = 60000) {
        return TEngineTest::TickUntil(done, stepMs, realMs);
    }
    TVideoSource* Source(const QString& name, const QString& command) {
        return AddSource(name, command);
    }
    // A stand-in encoder that copies its input to its output, as "script -i %IF% %OF%".
    QString CopyingEncoder(const QString& name) {
        return WriteScript(name, "cp \"$2\" \"$3\"\n") + " -i %IF% %OF%";
    }
    // A recording the copying encoder turns into an MP4 that can be published.
    QString Record(const TVideoSource* source, const QString& name) {
        return WriteVideo(source->Path + name);
    }
    bool Queued(const QString& fileName) const {
        for (const auto& video : Engine->Queue()->Videos) {
            if (video->FileName == fileName) {
                return true;
            }
        }
        return false;
    }
    int Attempts(const QString& recording) const {
        return Engine->FailureRecord()->Attempts(recording);
    }
    // Each case of a table starts from no sources.
    void RemoveAllSources() {
        for (int i = Engine->SourceCount() - 1; i >= 0; --i) {
            Engine->RemoveSource(Engine->Source(i)->Name);
        }
    }
    // Moves the clock past the next scheduled rescan and steps once.
    void PassScheduledRescan() {
        Clock.Advance(Engine->Options().ScanIntervalMinutes * 60000 + 1000);
        Engine->Tick();
    }
};

// A tmpfs mounted on a folder of the test for as long as the object lives; the test is skipped
// where this machine does not let it mount.
class TScratchMount {
  public:
    TScratchMount(const QString& folder, const QString& options, unsigned long flags)
        : FFolder(folder) {
        FMounted = mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", flags,
                         options.toLatin1().constData()) == 0;
    }
    ~TScratchMount() {
        if (FMounted) {
            umount2(QFile::encodeName(FFolder).constData(), MNT_DETACH);
        }
    }
    bool Mounted() const { return FMounted; }
    bool Remount(const QString& options, unsigned long flags) {
        return mount("tmpfs", QFile::encodeName(FFolder).constData(), "tmpfs", MS_REMOUNT | flags,
                     options.toLatin1().constData()) == 0;
    }

  private:
    QString FFolder;
    bool FMounted = false;
};

}  // namespace

// A missing program, one that cannot run, a missing preprocessor or a command the encoder refuses
// are no fault of the recording: it waits, uncounted, while the queue goes on with what can run,
// and the next scheduled rescan tries it again once it is mended.
TEST_F(EngineJobFailures, FaultsOfTheSurroundingsWaitAndAreNeverCounted) {
    struct Case {
        const char* what;
        QString command;
        bool preprocess;
        QString reason;
        QString stage;
        std::function<void(TVideoSource*)> mend;
        bool sameCommand;  // mended without changing the command: the pause is said to be over
    };
    const QString late = Home.Path() + "/bin/late-encoder";
    const QString notRunnable = WriteFile(Home.Path() + "/bin/not-runnable", "#!/bin/sh\n");
    const QString preprocessor = Home.Path() + "/bin/late-pre";
    const Case cases[] = {
        {"a missing encoder", late + " -i %IF% %OF%", false, late + " can not be found",
         "Transcoding", [&](TVideoSource*) { CopyingEncoder("late-encoder"); }, true},
        {"an encoder that can not run", notRunnable + " -i %IF% %OF%", false,
         notRunnable + " could not be started: Permission denied", "Transcoding",
         [&](TVideoSource* s) { s->Params.EncodeCmd = CopyingEncoder("runnable"); }, false},
        {"a missing preprocessor", CopyingEncoder("enc"), true,
         "Preprocessor " + preprocessor + " can not be found", "Preprocessing",
         [&](TVideoSource*) { WriteScript("late-pre", "cp \"$1\" \"$2\"\n"); }, true},
        {"a command the encoder refuses", "ffmpeg -y -i %IF% -c:v clipwagon-nosuch %OF%", false,
         "the encoder refused the command: Unknown encoder 'clipwagon-nosuch'", "Transcoding",
         [&](TVideoSource* s) { s->Params.EncodeCmd = "ffmpeg -y -i %IF% -c:v mpeg4 %OF%"; },
         false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++n;
        RemoveAllSources();
        TVideoSource* healthy = Source(QString("Healthy%1").arg(n), CopyingEncoder("copy"));
        TVideoSource* faulty = Source(QString("Faulty%1").arg(n), c.command);
        faulty->Params.PreProcEnabled = c.preprocess;
        faulty->Params.PreProcApp = preprocessor;
        faulty->Params.PreProcParam = "%IF% %OF%";
        Record(healthy, QString("Show-Good%1.mpg").arg(n));
        const QString bad = Record(faulty, QString("Show-Bad%1.mpg").arg(n));
        Log.clear();
        Engine->Rescan();
        ASSERT_EQ(Engine->Queue()->Count(), 2);
        Engine->SetTranscodingEnabled(true);

        const QString failed =
            c.stage + " failed: Show - Bad" + QString::number(n) + ": " + c.reason;
        ASSERT_TRUE(TickUntil([&] {
            return Log.contains(failed) &&
                   QFileInfo::exists(Output + QString("Show-Good%1{TV}.mp4").arg(n)) &&
                   Engine->State() == esIdle;
        })) << Log.join("\n").toStdString();
        EXPECT_TRUE(
            Log.contains("Transcoding paused: " + c.reason + " (tried again at the next rescan)"));
        EXPECT_TRUE(Engine->TranscodingEnabled());
        EXPECT_TRUE(Queued(bad));
        EXPECT_EQ(Attempts(bad), 0);
        EXPECT_EQ(Engine->StateText(), "Paused: " + c.reason);
        EXPECT_TRUE(Host.Messages.isEmpty()) << Host.Messages.join("\n").toStdString();

        // Nothing is tried again before the scheduled rescan.
        for (int i = 0; i < 5; ++i) {
            Clock.Advance(1000);
            Engine->Tick();
        }
        EXPECT_EQ(Log.filter(failed).size(), 1);

        // Still broken at the rescan: tried, and not told again.
        PassScheduledRescan();
        ASSERT_TRUE(TickUntil([&] { return Engine->State() == esIdle; }));
        EXPECT_EQ(Log.filter(failed).size(), 1);
        EXPECT_EQ(Attempts(bad), 0);

        c.mend(faulty);
        PassScheduledRescan();
        ASSERT_TRUE(TickUntil([&] {
            return QFileInfo::exists(Output + QString("Show-Bad%1{TV}.mp4").arg(n)) &&
                   Engine->State() == esIdle;
        })) << Log.join("\n").toStdString();
        EXPECT_EQ(Log.contains("Transcoding resumed (it was paused: " + c.reason + ")"),
                  c.sameCommand);
        EXPECT_EQ(Engine->StateText(), "Idle");
    }
}

// An output folder that is gone, read-only or full holds every job back, uncounted, until it is
// usable again; a missing one is never made again by a rescan and no feed is written into it.
TEST_F(EngineJobFailures, AnUnusableOutputFolderPausesEverything) {
    struct Case {
        const char* what;
        QString mountOptions;  // empty: the folder is taken away instead
        unsigned long mountFlags;
        QString reason;
        QString mendOptions;
    };
    // A whole MP4 of about 150 KB, more than the full disk below holds.
    const QString raw = "ffmpeg -y -i %IF% -c:v mpeg4 -q:v 1 -an -f mp4 %OF%";
    const Case cases[] = {
        {"missing", QString(), 0, "the output folder " + Output + " is missing", QString()},
        {"read-only", "size=64m", MS_RDONLY,
         "the output folder " + Output + " can not be written: Read-only file system", "size=64m"},
        {"full", "size=64k", 0, "the disk of the output folder " + Output + " is full",
         "size=256m"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++n;
        RemoveAllSources();
        TVideoSource* source = Source(QString("TV%1").arg(n), raw);
        const QString recording = source->Path + QString("Show-Ep%1.mpg").arg(n);
        ASSERT_TRUE(MakeClip(recording, 2, "640x480"));
        std::unique_ptr<TScratchMount> mount;
        if (c.mountOptions.isEmpty()) {
            ASSERT_TRUE(QDir(Output).removeRecursively());
        } else {
            mount = std::make_unique<TScratchMount>(Output, c.mountOptions, c.mountFlags);
            if (!mount->Mounted()) {
                GTEST_SKIP() << "this machine does not let the test mount a tmpfs";
            }
        }
        Log.clear();
        Engine->Rescan();
        Engine->SetTranscodingEnabled(true);

        if (c.mountOptions.isEmpty()) {
            EXPECT_TRUE(Log.contains("Transcoding paused: " + c.reason +
                                     "; it is made only when you choose an output folder"));
            EXPECT_EQ(Engine->Queue()->Count(), 0);
            for (int i = 0; i < 3; ++i) {
                PassScheduledRescan();
            }
            EXPECT_FALSE(QFileInfo::exists(Output));
        } else {
            ASSERT_TRUE(TickUntil([&] {
                return LogHas("Transcoding paused: ") && Engine->State() == esIdle;
            })) << Log.join("\n").toStdString();
            EXPECT_TRUE(Log.contains("Transcoding paused: " + c.reason +
                                     " (tried again at the next rescan)"))
                << Log.join("\n").toStdString();
            EXPECT_TRUE(Queued(recording));
            EXPECT_EQ(Attempts(recording), 0);
        }
        EXPECT_EQ(Engine->StateText(), "Paused: " + c.reason);
        EXPECT_TRUE(Engine->TranscodingEnabled());

        if (c.mountOptions.isEmpty()) {
            QDir().mkpath(Output);  // the share is mounted again
        } else {
            ASSERT_TRUE(mount->Remount(c.mendOptions, 0));
        }
        PassScheduledRescan();
        ASSERT_TRUE(TickUntil([&] {
            return QFileInfo::exists(Output + QString("Show-Ep%1{TV}.mp4").arg(n)) &&
                   Engine->State() == esIdle;
        })) << Log.join("\n").toStdString();
        EXPECT_EQ(Engine->StateText(), "Idle");
        mount.reset();
        QDir().mkpath(Output);
    }
}

// The watchdog counts the encoder's silence, not the time this program spent on its own work
// while the encoder ran (here a scheduled rescan of a slow share): what the encoder wrote
// meanwhile is read before the watchdog looks.
TEST_F(EngineJobFailures, TheWatchdogCountsOnlyTheChildsSilence) {
    TVideoSource* source = Source("TV", "ffmpeg -y -i %IF% -c:v mpeg4 %OF%");
    ASSERT_TRUE(MakeClip(source->Path + "Show-Ep.mpg", 2));
    Engine->Rescan();
    bool slowed = false;
    Engine->Events().OnListsChanged = [&] {
        if (Engine->State() == esTranscoding && !slowed) {
            slowed = true;
            QThread::msleep(1000);  // the encoder goes on meanwhile
            Clock.Advance(25000);
        }
    };

    // The clock follows real time, so the watchdog sees what a user's machine would.
    QElapsedTimer real;
    real.start();
    qint64 lastReal = 0;
    Engine->SetTranscodingEnabled(true);
    bool rescanDue = false;
    while (real.elapsed() < 60000 && (Mp4Files().isEmpty() || Engine->State() != esIdle)) {
        Clock.Advance(std::max<qint64>(1, real.elapsed() - lastReal));
        lastReal = real.elapsed();
        // The scheduled rescan falls due while the encoder runs.
        if (Engine->State() == esTranscoding && !rescanDue) {
            rescanDue = true;
            Engine->SetLastScanTick(Clock.TickMs() - Engine->Options().ScanIntervalMinutes * 60000 -
                                    1);
        }
        Engine->Tick();
        QThread::msleep(50);
    }
    EXPECT_TRUE(slowed);
    EXPECT_EQ(Mp4Files(), QStringList{"Show-Ep{TV}.mp4"}) << Log.join("\n").toStdString();
    EXPECT_FALSE(LogHas("Transcoding aborted"));
    Engine->Events().OnListsChanged = nullptr;
}

// A preprocessor that hangs silent, or that runs on past its time limit, is stopped and its job
// fails against the recording; transcoding goes on.
TEST_F(EngineJobFailures, AHungPreprocessorIsStopped) {
    struct Case {
        const char* what;
        QByteArray body;
        qint64 limitMinutes;
        qint64 stepMs;
        QString log;
    };
    const Case cases[] = {
        {"silent", "exec sleep 600\n", 240, 30000,
         "Preprocessing aborted due to lack of communication from the preprocessor"},
        {"past its time limit", "while :; do printf '  1%%\\n'; sleep 0.05; done\n", 1, 5000,
         "Preprocessing failed: Show - Ep2: the preprocessor ran longer than its time limit of "
         "1min"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++n;
        Engine->EditOptions().PreprocessorTimeLimit = c.limitMinutes;
        RemoveAllSources();
        TVideoSource* source = Source(QString("TV%1").arg(n), CopyingEncoder("copy"));
        source->Params.PreProcEnabled = true;
        source->Params.PreProcApp = WriteScript(QString("pre%1").arg(n), c.body);
        const QString recording = Record(source, QString("Show-Ep%1.mpg").arg(n));
        Engine->Rescan();
        Log.clear();
        Engine->SetTranscodingEnabled(true);
        ASSERT_TRUE(TickUntil([&] { return Engine->State() == esPreprocessing; }, 10));
        const pid_t child = Engine->RunningJob()->Runner().m_pid;

        // Steps a user's machine would take over the next minutes; the stand-in keeps writing.
        ASSERT_TRUE(TickUntil([&] { return Engine->State() == esIdle; }, c.stepMs))
            << Log.join("\n").toStdString();
        EXPECT_TRUE(Log.contains(c.log)) << Log.join("\n").toStdString();
        EXPECT_EQ(Attempts(recording), 1);
        EXPECT_TRUE(Engine->TranscodingEnabled());
        EXPECT_TRUE(TickUntil([&] { return kill(child, 0) != 0; }));
        EXPECT_TRUE(Log.filter("Transcoding started: ").isEmpty());
    }
}

// Mending a source's command gives its recordings a fresh start, even those given up on.
TEST_F(EngineJobFailures, ChangingTheCommandClearsTheRecordingsFailures) {
    TVideoSource* source = Source("TV", WriteScript("broken", "exit 1\n") + " -i %IF% %OF%");
    const QString recording = Record(source, "Show-Ep.mpg");
    Engine->SetTranscodingEnabled(true);
    for (int attempt = 1; attempt <= TFailureRecord::MaxAttempts; ++attempt) {
        Clock.Advance(TFailureRecord::RetryDelayMs + 1000);
        Engine->Rescan();
        ASSERT_TRUE(
            TickUntil([&] { return Attempts(recording) == attempt && Engine->State() == esIdle; }));
    }
    Clock.Advance(TFailureRecord::RetryDelayMs + 1000);
    Engine->Rescan();
    ASSERT_FALSE(Queued(recording));

    source->Params.EncodeCmd = CopyingEncoder("mended");
    Engine->Rescan();
    EXPECT_TRUE(Queued(recording));
    EXPECT_EQ(Attempts(recording), 0);
    ASSERT_TRUE(TickUntil([&] { return !Mp4Files().isEmpty() && Engine->State() == esIdle; }));
}

// The failed list, and a retry from it, also while the record is changed by another program
// (`clipwagon failed retry` while Clipwagon runs).
TEST_F(EngineJobFailures, GivenUpRecordingsAreListedAndRetried) {
    TVideoSource* source =
        Source("TV", WriteScript("broken", "echo 'no luck'\nexit 1\n") + " -i %IF% %OF%");
    const QString kept = Record(source, "Show-Kept.mpg");
    const QString gone = Record(source, "Show-Gone.mpg");
    Engine->SetTranscodingEnabled(true);
    for (int round = 0; round < 2 * TFailureRecord::MaxAttempts; ++round) {
        Clock.Advance(TFailureRecord::RetryDelayMs + 1000);
        Engine->Rescan();
        ASSERT_TRUE(TickUntil([&] { return Engine->State() == esIdle; }));
    }
    ASSERT_EQ(Attempts(kept), TFailureRecord::MaxAttempts);
    ASSERT_EQ(Attempts(gone), TFailureRecord::MaxAttempts);
    QFile::remove(gone);

    const QList<TFailedRecording> failed = Engine->FailedRecordings();
    ASSERT_EQ(failed.size(), 1);  // the recording that is gone is dropped
    EXPECT_EQ(failed[0].Path, kept);
    EXPECT_EQ(failed[0].Attempts, TFailureRecord::MaxAttempts);
    EXPECT_EQ(failed[0].Reason, "no luck");  // its last line, which says more than its exit code
    EXPECT_EQ(failed[0].LastLines, QStringList{"no luck"});
    EXPECT_TRUE(failed[0].LastFailure.isValid());

    // Another program changes the record; the engine reads it at its next rescan.
    TFailureRecord other;
    other.UseFile(Engine->DataFolder() + "failed.json");
    EXPECT_EQ(other.Retry({kept}), QStringList{kept});
    Engine->Rescan();
    EXPECT_TRUE(Queued(kept));
    EXPECT_TRUE(Engine->FailedRecordings().isEmpty());

    // And the engine's own retry; the tries count on from the ones before.
    ASSERT_TRUE(TickUntil([&] {
        return Attempts(kept) == TFailureRecord::MaxAttempts + 1 && Engine->State() == esIdle;
    }));
    EXPECT_EQ(Engine->FailedRecordings().size(), 1);
    EXPECT_EQ(Engine->RetryFailedRecordings({}), QStringList{kept});
    EXPECT_TRUE(Queued(kept));
}

namespace {

// A busy loop at normal priority on the CPU the calling thread runs on, until the object goes.
class TCpuHog {
  public:
    TCpuHog() : FPid(fork()) {
        if (FPid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a test that crashed
            for (;;) {
            }
        }
    }
    ~TCpuHog() {
        kill(FPid, SIGKILL);
        waitpid(FPid, nullptr, 0);
    }

  private:
    pid_t FPid;
};

// Keeps this thread, and the children started meanwhile, on one CPU until the object goes.
class TOneCpu {
  public:
    TOneCpu() {
        sched_getaffinity(0, sizeof(FBefore), &FBefore);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        sched_setaffinity(0, sizeof(one), &one);
    }
    ~TOneCpu() { sched_setaffinity(0, sizeof(FBefore), &FBefore); }

  private:
    cpu_set_t FBefore;
};

// Whether the running job's child is asleep in the program named sleep.
bool AsleepInSleep(const TTranscodeJob* job) {
    if (!job) {
        return false;
    }
    QFile stat(QString("/proc/%1/stat").arg(job->Runner().m_pid));
    return stat.open(QIODevice::ReadOnly) && stat.readAll().contains("(sleep) S");
}

}  // namespace

// An encoder at idle priority that a busy machine gives no CPU writes nothing for a long time; it
// has not hung and is left to run. One that waits on something that never comes is stopped.
TEST_F(EngineJobFailures, AnEncoderStarvedOfCpuIsNotTakenForHung) {
    struct Case {
        const char* what;
        QByteArray encoder;
        bool busyMachine;
        bool stopped;
    };
    int n = 0;
    for (const Case& c : {Case{"starved", "while :; do :; done\n", true, false},
                          Case{"hung", "exec sleep 1000\n", false, true}}) {
        SCOPED_TRACE(c.what);
        const QString encoder = WriteScript(QString("encoder%1").arg(++n), c.encoder);
        TVideoSource* source = Source(QString("TV%1").arg(n), encoder + " -i %IF% %OF%");
        Record(source, "Show-Ep.mpg");
        Engine->Rescan();
        Engine->SetTranscodingEnabled(true);
        std::optional<TOneCpu> pinned;
        std::optional<TCpuHog> hog;
        if (c.busyMachine) {
            pinned.emplace();  // the encoder starts on the hog's CPU
            hog.emplace();
        }
        // The hung encoder must be past its start, however busy this machine is: its start
        // needs the CPU too.
        ASSERT_TRUE(TickUntil([&] {
            return Engine->State() == esTranscoding &&
                   (c.busyMachine || AsleepInSleep(Engine->RunningJob()));
        }));
        pinned.reset();
        // Two polls over a second apart (the starvation is judged over a second at least),
        // between which the clock jumps past the watchdog's limit.
        Engine->Tick();
        QThread::msleep(1100);
        Clock.Advance(25000);
        const bool stopped =
            TickUntil([&] { return LogHas("Transcoding aborted due to lack of communication"); },
                      RealTimeStepMs, 3000);
        EXPECT_EQ(stopped, c.stopped) << Log.join("\n").toStdString();
        hog.reset();
        Engine->AbortJob();
        source->Enabled = false;
        Log.clear();
    }
}

// With Slurm, srun's words decide whose failure it was, over srun's exit status and the watchdog;
// only the user's abort comes first. A time limit is the recording's: it is too long for it.
TEST(OutcomeOfChildTest, TheClustersWordsDecideWhoseFailureItIs) {
    struct TCase {
        const char* Name;
        TChildEnd End;
        TJobEnd Expected;
        TFault Fault;
    };
    TChildEnd cleanExit;
    cleanExit.Exited = true;
    cleanExit.OutputSize = 1000;
    TChildEnd nodeFailed = cleanExit;
    nodeFailed.ClusterFault = "the node running the job failed";
    TChildEnd silentAfterFault = nodeFailed;
    silentAfterFault.StoppedBy = TStopReason::Silence;
    TChildEnd abortedAfterFault = nodeFailed;
    abortedAfterFault.StoppedBy = TStopReason::User;
    TChildEnd timeLimit = cleanExit;
    timeLimit.ExitCode = 143;
    timeLimit.ClusterTimeLimit = true;
    const TCase cases[] = {
        {"clean exit", cleanExit, TJobEnd::Succeeded, TFault::None},
        {"node failure, status 0", nodeFailed, TJobEnd::Failed, TFault::Cluster},
        {"silent after a node failure", silentAfterFault, TJobEnd::Failed, TFault::Cluster},
        {"aborted", abortedAfterFault, TJobEnd::Aborted, TFault::None},
        {"time limit", timeLimit, TJobEnd::Failed, TFault::Recording},
    };
    for (const TCase& c : cases) {
        const TJobOutcome outcome = OutcomeOfChild(TJobStage::Transcoding, c.End);
        EXPECT_EQ(outcome.End, c.Expected) << c.Name;
        EXPECT_EQ(outcome.Fault, c.Fault) << c.Name;
    }
    EXPECT_EQ(OutcomeOfChild(TJobStage::Transcoding, timeLimit).Reason,
              "the Slurm job reached its time limit (--time in SlurmOptions)");
    EXPECT_TRUE(OutcomeOfChild(TJobStage::Transcoding, timeLimit).CountsAgainstRecording());
    EXPECT_FALSE(OutcomeOfChild(TJobStage::Transcoding, nodeFailed).CountsAgainstRecording());
}

// The reason a failed transcode gives is the encoder's last line that says what went wrong, not
// its progress, its closing words or the path it names anyway.
TEST(LastErrorLineTest, IsTheLastLineThatTellsTheError) {
    const struct {
        const char* Name;
        QStringList Lines;
        QString Expected;
    } cases[] = {
        {"unreadable input",
         {"Input #0, mpegts, from '/rec/Show.ts':",
          "/rec/Show: Part 2.ts: Invalid data found when processing input"},
         "Invalid data found when processing input"},
        {"a part's prefix, then ffmpeg's closing words",
         {"frame=  10 fps=0.0 q=0.0 size=0kB time=00:00:00.40",
          "[libx264 @ 0x55d0c8a0e1c0] height not divisible by 2 (321x241)",
          "Conversion failed!"},
         "height not divisible by 2 (321x241)"},
        {"progress only", {"frame=  10 fps=0.0", "size=  1kB time=00:00:01.00"}, QString()},
        {"nothing", {}, QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LastErrorLine(c.Lines), c.Expected) << c.Name;
    }
}
