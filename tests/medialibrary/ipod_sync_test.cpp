// The iPod update: the real "clipwagon --sync-ipod" child copies the library's videos onto an
// iPod made in a temporary folder, and the device database is read back with libgpod.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <functional>
#include <map>

#include "medialibrary/ipod_database.h"
#include "medialibrary/media_library.h"
#include "settings/settings_store.h"
#include "support/test_support.h"

namespace {

// Checks the TIPodSyncJobs singleton's finished list every 100 ms for up to 60 s. The first batch
// that is not empty must hold exactly one result, and that result is returned. On timeout it
// records a failure and returns a default TResult, so the caller's checks fail instead of hanging.
TIPodSyncJobs::TResult WaitForCopy() {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 60000) {
        std::vector<TIPodSyncJobs::TResult> finished = TIPodSyncJobs::Instance().TakeFinished();
        if (!finished.empty()) {
            EXPECT_EQ(finished.size(), 1u);
            return finished.front();
        }
        QThread::msleep(100);
    }
    ADD_FAILURE() << "the iPod copy did not end";
    return {};
}

// Gives the whole file, or an empty array when the file cannot be opened. A missing device file
// then compares unequal to a real one instead of stopping the test.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every test gets a fresh home with a library data folder and an iPod folder. Tests add clips
// through the library, sync, and read the device back with DeviceTracks.
class IPodSyncTest : public ::testing::Test {
  protected:
    IPodSyncTest()
        : FDataFolder(FHome.MakeFolder("data/Clipwagon")), FIPod(FHome.MakeFolder("ipod")) {
        // This is set before any job starts, so every background copy runs the binary built with
        // the tests.
        TIPodSyncJobs::ProgramPath = CLIPWAGON_BINARY;
        TIPodDatabase::Initialise(FIPod, "MA450", "Test iPod");
        WriteStrSetting("Options", "iPodMountPoints", FIPod);
    }

    // Adds a clip to the library tagged as the engine tags it: one the iPod plays (H.264
    // Baseline), or one made for another player with profile and size.
    QString AddVideo(const QString& fileName, int kind, const QString& show, const QString& name,
                     int season = 0, int episode = 0, bool withCover = false,
                     const QString& profile = "baseline", const QString& size = "64x48") {
        // MakeFolder's result is joined to the file name without a separator, so it ends in one.
        // The same holds for FIPod + "iPod_Control/...".
        const QString path = FHome.MakeFolder("videos") + fileName;
        // ffmpeg makes a half-second test-pattern clip with a sine tone, in H.264 with the given
        // profile and size. The defaults, baseline at 64x48, make a clip the sync copies; the skip
        // test changes one of them.
        EXPECT_EQ(RunProgram("ffmpeg", {"-y", "-v", "error", "-f", "lavfi", "-i",
                                        "testsrc=duration=0.5:rate=25:size=" + size, "-f", "lavfi",
                                        "-i", "sine=duration=0.5", "-c:v", "libx264",
                                        "-profile:v", profile, "-pix_fmt", "yuv420p", path}),
                  0);
        // A fresh TMediaLibrary is opened for each clip. Item(1) is the single track that adding
        // one file gives.
        TMediaLibrary library(FDataFolder);
        auto track = library.LibraryPlaylist()->AddFile(path)->Tracks()->Item(1);
        track->SetGenre(kind == vkTVShow ? "TV show" : "Movie");
        track->SetArtist(show);
        track->SetName(name);
        track->SetVideoKind(kind);
        if (kind == vkTVShow) {
            track->SetSeasonNumber(season);
            track->SetEpisodeNumber(episode);
            track->SetShow(show);
            track->SetEpisodeID("Jan 04/07");
            track->SetRememberBookmark(true);
        }
        if (withCover) {
            const QString cover = FHome.Path() + "/cover.jpg";
            RunProgram("ffmpeg", {"-y", "-v", "error", "-f", "lavfi", "-i", "color=c=blue:s=64x64",
                                  "-frames:v", "1", cover});
            // The cover set here is what makes HasArtwork true for the pilot on the device.
            track->AddArtworkFromFile(cover);
        }
        return path;
    }

    // Reopens the device database on each call and keys its tracks by title. Two tracks with one
    // title would collapse into one entry, so every test uses distinct titles.
    std::map<QString, TIPodTrack> DeviceTracks() {
        std::map<QString, TIPodTrack> tracks;
        for (const TIPodTrack& track : TIPodDatabase(FIPod).Tracks()) {
            tracks[track.Title] = track;
        }
        return tracks;
    }

