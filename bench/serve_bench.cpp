// Streaming a large episode from the built-in server over loopback, against `cat` of the same file
// to /dev/null: the throughput of each, and the server's resident memory while it streams.
//
// Makes an MP4 of about the given size (random pictures coded losslessly, so that it does not
// shrink) in a temporary output folder, serves it as the one episode of a podcasting show, and
// fetches it with curl into /dev/null, round after round, alternating with `cat FILE > /dev/null`
// so that both meet the same load. One round of each comes first and is not counted: it brings
// the file into the page cache, so both then read from memory and the figures compare the server
// with the cheapest possible copy, not with the disk. Each figure is the best of the rounds (other
// work on the machine only ever adds time). The server's resident memory (VmRSS) is read every
// 20 ms while curl runs; the server's processor time is counted per round. For scale, the same
// curl fetches the file from Python's http.server too (one more copy per round): what loopback and
// the client allow on this machine with a plain blocking server.
//
//   bench_serve_bench [megabytes=500] [rounds=5]

#include <time.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "engine/engine.h"
#include "engine/engine_snapshot.h"
#include "serve/serve_controller.h"
#include "settings/settings_store.h"

namespace {

// This process's resident memory in kB, from /proc/self/status; -1 when it cannot be read.
long ResidentKb() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) {
        return -1;
    }
    long kb = -1;
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
        if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1) {
            break;
        }
    }
    std::fclose(status);
    return kb;
}

double ProcessorSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

struct TRun {
    bool Ok = false;
    double Seconds = 0;
    double ServerSeconds = 0;  // this process's processor time meanwhile
    QByteArray Out;
};

// Runs a program to its end while the event loop, and so the server, keeps running; sample is
// called every 20 ms meanwhile. Standard output goes to /dev/null unless keepOutput.
TRun Run(const QString& program, const QStringList& arguments, bool keepOutput,
         const std::function<void()>& sample = {}) {
    QProcess process;
    if (!keepOutput) {
        process.setStandardOutputFile(QProcess::nullDevice());
    }
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer sampler;
    sampler.setInterval(20);
    if (sample) {
        QObject::connect(&sampler, &QTimer::timeout, sample);
        sampler.start();
    }
    const double processor = ProcessorSeconds();
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    loop.exec();
    TRun run;
    run.Seconds = clock.nsecsElapsed() / 1e9;
    run.ServerSeconds = ProcessorSeconds() - processor;
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.Ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    run.Out = process.readAllStandardOutput();
    return run;
}

// An MP4 of about megabytes MB: 640x480 random pictures, coded losslessly.
bool MakeEpisode(const QString& path, int megabytes) {
    // Noise coded losslessly comes out about 1.6 times the size of the raw pictures.
    const double frameBytes = 640 * 480 * 1.5 * 1.6;
    const int frames = static_cast<int>(megabytes * 1e6 / frameBytes) + 1;
    const QStringList noise = {"-f",      "rawvideo", "-pix_fmt", "yuv420p", "-s",
                               "640x480", "-r",       "25",       "-i",      "/dev/urandom"};
    const QStringList lossless = {"-c:v", "libx264", "-preset", "ultrafast", "-qp", "0"};
    const QStringList arguments = QStringList{"-y", "-v", "error"} + noise +
                                  QStringList{"-frames:v", QString::number(frames)} + lossless +
                                  QStringList{path};
    const TRun run = Run("ffmpeg", arguments, false);
    return run.Ok && QFileInfo(path).isFile();
}

