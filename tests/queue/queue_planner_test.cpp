// The queue's plan from lists in memory: a table of what keeps a recording out of the queue and
// what lets it in.

#include <gtest/gtest.h>

#include <QSet>
#include <functional>

#include "queue/queue_planner.h"

namespace {

// A video of show and episode, made at day (a later day is newer).
std::unique_ptr<TVideo> Video(const QString& show, const QString& episode, double day,
                              int kind = vkSource) {
    // The file name depends only on show, episode and kind, never on day, so two recordings of one
    // episode share a name and any file-name set entry matches both.
    const QString name = show + "-" + episode;
    const QString file = kind == vkLibrary ? "/out/" + name + "{TV}.mp4" : "/rec/" + name + ".mpg";
    return std::make_unique<TVideo>(file, show, episode, QString(), 0, kind, 100, day, day,
                                    TEncodingParams{});
}

// Holds everything one planner run reads: Videos owns each video, while Input's lists only point
// at them, so the pointers stay valid for the life of the world.
struct TWorld {
    std::vector<std::unique_ptr<TVideo>> Videos;
    TPlanInput Input;
    QHash<QString, TShowSettings> Settings;  // by show; others have quota 0
    QSet<QString> Done, Changed, Refused;    // recordings' file names

    TWorld() {
        // Each callback captures this, so a TWorld must stay where it was built; the cases build a
        // fresh one in place and never copy or move it.
        Input.ShowSettings = [this](const QString& name) {
            return Settings.value(name, TShowSettings(name));
        };
        Input.Done = [this](const TVideo& v) { return Done.contains(v.FileName); };
        Input.ChangedSincePublished = [this](const TVideo& v) {
            return Changed.contains(v.FileName);
        };
        // MayQueue is the inverse of Refused: a recording may be queued unless its file name was
        // added to Refused.
        Input.MayQueue = [this](const TVideo& v) { return !Refused.contains(v.FileName); };
    }
    // The raw pointer is taken before ownership moves into Videos; moving the unique_ptr keeps the
    // object at the same address, so list and the return value stay valid.
    const TVideo* Add(std::unique_ptr<TVideo> video, std::vector<const TVideo*>& list,
                      bool published = true) {
        video->Published = published;
        list.push_back(video.get());
        Videos.push_back(std::move(video));
        return Videos.back().get();
    }
    const TVideo* Recording(const QString& show, const QString& episode, double day) {
        return Add(Video(show, episode, day), Input.Recordings);
    }
    // Passing published as false models a user's own file in the library rather than one the
    // program published.
    void Episode(const QString& show, const QString& episode, double day, bool published = true) {
        Add(Video(show, episode, day, vkLibrary), Input.Library, published);
    }
    // Insert replaces any earlier settings for the show, so the last Quota call for a show wins.
    void Quota(const QString& show, int quota, bool keepAll = false) {
        TShowSettings settings(show);
        settings.Quota = quota;
        settings.KeepAll = keepAll;
        Settings.insert(show, settings);
    }
};

// Order is kept, so comparing against an expected list checks the queue's order as well as its
// members.
QStringList Names(const std::vector<const TVideo*>& videos) {
    QStringList names;
    for (const TVideo* video : videos) {
        names << video->ShowName + "-" + video->EpisodeName;
    }
    return names;
}

// Returns the first show with that name, or nullptr when the plan has none.
const TShowSettings* Show(const TPlan& plan, const QString& name) {
    for (const auto& show : plan.Shows) {
        if (show->Name == name) {
            return show.get();
        }
    }
    return nullptr;
}

}  // namespace

