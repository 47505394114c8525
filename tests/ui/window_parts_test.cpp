// The window's smaller parts: the encoder output view, the window state, the instance lock and
// the recent-activity columns.

#include <gtest/gtest.h>

#include <QAction>
#include <QGuiApplication>
#include <QLockFile>
#include <QScreen>
#include <QSysInfo>
#include <QWidget>

#include "settings/instance_lock.h"
#include "settings/settings_store.h"
#include "support/test_support.h"
#include "ui/form_state.h"
#include "ui/tray_icon.h"
#include "ui/window_views.h"
#include "ui_test_support.h"

namespace {

TEST(EncoderOutputView, CarriageReturnRewritesTheLineAcrossChunks) {
    TEncoderOutputView view;
    const struct {
        QStringList Chunks;
        QString Shown;
    } cases[] = {
        // Progress lines end with a lone carriage return: each replaces the last.
        {{"Duration: 00:00:10\n", "frame=  1 time=1\r", "frame=  2 time=2\r", "frame=  3 time=3\r",
          "\nend\n"},
         "Duration: 00:00:10\nframe=  3 time=3\nend\n"},
        // A chunk may end anywhere, even between CR and LF.
        {{"fra", "me= 1\r", "fra", "me= 2\r", "\n", "done\r\n"}, "frame= 2\ndone\n"},
        {{"a\r\nb\r\n"}, "a\nb\n"},
        // A shorter line after the carriage return leaves nothing of the longer one.
        {{"frame= 100 time=100\rframe= 9\r"}, "frame= 9"},
        {{"no line end"}, "no line end"},
    };
    for (const auto& c : cases) {
        view.Clear();
        for (const QString& chunk : c.Chunks) {
            view.Append(chunk);
        }
        EXPECT_EQ(view.toPlainText(), c.Shown) << c.Chunks.join("|").toStdString();
    }
}

TEST(EncoderOutputView, ClearForgetsAPendingCarriageReturn) {
    TEncoderOutputView view;
    view.Append("old\r");
    view.Clear();
    view.Append("new\n");
    EXPECT_EQ(view.toPlainText(), "new\n");
}

TEST(RecentActivityView, SplitsNameAndStatusAtTheLastSemicolon) {
    TRecentActivityView view;
    view.ShowItems({" Nova - Black Holes;Transcoding", " Odd; name;7:39 pm 06/02 ", ""});
    ASSERT_EQ(view.topLevelItemCount(), 3);
    EXPECT_EQ(view.topLevelItem(0)->text(0), " Nova - Black Holes");
    EXPECT_EQ(view.topLevelItem(0)->text(1), "Transcoding");
    EXPECT_EQ(view.topLevelItem(1)->text(0), " Odd; name");
    EXPECT_EQ(view.topLevelItem(1)->text(1), ShortActivityTime("7:39 pm 06/02 ", QDate::currentDate()));
    EXPECT_EQ(view.topLevelItem(2)->text(0), "");
    EXPECT_EQ(view.topLevelItem(2)->text(1), "");
}

// The end time fits the narrow panel; a failure says so in words and with an icon, where its
// time would tell it from a finished entry only in the tooltip.
TEST(RecentActivityView, ShowsShortTimesAndFailuresApart) {
    const QDate today(2026, 12, 14);
    EXPECT_EQ(ShortActivityTime("12:42 am 12/14 ", today), "12:42 am");
    EXPECT_EQ(ShortActivityTime("7:39 pm 06/02 ", today), "Jun 2");
    EXPECT_EQ(ShortActivityTime("Transcoding", today), "Transcoding");

    TRecentActivityView view;
    view.ShowItems({" Show 199 - Episode 12;7:39 pm 06/02 ", " Show 199 - Episode 13;7:40 pm 06/02 "},
                   {"Show 199 - Episode 12\nFailed 2026-06-02 19:39:00: Invalid data",
                    "Show 199 - Episode 13\nFinished 2026-06-02 19:40:00"});
    EXPECT_EQ(view.topLevelItem(0)->text(1), "Failed");
    EXPECT_FALSE(view.topLevelItem(0)->icon(1).isNull());
    EXPECT_NE(view.topLevelItem(1)->text(1), "Failed");
    EXPECT_TRUE(view.topLevelItem(1)->icon(1).isNull());
}

TEST(SummaryText, CarriageReturnsBecomeLines) {
    TSummaryText text;
    text.SetText("\r  Video count: 2\r  Size: 0.01 GB");
    EXPECT_EQ(text.text(), "\n  Video count: 2\n  Size: 0.01 GB");
}

TEST(FormState, FirstStartRestoresNothingAndExitWritesEverything) {
    TTestHome home;
    QWidget form;
    form.resize(400, 300);
    form.move(40, 50);
    RestoreFormState(&form, "MainFrm");
    EXPECT_EQ(form.size(), QSize(400, 300));

    SaveFormState(&form, "MainFrm");
    for (const char* name : {"Top", "Left", "Height", "Width", "Visible"}) {
        EXPECT_TRUE(SettingExists("MainFrm", name)) << name;
    }
    EXPECT_EQ(ReadIntSetting("MainFrm", "Width"), 400);
    EXPECT_EQ(ReadIntSetting("MainFrm", "Height"), 300);

    QWidget again;
    again.resize(200, 100);
    RestoreFormState(&again, "MainFrm");
    EXPECT_EQ(again.size(), QSize(400, 300));
    EXPECT_EQ(again.pos(), form.pos());
}

// A place saved on a larger screen, or one that is gone, is brought onto the screen it overlaps
// most, no larger than that screen.
TEST(FormState, ASavedPlaceIsBroughtWithinTheScreen) {
    const QRect laptop(0, 0, 1366, 736);  // the primary screen, less a panel
    const QRect small(0, 0, 1024, 568);
    const QRect right(1366, 0, 1920, 1080);  // a second monitor beside it
    const struct {
        const char* what;
        QRect frame;
        QList<QRect> screens;
        QRect fitted;
    } cases[] = {
        {"fits as it is", {100, 50, 900, 600}, {laptop}, {100, 50, 900, 600}},
        {"larger than the screen", {40, 30, 1382, 808}, {small}, {0, 0, 1024, 568}},
        {"past the right edge", {500, 100, 900, 600}, {small}, {124, 0, 900, 568}},
        {"above and left of it", {-300, -50, 800, 500}, {small}, {0, 0, 800, 500}},
        {"mostly on the second screen", {1300, 200, 900, 600}, {laptop, right},
         {1366, 200, 900, 600}},
        {"on a monitor now unplugged", {2000, 300, 900, 600}, {laptop}, {466, 136, 900, 600}},
        {"on no screen at all", {5000, 5000, 400, 300}, {laptop, right}, {966, 436, 400, 300}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FitIntoScreens(c.frame, c.screens), c.fitted) << c.what;
    }
}

TEST(FormState, StoredHeightZeroRestoresThePlaceOnly) {
    TTestHome home;
    WriteIntSetting("MainFrm", "Top", 60);
    WriteIntSetting("MainFrm", "Left", 70);
    WriteIntSetting("MainFrm", "Height", 0);
    WriteIntSetting("MainFrm", "Width", 900);
    QWidget form;
    form.resize(300, 200);
    RestoreFormState(&form, "MainFrm");
    EXPECT_EQ(form.pos(), QPoint(70, 60));
    EXPECT_EQ(form.size(), QSize(300, 200));
}

TEST(FormState, FixedSizeWindowKeepsItsSize) {
    TTestHome home;
    QWidget form;
    form.setFixedSize(300, 200);
    SaveFormState(&form, "Dialog");
    EXPECT_TRUE(SettingExists("Dialog", "Top"));
    EXPECT_FALSE(SettingExists("Dialog", "Height"));
    EXPECT_FALSE(SettingExists("Dialog", "Width"));
}

// The place goes wholly onto the screen, the size as far as the screen has room for it.
TEST(FormState, PlaceOffEveryScreenIsBroughtOntoTheScreen) {
    TTestHome home;
    WriteIntSetting("MainFrm", "Top", 100000);
    WriteIntSetting("MainFrm", "Left", 100000);
    WriteIntSetting("MainFrm", "Height", 300);
    WriteIntSetting("MainFrm", "Width", 400);
    QWidget form;
    form.move(10, 20);
    RestoreFormState(&form, "MainFrm");
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(QRect(form.pos(), form.size()))) << form.x() << "," << form.y();
    EXPECT_EQ(form.size(), QSize(400, 300));
}

