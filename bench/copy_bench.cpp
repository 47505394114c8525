// What copying the picture costs: an H.264 recording in MPEG-TS, as DVB-T2 and IPTV deliver it,
// published through the engine with its picture copied (the probe, the copy, the tags, the sync
// and the read-back checks), against the same `ffmpeg -c:v copy` run directly (also with its file
// synced to disk and one probe added, what publishing safely needs beyond the copy), and against
// transcoding it for the same player.
//
//   bench_copy_bench [SECONDS] [ROUNDS] [TRANSCODE_SECONDS]
//
// SECONDS is the length of the recording (default 600, 1280x720 at 25 frames, H.264 High with AAC
// stereo). The engine's run and the direct copy alternate for ROUNDS rounds (default 3) and the
// fastest of each is compared. Transcoding the whole recording would take long on a small machine,
// so the first TRANSCODE_SECONDS (default 60) are transcoded with the phone command and the time
// is scaled to the whole recording. Every encoder runs at normal priority.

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

#include "bench_engine.h"
#include "jobs/stream_probe.h"
#include "process/child_process.h"
#include "recordings/players.h"

namespace {

bool Run(const QStringList& words) {
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(words.first(), words.mid(1));
    while (!child.waitForFinished(1000)) {
        child.readAll();  // as the engine reads its encoder
    }
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

bool MakeH264Recording(const QString& path, int seconds) {
    const QString duration = QString::number(seconds);
    return Run({"ffmpeg",     "-v",
                "error",      "-y",
                "-f",         "lavfi",
                "-i",         "testsrc2=duration=" + duration + ":size=1280x720:rate=25",
                "-f",         "lavfi",
                "-i",         "sine=duration=" + duration,
                "-c:v",       "libx264",
                "-preset",    "veryfast",
                "-profile:v", "high",
                "-pix_fmt",   "yuv420p",
                "-b:v",       "4M",
                "-c:a",       "aac",
                "-ac",        "2",
                "-f",         "mpegts",
                path});
}

// Writes what the file holds to the disk, as publishing does before the rename.
bool SyncFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && fsync(file.handle()) == 0;
}

// Runs a command template with %IF% and %OF% put in place; wall seconds, -1 on failure.
double Time(const QString& command, const QString& input, const QString& output,
            const QStringList& inputOptions = {}) {
    QStringList words = TChildProcess::f_split_command(command);
    for (QString& word : words) {
        word.replace("%IF%", input).replace("%OF%", output);
    }
    const int inputAt = static_cast<int>(words.indexOf(input));
    for (int i = 0; i < inputOptions.size(); ++i) {
        words.insert(inputAt - 1 + i, inputOptions[i]);
    }
    QElapsedTimer timer;
    timer.start();
    const bool ran = Run(words);
    return ran && QFileInfo(output).size() > 0 ? timer.elapsed() / 1000.0 : -1;
}

double ThroughEngine(const QString& recordings, const QString& output, QString* log) {
    TEngine engine;
    engine.LoadSettings();
    engine.OutputLibrary()->Path = output;
    engine.EditOptions().RecordingQuietSeconds = 0;
    engine.Events().OnLog = [log](const QString& line) { *log += line + '\n'; };
    auto* source = new TVideoSource;
    source->Name = "Bench";
    source->Path = recordings;
    source->Mask = "*.ts";
    source->Enabled = true;
    source->Params.Codec = ccPhone;
    source->Params.Resolution = rc1080p;
    source->Params.CopyPicture = true;
    source->BuildEncodeCmd();
    engine.AddSource(source);
    engine.Rescan();
    engine.SetTranscodingEnabled(true);
    const double wall = RunJobToEnd(engine, true);
    const bool made = QDir(output).entryList({"*.mp4"}, QDir::Files).size() == 1;
    return made && log->contains("copied the picture") ? wall : -1;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 600;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const int transcodeSeconds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 60;
    QTemporaryDir folder;
    UseBenchFolder(folder.path());
    const QString recordings = folder.path() + "/recordings/";
    QDir().mkpath(recordings);
    const QString recording = folder.path() + "/recording.ts";
    std::printf("making a %d s recording (1280x720 H.264 High, AAC, MPEG-TS)...\n", seconds);
    std::fflush(stdout);
    if (!MakeH264Recording(recording, seconds)) {
        std::fprintf(stderr, "could not make the recording\n");
        return 1;
    }

    TEncodingParams phone;
    phone.Codec = ccPhone;
    phone.Resolution = rc1080p;
    TStreamProbe probe;
    probe.HasAudio = true;
    probe.AudioCodec = "aac";
    probe.AudioChannels = 2;
    const QString copyCommand = ComposeCopyCmd(phone, probe);
    double bestEngine = 1e9, bestDirect = 1e9, bestSynced = 1e9, bestProbe = 1e9;
    for (int round = 0; round < rounds; ++round) {
        const QString n = QString::number(round);
        const QString take = recordings + "Bench-Recording-" + n + ".ts";
        if (link(QFile::encodeName(recording).constData(), QFile::encodeName(take).constData())) {
            return 1;
        }
        QString log;
        const double engine = ThroughEngine(recordings, folder.path() + "/out-" + n + "/", &log);
        const QString directFile = folder.path() + "/direct-" + n + ".mp4";
        QElapsedTimer synced;
        synced.start();
        const double direct = Time(copyCommand, recording, directFile);
        const bool wasSynced = SyncFile(directFile);
        const double directSynced = synced.elapsed() / 1000.0;
        QElapsedTimer probing;
        probing.start();
        TStreamProbe probed;
        QString why;
        const bool wasProbed = ProbeStreams(recording, &probed, &why);
        const double probe = probing.elapsed() / 1000.0;
        if (engine < 0 || direct < 0 || !wasSynced || !wasProbed) {
            std::fprintf(stderr, "a run failed:\n%s", qPrintable(log));
            return 1;
        }
        std::printf(
            "round %d: through the engine %.2f s, directly %.2f s (%.2f s with its file synced to "
            "disk), one probe %.2f s\n",
            round + 1, engine, direct, directSynced, probe);
        std::fflush(stdout);
        bestEngine = std::min(bestEngine, engine);
        bestDirect = std::min(bestDirect, direct);
        bestSynced = std::min(bestSynced, directSynced);
        bestProbe = std::min(bestProbe, probe);
    }
    const double part = Time(ComposePlayerCmd(phone), recording, folder.path() + "/transcoded.mp4",
                             {"-t", QString::number(transcodeSeconds)});
    if (part < 0) {
        std::fprintf(stderr, "the transcode failed\n");
        return 1;
    }
    const double transcode = part * seconds / transcodeSeconds;
    std::printf("copy command: %s\n", qPrintable(copyCommand));
    std::printf("fastest copy directly:       %8.2f s\n", bestDirect);
    std::printf("fastest copy through engine: %8.2f s\n", bestEngine);
    std::printf("fastest copy directly, synced: %8.2f s; fastest probe %.2f s\n", bestSynced,
                bestProbe);
    std::printf("ratio engine/direct: %.4f; engine/(direct synced + probe): %.4f\n",
                bestEngine / bestDirect, bestEngine / (bestSynced + bestProbe));
    std::printf("transcoding for a phone: %.2f s for %d s, %.0f s for the whole (scaled)\n", part,
                transcodeSeconds, transcode);
    std::printf("copy through the engine is %.1fx faster than transcoding\n",
                transcode / bestEngine);
    return 0;
}
