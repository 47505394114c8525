// The media library: tracks in SQLite, tags in the MP4 files, search, delete and sources.

#include <gtest/gtest.h>

#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "medialibrary/ipod_database.h"
#include "medialibrary/media_library.h"
#include "medialibrary/media_library_store.h"
#include "settings/settings_store.h"
#include "support/test_support.h"

namespace {

// ffmpeg writes one red 32x32 frame in the format named by the extension. The path is returned so
// a call can be passed straight to AddArtworkFromFile.
QString MakeImage(const QString& path) {
    RunProgram("ffmpeg", {"-y", "-v", "error", "-f", "lavfi", "-i", "color=c=red:s=32x32",
                          "-frames:v", "1", path});
    return path;
}

// What TagLib reads back from a file.
struct TFileTags {
    // The file is parsed once, here, so a TFileTags shows the tags as they were at construction.
    // Checks after a change build a new one.
    explicit TFileTags(const QString& path) : File(QFile::encodeName(path).constData()) {}
    // A text item's string list is joined into one string and converted to UTF-8 for comparison.
    QString Text(const char* atom) {
        return QString::fromStdString(
            File.tag()->item(atom).toStringList().toString().to8Bit(true));
    }
    unsigned UInt(const char* atom) { return File.tag()->item(atom).toUInt(); }
    // Gives -1 when the stik atom is absent, so a file with no kind is told apart from any stored
    // value.
    int Stik() { return File.tag()->contains("stik") ? File.tag()->item("stik").toByte() : -1; }
    TagLib::MP4::CoverArtList Covers() { return File.tag()->item("covr").toCoverArtList(); }
    TagLib::MP4::File File;
};

class MediaLibraryTest : public ::testing::Test {
  protected:
    MediaLibraryTest() : FDataFolder(FHome.MakeFolder("data/Clipwagon")) {}

    // Makes a half-second 64x48 clip in the shared videos folder, so clips with the same name
    // overwrite each other.
    QString Clip(const QString& name) {
        const QString path = FHome.MakeFolder("videos") + name;
        EXPECT_TRUE(MakeClip(path, 0.5, "64x48"));
        return path;
    }
    // Adding must have finished by the time AddFile returns, and must give exactly one track,
    // which is returned.
    std::unique_ptr<ILibraryTrack> Add(IMediaLibrary& library, const QString& path) {
        auto status = library.LibraryPlaylist()->AddFile(path);
        EXPECT_FALSE(status->InProgress());
        auto tracks = status->Tracks();
        EXPECT_EQ(tracks->Count(), 1);
        return tracks->Item(1);
    }
    int Found(IMediaLibrary& library, const QString& text) {
        auto found = library.LibraryPlaylist()->Search(text, 0);
        return found ? found->Count() : 0;
    }

    TTestHome FHome;
    QString FDataFolder;
};

TEST_F(MediaLibraryTest, TagsOfATVEpisodeAreWrittenIntoTheFile) {
    const QString path = Clip("Lost-Pilot{TV}.mp4");
    TMediaLibrary library(FDataFolder);
    auto track = Add(library, path);
    track->SetGenre("TV show");
    track->SetComposer("Clipwagon");
    track->SetArtist("Lost");
    track->SetDescription("Plane crash.");
    track->SetSeasonNumber(2);
    track->SetEpisodeNumber(7);
    track->SetName("Pilot");
    track->SetVideoKind(vkTVShow);
    track->SetShow("Lost");
    track->SetEpisodeID("Jan 04/07");
    track->SetRememberBookmark(true);
    track->SetYear(2004);
    track->AddArtworkFromFile(MakeImage(FHome.Path() + "/cover.jpg"));

    TFileTags tags(path);
    EXPECT_EQ(tags.Text("\251nam"), "Pilot");
    EXPECT_EQ(tags.Text("\251gen"), "TV show");
    EXPECT_EQ(tags.Text("\251wrt"), "Clipwagon");
    EXPECT_EQ(tags.Text("\251ART"), "Lost");
    EXPECT_EQ(tags.Text("desc"), "Plane crash.");
    EXPECT_EQ(tags.Text("tvsh"), "Lost");
    EXPECT_EQ(tags.Text("tven"), "Jan 04/07");
    EXPECT_EQ(tags.UInt("tvsn"), 2u);
    EXPECT_EQ(tags.UInt("tves"), 7u);
    EXPECT_EQ(tags.Text("\251day"), "2004");
    // 10 is the stik value the next test pairs with vkTVShow.
    EXPECT_EQ(tags.Stik(), 10);
    ASSERT_EQ(tags.Covers().size(), 1u);
    EXPECT_EQ(tags.Covers().front().format(), TagLib::MP4::CoverArt::JPEG);

    // The bookmark flag has no atom; the database keeps it with the rest.
    const auto stored = TLibraryDatabase(FDataFolder).FindByPath(path);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->RememberBookmark);
    EXPECT_EQ(stored->Show, "Lost");
    EXPECT_EQ(stored->SeasonNumber, 2);
    EXPECT_EQ(stored->VideoKind, vkTVShow);
    EXPECT_EQ(stored->Year, 2004);
}

