// How fast the engine reads a child that prints a lot: an encoder that writes MEGABYTES of
// warnings before it writes its video (as ffmpeg does on a damaged recording). The job runs
// through the engine under an event loop, as the window and the headless mode run it, and is
// compared with the same encoder writing into /dev/null, where nothing has to read its output.
//
//   bench_drain_bench [MEGABYTES] [ROUNDS]
//
// The fastest run of each way is compared (other work on the machine only makes a run slower).

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "engine/iPodVideo.h"
#include "settings/u_settings.h"

namespace {

QString WriteEncoder(const QString& folder, int megabytes) {
    const QString path = folder + "/encoder";
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly)) {
        return QString();
    }
    // Called as "encoder -i INPUT OUTPUT"; the warnings go to standard error, as ffmpeg's do.
    script.write(QString("#!/bin/sh\n"
                         "yes '[mpeg2video @ 0x5581] ac-tex damaged at 17 29' | head -c %1 >&2\n"
                         "printf video > \"$3\"\n")
                     .arg(qint64(megabytes) * 1024 * 1024)
                     .toUtf8());
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    return path;
}

// Wall seconds from the engine's first step to the step that finds the job over.
double ThroughEngine(const QString& encoder, const QString& recordings, const QString& output) {
    TiPodVideoTranscodingManager engine(nullptr, nullptr);
    engine.LoadSettings();
    engine.FiPodVideos->Path = output;
    QDir().mkpath(output);
    auto* source = new TVideoSource;
    source->Name = "Bench";
    source->Path = recordings;
    source->Mask = "*.mpg";
    source->Enabled = true;
    source->Params.EncodeCmd = encoder + " -i %IF% %OF%";
    engine.AddSource(source);
    engine.Refresh();
    engine.FTranscodingEnabled = true;

    double wall = -1;
    QElapsedTimer timer;
    timer.start();
    QEventLoop loop;
    const auto step = [&] {
        engine.Tick();
        if (engine.FState == esIdle && engine.FJobs.empty()) {
            wall = timer.elapsed() / 1000.0;
            loop.quit();
        }
    };
    engine.Tick();  // starts the job
    engine.FOnStep = step;
    QTimer seconds;
    QObject::connect(&seconds, &QTimer::timeout, step);
    seconds.start(1000);
    loop.exec();
    seconds.stop();
    engine.FOnStep = [] {};
    if (QDir(output).entryList({"*.mp4"}, QDir::Files).size() != 1) {
        std::fprintf(stderr, "the engine made no video\n");
        return -1;
    }
    return wall;
}

double IntoNull(const QString& encoder, const QString& input, const QString& output) {
    QProcess child;
    child.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    child.start(encoder, {"-i", input, output});
    child.waitForFinished(-1);
    return child.exitCode() == 0 ? timer.elapsed() / 1000.0 : -1;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int megabytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    QTemporaryDir folder;
    qputenv("XDG_CONFIG_HOME", (folder.path() + "/config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (folder.path() + "/data").toLocal8Bit());
    OpenSettingsStore(folder.path() + "/config/Clipwagon/Clipwagon.ini");
    const QString encoder = WriteEncoder(folder.path(), megabytes);
    const QString recordings = folder.path() + "/recordings/";
    QDir().mkpath(recordings);
    QFile recording(recordings + "Bench-Recording.mpg");
    if (encoder.isEmpty() || !recording.open(QIODevice::WriteOnly) || !recording.write("x")) {
        std::fprintf(stderr, "could not prepare the encoder and the recording\n");
        return 1;
    }
    recording.close();

    double bestEngine = 1e9;
    double bestNull = 1e9;
    for (int round = 0; round < rounds; ++round) {
        const QString n = QString::number(round);
        const double engine = ThroughEngine(encoder, recordings, folder.path() + "/out-" + n + "/");
        const double null =
            IntoNull(encoder, recording.fileName(), folder.path() + "/null-" + n + ".mp4");
        if (engine < 0 || null < 0) {
            return 1;
        }
        // The engine's run leaves its video in the output folder; the recording stays for the
        // next round only because the source does not delete after transcoding.
        bestEngine = std::min(bestEngine, engine);
        bestNull = std::min(bestNull, null);
        std::printf("round %d: through the engine %.3f s, into /dev/null %.3f s\n", round + 1,
                    engine, null);
        std::fflush(stdout);
    }
    std::printf(
        "%d MB of output before the video, fastest of %d: engine %.3f s, /dev/null %.3f s "
        "(%.1f MB/s read by the engine)\n",
        megabytes, rounds, bestEngine, bestNull, megabytes / bestEngine);
    return 0;
}
