// How much wall time the engine adds to a transcode: the same recording is transcoded once
// through the engine (under an event loop with the once-a-second step, as the window and the
// headless mode run it) and once by running the same encoder command directly, with the same idle
// scheduling the engine gives its encoder.
//
//   bench_transcode_bench [SECONDS] [ROUNDS] [normal]
//
// SECONDS is the length of the test recording (default 600, which takes the encoder about a
// minute on a small machine). The two ways alternate for ROUNDS rounds (default 3); the fastest
// run of each is compared, since other work on the machine only ever makes a run slower.
//
// On a busy machine the idle-priority encoder's own time varies far more than the engine adds, so
// the engine's run also tells what it added itself: the encoder runs under a small wrapper that
// notes when it started and ended, and the engine's time outside that span is its own. On a
// machine busy with other work an idle-class encoder hardly runs at all; "normal" then runs the
// encoder at normal priority both ways.

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_engine.h"
#include "bench_recording.h"
#include "process/child_process.h"

namespace {

// CPU seconds (user and system) of this process or of its ended children.
double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct TRun {
    double wall = -1;
    double encoderWall = 0;  // through the engine: from the encoder's start to its end
    double encoderCpu = 0;   // CPU of the encoder
    double ownCpu = 0;       // CPU of this process meanwhile: the engine's cost
};

// The scheduling the engine gives its encoder: idle CPU class, nice 19, idle disk class.
void RunAsIdle() {
    const sched_param parameters{};
    sched_setscheduler(0, SCHED_IDLE, &parameters);
    setpriority(PRIO_PROCESS, 0, 19);
    syscall(SYS_ioprio_set, 1, 0, 3 << 13);
}

// Runs "timed STAMP PROGRAM ARGS...": notes the wall clock (nanoseconds) in STAMP.start before
// and STAMP.end after the program, and exits as it did.
QString WriteTimer(const QString& folder) {
    const QString path = folder + "/timed";
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly)) {
        return QString();
    }
    script.write(
        "#!/bin/sh\n"
        "stamp=$1\n"
        "shift\n"
        "date +%s%N > \"$stamp.start\"\n"
        "\"$@\"\n"
        "status=$?\n"
        "date +%s%N > \"$stamp.end\"\n"
        "exit $status\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    return path;
}

double StampSeconds(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toDouble() / 1e9 : 0;
}

// Wall time of a transcode through the engine, from its first step to the step that finds the
// encoder ended and puts the video in place.
TRun ThroughEngine(const QString& output, const QString& recordings, const QString& timer,
                   bool normalPriority, QString* command) {
    TEngine engine;
    engine.LoadSettings();
    engine.OutputLibrary()->Path = output;
    // The bench's recordings are whole when made: no quiet time to wait out.
    engine.EditOptions().RecordingQuietSeconds = 0;
    TVideoSource* source = NewBenchSource(recordings);
    *command = source->Params.EncodeCmd;
    const QString stamp = QFileInfo(timer).path() + "/encoder";
    source->Params.EncodeCmd = timer + " " + stamp + " " + *command;
    engine.AddSource(source);
    engine.Rescan();
    engine.SetTranscodingEnabled(true);

    TRun run;
    const double children = CpuSeconds(RUSAGE_CHILDREN);
    const double own = CpuSeconds(RUSAGE_SELF);
    run.wall = RunJobToEnd(engine, normalPriority);
    run.encoderCpu = CpuSeconds(RUSAGE_CHILDREN) - children;
    run.ownCpu = CpuSeconds(RUSAGE_SELF) - own;
    run.encoderWall = StampSeconds(stamp + ".end") - StampSeconds(stamp + ".start");
    if (QDir(engine.OutputLibrary()->Path).entryList({"*.mp4"}, QDir::Files).size() != 1) {
        std::fprintf(stderr, "the engine made no video\n");
        run.wall = -1;
    }
    return run;
}