    TTestHome FHome;
    QString FDataFolder;
    QString FIPod;
};

TEST_F(IPodSyncTest, LibraryVideosAreCopiedAndGoneOnesRemovedOthersLeftAlone) {
    // Music another program put on the iPod.
    const QString song = FHome.Path() + "/song.m4a";
    ASSERT_EQ(
        RunProgram("ffmpeg", {"-y", "-v", "error", "-f", "lavfi", "-i", "sine=duration=0.5", song}),
        0);
    {
        // The song goes onto the device directly, not through the library. The sync must keep it.
        // The block closes this database before the sync starts.
        TIPodDatabase ipod(FIPod);
        TIPodTrack music;
        music.Title = "Song";
        music.MediaType = imAudio;
        ipod.AddTrack(music, song, {});
        ipod.Write();
    }
    const QString pilot =
        AddVideo("Lost-S02E07 Pilot{TV}.mp4", vkTVShow, "Lost", "Pilot", 2, 7, true);
    AddVideo("Lost-S02E08 Walkabout{TV}.mp4", vkTVShow, "Lost", "Walkabout", 2, 8);
    const QString heat = AddVideo("Heat{MO}.mp4", vkMovie, "Heat", "Heat");

    // UpdateIPod starts the copy in the background, and WaitForCopy collects its one result.
    TMediaLibrary(FDataFolder).UpdateIPod();
    TIPodSyncJobs::TResult result = WaitForCopy();
    EXPECT_EQ(result.ExitCode, 0) << result.Errors.join("\n").toStdString();
    EXPECT_EQ(QFileInfo(result.MountPoint), QFileInfo(FIPod));
    // The Added lines follow the order in which the three videos went into the library.
    EXPECT_EQ(result.Output, QStringList({"Added: Lost - Pilot", "Added: Lost - Walkabout",
                                          "Added: Heat - Heat"}));

    std::map<QString, TIPodTrack> tracks = DeviceTracks();
    // Four tracks: the three videos plus the song.
    ASSERT_EQ(tracks.size(), 4u);
    const TIPodTrack& episode = tracks["Pilot"];
    EXPECT_EQ(episode.MediaType, unsigned(imTVShow));
    EXPECT_EQ(episode.TVShow, "Lost");
    EXPECT_EQ(episode.TVEpisode, "Jan 04/07");
    EXPECT_EQ(episode.SeasonNumber, 2);
    EXPECT_EQ(episode.EpisodeNumber, 7);
    EXPECT_TRUE(episode.RememberPosition);
    EXPECT_TRUE(episode.HasArtwork);
    EXPECT_EQ(tracks["Walkabout"].EpisodeNumber, 8);
    EXPECT_EQ(tracks["Heat"].MediaType, unsigned(imMovie));
    EXPECT_FALSE(tracks["Heat"].RememberPosition);
    // The device files must be byte-for-byte copies of the library files.
    EXPECT_EQ(ReadAll(episode.DeviceFile), ReadAll(pilot));
    EXPECT_EQ(ReadAll(tracks["Heat"].DeviceFile), ReadAll(heat));

    // One episode leaves the library: the next update takes it off and adds nothing.
    TMediaLibrary(FDataFolder)
        .LibraryPlaylist()
        ->Search("Lost - S02E07 Pilot", 0)
        ->Item(1)
        ->Delete();
    // After the delete, the program is run directly and waited for, with its printed lines
    // captured in output.
    QString output;
    ASSERT_EQ(RunProgram(CLIPWAGON_BINARY, {"--sync-ipod", FIPod, FDataFolder}, &output), 0)
        << output.toStdString();
    // Only the removal is printed. Walkabout and Heat are unchanged, so they are neither added nor
    // updated.
    EXPECT_EQ(output.trimmed(), "Removed: Lost - Pilot");

    tracks = DeviceTracks();
    EXPECT_EQ(tracks.size(), 3u);
    EXPECT_EQ(tracks.count("Pilot"), 0u);
    // The song another program added survives, and so does its file.
    EXPECT_EQ(tracks.count("Song"), 1u);
    EXPECT_TRUE(QFile::exists(tracks["Song"].DeviceFile));
    EXPECT_FALSE(QFile::exists(episode.DeviceFile));
    // Removing the device copy leaves the library's own file on disk.
    EXPECT_TRUE(QFile::exists(pilot));

    // Nothing to do: nothing printed, nothing written.
    ASSERT_EQ(RunProgram(CLIPWAGON_BINARY, {"--sync-ipod", FIPod, FDataFolder}, &output), 0);
    // A third run with nothing to change prints nothing.
    EXPECT_EQ(output.trimmed(), "");
}

