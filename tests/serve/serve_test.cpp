// The built-in server as a phone and a browser meet it: real curl and python3 clients over
// loopback against an engine with a real output folder, real clips and real feeds.

#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTimer>
#include <memory>

#include "engine/engine.h"
#include "engine/engine_snapshot.h"
#include "serve/qr_code.h"
#include "serve/serve_controller.h"
#include "serve/serve_fixture.h"
#include "settings/settings_store.h"
#include "support/test_support.h"

// Each case pairs a request path with the status the server must give. Only the show's feed, its
// episode, its artwork, the page and status.json are reachable. Every way out of the output folder
// gets the same plain 404 as a name that does not exist, including dots and slashes sent
// percent-encoded in either case.
TEST_F(Serve, ServesFeedsEpisodesAndArtworkAndNothingElse) {
    const QString episode = "/Garden%20Hour-Pilot%7BTV%7D.mp4";
    const struct {
        QString Path;
        int Status;
    } cases[] = {
        {"/Garden%20Hour.xml", 200},
        {episode, 200},
        {"/artwork/Garden%20Hour.png", 200},
        {"/", 200},
        {"/status.json", 200},
        // In the folder, but in no feed, not a video, half made, hidden, or leading out.
        {"/Quiet%20Show-One%7BTV%7D.mp4", 404},
        {"/Quiet%20Show.xml", 404},
        {"/notes.txt", 404},
        {"/.clipwagon-partial/Garden%20Hour-Next%7BTV%7D.mp4", 404},
        {"/%2Eclipwagon-partial/Garden%20Hour-Next%7BTV%7D.mp4", 404},
        {"/.Garden%20Hour-Hidden%7BTV%7D.mp4", 404},
        {"/Garden%20Hour-Escape%7BTV%7D.mp4", 404},
        // Climbing out of the folder, plainly and encoded.
        {"/../outside/secret.mp4", 404},
        {"/%2e%2e/outside/secret.mp4", 404},
        {"/%2E%2E%2Foutside%2Fsecret.mp4", 404},
        {"/..%2f..%2f..%2fetc%2fpasswd", 404},
        {"/../iPod%20Videos/Garden%20Hour.xml", 404},
        {"/artwork/../Garden%20Hour.xml", 404},
        // No listings.
        {"/artwork/", 404},
        {"/artwork", 404},
        {"/index.html", 404},
    };
    // Every answer is also searched for the words "outside the folder", so a refusal may not say
    // why it refused: a path that climbs out must look just like a missing file.
    for (const auto& c : cases) {
        const THttpResult result = Curl(Base + c.Path);
        EXPECT_EQ(result.Status, c.Status) << c.Path.toStdString();
        EXPECT_FALSE(result.Body.contains("outside the folder")) << c.Path.toStdString();
    }
    // A 200 alone is not enough: the episode must come back byte for byte as it lies on disk.
    EXPECT_EQ(Curl(Base + episode).Body, FileBytes(Episode));
    EXPECT_EQ(Curl(Base + "/artwork/Garden%20Hour.png").Header("Content-Type"), "image/png");

    // Only GET and HEAD; nothing can be changed.
    for (const QString method : {"POST", "PUT", "DELETE"}) {
        // Each writing method carries a small body ("x"), so the refusal is checked on a request
        // that really tries to send data, and the refusal must name the allowed methods in Allow.
        const THttpResult result = Curl(Base + episode, {"-X", method, "-d", "x"});
        EXPECT_EQ(result.Status, 405) << method.toStdString();
        EXPECT_EQ(result.Header("Allow"), "GET, HEAD");
    }
    // After the refused writes, the episode still reads back at the size the file system reports.
    EXPECT_EQ(FileBytes(Episode).size(), QFileInfo(Episode).size());
}

