#include <gtest/gtest.h>

#include "engine/engine.h"
#include "settings/settings_store.h"
#include "support/test_support.h"

namespace {

std::unique_ptr<TEngine> LoadedEngine() {
    auto engine = std::make_unique<TEngine>(nullptr, nullptr);
    engine->LoadSettings();
    return engine;
}

}  // namespace

TEST(EngineSettings, FreshStoreYieldsTheDefaults) {
    TTestHome home;
    auto engine = LoadedEngine();
    EXPECT_EQ(engine->SourceCount(), 0);
    EXPECT_EQ(engine->FOutputLibrary->Path, home.Path() + "/iPodVideos/");
    EXPECT_FALSE(engine->FAddVideosToiTunes);
    EXPECT_FALSE(engine->FUpdateiPodAfterQueue);
    EXPECT_FALSE(engine->FiPVManagementEnabled);
    EXPECT_TRUE(engine->FNoDuplicatesAllowed);
    EXPECT_FALSE(engine->FLoggingEnabled);
    EXPECT_FALSE(engine->FLimitTranscodeTime);
    EXPECT_FALSE(engine->FShowStartupWizard);
    EXPECT_EQ(engine->FScanSourcesDelay, 10);
    EXPECT_EQ(engine->FFFMPEGThreadPriority, 0);
    EXPECT_EQ(engine->FFromTimeLimit, 0);
    EXPECT_EQ(engine->FToTimeLimit, 0);
    EXPECT_EQ(engine->FDataFolder, home.Path() + "/data/Clipwagon/");
    EXPECT_TRUE(engine->FTempFolder.isEmpty());  // until a front end makes its own
}

TEST(EngineSettings, OptionsRoundTrip) {
    TTestHome home;
    {
        auto engine = LoadedEngine();
        engine->FAddVideosToiTunes = true;
        engine->FUpdateiPodAfterQueue = true;
        engine->FiPVManagementEnabled = true;
        engine->FLoggingEnabled = true;
        engine->FLimitTranscodeTime = true;
        engine->FShowStartupWizard = true;
        engine->FScanSourcesDelay = 5;
        engine->FFFMPEGThreadPriority = 2;
        engine->FFromTimeLimit = 22.0 / 24;
        engine->FToTimeLimit = 6.5 / 24;
        engine->FOutputLibrary->Path = "/media/videos/";
        engine->FFeedWriter->FeedWWWDomain = "example.org";
        engine->FFeedWriter->FeedWWWRootDir = "podcasts";
        engine->SaveSettings();
    }
    OpenSettingsStore(home.SettingsFile());
    auto engine = LoadedEngine();
    EXPECT_TRUE(engine->FAddVideosToiTunes);
    EXPECT_TRUE(engine->FUpdateiPodAfterQueue);
    EXPECT_TRUE(engine->FiPVManagementEnabled);
    EXPECT_TRUE(engine->FLoggingEnabled);
    EXPECT_TRUE(engine->FLimitTranscodeTime);
    EXPECT_TRUE(engine->FShowStartupWizard);
    EXPECT_EQ(engine->FScanSourcesDelay, 5);
    EXPECT_EQ(engine->FFFMPEGThreadPriority, 2);
    EXPECT_NEAR(engine->FFromTimeLimit, 22.0 / 24, 1e-9);
    EXPECT_NEAR(engine->FToTimeLimit, 6.5 / 24, 1e-9);
    EXPECT_EQ(engine->FOutputLibrary->Path, "/media/videos/");
    EXPECT_EQ(engine->FFeedWriter->FeedWWWDomain, "example.org");
    EXPECT_EQ(engine->FFeedWriter->FeedWWWRootDir, "podcasts");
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
        EXPECT_EQ(engine->FScanSourcesDelay, c.expectedDelay) << c.delay;
        EXPECT_NEAR(engine->FFromTimeLimit, c.expectedFrom, 1e-9) << c.from;
        EXPECT_NEAR(engine->FToTimeLimit, c.expectedTo, 1e-9) << c.to;
    }
}

TEST(EngineSettings, NoDuplicatesAllowedIsAlwaysOn) {
    TTestHome home;
    WriteBoolSetting("Options", "NoDuplicatesAllowed", false);
    auto engine = LoadedEngine();
    EXPECT_TRUE(engine->FNoDuplicatesAllowed);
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
