// Show quotas and deleting videos, with real files in the output folder and a fake media
// library that can be made to fail.

#include <gtest/gtest.h>

#include <QFile>
#include <QThread>
#include <functional>

#include "fake_itunes.h"
#include "settings/settings_store.h"

using namespace fake_itunes;

namespace {

// Writes a show's quota and keep-all flag to the store. This happens after the rig has loaded its
// settings, yet trimming and the preview are expected to honour it.
void SetShow(const QString& name, int quota, bool keepAll = false) {
    TShowSettings show(name);
    show.Quota = quota;
    show.KeepAll = keepAll;
    show.Save();
}

// Published files of a show, oldest first (their creation times are apart), each with one track
// in the fake library; returns the paths.
QStringList MakeEpisodes(TEngineRig& rig, const QString& show, const QStringList& episodes) {
    // Each path is the output folder plus show, "-", episode and "{TV}.mp4", for example "Garden
    // Hour-One{TV}.mp4".
    QStringList paths;
    for (const QString& episode : episodes) {
        const QString path = rig.Engine->OutputLibrary()->Path + show + "-" + episode + "{TV}.mp4";
        WriteFile(path, "not really a video");
        // Marks the file as published by the engine. The unpublished "Mine" file in TrimPreview
        // shows that only such files are trimmed.
        rig.Publish(path);
        // The track's search text has the form "Show - Episode", the same form the library log
        // lines use.
        rig.Library->AddTrack(show + " - " + episode, path);
        paths << path;
        // The pause keeps creation times apart, so "oldest first" has one answer.
        QThread::msleep(15);
    }
    return paths;
}

}  // namespace

// With quota 1 and three Garden Hour episodes, the two oldest go. Kept Show has quota 0 but keeps
// everything.
TEST(TrimToQuotas, DeletesTheOldestEpisodesAboveTheQuotaFromDiskAndLibrary) {
    TEngineRig rig;
    rig.Engine->EditOptions().ManageEpisodes = true;
    SetShow("Garden Hour", 1);
    SetShow("Kept Show", 0, true);
    const QStringList garden = MakeEpisodes(rig, "Garden Hour", {"One", "Two", "Three"});
    const QStringList kept = MakeEpisodes(rig, "Kept Show", {"A", "B"});

    rig.Engine->TrimToQuotas();

    // The count comes first. Then, for each episode in age order, its file deletion is logged and
    // followed by its library removal.
    EXPECT_EQ(rig.LogLines, QStringList({"2 old Garden Hour exist", "Deleted " + garden[0],
                                         "Garden Hour - One removed from the media library",
                                         "Deleted " + garden[1],
                                         "Garden Hour - Two removed from the media library"}));
    EXPECT_FALSE(QFile::exists(garden[0]));
    EXPECT_FALSE(QFile::exists(garden[1]));
    EXPECT_TRUE(QFile::exists(garden[2]));
    EXPECT_TRUE(QFile::exists(kept[0]) && QFile::exists(kept[1]));
    // Five tracks were added and two removed, which leaves three.
    EXPECT_EQ(rig.Library->Tracks.size(), 3u);
    ASSERT_NE(rig.Engine->FindShow("Garden Hour"), nullptr);
    EXPECT_EQ(rig.Engine->FindShow("Garden Hour")->InLibrary, 1);  // the closing refresh
    EXPECT_EQ(rig.Engine->State(), esManagingVideos);               // the end of the job resets it
}

// ManageEpisodes stays at its stored default of false. Nothing is logged, no file goes, and the
// library is never created (Created stays 0).
TEST(TrimToQuotas, TrimsNothingWhenManagementIsOff) {
    TEngineRig rig;
    SetShow("Garden Hour", 1);
    const QStringList garden = MakeEpisodes(rig, "Garden Hour", {"One", "Two"});
    rig.Engine->TrimToQuotas();
    EXPECT_TRUE(rig.LogLines.isEmpty());
    EXPECT_TRUE(QFile::exists(garden[0]) && QFile::exists(garden[1]));
    EXPECT_EQ(rig.Library->Created, 0);
}

