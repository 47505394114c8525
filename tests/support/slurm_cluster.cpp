/*
 * Runs a helper script that keeps a one-node Slurm cluster alive in a private temporary folder.
 * Start passes the folder to the script and reads its first line, "ready <config path>", then
 * exports that path as SLURM_CONF. Later commands go to the script's standard input one line each
 * and are confirmed by "done". The destructor closes standard input, which ends the cluster, and
 * unsets SLURM_CONF.
 */
#include "support/slurm_cluster.h"

#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include "support/test_support.h"

namespace {

// Starting takes seconds; on a machine busy with builds and other tests it may take far longer.
constexpr int StartTimeoutMs = 180000;
constexpr int StopTimeoutMs = 120000;

QString Tail(const QString& path, int lines) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    const QStringList all = QString::fromUtf8(file.readAll()).split('\n');
    return all.mid(std::max<qsizetype>(0, all.size() - lines)).join('\n');
}

}  // namespace

QString TSlurmCluster::Unavailable() {
    return geteuid() == 0 ? QString() : "the Slurm daemons of the test cluster need root";
}

bool TSlurmCluster::Start(QString* error) {
    FScript.setProgram(CLIPWAGON_SLURM_CLUSTER_SCRIPT);
    FScript.setArguments({FDir.path()});
    FScript.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FScript.start();
    QByteArray said;
    const QDeadlineTimer deadline(StartTimeoutMs);
    // Reads in one-second waits until a full line arrives, the script exits, or the deadline
    // passes.
    while (!said.contains('\n') && FScript.state() != QProcess::NotRunning &&
           !deadline.hasExpired()) {
        FScript.waitForReadyRead(1000);
        said += FScript.readAll();
    }
    const QString line = QString::fromUtf8(said).trimmed();
    // A timeout, an early exit and any other first line all fail here, with the script's error and
    // the log tails.
    if (!line.startsWith("ready ")) {
        *error = "the Slurm test cluster did not start: " + FScript.errorString() + ": " + line +
                 "\n" + Logs();
        return false;
    }
    // Removes the six characters of "ready " to leave the config path.
    FConfFile = line.mid(6);
    qputenv("SLURM_CONF", FConfFile.toLocal8Bit());
    return true;
}

TSlurmCluster::~TSlurmCluster() {
    if (FScript.state() != QProcess::NotRunning) {
        FScript.closeWriteChannel();
        // Closing standard input tells the script to stop the cluster; it is given up to two
        // minutes.
        FScript.waitForFinished(StopTimeoutMs);
    }
    if (!FConfFile.isEmpty()) {
        qunsetenv("SLURM_CONF");
    }
}

QStringList TSlurmCluster::Jobs() const {
    QString output;
    // RunProgram merges the error output into the result; the format gives name, state and node
    // separated by "|".
    RunProgram("squeue", {"--me", "--noheader", "--format=%j|%T|%N"}, &output);
    return output.split('\n', Qt::SkipEmptyParts);
}

// Returns false if "done" is not seen because the script ended or the start timeout ran out.
bool TSlurmCluster::Command(const QString& line) {
    FScript.write((line + '\n').toUtf8());
    QByteArray said;
    const QDeadlineTimer deadline(StartTimeoutMs);
    while (!said.contains("done\n") && FScript.state() != QProcess::NotRunning &&
           !deadline.hasExpired()) {
        FScript.waitForReadyRead(1000);
        said += FScript.readAll();
    }
    return said.contains("done\n");
}

bool TSlurmCluster::StopDaemon(const QString& name, bool kill) {
    return Command((kill ? "kill " : "stop ") + name);
}

bool TSlurmCluster::StartDaemon(const QString& name) {
    return Command("start " + name);
}

QString TSlurmCluster::Logs() const {
    QString text;
    for (const char* name : {"slurmctld.log", "slurmd.log", "munged.log"}) {
        text += "--- " + QString(name) + "\n" + Tail(FDir.path() + "/log/" + name, 15) + "\n";
    }
    return text;
}
