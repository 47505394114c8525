// The server against clients that misbehave on purpose, over loopback: floods of requests,
// headers and bodies, connections that are held and never used, a foreign Host, an Upgrade, a
// link planted in place of the artwork. During each flood a real transcode runs in the engine and
// the status page is fetched: the server's memory must stay bounded, the page must answer, the
// job must finish, and afterwards the server must serve again.

#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostInfo>
#include <QProcess>
#include <QThread>
#include <cstdio>

#include "serve/serve_fixture.h"
#include "serve/serve_options.h"
#include "settings/options.h"

namespace {

// Beside this file.
const QString HostileClient = QStringLiteral(CLIPWAGON_TEST_DATA "/../serve/hostile_client.py");

// This process's resident memory in MB, which holds the server's.
double ResidentMB() {
    FILE* status = std::fopen("/proc/self/status", "r");
    long kb = 0;
    char line[256];
    while (status && std::fgets(line, sizeof line, status)) {
        if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1) {
            break;
        }
    }
    if (status) {
        std::fclose(status);
    }
    return kb / 1024.0;
}

// This process's processor time in seconds, the server's thread included.
int OpenDescriptors() {
    return static_cast<int>(QDir("/proc/self/fd")
                                .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                                .size());
}

double ProcessorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// What happened while a hostile client ran.
struct TFlood {
    QString ClientSaid;
    double GrowthMB = 0;        // resident memory at most, over its start
    double SlowestStatus = 0;   // seconds for the slowest status page fetched meanwhile
    int StatusFailures = 0;     // status pages that did not come
    double ProcessorShare = 0;  // this process's processor time over the time that passed
    int MoreDescriptors = 0;    // descriptors open at most, over the start
    int LateDescriptors = 0;    // the same in the flood's last second
    bool JobFinished = false;   // the transcode running meanwhile published its episode
    bool ServesAfter = false;
};

class HostileClients : public Serve {
  protected:
    // Starts a transcode, runs the hostile client with arguments for seconds (the port comes
    // first), stepping the engine as the program does and fetching the status page each half
    // second meanwhile, then lets the transcode finish.
    TFlood Flood(const QString& mode, double seconds, const QStringList& arguments = {},
                 bool fetchStatus = true) {
        AddPacedRecording("Garden Hour-Second.mpg", seconds + 1);
        Engine->SetTranscodingEnabled(true);
        Step();
        EXPECT_EQ(Engine->State(), esTranscoding);

        TFlood flood;
        QProcess client;
        const double startMB = ResidentMB();
        const int startDescriptors = OpenDescriptors();
        const double startProcessor = ProcessorSeconds();
        QElapsedTimer clock;
        clock.start();
        client.start(
            "/usr/bin/python3",
            QStringList{HostileClient, mode, Port(), QString::number(seconds)} + arguments);
        EXPECT_TRUE(client.waitForStarted());
        qint64 lastStatus = 0;
        while (client.state() != QProcess::NotRunning && clock.elapsed() < 60000) {
            client.waitForFinished(100);
            Step();
            flood.GrowthMB = std::max(flood.GrowthMB, ResidentMB() - startMB);
            const int more = OpenDescriptors() - startDescriptors;
            flood.MoreDescriptors = std::max(flood.MoreDescriptors, more);
            if (clock.elapsed() > (seconds - 1) * 1000) {
                flood.LateDescriptors = std::max(flood.LateDescriptors, more);
            }
            if (fetchStatus && clock.elapsed() - lastStatus >= 500) {
                lastStatus = clock.elapsed();
                FetchStatus(&flood);
            }
        }
        flood.ProcessorShare = (ProcessorSeconds() - startProcessor) / (clock.elapsed() / 1000.0);
        flood.ClientSaid = QString::fromUtf8(client.readAllStandardOutput()).trimmed();
        EXPECT_TRUE(client.readAllStandardError().isEmpty());

        QElapsedTimer waited;
        waited.start();
        while (Engine->State() == esTranscoding && waited.elapsed() < 60000) {
            QThread::msleep(100);
            Step();
        }
        flood.JobFinished = QFileInfo::exists(Output + "Garden Hour-Second{TV}.mp4");
        flood.ServesAfter = Curl(Base + "/").Status == 200;
        return flood;
    }

    void FetchStatus(TFlood* flood) {
        QElapsedTimer took;
        took.start();
        const THttpResult page = Curl(Base + "/", {"--max-time", "5"});
        flood->SlowestStatus = std::max(flood->SlowestStatus, took.elapsed() / 1000.0);
        flood->StatusFailures += page.Status == 200 ? 0 : 1;
    }

    // The engine's step and what the program shows after it.
    void Step() {
        QCoreApplication::processEvents();
        Engine->Tick();
        Serving->Follow(TakeEngineSnapshot(*Engine));
    }

