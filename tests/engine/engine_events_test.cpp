// The engine under an event loop, as the window and the headless mode run it: a stage's child is
// watched through events, so its output is read as it comes, its end runs the step at once, and
// the next job starts then. Nothing here calls the step on a timer: what is not driven by events
// never happens.

#include <signal.h>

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
