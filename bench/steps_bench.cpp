// How long the window thread is busy with each of its steps when the library holds 10,000 videos:
// ten enabled sources of 1,000 recordings, every one already transcoded, 100 shows with a feed
// each, the window's video list showing the whole library. Runs the window's own list control
// (offscreen), so the list fill is measured as the user meets it.
//
//   bench_steps_bench [ROUNDS]
//
// Each step runs ROUNDS times (default 5); its fastest and slowest wall-clock time and its least
// processor time are reported, and steps over 100 ms are marked.

#include <time.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "bench_library.h"
#include "engine/engine.h"
#include "engine/engine_snapshot.h"
#include "engine/status_file.h"
#include "ui/window_views.h"

namespace {

// Processor time of this thread, in milliseconds: what the step itself costs, however busy the
// machine is.
double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

void Measure(const char* what, int rounds, const std::function<void()>& step) {
    double slowest = 0;
    double fastest = 1e9;
    double leastCpu = 1e9;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        const double cpu = ThreadCpuMs();
        step();
        const double ms = timer.nsecsElapsed() / 1e6;
        slowest = std::max(slowest, ms);
        fastest = std::min(fastest, ms);
        leastCpu = std::min(leastCpu, ThreadCpuMs() - cpu);
    }
    std::printf("%-54s %9.1f ms %9.1f ms %9.1f ms%s\n", what, fastest, slowest, leastCpu,
                slowest > 100 ? "   over 100 ms" : "");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir home;
    PrepareLibrary(home.path());

    TVideoListView videoList;
    TShowListView showList;
    TEngine engine;
    // As the window does: the show list and the shown list (the library's) follow every rebuild.
    engine.Events().OnListsChanged = [&] {
        showList.Fill(engine.Shows());
        FillVideoList(*engine.OutputLibrary(), videoList);
    };
    QDir().mkpath(engine.DataFolder());
    std::printf("%-54s %12s %12s %12s\n", "window-thread step, 10,000 videos", "fastest", "slowest",
                "least CPU");
    Measure("load the settings", 1, [&] { engine.LoadSettings(); });
    Measure("first full rescan (lists and feeds included)", 1, [&] { engine.Rescan(); });
    Measure("full rescan, nothing changed", rounds, [&] { engine.Rescan(); });
    Measure("fill the video list with the library (10,000 rows)", rounds,
            [&] { FillVideoList(*engine.OutputLibrary(), videoList); });
    // A feed is only written where it can be fetched from: give the shows a web address. The
    // first round writes every feed, the others find them unchanged.
    engine.EditOptions().FeedDomain = "feeds.example";
    for (int i = 0; i < engine.ShowCount(); ++i) {
        engine.Show(i)->Podcasting = true;
    }
    Measure("write every show's feed (100 feeds of 100 episodes)", rounds, [&] {
        for (int i = 0; i < engine.ShowCount(); ++i) {
            engine.FeedWriter()->WriteFeed(*engine.Show(i));
        }
    });
    Measure("the once-a-second step while idle", rounds * 4, [&] { engine.Tick(); });
    Measure("status snapshot and status file", rounds * 4,
            [&] { UpdateStatusFile(engine, TakeEngineSnapshot(engine)); });
    Measure("save the settings", rounds, [&] { engine.SaveSettings(); });
    return 0;
}