    void Reserve(const std::function<void(TServeOptions&)>& change) {
        change(Engine->EditOptions().Serve);
        Serving->Follow(TakeEngineSnapshot(*Engine));
        ASSERT_TRUE(Serving->IsServing()) << Log.join('\n').toStdString();
    }

    QString Port() const { return QString::number(Engine->Options().Serve.Port); }

    // A python3 script run against the server, given the port; what it printed.
    QString RunScript(const QString& script, const QStringList& arguments = {}) {
        const TClientResult run =
            RunClient("/usr/bin/python3", QStringList{"-c", script, Port()} + arguments);
        EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        return QString::fromUtf8(run.Out).trimmed();
    }
};

void ExpectHeld(const TFlood& flood) {
    EXPECT_LT(flood.GrowthMB, 50);
    EXPECT_EQ(flood.StatusFailures, 0);
    EXPECT_LT(flood.SlowestStatus, 0.5);
    EXPECT_TRUE(flood.JobFinished);
    EXPECT_TRUE(flood.ServesAfter);
}

}  // namespace

TEST_F(HostileClients, RequestsSentAheadAndNeverReadStayBounded) {
    const TFlood flood = Flood("pipeline", 4);
    ExpectHeld(flood);
    // The client could hand over only what the connection's memory and the kernel's socket
    // buffers (a few MB on loopback) hold: the server stopped taking requests.
    EXPECT_LT(flood.ClientSaid.section(' ', 1, 1).toInt(), 500000)
        << flood.ClientSaid.toStdString();
}

TEST_F(HostileClients, EndlessHeadersAreRefusedWith431) {
    const TFlood flood = Flood("headers", 4);
    ExpectHeld(flood);
    // Every connection was answered 431 and closed; none was left taking header lines.
    EXPECT_TRUE(flood.ClientSaid.startsWith("431:")) << flood.ClientSaid.toStdString();
    EXPECT_FALSE(flood.ClientSaid.contains("still open")) << flood.ClientSaid.toStdString();
    EXPECT_LT(flood.ProcessorShare, 0.8);
}

TEST_F(HostileClients, AHugeBodyIsRefusedWithoutBeingRead) {
    for (const auto& [method, status] : {std::pair{"GET", "413"}, {"POST", "405"}}) {
        SCOPED_TRACE(method);
        const TFlood flood = Flood("body", 3, {method});
        ExpectHeld(flood);
        EXPECT_TRUE(flood.ClientSaid.startsWith(QString(status) + ":"))
            << flood.ClientSaid.toStdString();
        EXPECT_FALSE(flood.ClientSaid.contains("still open")) << flood.ClientSaid.toStdString();
    }
}

TEST_F(HostileClients, IdleConnectionsFromOneAddressLeaveRoomForOthers) {
    // 400 connections from 127.0.0.2; the status page comes from 127.0.0.1.
    const TFlood flood = Flood("idle", 4, {"400", "1"});
    ExpectHeld(flood);
    // Its 16 connections, and the client's pipes.
    EXPECT_LE(flood.MoreDescriptors, 16 + 8);
    EXPECT_LT(flood.ProcessorShare, 0.5);
}

TEST_F(HostileClients, AFullServerNeitherSpinsNorTakesTheEnginesDescriptors) {
    // Few descriptors, as a small limit would give: connections from many addresses fill the
    // server, and the engine must still read its folders.
    rlimit saved{};
    getrlimit(RLIMIT_NOFILE, &saved);
    rlimit few = saved;
    few.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &few), 0);
    const TFlood flood = Flood("idle", 4, {"400", "25"}, false);
    const TEngineSnapshot snapshot = TakeEngineSnapshot(*Engine);
    setrlimit(RLIMIT_NOFILE, &saved);
    // The server took its 64 connections (the client's pipes are a few more), and no more.
    EXPECT_GE(flood.MoreDescriptors, 64);
    EXPECT_LE(flood.MoreDescriptors, 64 + 8);
    EXPECT_LT(flood.ProcessorShare, 0.5);
    EXPECT_TRUE(flood.JobFinished);
    EXPECT_TRUE(flood.ServesAfter);
    ASSERT_EQ(snapshot.Sources.size(), 1u);
    EXPECT_EQ(snapshot.Sources[0].FolderProblem, "");
}

TEST_F(HostileClients, IdleAndUnreadConnectionsAreClosed) {
    Reserve([](TServeOptions& serve) { serve.IdleSeconds = 1; });
    const TFlood flood = Flood("slow", 4, {"8", "/Garden%20Hour-Pilot%7BTV%7D.mp4"});
    ExpectHeld(flood);
    // The server held all 16 at first, and none by the end while the client still held them (a
    // reader that never reads does not see the close: the answers it left are still ahead of
    // it, in the kernel's buffers).
    EXPECT_GE(flood.MoreDescriptors, 16);
    EXPECT_LE(flood.LateDescriptors, 4);
}

