// What an idle headless Clipwagon costs: ten enabled sources of a tenth of RECORDINGS each (10,000
// unless told), every one of them already transcoded (so the library holds as many videos and
// nothing is queued). Reports the CPU time of the start (settings, first full rescan) and of the
// following IDLE-SECONDS (60 unless told) of idling, and the resident memory at the end.
//
//   bench_idle_bench [PATH-TO-clipwagon] [IDLE-SECONDS] [RECORDINGS]

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>

#include "bench_library.h"

namespace {

// User plus system CPU seconds of a running process, from /proc.
double CpuSeconds(pid_t pid) {
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QString text = QString::fromLatin1(stat.readAll());
    const QStringList fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // Fields 14 and 15 of the line (utime, stime); the list starts at field 3.
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    return ticks / sysconf(_SC_CLK_TCK);
}

// A field of /proc/PID/status, such as "VmRSS: 37000 kB", in megabytes.
double StatusMegabytes(pid_t pid, const QByteArray& field) {
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ":")) {
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024;
        }
    }
    return -1;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QString program =
        argc > 1 ? QString(argv[1]) : QCoreApplication::applicationDirPath() + "/../clipwagon";
    const int idleSeconds = argc > 2 ? std::atoi(argv[2]) : 60;
    const int recordings = argc > 3 ? std::max(SourceCount, std::atoi(argv[3])) : DefaultRecordings;
    QTemporaryDir home;
    PrepareLibrary(home.path(), recordings);

    const QByteArray path = program.toLocal8Bit();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execl(path.constData(), path.constData(), "--headless", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The start is over once the first full rescan is: wait until the status file appears
    // (written after the first step) and the CPU time stops growing.
    QElapsedTimer timer;
    timer.start();
    const QString status = home.path() + "/data/Clipwagon/status.txt";
    double previous = -1;
    double atStart = 0;
    while (timer.elapsed() < 900000) {
        QThread::msleep(1000);
        atStart = CpuSeconds(pid);
        if (QFile::exists(status) && atStart == previous) {
            break;
        }
        previous = atStart;
    }
    const qint64 startMs = timer.elapsed();
    QThread::msleep(idleSeconds * 1000UL);
    const double atEnd = CpuSeconds(pid);
    const double resident = StatusMegabytes(pid, "VmRSS");
    const double peak = StatusMegabytes(pid, "VmHWM");
    kill(pid, SIGTERM);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);

    std::printf("start (settings and the first full rescan): %.2f s CPU, done after %.1f s\n",
                atStart, startMs / 1000.0);
    std::printf("idling %d s afterwards: %.3f s CPU (%.3f%% of one core)\n", idleSeconds,
                atEnd - atStart, (atEnd - atStart) / idleSeconds * 100);
    std::printf("resident memory: %.1f MB (peak %.1f MB)\n", resident, peak);
    std::printf("exit status after SIGTERM: %d\n", WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1);
    return 0;
}
