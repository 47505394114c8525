// How fast the engine reads a child that prints a lot: an encoder that writes MEGABYTES of
// warnings before it writes its video (as ffmpeg does on a damaged recording). The job runs
// through the engine under an event loop, as the window and the headless mode run it, and is
// compared with the same encoder writing into /dev/null, where nothing has to read its output.
//
//   bench_drain_bench [MEGABYTES] [ROUNDS] [normal]
//
// The fastest run of each way is compared (other work on the machine only makes a run slower).
// The encoder notes when it started and ended, so the engine's own time outside that span is told
// too. The engine runs its encoder at idle priority, which on a machine busy with other work
// hardly runs at all; "normal" gives it normal priority as soon as it has started.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "bench_engine.h"

namespace {

QString WriteEncoder(const QString& folder, int megabytes) {
    const QString path = folder + "/encoder";
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly)) {
        return QString();
    }
    // Called as "encoder -i INPUT OUTPUT"; the warnings go to standard error, as ffmpeg's do.
    script.write(QString("#!/bin/sh\n"
                         "date +%s%N > '%2/stamp.start'\n"
                         "yes '[mpeg2video @ 0x5581] ac-tex damaged at 17 29' | head -c %1 >&2\n"
                         "cp \"$2\" \"$3\"\n"
                         "date +%s%N > '%2/stamp.end'\n")
                     .arg(qint64(megabytes) * 1024 * 1024)
                     .arg(folder)
                     .toUtf8());
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    return path;
}

// A second of small video in an MP4 file, whatever the name says.
bool MakeShortMp4(const QString& path) {
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                            "testsrc2=duration=1:size=64x48:rate=10", "-pix_fmt", "yuv420p", "-f",
                            "mp4", path});
    return ffmpeg.waitForFinished(-1) && ffmpeg.exitCode() == 0;
}

// Wall seconds from the engine's first step to the step that finds the job over.
double ThroughEngine(const QString& encoder, const QString& recordings, const QString& output,
                     bool normalPriority) {
    TEngine engine;
    engine.LoadSettings();
    engine.OutputLibrary()->Path = output;
    // The bench's recordings are whole when made: no quiet time to wait out.
    engine.EditOptions().RecordingQuietSeconds = 0;
    QDir().mkpath(output);
    TVideoSource* source = NewBenchSource(recordings);
    source->Params.EncodeCmd = encoder + " -i %IF% %OF%";  // in place of the built command
    engine.AddSource(source);
    engine.Rescan();
    engine.SetTranscodingEnabled(true);

    const double wall = RunJobToEnd(engine, normalPriority);
    if (QDir(output).entryList({"*.mp4"}, QDir::Files).size() != 1) {
        std::fprintf(stderr, "the engine made no video\n");
        return -1;
    }
    return wall;
}

// The encoder's own span, from the stamps it left.
double EncoderSeconds(const QString& folder) {
    auto stamp = [&](const QString& name) {
        QFile file(folder + "/" + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toDouble() / 1e9 : 0.0;
    };
    return stamp("stamp.end") - stamp("stamp.start");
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
    UseBenchFolder(folder.path());
    const bool normalPriority = argc > 3 && QByteArray(argv[3]) == "normal";
    const QString encoder = WriteEncoder(folder.path(), megabytes);
    const QString recordings = folder.path() + "/recordings/";
    QDir().mkpath(recordings);
    // Only a whole MP4 is published: the recording is a short one, which the encoder copies.
    // Each round records it anew under its own name, as a recording once published is done.
    QFile recording(folder.path() + "/recording.mp4");
    if (encoder.isEmpty() || !MakeShortMp4(recording.fileName())) {
        std::fprintf(stderr, "could not prepare the encoder and the recording\n");
        return 1;
    }

    double bestEngine = 1e9;
    double bestNull = 1e9;
    double leastOwn = 1e9;
    double mostOwn = 0;
    for (int round = 0; round < rounds; ++round) {
        const QString n = QString::number(round);
        if (!recording.copy(recordings + "Bench-Recording-" + n + ".mpg")) {
            std::fprintf(stderr, "could not record round %d\n", round + 1);
            return 1;
        }
        const double engine =
            ThroughEngine(encoder, recordings, folder.path() + "/out-" + n + "/", normalPriority);
        const double own = engine - EncoderSeconds(folder.path());
        const double null =
            IntoNull(encoder, recording.fileName(), folder.path() + "/null-" + n + ".mp4");
        if (engine < 0 || null < 0) {
            return 1;
        }
        // The engine's run leaves its video in the output folder.
        bestEngine = std::min(bestEngine, engine);
        bestNull = std::min(bestNull, null);
        leastOwn = std::min(leastOwn, own);
        mostOwn = std::max(mostOwn, own);
        std::printf(
            "round %d: through the engine %.3f s (its own %.0f ms), into /dev/null %.3f s\n",
            round + 1, engine, own * 1000, null);
        std::fflush(stdout);
    }
    std::printf(
        "%d MB of output before the video, fastest of %d: engine %.3f s, /dev/null %.3f s "
        "(%.1f MB/s read by the engine)\n",
        megabytes, rounds, bestEngine, bestNull, megabytes / bestEngine);
    std::printf("the engine's own time outside the encoder's span: %.0f to %.0f ms\n",
                leastOwn * 1000, mostOwn * 1000);
    return 0;
}
