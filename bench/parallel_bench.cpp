// How many recordings an hour the engine turns out with one job at a time, with two at once on
// this machine, and with two at once on a one-node Slurm cluster started for the run (as root,
// with Debian's slurm-wlm and munge). The same queue of short recordings goes through each way;
// the engine is stepped once a second, as the window's timer does.
//
//   bench_parallel_bench [RECORDINGS] [SECONDS]
//
// RECORDINGS is the length of the queue (default 20), SECONDS the length of each recording
// (default 20). The Slurm run is left out, with a message, when no cluster can start here.

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>

#include "bench_engine.h"
#include "bench_recording.h"

namespace {

// A one-node cluster from the tests' script; SLURM_CONF points at it while it runs.
class TCluster {
  public:
    bool Start(const QString& folder) {
        FScript.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FScript.start(CLIPWAGON_SLURM_CLUSTER_SCRIPT, {folder});
        QElapsedTimer timer;
        timer.start();
        QByteArray output;
        while (timer.elapsed() < 180000 && FScript.state() != QProcess::NotRunning) {
            FScript.waitForReadyRead(500);
            output += FScript.readAllStandardOutput();
            if (const qsizetype at = output.indexOf("ready "); at >= 0 && output.endsWith('\n')) {
                qputenv("SLURM_CONF", output.mid(at + 6).trimmed());
                return true;
            }
        }
        return false;
    }
    ~TCluster() {
        if (FScript.state() != QProcess::NotRunning) {
            FScript.closeWriteChannel();  // the script stops the cluster when its input closes
            FScript.waitForFinished(120000);
        }
    }

  private:
    QProcess FScript;
};

// Wall seconds from the first step to the step that finds every recording published.
double RunQueue(const QString& recordings, const QString& output, int count, int parallel,
                TJobRunnerKind runner) {
    TEngine engine;
    engine.LoadSettings();
    engine.OutputLibrary()->Path = output;
    engine.EditOptions().MaxParallelJobs = parallel;
    engine.EditOptions().JobRunner = runner;
    // The bench's recordings are whole when made: no quiet time to wait out.
    engine.EditOptions().RecordingQuietSeconds = 0;
    engine.AddSource(NewBenchSource(recordings));
    engine.Rescan();
    engine.SetTranscodingEnabled(true);

    QElapsedTimer timer;
    timer.start();
    for (qint64 step = 0;; ++step) {
        engine.Tick();
        const qsizetype made = QDir(output).entryList({"*.mp4"}, QDir::Files).size();
        if (made >= count && engine.Jobs().Empty()) {
            break;
        }
        if (step > 0 && engine.Jobs().Empty() && engine.Queue()->Count() == 0) {
            std::fprintf(stderr, "the queue ended with %lld of %d videos\n",
                         static_cast<long long>(made), count);
            return -1;
        }
        const qint64 next = (step + 1) * 1000;
        QThread::msleep(static_cast<unsigned long>(std::max<qint64>(0, next - timer.elapsed())));
    }
    return timer.elapsed() / 1000.0;
}

void Report(const char* what, int count, double seconds, double baseline) {
    if (seconds <= 0) {
        std::printf("%-28s failed\n", what);
        return;
    }
    std::printf("%-28s %8.1f s  %6.1f recordings/hour", what, seconds, count * 3600.0 / seconds);
    if (baseline > 0) {
        std::printf("  x%.2f", baseline / seconds);
    }
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    QTemporaryDir folder;
    UseBenchFolder(folder.path());

    std::printf("making %d recordings of %d s (720x480 MPEG-2)...\n", count, seconds);
    std::fflush(stdout);
    const QString made = folder.path() + "/made.mpg";
    if (!MakeRecording(made, seconds)) {
        std::fprintf(stderr, "could not make the recording\n");
        return 1;
    }
    // The same queue for every run: each run gets its own copies, since a job may delete them.
    const auto fillQueue = [&](const QString& name) {
        const QString recordings = folder.path() + "/" + name + "-recordings/";
        QDir().mkpath(recordings);
        for (int i = 1; i <= count; ++i) {
            QFile::copy(made,
                        recordings + QString("Bench-Episode %1.mpg").arg(i, 2, 10, QChar('0')));
        }
        return recordings;
    };
    const auto run = [&](const QString& name, int parallel, TJobRunnerKind runner) {
        const QString output = folder.path() + "/" + name + "-out/";
        QDir().mkpath(output);
        return RunQueue(fillQueue(name), output, count, parallel, runner);
    };

    const double one = run("local1", 1, TJobRunnerKind::Local);
    Report("1 job on this machine", count, one, 0);
    const double two = run("local2", 2, TJobRunnerKind::Local);
    Report("2 jobs on this machine", count, two, one);

    TCluster cluster;
    if (getuid() != 0 || !cluster.Start(folder.path() + "/cluster")) {
        std::printf(
            "2 jobs on Slurm: no cluster could start here (needs root, slurm-wlm, munge)\n");
        return 0;
    }
    const double slurm = run("slurm2", 2, TJobRunnerKind::Slurm);
    Report("2 jobs on one Slurm node", count, slurm, one);
    return 0;
}
