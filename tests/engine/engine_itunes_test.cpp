// Adding finished videos to the media library: titles, season and episode, kinds, artwork, and
// what is logged or shown when the library misbehaves.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <functional>

#include "fake_itunes.h"

using namespace fake_itunes;

namespace {

// 4 January 2007, 23:53 local time.
TDateTime LateOnJanuary4() {
    return ToDateTime(QDateTime(QDate(2007, 1, 4), QTime(23, 53)));
}

const QString StartError = "The media library could not be opened";

}  // namespace

TEST(AddToMediaLibrary, TitleSeasonAndEpisodeComeFromTheEpisodeName) {
    struct Case {
        QString episode;
        QString name;
        int season;  // -1: not set
        int episodeNumber;
    };
    const QString forty = "A very long episode name of forty chars";
    const Case cases[] = {
        {"", "Jan 05 07", -1, -1},           // the date, rounded to the quarter hour
        {"2007 0105", "Jan 05 07", -1, -1},  // digits and blanks only count as no name
        {"S02E07 Pilot", " Pilot", 2, 7},    // the rest becomes the title, its blank kept
        {"S02E07", "S02E07", 2, 7},          // a rest of at most 2 characters is no title
        {"s02e07 P", "s02e07 P", 2, 7},
        {"S 1E 2 Gardens", " Gardens", 1, 2},         // leading blanks are part of a number
        {"Sleepers", "Sleepers", -1, -1},             // "le" is no number: nothing set
        {"S01Exx Gardens", "S01Exx Gardens", 1, -1},  // the season set before the failure stays
        {"S1 E2 Gardens", "S1 E2 Gardens", -1, -1},   // "1 " is no number
        {"Sal", "Sal", -1, -1},
        {forty + "x", forty.left(30), -1, -1},
        {"S01E02" + forty, forty.left(30), 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.episode.toStdString());
        TEngineRig rig;
        TVideo* video = rig.AddLibraryVideo("Garden Hour", c.episode, 0, LateOnJanuary4());
        rig.Engine->AddToMediaLibrary(video);

        ASSERT_EQ(rig.Library->Tracks.size(), 1u);
        const auto& properties = rig.Library->Tracks[0]->Properties;
        EXPECT_EQ(properties.value("Name").toString(), c.name);
        EXPECT_EQ(properties.value("SeasonNumber", -1).toInt(), c.season);
        EXPECT_EQ(properties.value("EpisodeNumber", -1).toInt(), c.episodeNumber);
        // The episode ID is the creation date itself, not rounded.
        EXPECT_EQ(properties.value("EpisodeID").toString(), "Jan 04/07");
    }
}

TEST(AddToMediaLibrary, TagsATVEpisodeInOrderAndKeepsOnlyTheShowsArtwork) {
    TEngineRig rig;
    rig.Library->ArtworkOnImport = 1;  // a cover from an earlier add
    auto show = std::make_unique<TShowSettings>("Garden Hour");
    show->AlbumArt = "/pictures/garden.jpg";
    rig.Engine->AddShow(std::move(show));
    TVideo* video = rig.AddLibraryVideo("Garden Hour", "S01E02 Roses", 0, LateOnJanuary4());
    video->Description = "All about roses";
    rig.Engine->RecentActivity().InsertTop("");

    rig.Engine->AddToMediaLibrary(video);

    EXPECT_EQ(rig.Library->AddedFiles,
              QStringList({rig.Home.Path() + "/iPodVideos/Garden Hour-S01E02 Roses{TV}.mp4"}));
    ASSERT_EQ(rig.Library->Tracks.size(), 1u);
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
    EXPECT_EQ(rig.Host.BusyDepth, 0);
}

TEST(AddToMediaLibrary, KindAndArtworkByVideoType) {
    struct Case {
        int type;
        QString albumArt;
        int artworkOnImport;
        QStringList tail;  // the calls after Name
    };
    const Case cases[] = {
        {1, "", 0, {"VideoKind=1"}},
        {2, "", 0, {"VideoKind=2"}},
        {3, "", 0, {}},
        {4, "", 0, {}},
        // A TV episode whose show has no artwork but whose file already carries two covers.
        {0,
         "",
         2,
         {"VideoKind=3", "Show=Show", "EpisodeID=Jan 04/07", "RememberBookmark=true",
          "DeleteArtwork=1"}},
        // The show's artwork on a file without one: nothing to delete.
        {0,
         "/a.png",
         0,
         {"VideoKind=3", "Show=Show", "EpisodeID=Jan 04/07", "RememberBookmark=true",
          "AddArtworkFromFile=/a.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        TEngineRig rig;
        rig.Library->ArtworkOnImport = c.artworkOnImport;
        auto show = std::make_unique<TShowSettings>("Show");
        show->AlbumArt = c.albumArt;
        rig.Engine->AddShow(std::move(show));
        rig.Engine->AddToMediaLibrary(
            rig.AddLibraryVideo("Show", "Film", c.type, LateOnJanuary4()));

        ASSERT_EQ(rig.Library->Tracks.size(), 1u);
        const QStringList head = {"Genre=" + VideoTypeNames[c.type], "Composer=Clipwagon",
                                  "Artist=Show", "Name=Film"};
        EXPECT_EQ(rig.Library->Tracks[0]->Calls, head + c.tail);
    }
}

TEST(AddToMediaLibrary, LibraryFailuresAreLoggedOrShownAndTheCursorComesBack) {
    struct Case {
        const char* what;
        std::function<void(TLibraryState&)> setUp;
        QStringList log;
        QStringList messages;
        int tagCalls;  // property calls that reached a track
    };
    const QString added = "Show - Pilot added to the media library successfully";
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
        EXPECT_EQ(calls, c.tagCalls);
        EXPECT_EQ(rig.Host.BusyDepth, 0);
        EXPECT_EQ(rig.Engine->State(), esAddingToMediaLibrary);
    }
}

TEST(AddToMediaLibrary, DoesNothingWhenAddingIsSwitchedOff) {
    TEngineRig rig;
    rig.Engine->EditOptions().AddToMediaLibrary = false;
    rig.Engine->AddToMediaLibrary(rig.AddLibraryVideo("Show", "Pilot"));
    EXPECT_EQ(rig.Library->Created, 0);
    EXPECT_EQ(rig.Engine->State(), esIdle);
    EXPECT_TRUE(rig.LogLines.isEmpty());
    EXPECT_EQ(rig.Host.BusyDepth, 0);
}

TEST(ReAddToMediaLibrary, IsRefusedWhileAJobRuns) {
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

        rig.Engine->ReAddToMediaLibrary(selectedOnly ? std::vector<TVideo*>{one, three}
                                                     : std::vector<TVideo*>{one, two, three});

        QStringList names;
        for (const QString& path : rig.Library->AddedFiles) {
            names << QFileInfo(path).fileName();
        }
        const QStringList expected =
            selectedOnly
                ? QStringList({"Show-One{TV}.mp4", "Show-Three{TV}.mp4"})
                : QStringList({"Show-One{TV}.mp4", "Show-Two{TV}.mp4", "Show-Three{TV}.mp4"});
        EXPECT_EQ(names, expected);
        EXPECT_EQ(rig.Engine->State(), esIdle);
        EXPECT_EQ(rig.Engine->CurrentVideo(), nullptr);
        EXPECT_TRUE(rig.Host.Messages.isEmpty());
    }
}
