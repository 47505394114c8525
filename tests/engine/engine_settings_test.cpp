#include <gtest/gtest.h>

#include "engine/engine.h"
#include "settings/settings_store.h"
#include "support/test_support.h"

namespace {

std::unique_ptr<TEngine> LoadedEngine() {
    auto engine = std::make_unique<TEngine>(nullptr);
    engine->LoadSettings();
    return engine;
}

}  // namespace

TEST(EngineSettings, FreshStoreYieldsTheDefaults) {
    TTestHome home;
    auto engine = LoadedEngine();
    EXPECT_EQ(engine->SourceCount(), 0);
    EXPECT_EQ(engine->FOutputLibrary->Path, home.Path() + "/iPodVideos/");
    EXPECT_FALSE(engine->FOptions.AddToMediaLibrary);
    EXPECT_FALSE(engine->FOptions.UpdateIPodAfterQueue);
    EXPECT_FALSE(engine->FOptions.ManageEpisodes);
    EXPECT_TRUE(engine->FOptions.NoDuplicates);
    EXPECT_FALSE(engine->FOptions.Logging);
    EXPECT_FALSE(engine->FOptions.LimitTranscodeTime);
    EXPECT_FALSE(engine->FOptions.ShowStartupWizard);
    EXPECT_EQ(engine->FOptions.ScanIntervalMinutes, 10);
    EXPECT_EQ(engine->FOptions.EncoderPriority, 0);
    EXPECT_EQ(engine->FOptions.FromTime, 0);
    EXPECT_EQ(engine->FOptions.ToTime, 0);
    EXPECT_EQ(engine->FDataFolder, home.Path() + "/data/Clipwagon/");
    EXPECT_TRUE(engine->FTempFolder.isEmpty());  // until a front end makes its own
}

TEST(EngineSettings, OptionsRoundTrip) {
    TTestHome home;
    {
        auto engine = LoadedEngine();
        engine->FOptions.AddToMediaLibrary = true;
        engine->FOptions.UpdateIPodAfterQueue = true;
        engine->FOptions.ManageEpisodes = true;
        engine->FOptions.Logging = true;
        engine->FOptions.LimitTranscodeTime = true;
        engine->FOptions.ShowStartupWizard = true;
        engine->FOptions.ScanIntervalMinutes = 5;
        engine->FOptions.EncoderPriority = 2;
        engine->FOptions.FromTime = 22.0 / 24;
        engine->FOptions.ToTime = 6.5 / 24;
        engine->FOutputLibrary->Path = "/media/videos/";
        engine->FOptions.FeedDomain = "example.org";
        engine->FOptions.FeedRootDir = "podcasts";
        engine->SaveSettings();
    }
    OpenSettingsStore(home.SettingsFile());
    auto engine = LoadedEngine();
    EXPECT_TRUE(engine->FOptions.AddToMediaLibrary);
    EXPECT_TRUE(engine->FOptions.UpdateIPodAfterQueue);
    EXPECT_TRUE(engine->FOptions.ManageEpisodes);
    EXPECT_TRUE(engine->FOptions.Logging);
    EXPECT_TRUE(engine->FOptions.LimitTranscodeTime);
    EXPECT_TRUE(engine->FOptions.ShowStartupWizard);
    EXPECT_EQ(engine->FOptions.ScanIntervalMinutes, 5);
    EXPECT_EQ(engine->FOptions.EncoderPriority, 2);
    EXPECT_NEAR(engine->FOptions.FromTime, 22.0 / 24, 1e-9);
    EXPECT_NEAR(engine->FOptions.ToTime, 6.5 / 24, 1e-9);
    EXPECT_EQ(engine->FOutputLibrary->Path, "/media/videos/");
    EXPECT_EQ(engine->FOptions.FeedDomain, "example.org");
    EXPECT_EQ(engine->FOptions.FeedRootDir, "podcasts");
    EXPECT_EQ(ReadStrSetting("Options", "FromTimeLimit"), "22:00:00");
}

