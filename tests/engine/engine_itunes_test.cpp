// Adding finished videos to the media library, against a library in memory: the order of the
// tags, and what is logged or shown when the library misbehaves. What the tags come out as in the
// file is checked with the real library (engine_media_library_test).

#include <gtest/gtest.h>

#include <QFileInfo>
#include <functional>

#include "fake_itunes.h"

using namespace fake_itunes;

namespace {

// 4 January 2007, 23:53 local time.
TDateTime LateOnJanuary4() {
    // The first test's EpisodeID tag "Jan 04/07" is built from this date; the time is close to
    // midnight, and the tag still shows January 4.
    return ToDateTime(QDateTime(QDate(2007, 1, 4), QTime(23, 53)));
}

// The creator-failure case expects this text among the host's messages, and expects nothing in the
// log.
const QString StartError = "The media library could not be opened";

}  // namespace

TEST(AddToMediaLibrary, TagsATVEpisodeInOrderAndKeepsOnlyTheShowsArtwork) {
    TEngineRig rig;
    // The track comes back from the import with one cover already on it, so the final
    // "DeleteArtwork=1" call removes that old cover after the show's picture has been added.
    rig.Library->ArtworkOnImport = 1;  // a cover from an earlier add
    auto show = std::make_unique<TShowSettings>("Garden Hour");
    show->AlbumArt = "/pictures/garden.jpg";
    rig.Engine->AddShow(std::move(show));
    TVideo* video = rig.AddLibraryVideo("Garden Hour", "S01E02 Roses", 0, LateOnJanuary4());
    video->Description = "All about roses";
    // This gives the engine a top entry of recent activity to rewrite; the check at the end
    // expects that same top item to now read " Garden Hour - S01E02 Roses;Library... ".
    rig.Engine->RecentActivity().InsertTop("");

    rig.Engine->AddToMediaLibrary(video);

    // The added path is built as <home>/iPodVideos/<show>-<episode>{TV}.mp4, here "Garden
    // Hour-S01E02 Roses{TV}.mp4".
    EXPECT_EQ(rig.Library->AddedFiles,
              QStringList({rig.Home.Path() + "/iPodVideos/Garden Hour-S01E02 Roses{TV}.mp4"}));
    ASSERT_EQ(rig.Library->Tracks.size(), 1u);
    // The expected list is in call order. The "S01E02" prefix is split into SeasonNumber=1 and
    // EpisodeNumber=2, and the rest of the episode text, leading space included, becomes Name.
    EXPECT_EQ(rig.Library->Tracks[0]->Calls,
              QStringList({"Genre=TV show", "Composer=Clipwagon", "Artist=Garden Hour",
                           "Description=All about roses", "SeasonNumber=1", "EpisodeNumber=2",
                           "Name= Roses", "VideoKind=3", "Show=Garden Hour", "EpisodeID=Jan 04/07",
                           "RememberBookmark=true", "AddArtworkFromFile=/pictures/garden.jpg",
                           "DeleteArtwork=1"}));
    EXPECT_EQ(rig.LogLines,
              QStringList({"Garden Hour - S01E02 Roses added to the media library successfully"}));
    EXPECT_EQ(rig.Engine->State(), esAddingToMediaLibrary);  // the caller resets it
    EXPECT_EQ(rig.Engine->CurrentVideo(), video);
    EXPECT_EQ(rig.Engine->RecentActivity().Item(0), " Garden Hour - S01E02 Roses;Library... ");
    // A depth of zero means every busy cursor the add showed was taken away again.
    EXPECT_EQ(rig.Host.BusyDepth, 0);
}