// Python's http.server on a free port, serving folder; not running when it does not answer.
class TReferenceServer {
  public:
    explicit TReferenceServer(const QString& folder) {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        FPort = probe.serverPort();
        probe.close();
        FProcess.setStandardErrorFile(QProcess::nullDevice());  // it logs every request
        FProcess.setStandardOutputFile(QProcess::nullDevice());
        FProcess.start("/usr/bin/python3", {"-m", "http.server", QString::number(FPort), "--bind",
                                            "127.0.0.1", "--directory", folder});
        FProcess.waitForStarted();
        QElapsedTimer waited;
        waited.start();
        while (!Answers() && waited.elapsed() < 30000 && FProcess.state() == QProcess::Running) {
            QThread::msleep(100);
        }
    }
    ~TReferenceServer() {
        FProcess.terminate();
        FProcess.waitForFinished(5000);
    }
    bool Answers() {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, FPort);
        return socket.waitForConnected(1000);
    }
    quint16 Port() const { return FPort; }

  private:
    quint16 FPort = 0;
    QProcess FProcess;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int megabytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    // A home of its own, so that the user's settings and library are never touched.
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    qputenv("HOME", home.path().toLocal8Bit());
    OpenSettingsStore(home.path() + "/config/Clipwagon/Clipwagon.ini");
    const QString output = home.path() + "/iPod Videos/";
    QDir().mkpath(output);
    const QString name = "Bench Show-Long Episode{TV}.mp4";
    const QString episode = output + name;
    std::printf("making a %d MB MP4...\n", megabytes);
    std::fflush(stdout);
    if (!MakeEpisode(episode, megabytes)) {
        std::fprintf(stderr, "ffmpeg could not make %s\n", qPrintable(episode));
        return 1;
    }
    const qint64 size = QFileInfo(episode).size();

    WriteBoolSetting("Shows/Bench Show", "Podcasting", true);
    TEngine engine;
    engine.LoadSettings();
    engine.OutputLibrary()->Path = output;
    engine.EditOptions().Serve = {true, "127.0.0.1", 0};  // any free port
    engine.Rescan();
    TServeController serving(engine);
    serving.Follow(TakeEngineSnapshot(engine));
    if (!serving.IsServing()) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    const QString url = QString("http://127.0.0.1:%1/%2")
                            .arg(serving.Port())
                            .arg(QString::fromLatin1(QUrl::toPercentEncoding(name)));
    const QStringList curl = {"-s", "-o", "/dev/null", "-w", "%{http_code} %{size_download}", url};
    const QByteArray expected = "200 " + QByteArray::number(size);

    TReferenceServer reference(output);
    const bool haveReference = reference.Answers();
    QStringList referenceCurl = curl;
    referenceCurl.last() = QString("http://127.0.0.1:%1/%2")
                               .arg(reference.Port())
                               .arg(QString::fromLatin1(QUrl::toPercentEncoding(name)));

    const long idleKb = ResidentKb();
    long peakKb = idleKb;
    const auto sample = [&peakKb] { peakKb = std::max(peakKb, ResidentKb()); };
    double bestCat = 1e300;
    double bestServe = 1e300;
    double bestServeProcessor = 1e300;
    double bestReference = 1e300;
    for (int round = 0; round <= rounds; ++round) {
        const TRun cat = Run("cat", {episode}, false);
        const TRun served = Run("curl", curl, true, sample);
        if (!cat.Ok || !served.Ok || served.Out != expected) {
            std::fprintf(stderr, "round %d failed: cat %d, curl %d \"%s\" (expected \"%s\")\n",
                         round, cat.Ok, served.Ok, served.Out.constData(), expected.constData());
            return 1;
        }
        if (haveReference) {
            const TRun other = Run("curl", referenceCurl, true);
            if (other.Ok && other.Out == expected && round > 0) {
                bestReference = std::min(bestReference, other.Seconds);
            }
        }
        if (round == 0) {
            continue;  // warm-up
        }
        bestCat = std::min(bestCat, cat.Seconds);
        bestServe = std::min(bestServe, served.Seconds);
        bestServeProcessor = std::min(bestServeProcessor, served.ServerSeconds);
    }

    const double mb = size / 1e6;
    std::printf("file                 %.1f MB (%lld bytes), best of %d rounds\n", mb,
                static_cast<long long>(size), rounds);
    std::printf("cat > /dev/null      %7.3f s  %7.0f MB/s\n", bestCat, mb / bestCat);
    std::printf("server -> curl       %7.3f s  %7.0f MB/s  (%.0f%% of cat)\n", bestServe,
                mb / bestServe, 100 * bestCat / bestServe);
    if (bestReference < 1e300) {
        std::printf("http.server -> curl  %7.3f s  %7.0f MB/s  (%.0f%% of cat)\n", bestReference,
                    mb / bestReference, 100 * bestCat / bestReference);
    } else {
        std::printf("http.server -> curl  (Python's http.server did not answer)\n");
    }
    std::printf("server processor     %7.3f s per fetch\n", bestServeProcessor);
    std::printf("server resident      %ld kB before, %ld kB at most while streaming (+%ld kB)\n",
                idleKb, peakKb, peakKb - idleKb);
    return 0;
}
