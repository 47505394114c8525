// The runtime the window and the headless mode share: each shown step reaches the status file and
// the front end, a step the engine runs by itself is shown like the timer's, and the stop ends
// every kind of step and saves the settings once.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include "app/runtime.h"
#include "engine/engine.h"
#include "engine/engine_snapshot.h"
#include "engine/status_file.h"
#include "recordings/video_source.h"
#include "settings/settings_store.h"
#include "support/test_support.h"

namespace {

class RuntimeTest : public ::testing::Test {
  protected:
    // Timers and the engine's own steps need an event loop.
    RuntimeTest() : FApp(FArgc, FArgv) {}

    void SetUp() override {
        const QString recordings = FHome.MakeFolder("Recordings");
        WriteFile(recordings + "News-Monday.mpg", QByteArray(2048, 'x'));
        TVideoSource source;
        source.Name = "Recordings";
        source.Path = recordings;
        source.Mask = "*.mpg";
        source.Enabled = true;
        source.BuildEncodeCmd();
        source.Save();
        WriteStrSetting("Options", "iPodVideoPath", FHome.MakeFolder("Videos"));
        WriteIntSetting("Options", "RecordingQuietSeconds", 0);
        SyncSettings();
    }

    static QString StatusFileText(const TEngine& engine) {
        QFile file(StatusFileName(engine));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    char FName[13] = "runtime_test";
    char* FArgv[2] = {FName, nullptr};
    int FArgc = 1;
    QCoreApplication FApp;
    TTestHome FHome;
};

TEST_F(RuntimeTest, EachStepWritesTheStatusFileAndHandsTheFrontEndTheSnapshot) {
    TRuntime runtime(nullptr);
    runtime.Open();
    TEngine& engine = runtime.Engine();
    EXPECT_FALSE(engine.TempFolder().isEmpty());  // this run's own, for the preprocessor
    engine.Rescan();
    int shown = 0;
    size_t queued = 0;
    runtime.OnStepShown = [&](const TEngineSnapshot& snapshot) {
        ++shown;
        queued = snapshot.Queue.size();
    };

    runtime.Step();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(queued, 1u);
    EXPECT_TRUE(StatusFileText(engine).contains("News - Monday"))
        << StatusFileText(engine).toStdString();
}

TEST_F(RuntimeTest, AStepTheEngineRunsByItselfIsShownUntilStepsStop) {
    TRuntime runtime(nullptr);
    runtime.Open();
    int shown = 0;
    runtime.OnStepShown = [&](const TEngineSnapshot&) { ++shown; };
    const auto runEvents = [] {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 300) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
    };

    runtime.Engine().StepSoon();  // as when a child ends
    runEvents();
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(QFile::exists(StatusFileName(runtime.Engine())));

    runtime.StopSteps();
    runtime.Engine().StepSoon();
    runEvents();
    EXPECT_EQ(shown, 1);
}

TEST_F(RuntimeTest, StopEndsTheStepsAndSavesTheSettingsOnce) {
    TRuntime runtime(nullptr);
    runtime.Open();
    runtime.Start();
    TEngine& engine = runtime.Engine();
    ASSERT_TRUE(runtime.StepTimer().isActive());
    engine.EditOptions().Logging = true;  // changed since the settings were loaded

    runtime.Stop();
    EXPECT_FALSE(runtime.StepTimer().isActive());
    EXPECT_TRUE(ReadBoolSetting("Options", "LoggingEnabled"));

    engine.EditOptions().Logging = false;
    runtime.Stop();  // the window's close and its destruction both end the program
    EXPECT_TRUE(ReadBoolSetting("Options", "LoggingEnabled"));
}

}  // namespace
