// The engine with the real media library: a transcoded TV episode is added and tagged, found
// again by its display name, and trimmed away again when its show is over its quota.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <taglib/mp4file.h>

#include <QDir>
#include <QFile>
#include <QThread>

#include "fake_itunes.h"
#include "medialibrary/media_library.h"
#include "medialibrary/media_library_store.h"
#include "settings/settings_store.h"

using namespace fake_itunes;

namespace {

TagLib::MP4::Item ReadAtom(const QString& path, const char* key) {
    TagLib::MP4::File file(QFile::encodeName(path).constData());
    if (!file.isValid() || !file.tag()) {
        return {};
    }
    return file.tag()->item(key);
}

QString Text(const TagLib::MP4::Item& item) {
    const TagLib::StringList list = item.toStringList();
    return list.isEmpty() ? QString() : QString::fromStdString(list.front().to8Bit(true));
}

int TracksFound(TEngineRig& rig, const QString& text) {
    std::unique_ptr<ITrackCollection> found =
        rig.Engine->OpenMediaLibrary()->LibraryPlaylist()->Search(text, 0);
    return found ? found->Count() : 0;
}

TVideo* LibraryVideoNamed(TEngineRig& rig, const QString& fileName) {
    for (const auto& video : rig.Engine->OutputLibrary()->Videos) {
        if (video->GetBaseFileName() == fileName) {
            return video.get();
        }
    }
    return nullptr;
}

}  // namespace

TEST(EngineWithMediaLibrary, AddsTagsFindsAndTrimsATVEpisode) {
    TEngineRig rig;
    TEngine& engine = *rig.Engine;
    engine.SetMediaLibraryCreator(MediaLibraryCreator(engine.DataFolder()));
    const QString folder = engine.OutputLibrary()->Path;
    const QString cover = rig.Home.Path() + "/garden.jpg";
    ASSERT_EQ(RunProgram("ffmpeg", {"-y", "-v", "error", "-f", "lavfi", "-i",
                                    "color=c=green:s=32x32", "-frames:v", "1", cover}),
              0);
    const QString section = SectionPath(ShowsSection, "Garden Hour");
    WriteIntSetting(section, "Quota", 1);
    WriteStrSetting(section, "AlbumArt", cover);

    const QString pilot = folder + "Garden Hour-S01E02 Pilot{TV}.mp4";
    ASSERT_TRUE(MakeClip(pilot));
    rig.Publish(pilot);
    engine.Rescan();
    TVideo* video = LibraryVideoNamed(rig, "Garden Hour-S01E02 Pilot{TV}.mp4");
    ASSERT_NE(video, nullptr);
    engine.AddToMediaLibrary(video);

    EXPECT_EQ(rig.LogLines,
              QStringList({"Garden Hour - S01E02 Pilot added to the media library successfully"}));
    EXPECT_EQ(Text(ReadAtom(pilot, "tvsh")), "Garden Hour");
    EXPECT_EQ(ReadAtom(pilot, "tvsn").toUInt(), 1u);
    EXPECT_EQ(ReadAtom(pilot, "tves").toUInt(), 2u);
    EXPECT_EQ(Text(ReadAtom(pilot, "\251nam")), " Pilot");
    EXPECT_EQ(Text(ReadAtom(pilot, "\251gen")), "TV show");
    EXPECT_EQ(Text(ReadAtom(pilot, "tven")), FormatDateTime("mmm dd/yy", video->Created));
    EXPECT_EQ(ReadAtom(pilot, "stik").toByte(), 10);
    EXPECT_EQ(ReadAtom(pilot, "covr").toCoverArtList().size(), 1u);
    EXPECT_FALSE(ReadAtom(pilot, "\251day").isValid());  // its name gives no year
    EXPECT_EQ(TracksFound(rig, "Garden Hour - S01E02 Pilot"), 1);

    // A newer episode goes over the quota of 1: the pilot is trimmed from disk and library.
    QThread::msleep(20);
    const QString roses = folder + "Garden Hour-S01E03 Roses{TV}.mp4";
    ASSERT_TRUE(MakeClip(roses));
    rig.Publish(roses);
    engine.SetState(esIdle);
    engine.Rescan();
    engine.AddToMediaLibrary(LibraryVideoNamed(rig, "Garden Hour-S01E03 Roses{TV}.mp4"));
    engine.EditOptions().ManageEpisodes = true;
    rig.LogLines.clear();

    engine.TrimToQuotas();

    EXPECT_EQ(rig.LogLines,
              QStringList({"1 old Garden Hour exist", "Deleted " + pilot,
                           "Garden Hour - S01E02 Pilot removed from the media library"}));
    EXPECT_FALSE(QFile::exists(pilot));
    EXPECT_TRUE(QFile::exists(roses));
    EXPECT_EQ(TracksFound(rig, "Garden Hour - S01E02 Pilot"), 0);
    EXPECT_EQ(TracksFound(rig, "Garden Hour - S01E03 Roses"), 1);
}

