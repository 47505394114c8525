// What Clipwagon published, with the real media library and real MP4 files: only recorded outputs
// are episodes to count, trim, delete or put in a feed; a track leaves the library only with its
// own file; a damaged library database is set aside and refilled.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "fake_itunes.h"
#include "medialibrary/media_library.h"
#include "medialibrary/media_library_store.h"
#include "publish/publish_record.h"
#include "settings/settings_store.h"

using namespace fake_itunes;

namespace {

class PublishRecordTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Engine().SetMediaLibraryCreator(MediaLibraryCreator(Engine().DataFolder()));
        ASSERT_TRUE(MakeClip(Rig.Home.Path() + "/clip.mp4", 0.3, "64x48"));
    }

    TEngine& Engine() { return *Rig.Engine; }
    QString Output(const QString& name) { return Engine().OutputLibrary()->Path + name; }

    // A real MP4 in the output folder; a short pause gives each its own creation time.
    QString Mp4(const QString& name) {
        QThread::msleep(15);
        const QString path = Output(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(QFile::copy(Rig.Home.Path() + "/clip.mp4", path));
        return path;
    }
    // An MP4 tagged the way the media library tags Clipwagon's outputs.
    QString TaggedMp4(const QString& name) {
        const QString path = Mp4(name);
        Mp4Tags::Write(path, tfComposer, "Clipwagon");
        return path;
    }
    // An output Clipwagon published, with its track in the library.
    QString Published(const QString& name) {
        const QString path = TaggedMp4(name);
        Rig.Publish(path);
        Engine().OpenMediaLibrary()->LibraryPlaylist()->AddFile(path);
        return path;
    }
    bool HasTrack(const QString& path) {
        return Engine().OpenMediaLibrary()->LibraryPlaylist()->FileTrack(path) != nullptr;
    }
    void SetShow(const QString& name, int quota, bool podcasting = false) {
        TShowSettings show(name);
        show.Quota = quota;
        show.Podcasting = podcasting;
        show.Save();
    }

    TEngineRig Rig;
};

}  // namespace

// The user's own files in the output folder are listed, never counted, trimmed, deleted or put
// into a feed, even with management on and a quota of 0.
TEST_F(PublishRecordTest, OnlyPublishedVideosAreEpisodes) {
    const QString wedding = Mp4("My Wedding 2019.mp4");
    const QString lookalike = Mp4("Garden Hour-Bulbs{TV}.mp4");  // a marker, but no tags
    const QString old = Published("Garden Hour-Roses{TV}.mp4");
    const QString recent = Published("Garden Hour-Tulips{TV}.mp4");
    SetShow("Garden Hour", 1, true);
    SetShow("My Wedding 2019", 0);
    Engine().EditOptions().FeedDomain = "example.org";
    Engine().EditOptions().ManageEpisodes = true;
    Engine().Rescan();

    EXPECT_EQ(Engine().OutputLibrary()->Count(), 4);  // all listed
    ASSERT_NE(Engine().FindShow("Garden Hour"), nullptr);
    EXPECT_EQ(Engine().FindShow("Garden Hour")->InLibrary, 2);
    EXPECT_EQ(Engine().FindShow("My Wedding 2019"), nullptr);
    EXPECT_EQ(Engine().OldestLibraryVideo("Garden Hour")->FileName, old);
    QFile feed(Output("Garden Hour.xml"));
    ASSERT_TRUE(feed.open(QIODevice::ReadOnly));
    const QByteArray items = feed.readAll();
    EXPECT_TRUE(items.contains("Roses") && items.contains("Tulips"));
    EXPECT_FALSE(items.contains("Bulbs"));

    Engine().TrimToQuotas();
    EXPECT_EQ(Rig.LogLines.filter("exist"), QStringList({"1 old Garden Hour exist"}));
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_TRUE(QFile::exists(recent) && QFile::exists(wedding) && QFile::exists(lookalike));

    // "Delete video" leaves a file Clipwagon did not make, without asking.
    for (const auto& video : Engine().OutputLibrary()->Videos) {
        if (video->FileName == wedding) {
            Engine().SetState(esIdle);
            DeleteVideoAfterAsking(Engine(), *video, [this](const QString& question) {
                return Rig.Host.Confirm(question);
            });
            break;
        }
    }
    EXPECT_TRUE(QFile::exists(wedding));
    EXPECT_TRUE(Rig.Host.Questions.isEmpty());
    ASSERT_EQ(Rig.Host.Messages.size(), 1);
    EXPECT_TRUE(Rig.Host.Messages[0].startsWith("My Wedding 2019.mp4 was not made by Clipwagon"));
}

// Outputs of a Clipwagon that kept no record are told once by their type marker and Clipwagon's
// tags; from then on only the record counts.
TEST_F(PublishRecordTest, EarlierOutputsAreRecognisedOncePerFolder) {
    const QString earlier = TaggedMp4("News-Monday{TV}.mp4");
    const QString movie = TaggedMp4("Brazil{MO}.mp4");
    const QString untagged = Mp4("News-Tuesday{TV}.mp4");
    const QString unmarked = TaggedMp4("News Wednesday.mp4");
    const QString notMp4 = Output("News-Thursday{TV}.mp4");
    WriteFile(notMp4, "not a video");
    Engine().Rescan();

    TPublishRecord* record = Engine().PublishRecord();
    ASSERT_NE(record, nullptr);
    QStringList live = record->LiveOutputs();
    live.sort();
    EXPECT_EQ(live, QStringList({movie, earlier}));
    EXPECT_TRUE(Rig.LogLines.contains("2 videos made by an earlier Clipwagon found in " +
                                      Engine().OutputLibrary()->Path));

    TaggedMp4("News-Friday{TV}.mp4");  // arrives after the folder was recognised
    Engine().Rescan();
    EXPECT_EQ(record->LiveOutputs().size(), 2);
    EXPECT_EQ(Engine().FindShow("News")->InLibrary, 1);
}

