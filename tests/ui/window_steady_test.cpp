// The window keeps still under the pointer and within reach: it opens on the screen it has, the
// right-hand groups keep their places whether a job runs or not, the options open over the
// window, and the first-run balloon goes when it no longer applies.

#include <gtest/gtest.h>

#include <QCursor>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "engine/engine.h"
#include "main_window_fixture.h"
#include "ui/dialog_test_support.h"
#include "ui/fade.h"
#include "ui/message_hint.h"
#include "ui/options_dialog.h"
#include "ui_test_support.h"

namespace {

using WindowSteadyTest = MainWindowTest;

// A place saved on a larger screen, or one running off the screen's edge, opens within the screen
// (as far as the window's smallest size lets it).
TEST_F(WindowSteadyTest, ASavedPlaceOpensWithinTheScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QSize least;
    {
        auto window = OpenWindow();
        least = window->minimumSizeHint();
    }
    const struct {
        const char* what;
        QRect saved;
    } cases[] = {
        {"larger than the screen", {screen.topLeft(), screen.size() + QSize(400, 300)}},
        {"off its right and bottom edges",
         {screen.right() - 100, screen.bottom() - 80, screen.width() / 2, screen.height() / 2}},
        {"off its left and top edges", {-2000, -1500, 600, 400}},
    };
    for (const auto& c : cases) {
        WriteIntSetting("MainFrm", "Left", c.saved.left());
        WriteIntSetting("MainFrm", "Top", c.saved.top());
        WriteIntSetting("MainFrm", "Width", c.saved.width());
        WriteIntSetting("MainFrm", "Height", c.saved.height());
        SyncSettings();
        auto window = OpenWindow();
        const QRect frame = window->frameGeometry();
        EXPECT_TRUE(screen.contains(frame.topLeft())) << c.what;
        if (least.width() <= screen.width() && least.height() <= screen.height()) {
            EXPECT_TRUE(screen.contains(frame)) << c.what;
        }
        window->close();  // saves its place, which the next case replaces
    }
}

// Where each right-hand group and the Retry button stand, in the window's coordinates.
QList<QRect> RightHandPlaces(TMainWindow& window) {
    QList<QRect> places;
    for (QWidget* widget : std::initializer_list<QWidget*>{
             window.gpTransQueue, window.gpRecentTranscoding, window.gpFailed,
             window.gpVideoPreview, window.RetryFailedBtn, window.QueueProgressGB}) {
        places << QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size());
    }
    return places;
}

// A job that starts or ends moves nothing on the right: the progress box shows "Idle" in its
// place rather than vanishing from under the pointer.
TEST_F(WindowSteadyTest, TheRightHandGroupsKeepTheirPlacesAroundAJob) {
    auto window = OpenWindow();
    TEngine* engine = window->Engine();
    Click(window->gpFailed->Header());
    QApplication::processEvents();
    EXPECT_TRUE(window->QueueProgressGB->isVisible());
    EXPECT_EQ(window->TranscodingStateLB->text(), "Idle");
    const QList<QRect> before = RightHandPlaces(*window);

    for (const int state : {int(esTranscoding), int(esIdle)}) {
        engine->SetState(state);
        window->UpdateStatusDisplay();
        QApplication::processEvents();
        EXPECT_EQ(RightHandPlaces(*window), before) << state;
        EXPECT_TRUE(window->QueueProgressGB->isVisible()) << state;
        EXPECT_TRUE(window->gpFailed->IsExpanded()) << state;
    }
}

// The options open centred on the window, wherever the pointer was.
TEST_F(WindowSteadyTest, TheOptionsOpenCentredOnTheWindow) {
    SetFadingEnabled(false);
    auto window = OpenWindow();
    window->CreateDialogs();
    QCursor::setPos(window->frameGeometry().topLeft() + QPoint(5, 5));
    QPoint centre;
    WhenModal([&] {
        centre = window->TranscodingOptionsFrm->frameGeometry().center();
        window->TranscodingOptionsFrm->CancelBtn->click();
    });
    window->acSetTranscodingOptions->trigger();
    const QPoint expected = window->frameGeometry().center();
    EXPECT_LE((centre - expected).manhattanLength(), 4)
        << centre.x() << "," << centre.y() << " for " << expected.x() << "," << expected.y();
}

// The balloon that says to switch transcoding on shows only while it is off, and goes on a click
// elsewhere, by itself after a while, or once transcoding is switched on.
TEST_F(WindowSteadyTest, TheStartHintShowsOnlyWhileItAppliesAndGoesByItself) {
    auto window = OpenWindow();
    TMessageHint* hint = window->MessageHint;
    // The button's caption, which the status display sets, says which way it switches.
    const auto switchTranscoding = [&] {
        window->acEnableTranscoding->trigger();
        window->UpdateStatusDisplay();
    };

    switchTranscoding();
    window->ShowStartTranscodingHint();
    EXPECT_FALSE(hint->isVisible());
    switchTranscoding();  // off again

    window->ShowStartTranscodingHint();
    ASSERT_TRUE(hint->isVisible());
    QTest::mouseClick(window->VideosLV->viewport(), Qt::LeftButton);
    EXPECT_FALSE(hint->isVisible());

    window->ShowStartTranscodingHint();
    ASSERT_TRUE(hint->isVisible());
    switchTranscoding();
    EXPECT_FALSE(hint->isVisible());
    switchTranscoding();

    hint->ShownMs = 200;
    window->ShowStartTranscodingHint();
    ASSERT_TRUE(hint->isVisible());
    EXPECT_TRUE(WaitFor([&] { return !hint->isVisible(); }, 3000));
}

}  // namespace
