#include "process/slurm.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace Slurm {

namespace {

// Long enough for any recording's name, short enough for every tool that shows it.
constexpr qsizetype MaxJobNameLength = 200;

}  // namespace

QString JobName(const QString& recordingPath) {
    QString name = "clipwagon: " + QFileInfo(recordingPath).fileName();
    // A line break or other control character would garble squeue's table.
    for (QChar& c : name) {
        if (c.category() == QChar::Other_Control) {
            c = ' ';
        }
    }
    return name.left(MaxJobNameLength);
}

QStringList StepCommand(const QString& jobName, const QString& options,
                        const QStringList& command) {
    return QStringList{"srun", "--job-name=" + jobName} + QProcess::splitCommand(options) +
           QStringList{"--"} + command;
}

QStringList CancelCommand(const QString& jobName) {
    return {"scancel", "--me", "--name=" + jobName};
}

QStringList QueryCommand(const QString& jobName) {
    return {"squeue", "--me", "--noheader", "--name=" + jobName, "--format=%T|%N"};
}

QString NodeFromQuery(const QString& output) {
    for (const QString& line : output.split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.trimmed().split('|');
        if (fields.size() == 2 && fields[0] == QLatin1String("RUNNING") && !fields[1].isEmpty()) {
            return fields[1];
        }
    }
    return QString();
}

bool WaitingAfter(const QString& output, bool waiting) {
    // "srun: job 13 queued and waiting for resources", "srun: job 13 has been allocated resources"
    static const QRegularExpression line(
        QStringLiteral("srun: job \\d+ (queued and waiting for|has been allocated) resources"));
    for (auto it = line.globalMatch(output); it.hasNext();) {
        waiting = it.next().captured(1).startsWith(QLatin1String("queued"));
    }
    return waiting;
}

namespace {

// srun's and slurmstepd's words for the cluster's failures, causes before their consequences
// ("Node failure", then "Job step aborted").
struct TSaying {
    const char* Pattern;
    const char* Fault;
};
const TSaying Sayings[] = {
    {"Unable to contact slurm controller", "the controller can not be contacted"},
    {"Unable to allocate resources: (.*)", "the job could not be allocated: %1"},
    {"Node failure", "the node running the job failed"},
    {"DUE TO PREEMPTION", "the job was preempted"},
    {"[Mm]unge|authentication", "the cluster's authentication (munge) failed"},
    {"Job allocation \\d+ has been revoked", "the job's allocation was revoked"},
    {"Job step aborted", "the job step was aborted"},
    {"CANCELLED AT [^ ]+ \\*\\*\\*", "the job was cancelled"},
};

}  // namespace

TJobEnd JobEndIn(const QString& output) {
    TJobEnd end;
    if (output.contains(QLatin1String("DUE TO TIME LIMIT"))) {
        end.TimeLimit = true;
        return end;
    }
    // Only srun's and slurmstepd's own lines; the program's output never has their prefixes.
    for (const TSaying& saying : Sayings) {
        const QRegularExpression pattern(
            QStringLiteral("^(srun|slurmstepd): .*(?:") + QLatin1String(saying.Pattern) + ')',
            QRegularExpression::MultilineOption);
        if (const QRegularExpressionMatch match = pattern.match(output); match.hasMatch()) {
            end.Fault = QString(saying.Fault).replace("%1", match.captured(2).trimmed());
            return end;
        }
    }
    return end;
}

bool NearerCause(const QString& fault, const QString& than) {
    const auto rank = [](const QString& text) {
        int index = 0;
        for (const TSaying& saying : Sayings) {
            if (text.startsWith(QString(saying.Fault).section("%1", 0, 0))) {
                return index;
            }
            ++index;
        }
        return index;
    };
    return !fault.isEmpty() && (than.isEmpty() || rank(fault) < rank(than));
}

QString TimeLimitText() {
    return QStringLiteral("the Slurm job reached its time limit (--time in SlurmOptions)");
}

}  // namespace Slurm