// The tags and the show's artwork go into the video with one save before it is published; adding
// it to the library afterwards finds them in place and writes nothing into the file again (each
// save of a large MP4 may rewrite all of it).
TEST(EngineWithMediaLibrary, TagsAreWrittenOnceBeforeTheVideoIsPublished) {
    TEngineRig rig;
    TEngine& engine = *rig.Engine;
    engine.SetMediaLibraryCreator(MediaLibraryCreator(engine.DataFolder()));
    const QString cover = rig.Home.Path() + "/garden.jpg";
    ASSERT_EQ(RunProgram("ffmpeg", {"-y", "-v", "error", "-f", "lavfi", "-i",
                                    "color=c=green:s=32x32", "-frames:v", "1", cover}),
              0);
    WriteStrSetting(SectionPath(ShowsSection, "Garden Hour"), "AlbumArt", cover);
    engine.AddShow(std::make_unique<TShowSettings>("Garden Hour"));
    engine.Shows().back()->Load();

    const QString partial = rig.Home.Path() + "/partial/Garden Hour-S01E02 Pilot{TV}.mp4";
    ASSERT_TRUE(MakeClip(partial));
    TVideo video(rig.Home.Path() + "/rec.mpg", "Garden Hour", "S01E02 Pilot", "In the garden", 0,
                 vkQueue, 1, 39086.5, 39086.5, DefaultEncodingParams);
    video.Year = 2019;
    engine.TagOutputFile(partial, video);
    const QString published = engine.OutputLibrary()->Path + "Garden Hour-S01E02 Pilot{TV}.mp4";
    ASSERT_TRUE(QDir().mkpath(engine.OutputLibrary()->Path));
    ASSERT_TRUE(QFile::rename(partial, published));
    struct stat before {};
    ASSERT_EQ(stat(QFile::encodeName(published).constData(), &before), 0);

    engine.AddToMediaLibrary(&video, published);

    struct stat after {};
    ASSERT_EQ(stat(QFile::encodeName(published).constData(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(rig.LogLines,
              QStringList({"Garden Hour - S01E02 Pilot added to the media library successfully"}));
    EXPECT_EQ(Text(ReadAtom(published, "tvsh")), "Garden Hour");
    EXPECT_EQ(Text(ReadAtom(published, "\251nam")), " Pilot");
    EXPECT_EQ(Text(ReadAtom(published, "\251wrt")), "Clipwagon");
    EXPECT_EQ(Text(ReadAtom(published, "desc")), "In the garden");
    EXPECT_EQ(ReadAtom(published, "tves").toUInt(), 2u);
    EXPECT_EQ(ReadAtom(published, "stik").toByte(), 10);
    EXPECT_EQ(ReadAtom(published, "covr").toCoverArtList().size(), 1u);
    EXPECT_EQ(Text(ReadAtom(published, "\251day")), "2019");
    EXPECT_EQ(TracksFound(rig, "Garden Hour - S01E02 Pilot"), 1);
    const auto track = TLibraryDatabase(engine.DataFolder()).FindByPath(published);
    ASSERT_TRUE(track);
    EXPECT_EQ(track->Year, 2019);
}

// The name, season, episode, kind and artwork tables of the engine's tagging, run through the
// real media library and read back from the file with TagLib: what a player shows is what is in
// the atoms, not what the engine asked for.
TEST(EngineWithMediaLibrary, EpisodeNamesKindsAndArtworkReadBackFromTheFile) {
    struct Case {
        QString episode;
        int type;
        QString name;    // ©nam
        int season;      // tvsn, -1: absent
        int episode_;    // tves, -1: absent
        int stik;        // -1: absent
        int coversBefore;  // covers the file already carries
        bool showArt;    // the show has artwork
    };
    const QString forty = "A very long episode name of forty chars";
    const Case cases[] = {
        {"", 0, "Jan 05 07", -1, -1, 10, 0, false},  // the date, rounded to the quarter hour
        {"2007 0105", 0, "Jan 05 07", -1, -1, 10, 0, false},  // digits and blanks: no name
        {"S02E07 Pilot", 0, " Pilot", 2, 7, 10, 0, false},  // the rest is the title, blank kept
        {"S02E07", 0, "S02E07", 2, 7, 10, 0, false},  // a rest of at most 2 characters is no title
        {"s02e07 P", 0, "s02e07 P", 2, 7, 10, 0, false},
        {"S 1E 2 Gardens", 0, " Gardens", 1, 2, 10, 0, false},  // leading blanks are in a number
        {"Sleepers", 0, "Sleepers", -1, -1, 10, 0, false},  // "le" is no number: nothing set
        {"S01Exx Gardens", 0, "S01Exx Gardens", 1, -1, 10, 0, false},  // the season set stays
        {"S1 E2 Gardens", 0, "S1 E2 Gardens", -1, -1, 10, 0, false},  // "1 " is no number
        {"Sal", 0, "Sal", -1, -1, 10, 0, false},
        {forty + "x", 0, forty.left(30), -1, -1, 10, 0, false},
        {"S01E02" + forty, 0, forty.left(30), 1, 2, 10, 0, false},
        {"Film", 1, "Film", -1, -1, 9, 0, false},  // a movie
        {"Film", 2, "Film", -1, -1, 6, 0, false},  // a music video
        {"Film", 3, "Film", -1, -1, -1, 0, false},  // a home movie sets no kind
        {"Film", 0, "Film", -1, -1, 10, 2, false},  // no show artwork: the file keeps one cover
        {"Film", 0, "Film", -1, -1, 10, 0, true},   // the show's artwork is added
        {"Film", 0, "Film", -1, -1, 10, 1, true},   // ... and replaces the file's own
    };
    const QDateTime lateOnJanuary4(QDate(2007, 1, 4), QTime(23, 53));
    for (const Case& c : cases) {
        SCOPED_TRACE((c.episode + " type " + QString::number(c.type) + " covers " +
                      QString::number(c.coversBefore) + (c.showArt ? " show art" : ""))
                         .toStdString());
        TEngineRig rig;
        TEngine& engine = *rig.Engine;
        engine.SetMediaLibraryCreator(MediaLibraryCreator(engine.DataFolder()));
        const QString cover = rig.Home.Path() + "/show.png";
        const QString ownCover = rig.Home.Path() + "/own.jpg";
        for (const QString& picture : {cover, ownCover}) {
            ASSERT_EQ(RunProgram("ffmpeg", {"-y", "-v", "error", "-f", "lavfi", "-i",
                                            "color=c=green:s=32x32", "-frames:v", "1", picture}),
                      0);
        }
        auto show = std::make_unique<TShowSettings>("Garden Hour");
        show->AlbumArt = c.showArt ? cover : QString();
        engine.AddShow(std::move(show));
        TVideo* video =
            rig.AddLibraryVideo("Garden Hour", c.episode, c.type, ToDateTime(lateOnJanuary4));
        const QString path = engine.OutputLibrary()->Path + video->GetBaseFileName();
        ASSERT_TRUE(QDir().mkpath(engine.OutputLibrary()->Path));
        ASSERT_TRUE(MakeClip(path));
        if (c.coversBefore > 0) {
            TagLib::MP4::File file(QFile::encodeName(path).constData());
            QFile jpeg(ownCover);
            ASSERT_TRUE(jpeg.open(QIODevice::ReadOnly));
            const QByteArray bytes = jpeg.readAll();
            TagLib::MP4::CoverArtList covers;
            for (int i = 0; i < c.coversBefore; ++i) {
                covers.append(TagLib::MP4::CoverArt(
                    TagLib::MP4::CoverArt::JPEG, TagLib::ByteVector(bytes.constData(), bytes.size())));
            }
            file.tag()->setItem("covr", covers);
            ASSERT_TRUE(file.save());
        }

        engine.AddToMediaLibrary(video);

        EXPECT_EQ(Text(ReadAtom(path, "\251nam")), c.name);
        EXPECT_EQ(Text(ReadAtom(path, "\251gen")), VideoTypeNames[c.type]);
        EXPECT_EQ(Text(ReadAtom(path, "\251wrt")), "Clipwagon");
        EXPECT_EQ(Text(ReadAtom(path, "\251ART")), "Garden Hour");
        const TagLib::MP4::Item season = ReadAtom(path, "tvsn");
        const TagLib::MP4::Item episode = ReadAtom(path, "tves");
        const TagLib::MP4::Item stik = ReadAtom(path, "stik");
        EXPECT_EQ(season.isValid() ? int(season.toUInt()) : -1, c.season);
        EXPECT_EQ(episode.isValid() ? int(episode.toUInt()) : -1, c.episode_);
        EXPECT_EQ(stik.isValid() ? int(stik.toByte()) : -1, c.stik);
        if (c.type == 0) {
            EXPECT_EQ(Text(ReadAtom(path, "tvsh")), "Garden Hour");
            EXPECT_EQ(Text(ReadAtom(path, "tven")), "Jan 04/07");  // the creation date itself
        }
        const int coversAfter =
            c.showArt ? 1 : std::min(c.coversBefore, 1);  // one cover, never a pile
        EXPECT_EQ(int(ReadAtom(path, "covr").toCoverArtList().size()), coversAfter);
        if (coversAfter == 1) {  // the show's own picture wins over the file's
            EXPECT_EQ(ReadAtom(path, "covr").toCoverArtList().front().format(),
                      c.showArt ? TagLib::MP4::CoverArt::PNG : TagLib::MP4::CoverArt::JPEG);
        }
    }
}
