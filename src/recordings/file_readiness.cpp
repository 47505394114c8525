#include "recordings/file_readiness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <ctime>

namespace {

void IgnoreLeaseBreak(int) {}

// Should another process open the file for writing while we hold the lease, the kernel tells
// the lease holder with SIGIO, whose default action ends the program. A handler that does
// nothing (rather than SIG_IGN, which children would inherit) is installed once, unless someone
// handles SIGIO already.
void GuardAgainstLeaseBreakSignal() {
    static const bool guarded = [] {
        struct sigaction current {};
        if (sigaction(SIGIO, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
            struct sigaction quiet {};
            quiet.sa_handler = IgnoreLeaseBreak;
            quiet.sa_flags = SA_RESTART;
            sigemptyset(&quiet.sa_mask);
            sigaction(SIGIO, &quiet, nullptr);
        }
        return true;
    }();
    (void)guarded;
}

// The lease is released by closing the descriptor, which the caller does at once.
TWriterProbe ProbeOpenFile(int readOnlyFd) {
    GuardAgainstLeaseBreakSignal();
    if (fcntl(readOnlyFd, F_SETLEASE, F_RDLCK) == 0) {
        return TWriterProbe::NoWriter;
    }
    // EAGAIN: open for writing somewhere. Anything else (EINVAL on network and FUSE file
    // systems or with leases switched off, EACCES for a file of another user) means the kernel
    // cannot tell.
    return errno == EAGAIN || errno == EBUSY ? TWriterProbe::Writer : TWriterProbe::Unknown;
}

bool StatAt(int dirFd, const char* name, struct statx* st) {
    return statx(dirFd, name, AT_STATX_SYNC_AS_STAT, STATX_TYPE | STATX_MODE | STATX_MTIME, st) ==
           0;
}

struct timespec NowReal() {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

// A regular file, still for the quiet time by its last-write time or by what the caller saw.
bool StillEnoughAt(const struct statx& st, qint64 quietSeconds, qint64 seenStillSeconds,
                   const struct timespec& now) {
    return S_ISREG(st.stx_mode) &&
           (StillFor(st, quietSeconds, now) || seenStillSeconds >= quietSeconds);
}

// The caller closes probeFd at once afterwards: that ends the lease the probe may have taken.
bool ReadyOpened(int probeFd, const struct statx& st, int quietSeconds, qint64 seenStillSeconds) {
    const struct timespec now = NowReal();
    if (!StillEnoughAt(st, quietSeconds, seenStillSeconds, now)) {
        return false;
    }
    switch (ProbeOpenFile(probeFd)) {
        case TWriterProbe::NoWriter:
            return true;
        case TWriterProbe::Writer:
            return false;
        case TWriterProbe::Unknown:
            return StillEnoughAt(st, std::max<qint64>(quietSeconds, UnprobedQuietSeconds),
                                 seenStillSeconds, now);
    }
    return false;
}

}  // namespace

// O_NONBLOCK: a file another program holds a lease on fails at once instead of waiting for it,
// and a fifo does not stall the open.
int OpenForProbe(int dirFd, const char* name) {
    return openat(dirFd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

TWriterProbe ProbeWriters(int dirFd, const char* name) {
    const int fd = OpenForProbe(dirFd, name);
    if (fd < 0) {
        return TWriterProbe::Unknown;
    }
    const TWriterProbe probe = ProbeOpenFile(fd);
    close(fd);
    return probe;
}

bool StillFor(const struct statx& st, qint64 quietSeconds, const struct timespec& now) {
    constexpr qint64 NanosPerSecond = 1000000000;
    const qint64 written =
        static_cast<qint64>(st.stx_mtime.tv_sec) * NanosPerSecond + st.stx_mtime.tv_nsec;
    const qint64 nowNanos = static_cast<qint64>(now.tv_sec) * NanosPerSecond + now.tv_nsec;
    return nowNanos - written >= quietSeconds * NanosPerSecond;
}

bool StillEnough(const struct statx& st, int quietSeconds, qint64 seenStillSeconds) {
    return StillEnoughAt(st, quietSeconds, seenStillSeconds, NowReal());
}

// The cheap test (the time stamp) comes first: a recording in progress costs no open.
bool ReadyAt(int dirFd, const char* name, const struct statx& st, int quietSeconds,
             qint64 seenStillSeconds) {
    if (!StillEnoughAt(st, quietSeconds, seenStillSeconds, NowReal())) {
        return false;
    }
    const int fd = OpenForProbe(dirFd, name);
    if (fd < 0) {
        return false;  // what cannot be read cannot be transcoded either
    }
    const bool ready = ReadyOpened(fd, st, quietSeconds, seenStillSeconds);
    close(fd);
    return ready;
}

bool FileIsReady(const QString& fullPath, int quietSeconds) {
    const QByteArray path = QFile::encodeName(fullPath);
    struct statx st;
    return StatAt(AT_FDCWD, path.constData(), &st) &&
           ReadyAt(AT_FDCWD, path.constData(), st, quietSeconds);
}
