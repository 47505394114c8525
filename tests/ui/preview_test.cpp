// The preview plays a real clip through libvlc (without a screen or a sound card: dummy outputs).

#include <gtest/gtest.h>

#include <memory>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QSlider>
#include <QToolButton>

#include "engine/engine.h"
#include "settings/settings_store.h"
#include "support/test_support.h"
#include "ui/main_window.h"
#include "ui/nav_bar.h"
#include "ui/preview.h"
#include "ui/window_views.h"
#include "ui_test_support.h"

namespace {

const QStringList DummyOutputs = {"--vout=dummy", "--aout=dummy"};

// True while this process has a descriptor open on the file.
bool HoldsOpen(const QString& file) {
    const QString target = QFileInfo(file).canonicalFilePath();
    for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::System | QDir::Files)) {
        if (fd.symLinkTarget() == target) {
            return true;
        }
    }
    return false;
}

TEST(VideoPreview, PlaysPausesAndFollowsThePosition) {
    TTestHome home;
    const QString clip = home.MakeFolder("clips") + "clip.mp4";
    ASSERT_TRUE(MakeClip(clip, 8.0, "320x240"));

    TVideoPreview preview(DummyOutputs);
    ASSERT_TRUE(preview.CheckForVLCPlugin());
    EXPECT_FALSE(preview.NoticeLB->isVisibleTo(&preview));

    preview.PlayFile(clip);
    EXPECT_TRUE(preview.VLCUpdateTimer.isActive());
    EXPECT_EQ(preview.VLCUpdateTimer.interval(), 10000);
    ASSERT_TRUE(WaitFor([&]() { return preview.Position() > 0.05f; }, 5000))
        << "position " << preview.Position();

    // The position timer moves the slider to the rounded thousandths.
    preview.VLCUpdateTimerTimer();
    const int expected = qRound(preview.Position() * 1000);
    EXPECT_NEAR(preview.PreviewSlider->value(), expected, 30);

    // Pause halts playback; pressing pause again does not start it.
    preview.PauseBtn->click();
    ASSERT_TRUE(WaitFor([&]() { return !preview.IsPlaying(); }, 2000));
    const float paused = preview.Position();
    preview.PauseBtn->click();
    RunEvents(800);
    EXPECT_FLOAT_EQ(preview.Position(), paused);

    // Play carries on.
    preview.PlayBtn->click();
    EXPECT_TRUE(WaitFor([&]() { return preview.Position() > paused + 0.02f; }, 5000));

    // Slower and faster step the speed.
    preview.StepBtn->click();
    EXPECT_GT(preview.Rate(), 1.0f);
    preview.BackBtn->click();
    preview.BackBtn->click();
    EXPECT_LT(preview.Rate(), 1.0f);

    // Moving the slider to its middle moves playback there.
    preview.PreviewSlider->setValue(500);
    EXPECT_TRUE(WaitFor([&]() { return preview.Position() >= 0.45f; }, 3000)) << preview.Position();
}

TEST(VideoPreview, WithoutLibvlcTheNoticeStaysAndButtonsDoNothing) {
    // An unknown option makes libvlc refuse to start, as a missing installation does.
    TVideoPreview preview({"--no-such-option-at-all"});
    EXPECT_FALSE(preview.CheckForVLCPlugin());
    EXPECT_TRUE(preview.NoticeLB->text().startsWith("VLC media player not installed"));
    EXPECT_TRUE(preview.NoticeLB->isVisibleTo(&preview));
    EXPECT_TRUE(preview.DownloadLinkLB->text().contains("Click here to download VLC media player"));
    preview.PlayBtn->click();
    preview.PlayFile("/nonexistent.mp4");
    EXPECT_FALSE(preview.VLCUpdateTimer.isActive());
    EXPECT_LT(preview.Position(), 0.0f);
}

// A window whose library lists one published video, with the preview's outputs a test can run.
class VideoPreviewInWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        const QString out = FHome.MakeFolder("iPodVideos");
        WriteStrSetting("Options", "iPodVideoPath", out);
        File = out + "Nova-Black Holes{TV}.mp4";
        ASSERT_TRUE(MakeClip(File, 4.0, "160x120"));
        RecordPublishedOutput(File);
        TMainFrmOptions options;
        options.VLCArguments = DummyOutputs;
        Window = std::make_unique<TMainWindow>(options);
        Window->StepTimer().stop();
        Window->show();
        Click(Window->gpiPodVideos->Header());
        ASSERT_EQ(Window->VideosLV->RowCount(), 1);
        Window->VideosLV->SelectRow(0);
    }

    TTestHome FHome;
    QString File;
    std::unique_ptr<TMainWindow> Window;
};

TEST_F(VideoPreviewInWindow, DoubleClickPreviewsAndStopCollapses) {
    TMainWindow& window = *Window;
    emit window.VideosLV->RowDoubleClicked();
    EXPECT_TRUE(window.gpVideoPreview->IsExpanded());
    EXPECT_TRUE(WaitFor([&]() { return window.Preview->Position() > 0.0f; }, 5000));

    const QString file = File;
    EXPECT_TRUE(HoldsOpen(file));
    window.Preview->StopBtn->click();
    EXPECT_FALSE(window.gpVideoPreview->IsExpanded());
    EXPECT_TRUE(WaitFor([&]() { return !window.Preview->IsPlaying(); }, 2000));
    // Stopped, the file is closed: a paused player would keep it open, and the recording would
    // look as if it were still being written.
    EXPECT_TRUE(WaitFor([&]() { return !HoldsOpen(file); }, 5000));

    // Play starts it again.
    window.Preview->PlayBtn->click();
    EXPECT_TRUE(WaitFor([&]() { return window.Preview->IsPlaying(); }, 5000));
    window.StopPreview();
    EXPECT_TRUE(WaitFor([&]() { return !HoldsOpen(file); }, 5000));
}

// Deleting the video the preview plays stops the preview and closes it before the file goes.
TEST_F(VideoPreviewInWindow, DeletingThePreviewedVideoStopsAndClosesThePreview) {
    TMainWindow& window = *Window;
    window.acPreviewVideo->trigger();
    ASSERT_TRUE(WaitFor([&]() { return window.Preview->IsPlaying(); }, 5000));

    // A deleted file still open shows in /proc as its old path with " (deleted)" after it.
    const QString canonical = QFileInfo(File).canonicalFilePath();
    const auto stillOpen = [&canonical]() {
        for (const QFileInfo& fd :
             QDir("/proc/self/fd").entryInfoList(QDir::System | QDir::Files)) {
            if (fd.symLinkTarget().startsWith(canonical)) {
                return true;
            }
        }
        return false;
    };
    AnswerNextBox(QMessageBox::Ok);
    window.acDeleteVideo->trigger();
    EXPECT_FALSE(QFile::exists(File));
    EXPECT_FALSE(window.gpVideoPreview->IsExpanded());
    EXPECT_TRUE(WaitFor([&]() { return !window.Preview->IsPlaying(); }, 2000));
    EXPECT_TRUE(WaitFor([&]() { return !stillOpen(); }, 5000));
}

}  // namespace
