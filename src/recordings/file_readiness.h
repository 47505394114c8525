#pragma once
// When a recording is finished: nobody has it open for writing, and it has been still (no write
// changed its size or last-write time) for a quiet time. A scan judges recordings by their times
// alone; the question about writers costs an open and a lease, and is asked only of the recording
// a job is about to start.
//
// "Open for writing" is asked of the kernel with a read lease, which it grants on a read-only
// descriptor only while no descriptor anywhere has the file open for writing. Readers (a preview,
// a backup, a web server) therefore never make a recording look busy, and a file Clipwagon may
// read but not write (a recorder's own files, a read-only share) can be probed too. The quiet
// time covers recorders that open, append and close again for every piece and so keep no
// descriptor between writes. Where the kernel cannot tell (network and FUSE file systems, a
// file of another user without the right to take leases on it), a file must have been still
// for at least a minute.

#include <QString>
#include <ctime>

struct statx;

// The quiet time a recording needs when no setting says otherwise.
constexpr int DefaultRecordingQuietSeconds = 30;
// The quiet time of a file whose writers cannot be asked about.
constexpr int UnprobedQuietSeconds = 60;

enum class TWriterProbe { NoWriter, Writer, Unknown };

// Opens a file for the probe: read-only, and without waiting for another program's lease or
// for a fifo's writer. -1 when it cannot be opened.
int OpenForProbe(int dirFd, const char* name);

// Asks whether anybody has the file open for writing. dirFd and name locate it (dirFd may be
// AT_FDCWD with a full path). Unknown also when the file cannot be opened for reading.
TWriterProbe ProbeWriters(int dirFd, const char* name);

// Whether st was last written at least quietSeconds before now. Compared to the nanosecond:
// in whole seconds a file written at 10.95 would look a second old at 11.01.
bool StillFor(const struct statx& st, qint64 quietSeconds, const struct timespec& now);

// The whole test on a file found by a scan: a regular file, still for the quiet time, and no
// writer (or, where that cannot be asked, still for UnprobedQuietSeconds). seenStillSeconds is
// how long the caller itself has seen the file unchanged, for a file whose last-write time lies
// in the future (a clock that is off), which would otherwise never look still.
bool ReadyAt(int dirFd, const char* name, const struct statx& st, int quietSeconds,
             qint64 seenStillSeconds = 0);

// The test without its question about writers, for a file known to have none: a regular file,
// still for the quiet time.
bool StillEnough(const struct statx& st, int quietSeconds, qint64 seenStillSeconds = 0);

// The same for a path. With no quiet time it asks only about writers (and, where the kernel
// cannot tell, for a quiet minute): what a job asks just before it starts.
bool FileIsReady(const QString& fullPath, int quietSeconds = DefaultRecordingQuietSeconds);