TEST(AddToMediaLibrary, LibraryFailuresAreLoggedOrShownAndTheCursorComesBack) {
    struct Case {
        const char* what;
        std::function<void(TLibraryState&)> setUp;
        QStringList log;
        QStringList messages;
        // This counts the property calls that reached a track.
        int tagCalls;  // property calls that reached a track
    };
    const QString added = "Show - Pilot added to the media library successfully";
    // Only a creator failure is shown to the user; the other failures are logged. With zero or two
    // tracks nothing is logged or shown. When the track can not be read, the success line is
    // logged before the rejection.
    const Case cases[] = {
        {"creator fails", [](TLibraryState& s) { s.CreatorFails = true; }, {}, {StartError}, 0},
        {"AddFile raises",
         [](TLibraryState& s) { s.AddFileRaises = true; },
         {"Could not add video to the media library"},
         {},
         0},
        {"no track", [](TLibraryState& s) { s.TracksPerImport = 0; }, {}, {}, 0},
        {"two tracks", [](TLibraryState& s) { s.TracksPerImport = 2; }, {}, {}, 0},
        {"the track can not be read",
         [](TLibraryState& s) { s.ItemRaises = true; },
         {added, "The media library rejected the entry"},
         {},
         0},
        // Genre, Composer and Artist stay on the track.
        {"a tag is refused",
         [](TLibraryState& s) { s.RefusedTag = "Description"; },
         {added, "The media library rejected the tagging info"},
         {},
         3},
        {"a slow import", [](TLibraryState& s) { s.ImportPolls = 3; }, {added}, {}, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TEngineRig rig;
        // The library is rigged before the video is added and before the library is used.
        c.setUp(*rig.Library);
        TVideo* video = rig.AddLibraryVideo("Show", "Pilot");
        video->Description = "About the pilot";
        rig.Engine->AddToMediaLibrary(video);

        EXPECT_EQ(rig.LogLines, c.log);
        EXPECT_EQ(rig.Host.Messages, c.messages);
        int calls = 0;
        for (const auto& track : rig.Library->Tracks) {
            calls += track->Calls.size();
        }
        // The calls are summed over every track, so in the two-track case both tracks are counted.
        EXPECT_EQ(calls, c.tagCalls);
        EXPECT_EQ(rig.Host.BusyDepth, 0);
        // Even after a failure the state stays esAddingToMediaLibrary, as it does on success.
        EXPECT_EQ(rig.Engine->State(), esAddingToMediaLibrary);
    }
}

TEST(AddToMediaLibrary, DoesNothingWhenAddingIsSwitchedOff) {
    TEngineRig rig;
    rig.Engine->EditOptions().AddToMediaLibrary = false;
    rig.Engine->AddToMediaLibrary(rig.AddLibraryVideo("Show", "Pilot"));
    // With adding switched off the library is never created and the engine never leaves esIdle.
    EXPECT_EQ(rig.Library->Created, 0);
    EXPECT_EQ(rig.Engine->State(), esIdle);
    EXPECT_TRUE(rig.LogLines.isEmpty());
    EXPECT_EQ(rig.Host.BusyDepth, 0);
}

TEST(ReAddToMediaLibrary, IsRefusedWhileAJobRuns) {
    // The refusal is checked once for each state in which a job is running.
    for (const int state : {esPreprocessing, esTranscoding, esManagingVideos}) {
        SCOPED_TRACE(state);
        TEngineRig rig;
        TVideo running("/rec/a.mpg", "Show", "Running", "", 0, vkQueue, 1, 1, 1,
                       DefaultEncodingParams);
        rig.Engine->SetState(state);
        rig.Engine->Jobs().Add(std::make_unique<TTranscodeJob>(running));
        TVideo* pilot = rig.AddLibraryVideo("Show", "Pilot");

        rig.Engine->ReAddToMediaLibrary({pilot});

        EXPECT_EQ(
            rig.Host.Messages,
            QStringList(
                {"Videos can be re-added to the media library once the current job has finished"}));
        EXPECT_EQ(rig.Library->Created, 0);
        EXPECT_EQ(rig.Engine->State(), state);
        // The refusal leaves the engine on the running job's video rather than the pilot.
        EXPECT_EQ(rig.Engine->CurrentVideo(), rig.Engine->Jobs().First()->Video());
        rig.Engine->Jobs().Clear();
    }
}

TEST(ReAddToMediaLibrary, AddsTheGivenVideosInTheirOrderAndEndsIdle) {
    for (const bool selectedOnly : {false, true}) {
        SCOPED_TRACE(selectedOnly);
        TEngineRig rig;
        TVideo* one = rig.AddLibraryVideo("Show", "One");
        TVideo* two = rig.AddLibraryVideo("Show", "Two");
        TVideo* three = rig.AddLibraryVideo("Show", "Three");

        // When only some videos are given, the ones left out (here "Two") must not be added.
        rig.Engine->ReAddToMediaLibrary(selectedOnly ? std::vector<TVideo*>{one, three}
                                                     : std::vector<TVideo*>{one, two, three});

        // Only file names are compared, because each added path begins with the rig's own home
        // folder.
        QStringList names;
        for (const QString& path : rig.Library->AddedFiles) {
            names << QFileInfo(path).fileName();
        }
        const QStringList expected =
            selectedOnly
                ? QStringList({"Show-One{TV}.mp4", "Show-Three{TV}.mp4"})
                : QStringList({"Show-One{TV}.mp4", "Show-Two{TV}.mp4", "Show-Three{TV}.mp4"});
        EXPECT_EQ(names, expected);
        // Unlike AddToMediaLibrary, a re-add leaves the engine idle with no current video once the
        // last file is added.
        EXPECT_EQ(rig.Engine->State(), esIdle);
        EXPECT_EQ(rig.Engine->CurrentVideo(), nullptr);
        EXPECT_TRUE(rig.Host.Messages.isEmpty());
    }
}
