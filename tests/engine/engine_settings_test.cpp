/*
 * Tests how TEngine loads and saves its settings through the settings store: the defaults an empty
 * store gives, a save-and-reload round trip, stored texts that need special reading, the forced
 * NoDuplicatesAllowed option, and how video sources are written back, found and removed. Each test
 * first creates a TTestHome, and the expected folders are built from that home's Path().
 * LoadedEngine is called only after that.
 */
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "settings/settings_store.h"
#include "support/test_support.h"

namespace {

// Calls LoadSettings before handing the engine out, so every assertion sees values read from the
// store.
std::unique_ptr<TEngine> LoadedEngine() {
    auto engine = std::make_unique<TEngine>();
    engine->LoadSettings();
    return engine;
}

}  // namespace

TEST(EngineSettings, FreshStoreYieldsTheDefaults) {
    TTestHome home;
    auto engine = LoadedEngine();
    EXPECT_EQ(engine->SourceCount(), 0);
    // The default output folder is the home path plus "/iPodVideos/", and it keeps its trailing
    // slash.
    EXPECT_EQ(engine->OutputLibrary()->Path, home.Path() + "/iPodVideos/");
    EXPECT_FALSE(engine->Options().AddToMediaLibrary);
    EXPECT_FALSE(engine->Options().UpdateIPodAfterQueue);
    EXPECT_FALSE(engine->Options().ManageEpisodes);
    // NoDuplicates is the only flag checked here that is true on a fresh store.
    EXPECT_TRUE(engine->Options().NoDuplicates);
    EXPECT_FALSE(engine->Options().Logging);
    EXPECT_FALSE(engine->Options().LimitTranscodeTime);
    EXPECT_FALSE(engine->Options().ShowStartupWizard);
    EXPECT_EQ(engine->Options().ScanIntervalMinutes, 10);
    EXPECT_EQ(engine->Options().EncoderPriority, 0);
    EXPECT_EQ(engine->Options().FromTime, 0);
    EXPECT_EQ(engine->Options().ToTime, 0);
    EXPECT_EQ(engine->DataFolder(), home.Path() + "/data/Clipwagon/");
    EXPECT_TRUE(engine->TempFolder().isEmpty());  // until a front end makes its own
}

TEST(EngineSettings, OptionsRoundTrip) {
    TTestHome home;
    {
        auto engine = LoadedEngine();
        engine->EditOptions().AddToMediaLibrary = true;
        engine->EditOptions().UpdateIPodAfterQueue = true;
        engine->EditOptions().ManageEpisodes = true;
        engine->EditOptions().Logging = true;
        engine->EditOptions().LimitTranscodeTime = true;
        engine->EditOptions().ShowStartupWizard = true;
        engine->EditOptions().ScanIntervalMinutes = 5;
        engine->EditOptions().EncoderPriority = 2;
        // Times are fractions of a day: 22.0 / 24 is 22:00 and 6.5 / 24 is 06:30.
        engine->EditOptions().FromTime = 22.0 / 24;
        engine->EditOptions().ToTime = 6.5 / 24;
        engine->OutputLibrary()->Path = "/media/videos/";
        engine->EditOptions().FeedDomain = "example.org";
        engine->EditOptions().FeedRootDir = "podcasts";
        engine->SaveSettings();
    }
    // Points the store at the home's settings file again, so the second engine loads what the
    // first one saved.
    OpenSettingsStore(home.SettingsFile());
    auto engine = LoadedEngine();
    EXPECT_TRUE(engine->Options().AddToMediaLibrary);
    EXPECT_TRUE(engine->Options().UpdateIPodAfterQueue);
    EXPECT_TRUE(engine->Options().ManageEpisodes);
    EXPECT_TRUE(engine->Options().Logging);
    EXPECT_TRUE(engine->Options().LimitTranscodeTime);
    EXPECT_TRUE(engine->Options().ShowStartupWizard);
    EXPECT_EQ(engine->Options().ScanIntervalMinutes, 5);
    EXPECT_EQ(engine->Options().EncoderPriority, 2);
    // A tolerance is used because the times pass through the stored text form.
    EXPECT_NEAR(engine->Options().FromTime, 22.0 / 24, 1e-9);
    EXPECT_NEAR(engine->Options().ToTime, 6.5 / 24, 1e-9);
    EXPECT_EQ(engine->OutputLibrary()->Path, "/media/videos/");
    EXPECT_EQ(engine->Options().FeedDomain, "example.org");
    EXPECT_EQ(engine->Options().FeedRootDir, "podcasts");
    // A day fraction of 22/24 is stored as the text "22:00:00".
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
    // Each case gives the stored ScanSourcesDelay text, the interval expected, and the two stored
    // time texts with their expected day fractions. For example, "5:30 PM" gives 17.5 / 24 and
    // "13:15" gives 13.25 / 24. A delay of 0 loads as 10, while -3 is kept. In the last case
    // "later" cannot be read, so both times become 0 even though "08:00:00" was valid.
    const Case cases[] = {
        {"0", 10, "", "", 0, 0},                                 // 0 loads as 10; absent times
        {"5", 5, "1:00 AM", "5:30 PM", 1.0 / 24, 17.5 / 24},     // 12-hour texts are read
        {"-3", -3, "13:15", "14:00:00", 13.25 / 24, 14.0 / 24},  // 24-hour texts are read
        {"7", 7, "08:00:00", "later", 0, 0},                     // one bad time resets both
    };
    for (const Case& c : cases) {
        // The home is made inside the loop, so each case starts from an empty store.
        TTestHome home;
        WriteStrSetting("Options", "ScanSourcesDelay", c.delay);
        WriteStrSetting("Options", "FromTimeLimit", c.from);
        WriteStrSetting("Options", "ToTimeLimit", c.to);
        auto engine = LoadedEngine();
        EXPECT_EQ(engine->Options().ScanIntervalMinutes, c.expectedDelay) << c.delay;
        EXPECT_NEAR(engine->Options().FromTime, c.expectedFrom, 1e-9) << c.from;
        EXPECT_NEAR(engine->Options().ToTime, c.expectedTo, 1e-9) << c.to;
    }
}