// A re-add with new tags or new artwork reaches the iPod: the changed library file is copied
// again. Unchanged tracks, and tracks another program put there, stay exactly as they were.
TEST_F(IPodSyncTest, ChangedLibraryVideosAreCopiedAgainOthersLeftAlone) {
    const QString song = FHome.Path() + "/song.m4a";
    ASSERT_EQ(
        RunProgram("ffmpeg", {"-y", "-v", "error", "-f", "lavfi", "-i", "sine=duration=0.5", song}),
        0);
    const QString pilot = AddVideo("Lost-S02E07 Pilot{TV}.mp4", vkTVShow, "Lost", "Pilot", 2, 7);
    const QString heat = AddVideo("Heat{MO}.mp4", vkMovie, "Heat", "Heat");
    // A copy an older Clipwagon made: it recorded nothing about the library file.
    const QString walkabout =
        AddVideo("Lost-S02E08 Walkabout{TV}.mp4", vkTVShow, "Lost", "Walkabout", 2, 8);
    QString legacyCopy;
    {
        TIPodDatabase ipod(FIPod);
        TIPodTrack music;
        music.Title = "Song";
        music.MediaType = imAudio;
        ipod.AddTrack(music, song, {});
        TIPodTrack older;
        older.Title = "Walkabout";
        older.FileType = "MPEG-4 video file (Clipwagon)";
        older.Keywords = walkabout;
        ipod.AddTrack(older, walkabout, {});
        ipod.Write();
        // DeviceTracks opens its own database after Write, so it sees what was just written.
        legacyCopy = DeviceTracks()["Walkabout"].DeviceFile;
    }
    QString output;
    ASSERT_EQ(RunProgram(CLIPWAGON_BINARY, {"--sync-ipod", FIPod, FDataFolder}, &output), 0)
        << output.toStdString();
    // The retagged older copy is reported first, as Updated, before the two Added lines.
    EXPECT_EQ(
        output.trimmed().split('\n'),
        QStringList({"Updated: Lost - Walkabout", "Added: Lost - Pilot", "Added: Heat - Heat"}));
    const std::map<QString, TIPodTrack> before = DeviceTracks();
    ASSERT_EQ(before.size(), 4u);
    EXPECT_EQ(before.at("Walkabout").DeviceFile, legacyCopy);  // its tags, not a second copy
    EXPECT_EQ(before.at("Walkabout").TVShow, "Lost");

    // New artwork and a new title for the pilot, as a re-add gives them.
    QThread::sleep(1);  // the file's time is kept to the second
    {
        TMediaLibrary library(FDataFolder);
        // Searching "Pilot" matches only the pilot episode here.
        auto track = library.LibraryPlaylist()->Search("Pilot", 0)->Item(1);
        track->SetName("Pilot, part 1");
        const QString cover = FHome.Path() + "/cover.png";
        ASSERT_EQ(RunProgram("ffmpeg", {"-y", "-v", "error", "-f", "lavfi", "-i",
                                        "color=c=red:s=64x64", "-frames:v", "1", cover}),
                  0);
        // The library block closes before the sync, so the new name and cover are stored when the
        // child reads them.
        track->AddArtworkFromFile(cover);
    }
    ASSERT_EQ(RunProgram(CLIPWAGON_BINARY, {"--sync-ipod", FIPod, FDataFolder}, &output), 0)
        << output.toStdString();
    // Only the pilot changed, so it is the one Updated line, under its new name.
    EXPECT_EQ(output.trimmed(), "Updated: Lost - Pilot, part 1");

    const std::map<QString, TIPodTrack> after = DeviceTracks();
    ASSERT_EQ(after.size(), 4u);
    const TIPodTrack& updated = after.at("Pilot, part 1");
    EXPECT_EQ(updated.Id, before.at("Pilot").Id);  // the same track, with what the device kept
    EXPECT_EQ(updated.EpisodeNumber, 7);
    EXPECT_TRUE(updated.HasArtwork);
    EXPECT_EQ(ReadAll(updated.DeviceFile), ReadAll(pilot));
    // The changed file is copied to a new device path, and the old copy is deleted.
    EXPECT_FALSE(QFile::exists(before.at("Pilot").DeviceFile));
    // The song, the movie and the retagged Walkabout keep their device files. Each file must still
    // exist.
    for (const char* title : {"Song", "Heat", "Walkabout"}) {
        EXPECT_EQ(after.at(title).DeviceFile, before.at(title).DeviceFile) << title;
        EXPECT_TRUE(QFile::exists(after.at(title).DeviceFile)) << title;
    }

    // Nothing changed since: nothing printed, the database not written again.
    const QString database = FIPod + "iPod_Control/iTunes/iTunesDB";
    // The database bytes are saved so the no-change run can be shown to leave the file unwritten.
    const QByteArray written = ReadAll(database);
    ASSERT_EQ(RunProgram(CLIPWAGON_BINARY, {"--sync-ipod", FIPod, FDataFolder}, &output), 0);
    EXPECT_EQ(output.trimmed(), "");
    EXPECT_EQ(ReadAll(database), written);
}

