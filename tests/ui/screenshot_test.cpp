// Makes the README's picture of the main window: two sources, a few library videos and a
// transcode in progress. Runs only when asked, on an X server (all on one line):
//   CLIPWAGON_SCREENSHOT=docs/screenshot-main.png xvfb-run -a -s "-screen 0 1280x900x24"
//   build/tests/test_ui -platform xcb --gtest_filter='Screenshot.*'

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QProgressBar>

#include "engine/iPodVideo.h"
#include "settings/u_settings.h"
#include "support/test_support.h"
#include "ui/MainForm.h"
#include "ui/u_nav_bar.h"
#include "ui_test_support.h"

namespace {

QString AddSource(TTestHome& home, const QString& name, const QString& mask, int type) {
    const QString folder = home.MakeFolder("Videos/Recordings/" + name);
    TVideoSource source;
    source.Name = name;
    source.Path = folder;
    source.Mask = mask;
    source.VideoType = type;
    source.Enabled = true;
    source.BuildEncodeCmd();
    source.SaveToRegistry();
    return folder;
}

TEST(Screenshot, MainWindowWhileTranscoding) {
    const QString target = qEnvironmentVariable("CLIPWAGON_SCREENSHOT");
    if (target.isEmpty()) {
        GTEST_SKIP() << "set CLIPWAGON_SCREENSHOT to the PNG to write";
    }
    TTestHome home;
    const QString out = home.MakeFolder("iPodVideos");
    WriteStrSetting("Options", "iPodVideoPath", out);
    WriteBoolSetting("Options", "LoggingEnabled", true);
    for (const char* name : {"Nova-Black Holes{TV}.mp4", "Nova-Deep Sea Vents{TV}.mp4",
                             "Cosmos-Standing Up in the Milky Way{TV}.mp4",
                             "Planet Earth-Mountains{TV}.mp4", "The Matrix{MO}.mp4"}) {
        ASSERT_TRUE(MakeClip(out + name, 2.0, "320x240"));
        RecordPublishedOutput(out + name);
    }
    const QString shows = AddSource(home, "TV_Shows", "*.mpg", 0);
    const QString movies = AddSource(home, "Movies", "*.mpg", 1);
    ASSERT_TRUE(MakeClip(movies + "Casablanca.mpg", 2.0, "640x480"));
    ASSERT_TRUE(MakeClip(shows + "Nova-Hunting the Elements.mpg", 2.0, "640x480"));
    ASSERT_TRUE(MakeClip(shows + "Frontline-The Choice.mpg", 2.0, "640x480"));
    // The newest recording is transcoded first: this one, long enough to be caught half-way.
    ASSERT_TRUE(MakeClip(shows + "Nature-The Secret Life of Owls.mpg", 120.0, "640x480"));
    SyncSettings();

    TMainFrmOptions options;
    options.VLCArguments = {"--vout=dummy", "--aout=dummy"};
    TMainFrm window(options);
    window.MainTimer.stop();
    window.move(0, 0);
    window.show();
    window.acEnableTranscoding->trigger();

    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000 && window.CurrentVideoProgress->value() < 30) {
        window.MainTimerTimer();
        RunEvents(250);
    }
    ASSERT_EQ(window.Engine()->FState, esTranscoding);
    Click(window.SourcesNavBar->FindGroup("TV_Shows")->Header());
    Click(window.gpiPodVideos->Header());
    window.MainTimerTimer();
    RunEvents(300);

    const QPixmap picture = window.grab();
    ASSERT_TRUE(picture.save(target, "PNG"));
    window.Engine()->AbortJob();
}

}  // namespace
