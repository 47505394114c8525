// srun's command line, cancelling by name and finding the node, on a real one-node cluster.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QThread>

#include "process/child_process.h"
#include "process/slurm.h"
#include "support/slurm_cluster.h"
#include "support/test_support.h"

namespace {

// Generous: the machine may be busy with builds and other tests.
constexpr int DeadlineMs = 60000;

template <typename t_condition>
bool Eventually(t_condition condition) {
    const QDeadlineTimer deadline(DeadlineMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(50);
    }
    return true;
}

QString ShortHostName() {
    char name[256] = {};
    gethostname(name, sizeof(name) - 1);
    return QString::fromLocal8Bit(name).section('.', 0, 0);
}

QString Query(const QString& jobName) {
    const QStringList command = Slurm::QueryCommand(jobName);
    QString output;
    RunProgram(command.first(), command.mid(1), &output);
    return output;
}

void Cancel(const QString& jobName) {
    const QStringList command = Slurm::CancelCommand(jobName);
    RunProgram(command.first(), command.mid(1));
}

class SlurmTest : public testing::Test {
  protected:
    void SetUp() override {
        if (const QString why = TSlurmCluster::Unavailable(); !why.isEmpty()) {
            GTEST_SKIP() << why.toStdString();
        }
        QString error;
        ASSERT_TRUE(FCluster.Start(&error)) << error.toStdString();
    }

    // Starts command through srun as job name, the way a stage's child is started.
    void Launch(TChildProcess& runner, const QString& name, const QString& options,
                const QStringList& command) {
        runner.m_arguments = Slurm::StepCommand(name, options, command);
        ASSERT_TRUE(runner.f_create_pipes());
        ASSERT_TRUE(runner.f_create_process()) << runner.m_error_text.toStdString();
    }

    QString ReadToEnd(TChildProcess& runner) {
        EXPECT_TRUE(Eventually([&] {
            runner.do_read_available();
            return !runner.f_process_active();
        }));
        runner.do_read_available();
        return QString::fromLocal8Bit(runner.m_output);
    }