TEST_F(MediaLibraryTest, VideoKindsBecomeMediaKinds) {
    const struct {
        int VideoKind;
        int Stik;
    } cases[] = {{vkMovie, 9}, {vkMusicVideo, 6}, {vkTVShow, 10}, {vkNone, -1}};
    const QString path = Clip("Heat{MO}.mp4");
    TMediaLibrary library(FDataFolder);
    auto track = Add(library, path);
    // One track is reused and each kind rewrites the file. A new TFileTags reads each result.
    for (const auto& kind : cases) {
        track->SetVideoKind(kind.VideoKind);
        EXPECT_EQ(TFileTags(path).Stik(), kind.Stik) << "video kind " << kind.VideoKind;
    }
    // A kind value outside these four is refused with an exception.
    EXPECT_THROW(track->SetVideoKind(7), EMediaLibraryError);
}

TEST_F(MediaLibraryTest, ArtworkIsCountedAndDeletedByPosition) {
    const QString path = Clip("Lost-Pilot{TV}.mp4");
    TMediaLibrary library(FDataFolder);
    auto track = Add(library, path);
    track->AddArtworkFromFile(MakeImage(FHome.Path() + "/old.jpg"));
    track->AddArtworkFromFile(MakeImage(FHome.Path() + "/new.png"));
    // Positions start at 1. Deleting 1 removes the first cover, the JPEG, so the PNG moves to
    // position 1 and position 2 no longer exists.
    EXPECT_EQ(track->ArtworkCount(), 2);

    track->DeleteArtwork(1);
    EXPECT_EQ(track->ArtworkCount(), 1);
    EXPECT_EQ(TFileTags(path).Covers().front().format(), TagLib::MP4::CoverArt::PNG);
    EXPECT_THROW(track->DeleteArtwork(2), EMediaLibraryError);

    WriteFile(FHome.Path() + "/notes.jpg", "not a picture");
    EXPECT_THROW(track->AddArtworkFromFile(FHome.Path() + "/notes.jpg"), EMediaLibraryError);
    EXPECT_THROW(track->AddArtworkFromFile(FHome.Path() + "/missing.jpg"), EMediaLibraryError);
    // Adding to a track refuses GIF, though PrepareArtwork converts GIF.
    EXPECT_THROW(track->AddArtworkFromFile(MakeImage(FHome.Path() + "/cover.gif")), EMediaLibraryError);
    // The size is checked before anything is read: a huge file is refused at once.
    QFile huge(FHome.Path() + "/huge.jpg");
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    huge.write("\xFF\xD8\xFF");
    ASSERT_TRUE(huge.resize(200 * 1024 * 1024));  // sparse: nothing of it is on the disk
    huge.close();
    // The refused huge file leaves the count at one.
    EXPECT_THROW(track->AddArtworkFromFile(huge.fileName()), EMediaLibraryError);
    EXPECT_EQ(track->ArtworkCount(), 1);
}

TEST_F(MediaLibraryTest, AddingKnownFileReturnsItsTrackAndBadFilesAreRefused) {
    const QString path = Clip("Heat{MO}.mp4");
    TMediaLibrary library(FDataFolder);
    Add(library, path)->SetName("Heat");
    // The same file reached through "videos/../videos" gives the existing track, not a second row.
    // The row count below stays 1.
    Add(library, FHome.Path() + "/videos/../videos/Heat{MO}.mp4");
    EXPECT_EQ(TLibraryDatabase(FDataFolder).AllTracks().size(), 1u);

    auto playlist = library.LibraryPlaylist();
    // A missing file and a text file named .mp4 both throw and add no row.
    EXPECT_THROW(playlist->AddFile(FHome.Path() + "/videos/missing.mp4"), EMediaLibraryError);
    WriteFile(FHome.Path() + "/videos/text.mp4", "plain text, not a movie");
    EXPECT_THROW(playlist->AddFile(FHome.Path() + "/videos/text.mp4"), EMediaLibraryError);
    EXPECT_EQ(TLibraryDatabase(FDataFolder).AllTracks().size(), 1u);
}