TEST(InstanceLock, SecondHolderIsRefusedWithAMessage) {
    TTestHome home;
    ReleaseInstanceLock();
    {
        // Another Clipwagon holds the lock.
        QLockFile other(InstanceLockPath());
        ASSERT_TRUE(other.tryLock(0));
        QString message;
        EXPECT_FALSE(AcquireInstanceLock(&message));
        EXPECT_TRUE(message.contains("already running")) << message.toStdString();
    }
    // Once it has ended, this one gets it, and asking again in the same process is fine.
    QString message;
    EXPECT_TRUE(AcquireInstanceLock(&message));
    EXPECT_TRUE(AcquireInstanceLock(&message));
    ReleaseInstanceLock();
}

TEST(InstanceLock, LockOfADeadProcessIsTakenOver) {
    TTestHome home;
    ReleaseInstanceLock();
    // A lock file left by a process that no longer exists (pid far above pid_max).
    WriteFile(InstanceLockPath(),
              "99999999\nclipwagon\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    QString message;
    EXPECT_TRUE(AcquireInstanceLock(&message)) << message.toStdString();
    // Taken over for real: another program now finds it held.
    QLockFile other(InstanceLockPath());
    EXPECT_FALSE(other.tryLock(0));
    ReleaseInstanceLock();
    EXPECT_TRUE(other.tryLock(0));
}

}  // namespace

namespace {

TEST(TrayIcon, CyclesWhileOnAndStopsOnRequest) {
    TTrayIcon tray;
    EXPECT_FALSE(tray.IsCycling());
    EXPECT_EQ(tray.IconIndex(), 0);
    tray.SetCycling(true);
    EXPECT_TRUE(tray.IsCycling());
    EXPECT_TRUE(WaitFor([&tray] { return tray.IconIndex() == 1; }, 5000));
    tray.SetCycling(false);
    tray.ShowIcon(0);
    EXPECT_FALSE(tray.IsCycling());
    EXPECT_EQ(tray.IconIndex(), 0);
    tray.ShowIcon(7);  // no such icon: ignored
    EXPECT_EQ(tray.IconIndex(), 0);
    EXPECT_EQ(tray.ExitAction()->text(), "&Quit");
}

}  // namespace
