#pragma once
// Where a job's stages run: as a child process on this machine, or each stage as a Slurm job
// through srun. The engine builds a stage's command as for this machine and hands the job to its
// runner at a few points; everything that differs between the two places is in here.

#include <QString>

class TTranscodeJob;
struct TChildEnd;

enum class TJobRunnerKind {
    Local = 1,
    Slurm,
};

// "local" and "slurm", as the option JobRunner stores them; anything else is local.
TJobRunnerKind JobRunnerKindFromText(const QString& text);
QString JobRunnerKindText(TJobRunnerKind kind);

class TJobRunner {
  public:
    TJobRunnerKind Kind = TJobRunnerKind::Local;
    // Words added to srun's command line (option SlurmOptions).
    QString SlurmOptions;

    // A new job: names its Slurm job after its recording.
    void Prepare(TTranscodeJob& job) const;
    // Makes the stage's command (the job's runner's arguments and the text that logs show) run
    // where the jobs run.
    void Wrap(TTranscodeJob& job) const;
    // A chunk of the stage's output: srun says there when the job waits for a node.
    void ReadOutput(TTranscodeJob& job, const QString& text) const;
    // How the stage's child ended, as far as srun told of the cluster.
    void TellEnd(const TTranscodeJob& job, TChildEnd& end) const;
    // Every poll of a running stage: asks Slurm which node runs it, until it knows.
    void Poll(TTranscodeJob& job, qint64 nowTick) const;
    // A stage stopped by the engine whose srun has ended: the job is cancelled by its name, in
    // case srun had to be killed before it could end the job itself. True while something of
    // the job's still runs here, so the job is kept until then.
    bool StillSettling(TTranscodeJob& job) const;
};
