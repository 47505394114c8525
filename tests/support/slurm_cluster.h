#pragma once
// A real one-node Slurm cluster for a test: slurm_cluster.sh beside this file starts munge,
// slurmctld and slurmd with everything in a temporary folder of their own, on free ports. The
// cluster stops when the object goes, and also when the test process dies (the script watches its
// standard input). While it runs, SLURM_CONF points at it, so srun, squeue and scancel started by
// the test or by the program under test use it.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class TSlurmCluster {
  public:
    TSlurmCluster() = default;
    ~TSlurmCluster();
    TSlurmCluster(const TSlurmCluster&) = delete;
    TSlurmCluster& operator=(const TSlurmCluster&) = delete;

    // Why no cluster can run here (its daemons need root), or empty.
    static QString Unavailable();
    // Starts the cluster and waits until its node takes jobs; false with *error set otherwise.
    bool Start(QString* error);
    QString ConfFile() const { return FConfFile; }
    // This user's jobs now, as "NAME|STATE|NODE" lines.
    QStringList Jobs() const;
    // Stops a daemon ("slurmctld", "slurmd"), with SIGKILL when kill is set, or starts it again;
    // returns once that took effect. For the tests of a cluster failing under a job.
    bool StopDaemon(const QString& name, bool kill = false);
    bool StartDaemon(const QString& name);
    // The last lines of the daemons' logs, for a failure message.
    QString Logs() const;

  private:
    bool Command(const QString& line);

    QTemporaryDir FDir;
    QProcess FScript;
    QString FConfFile;
};
