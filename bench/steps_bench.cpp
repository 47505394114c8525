// How long the window thread is busy with each of its steps when the library holds RECORDINGS
// videos (10,000 unless told): ten enabled sources, every recording already transcoded, 100 shows
// with a feed each, the window's video list showing the whole library. Runs the window's own list
// control (offscreen), so the list fill is measured as the user meets it.
//
//   bench_steps_bench [ROUNDS] [RECORDINGS]
//
// Each step runs ROUNDS times (default 5); its fastest and slowest wall-clock time and its least
// processor time are reported, and a step whose slowest round passes 50 ms is marked. A rescan
// reads the folders on a worker thread: for it the figures are the longest time the window thread
// was away from its event loop while the rescan ran (starting it, taking its result in, showing
// the lists), and the processor time the window thread spent on it in all.

#include <time.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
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
                slowest > 50 ? "   over 50 ms" : "");
    std::fflush(stdout);
}

// Runs the event loop from start() until done(), and gives the longest time between two turns of
// a 1 ms timer: how long the window would not have answered.
double LongestStall(const std::function<void()>& start, const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QEventLoop loop;
    QTimer beat;
    beat.setInterval(1);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
        if (done()) {
            loop.quit();
        }
    });
    start();
    beat.start();
    loop.exec();
    return longest / 1e6;
}

void MeasureStall(const char* what, int rounds, const std::function<void()>& start,
                  const std::function<bool()>& done) {
    double slowest = 0;
    double fastest = 1e9;
    double leastCpu = 1e9;
    for (int round = 0; round < rounds; ++round) {
        const double cpu = ThreadCpuMs();
        const double stall = LongestStall(start, done);
        slowest = std::max(slowest, stall);
        fastest = std::min(fastest, stall);
        leastCpu = std::min(leastCpu, ThreadCpuMs() - cpu);
    }
    std::printf("%-54s %9.1f ms %9.1f ms %9.1f ms%s\n", what, fastest, slowest, leastCpu,
                slowest > 50 ? "   over 50 ms" : "");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int recordings = argc > 2 ? std::max(SourceCount, std::atoi(argv[2])) : DefaultRecordings;
    QTemporaryDir home;
    PrepareLibrary(home.path(), recordings);

    TVideoListView videoList;
    TShowListView showList;
    TEngine engine;
    // As the window does: the show list and the shown list (the library's) follow every rebuild.
    engine.Events().OnListsChanged = [&] {
        showList.Fill(engine.Shows());
        FillVideoList(*engine.OutputLibrary(), videoList);
    };
    QDir().mkpath(engine.DataFolder());
    std::printf("%-54s %12s %12s %12s\n",
                qPrintable(QString("window-thread step, %L1 videos").arg(recordings)), "fastest",
                "slowest", "least CPU");
    Measure("load the settings", 1, [&] { engine.LoadSettings(); });
    // As the window and the headless mode run it: the scheduled rescans on a worker thread.
    engine.SetBackgroundScans(true);
    const auto rescan = [&] { engine.StartRescan(); };
    quint64 rescans = engine.FullRescans();
    const auto rescanDone = [&] {
        if (engine.FullRescans() == rescans) {
            return false;
        }
        rescans = engine.FullRescans();
        return true;
    };
    MeasureStall("first rescan (longest stall, worker reads)", 1, rescan, rescanDone);
    MeasureStall("rescan, nothing changed (longest stall)", rounds, rescan, rescanDone);
    Measure("rescan read at once (a source edited), unchanged", rounds, [&] { engine.Rescan(); });
    Measure("plan the queue", rounds, [&] { engine.Replan(); });
    Measure("fill the video list with the library (every video)", rounds,
            [&] { FillVideoList(*engine.OutputLibrary(), videoList); });
    Measure("sort the video list by name, then by date", rounds, [&] {
        videoList.sortByColumn(0, Qt::AscendingOrder);
        videoList.sortByColumn(3, Qt::DescendingOrder);
    });
    Measure("type a letter in the search box", rounds, [&] {
        engine.OutputLibrary()->Filter = "*e";
        FillVideoList(*engine.OutputLibrary(), videoList);
    });
    engine.OutputLibrary()->Filter.clear();
    Measure("fill the show list", rounds, [&] { showList.Fill(engine.Shows()); });
    // A feed is only written where it can be fetched from: give the shows a web address. The
    // first round writes every feed, the others find them unchanged.
    engine.EditOptions().FeedDomain = "feeds.example";
    for (int i = 0; i < engine.ShowCount(); ++i) {
        engine.Show(i)->Podcasting = true;
    }
    Measure("write every show's feed (one feed a show)", rounds, [&] {
        for (int i = 0; i < engine.ShowCount(); ++i) {
            engine.FeedWriter()->WriteFeed(*engine.Show(i));
        }
    });
    const QString published = engine.OutputLibrary()->GetVideo(0)->FileName;
    Measure("a job's end (output folder, quotas, its feed, the queue)", rounds, [&] {
        engine.AfterPublishing(engine.OutputLibrary()->GetVideo(0)->ShowName, published);
        engine.SetState(esIdle);
    });
    Measure("the once-a-second step while idle", rounds * 4, [&] { engine.Tick(); });
    Measure("status snapshot and status file", rounds * 4,
            [&] { UpdateStatusFile(engine, TakeEngineSnapshot(engine)); });
    Measure("save the settings", rounds, [&] { engine.SaveSettings(); });
    return 0;
}