TEST(EngineSettings, NoDuplicatesAllowedIsAlwaysOn) {
    TTestHome home;
    // A stored false is read back as true, and the next save writes true again.
    WriteBoolSetting("Options", "NoDuplicatesAllowed", false);
    auto engine = LoadedEngine();
    EXPECT_TRUE(engine->Options().NoDuplicates);
    engine->SaveSettings();
    EXPECT_TRUE(ReadBoolSetting("Options", "NoDuplicatesAllowed"));
}

// Each source is a subsection under VideoSources. Here only its Path is written, yet after
// loading, keys such as CustomResY and EncodeCmd exist too.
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
    // The same pointer is returned by FindSourceByName below, so the engine keeps this very
    // object.
    auto* source = new TVideoSource;
    source->Name = "TV_Shows";
    engine->AddSource(source);
    EXPECT_TRUE(SettingExists("VideoSources/TV_Shows", "Path"));
    // An underscore in the stored name reads as a space in the display name. The match is
    // case-sensitive, as the next line shows.
    EXPECT_EQ(engine->FindSourceByName("TV Shows"), source);
    EXPECT_EQ(engine->FindSourceByName("tv shows"), nullptr);

    // RemoveSource matches the stored name only. Passing the display name removes nothing.
    engine->RemoveSource("TV Shows");  // a display name is not a stored name
    EXPECT_EQ(engine->SourceCount(), 1);
    engine->RemoveSource("TV_Shows");
    EXPECT_EQ(engine->SourceCount(), 0);
    // Removing the last source also leaves no keys under VideoSources in the store.
    EXPECT_TRUE(ReadSectionKeys("VideoSources").isEmpty());
}

TEST(EngineSettings, SetiPodVideoPathAddsTheDelimiterAndStoresAtOnce) {
    TTestHome home;
    auto engine = LoadedEngine();
    // The missing "/" is appended, and the space inside the path is kept.
    engine->SetiPodVideoPath("/media/ipod videos");
    EXPECT_EQ(engine->OutputLibrary()->Path, "/media/ipod videos/");
    // The value is found in the file without any SaveSettings call.
    OpenSettingsStore(home.SettingsFile());
    EXPECT_EQ(ReadStrSetting("Options", "iPodVideoPath"), "/media/ipod videos/");
}
