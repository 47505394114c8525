// The engine under an event loop, as the window and the headless mode run it: a stage's child is
// watched through events, so its output is read as it comes, its end runs the step at once, and
// the next job starts then. Nothing here calls the step on a timer: what is not driven by events
// never happens.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QTimer>

#include "engine_fixture.h"

using namespace engine_test;

namespace {

class EngineEvents : public TEngineTest {
  protected:
    void SetUp() override {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "test_engine";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
        TEngineTest::SetUp();
    }

    // Runs the event loop only, until done() or 30 seconds have passed.
    static bool EventsUntil(const std::function<bool()>& done) {
        QTimer deadline;
        deadline.setSingleShot(true);
        deadline.start(30000);
        while (!done() && deadline.isActive()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return done();
    }

    TVideoSource* EncoderSource(const QByteArray& body) {
        return AddSource("TV", WriteScript("encoder", body) + " -i %IF% %OF%");
    }
};

}  // namespace

TEST_F(EngineEvents, AChildsEndRunsTheStepAndTheNextJobStartsAtOnce) {
    // Two megabytes of output before the file: an encoder whose output is not drained as it comes
    // blocks in its writes and never ends.
    TVideoSource* source =
        EncoderSource("head -c 2097152 /dev/zero | tr '\\0' x\ncp \"$2\" \"$3\"\n");
    WriteVideo(source->Path + "Show-One.mpg");
    WriteVideo(source->Path + "Show-Two.mpg");
    Engine->Rescan();
    Engine->SetTranscodingEnabled(true);
    Engine->Tick();  // the only step that is not run by an event: it starts the first job

    EXPECT_TRUE(EventsUntil([&] { return Mp4Files().size() == 2 && Engine->State() == esIdle; }))
        << Log.join('\n').toStdString();
    EXPECT_EQ(Log.filter("Transcoding started: ").size(), 2);
    EXPECT_EQ(Log.filter("Transcoding finished successfully").size(), 2);
    EXPECT_EQ(EncoderOutput.Text.count('x'), 2097152);  // the view holds the last stage's output
}

TEST_F(EngineEvents, AnAbortNeverWaitsForAChildThatIgnoresTheRequestToStop) {
    TVideoSource* source = EncoderSource(
        "trap '' TERM\nprintf partial > \"$3\"\necho started\n"
        "while :; do sleep 1; done\n");
    WriteFile(source->Path + "Show-One.mpg", "recording");
    Engine->Rescan();
    Engine->SetTranscodingEnabled(true);
    Engine->Tick();
    ASSERT_TRUE(EventsUntil([&] { return EncoderOutput.Text.contains("started"); }));
    const pid_t child = Engine->RunningJob()->Runner().m_pid;

    Engine->AbortJob();
    EXPECT_EQ(Engine->State(), esIdle);
    EXPECT_TRUE(Engine->Jobs().Empty());
    EXPECT_EQ(kill(child, 0), 0) << "the abort waited for the child";
    // It is killed after the grace and reaped, from events alone.
    EXPECT_TRUE(EventsUntil([&] { return kill(child, 0) != 0 && errno == ESRCH; }));
}

// The scheduled rescans read the folders on a worker thread: the lists change only when the
// event loop takes the result in. Rescans asked for while one runs make one more, not one each.
TEST_F(EngineEvents, BackgroundRescansAreTakenInByTheEventLoopAndRequestsWhileOneRunsMakeOneMore) {
    TVideoSource* source = AddSource("TV", "ffmpeg -i %IF% %OF%");
    WriteFile(source->Path + "Show-One.mpg", "x");
    Engine->SetBackgroundScans(true);
    const quint64 before = Engine->FullRescans();

    Engine->StartRescan();
    EXPECT_TRUE(Engine->RescanRunning());
    EXPECT_EQ(Engine->Queue()->Count(), 0);  // nothing taken in outside the event loop
    Engine->StartRescan();
    Engine->StartRescan();
    QThread::msleep(15);
    WriteFile(source->Path + "Show-Two.mpg", "x");

    ASSERT_TRUE(EventsUntil([&] { return Engine->FullRescans() == before + 2; }));
    EXPECT_FALSE(Engine->RescanRunning());
    QStringList queued;
    for (const auto& video : Engine->Queue()->Videos) {
        queued << video->GetDisplayName();
    }
    EXPECT_EQ(queued, QStringList({"Show - Two", "Show - One"}));
}

// What the worker read for sources set up otherwise, added or removed since is never taken in:
// the folders are read again as they are now.
TEST_F(EngineEvents, ABackgroundRescanOfSourcesChangedSinceIsDroppedAndReadAgain) {
    TVideoSource* source = AddSource("TV", "ffmpeg -i %IF% %OF%");
    WriteFile(source->Path + "Show-One.mpg", "x");
    WriteFile(source->Path + "Show-Two.ts", "x");
    Engine->SetBackgroundScans(true);
    const auto sourceVideos = [&](const TVideoSource* s) {
        QStringList names;
        for (const auto& video : s->Videos) {
            names << video->GetBaseFileName();
        }
        return names;
    };

    Engine->StartRescan();
    source->Mask = "*.ts";
    ASSERT_TRUE(EventsUntil([&] { return Engine->FullRescans() == 1; }));
    EXPECT_EQ(sourceVideos(source), QStringList{"Show-Two.ts"});

    Engine->StartRescan();
    TVideoSource* added = AddSource("Radio", "ffmpeg -i %IF% %OF%");
    WriteFile(added->Path + "Talk-Three.mpg", "x");
    Engine->RemoveSource("TV");
    ASSERT_TRUE(EventsUntil([&] { return Engine->FullRescans() == 2; }));
    EXPECT_EQ(sourceVideos(added), QStringList{"Talk-Three.mpg"});
    ASSERT_EQ(Engine->Queue()->Count(), 1);
    EXPECT_EQ(Engine->Queue()->GetVideo(0)->GetBaseFileName(), "Talk-Three.mpg");
}

// A rescan that reads the folders at once ends a background one under way, whose folders keep
// what their scans had learnt; so does the end of the program's steps.
TEST_F(EngineEvents, ARescanOrTheEndOfTheStepsStopsABackgroundRescanAndKeepsItsCache) {
    TVideoSource* source = AddSource("TV", "ffmpeg -i %IF% %OF%");
    // Written an hour ago, so that what the scan read of it is kept.
    const timespec hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    const QString recording = WriteFile(source->Path + "Show-One.mpg", "x");
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(recording).constData(), hourAgo, 0), 0);
    Engine->Rescan();
    ASSERT_EQ(source->ScanCache().Count(), 1);
    Engine->SetBackgroundScans(true);

    Engine->StartRescan();
    Engine->Rescan();
    EXPECT_FALSE(Engine->RescanRunning());
    EXPECT_EQ(source->ScanCache().MetadataReads(), 0);  // the cache came back before it read
    EXPECT_EQ(Engine->FullRescans(), 2u);

    Engine->StartRescan();
    Engine->StopOwnSteps();
    EXPECT_FALSE(Engine->RescanRunning());
    EXPECT_EQ(source->ScanCache().Count(), 1);
    QCoreApplication::processEvents();  // an end the worker posted finds nobody waiting
    EXPECT_EQ(Engine->FullRescans(), 2u);
}