TEST(EngineSettings, StoredValuesThatNeedCare) {
    struct Case {
        const char* delay;
        qint64 expectedDelay;
        const char* from;
        const char* to;
        double expectedFrom, expectedTo;
    };
    const Case cases[] = {
        {"0", 10, "", "", 0, 0},                                 // 0 loads as 10; absent times
        {"5", 5, "1:00 AM", "5:30 PM", 1.0 / 24, 17.5 / 24},     // 12-hour texts are read
        {"-3", -3, "13:15", "14:00:00", 13.25 / 24, 14.0 / 24},  // 24-hour texts are read
        {"7", 7, "08:00:00", "later", 0, 0},                     // one bad time resets both
    };
    for (const Case& c : cases) {
        TTestHome home;
        WriteStrSetting("Options", "ScanSourcesDelay", c.delay);
        WriteStrSetting("Options", "FromTimeLimit", c.from);
        WriteStrSetting("Options", "ToTimeLimit", c.to);
        auto engine = LoadedEngine();
        EXPECT_EQ(engine->FOptions.ScanIntervalMinutes, c.expectedDelay) << c.delay;
        EXPECT_NEAR(engine->FOptions.FromTime, c.expectedFrom, 1e-9) << c.from;
        EXPECT_NEAR(engine->FOptions.ToTime, c.expectedTo, 1e-9) << c.to;
    }
}

TEST(EngineSettings, NoDuplicatesAllowedIsAlwaysOn) {
    TTestHome home;
    WriteBoolSetting("Options", "NoDuplicatesAllowed", false);
    auto engine = LoadedEngine();
    EXPECT_TRUE(engine->FOptions.NoDuplicates);
    engine->SaveSettings();
    EXPECT_TRUE(ReadBoolSetting("Options", "NoDuplicatesAllowed"));
}

TEST(EngineSettings, LoadingWritesEverySourceBackAtOnce) {
    TTestHome home;
    WriteStrSetting("VideoSources/Films", "Path", "/films");
    WriteStrSetting("VideoSources/TV_Shows", "Path", "/tv");
    auto engine = LoadedEngine();
    ASSERT_EQ(engine->SourceCount(), 2);
    // The values missing before the load exist now, as the load saved each source.
    EXPECT_TRUE(SettingExists("VideoSources/Films", "CustomResY"));
    EXPECT_TRUE(SettingExists("VideoSources/TV_Shows", "EncodeCmd"));
}

TEST(EngineSettings, SourcesAreFoundByDisplayNameAndRemovedWithTheirKey) {
    TTestHome home;
    auto engine = LoadedEngine();
    auto* source = new TVideoSource;
    source->Name = "TV_Shows";
    engine->AddSource(source);
    EXPECT_TRUE(SettingExists("VideoSources/TV_Shows", "Path"));
    EXPECT_EQ(engine->FindSourceByName("TV Shows"), source);
    EXPECT_EQ(engine->FindSourceByName("tv shows"), nullptr);

    engine->FCurrentSource = source;
    engine->RemoveSource("TV Shows");  // a display name is not a stored name
    EXPECT_EQ(engine->SourceCount(), 1);
    engine->RemoveSource("TV_Shows");
    EXPECT_EQ(engine->SourceCount(), 0);
    EXPECT_EQ(engine->FCurrentSource, nullptr);
    EXPECT_TRUE(ReadSectionKeys("VideoSources").isEmpty());
}

TEST(EngineSettings, SetiPodVideoPathAddsTheDelimiterAndStoresAtOnce) {
    TTestHome home;
    auto engine = LoadedEngine();
    engine->SetiPodVideoPath("/media/ipod videos");
    EXPECT_EQ(engine->FOutputLibrary->Path, "/media/ipod videos/");
    OpenSettingsStore(home.SettingsFile());
    EXPECT_EQ(ReadStrSetting("Options", "iPodVideoPath"), "/media/ipod videos/");
}