TEST_F(MediaLibraryTest, RefusedTagLeavesTheDatabaseAsTheFileIs) {
    const QString path = Clip("Heat{MO}.mp4");
    TMediaLibrary library(FDataFolder);
    auto track = Add(library, path);
    track->SetName("Heat");
    // With the file gone, writing tags must fail.
    QFile::remove(path);

    EXPECT_THROW(track->SetName("Heat (1995)"), EMediaLibraryError);
    EXPECT_THROW(track->AddArtworkFromFile(MakeImage(FHome.Path() + "/cover.jpg")), EMediaLibraryError);
    // The failed writes leave the stored name as "Heat", not the refused new one.
    EXPECT_EQ(TLibraryDatabase(FDataFolder).FindByPath(path)->Name, "Heat");
}

TEST_F(MediaLibraryTest, SearchFindsDisplayNamesAndTextInAnyCase) {
    TMediaLibrary library(FDataFolder);
    auto episode = Add(library, Clip("Lost-S02E07 Pilot{TV}.mp4"));
    episode->SetArtist("Lost");
    episode->SetComposer("Clipwagon");
    // The name is set with a leading space; the first search case below still finds this episode
    // by its display name.
    episode->SetName(" Pilot");
    episode->SetDescription("The crash of a clip-on plane");
    auto video = Add(library, Clip("Thriller{MV}.mp4"));
    video->SetArtist("Michael Jackson");
    video->SetName("Thriller");
    auto movie = Add(library, Clip("Clip{MO}.mp4"));
    movie->SetArtist("Clips");
    movie->SetName("Clip");

    const struct {
        const char* Text;
        int Count;
    } cases[] = {
        {"Lost - S02E07 Pilot", 1},         // display name of the TV episode
        {"michael jackson - THRILLER", 1},  // display name of the music video
        {"PLANE", 1},                       // any text field, letter case ignored
        {"Clip", 1},  // a display name: not every track by "Clipwagon" or with "clip-on"
        {"clip", 1},
        {"cli", 2},
        {"Dallas", 0},
        {"%", 0},
        {"_", 0},
        {"' OR 1=1 --", 0},
        {"\"", 0},
        {"Lo_t", 0},
    };
    // The patterns %, _ and "Lo_t", the quote and the SQL text all find nothing, so search text is
    // matched literally.
    for (const auto& search : cases) {
        EXPECT_EQ(Found(library, search.Text), search.Count) << search.Text;
    }
    // With no match, Search gives null rather than an empty list.
    EXPECT_EQ(library.LibraryPlaylist()->Search("Dallas", 0), nullptr);
    // Searching adds and removes no rows.
    EXPECT_EQ(TLibraryDatabase(FDataFolder).AllTracks().size(), 3u);
}

TEST_F(MediaLibraryTest, DeleteTakesTheTrackOutAndKeepsTheFile) {
    const QString path = Clip("Heat{MO}.mp4");
    TMediaLibrary library(FDataFolder);
    Add(library, path)->SetName("Heat");

    auto found = library.LibraryPlaylist()->Search("heat", 0);
    ASSERT_TRUE(found);
    auto track = found->Item(1);
    // The found track is deleted through the handle the search gave.
    track->Delete();

    EXPECT_EQ(library.LibraryPlaylist()->Search("heat", 0), nullptr);
    EXPECT_TRUE(QFile::exists(path));
    // The handle stays but refuses further edits once its track is deleted.
    EXPECT_THROW(track->SetName("Heat"), EMediaLibraryError);
}

TEST_F(MediaLibraryTest, DatabaseIsCreatedOnFirstUseAndReopened) {
    const QString folder = FHome.Path() + "/new/data/";
    const QString path = Clip("Heat{MO}.mp4");
    {
        // MediaLibraryCreator gives a callable. Calling it makes the folder and library.db.
        auto library = MediaLibraryCreator(folder)();
        EXPECT_TRUE(QFile::exists(folder + "library.db"));
        Add(*library, path)->SetName("Heat");
        // Write-ahead journal: the iPod copy reads while the program writes.
        EXPECT_TRUE(QFile::exists(folder + "library.db-wal"));
        // A second library open beside the first has a connection of its own.
        auto other = MediaLibraryCreator(folder)();
        // A second library sees the row the first one wrote before either closes.
        EXPECT_EQ(Found(*other, "Heat"), 1);
    }
    // Both libraries are gone at the end of the block, and a fresh one still finds the row on
    // disk.
    auto reopened = MediaLibraryCreator(folder)();
    EXPECT_EQ(Found(*reopened, "Heat"), 1);
}