TEST_F(Serve, RangesAndHeadGiveTheRightBytes) {
    const QString url = Base + "/Garden%20Hour-Pilot%7BTV%7D.mp4";
    const QByteArray bytes = FileBytes(Episode);
    const qint64 size = bytes.size();
    // The file must be larger than 2000 bytes so that the fixed ranges below, such as 100-1099 and
    // the last 500 bytes, lie inside it.
    ASSERT_GT(size, 2000);

    // The plain GET fixes the expectations for the range answers: full length, type, range support
    // and the validators (ETag and an HTTP date in GMT) that If-Range and If-None-Match rely on.
    const THttpResult whole = Curl(url);
    EXPECT_EQ(whole.Status, 200);
    EXPECT_EQ(whole.Header("Content-Length"), QByteArray::number(size));
    EXPECT_EQ(whole.Header("Content-Type"), "video/mp4");
    EXPECT_EQ(whole.Header("Accept-Ranges"), "bytes");
    EXPECT_FALSE(whole.Header("ETag").isEmpty());
    EXPECT_TRUE(whole.Header("Last-Modified").endsWith(" GMT"));

    const QString sizeText = QString::number(size);
    const struct {
        QString Range;
        qint64 First;
        qint64 Length;
    } ranges[] = {
        {"0-0", 0, 1},
        {"100-1099", 100, 1000},
        {"1000-", 1000, size - 1000},
        {"-500", size - 500, 500},
        {"10-" + QString::number(size + 100), 10, size - 10},  // a last byte past the end
    };
    // Worked with a size of 3000: "-500" asks for the last 500 bytes, so First is 2500 and
    // Content-Range is "bytes 2500-2999/3000". "10-3100" has its end cut to the last byte, giving
    // "bytes 10-2999/3000" and a Content-Length of 2990.
    for (const auto& r : ranges) {
        const THttpResult part = Curl(url, {"-H", "Range: bytes=" + r.Range});
        EXPECT_EQ(part.Status, 206) << r.Range.toStdString();
        EXPECT_EQ(part.Body, bytes.mid(r.First, r.Length)) << r.Range.toStdString();
        EXPECT_EQ(part.Header("Content-Range"),
                  QString("bytes %1-%2/%3").arg(r.First).arg(r.First + r.Length - 1).arg(size))
            << r.Range.toStdString();
        EXPECT_EQ(part.Header("Content-Length"), QByteArray::number(r.Length));
    }
    // A first byte equal to the size is one past the last byte, so nothing can be sent: 416, with
    // "*" in Content-Range and the full size after the slash.
    const THttpResult beyond = Curl(url, {"-H", "Range: bytes=" + sizeText + "-"});
    EXPECT_EQ(beyond.Status, 416);
    EXPECT_EQ(beyond.Header("Content-Range"), "bytes */" + sizeText.toLatin1());
    // Several ranges at once, or a range for another version of the file: the whole file.
    EXPECT_EQ(Curl(url, {"-H", "Range: bytes=0-1,5-6"}).Body, bytes);
    // An If-Range tag that is not the file's ETag makes the server ignore the Range header and
    // send the whole file.
    EXPECT_EQ(Curl(url, {"-H", "Range: bytes=0-9", "-H", "If-Range: \"other\""}).Body, bytes);
    // A copy the client holds already is not sent again.
    EXPECT_EQ(Curl(url, {"-H", "If-None-Match: " + whole.Header("ETag")}).Status, 304);

    // HEAD: the length and no body. A second request on the same connection shows it: whatever
    // came after the HEAD answer's headers must be the next answer.
    const QString script = R"(
import socket, sys
connection = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=30)
received = b""
def answer():
    global received
    while b"\r\n\r\n" not in received:
        received += connection.recv(65536)
    head, _, received = received.partition(b"\r\n\r\n")
    return head.decode("latin-1")
for method in ("HEAD", "GET"):
    connection.sendall(method.encode() + b" " + sys.argv[2].encode() + b" HTTP/1.1\r\n"
                       b"Host: localhost\r\nRange: bytes=0-9\r\n\r\n")
    head = answer()
    print(method, head.split("\r\n")[0], [l for l in head.split("\r\n") if l.startswith("Content-Length")])
)";
    // The script reads each answer only up to the blank line after its headers and keeps the rest
    // for the next answer. If the HEAD answer carried body bytes, they would come before the GET
    // answer's status line, and the second printed line would not start with the status. Both
    // requests ask for bytes 0-9, so both must report 206 and a length of 10. The port comes from
    // the engine's options because the script opens its own socket.
    const TClientResult head =
        RunClient("/usr/bin/python3", {"-c", script, QString::number(Engine->Options().Serve.Port),
                                       "/Garden%20Hour-Pilot%7BTV%7D.mp4"});
    EXPECT_EQ(head.Out.toStdString(),
              "HEAD HTTP/1.1 206 Partial Content ['Content-Length: 10']\n"
              "GET HTTP/1.1 206 Partial Content ['Content-Length: 10']\n")
        << head.Err.toStdString();
}

