// Publishing a finished video: only a complete MP4 of the recording's length, tagged before it
// gets its name, never over another file; the recording goes only after that. And every
// recording is made once, whatever its names, unless it changed.

#include <sys/mount.h>
#include <sys/stat.h>
#include <utime.h>

#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "engine/engine_snapshot.h"
#include "engine_fixture.h"
#include "medialibrary/media_library.h"
#include "publish/publish_record.h"
#include "settings/settings_store.h"

using namespace engine_test;

namespace {

const QByteArray CopyEncoder = "cp \"$2\" \"$3\"\n";
// The test clock goes no faster than real time, so that the stall watchdog does not stop an
// encoder that a busy machine keeps waiting.
constexpr qint64 RealTimeStepMs = 20;

class PublishingTest : public TEngineTest {
  protected:
    void SetUp() override {
        TEngineTest::SetUp();
        Clip = Home.Path() + "/clip.mp4";
        ASSERT_TRUE(MakeClip(Clip, 1.0, "160x120"));
    }

    // A source whose encoder is the script body, run as "script -i %IF% %OF%".
    TVideoSource* EncoderSource(const QByteArray& body, const QString& name = "TV") {
        return AddSource(name, WriteScript(name + "-encoder", body) + " -i %IF% %OF%");
    }
    // A recording that is a real one-second video, so that a copying encoder makes a real MP4.
    QString Record(const TVideoSource* source, const QString& name, const QString& clip = {}) {
        const QString path = source->Path + name;
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(clip.isEmpty() ? Clip : clip, path));
        return path;
    }
    // Runs jobs until the queue is empty and the engine idle.
    bool RunQueue() {
        Engine->SetTranscodingEnabled(true);
        return TickUntil([&] { return Engine->Queue()->Count() == 0 && Engine->State() == esIdle; },
                         RealTimeStepMs, 120000);
    }
    int JobsStarted() const { return Log.filter("Transcoding started: ").size(); }
    TPublishRecord& Record() { return *Engine->PublishRecord(); }
    bool Published(const QString& path) { return Record().IsLive(OutputKeyOf(path)); }
    static QString OutputKeyOf(const QString& path) { return TEngine::OutputKey(path); }

    QString Clip;
};

}  // namespace