// Whatever the library does, the surplus file goes and trimming ends.
TEST(TrimToQuotas, TrimmingEndsWhateverTheLibraryDoes) {
    // A case has a label, a set-up run after the episodes exist, the library log lines expected
    // after the delete line, and the number of message boxes expected.
    struct Case {
        const char* what;
        std::function<void(TEngineRig&)> setUp;
        QStringList libraryLines;
        int messages;
    };
    // Only the creator that cannot start raises a message box. A raised search or delete adds no
    // log line and no message. With adding switched off, the library is not consulted at all.
    const Case cases[] = {
        {"tracks found", [](TEngineRig&) {}, {"Show - One removed from the media library"}, 0},
        {"no track",
         [](TEngineRig& r) { r.Library->Tracks.clear(); },
         {"Show - One not found in the media library"},
         0},
        {"search fails", [](TEngineRig& r) { r.Library->SearchRaises = true; }, {}, 0},
        {"delete fails", [](TEngineRig& r) { r.Library->DeleteRaises = true; }, {}, 0},
        {"library can not start",
         [](TEngineRig& r) { r.Library->CreatorFails = true; },
         {"The media library could not be opened"},
         1},
        {"adding switched off",
         [](TEngineRig& r) { r.Engine->EditOptions().AddToMediaLibrary = false; },
         {},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TEngineRig rig;
        rig.Engine->EditOptions().ManageEpisodes = true;
        SetShow("Show", 1);
        const QStringList paths = MakeEpisodes(rig, "Show", {"One", "Two"});
        // The set-up runs after MakeEpisodes, so Tracks.clear() removes the tracks just made.
        c.setUp(rig);

        rig.Engine->TrimToQuotas();

        EXPECT_EQ(rig.LogLines,
                  QStringList({"1 old Show exist", "Deleted " + paths[0]}) + c.libraryLines);
        EXPECT_FALSE(QFile::exists(paths[0]));
        EXPECT_TRUE(QFile::exists(paths[1]));
        EXPECT_EQ(rig.Host.Messages.size(), c.messages);
    }
}

// The track goes only with its file, and the episode still leaves the list so that trimming ends.
TEST(DeleteOldestEpisode, AFileThatCanNotBeDeletedKeepsItsTrackAndLeavesTheList) {
    // The show is added directly with InLibrary 2, next to two list videos created at 100 and 200,
    // so One is the oldest. One's file is never written, so deleting it fails.
    TEngineRig rig;
    auto show = std::make_unique<TShowSettings>("Show");
    show->InLibrary = 2;
    TShowSettings* record = show.get();
    rig.Engine->AddShow(std::move(show));
    TVideo* gone = rig.AddLibraryVideo("Show", "One", 0, 100);  // no file on disk
    rig.AddLibraryVideo("Show", "Two", 0, 200);
    // Only One has a track, and its path is the video's file name. The unchanged track count below
    // shows the track stays when its file could not be deleted.
    rig.Library->AddTrack("Show - One", gone->FileName);

    rig.Engine->DeleteOldestEpisode(record);

    EXPECT_EQ(rig.LogLines, QStringList({"Unable to delete " + rig.Engine->OutputLibrary()->Path +
                                         "Show-One{TV}.mp4"}));
    ASSERT_EQ(rig.Engine->OutputLibrary()->Count(), 1);
    EXPECT_EQ(rig.Engine->OutputLibrary()->GetVideo(0)->EpisodeName, "Two");
    // InLibrary drops from 2 to 1 even though the file stayed, because the episode leaves the
    // list.
    EXPECT_EQ(record->InLibrary, 1);
    EXPECT_EQ(rig.Library->Tracks.size(), 1u);
}

TEST(DeleteVideo, AsksFirstAndRemovesTheTrackOnlyWithItsFile) {
    // A case has a label, the answer the host gives, a set-up, whether the file and the track
    // should stay, and the message boxes expected.
    struct Case {
        const char* what;
        bool answer;
        std::function<void(TEngineRig&)> setUp;
        bool fileStays;
        bool trackStays;
        QStringList messages;
    };
    // When the look-up or the delete raises, the file is still deleted and one message says the
    // track stayed. With adding switched off, the file goes and the track silently stays.
    const Case cases[] = {
        {"cancelled", false, [](TEngineRig&) {}, true, true, {}},
        {"confirmed", true, [](TEngineRig&) {}, false, false, {}},
        {"adding switched off",
         true,
         [](TEngineRig& r) { r.Engine->EditOptions().AddToMediaLibrary = false; },
         false,
         true,
         {}},
        {"the look-up fails",
         true,
         [](TEngineRig& r) { r.Library->SearchRaises = true; },
         false,
         true,
         {"Show - Pilot was deleted, but its track could not be removed from the media library"}},
        {"a delete fails",
         true,
         [](TEngineRig& r) { r.Library->DeleteRaises = true; },
         false,
         true,
         {"Show - Pilot was deleted, but its track could not be removed from the media library"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TEngineRig rig;
        const QString path = MakeEpisodes(rig, "Show", {"Pilot"})[0];
        // The rescan puts the published file into the output library's list.
        rig.Engine->Rescan();
        ASSERT_EQ(rig.Engine->OutputLibrary()->Count(), 1);
        rig.Host.Answer = c.answer;
        c.setUp(rig);

        // The host's Confirm records the question and returns the case's Answer.
        DeleteVideoAfterAsking(*rig.Engine, *rig.Engine->OutputLibrary()->GetVideo(0),
                               [&](const QString& question) { return rig.Host.Confirm(question); });

        // The question is asked exactly once, even in the cancelled case.
        EXPECT_EQ(rig.Host.Questions, QStringList({"Delete Show - Pilot?\n\nThe file " + path +
                                                   " is deleted from the disk."}));
        EXPECT_EQ(QFile::exists(path), c.fileStays);
        EXPECT_EQ(rig.Host.Messages, c.messages);
        // The library list was rescanned afterwards, in every case.
        EXPECT_EQ(rig.Engine->OutputLibrary()->Count(), c.fileStays ? 1 : 0);
        EXPECT_EQ(rig.Library->Tracks.size(), c.trackStays ? 1u : 0u);
        // Search is never called: the track is reached through the file look-up, which
        // SearchRaises also makes fail.
        EXPECT_TRUE(rig.Library->Searches.isEmpty());
    }
}

// The list the window and the commands show before management may delete is exactly what the
// next trimming deletes.
TEST(TrimPreview, ListsWhatTrimmingDeletesOldestFirst) {
    // ManageEpisodes stays off, so the preview does not depend on management being on.
    TEngineRig rig;
    SetShow("Garden Hour", 1);
    SetShow("Kept Show", 0, true);
    const QStringList garden = MakeEpisodes(rig, "Garden Hour", {"One", "Two", "Three"});
    MakeEpisodes(rig, "Kept Show", {"A", "B"});
    // This file is not published. If it counted, quota 1 over four Garden Hour files would list
    // three, not two.
    WriteFile(rig.Engine->OutputLibrary()->Path + "Garden Hour-Mine{TV}.mp4", "the user's own");
    rig.Engine->Rescan();

    const std::vector<TTrimPreview> preview = rig.Engine->TrimPreview();
    ASSERT_EQ(preview.size(), 1u);
    EXPECT_EQ(preview[0].Show, "Garden Hour");
    EXPECT_EQ(preview[0].Files,
              QStringList({"Garden Hour-One{TV}.mp4", "Garden Hour-Two{TV}.mp4"}));
    EXPECT_EQ(TrimPreviewText(preview),
              "Garden Hour: 2 episodes\n  Garden Hour-One{TV}.mp4\n  Garden Hour-Two{TV}.mp4");

    // A show's settings as the user is about to change them.
    TShowSettings lowered("Kept Show");
    lowered.Quota = 1;
    // The passed settings replace the stored ones for Kept Show, whose quota of 1 now lists its
    // oldest file, A, alongside Garden Hour's.
    const std::vector<TTrimPreview> changed = rig.Engine->TrimPreview(&lowered);
    ASSERT_EQ(changed.size(), 2u);
    for (const TTrimPreview& show : changed) {
        EXPECT_EQ(show.Files.first(),
                  show.Show == "Kept Show" ? "Kept Show-A{TV}.mp4" : "Garden Hour-One{TV}.mp4");
    }

    rig.Engine->EditOptions().ManageEpisodes = true;
    rig.Engine->TrimToQuotas();
    EXPECT_FALSE(QFile::exists(garden[0]) || QFile::exists(garden[1]));
    EXPECT_TRUE(QFile::exists(garden[2]));
    // Once trimming has removed the surplus, the preview lists nothing.
    EXPECT_TRUE(rig.Engine->TrimPreview().empty());
}
