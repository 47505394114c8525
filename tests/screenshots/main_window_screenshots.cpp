// Makes the README's pictures of the main window as a 1366 x 768 laptop shows it: sources, library
// videos with long names, a recording that failed and a transcode in progress; the same window
// with its failed list open; the tray's menu; the bar a refused command brings up.
// How to run it: screenshots_main.cpp.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QPixmap>
#include <QProgressBar>

#include "engine/engine.h"
#include "settings/settings_store.h"
#include "support/test_support.h"
#include "ui/main_window.h"
#include "ui/nav_bar.h"
#include "ui/pause_bar.h"
#include "ui/tray_icon.h"
#include "ui/window_views.h"
#include "ui_test_support.h"

namespace {

// A source as the wizard makes it; with a command, one the user typed.
QString AddSource(TTestHome& home, const QString& name, const QString& mask, int type,
                  const QString& command = QString()) {
    const QString folder = home.MakeFolder("Videos/Recordings/" + name);
    TVideoSource source;
    source.Name = name;
    source.Path = folder;
    source.Mask = mask;
    source.VideoType = type;
    source.Enabled = true;
    source.BuildEncodeCmd();
    if (!command.isEmpty()) {
        source.Params.UseAltScheme = true;
        source.Params.EncodeCmd = command;
    }
    source.Save();
    return folder;
}

bool Save(QWidget* widget, const QString& folder, const QString& name) {
    return widget->grab().save(folder + "/" + name, "PNG");
}

// The room a 1366 x 768 laptop leaves a window: less a 32-pixel panel, a title bar and a frame.
const QSize LaptopRoom(1366 - 16, 768 - 32 - 40);

// A window as the user opens it, at the top left of a laptop's screen, stepped by the test.
void Open(TMainWindow& window) {
    window.StepTimer().stop();
    window.move(0, 0);
    window.resize(LaptopRoom);
    window.show();
}

TEST(Screenshot, MainWindowWhileTranscoding) {
    const QString folder = qEnvironmentVariable("CLIPWAGON_SCREENSHOT_DIR");
    TTestHome home;
    const QString out = home.MakeFolder("iPodVideos");
    WriteStrSetting("Options", "iPodVideoPath", out);
    WriteBoolSetting("Options", "LoggingEnabled", true);
    WriteIntSetting("Options", "RecordingQuietSeconds", 0);  // recordings are made whole
    for (const char* name :
         {"Nova-Black Holes{TV}.mp4", "Nova-Deep Sea Vents{TV}.mp4",
          "Cosmos-Standing Up in the Milky Way{TV}.mp4", "Planet Earth-Mountains{TV}.mp4",
          "Show 199-Episode 12 The Longest Night of the Winter Solstice{TV}.mp4",
          "Show 199-Episode 13 The Morning After the Longest Night{TV}.mp4",
          "The Matrix{MO}.mp4"}) {
        ASSERT_TRUE(MakeClip(out + name, 2.0, "320x240"));
        RecordPublishedOutput(out + name);
    }
    const QString shows = AddSource(home, "TV_Shows", "*.mpg", 0);
    const QString movies = AddSource(home, "Movies", "*.mpg", 1);
    ASSERT_TRUE(MakeClip(movies + "Casablanca.mpg", 2.0, "640x480"));
    ASSERT_TRUE(MakeClip(shows + "Nova-Hunting the Elements.mpg", 2.0, "640x480"));
    ASSERT_TRUE(MakeClip(shows + "Frontline-The Choice.mpg", 2.0, "640x480"));
    // The newest recording is transcoded first: this one, long enough to be caught half-way.
    ASSERT_TRUE(MakeClip(
        shows + "Nature-The Secret Life of Owls in the Forests of the North.mpg", 120.0, "640x480"));
    // Newer still, so taken first: a recording the encoder can not read.
    const QString sports = AddSource(home, "Sports", "*.mpg", 0);
    WriteFile(sports + "Match of the Day-Cup Final.mpg", "not a video at all");
    SyncSettings();

    TMainFrmOptions options;
    options.VLCArguments = {"--vout=dummy", "--aout=dummy"};
    TMainWindow window(options);
    Open(window);
    window.acEnableTranscoding->trigger();

    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 120000 && (window.FailedLV->topLevelItemCount() == 0 ||
                                        window.CurrentVideoProgress->value() < 30)) {
        window.MainTimerTimer();
        RunEvents(250);
    }
    ASSERT_EQ(window.Engine()->State(), esTranscoding);
    Click(window.SourcesNavBar->FindGroup("TV_Shows")->Header());
    Click(window.gpiPodVideos->Header());
    window.MainTimerTimer();
    RunEvents(300);

    ASSERT_TRUE(Save(&window, folder, "screenshot-main.png"));

    // The failed list open, its row selected.
    Click(window.gpFailed->Header());
    window.FailedLV->topLevelItem(0)->setSelected(true);
    RunEvents(300);
    ASSERT_TRUE(Save(&window, folder, "screenshot-failed.png"));

    // The tray's menu, as a click on the icon with the other button opens it.
    window.UpdateTrayMenu();
    QMenu* menu = window.TrayIcon->Menu();
    menu->popup(QPoint(40, 40));
    RunEvents(300);
    ASSERT_TRUE(Save(menu, folder, "screenshot-tray-menu.png"));
    menu->hide();
    window.Engine()->AbortJob();
}

// The bar that says why the queue stands still: the only source's command is refused.
TEST(Screenshot, PauseBar) {
    const QString folder = qEnvironmentVariable("CLIPWAGON_SCREENSHOT_DIR");
    TTestHome home;
    WriteStrSetting("Options", "iPodVideoPath", home.MakeFolder("iPodVideos"));
    WriteIntSetting("Options", "RecordingQuietSeconds", 0);
    const QString sports = AddSource(home, "Sports", "*.mpg", 0,
                                     "ffmpeg -v error -y -i %IF% -vcodec no-such-codec %OF%");
    ASSERT_TRUE(MakeClip(sports + "Match of the Day-Cup Final.mpg", 2.0, "640x480"));
    SyncSettings();

    TMainFrmOptions options;
    options.VLCArguments = {"--vout=dummy", "--aout=dummy"};
    TMainWindow window(options);
    Open(window);
    window.acEnableTranscoding->trigger();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000 && !window.PauseBar->isVisible()) {
        window.MainTimerTimer();
        RunEvents(250);
    }
    ASSERT_TRUE(window.PauseBar->isVisible());
    RunEvents(300);
    ASSERT_TRUE(Save(&window, folder, "screenshot-pause.png"));
}

}  // namespace