// Phones on a poor line fetching a large episode: the server sends from the file as the reader
// takes it, and never holds more of the episode in memory than a few chunks, however slowly it
// is read.
TEST_F(HostileClients, SlowReadersOfALargeEpisodeCostNoMemory) {
    {
        QFile file(Episode);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(256 * 1024 * 1024));  // the rest reads as zeros
    }
    RecordPublishedOutput(Episode);
    Engine->Rescan();
    Serving->Follow(TakeEngineSnapshot(*Engine));

    const TFlood flood = Flood("trickle", 4, {"8", "/Garden%20Hour-Pilot%7BTV%7D.mp4"});
    ExpectHeld(flood);
    // Each reader got part of the episode, and the server held a few MB at most for all eight.
    const qint64 read = flood.ClientSaid.section(' ', 1, 1).toLongLong();
    EXPECT_GT(read, 8 * 1024) << flood.ClientSaid.toStdString();
    EXPECT_LT(read, 64 * 1024 * 1024) << flood.ClientSaid.toStdString();
    EXPECT_LT(flood.GrowthMB, 8);
}

TEST_F(HostileClients, OnlyThisServersHostIsAnswered) {
    const QString port = Port();
    const QStringList paths = {"/", "/status.json", "/Garden%20Hour.xml",
                               "/Garden%20Hour-Pilot%7BTV%7D.mp4", "/artwork/Garden%20Hour.png"};
    const struct {
        QString Host;
        int Status;
    } hosts[] = {
        {"evil.example", 421},
        {"evil.example:" + port, 421},
        {"127.0.0.1.evil.example", 421},
        {"localhost:" + port, 200},
        {"LOCALHOST", 200},
        {"127.0.0.1:" + port, 200},
        {"[::1]:" + port, 200},
        {QHostInfo::localHostName() + ":" + port, 200},
    };
    for (const auto& h : hosts) {
        for (const QString& path : paths) {
            EXPECT_EQ(Curl(Base + path, {"-H", "Host: " + h.Host}).Status, h.Status)
                << h.Host.toStdString() << path.toStdString();
        }
    }
    // Without a Host: only HTTP/1.0 may leave it out.
    EXPECT_EQ(Curl(Base + "/", {"-H", "Host:"}).Status, 400);
    EXPECT_EQ(Curl(Base + "/", {"-H", "Host:", "--http1.0"}).Status, 200);
}

TEST_F(HostileClients, AnUpgradeIsIgnoredAndTheEpisodeComesWhole) {
    const QString script = R"(
import socket, sys
connection = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=5)
connection.sendall(b"GET /Garden%20Hour-Pilot%7BTV%7D.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                   b"Connection: Upgrade\r\nUpgrade: websocket\r\n\r\n")
received = b""
while b"\r\n\r\n" not in received:
    received += connection.recv(65536)
head, _, body = received.partition(b"\r\n\r\n")
length = int([l for l in head.split(b"\r\n") if l.lower().startswith(b"content-length:")][0][15:])
while len(body) < length:
    body += connection.recv(65536)
connection.settimeout(1)
try:
    body += connection.recv(65536)  # nothing more may come
except socket.timeout:
    pass
print(head.split(b"\r\n")[0].decode(), body == open(sys.argv[2], "rb").read())
)";
    EXPECT_EQ(RunScript(script, {Episode}), "HTTP/1.1 200 OK True");
}

TEST_F(HostileClients, ArtworkIsServedFromACheckedCopyAndNeverThroughALink) {
    const QString url = Base + "/artwork/Garden%20Hour.png";
    ASSERT_EQ(Curl(url).Body, PngBytes);
    const auto rescan = [this] {
        Engine->Rescan();
        Serving->Follow(TakeEngineSnapshot(*Engine));
    };
    // The user's file turned into a link to another file: nothing is served, now or after a
    // rescan.
    ASSERT_TRUE(QFile::remove(Artwork));
    ASSERT_TRUE(QFile::link("/etc/passwd", Artwork));
    rescan();
    for (int i = 0; i < 2; ++i) {
        const THttpResult result = Curl(url);
        EXPECT_EQ(result.Status, 404);
        EXPECT_FALSE(result.Body.contains("root:"));
        rescan();
    }
    // A picture again, and then Clipwagon's own copy is swapped for a link, or changed.
    ASSERT_TRUE(QFile::remove(Artwork));
    WriteFile(Artwork, PngBytes);
    rescan();
    ASSERT_EQ(Curl(url).Status, 200);
    const QDir copies(Engine->DataFolder() + "/served-artwork");
    const QStringList names = copies.entryList(QDir::Files);
    ASSERT_EQ(names.size(), 1);
    const QString copy = copies.filePath(names[0]);
    ASSERT_TRUE(QFile::remove(copy));
    ASSERT_TRUE(QFile::link("/etc/passwd", copy));
    EXPECT_EQ(Curl(url).Status, 404);
    ASSERT_TRUE(QFile::remove(copy));
    WriteFile(copy, PngBytes + "more");
    EXPECT_EQ(Curl(url).Status, 404);
}

