/*
 * Tests TShowSettings: its quota predicates computed from Quota, InLibrary, Queued and KeepAll,
 * its Save/Load round trip under show names with unusual characters, and TEngine::EnsureShow
 * keeping one loaded record per exact, case-sensitive name.
 */
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "publish/show_settings.h"
#include "settings/settings_store.h"
#include "support/test_support.h"

struct PredicateCase {
    int quota, inLibrary, queued;
    bool keepAll;
    bool quotaFull, notWanted, needsTrimming;
};

class ShowPredicates : public testing::TestWithParam<PredicateCase> {};

TEST_P(ShowPredicates, FollowQuotaCountsAndKeepAll) {
    const PredicateCase& c = GetParam();
    TShowSettings show("Show");
    show.Quota = c.quota;
    show.InLibrary = c.inLibrary;
    show.Queued = c.queued;
    show.KeepAll = c.keepAll;
    // The cases below bear out these rules: the quota is full when InLibrary plus Queued reaches
    // Quota (3 = 2 + 1); a show is unwanted at quota 0; trimming is needed when InLibrary alone
    // exceeds Quota (3 > 2, but not 3 = 3). KeepAll clears both of the last two.
    EXPECT_EQ(show.QuotaFull(), c.quotaFull);
    EXPECT_EQ(show.NotWanted(), c.notWanted);
    EXPECT_EQ(show.NeedsTrimming(), c.needsTrimming);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, ShowPredicates,
    testing::Values(
        // never configured: nothing wanted, every library episode goes at the next trimming
        PredicateCase{0, 0, 0, false, true, true, false},
        PredicateCase{0, 2, 0, false, true, true, true},
        // room left, then full by library and queue together
        PredicateCase{3, 1, 1, false, false, false, false},
        PredicateCase{3, 2, 1, false, true, false, false},
        PredicateCase{3, 3, 0, false, true, false, false},
        PredicateCase{2, 3, 0, false, true, false, true},
        // keep all: never unwanted, never trimmed (QuotaFull still tells the counts)
        PredicateCase{0, 9, 0, true, true, false, false},
        PredicateCase{2, 3, 0, true, true, false, false}));

TEST(ShowRecordSettings, RoundTripUnderShowsAndDefaultsWhenMissing) {
    TTestHome home;
    for (const char* name : {"Plain", "[Movie]", "Law Order  SVU", "Caf\u00e9 #1; = % [x]"}) {
        TShowSettings saved(QString::fromUtf8(name));
        saved.Quota = 3;
        saved.KeepAll = true;
        saved.Podcasting = true;
        saved.AlbumArt = "/pictures/art of it.jpg";
        // InLibrary is set only to show that it comes back as 0, since counters are not saved.
        saved.InLibrary = 5;  // counters are not stored
        saved.Save();
    }
    // The store is reopened from the home's settings file, so the loads below read what was
    // written, not what stayed in memory.
    OpenSettingsStore(home.SettingsFile());
    for (const char* name : {"Plain", "[Movie]", "Law Order  SVU", "Caf\u00e9 #1; = % [x]"}) {
        TShowSettings loaded(QString::fromUtf8(name));
        loaded.Load();
        EXPECT_EQ(loaded.Quota, 3) << name;
        EXPECT_TRUE(loaded.KeepAll) << name;
        EXPECT_TRUE(loaded.Podcasting) << name;
        EXPECT_EQ(loaded.AlbumArt, "/pictures/art of it.jpg") << name;
        EXPECT_EQ(loaded.InLibrary, 0) << name;
    }
    EXPECT_EQ(ReadIntSetting("Shows/Plain", "Quota"), 3);

    TShowSettings fresh("Never Stored");
    fresh.Quota = 7;
    fresh.KeepAll = true;
    // Loading a name that was never saved resets every field to its default instead of keeping the
    // 7 and true set above.
    fresh.Load();
    EXPECT_EQ(fresh.Quota, 0);
    EXPECT_FALSE(fresh.KeepAll);
    EXPECT_FALSE(fresh.Podcasting);
    EXPECT_EQ(fresh.AlbumArt, "");
}

TEST(EngineShows, EnsureShowCreatesOneLoadedRecordPerExactName) {
    TTestHome home;
    TShowSettings stored("Alpha");
    stored.Quota = 4;
    stored.Save();

    TEngine engine;
    auto video = [](const QString& show) {
        return TVideo("/r/x.mpg", show, "E", "", 0, vkSource, 1, 0, 0, DefaultEncodingParams);
    };
    engine.EnsureShow(video("Alpha"));
    // Names are matched exactly: "alpha" gets its own unsaved record with quota 0, the repeated
    // "Alpha" adds nothing, and "ALPHA" finds nothing.
    engine.EnsureShow(video("alpha"));
    engine.EnsureShow(video("Alpha"));
    ASSERT_EQ(engine.ShowCount(), 2);
    EXPECT_EQ(engine.Show(0)->Name, "Alpha");
    EXPECT_EQ(engine.Show(0)->Quota, 4);
    EXPECT_EQ(engine.Show(1)->Name, "alpha");
    EXPECT_EQ(engine.Show(1)->Quota, 0);

    EXPECT_EQ(engine.FindShow("Alpha"), engine.Show(0));
    EXPECT_EQ(engine.FindShow("alpha"), engine.Show(1));
    EXPECT_EQ(engine.FindShow("ALPHA"), nullptr);
}