TEST_F(Serve, FeedparserFollowsTheFeedToTheEpisodeAndArtwork) {
    // feedparser sets bozo when the XML is not well-formed. The script then fetches the Pilot
    // entry's enclosure and the feed's image through the addresses the feed itself gives, so the
    // links written into the feed must be ones this server answers.
    const QString script = R"(
import sys, urllib.request, feedparser
feed = feedparser.parse(sys.argv[1])
if feed.bozo:
    sys.exit("feed not well-formed: %s" % feed.bozo_exception)
entry = [e for e in feed.entries if e.title == "Pilot"][0]
url = entry.enclosures[0].href
video = urllib.request.urlopen(url).read()
image = urllib.request.urlopen(feed.feed.image.href).read()
print(url, len(video), len(image))
)";
    TShowSettings show("Garden Hour");
    const QString feedUrl = Engine->FeedWriter()->FeedURL(show);
    // The feed writer builds its address from the same host and port the fixture serves on.
    EXPECT_EQ(feedUrl, Base + "/Garden%20Hour.xml");
    const TClientResult run = RunClient("/usr/bin/python3", {"-c", script, feedUrl});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // The enclosure address, the episode's size on disk and the artwork's byte count must all
    // match what the client fetched.
    const QString expected = QString("%1/Garden%20Hour-Pilot%7BTV%7D.mp4 %2 %3\n")
                                 .arg(Base)
                                 .arg(QFileInfo(Episode).size())
                                 .arg(PngBytes.size());
    EXPECT_EQ(QString::fromUtf8(run.Out), expected);
}

TEST_F(Serve, StatusJsonShowsTheRunningTranscode) {
    // Tick starts a transcode of the new recording. The snapshot handed to the server is taken
    // only after that, so it holds the running job that status.json must list.
    const QString recording = AddPacedRecording("Garden Hour-Second.mpg", 20);
    Engine->SetTranscodingEnabled(true);
    Engine->Tick();
    ASSERT_EQ(Engine->State(), esTranscoding);
    Serving->Follow(TakeEngineSnapshot(*Engine));

    const THttpResult result = Curl(Base + "/status.json");
    EXPECT_EQ(result.Status, 200);
    EXPECT_EQ(result.Header("Content-Type"), "application/json");
    const QJsonObject status = QJsonDocument::fromJson(result.Body).object();
    EXPECT_EQ(status["state"].toString(), "Transcoding");
    const QJsonArray jobs = status["runningJobs"].toArray();
    ASSERT_EQ(jobs.size(), 1) << result.Body.toStdString();
    EXPECT_EQ(jobs[0].toObject()["stage"].toString(), "Transcoding");
    EXPECT_EQ(jobs[0].toObject()["recording"].toString(), recording);
    const QJsonArray sources = status["sources"].toArray();
    ASSERT_EQ(sources.size(), 1);
    EXPECT_EQ(sources[0].toObject()["name"].toString(), "Recordings");
    EXPECT_EQ(sources[0].toObject()["videos"].toInt(), 1);
    EXPECT_EQ(status["feeds"].toArray()[0].toObject()["address"].toString(),
              Base + "/Garden%20Hour.xml");

    const THttpResult page = Curl(Base + "/");
    // The page shows the recording's name with spaces around the dash ("Garden Hour - Second") and
    // refreshes itself through a meta tag.
    EXPECT_TRUE(page.Body.contains("Garden Hour - Second")) << page.Body.toStdString();
    EXPECT_TRUE(page.Body.contains("http-equiv=refresh"));
    // The running transcode is stopped so it does not outlast the test.
    Engine->AbortJob();
}

