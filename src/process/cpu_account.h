#pragma once
// What the kernel's scheduler tells of a running process: how long its threads ran, and whether
// they are waiting, ready to run, for a CPU they are not given. An encoder at idle priority on a
// busy machine can wait like that for minutes; its silence then is not a hang.

#include <QtGlobal>

struct TCpuAccount {
    int Pid = 0;
    qint64 RanNs = 0;       // summed over the process's live threads
    qint64 WaitedNs = 0;    // time on a run queue, summed the same way (counted when they run)
    bool Runnable = false;  // a thread was ready to run, or running, when read
    qint64 TakenNs = 0;     // monotonic clock when read
    bool Valid = false;     // false when the process is gone or the kernel keeps no such figures
};

// Reads /proc/<pid>/task/*/schedstat and the threads' states.
TCpuAccount ReadCpuAccount(int pid);

// The clock TakenNs is read from (monotonic, in ns).
qint64 CpuAccountClockNs();

// Whether the process (the same one both times) spent the time between two readings waiting for
// a CPU: ready to run (at the second reading, or on a run queue for half the time), and given the
// CPU for less than a tenth of the time.
bool StarvedBetween(const TCpuAccount& before, const TCpuAccount& after);
