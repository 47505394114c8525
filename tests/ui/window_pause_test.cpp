// What the window says when the queue stands still or a recording fails: the pause bar with the
// reason, what to do and the buttons that do it, the same words in `clipwagon status` and on the
// status page, and failure reasons in the encoder's own words.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "engine/engine.h"
#include "engine/engine_snapshot.h"
#include "engine/status_file.h"
#include "main_window_fixture.h"
#include "serve/status_page.h"
#include "ui/pause_bar.h"
#include "ui_test_support.h"

namespace {

class WindowPauseTest : public MainWindowTest {
  protected:
    // Steps the window until condition holds; generous, for a busy machine.
    static bool StepUntil(TMainWindow& window, const std::function<bool()>& condition) {
        return WaitFor(
            [&]() {
                window.MainTimerTimer();
                return condition();
            },
            60000);
    }
};

// An encoder that refuses the command holds the queue back: the bar says why, what to do and for
// which source, and F5 or "Try again" try at once rather than at the next scheduled rescan.
TEST_F(WindowPauseTest, ARefusedCommandShowsThePauseBarAndIsTriedAgainAtOnce) {
    const QString folder =
        AddSource("Late_Shows", true, "ffmpeg -y -i %IF% -c:v nosuchcodec %OF%");
    ASSERT_TRUE(MakeClip(folder + "Nova-Black Holes.mpg", 0.5, "160x120"));
    auto window = OpenWindow();
    TEngine* engine = window->Engine();
    TPauseBar* bar = window->PauseBar;
    EXPECT_FALSE(bar->isVisible());
    window->acEnableTranscoding->trigger();
    ASSERT_TRUE(StepUntil(*window, [&] { return bar->isVisible(); }));

    EXPECT_EQ(bar->ReasonLB->text(),
              "Paused: the encoder refused the command: Unknown encoder 'nosuchcodec'");
    EXPECT_TRUE(bar->AdviceLB->text().contains("Late Shows")) << bar->AdviceLB->text().toStdString();
    EXPECT_TRUE(bar->AdviceLB->text().contains("Correct the encoder command"));
    EXPECT_EQ(bar->Source(), "Late Shows");
    EXPECT_TRUE(bar->EditSourceBtn->isVisible());
    EXPECT_TRUE(bar->TryAgainBtn->isVisible());
    // The narrow queue panel says the state only, with the reason in its tooltip.
    EXPECT_EQ(window->TranscodingStateLB->text(), "Paused");
    // Not a fault of the recording: it waits in the queue, not among the failed.
    EXPECT_EQ(window->FailedLV->topLevelItemCount(), 0);
    EXPECT_EQ(engine->Queue()->Count(), 1);

    // The status file and the status page say the same.
    const TEngineSnapshot snapshot = TakeEngineSnapshot(*engine);
    const QString status = EngineStatusText(snapshot);
    const TPause pause = engine->Pause();
    EXPECT_TRUE(status.contains("State: Paused: " + pause.Reason + "\n")) << status.toStdString();
    EXPECT_TRUE(status.contains("Source: Late Shows\n"));
    EXPECT_TRUE(status.contains("What to do: " + pause.Advice + "\n"));
    const QString page = QString::fromUtf8(StatusPageHtml(snapshot, nullptr));
    EXPECT_TRUE(page.contains("Late Shows") && page.contains(pause.Advice.toHtmlEscaped()))
        << page.toStdString();

    // Left alone it stays paused until the scheduled rescan...
    for (int i = 0; i < 3; ++i) {
        window->MainTimerTimer();
    }
    EXPECT_TRUE(engine->Jobs().Empty());
    EXPECT_TRUE(bar->isVisible());
    // ... while "Try again" and F5 let the next step start it at once.
    const struct {
        const char* what;
        std::function<void()> ask;
    } ways[] = {
        {"Try again", [&] { bar->TryAgainBtn->click(); }},
        {"F5",
         [&] {
             window->activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
             QTest::keyClick(window->VideosLV, Qt::Key_F5);
         }},
    };
    for (const auto& way : ways) {
        ASSERT_TRUE(StepUntil(*window, [&] { return bar->isVisible(); })) << way.what;
        way.ask();
        EXPECT_FALSE(bar->isVisible()) << way.what;
        EXPECT_TRUE(engine->PauseReason().isEmpty()) << way.what;
        window->MainTimerTimer();
        EXPECT_FALSE(engine->Jobs().Empty()) << way.what;
    }
}

// An unreadable recording fails with what the encoder said, not its exit code; a retry counts its
// tries on, in the one row it has.
TEST_F(WindowPauseTest, AFailureSaysTheEncodersLastErrorAndARetryCountsOn) {
    const QString folder = AddSource("TV_Shows");
    const QString recording = WriteFile(folder + "Nova-Broken.mpg", "not a video at all");
    auto window = OpenWindow();
    window->acEnableTranscoding->trigger();
    ASSERT_TRUE(StepUntil(*window, [&] { return window->FailedLV->topLevelItemCount() == 1; }));
    QTreeWidgetItem* row = window->FailedLV->topLevelItem(0);
    EXPECT_EQ(row->text(1), "1");
    EXPECT_TRUE(row->toolTip(0).contains("Invalid data found when processing input"))
        << row->toolTip(0).toStdString();
    EXPECT_FALSE(row->toolTip(0).contains("exit code"));
    EXPECT_FALSE(window->PauseBar->isVisible());

    row->setSelected(true);
    window->RetryFailedBtn->click();
    EXPECT_EQ(window->FailedLV->topLevelItemCount(), 0);
    ASSERT_TRUE(StepUntil(*window, [&] {
        return window->FailedLV->topLevelItemCount() == 1 &&
               window->FailedLV->topLevelItem(0)->text(1) == "2";
    }));
    window->MainTimerTimer();
    EXPECT_EQ(window->FailedLV->topLevelItemCount(), 1);
    EXPECT_EQ(window->Engine()->FailureRecord()->Attempts(recording), 2);
}

}  // namespace
