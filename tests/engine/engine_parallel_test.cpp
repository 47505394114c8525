// Several jobs at once, on this machine and on a real one-node Slurm cluster, with the real
// encoder.

#include <signal.h>
#include <unistd.h>

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include "engine_fixture.h"
#include "process/slurm.h"
#include "settings/settings_store.h"
#include "support/slurm_cluster.h"

using namespace engine_test;

namespace {

class EngineParallel : public TEngineTest {
  protected:
    void SetUp() override {
        TEngineTest::SetUp();
        Engine->EditOptions().MaxParallelJobs = 2;
    }

    // A source whose recordings the real encoder turns into small H.264 files; a slow one reads
    // its input no faster than it plays, so that its jobs are still running when the test acts.
    TVideoSource* AddEncodingSource(const QString& name, bool slow = false) {
        TVideoSource* source = AddSource(name, QString());
        source->Params.Codec = 1;
        source->Params.Quality = 0;
        source->BuildEncodeCmd();
        if (slow) {
            source->Params.EncodeCmd.replace("-i ", "-re -i ");
            source->Params.UseAltScheme = true;
        }
        return source;
    }

    // The recordings named in the log's start lines, in the order the jobs started.
    QStringList StartedRecordings() const {
        static const QRegularExpression input("-i \"?([^\" ]+)");
        QStringList started;
        for (const QString& line : Log.filter("Transcoding started: ")) {
            started << QFileInfo(input.match(line).captured(1)).fileName();
        }
        return started;
    }

    void SetShow(const QString& name, int quota) {
        WriteIntSetting("Shows/" + name, "Quota", quota);
        WriteBoolSetting("Shows/" + name, "KeepAll", false);
    }

    bool Exists(const QString& path) const { return QFileInfo::exists(path); }

    // Steps the engine until done() with the clock following real time, so that the stall
    // watchdog sees what a user's machine would, however busy this one is.
    bool RunUntil(const std::function<bool()>& done, int realMs = 180000) {
        QElapsedTimer real;
        real.start();
        qint64 last = 0;
        while (real.elapsed() < realMs) {
            Clock.Advance(std::max<qint64>(1, real.elapsed() - last));
            last = real.elapsed();
            Engine->Tick();
            if (done()) {
                return true;
            }
            QThread::msleep(50);
        }
        return false;
    }

    // Two minute-long recordings, transcoded at once: steps until both jobs write their partial
    // files (listed in partials) and ready() holds. False when the recordings could not be made
    // or that did not happen in time.
    bool StartTwoLongJobs(
        QStringList* partials, const std::function<bool()>& ready = [] { return true; }) {
        TVideoSource* source = AddEncodingSource("Recorder", true);
        for (const char* name : {"Show-One.mpg", "Show-Two.mpg"}) {
            if (!MakeClip(source->Path + name, 60)) {
                return false;
            }
        }
        Engine->Rescan();
        Engine->SetTranscodingEnabled(true);
        return RunUntil([&] {
            partials->clear();
            for (const auto& job : Engine->Jobs().Running()) {
                if (Exists(job->PartialFileName)) {
                    *partials << job->PartialFileName;
                }
            }
            return partials->size() == 2 && ready();
        });
    }
};

}  // namespace