// Each case builds a fresh world, fills it with setUp, and compares the planned queue's names with
// queued, in order.
TEST(QueuePlanner, WhatKeepsARecordingOutAndWhatLetsItIn) {
    struct Case {
        const char* what;
        std::function<void(TWorld&)> setUp;
        QStringList queued;
    };
    const Case cases[] = {
        {"a new recording", [](TWorld& w) { w.Recording("News", "Mon", 10); }, {"News-Mon"}},
        {"one the publish record has as made",
         [](TWorld& w) { w.Done << w.Recording("News", "Mon", 10)->FileName; },
         {}},
        {"an episode the library has by its names",
         [](TWorld& w) {
             // The library episode is older (day 5) than the recording (day 10); matching show and
             // episode names alone keep the recording out.
             w.Episode("News", "Mon", 5);
             w.Recording("News", "Mon", 10);
         },
         {}},
        {"the same, when the user's own file has the names",
         [](TWorld& w) {
             w.Episode("News", "Mon", 5, false);
             w.Recording("News", "Mon", 10);
         },
         {}},
        {"an episode the library has, but the recording grew since it was published",
         [](TWorld& w) {
             // Changed holds the recording's file name, so the planner is told it changed since
             // publishing, which overrides the library match.
             w.Episode("News", "Mon", 5);
             w.Changed << w.Recording("News", "Mon", 10)->FileName;
         },
         {"News-Mon"}},
        {"two recordings of one episode: once",
         [](TWorld& w) {
             // Both recordings have the same show and episode, and so the same file name; only one
             // entry reaches the queue.
             w.Recording("News", "Mon", 10);
             w.Recording("News", "Mon", 11);
         },
         {"News-Mon"}},
        {"an episode a running job makes",
         [](TWorld& w) {
             // A running job's video goes into Running, not into Recordings, and its names block
             // the new recording.
             w.Add(Video("News", "Mon", 9), w.Input.Running);
             w.Recording("News", "Mon", 10);
         },
         {}},
        {"one the failure record refuses",
         [](TWorld& w) { w.Refused << w.Recording("News", "Mon", 10)->FileName; },
         {}},
        {"any, while the output folder is missing",
         [](TWorld& w) {
             w.Input.OutputFolderMissing = true;
             w.Recording("News", "Mon", 10);
         },
         {}},
        {"managed: a show with no quota is not wanted",
         [](TWorld& w) {
             // No Quota call is made, so the settings default to quota 0 and nothing is wanted.
             w.Input.ManageEpisodes = true;
             w.Recording("News", "Mon", 10);
         },
         {}},
        {"managed: a full show takes only recordings newer than its oldest episode",
         [](TWorld& w) {
             // With quota 1 the library's one episode fills the show. Mon at day 3 is older than
             // that episode at day 5, so it stays out. Thu at day 10 is newer, so it gets in.
             w.Input.ManageEpisodes = true;
             w.Quota("News", 1);
             w.Episode("News", "Wed", 5);
             w.Recording("News", "Mon", 3);
             w.Recording("News", "Thu", 10);
         },
         {"News-Thu"}},
        {"managed: the quota counts queued recordings too",
         [](TWorld& w) {
             // There are no library episodes; with quota 2, Mon and Tue fill the show, so Wed is
             // left out.
             w.Input.ManageEpisodes = true;
             w.Quota("News", 2);
             w.Recording("News", "Mon", 3);
             w.Recording("News", "Tue", 4);
             w.Recording("News", "Wed", 5);
         },
         {"News-Mon", "News-Tue"}},
        {"managed: keep all takes every recording",
         [](TWorld& w) {
             // KeepAll overrides both a quota of 0 and the library episode, so every recording is
             // queued.
             w.Input.ManageEpisodes = true;
             w.Quota("News", 0, true);
             w.Episode("News", "Sun", 1);
             w.Recording("News", "Mon", 3);
             w.Recording("News", "Tue", 4);
         },
         {"News-Mon", "News-Tue"}},
        {"unmanaged: quotas do not matter",
         [](TWorld& w) {
             // ManageEpisodes stays false here.
             w.Quota("News", 1);
             w.Episode("News", "Sun", 1);
             w.Recording("News", "Mon", 3);
         },
         {"News-Mon"}},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE labels any failing expectation with the case's description.
        SCOPED_TRACE(c.what);
        TWorld world;
        c.setUp(world);
        EXPECT_EQ(Names(PlanQueue(world.Input).Queue), c.queued);
    }
}

// Each show's counts: published episodes in the library (never the user's own files), recordings
// available, and queued ones with the running jobs among them.
TEST(QueuePlanner, CountsEachShowsEpisodesRecordingsAndQueue) {
    // News has one published episode and one user file, a running job (Mon) and one recording
    // (Tue). Garden has two recordings, one of which is already done.
    TWorld world;
    world.Episode("News", "Sun", 1);
    world.Episode("News", "Mine", 2, false);
    world.Add(Video("News", "Mon", 9), world.Input.Running);
    world.Recording("News", "Tue", 10);
    world.Recording("Garden", "Roses", 11);
    world.Done << world.Recording("Garden", "Tulips", 12)->FileName;

    const TPlan plan = PlanQueue(world.Input);

    ASSERT_EQ(plan.Shows.size(), 2u);
    EXPECT_EQ(plan.Shows[0]->Name, "News");  // in the order met: the library first
    const TShowSettings* news = Show(plan, "News");
    const TShowSettings* garden = Show(plan, "Garden");
    ASSERT_TRUE(news && garden);
    // Only the published Sun counts towards InLibrary; the user's Mine does not.
    EXPECT_EQ(news->InLibrary, 1);
    EXPECT_EQ(news->Available, 1);
    // Queued is 2: the queued Tue plus the running Mon.
    EXPECT_EQ(news->Queued, 2);
    EXPECT_EQ(garden->InLibrary, 0);
    // Available counts both Garden recordings, the done Tulips included, but only Roses is queued.
    EXPECT_EQ(garden->Available, 2);
    EXPECT_EQ(garden->Queued, 1);
}