// Trimming "News - Part 1" once removed the tracks of Parts 10 and 11 as well.
TEST_F(PublishRecordTest, TrimmingRemovesOnlyTheTrackOfTheDeletedFile) {
    const QString part1 = Published("News-Part 1{TV}.mp4");
    const QString part10 = Published("News-Part 10{TV}.mp4");
    const QString part11 = Published("News-Part 11{TV}.mp4");
    SetShow("News", 2);
    Engine().EditOptions().ManageEpisodes = true;

    Engine().TrimToQuotas();

    EXPECT_FALSE(QFile::exists(part1));
    EXPECT_FALSE(HasTrack(part1));
    EXPECT_TRUE(HasTrack(part10) && HasTrack(part11));
    EXPECT_TRUE(Rig.LogLines.contains("News - Part 1 removed from the media library"));
    EXPECT_FALSE(Engine().PublishRecord()->IsLive(part1));
}

// Deleting a recording took the track of its transcoded episode with it.
TEST_F(PublishRecordTest, DeletingARecordingLeavesItsEpisodeAndTrack) {
    TVideoSource* source = new TVideoSource;
    source->Name = "TV";
    source->Path = Rig.Home.MakeFolder("recordings");
    source->Enabled = true;
    Engine().AddSource(source);
    const QString recording = WriteFile(source->Path + "News-Part 1.mpg", "recording");
    const QString episode = Published("News-Part 1{TV}.mp4");
    Engine().Rescan();
    ASSERT_EQ(source->Count(), 1);

    DeleteVideoAfterAsking(Engine(), *source->GetVideo(0),
                           [this](const QString& question) { return Rig.Host.Confirm(question); });

    EXPECT_EQ(Rig.Host.Questions, QStringList({"Delete News - Part 1?\n\nThe file " + recording +
                                               " is deleted from the disk."}));
    EXPECT_FALSE(QFile::exists(recording));
    EXPECT_TRUE(QFile::exists(episode));
    EXPECT_TRUE(HasTrack(episode));
    EXPECT_TRUE(Engine().PublishRecord()->IsLive(episode));
}

// A library database SQLite cannot read is set aside with its journal, a new one is made, and the
// outputs are found again by their tags and re-added; the log and a message box name the file.
TEST_F(PublishRecordTest, ADamagedLibraryIsSetAsideAndRefilled) {
    struct Case {
        const char* what;
        std::function<void(const QString& file)> damage;
    };
    const Case cases[] = {
        {"garbage", [](const QString& file) { WriteFile(file, QByteArray(8192, 'x')); }},
        {"truncated",
         [](const QString& file) {
             QFile db(file);
             ASSERT_TRUE(db.open(QIODevice::ReadWrite));
             ASSERT_GT(db.size(), 4096);
             db.resize(db.size() - 2048);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TEngineRig rig;
        TEngine& engine = *rig.Engine;
        engine.SetMediaLibraryCreator(MediaLibraryCreator(engine.DataFolder()));
        const QString file = LibraryDatabaseFile(engine.DataFolder());
        const QString output = engine.OutputLibrary()->Path + "News-Monday{TV}.mp4";
        ASSERT_TRUE(MakeClip(output, 0.3, "64x48"));
        Mp4Tags::Write(output, tfComposer, "Clipwagon");
        {
            // Enough tracks that the database spans several pages.
            TMediaLibrary library(engine.DataFolder());
            library.LibraryPlaylist()->AddFile(output);
            TLibraryDatabase db(engine.DataFolder());
            for (int i = 0; i < 200; ++i) {
                TLibraryTrack track;
                track.Path = QString("/elsewhere/%1.mp4").arg(i);
                track.Description = QString(100, 'd');
                track.DateAdded = QDateTime::currentDateTimeUtc();
                db.Insert(track);
            }
        }
        QFile::remove(file + "-wal");
        QFile::remove(file + "-shm");
        c.damage(file);

        engine.Rescan();

        const QStringList aside =
            QDir(engine.DataFolder()).entryList({"library.db.damaged-*"}, QDir::Files);
        ASSERT_EQ(aside.size(), 1) << QDir(engine.DataFolder()).entryList().join(" ").toStdString();
        const QString asidePath = engine.DataFolder() + aside[0];
        ASSERT_EQ(rig.Host.Messages.size(), 1);
        EXPECT_TRUE(rig.Host.Messages[0].contains(asidePath)) << rig.Host.Messages[0].toStdString();
        EXPECT_TRUE(rig.LogLines.contains(rig.Host.Messages[0]))
            << rig.LogLines.join("\n").toStdString();
        ASSERT_NE(engine.PublishRecord(), nullptr);
        EXPECT_TRUE(engine.PublishRecord()->IsLive(output));
        EXPECT_NE(engine.OpenMediaLibrary()->LibraryPlaylist()->FileTrack(output), nullptr);
        EXPECT_TRUE(rig.LogLines.contains("1 video added to the new media library"));
    }
}