// A library.db an earlier Clipwagon made has no year column: it opens with its tracks, which
// have no year until one is set.
TEST_F(MediaLibraryTest, ALibraryFromBeforeTheYearOpensWithItsTracks) {
    const QString path = Clip("Lost-Pilot{TV}.mp4");
    {
        // A named raw Qt connection builds the table without a year column and inserts one row for
        // the clip.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "old-library");
        db.setDatabaseName(FDataFolder + "library.db");
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        const QString statements[] = {
            "CREATE TABLE tracks (id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE,"
            " name TEXT NOT NULL DEFAULT '', genre TEXT NOT NULL DEFAULT '',"
            " composer TEXT NOT NULL DEFAULT '', artist TEXT NOT NULL DEFAULT '',"
            " description TEXT NOT NULL DEFAULT '', season INTEGER NOT NULL DEFAULT 0,"
            " episode INTEGER NOT NULL DEFAULT 0, video_kind INTEGER NOT NULL DEFAULT 0,"
            " show TEXT NOT NULL DEFAULT '', episode_id TEXT NOT NULL DEFAULT '',"
            " remember_bookmark INTEGER NOT NULL DEFAULT 0, date_added TEXT NOT NULL DEFAULT '')",
            "INSERT INTO tracks (path, name, show, season) VALUES ('" + path +
                "', 'Pilot', 'Lost', 2)",
        };
        for (const QString& statement : statements) {
            ASSERT_TRUE(query.exec(statement)) << query.lastError().text().toStdString();
        }
        db.close();
    }
    // The connection is removed only after the block ends, once db and query no longer exist. This
    // comes before the library opens the same file.
    QSqlDatabase::removeDatabase("old-library");

    TMediaLibrary library(FDataFolder);
    auto track = library.LibraryPlaylist()->FileTrack(path);
    ASSERT_TRUE(track);
    const auto stored = TLibraryDatabase(FDataFolder).FindByPath(path);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Name, "Pilot");
    EXPECT_EQ(stored->Show, "Lost");
    EXPECT_EQ(stored->SeasonNumber, 2);
    // A row from the old table reads back with year 0.
    EXPECT_EQ(stored->Year, 0);

    // Setting a year writes both the file's tag and the database's year.
    track->SetYear(2004);
    EXPECT_EQ(TFileTags(path).Text("\251day"), "2004");
    EXPECT_EQ(TLibraryDatabase(FDataFolder).FindByPath(path)->Year, 2004);
    // A year of 0 takes the tag away rather than writing "0".
    track->SetYear(0);
    EXPECT_FALSE(TFileTags(path).File.tag()->contains("\251day"));
    EXPECT_EQ(TLibraryDatabase(FDataFolder).FindByPath(path)->Year, 0);
}

TEST_F(MediaLibraryTest, CreatorThrowsWhenTheDataFolderCannotBeMade) {
    // A plain file sits where a parent folder must go. Building the creator is fine; calling it
    // throws.
    WriteFile(FHome.Path() + "/occupied", "a file where the folder should be");
    const TMediaLibraryCreator creator = MediaLibraryCreator(FHome.Path() + "/occupied/Clipwagon");
    EXPECT_THROW(creator(), EMediaLibraryError);

    QDir().mkpath(FHome.Path() + "/broken");
    // A library.db of 4096 'x' bytes cannot be opened as a database, so creation throws.
    WriteFile(FHome.Path() + "/broken/library.db", QByteArray(4096, 'x'));
    EXPECT_THROW(MediaLibraryCreator(FHome.Path() + "/broken")(), EMediaLibraryError);
}

TEST_F(MediaLibraryTest, SourcesListTheLibraryThenIPodsNamedInTheSetting) {
    const QString ipod = FHome.MakeFolder("My Pod");
    TIPodDatabase::Initialise(ipod, "MA450", "Anna's iPod");
    const QString unreadable = FHome.MakeFolder("Gym Pod");
    WriteFile(unreadable + "iPod_Control/iTunes/iTunesDB", "garbage");
    const QString empty = FHome.MakeFolder("stick");
    // Entries are separated by ";" and include an empty one. The folder with no database is not
    // listed, and the empty entry is skipped.
    WriteStrSetting("Options", "iPodMountPoints", ipod + ";" + empty + ";;" + unreadable);

    TMediaLibrary library(FDataFolder);
    auto sources = library.Sources();
    // Three sources: the library first, then the iPods in setting order.
    ASSERT_EQ(sources->Count(), 3);
    EXPECT_EQ(sources->Item(1)->Kind(), skLibrary);
    EXPECT_EQ(sources->Item(1)->Name(), "Library");
    EXPECT_EQ(sources->Item(2)->Kind(), skIPod);
    // A readable iPod is listed under the name stored in its database.
    EXPECT_EQ(sources->Item(2)->Name(), "Anna's iPod");
    EXPECT_EQ(sources->Item(3)->Kind(), skIPod);
    // The iPod whose database cannot be read is still listed, under its folder name.
    EXPECT_EQ(sources->Item(3)->Name(), "Gym Pod");
    // Items are numbered from 1, so position 4 past the end throws.
    EXPECT_THROW(sources->Item(4), EMediaLibraryError);
}

}  // namespace