TEST_F(HostileClients, Http10AndConnectionCloseEndTheConnection) {
    const QString script = R"(
import socket, sys
def after_answer(request):
    connection = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=2)
    connection.sendall(request)
    received = b""
    try:
        while True:
            chunk = connection.recv(65536)
            if not chunk:
                return "closed"
            received += chunk
    except socket.timeout:
        return "open" if b"\r\n\r\n" in received else "no answer"
print(after_answer(b"GET /status.json HTTP/1.0\r\n\r\n"),
      after_answer(b"GET /status.json HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n"),
      after_answer(b"GET /status.json HTTP/1.1\r\nHost: localhost\r\n\r\n"))
)";
    EXPECT_EQ(RunScript(script), "closed closed open");

    // What every answer carries, and the status page's policy: nothing but its own files.
    const THttpResult page = Curl(Base + "/");
    EXPECT_TRUE(page.Header("Date").endsWith(" GMT"));
    EXPECT_EQ(page.Header("X-Content-Type-Options"), "nosniff");
    EXPECT_TRUE(page.Header("Content-Security-Policy").startsWith("default-src 'self'"));
    EXPECT_EQ(Curl(Base + "/Garden%20Hour-Pilot%7BTV%7D.mp4").Header("X-Content-Type-Options"),
              "nosniff");
}

TEST_F(HostileClients, RequestHeadsAreBoundedBy431And414) {
    const struct {
        QStringList Options;
        int Status;
    } cases[] = {
        {{"-H", "X-Long: " + QString(12 * 1024, 'a')}, 200},
        {{"-H", "X-Long: " + QString(20 * 1024, 'a')}, 431},
        {{"-H", "X-A: " + QString(9 * 1024, 'a'), "-H", "X-B: " + QString(9 * 1024, 'b')}, 431},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Curl(Base + "/status.json", c.Options).Status, c.Status);
    }
    EXPECT_EQ(Curl(Base + "/" + QString(20 * 1024, 'a')).Status, 414);
    EXPECT_EQ(Curl(Base + "/status.json").Status, 200);
}

TEST(ServeAddress, OnlyAddressesWrittenOutAreTaken) {
    const struct {
        QString Address;
        bool Valid;
    } cases[] = {
        {"192.168.1.20", true}, {"0.0.0.0", true}, {"::", true},         {"::1", true},
        {"fe80::1", true},      {"0", false},      {"127.1", false},     {"0x7f.0.0.1", false},
        {"1.2.3.4.5", false},   {"", false},       {"localhost", false},
    };
    const TOptionEntry* option = FindOption("ServeAddress");
    ASSERT_NE(option, nullptr);
    for (const auto& c : cases) {
        TOptions options;
        QString problem;
        EXPECT_EQ(option->Parse(c.Address, options, &problem), c.Valid) << c.Address.toStdString();
        EXPECT_EQ(problem.isEmpty(), c.Valid) << c.Address.toStdString();
    }
    EXPECT_TRUE(IsEveryAddress("0.0.0.0") && IsEveryAddress("::") && !IsEveryAddress("0"));
}

TEST_F(HostileClients, EveryAddressServesBothFamiliesWhereTheFeedsPoint) {
    Reserve([](TServeOptions& serve) { serve.Address = "::"; });
    EXPECT_EQ(Curl("http://127.0.0.1:" + Port() + "/status.json").Status, 200);
    EXPECT_EQ(Curl("http://[::1]:" + Port() + "/status.json").Status, 200);
    const QString advertised = ServerBaseAddress(Engine->Options().Serve);
    EXPECT_EQ(Curl(advertised + "status.json").Status, 200) << advertised.toStdString();
    EXPECT_TRUE(Log.filter("every network").size() == 1) << Log.join('\n').toStdString();

    Reserve([](TServeOptions& serve) { serve.Address = "0.0.0.0"; });
    const QString ipv4 = ServerBaseAddress(Engine->Options().Serve);
    EXPECT_FALSE(ipv4.contains('[')) << ipv4.toStdString();
    EXPECT_EQ(Curl(ipv4 + "status.json").Status, 200) << ipv4.toStdString();
}
