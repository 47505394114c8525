// How much a scan of a recording folder costs beyond touching its files at all.
//
// Makes a folder of recordings named like "Show-Episode-1-2.mpg" (a share of them with SageTV
// sidecars), then times TVideoSource::Scan against a bare loop that only lists the folder and
// stats, opens and closes every file in it (recordings and sidecars alike). A scan is timed three
// times: the first scan of a fresh source, which reads every sidecar; a rescan by a source that
// scanned the folder before, which is what the engine does every few minutes; and such a rescan
// after other programs opened every file (a backup, an indexer), which must cost no more, since
// a scan opens no recording. The figures are microseconds per recording, wall-clock and
// processor time; each is the best of several rounds, after one warm-up round. Without a sidecar
// share the folders have 0, 25 and 100% sidecars.
//
//   bench_scan_bench [recordings=10000] [sidecar percent] [rounds=15]

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "bench_files.h"
#include "recordings/video_source.h"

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
        if (!WriteBackdated(name, payload) ||
            (i % 100 < sidecarPercent && !WriteBackdated(name + ".xml", SidecarFor(i)))) {
            return false;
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

struct TScanFigures {
    TTimes Bare;
    TTimes FirstScan;
    TTimes Rescan;
    TTimes RescanAfterOpens;
    int RescanReads = 0;
};

// Three copies of one folder: one for the bare loop, one for the first scans, one for the
// rescans, so that the caches of one do not favour another.
struct TFolders {
    QString Bare;
    QString FirstScans;
    QString Rescans;
};

// Times the bare loop, a first scan by a fresh source (nothing cached) and the rescans by a source
// that has scanned the folder before, round after round, so that all meet the same load. The
// rescan that counts is one that finds no file opened since the scan before, the common case;
// the other comes after the bare loop opened every file.
bool MeasureFolder(const TFolders& folders, int recordings, int rounds, TScanFigures* figures) {
    const QByteArray bare = QFile::encodeName(folders.Bare);
    const QByteArray rescanned = QFile::encodeName(folders.Rescans);
    auto sourceOf = [](const QString& path) {
        auto source = std::make_unique<TVideoSource>();
        source->Path = path;
        source->Mask = "*.mpg";
        return source;
    };
    const auto rescanning = sourceOf(folders.Rescans);
    rescanning->Scan();  // warm-up: the folders' entries come into the caches
    sourceOf(folders.FirstScans)->Scan();
    BareLoop(bare);
    if (rescanning->Count() != recordings) {
        std::fprintf(stderr, "scan listed %d of %d recordings\n", rescanning->Count(), recordings);
        return false;
    }
    for (int round = 0; round < rounds; ++round) {
        figures->Bare.Measure([&bare] { BareLoop(bare); });
        auto first = sourceOf(folders.FirstScans);
        figures->FirstScan.Measure([&first] { first->Scan(); });
        first.reset();
        figures->Rescan.Measure([&rescanning] { rescanning->Scan(); });
        BareLoop(rescanned);
        figures->RescanAfterOpens.Measure([&rescanning] { rescanning->Scan(); });
        figures->RescanReads =
            std::max(figures->RescanReads, rescanning->ScanCache().MetadataReads());
    }
    return true;
}

void PrintFigures(int sidecarPercent, int recordings, const TScanFigures& f) {
    auto perFile = [recordings](double us) { return us / recordings; };
    std::printf("%4d%%    %6.2f %6.2f   %6.2f %6.2f  %5.2fx %5.2fx   %6.2f %6.2f  %5.2fx %5.2fx\n",
                sidecarPercent, perFile(f.Bare.Wall), perFile(f.Bare.Cpu),
                perFile(f.FirstScan.Wall), perFile(f.FirstScan.Cpu), f.FirstScan.Wall / f.Bare.Wall,
                f.FirstScan.Cpu / f.Bare.Cpu, perFile(f.Rescan.Wall), perFile(f.Rescan.Cpu),
                f.Rescan.Wall / f.Bare.Wall, f.Rescan.Cpu / f.Bare.Cpu);
    std::printf("         rescan after every file was opened: %6.2f %6.2f  %5.2fx %5.2fx\n",
                perFile(f.RescanAfterOpens.Wall), perFile(f.RescanAfterOpens.Cpu),
                f.RescanAfterOpens.Wall / f.Bare.Wall, f.RescanAfterOpens.Cpu / f.Bare.Cpu);
    if (f.RescanReads != 0) {
        std::printf("         (a rescan read the metadata of %d files again)\n", f.RescanReads);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int recordings = argc > 1 ? std::atoi(argv[1]) : 10000;
    const std::vector<int> sidecarPercents =
        argc > 2 ? std::vector<int>{std::atoi(argv[2])} : std::vector<int>{0, 25, 100};
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 15;

    std::printf("%d recordings, best of %d rounds, microseconds per recording (wall, cpu)\n",
                recordings, rounds);
    std::printf(
        "sidecars   bare loop       first scan (cold cache)         "
        "rescan (warm cache)\n");
    std::printf(
        "           wall    cpu     wall    cpu   ratio (wall, cpu)   "
        "wall    cpu   ratio (wall, cpu)\n");
    for (const int sidecarPercent : sidecarPercents) {
        QTemporaryDir dir;
        const TFolders folders{dir.path() + "/bare", dir.path() + "/first",
                               dir.path() + "/rescans"};
        for (const QString& folder : {folders.Bare, folders.FirstScans, folders.Rescans}) {
            if (!dir.isValid() || !QDir().mkpath(folder) ||
                !MakeFolder(folder, recordings, sidecarPercent)) {
                std::fprintf(stderr, "could not make the test folders\n");
                return 1;
            }
        }
        TScanFigures figures;
        if (!MeasureFolder(folders, recordings, rounds, &figures)) {
            return 1;
        }
        PrintFigures(sidecarPercent, recordings, figures);
    }
    std::printf(
        "targets: a first scan at most 1.3 times the bare loop, a rescan at most 1.1 times\n");
    return 0;
}
