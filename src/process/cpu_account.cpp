#include "process/cpu_account.h"

#include <dirent.h>

#include <QByteArray>
#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

QByteArray ReadSmallFile(const QByteArray& path) {
    char buffer[1024];
    FILE* file = fopen(path.constData(), "re");
    if (!file) {
        return {};
    }
    const size_t size = fread(buffer, 1, sizeof(buffer) - 1, file);
    fclose(file);
    return QByteArray(buffer, static_cast<qsizetype>(size));
}

// A thread's schedstat holds ns on a CPU, ns waiting on a run queue, and its time slices; its
// stat has the state after the name in brackets (which may itself hold blanks and brackets).
bool AddThread(const QByteArray& folder, TCpuAccount* account) {
    long long ran = 0;
    long long waited = 0;
    if (sscanf(ReadSmallFile(folder + "/schedstat").constData(), "%lld %lld", &ran, &waited) != 2) {
        return false;
    }
    account->RanNs += ran;
    account->WaitedNs += waited;
    const QByteArray stat = ReadSmallFile(folder + "/stat");
    const qsizetype nameEnd = stat.lastIndexOf(')');
    if (nameEnd >= 0 && nameEnd + 2 < stat.size() && stat[nameEnd + 2] == 'R') {
        account->Runnable = true;
    }
    return true;
}

}  // namespace

TCpuAccount ReadCpuAccount(int pid) {
    TCpuAccount account;
    if (pid <= 0) {
        return account;
    }
    const QByteArray tasks = "/proc/" + QByteArray::number(pid) + "/task/";
    DIR* dir = opendir(tasks.constData());
    if (!dir) {
        return account;
    }
    bool any = false;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') {
            any = AddThread(tasks + entry->d_name, &account) || any;
        }
    }
    closedir(dir);
    account.Pid = pid;
    account.TakenNs = CpuAccountClockNs();
    account.Valid = any;
    return account;
}

qint64 CpuAccountClockNs() {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<qint64>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

bool StarvedBetween(const TCpuAccount& before, const TCpuAccount& after) {
    if (!before.Valid || !after.Valid || before.Pid != after.Pid) {
        return false;
    }
    // A thread that ended takes its figures with it, so a sum may shrink; that counts as nothing.
    const qint64 elapsed = after.TakenNs - before.TakenNs;
    const qint64 ran = std::max<qint64>(0, after.RanNs - before.RanNs);
    const qint64 waited = std::max<qint64>(0, after.WaitedNs - before.WaitedNs);
    const bool wantedCpu = after.Runnable || 2 * waited >= elapsed;
    return elapsed > 0 && wantedCpu && 10 * ran < elapsed;
}
