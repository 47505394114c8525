// How much a rescan of a recording folder costs beyond touching its files at all.
//
// Makes a folder of recordings named like "Show-Episode-1-2.mpg" (a share of them with SageTV
// sidecars), then times TVideoSource::Scan against a bare loop that only lists the folder and
// stats, opens and closes every file in it (recordings and sidecars alike). Both figures are
// microseconds per recording, wall-clock and processor time; each is the best of several rounds,
// after one warm-up round.
//
//   bench_scan_bench [recordings=10000] [sidecar percent=25] [rounds=15]

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "library/u_video_source.h"

namespace {

QByteArray SidecarFor(int i) {
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<!DOCTYPE sageShowInfo SYSTEM \"http://download.sage.tv/sageShowInfo_1_0.dtd\">\n"
               "<sageShowInfo version=\"1.0\"><showList><show epgId=\"EP%1\">"
               "<title>Show %2</title><episode>Episode %1</episode>"
               "<description>What happens in episode %1.</description>"
               "<airing channelId=\"1\" startTime=\"2012-04-04T23:59:02.34Z\" duration=\"1800\"/>"
               "</show></showList></sageShowInfo>\n")
        .arg(i)
        .arg(i % 50)
        .toUtf8();
}

bool MakeFolder(const QString& folder, int recordings, int sidecarPercent) {
    const QByteArray payload(4096, 'v');
    for (int i = 0; i < recordings; ++i) {
        const QString name =
            QString("%1/Show %2-Episode %3-1-2.mpg").arg(folder).arg(i % 50).arg(i);
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly) || file.write(payload) != payload.size()) {
            return false;
        }
        if (i % 100 < sidecarPercent) {
            QFile sidecar(name + ".xml");
            if (!sidecar.open(QIODevice::WriteOnly) || sidecar.write(SidecarFor(i)) < 0) {
                return false;
            }
        }
    }
    return true;
}

// Lists the folder and stats, opens and closes each file: the least any scan must do.
int BareLoop(const QByteArray& folder) {
    DIR* dir = opendir(folder.constData());
    if (!dir) {
        return 0;
    }
    int touched = 0;
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        struct stat st;
        if (fstatat(dirfd(dir), entry->d_name, &st, 0) != 0) {
            continue;
        }
        const int fd = openat(dirfd(dir), entry->d_name, O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            close(fd);
            ++touched;
        }
    }
    closedir(dir);
    return touched;
}

double MicrosecondsOf(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return now.tv_sec * 1e6 + now.tv_nsec / 1e3;
}

// The best wall-clock and processor time of several runs: other work on the machine only ever
// adds time, and processor time does not count the waits for a busy processor.
struct TTimes {
    double Wall = 1e300;
    double Cpu = 1e300;
    template <typename Work>
    void Measure(Work work) {
        const double wall = MicrosecondsOf(CLOCK_MONOTONIC);
        const double cpu = MicrosecondsOf(CLOCK_PROCESS_CPUTIME_ID);
        work();
        Cpu = std::min(Cpu, MicrosecondsOf(CLOCK_PROCESS_CPUTIME_ID) - cpu);
        Wall = std::min(Wall, MicrosecondsOf(CLOCK_MONOTONIC) - wall);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const int recordings = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int sidecarPercent = argc > 2 ? std::atoi(argv[2]) : 25;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 15;

    QTemporaryDir dir;
    if (!dir.isValid() || !MakeFolder(dir.path(), recordings, sidecarPercent)) {
        std::fprintf(stderr, "could not make the test folder\n");
        return 1;
    }
    TVideoSource source;
    source.Path = dir.path();
    source.Mask = "*.mpg";
    const QByteArray folder = QFile::encodeName(dir.path());

    source.Scan();  // warm-up: the folder's entries come into the caches
    BareLoop(folder);
    if (source.Count() != recordings) {
        std::fprintf(stderr, "scan listed %d of %d recordings\n", source.Count(), recordings);
        return 1;
    }

    TTimes scan;
    TTimes bare;
    for (int round = 0; round < rounds; ++round) {
        scan.Measure([&source] { source.Scan(); });
        bare.Measure([&folder] { BareLoop(folder); });
    }
    std::printf(
        "%d recordings, %d%% with sidecars, best of %d rounds (microseconds per recording)\n",
        recordings, sidecarPercent, rounds);
    std::printf("            wall    cpu\n");
    std::printf("Scan:      %6.2f %6.2f\n", scan.Wall / recordings, scan.Cpu / recordings);
    std::printf("bare loop: %6.2f %6.2f\n", bare.Wall / recordings, bare.Cpu / recordings);
    std::printf("ratio:     %6.2f %6.2f  (target at most 1.5)\n", scan.Wall / bare.Wall,
                scan.Cpu / bare.Cpu);
    return 0;
}