// Two jobs run side by side: the second starts before the first has finished, the newest
// recording goes first, and each recording is published once.
TEST_F(EngineParallel, TwoJobsRunAtOnceNewestFirstAndEachIsPublishedOnce) {
    TVideoSource* source = AddEncodingSource("Recorder");
    for (const char* name : {"Oldest-One.mpg", "Middle-Two.mpg", "Newest-Three.mpg"}) {
        ASSERT_TRUE(MakeClip(source->Path + name, 2));
    }
    Engine->Rescan();
    Engine->SetTranscodingEnabled(true);
    ASSERT_TRUE(RunUntil([&] { return Mp4Files().size() == 3 && Engine->Jobs().Empty(); }))
        << Log.join("\n").toStdString();

    EXPECT_EQ(StartedRecordings(),
              (QStringList{"Newest-Three.mpg", "Middle-Two.mpg", "Oldest-One.mpg"}));
    // Both first jobs had started before either finished.
    const qsizetype secondStart = Log.indexOf(Log.filter("Transcoding started: ").value(1));
    const qsizetype firstFinish =
        Log.indexOf(Log.filter("Transcoding finished successfully").value(0));
    EXPECT_LT(secondStart, firstFinish) << Log.join("\n").toStdString();
    EXPECT_EQ(Mp4Files(),
              (QStringList{"Middle-Two{TV}.mp4", "Newest-Three{TV}.mp4", "Oldest-One{TV}.mp4"}));
    EXPECT_EQ(Log.filter("Transcoding finished successfully").size(), 3);
    EXPECT_EQ(Published.size(), 3);
    EXPECT_EQ(Engine->RecentActivity().Count(), 3);
    EXPECT_TRUE(QDir(Engine->PartialOutputFolder()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(Engine->State(), esIdle);
}

// An abort stops every running job and removes each one's partial file.
TEST_F(EngineParallel, AbortEndsEveryJobAndRemovesTheirPartialFiles) {
    QStringList partials;
    ASSERT_TRUE(StartTwoLongJobs(&partials)) << Log.join("\n").toStdString();
    std::vector<pid_t> encoders;
    for (const auto& job : Engine->Jobs().Running()) {
        encoders.push_back(job->Runner().m_pid);
    }

    Engine->AbortJob();
    EXPECT_TRUE(Engine->Jobs().Empty());
    // Both encoders end and are reaped by the steps after the abort.
    EXPECT_TRUE(RunUntil([&] {
        return std::none_of(encoders.begin(), encoders.end(),
                            [](pid_t pid) { return kill(pid, 0) == 0; });
    }));
    for (const QString& partial : partials) {
        EXPECT_FALSE(Exists(partial)) << partial.toStdString();
    }
    EXPECT_EQ(Log.filter("Transcoding aborted").size(), 2);
    EXPECT_FALSE(Engine->TranscodingEnabled());
    EXPECT_EQ(Engine->State(), esIdle);
    EXPECT_TRUE(Mp4Files().isEmpty());
    EXPECT_EQ(Engine->RecentActivity().Count(), 0);
}

// A running job counts against its show's quota like a queued video: when another job's end
// rebuilds the queue, a newer episode of a show whose quota the running job fills stays out.
TEST_F(EngineParallel, RunningJobsCountAgainstTheirShowsQuota) {
    Engine->EditOptions().ManageEpisodes = true;
    SetShow("Slow", 1);
    SetShow("Quick", 1);
    TVideoSource* slow = AddEncodingSource("SlowRecorder", true);
    TVideoSource* quick = AddEncodingSource("QuickRecorder");
    ASSERT_TRUE(MakeClip(slow->Path + "Slow-First.mpg", 60));
    ASSERT_TRUE(MakeClip(quick->Path + "Quick-Only.mpg", 1));
    Engine->Rescan();
    Engine->SetTranscodingEnabled(true);
    ASSERT_TRUE(RunUntil([&] { return Engine->Jobs().Count() == 2; }));
    ASSERT_TRUE(MakeClip(slow->Path + "Slow-Second.mpg", 1));

    ASSERT_TRUE(RunUntil([&] { return Mp4Files().contains("Quick-Only{TV}.mp4"); }))
        << Log.join("\n").toStdString();
    // The rebuild after the quick job's end saw the new episode and kept it out.
    ASSERT_EQ(Engine->Jobs().Count(), 1u);
    EXPECT_EQ(Engine->Jobs().First()->Video()->EpisodeName, "First");
    EXPECT_EQ(Engine->Queue()->Count(), 0);
    Engine->AbortJob();
}

namespace {

class EngineOnSlurm : public EngineParallel {
  protected:
    void SetUp() override {
        if (const QString why = TSlurmCluster::Unavailable(); !why.isEmpty()) {
            GTEST_SKIP() << why.toStdString();
        }
        EngineParallel::SetUp();
        QString error;
        ASSERT_TRUE(Cluster.Start(&error)) << error.toStdString();
        Engine->EditOptions().JobRunner = TJobRunnerKind::Slurm;
    }

    // The names of this user's Slurm jobs that run now.
    QStringList RunningSlurmJobs() const {
        QStringList names;
        for (const QString& line : Cluster.Jobs()) {
            if (line.section('|', 1, 1) == "RUNNING") {
                names << line.section('|', 0, 0);
            }
        }
        return names;
    }

    TSlurmCluster Cluster;
};

QString ShortHostName() {
    char name[256] = {};
    gethostname(name, sizeof(name) - 1);
    return QString::fromLocal8Bit(name).section('.', 0, 0);
}

}  // namespace

// Three recordings through srun, two at a time: squeue names each one's job while it runs, the
// status knows the node, and all three are published.
TEST_F(EngineOnSlurm, ThreeRecordingsTwoAtOnceArePublishedAndSqueueNamesTheirJobs) {
    TVideoSource* source = AddEncodingSource("Recorder", true);
    QStringList expectedNames;
    for (const char* name : {"Show-One.mpg", "Show-Two.mpg", "Show-Three.mpg"}) {
        ASSERT_TRUE(MakeClip(source->Path + name, 4));
        expectedNames << Slurm::JobName(source->Path + name);
    }
    Engine->Rescan();
    Engine->SetTranscodingEnabled(true);
    QSet<QString> seen;
    qsizetype mostAtOnce = 0;
    QSet<QString> nodes;
    QElapsedTimer sinceQuery;
    ASSERT_TRUE(RunUntil([&] {
        for (const auto& job : Engine->Jobs().Running()) {
            if (!job->Slurm.Node.isEmpty()) {
                nodes.insert(job->Slurm.Node);
            }
        }
        if (!sinceQuery.isValid() || sinceQuery.elapsed() > 300) {
            sinceQuery.start();
            const QStringList running = RunningSlurmJobs();
            mostAtOnce = std::max(mostAtOnce, running.size());
            for (const QString& name : running) {
                seen.insert(name);
            }
        }
        return Mp4Files().size() == 3 && Engine->Jobs().Empty();
    })) << Log.join("\n").toStdString()
        << Cluster.Logs().toStdString();

    EXPECT_EQ(seen, QSet<QString>(expectedNames.begin(), expectedNames.end()));
    EXPECT_EQ(mostAtOnce, 2);
    EXPECT_EQ(nodes, QSet<QString>{ShortHostName()});
    EXPECT_EQ(Log.filter("Transcoding started: srun \"--job-name=clipwagon: ").size(), 3)
        << Log.join("\n").toStdString();
    EXPECT_EQ(Log.filter("Transcoding finished successfully").size(), 3);
    EXPECT_TRUE(QDir(Engine->PartialOutputFolder()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(RunUntil([&] { return Cluster.Jobs().isEmpty(); }, 60000))
        << Cluster.Jobs().join('\n').toStdString();
}

// An abort stops both running steps; Slurm is left with no job of ours, and no partial file stays.
TEST_F(EngineOnSlurm, AbortLeavesNoJobInTheQueue) {
    QStringList partials;
    ASSERT_TRUE(StartTwoLongJobs(&partials, [&] { return RunningSlurmJobs().size() == 2; }))
        << Log.join("\n").toStdString() << Cluster.Logs().toStdString();

    Engine->AbortJob();
    EXPECT_TRUE(Engine->Jobs().Empty());
    EXPECT_EQ(Log.filter("Transcoding aborted").size(), 2);
    EXPECT_TRUE(RunUntil([&] { return Cluster.Jobs().isEmpty(); }, 60000))
        << Cluster.Jobs().join('\n').toStdString();
    for (const QString& partial : partials) {
        EXPECT_FALSE(Exists(partial)) << partial.toStdString();
    }
    EXPECT_TRUE(Mp4Files().isEmpty());
}

// The cluster failing under a job is no fault of its recording: the Slurm jobs wait, nothing is
// counted against the recording, and it is published soon after the cluster is back.
namespace {

class EngineOnFailingSlurm : public EngineOnSlurm {
  protected:
    // Queues one recording for the cluster; a slow one is encoded no faster than it plays.
    void QueueOne(bool slow = false, double seconds = 2) {
        TVideoSource* source = AddEncodingSource("Recorder", slow);
        Recording = source->Path + "Show-One.mpg";
        ASSERT_TRUE(MakeClip(Recording, seconds));
        Engine->Rescan();
        Engine->SetTranscodingEnabled(true);
    }

    // Runs until the jobs wait for the cluster for reason, and checks what that shows.
    void ExpectWaitFor(const QString& reason) {
        const QString waiting = "Waiting for the Slurm cluster: " + reason;
        ASSERT_TRUE(RunUntil([&] { return Log.contains(waiting); }, 100000))
            << Log.join("\n").toStdString() << Cluster.Logs().toStdString();
        EXPECT_TRUE(Engine->WaitReasons().contains(waiting));
        EXPECT_TRUE(Log.filter("Transcoding failed").isEmpty()) << Log.join("\n").toStdString();
        EXPECT_EQ(Engine->FailureRecord()->Attempts(Recording), 0);
    }

    // Runs until the recording is published once the cluster is back.
    void ExpectPublished() {
        ASSERT_TRUE(RunUntil([&] { return Mp4Files().size() == 1 && Engine->Jobs().Empty(); }))
            << Log.join("\n").toStdString() << Cluster.Logs().toStdString();
        EXPECT_TRUE(Log.contains("Slurm cluster back")) << Log.join("\n").toStdString();
        EXPECT_EQ(Engine->FailureRecord()->Attempts(Recording), 0);
        EXPECT_TRUE(Engine->WaitReasons().isEmpty());
    }

    QString Recording;
};

}  // namespace

TEST_F(EngineOnFailingSlurm, AStoppedControllerPausesTheJobsUntilItIsBack) {
    ASSERT_TRUE(Cluster.StopDaemon("slurmctld"));
    QueueOne();
    ExpectWaitFor("the controller can not be contacted");
    ASSERT_TRUE(Cluster.StartDaemon("slurmctld"));
    ExpectPublished();
}

// slurmd killed under a running job and its node taken for dead by the controller: srun says
// "Node failure" and ends with status 0, leaving a broken file behind.
TEST_F(EngineOnFailingSlurm, ANodeThatFailsUnderAJobPausesTheJobsUntilItIsBack) {
    QueueOne(true, 8);
    ASSERT_TRUE(RunUntil([&] { return RunningSlurmJobs().size() == 1; }))
        << Log.join("\n").toStdString() << Cluster.Logs().toStdString();
    ASSERT_TRUE(Cluster.StopDaemon("slurmd", true));
    ASSERT_EQ(RunProgram("scontrol", {"update", "NodeName=" + ShortHostName(), "State=DOWN",
                                      "Reason=clipwagon test"}),
              0);
    ExpectWaitFor("the node running the job failed");
    ASSERT_TRUE(Cluster.StartDaemon("slurmd"));
    ExpectPublished();
}

TEST_F(EngineOnFailingSlurm, AMissingSrunIsNamedAndCountsNothing) {
    // A PATH with the encoder and without srun.
    const QString bin = Home.MakeFolder("bin");
    for (const char* program : {"ffmpeg", "ffprobe"}) {
        ASSERT_TRUE(
            QFile::link(QStandardPaths::findExecutable(program), bin + QLatin1String(program)));
    }
    struct TRestorePath {
        QByteArray Path = qgetenv("PATH");
        ~TRestorePath() { qputenv("PATH", Path); }
    } restore;
    qputenv("PATH", bin.toLocal8Bit());
    QueueOne();
    ExpectWaitFor("srun can not be found");
    qputenv("PATH", restore.Path);
    ExpectPublished();
}

// A job too long for its Slurm time limit is the recording's fault: the limit is named so that the
// user knows what to change, and the failure counts. Slurm's limits are whole minutes and its
// controller looks at them every half minute, so this takes one to two minutes.
TEST_F(EngineOnFailingSlurm, ATimeLimitReachedIsNamedAndCountsAgainstTheRecording) {
    Engine->EditOptions().SlurmOptions = "--time=1";
    QueueOne(true, 240);
    const QString failed = "Transcoding failed: Show - One: " + Slurm::TimeLimitText();
    ASSERT_TRUE(RunUntil([&] { return Log.contains(failed); }, 240000))
        << Log.join("\n").toStdString() << Cluster.Logs().toStdString();
    EXPECT_EQ(Engine->FailureRecord()->Attempts(Recording), 1);
    EXPECT_TRUE(Log.filter(ClusterWaitText).isEmpty()) << Log.join("\n").toStdString();
    EXPECT_TRUE(Mp4Files().isEmpty());
    EXPECT_TRUE(QDir(Engine->PartialOutputFolder()).entryList(QDir::Files).isEmpty());
}

// A job waiting for the node that another job holds is not a silent child: however far the clock
// passes the watchdog's limit meanwhile, the job waits, and it runs once the node is free.
TEST_F(EngineOnFailingSlurm, AJobWaitingForTheNodeIsLeftByTheWatchdog) {
    QProcess blocker;
    blocker.start("srun", {"--job-name=blocker", "--exclusive", "sleep", "600"});
    ASSERT_TRUE(RunUntil([&] { return RunningSlurmJobs().contains("blocker"); }, 60000))
        << Cluster.Logs().toStdString();
    QueueOne();
    ASSERT_TRUE(RunUntil([&] {
        return Engine->Jobs().Count() == 1 && Engine->Jobs().First()->Slurm.WaitingForResources;
    })) << Log.join("\n").toStdString();

    // Ten steps, each twice the encoder's silence limit on.
    for (int step = 0; step < 10; ++step) {
        Clock.Advance(40000);
        Engine->Tick();
        QThread::msleep(50);
    }
    ASSERT_EQ(Engine->Jobs().Count(), 1u) << Log.join("\n").toStdString();
    EXPECT_TRUE(Engine->Jobs().First()->Slurm.WaitingForResources);
    EXPECT_TRUE(Log.filter("lack of communication").isEmpty()) << Log.join("\n").toStdString();

    ASSERT_EQ(RunProgram("scancel", {"--me", "--name=blocker"}), 0);
    blocker.waitForFinished(60000);
    ASSERT_TRUE(RunUntil([&] { return Mp4Files().size() == 1 && Engine->Jobs().Empty(); }))
        << Log.join("\n").toStdString() << Cluster.Logs().toStdString();
    EXPECT_EQ(Engine->FailureRecord()->Attempts(Recording), 0);
}