TRun Directly(const QString& command, const QString& input, const QString& output,
              bool normalPriority) {
    QStringList words = TChildProcess::f_split_command(command);
    for (QString& word : words) {
        word.replace("%IF%", input).replace("%OF%", output);
    }
    QProcess encoder;
    encoder.setProcessChannelMode(QProcess::MergedChannels);
    if (!normalPriority) {
        encoder.setChildProcessModifier(RunAsIdle);
    }
    TRun run;
    const double children = CpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    timer.start();
    encoder.start(words.takeFirst(), words);
    // Read as the engine does, so neither run is slowed by a full pipe.
    while (!encoder.waitForFinished(1000)) {
        encoder.readAll();
    }
    run.wall = timer.elapsed() / 1000.0;
    run.encoderCpu = CpuSeconds(RUSAGE_CHILDREN) - children;
    if (encoder.exitCode() != 0 || QFileInfo(output).size() == 0) {
        run.wall = -1;
    }
    return run;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int clipSeconds = argc > 1 ? std::atoi(argv[1]) : 600;
    QTemporaryDir folder;
    UseBenchFolder(folder.path());

    const QString recordings = folder.path() + "/recordings/";
    QDir().mkpath(recordings);
    // Made once outside the source folder; each engine run records it anew under its own name
    // (a hard link, no copy), as a recording once published is done.
    const QString recording = folder.path() + "/recording.mpg";
    std::printf("making a %d s recording (720x480 MPEG-2)...\n", clipSeconds);
    std::fflush(stdout);
    if (!MakeRecording(recording, clipSeconds)) {
        std::fprintf(stderr, "could not make the recording\n");
        return 1;
    }

    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const bool normalPriority = argc > 3 && QByteArray(argv[3]) == "normal";
    const QString timer = WriteTimer(folder.path());
    QString command;
    std::vector<TRun> engine;
    std::vector<TRun> direct;
    for (int round = 0; round < rounds; ++round) {
        const QString n = QString::number(round);
        // Alternate which goes first, so a change of load on the machine hits both alike.
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn + round) % 2 == 0) {
                const QString take = recordings + "Bench-Recording-" + n + ".mpg";
                if (link(QFile::encodeName(recording).constData(),
                         QFile::encodeName(take).constData()) != 0) {
                    std::fprintf(stderr, "could not record round %d\n", round + 1);
                    return 1;
                }
                engine.push_back(ThroughEngine(folder.path() + "/engine-out-" + n + "/", recordings,
                                               timer, normalPriority, &command));
            } else {
                direct.push_back(Directly(command, recording,
                                          folder.path() + "/direct-" + n + ".mp4", normalPriority));
            }
        }
        std::printf(
            "round %d: engine %8.2f s (encoder %.2f s of it, engine's own %.0f ms; encoder CPU "
            "%.2f s, engine CPU %.2f s), directly %8.2f s (encoder CPU %.2f s)\n",
            round + 1, engine.back().wall, engine.back().encoderWall,
            (engine.back().wall - engine.back().encoderWall) * 1000, engine.back().encoderCpu,
            engine.back().ownCpu, direct.back().wall, direct.back().encoderCpu);
        std::fflush(stdout);
    }
    auto fastest = [](const std::vector<TRun>& runs) {
        return std::min_element(runs.begin(), runs.end(),
                                [](const TRun& a, const TRun& b) { return a.wall < b.wall; })
            ->wall;
    };
    const double bestEngine = fastest(engine);
    const double bestDirect = fastest(direct);
    if (bestEngine < 0 || bestDirect < 0) {
        return 1;
    }
    std::printf("command: %s\n", qPrintable(command));
    std::printf("fastest directly:       %8.2f s\n", bestDirect);
    std::printf("fastest through engine: %8.2f s\n", bestEngine);
    std::printf("ratio engine/direct: %.4f (%+.2f%%)\n", bestEngine / bestDirect,
                (bestEngine / bestDirect - 1) * 100);
    // What the engine adds itself: its time outside the encoder's span, and that span's share.
    double leastOwn = 1e9;
    double worstOwn = 0;
    double ownRatio = 0;
    for (const TRun& run : engine) {
        const double own = run.wall - run.encoderWall;
        if (own < leastOwn) {
            leastOwn = own;
            ownRatio = run.wall / run.encoderWall;
        }
        worstOwn = std::max(worstOwn, own);
    }
    std::printf(
        "engine's own time outside the encoder: least %.0f ms (%.4f of its encoder's "
        "time), most %.0f ms\n",
        leastOwn * 1000, ownRatio, worstOwn * 1000);
    return 0;
}
