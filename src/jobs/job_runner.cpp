#include "jobs/job_runner.h"

#include "jobs/transcode_job.h"
#include "process/slurm.h"
#include "recordings/video.h"

namespace {

// How often Slurm is asked for the node until it has told.
constexpr qint64 NodeQueryIntervalMs = 2000;

bool StartQuery(TChildProcess& query, const QStringList& command) {
    query.m_arguments = command;
    query.m_command_line = command.join(' ');
    query.m_output.clear();
    return query.f_create_pipes() && query.f_create_process();
}

}  // namespace

TJobRunnerKind JobRunnerKindFromText(const QString& text) {
    return text.trimmed().compare("slurm", Qt::CaseInsensitive) == 0 ? TJobRunnerKind::Slurm
                                                                     : TJobRunnerKind::Local;
}

QString JobRunnerKindText(TJobRunnerKind kind) {
    return kind == TJobRunnerKind::Slurm ? QStringLiteral("slurm") : QStringLiteral("local");
}

void TJobRunner::Prepare(TTranscodeJob& job) const {
    if (Kind == TJobRunnerKind::Slurm) {
        job.Slurm.JobName = Slurm::JobName(job.Video()->FileName);
    }
}

void TJobRunner::Wrap(TTranscodeJob& job) const {
    if (job.Slurm.JobName.isEmpty()) {
        return;
    }
    TChildProcess& runner = job.Runner();
    const QStringList srun = Slurm::StepCommand(job.Slurm.JobName, SlurmOptions, {});
    runner.m_arguments = srun + runner.m_arguments;
    // srun only starts the step and passes its output on; the stage's program runs on the node,
    // at the priority Slurm gives it. At idle priority on a busy machine srun would pass the
    // output on late and act late on signals.
    runner.m_priority = TChildProcess::k_priority_normal;
    // A SIGKILLed srun can leave its job on the cluster (while the job is being set up, nothing
    // cancels it); on SIGTERM srun cancels it in every phase. So when this program dies, even
    // killed outright, srun gets SIGTERM and ends its job.
    runner.m_death_signal = SIGTERM;
    // The log shows where the command went: srun's words, each quoted where it holds a blank.
    QStringList shown;
    for (const QString& word : srun) {
        shown << (word.contains(' ') ? '"' + word + '"' : word);
    }
    runner.m_command_line = shown.join(' ') + ' ' + runner.m_command_line;
    job.Slurm.Node.clear();
    job.Slurm.WaitingForResources = false;
    job.Slurm.NextQueryTick = 0;
    job.Slurm.ClusterFault.clear();
    job.Slurm.TimeLimit = false;
}

void TJobRunner::ReadOutput(TTranscodeJob& job, const QString& text) const {
    if (job.Slurm.JobName.isEmpty()) {
        return;
    }
    job.Slurm.WaitingForResources = Slurm::WaitingAfter(text, job.Slurm.WaitingForResources);
    // What srun tells nearest the cause is kept, whichever chunk it came in.
    const Slurm::TJobEnd end = Slurm::JobEndIn(text);
    job.Slurm.TimeLimit = job.Slurm.TimeLimit || end.TimeLimit;
    if (Slurm::NearerCause(end.Fault, job.Slurm.ClusterFault)) {
        job.Slurm.ClusterFault = end.Fault;
    }
}

void TJobRunner::TellEnd(const TTranscodeJob& job, TChildEnd& end) const {
    end.ClusterFault = job.Slurm.ClusterFault;
    end.ClusterTimeLimit = job.Slurm.TimeLimit;
}

void TJobRunner::Poll(TTranscodeJob& job, qint64 nowTick) const {
    if (job.Slurm.JobName.isEmpty() || !job.Slurm.Node.isEmpty() || job.Slurm.WaitingForResources) {
        return;
    }
    TChildProcess& query = job.SlurmQuery();
    if (query.m_pid > 0 && !query.m_exited) {
        if (query.f_process_active()) {
            return;
        }
        query.do_read_available();
        job.Slurm.Node = Slurm::NodeFromQuery(QString::fromLocal8Bit(query.m_output));
        job.Slurm.NextQueryTick = nowTick + NodeQueryIntervalMs;
        return;
    }
    if (nowTick >= job.Slurm.NextQueryTick) {
        StartQuery(query, Slurm::QueryCommand(job.Slurm.JobName));
        job.Slurm.NextQueryTick = nowTick + NodeQueryIntervalMs;
    }
}

bool TJobRunner::StillSettling(TTranscodeJob& job) const {
    if (job.Runner().f_process_active()) {
        return true;
    }
    TChildProcess& query = job.SlurmQuery();
    if (query.m_pid > 0 && query.f_process_active()) {
        return true;
    }
    const TJobEnd end = job.Outcome().End;
    const bool stopped = end == TJobEnd::Stalled || end == TJobEnd::Aborted;
    if (job.Slurm.JobName.isEmpty() || !stopped || job.Slurm.CancelStarted) {
        return false;
    }
    job.Slurm.CancelStarted = true;
    return StartQuery(query, Slurm::CancelCommand(job.Slurm.JobName));
}