TEST_F(IPodSyncTest, FailedCopyLeavesTheDeviceDatabaseUntouched) {
    AddVideo("Heat{MO}.mp4", vkMovie, "Heat", "Heat");
    const QString database = FIPod + "iPod_Control/iTunes/iTunesDB";
    // Each case breaks the freshly made iPod in one way before a copy runs: a database libgpod
    // cannot parse, or the music folder removed.
    const struct {
        const char* Case;
        std::function<void()> Break;
    } cases[] = {
        {"database libgpod cannot read",
         [&] { WriteFile(database, QByteArray("mhbd") + QByteArray(200, '\x7f')); }},
        {"iPod gone during the copy",
         [&] { QDir(FIPod + "iPod_Control/Music").removeRecursively(); }},
    };
    for (const auto& broken : cases) {
        // Every case starts from a new device database, so the first case's broken file does not
        // carry into the second.
        TIPodDatabase::Initialise(FIPod, "MA450", "Test iPod");
        broken.Break();
        // before is read after the break, so the check below compares with the broken state the
        // failed sync must leave alone.
        const QByteArray before = ReadAll(database);

        // Start is called with the mount point and data folder directly, without going through
        // UpdateIPod.
        TIPodSyncJobs::Instance().Start(FIPod, FDataFolder);
        const TIPodSyncJobs::TResult result = WaitForCopy();
        // A failure gives a nonzero exit code, no Output lines, and exactly one error that starts
        // with "iPod update of".
        EXPECT_NE(result.ExitCode, 0) << broken.Case;
        EXPECT_TRUE(result.Output.isEmpty()) << broken.Case;
        ASSERT_EQ(result.Errors.size(), 1) << broken.Case;
        EXPECT_TRUE(result.Errors[0].startsWith("iPod update of"))
            << result.Errors[0].toStdString();
        EXPECT_EQ(ReadAll(database), before) << broken.Case;
    }
}

// A video made for a phone stays in the library; the iPod, which cannot play it, is not given it,
// and the update says so.
TEST_F(IPodSyncTest, VideosTheIPodCannotPlayAreSkippedWithALine) {
    AddVideo("News-Phone{TV}.mp4", vkTVShow, "News", "Phone", 1, 1, false, "high", "64x48");
    // Baseline but 800x450, skipped for its size.
    AddVideo("News-Wide{TV}.mp4", vkTVShow, "News", "Wide", 1, 2, false, "baseline", "800x450");
    AddVideo("News-Pod{TV}.mp4", vkTVShow, "News", "Pod", 1, 3);

    TMediaLibrary(FDataFolder).UpdateIPod();
    const TIPodSyncJobs::TResult result = WaitForCopy();
    // Skips do not fail the update. The exit code stays 0, and the skip lines go to Errors, not
    // Output.
    EXPECT_EQ(result.ExitCode, 0) << result.Errors.join("\n").toStdString();
    EXPECT_EQ(result.Output, QStringList({"Added: News - Pod"}));
    EXPECT_EQ(result.Errors,
              QStringList({"Skipped, made for another player (its picture's profile is High): "
                           "News - Phone",
                           "Skipped, made for another player (its picture is 800x450): News - "
                           "Wide"}));
    const std::map<QString, TIPodTrack> tracks = DeviceTracks();
    EXPECT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks.count("Pod"), 1u);
}

TEST_F(IPodSyncTest, MissingLibraryIsAnErrorNotAnEmptyLibrary) {
    QString output;
    // A data folder that does not exist ends with exit code 1 and a message, and is not created by
    // the run.
    EXPECT_EQ(
        RunProgram(CLIPWAGON_BINARY, {"--sync-ipod", FIPod, FHome.Path() + "/nowhere"}, &output),
        1);
    EXPECT_TRUE(output.contains("There is no media library")) << output.toStdString();
    EXPECT_FALSE(QFile::exists(FHome.Path() + "/nowhere"));
}

}  // namespace
