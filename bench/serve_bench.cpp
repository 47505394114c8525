// Streaming a large episode from the built-in server over loopback, against nginx serving the
// same file from the same folder in the same run, and `cat` of the file to /dev/null as the floor;
// then the engine's one-second step while 50 clients download at once.
//
// Makes an MP4 of about the given size (random pictures coded losslessly, so that it does not
// shrink) in a temporary output folder, serves it as the one episode of a podcasting show, and
// fetches it with curl into /dev/null, round after round, alternating with the same fetch from
// nginx (nginx-light, started here on another loopback port: one process, sendfile on, no access
// log) and with `cat FILE > /dev/null`, so that all three meet the same load. One round of each
// comes first and is not counted: it brings the file into the page cache. Each figure is the best
// of the rounds (other work on the machine only ever adds time). The server's resident memory
// (VmRSS) is read every 20 ms while curl runs.
//
// Then 50 curl processes fetch the first 100 MB of the episode at once (from ten loopback source
// addresses, so that the server's limit of 16 connections per address is not what they meet),
// while the engine's step runs every second on a timer as in the program: how late the timer
// fired and how long each step took.
//
//   bench_serve_bench [megabytes=500] [rounds=5]

#include <time.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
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
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_snapshot.h"
#include "medialibrary/media_library_store.h"
#include "publish/publish_record.h"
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

// nginx on a free loopback port, serving folder, with its files in a folder of its own; one
// process, as this program's server is one thread, and running as the user who runs the
// benchmark. Not running when it does not answer.
class TNginx {
  public:
    TNginx(const QString& folder, const QString& workFolder) {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        FPort = probe.serverPort();
        probe.close();
        QDir().mkpath(workFolder + "/logs");
        const QString config = workFolder + "/nginx.conf";
        QFile file(config);
        file.open(QIODevice::WriteOnly);
        file.write(QString(R"(daemon off;
master_process off;
pid %1/nginx.pid;
error_log %1/logs/error.log;
events { worker_connections 1024; }
http {
    access_log off;
    sendfile on;
    tcp_nopush on;
    client_body_temp_path %1/body;
    proxy_temp_path %1/proxy;
    fastcgi_temp_path %1/fastcgi;
    scgi_temp_path %1/scgi;
    uwsgi_temp_path %1/uwsgi;
    types { video/mp4 mp4; }
    server { listen 127.0.0.1:%2; root "%3"; }
}
)")
                       .arg(workFolder, QString::number(FPort), folder)
                       .toUtf8());
        file.close();
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start("/usr/sbin/nginx", {"-p", workFolder, "-c", config});
        FProcess.waitForStarted();
        QElapsedTimer waited;
        waited.start();
        while (!Answers() && waited.elapsed() < 30000 && FProcess.state() == QProcess::Running) {
            QThread::msleep(100);
        }
    }
    ~TNginx() {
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

// The engine's step on its one-second timer while 50 clients fetch url: how late the timer fired
// at worst and how long a step took at worst, in milliseconds.
void StepsUnderLoad(TEngine& engine, TServeController& serving, const QString& url) {
    std::vector<std::unique_ptr<QProcess>> clients;
    for (int i = 0; i < 50; ++i) {
        auto client = std::make_unique<QProcess>();
        client->setStandardOutputFile(QProcess::nullDevice());
        client->start("curl", {"-s", "--interface", QString("127.0.0.%1").arg(2 + i % 10), "-r",
                               "0-99999999", "-o", "/dev/null", url});
        clients.push_back(std::move(client));
    }
    QElapsedTimer clock;
    clock.start();
    qint64 expected = 1000;
    qint64 worstLate = 0;
    qint64 worstStep = 0;
    int steps = 0;
    QTimer timer;
    timer.setInterval(1000);
    QEventLoop loop;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        worstLate = std::max(worstLate, clock.elapsed() - expected);
        expected += 1000;
        QElapsedTimer step;
        step.start();
        engine.Tick();
        serving.Follow(TakeEngineSnapshot(engine));
        worstStep = std::max(worstStep, step.elapsed());
        ++steps;
        const bool running = std::any_of(clients.begin(), clients.end(), [](const auto& c) {
            return c->state() != QProcess::NotRunning;
        });
        if (!running) {
            loop.quit();
        }
    });
    timer.start();
    loop.exec();
    int ok = 0;
    for (const auto& client : clients) {
        ok += client->exitStatus() == QProcess::NormalExit && client->exitCode() == 0;
    }
    std::printf(
        "50 clients x 100 MB   %7.3f s, %d of 50 whole; %d steps, timer at most %lld ms "
        "late, a step at most %lld ms\n",
        clock.elapsed() / 1000.0, ok, steps, static_cast<long long>(worstLate),
        static_cast<long long>(worstStep));
}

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

    // Only what Clipwagon published is served: the episode goes into the publish record.
    {
        TPublishRecord record(std::make_shared<TLibraryDatabase>(DefaultDataFolder()));
        TPublishedOutput published;
        published.OutputPath = TEngine::OutputKey(episode);
        record.Add(published);
    }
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

    TNginx nginx(output, home.path() + "/nginx");
    if (!nginx.Answers()) {
        std::fprintf(stderr, "nginx did not answer (is nginx-light installed?)\n");
        return 1;
    }
    QStringList nginxCurl = curl;
    nginxCurl.last() = QString("http://127.0.0.1:%1/%2")
                           .arg(nginx.Port())
                           .arg(QString::fromLatin1(QUrl::toPercentEncoding(name)));

    const long idleKb = ResidentKb();
    long peakKb = idleKb;
    const auto sample = [&peakKb] { peakKb = std::max(peakKb, ResidentKb()); };
    double bestCat = 1e300;
    double bestServe = 1e300;
    double bestServeProcessor = 1e300;
    double bestNginx = 1e300;
    for (int round = 0; round <= rounds; ++round) {
        const TRun cat = Run("cat", {episode}, false);
        const TRun served = Run("curl", curl, true, sample);
        const TRun other = Run("curl", nginxCurl, true);
        if (!cat.Ok || !served.Ok || served.Out != expected || other.Out != expected) {
            std::fprintf(
                stderr, "round %d failed: cat %d, curl \"%s\", nginx \"%s\" (expected \"%s\")\n",
                round, cat.Ok, served.Out.constData(), other.Out.constData(), expected.constData());
            return 1;
        }
        if (round == 0) {
            continue;  // warm-up
        }
        bestCat = std::min(bestCat, cat.Seconds);
        bestServe = std::min(bestServe, served.Seconds);
        bestServeProcessor = std::min(bestServeProcessor, served.ServerSeconds);
        bestNginx = std::min(bestNginx, other.Seconds);
    }

    const double mb = size / 1e6;
    std::printf("file                 %.1f MB (%lld bytes), best of %d rounds\n", mb,
                static_cast<long long>(size), rounds);
    std::printf("cat > /dev/null      %7.3f s  %7.0f MB/s\n", bestCat, mb / bestCat);
    std::printf("server -> curl       %7.3f s  %7.0f MB/s  (%.2fx nginx)\n", bestServe,
                mb / bestServe, bestNginx / bestServe);
    std::printf("nginx -> curl        %7.3f s  %7.0f MB/s\n", bestNginx, mb / bestNginx);
    std::printf("server processor     %7.3f s per fetch\n", bestServeProcessor);
    std::printf("server resident      %ld kB before, %ld kB at most while streaming (+%ld kB)\n",
                idleKb, peakKb, peakKb - idleKb);
    std::fflush(stdout);
    StepsUnderLoad(engine, serving, url);
    return 0;
}