    TSlurmCluster FCluster;
};

TEST(SlurmCommandTest, StepCommandKeepsEveryWordAsGiven) {
    EXPECT_EQ(Slurm::StepCommand("clipwagon: a b.ts", "--partition=video  --comment=\"x y\"",
                                 {"/usr/bin/ffmpeg", "-i", "a b.ts; rm -rf ~"}),
              (QStringList{"srun", "--job-name=clipwagon: a b.ts", "--partition=video",
                           "--comment=x y", "--", "/usr/bin/ffmpeg", "-i", "a b.ts; rm -rf ~"}));
    EXPECT_EQ(Slurm::JobName("/rec/News\n2026.ts"), "clipwagon: News 2026.ts");
}

TEST(SlurmCommandTest, SrunsWaitingLinesTellWhetherTheJobWaits) {
    EXPECT_TRUE(Slurm::WaitingAfter("srun: job 13 queued and waiting for resources\n", false));
    EXPECT_FALSE(Slurm::WaitingAfter("srun: job 13 has been allocated resources\n", true));
    EXPECT_FALSE(Slurm::WaitingAfter(
        "srun: job 13 queued and waiting for resources\nsrun: job 13 has been allocated "
        "resources\n",
        false));
    EXPECT_TRUE(Slurm::WaitingAfter("frame= 12 time=00:00:01.00 bitrate=1k\n", true));
    EXPECT_EQ(Slurm::NodeFromQuery("PENDING|\nRUNNING|node7\n"), "node7");
    EXPECT_EQ(Slurm::NodeFromQuery("PENDING|(Resources)\n"), "");
}

// srun's and slurmstepd's own words tell the cluster's failures from the program's; a line of
// the program's own never does, whatever it says.
TEST(SlurmCommandTest, SrunsWordsTellTheClustersFailures) {
    struct TCase {
        const char* Output;
        const char* Fault;
        bool TimeLimit;
    };
    const TCase cases[] = {
        {"srun: error: Unable to allocate resources: Unable to contact slurm controller (connect "
         "failure)\n",
         "the controller can not be contacted", false},
        {"srun: error: Unable to allocate resources: Requested node configuration is not "
         "available\n",
         "the job could not be allocated: Requested node configuration is not available", false},
        {"frame= 10\nsrun: error: Node failure on vm\nsrun: Job step aborted: Waiting up to 32 "
         "seconds for job step to finish.\n",
         "the node running the job failed", false},
        {"srun: Job step aborted: Waiting up to 32 seconds for job step to finish.\n",
         "the job step was aborted", false},
        {"slurmstepd: error: *** STEP 12.0 ON vm CANCELLED AT 2026-12-14T05:00:00 ***\n",
         "the job was cancelled", false},
        {"slurmstepd: error: *** JOB 12 ON vm CANCELLED AT 2026-12-14T05:00:00 DUE TO "
         "PREEMPTION ***\n",
         "the job was preempted", false},
        {"srun: error: Munge encode failed: Failed to access \"/run/munge/munge.socket.2\"\n",
         "the cluster's authentication (munge) failed", false},
        {"srun: Job step aborted: Waiting up to 32 seconds for job step to finish.\nslurmstepd: "
         "error: *** STEP 12.0 ON vm CANCELLED AT 2026-12-14T05:00:00 DUE TO TIME LIMIT ***\n",
         "", true},
        {"[mp4 @ 0x5599] Node failure: Job step aborted, CANCELLED AT noon ***\n", "", false},
        {"frame= 25 fps=0.0 q=-1.0 Lsize= 100kB time=00:00:01.00\n", "", false},
    };
    for (const TCase& c : cases) {
        const Slurm::TJobEnd end = Slurm::JobEndIn(c.Output);
        EXPECT_EQ(end.Fault, c.Fault) << c.Output;
        EXPECT_EQ(end.TimeLimit, c.TimeLimit) << c.Output;
    }
    // The cause outranks its consequences when they come first, in an earlier piece of output.
    EXPECT_TRUE(Slurm::NearerCause("the node running the job failed", "the job step was aborted"));
    EXPECT_FALSE(Slurm::NearerCause("the job step was aborted", "the node running the job failed"));
    EXPECT_TRUE(Slurm::NearerCause("the job could not be allocated: x", ""));
    EXPECT_FALSE(Slurm::NearerCause("", "the job was cancelled"));
}

// The program runs on the node with its words as given, its output comes back through srun,
// and its exit status is srun's.
TEST_F(SlurmTest, StepRunsTheProgramWithItsWordsOutputAndExitStatus) {
    TChildProcess runner("srun");
    Launch(runner, "clipwagon: words", "--export=ALL,PROBE=\"two  words\"",
           {"/bin/sh", "-c", "printf '[%s]' \"$PROBE\" \"$1\"; exit 3", "sh", "a;b $c"});
    // srun adds its own line about the exit status, before or after the program's output: the
    // two come through different pipes on the node.
    const QString output = ReadToEnd(runner);
    EXPECT_TRUE(output.contains(QRegularExpression("(^|\n)\\[two  words\\]\\[a;b \\$c\\]")))
        << output.toStdString();
    EXPECT_TRUE(runner.m_exited);
    EXPECT_EQ(runner.m_exit_code, 3);
}

// squeue knows the running job by its name and tells its node; scancel by name ends it, and
// srun with it.
TEST_F(SlurmTest, RunningJobIsFoundByNameAndCancelledByName) {
    const QString name = Slurm::JobName("/recordings/The News.ts");
    TChildProcess runner("srun");
    Launch(runner, name, "", {"sleep", "600"});
    EXPECT_TRUE(Eventually([&] { return Slurm::NodeFromQuery(Query(name)) == ShortHostName(); }))
        << Query(name).toStdString() << FCluster.Logs().toStdString();

    Cancel(name);
    EXPECT_TRUE(Eventually([&] { return !runner.f_process_active(); }));
    EXPECT_TRUE(Eventually([&] { return FCluster.Jobs().isEmpty(); }))
        << FCluster.Jobs().join('\n').toStdString();
}

// A job that has to wait for the node says so on srun's output, and again when it may run.
TEST_F(SlurmTest, WaitingForResourcesShowsOnSrunsOutput) {
    TChildProcess blocker("srun");
    Launch(blocker, "clipwagon: blocker", "--exclusive", {"sleep", "600"});
    ASSERT_TRUE(
        Eventually([&] { return !Slurm::NodeFromQuery(Query("clipwagon: blocker")).isEmpty(); }));

    TChildProcess waiting("srun");
    Launch(waiting, "clipwagon: waiting", "", {"echo", "ran"});
    bool isWaiting = false;
    EXPECT_TRUE(Eventually([&] {
        waiting.do_read_available();
        isWaiting = Slurm::WaitingAfter(QString::fromLocal8Bit(waiting.m_output), isWaiting);
        waiting.m_output.clear();
        return isWaiting;
    }));
    Cancel("clipwagon: blocker");
    const QString rest = ReadToEnd(waiting);
    EXPECT_FALSE(Slurm::WaitingAfter(rest, isWaiting)) << rest.toStdString();
    EXPECT_TRUE(rest.contains("ran"));
}

}  // namespace
