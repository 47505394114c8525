#pragma once
// Running a stage's child on a Slurm cluster instead of on this machine: the srun command that
// wraps the stage's program, cancelling a job by its name, and asking which node runs it.
//
// A stage stopped by the program (abort, watchdog, the program's end) stops srun, which ends its
// job step; a job is also cancelled by name after srun has ended, for the case that srun had to be
// killed. When the program itself dies, even killed outright, srun gets SIGTERM as its death
// signal and cancels its job, whether it waits for a node or runs. Only a SIGKILLed srun can
// leave its job on the cluster (while srun sets the job up, nothing else cancels it).

#include <QString>
#include <QStringList>

namespace Slurm {

// The job name: says it is Clipwagon's and which recording it works on.
QString JobName(const QString& recordingPath);

// srun --job-name=NAME, the words of options (split like a command: blanks separate, double
// quotes group), "--", then command (program first). No shell is involved.
QStringList StepCommand(const QString& jobName, const QString& options, const QStringList& command);

// The commands that cancel this user's jobs of that name, and that list them as
// "STATE|NODE" lines (the node is empty while the job waits).
QStringList CancelCommand(const QString& jobName);
QStringList QueryCommand(const QString& jobName);

// The node from QueryCommand's output: the first running job's; empty when none runs.
QString NodeFromQuery(const QString& output);

// srun tells on its output when the job waits for resources and when it got them; a line
// from elsewhere changes nothing. Returns the new waiting state.
bool WaitingAfter(const QString& output, bool waiting);

// What srun's output said of how the job ended, where the cluster rather than the stage's program
// ended it: Fault names the cluster's own failure ("the node failed"), TimeLimit holds when the
// job ran into its time limit. Both empty when the output says neither.
struct TJobEnd {
    QString Fault;
    bool TimeLimit = false;
};
TJobEnd JobEndIn(const QString& output);
// srun tells a cause and its consequences, not always in that order: whether the fault fault is
// nearer the cause than than (which may be empty).
bool NearerCause(const QString& fault, const QString& than);

// The words for a job that reached its time limit.
QString TimeLimitText();

}  // namespace Slurm