TEST_F(Serve, APortInUseIsToldOnceAndTheEngineGoesOn) {
    // Port 0 lets the system pick a free port. The squatter then holds it, so the server's listen
    // on that port has to fail.
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, 0));
    // The fixture's own server is dropped so that a fresh controller meets the taken port from the
    // start.
    Serving.reset();
    Engine->EditOptions().Serve.Port = squatter.serverPort();
    TServeController serving(*Engine);
    // Following the same options twice must still log the failure only once, not once per
    // snapshot.
    serving.Follow(TakeEngineSnapshot(*Engine));
    serving.Follow(TakeEngineSnapshot(*Engine));
    EXPECT_FALSE(serving.IsServing());
    EXPECT_EQ(Log.filter("can not serve").size(), 1) << Log.join('\n').toStdString();
    EXPECT_TRUE(
        Log.filter("can not serve").value(0).contains(QString::number(squatter.serverPort())));

    // Another port in the options, and it serves, with feeds that point at the new port.
    Engine->EditOptions().Serve.Port = FreePort();
    serving.Follow(TakeEngineSnapshot(*Engine));
    EXPECT_TRUE(serving.IsServing());
    const QString base = QString("http://127.0.0.1:%1").arg(Engine->Options().Serve.Port);
    EXPECT_EQ(Curl(base + "/status.json").Status, 200);
    const THttpResult feed = Curl(base + "/Garden%20Hour.xml");
    EXPECT_TRUE(feed.Body.contains((base + "/Garden%20Hour-Pilot%7BTV%7D.mp4").toUtf8()))
        << feed.Body.toStdString();
}

TEST(QrCode, HoldsItsFinderPatternsInThreeCorners) {
    const TQrCode code("http://192.168.1.20:8418/Garden%20Hour.xml");
    // QR symbols are 21 modules wide plus 4 for each version above the first, so any valid size is
    // at least 21 and leaves 1 when divided by 4.
    ASSERT_GE(code.Size(), 21);
    ASSERT_EQ(code.Size() % 4, 1);
    // Each finder is a dark 7x7 ring around a light ring around a dark 3x3 centre.
    const int far = code.Size() - 7;
    for (const auto& [left, top] : {std::pair{0, 0}, {far, 0}, {0, far}}) {
        // Only each finder's top row and left column are checked dark; (1,1) lies in the light
        // ring and (3,3) in the dark centre.
        for (int i = 0; i < 7; ++i) {
            EXPECT_TRUE(code.IsDark(left + i, top) && code.IsDark(left, top + i));
        }
        EXPECT_FALSE(code.IsDark(left + 1, top + 1));
        EXPECT_TRUE(code.IsDark(left + 3, top + 3));
    }
    EXPECT_FALSE(code.IsDark(7, 7));  // the separator beside the top-left finder
}

// The headless program serves as the window does.
TEST(ServeHeadless, StatusJsonShowsTheJobTheProgramRuns) {
    TTestHome home;
    const QString recordings = home.MakeFolder("Recordings");
    // The encoder command reads its input with -re, at its own frame rate, so the transcode lasts
    // long enough to be seen in status.json.
    const int port =
        WriteHeadlessServeSettings(home, recordings, "ffmpeg -re -y -i %IF% -pix_fmt yuv420p %OF%");
    ASSERT_TRUE(MakeClip(home.Path() + "/News-Late.mpg", 15));
    // The clip is made outside the watched folder and only then moved in whole, so the program
    // never sees a partly written file.
    ASSERT_TRUE(QFile::rename(home.Path() + "/News-Late.mpg", recordings + "News-Late.mpg"));

    QProcess program;
    program.start(CLIPWAGON_BINARY, {"--headless"});
    ASSERT_TRUE(program.waitForStarted());
    QJsonArray jobs;
    QElapsedTimer waited;
    waited.start();
    // Until the program listens, curl gets no body, fromJson gives an empty object and jobs stays
    // empty, so the loop polls until a job shows or 60 seconds pass.
    while (jobs.isEmpty() && waited.elapsed() < 60000) {
        const THttpResult result = Curl(QString("http://127.0.0.1:%1/status.json").arg(port));
        jobs = QJsonDocument::fromJson(result.Body).object()["runningJobs"].toArray();
    }
    // SIGTERM ends the program before the checks, so a failing check does not leave it running.
    // The jobs checked are those of the last poll.
    kill(static_cast<pid_t>(program.processId()), SIGTERM);
    EXPECT_TRUE(program.waitForFinished(30000));
    ASSERT_EQ(jobs.size(), 1) << program.readAllStandardOutput().toStdString();
    EXPECT_EQ(jobs[0].toObject()["stage"].toString(), "Transcoding");
    EXPECT_EQ(jobs[0].toObject()["recording"].toString(), recordings + "News-Late.mpg");
}