// Whatever is wrong with the encoder's file, nothing is published, the recording stays although
// it was to be deleted, and the log says what was wrong.
TEST_F(PublishingTest, AnIncompleteOrShortOutputIsNeverPublished) {
    struct Case {
        const char* show;
        QByteArray encoder;
        QString reason;
    };
    const Case cases[] = {
        {"Cut", "head -c 3000 \"$2\" > \"$3\"\n",
         "the encoder's output is not a complete MP4 file"},
        {"Text", "printf 'not a video' > \"$3\"\n",
         "the encoder's output is not a complete MP4 file"},
        {"Short", "printf 'Duration: 00:00:30.00, start: 0.0\\n' >&2\n" + CopyEncoder,
         "the video plays 1.0 s of the recording's 30.0 s"},
    };
    QStringList recordings;
    for (const Case& c : cases) {
        TVideoSource* source = EncoderSource(c.encoder, c.show);
        source->Params.DeleteSourceAfterXcode = true;
        recordings << Record(source, QString(c.show) + "-Ep.mpg");
    }
    Engine->Rescan();
    ASSERT_EQ(Engine->Queue()->Count(), 3);
    Engine->SetTranscodingEnabled(true);
    ASSERT_TRUE(TickUntil([&] { return Log.filter("Transcoding failed: ").size() >= 3; },
                          RealTimeStepMs, 120000));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.show);
        EXPECT_TRUE(LogHas("Transcoding failed: " + QString(c.show) + " - Ep: " + c.reason))
            << Log.join("\n").toStdString();
    }
    for (const QString& recording : recordings) {
        EXPECT_TRUE(QFileInfo::exists(recording));
    }
    EXPECT_TRUE(Mp4Files().isEmpty());
    EXPECT_TRUE(QDir(Engine->PartialOutputFolder()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(Record().LiveOutputs().isEmpty());
    EXPECT_FALSE(LogHas("Transcoding finished successfully"));
}

// With the output folder on a nearly full file system, the show's artwork does not fit into the
// video: the tags are written before the video is published, so the failed save leaves no broken
// video in the folder, and the recording stays.
TEST_F(PublishingTest, TaggingOnAFullDiskPublishesNothingAndKeepsTheRecording) {
    const QString mountPoint = Home.MakeFolder("small-disk");
    if (mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "a small file system can not be mounted here (" << std::strerror(errno)
                     << "); this needs root";
    }
    struct TUnmount {
        QByteArray path;
        ~TUnmount() { umount2(path.constData(), MNT_DETACH); }
    } unmount{QFile::encodeName(mountPoint)};
    Engine->OutputLibrary()->Path = mountPoint;
    Engine->EditOptions().AddToMediaLibrary = true;
    Engine->SetMediaLibraryCreator(MediaLibraryCreator(Engine->DataFolder()));
    // Noise: a PNG that does not compress, larger than the whole file system.
    const QString artwork = Home.Path() + "/artwork.png";
    ASSERT_EQ(RunProgram("ffmpeg", {"-y", "-v", "error", "-f", "lavfi", "-i",
                                    "nullsrc=s=1024x1024,geq=random(1)*255:128:128", "-frames:v",
                                    "1", artwork}),
              0);
    ASSERT_GT(QFileInfo(artwork).size(), 1200 * 1024);
    WriteStrSetting(SectionPath(ShowsSection, "Evening News"), "AlbumArt", artwork);

    auto* source = new TVideoSource;
    source->Name = "SageTV";
    source->Path = Home.MakeFolder("recordings");
    source->Mask = "*.mpg";
    source->Enabled = true;
    source->Params.Codec = 1;
    source->Params.Quality = 0;
    source->Params.DeleteSourceAfterXcode = true;
    source->BuildEncodeCmd();
    Engine->AddSource(source);
    const QString recording = source->Path + "Evening News-Storm.mpg";
    ASSERT_TRUE(MakeClip(recording, 1.0));
    Engine->Rescan();
    ASSERT_EQ(Engine->Queue()->Count(), 1);
    Engine->SetTranscodingEnabled(true);
    ASSERT_TRUE(TickUntil([&] { return LogHas("Transcoding failed: "); }, RealTimeStepMs, 120000))
        << Log.join("\n").toStdString();

    EXPECT_TRUE(LogHas("Transcoding failed: Evening News - Storm: the tags could not be written") ||
                LogHas("Transcoding failed: Evening News - Storm: the tagged video is not"))
        << Log.join("\n").toStdString();
    EXPECT_TRUE(QFileInfo::exists(recording));
    EXPECT_TRUE(QDir(mountPoint).entryList({"*.mp4"}, QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(Engine->PartialOutputFolder()).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(LogHas("Evening News - Storm added to the media library"));
    EXPECT_TRUE(Record().LiveOutputs().isEmpty());
}

// A finished output is never replaced: a file that took the name while the job ran stays, and
// the new video gets the next free name. Outputs that are held open or read-only stay in the
// library and are not made again.
TEST_F(PublishingTest, PublishingNeverReplacesAFileAndOutputsStayInTheLibrary) {
    const QString theirs = Output + "Show-Ep{TV}.mp4";
    TVideoSource* source = EncoderSource("printf mine > '" + theirs.toUtf8() + "'\n" + CopyEncoder);
    Record(source, "Show-Ep.mpg");
    Engine->Rescan();
    ASSERT_TRUE(RunQueue());

    QFile file(theirs);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "mine");
    EXPECT_EQ(Mp4Files(), QStringList({"Show-Ep{TV} (2).mp4", "Show-Ep{TV}.mp4"}));
    EXPECT_TRUE(
        Log.contains("Show-Ep{TV}.mp4 exists already; the new video is named "
                     "Show-Ep{TV} (2).mp4"));
    EXPECT_TRUE(Published(Output + "Show-Ep{TV} (2).mp4"));
    EXPECT_FALSE(Published(theirs));

    // A player holds one output open for writing, another is read-only.
    TVideoSource* more = AddSource("More", WriteScript("copy", CopyEncoder) + " -i %IF% %OF%");
    Record(more, "Nova-Stars.mpg");
    Record(more, "Cosmos-Moon.mpg");
    Engine->Rescan();
    ASSERT_TRUE(RunQueue());
    const int started = JobsStarted();
    QFile held(Output + "Nova-Stars{TV}.mp4");
    ASSERT_TRUE(held.open(QIODevice::ReadWrite));
    ASSERT_TRUE(QFile::setPermissions(Output + "Cosmos-Moon{TV}.mp4", QFileDevice::ReadOwner));
    for (int i = 0; i < 3; ++i) {
        Engine->Rescan();
        ASSERT_TRUE(RunQueue());
    }
    EXPECT_EQ(JobsStarted(), started);
    QStringList listed;
    for (const auto& video : Engine->OutputLibrary()->Videos) {
        if (video->Published) {
            listed << video->GetBaseFileName();
        }
    }
    listed.sort();
    EXPECT_EQ(listed,
              QStringList({"Cosmos-Moon{TV}.mp4", "Nova-Stars{TV}.mp4", "Show-Ep{TV} (2).mp4"}));
}

// Names that do not read back from the output's file name as they were written, and the same
// recording seen again and again: each recording is transcoded once.
TEST_F(PublishingTest, EveryRecordingIsTranscodedOnceWhateverItsNames) {
    struct Case {
        const char* title;
        const char* episode;
        const char* epgId;
    };
    const Case cases[] = {
        {"Mr. Bean", "The Library", "EP1"},
        {"Dr. Who", "", "EP2"},
        {"Under_score", "A_B", "EP3"},
        {"Semi;colon", "x;y", "EP4"},
        {"Brace{d}", "Ep {1}", "EP5"},
        {" Blank ends ", " Pilot ", "EP6"},
        {"Double  blank", "Two  spaces", "EP7"},
        {"", "No title", "EP8"},
        {"Dotted", "", "EP.123.4"},
    };
    TVideoSource* source = EncoderSource(CopyEncoder);
    int n = 0;
    for (const Case& c : cases) {
        const QString name = QString("rec%1.mpg").arg(++n);
        Record(source, name);
        WriteFile(source->Path + name + ".xml",
                  QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sageShowInfo "
                          "version=\"1.3\"><showList><show epgId=\"%1\"><title>%2</title>"
                          "<episode>%3</episode><airing startTime=\"2007-03-15T20:00:00.00Z\" "
                          "duration=\"1800\"/></show></showList></sageShowInfo>\n")
                      .arg(c.epgId, c.title, c.episode)
                      .toUtf8());
    }
    Engine->Rescan();
    ASSERT_TRUE(RunQueue());
    for (int i = 0; i < 3; ++i) {
        Engine->Rescan();
        EXPECT_EQ(Engine->Queue()->Count(), 0);
        ASSERT_TRUE(RunQueue());
    }
    EXPECT_EQ(JobsStarted(), n) << Log.join("\n").toStdString();
    EXPECT_EQ(Record().LiveOutputs().size(), n);
}

// A recording that grew after its output was published (a recorder that appends and closes) is
// made again and replaces its own output, and nothing else.
TEST_F(PublishingTest, ARecordingThatGrewReplacesItsOwnOutput) {
    TVideoSource* source = EncoderSource(CopyEncoder);
    const QString recording = Record(source, "Show-Ep.mpg");
    Engine->Rescan();
    ASSERT_TRUE(RunQueue());
    const QString output = Output + "Show-Ep{TV}.mp4";
    ASSERT_TRUE(Published(output));
    const QString other = WriteFile(Output + "Show-Ep{TV} (2).mp4", "the user's");

    const QString longer = Home.Path() + "/longer.mp4";
    ASSERT_TRUE(MakeClip(longer, 2.0, "160x120"));
    Record(source, "Show-Ep.mpg", longer);
    const time_t quietSince = time(nullptr) - 600;
    const utimbuf times{quietSince, quietSince};
    ASSERT_EQ(utime(QFile::encodeName(recording).constData(), &times), 0);
    Engine->Rescan();
    ASSERT_EQ(Engine->Queue()->Count(), 1);
    ASSERT_TRUE(RunQueue());

    EXPECT_EQ(Mp4Files(), QStringList({"Show-Ep{TV} (2).mp4", "Show-Ep{TV}.mp4"}));
    EXPECT_EQ(QFileInfo(output).size(), QFileInfo(longer).size());
    QFile theirs(other);
    ASSERT_TRUE(theirs.open(QIODevice::ReadOnly));
    EXPECT_EQ(theirs.readAll(), "the user's");
    EXPECT_EQ(Record().LiveOutputs(), QList<QString>{OutputKeyOf(output)});
    EXPECT_TRUE(
        Log.contains("Show - Ep changed since it was transcoded; " + output + " is replaced"));
    Engine->Rescan();
    EXPECT_EQ(Engine->Queue()->Count(), 0);
}

// A published recording counts for its show at once: the show is trimmed to its quota and its
// feed written right after the job. None of it reads the recording folders again; they are read
// on the rescan schedule only.
TEST_F(PublishingTest, PublishingTrimsAndWritesTheFeedWithoutAFullRescan) {
    WriteIntSetting("Shows/Garden", "Quota", 1);
    WriteBoolSetting("Shows/Garden", "Podcasting", true);
    WriteBoolSetting("Shows/Other", "KeepAll", true);
    Engine->EditOptions().ManageEpisodes = true;
    Engine->EditOptions().FeedDomain = "example.org";
    const QString old = WriteVideo(Output + "Garden-Old{TV}.mp4");
    RecordPublished(old);
    QThread::msleep(20);  // the recordings are newer than the published episode
    TVideoSource* source = EncoderSource(CopyEncoder);
    for (const QString& name : {"Garden-New.mpg", "Other-A.mpg", "Other-B.mpg"}) {
        Record(source, name);
    }
    Engine->Rescan();
    ASSERT_EQ(Engine->Queue()->Count(), 3);
    const quint64 scans = TakeEngineSnapshot(*Engine).FullRescans;

    ASSERT_TRUE(RunQueue());

    EXPECT_EQ(JobsStarted(), 3);
    EXPECT_EQ(TakeEngineSnapshot(*Engine).FullRescans, scans);
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_EQ(Mp4Files(),
              QStringList({"Garden-New{TV}.mp4", "Other-A{TV}.mp4", "Other-B{TV}.mp4"}));
    QFile feed(Output + "Garden.xml");
    ASSERT_TRUE(feed.open(QIODevice::ReadOnly));
    const QByteArray items = feed.readAll();
    EXPECT_TRUE(items.contains("Garden-New"));
    EXPECT_FALSE(items.contains("Garden-Old"));
}

// At start, what an earlier run published but could not add to the media library gets its
// track. Recordings are deleted only through the journal, which knows whether the source asked
// for it when the recording was published: a source switched to deleting afterwards keeps the
// recordings published before.
TEST_F(PublishingTest, AtStartPublishedOutputsGetTheirTracksAndNoRecordingIsDeletedBehindTheJournal) {
    Engine->SetMediaLibraryCreator(MediaLibraryCreator(Engine->DataFolder()));
    Engine->EditOptions().AddToMediaLibrary = true;
    TVideoSource* deleting = EncoderSource(CopyEncoder, "TV");
    deleting->Params.DeleteSourceAfterXcode = true;
    TVideoSource* keeping = EncoderSource(CopyEncoder, "Keep");
    struct TCase {
        TVideoSource* Source;
        const char* Name;
        bool Broken;  // its output is no whole MP4 any more
    };
    const TCase cases[] = {
        {deleting, "Show-Done", false},
        {deleting, "Show-Broken", true},
        {keeping, "Show-Kept", false},
    };
    for (const TCase& c : cases) {
        const QString recording = Record(c.Source, QString(c.Name) + ".mpg");
        const QString output = WriteVideo(Output + c.Name + "{TV}.mp4");
        RecordPublished(output, recording);
        if (c.Broken) {
            ASSERT_TRUE(QFile::resize(output, QFileInfo(output).size() / 2));
        }
    }
    const QString own = WriteVideo(Output + "Holiday.mp4");  // the user's, never recorded

    Engine->FinishInterruptedPublishing();

    const auto playlist = Engine->OpenMediaLibrary()->LibraryPlaylist();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!c.Broken) {
            EXPECT_NE(playlist->FileTrack(Output + c.Name + "{TV}.mp4"), nullptr);
        }
        EXPECT_TRUE(QFileInfo::exists(c.Source->Path + c.Name + ".mpg"));
    }
    EXPECT_EQ(playlist->FileTrack(own), nullptr);
}
