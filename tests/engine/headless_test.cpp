// clipwagon --headless as a server runs it: prepared settings, recordings dropped into a source
// folder, and a stop by signal.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <algorithm>
#include <functional>

#include "feeds/feed_writer.h"
#include "medialibrary/media_library_store.h"
#include "process/slurm.h"
#include "publish/publish_file.h"
#include "recordings/video_source.h"
#include "settings/settings_store.h"
#include "support/slurm_cluster.h"
#include "support/test_support.h"

namespace {

class Headless : public ::testing::Test {
  protected:
    // One enabled source over Recordings/, rescanned at every step so that a dropped recording
    // is seen at once, with the given encoder command (the built one when empty).
    void Configure(const QString& encodeCmd = QString()) {
        Recordings = Home.MakeFolder("Recordings");
        Output = Home.MakeFolder("Videos");
        SaveSource("Recordings", Recordings, encodeCmd);
        WriteStrSetting("Options", "iPodVideoPath", Output);
        WriteIntSetting("Options", "ScanSourcesDelay", -1);
        WriteIntSetting("Options", "RecordingQuietSeconds", 0);
        SyncSettings();
    }

    // An enabled source of *.mpg files in folder, with encodeCmd or else the built command.
    static void SaveSource(const QString& name, const QString& folder,
                           const QString& encodeCmd = QString()) {
        TVideoSource source;
        source.Name = name;
        source.Path = folder;
        source.Mask = "*.mpg";
        source.Enabled = true;
        source.Params.Codec = 1;
        source.BuildEncodeCmd();
        if (!encodeCmd.isEmpty()) {
            source.Params.EncodeCmd = encodeCmd;
        }
        source.Save();
    }

    void Start() {
        Program.setProgram(CLIPWAGON_BINARY);
        Program.setArguments({"--headless"});
        Program.start();
        ASSERT_TRUE(Program.waitForStarted());
        ASSERT_TRUE(WaitFor([&] { return Stdout.contains("running without a window"); }))
            << Stdout.toStdString() << Stderr.toStdString() << "exit status "
            << Program.exitStatus() << ", exit code " << Program.exitCode();
    }

    // Polls the program's output until done() holds or 60 s have passed.
    bool WaitFor(const std::function<bool()>& done) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 60000) {
            Program.waitForReadyRead(200);
            Stdout += QString::fromLocal8Bit(Program.readAllStandardOutput());
            Stderr += QString::fromLocal8Bit(Program.readAllStandardError());
            if (done()) {
                return true;
            }
        }
        return false;
    }

    // Signals the program while it runs; never anything else (a process id of 0 would signal this
    // test's whole process group).
    void Signal(int signal) {
        if (Program.processId() > 0) {
            kill(static_cast<pid_t>(Program.processId()), signal);
        }
    }

    // Stops the program as a service manager does; true when it ended by itself with status 0.
    bool Terminate() {
        Signal(SIGTERM);
        const bool ended = Program.waitForFinished(30000);
        Stdout += QString::fromLocal8Bit(Program.readAllStandardOutput());
        Stderr += QString::fromLocal8Bit(Program.readAllStandardError());
        return ended && Program.exitStatus() == QProcess::NormalExit && Program.exitCode() == 0;
    }

    // A recording appears in the source folder in one step, as a recorder's move would do it.
    void Drop(const QString& name, double seconds) {
        const QString made = Home.Path() + "/" + name;
        ASSERT_TRUE(MakeClip(made, seconds));
        ASSERT_TRUE(QFile::rename(made, Recordings + name));
    }

    void TearDown() override {
        if (Program.state() != QProcess::NotRunning) {
            Program.kill();
            Program.waitForFinished();
        }
    }

    TTestHome Home;
    QString Recordings;
    QString Output;
    QProcess Program;
    QString Stdout;
    QString Stderr;
};

}  // namespace

TEST_F(Headless, TranscodesADroppedRecordingAndStopsOnSignal) {
    Configure();
    Start();
    // Its own temporary folder, only for this user, while it runs.
    const QDir runtime(Home.Path() + "/runtime");
    const QStringList own = runtime.entryList({"clipwagon-*"}, QDir::Dirs);
    ASSERT_EQ(own.size(), 1);
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(runtime.filePath(own[0])).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    Drop("Show-Pilot.mpg", 1);
    const QString mp4 = Output + "Show-Pilot{TV}.mp4";
    ASSERT_TRUE(WaitFor([&] { return Stdout.contains("Transcoding finished successfully"); }))
        << Stdout.toStdString() << Stderr.toStdString();
    EXPECT_GT(QFileInfo(mp4).size(), 0);
    // Logging is off in the settings; the log lines reach standard output all the same.
    EXPECT_TRUE(
        Stdout.contains("Transcoding started: ffmpeg -y -i \"" + Recordings + "Show-Pilot.mpg\""));
    EXPECT_FALSE(QFileInfo::exists(Home.Path() + "/data/Clipwagon/log.txt"));

    EXPECT_TRUE(Terminate()) << Stderr.toStdString();
    EXPECT_TRUE(runtime.entryList({"clipwagon-*"}, QDir::Dirs).isEmpty());
    OpenSettingsStore(Home.SettingsFile());
    EXPECT_EQ(ReadStrSetting("VideoSources/Recordings", "Path"), Recordings);
    EXPECT_TRUE(SettingExists("Options", "NoDuplicatesAllowed"));  // saved at the end
}

namespace {

// The show, season, episode and year a player reads from an MP4's tags.
struct TEpisodeTags {
    std::string Show;
    unsigned Season = 0;
    unsigned Episode = 0;
    std::string Year = "none";
};

TEpisodeTags ReadEpisodeTags(const QString& path) {
    TagLib::MP4::File file(QFile::encodeName(path).constData());
    TEpisodeTags tags;
    const TagLib::MP4::Tag* tag = file.isValid() ? file.tag() : nullptr;
    if (!tag) {
        return tags;
    }
    if (tag->contains("tvsh")) {
        tags.Show = tag->item("tvsh").toStringList().toString().to8Bit(true);
    }
    tags.Season = tag->contains("tvsn") ? tag->item("tvsn").toUInt() : 0;
    tags.Episode = tag->contains("tves") ? tag->item("tves").toUInt() : 0;
    if (tag->contains("\251day")) {
        tags.Year = tag->item("\251day").toStringList().toString().to8Bit(true);
    }
    return tags;
}

}  // namespace

// A Jellyfin-style tree: a folder per show and season, a .nfo beside a recording. The recordings
// come out as MP4s tagged with the show, season and episode of their .nfo or of their names in
// Plex's convention; the year is the episode's airing, else the show's year in brackets.
TEST_F(Headless, AJellyfinTreeWithNfoFilesGivesTaggedEpisodes) {
    Configure();
    TVideoSource source;
    source.Name = "Recordings";
    source.Load();
    source.Mask = "*.ts;*.mkv";
    source.IncludeSubfolders = true;
    source.Recorder = "Jellyfin/Emby";
    source.Save();
    WriteBoolSetting("Options", "AddVideosToiTunes", true);
    SyncSettings();

    const QString season = "The Show (2019)/Season 01/";
    QDir().mkpath(Recordings + season);
    WriteFile(Recordings + season + "The Show S01E02 Pilot.nfo",
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><episodedetails><title>Pilot</title>"
              "<showtitle>The Show</showtitle><season>1</season><episode>2</episode>"
              "<plot>It begins.</plot><aired>2026-12-13</aired></episodedetails>");
    Drop("The Show S01E02 Pilot.ts", 1);
    ASSERT_TRUE(QFile::rename(Recordings + "The Show S01E02 Pilot.ts",
                              Recordings + season + "The Show S01E02 Pilot.ts"));
    const QString other = "Other Show (2019)/Season 02/";
    QDir().mkpath(Recordings + other);
    Drop("Other Show (2019) - S02E05 - Arrival.ts", 1);
    ASSERT_TRUE(QFile::rename(Recordings + "Other Show (2019) - S02E05 - Arrival.ts",
                              Recordings + other + "Other Show (2019) - S02E05 - Arrival.ts"));
    Start();

    const QString mp4 = Output + "The Show-S01E02 Pilot{TV}.mp4";
    const QString otherMp4 = Output + "Other Show-S02E05 Arrival{TV}.mp4";
    TEpisodeTags tags;
    TEpisodeTags otherTags;
    EXPECT_TRUE(WaitFor([&] {
        tags = ReadEpisodeTags(mp4);
        otherTags = ReadEpisodeTags(otherMp4);
        return tags.Episode != 0 && otherTags.Episode != 0;
    })) << Stdout.toStdString()
        << Stderr.toStdString();
    EXPECT_EQ(tags.Show, "The Show");
    EXPECT_EQ(tags.Season, 1u);
    EXPECT_EQ(tags.Episode, 2u);
    EXPECT_EQ(tags.Year, "2026");
    EXPECT_EQ(otherTags.Show, "Other Show");
    EXPECT_EQ(otherTags.Season, 2u);
    EXPECT_EQ(otherTags.Episode, 5u);
    EXPECT_EQ(otherTags.Year, "2019");
    EXPECT_TRUE(Terminate()) << Stderr.toStdString();
}

TEST_F(Headless, ASignalDuringAJobAbortsItAndRemovesThePartialFile) {
    const QString encoder = WriteFile(Home.Path() + "/bin/slow-encoder",
                                      "#!/bin/sh\nprintf partial > \"$2\"\nexec sleep 60\n");
    QFile::setPermissions(encoder, QFile::permissions(encoder) | QFileDevice::ExeOwner);
    Configure(encoder + " %IF% %OF%");
    WriteFile(Home.Path() + "/Recordings/Show-Pilot.mpg", "recording");
    Start();
    const QString partial = Output + ".clipwagon-partial/Show-Pilot{TV}.mp4";
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(partial); })) << Stdout.toStdString();

    EXPECT_TRUE(Terminate()) << Stderr.toStdString();
    EXPECT_TRUE(Stdout.contains("Transcoding aborted")) << Stdout.toStdString();
    EXPECT_FALSE(QFileInfo::exists(partial));
    EXPECT_TRUE(QFileInfo::exists(Recordings + "Show-Pilot.mpg"));
}

// Nobody sees an encoder output page here: a failure is logged with the encoder's last words.
TEST_F(Headless, AFailureIsLoggedWithTheEncodersLastLines) {
    Configure();
    WriteFile(Home.Path() + "/Recordings/Show-Pilot.mpg", "not a video");
    Start();
    ASSERT_TRUE(WaitFor([&] {
        return Stdout.contains("Encoder output: " + Recordings +
                               "Show-Pilot.mpg: Invalid data found when processing input");
    })) << Stdout.toStdString();
    EXPECT_TRUE(Stdout.contains(
        "Transcoding failed: Show - Pilot: Invalid data found when processing input"));
    EXPECT_TRUE(Terminate());
}

// Clipwagon killed outright while its job runs on Slurm leaves no job behind: srun gets SIGTERM
// when Clipwagon dies, and cancels its job.
TEST_F(Headless, KilledWhileAJobRunsOnSlurmLeavesNoJob) {
    if (const QString why = TSlurmCluster::Unavailable(); !why.isEmpty()) {
        GTEST_SKIP() << why.toStdString();
    }
    TSlurmCluster cluster;
    QString error;
    ASSERT_TRUE(cluster.Start(&error)) << error.toStdString();
    const QString encoder = WriteFile(Home.Path() + "/bin/slow-encoder",
                                      "#!/bin/sh\nprintf partial > \"$2\"\nexec sleep 600\n");
    QFile::setPermissions(encoder, QFile::permissions(encoder) | QFileDevice::ExeOwner);
    Configure(encoder + " %IF% %OF%");
    WriteStrSetting("Options", "JobRunner", "slurm");
    SyncSettings();
    WriteFile(Recordings + "Show-Pilot.mpg", "recording");
    Start();
    const QString name = Slurm::JobName(Recordings + "Show-Pilot.mpg");
    ASSERT_TRUE(WaitFor([&] { return cluster.Jobs().filter(name + "|RUNNING|").size() == 1; }))
        << Stdout.toStdString() << cluster.Logs().toStdString();

    Signal(SIGKILL);
    Program.waitForFinished(30000);
    QElapsedTimer timer;
    timer.start();
    while (!cluster.Jobs().isEmpty() && timer.elapsed() < 60000) {
        QThread::msleep(200);
    }
    EXPECT_TRUE(cluster.Jobs().isEmpty())
        << cluster.Jobs().join('\n').toStdString() << cluster.Logs().toStdString();
}

namespace {

// Killed outright while publishing, as a power cut or the OOM killer would.
class HeadlessPublishing : public Headless {
  protected:
    // A source that deletes its recordings once published, the media library and a podcast.
    void ConfigurePublishing() {
        Configure();
        TVideoSource source;
        source.Name = "Recordings";
        source.Load();
        source.Params.DeleteSourceAfterXcode = true;
        source.Save();
        WriteBoolSetting("Options", "AddVideosToiTunes", true);
        WriteBoolSetting("Shows/Show", "KeepAll", true);
        WriteBoolSetting("Shows/Show", "Podcasting", true);
        WriteStrSetting(PodcastOptionsSection, "FeedWWWDomain", "example.org");
        SyncSettings();
    }

    // Runs a query on library.db and returns its first value.
    QVariant LibraryValue(const QString& sql) {
        TLibraryDatabase database(Home.Path() + "/data/Clipwagon/");
        QSqlQuery query(QSqlDatabase::database(database.ConnectionName()));
        return query.exec(sql) && query.next() ? query.value(0) : QVariant();
    }
};

// At one step of publishing; the step is the test hook's name for it.
class HeadlessKilledWhilePublishing : public HeadlessPublishing,
                                      public ::testing::WithParamInterface<const char*> {};

}  // namespace

TEST_P(HeadlessKilledWhilePublishing, TheNextStartFinishesThePublishOnce) {
    ConfigurePublishing();
    const QString recording = Recordings + "Show-Pilot.mpg";
    Drop("Show-Pilot.mpg", 1);
    QProcessEnvironment killing = QProcessEnvironment::systemEnvironment();
    killing.insert("CLIPWAGON_TEST_KILL_AT", GetParam());
    Program.setProcessEnvironment(killing);
    Start();
    ASSERT_TRUE(Program.waitForFinished(60000)) << Stdout.toStdString();
    ASSERT_EQ(Program.exitStatus(), QProcess::CrashExit);

    Program.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    Stdout.clear();
    Start();
    const QString mp4 = Output + "Show-Pilot{TV}.mp4";
    QByteArray feed;
    EXPECT_TRUE(WaitFor([&] {
        QFile file(Output + "Show.xml");
        feed = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        return !QFileInfo::exists(recording) && feed.contains("Show-Pilot");
    })) << Stdout.toStdString();
    EXPECT_TRUE(Terminate()) << Stderr.toStdString();

    EXPECT_EQ(QDir(Output).entryList({"*.mp4"}, QDir::Files), QStringList{"Show-Pilot{TV}.mp4"});
    EXPECT_TRUE(CheckMp4(mp4).Complete);
    EXPECT_TRUE(QDir(Output + ".clipwagon-partial").isEmpty());
    EXPECT_EQ(LibraryValue("SELECT COUNT(*) FROM published WHERE removed = 0").toInt(), 1);
    EXPECT_EQ(LibraryValue("SELECT output_path FROM published WHERE removed = 0").toString(), mp4);
    EXPECT_EQ(LibraryValue("SELECT COUNT(*) FROM tracks").toInt(), 1);
    EXPECT_EQ(LibraryValue("SELECT path FROM tracks").toString(), mp4);
    EXPECT_EQ(LibraryValue("SELECT COUNT(*) FROM publish_journal").toInt(), 0);
    EXPECT_EQ(LibraryValue("PRAGMA integrity_check").toString(), "ok");
}

INSTANTIATE_TEST_SUITE_P(EachStep, HeadlessKilledWhilePublishing,
                         ::testing::Values("intent", "renamed", "recorded", "tracked", "deleted"));

namespace {

// Killed at random moments of a run of several recordings, and started again each time.
class HeadlessKilledAtRandom : public HeadlessPublishing {
  protected:
    // Two sources: Recordings deletes its recordings once published, Kept keeps them.
    void ConfigureTwoSources() {
        ConfigurePublishing();
        Kept = Home.MakeFolder("Kept");
        SaveSource("Kept", Kept);
        WriteIntSetting("Options", "MaxParallelJobs", 2);
        // At idle priority the encoders of a machine busy with other work would hardly run
        // before the next kill.
        WriteIntSetting("Options", "FFMPEGThreadPriority", 1);
        WriteBoolSetting("Shows/Other", "KeepAll", true);
        SyncSettings();
        for (const char* name : {"Show-One.mpg", "Show-Two.mpg", "Show-Three.mpg"}) {
            Drop(name, 1);
            Deleting << name;
        }
        for (const char* name : {"Other-Four.mpg", "Other-Five.mpg"}) {
            Drop(name, 1);
            ASSERT_TRUE(QFile::rename(Recordings + name, Kept + name));
            Keeping << name;
        }
    }

    static QString Mp4Of(const QString& recording) {
        return QFileInfo(recording).completeBaseName() + "{TV}.mp4";
    }

    QStringList Mp4s() const { return QDir(Output).entryList({"*.mp4"}, QDir::Files, QDir::Name); }

    // The processes whose command line names a file of this test: the program's children.
    QStringList ChildrenLeft() const {
        QStringList left;
        for (const QString& pid : QDir("/proc").entryList({"[0-9]*"}, QDir::Dirs)) {
            QFile cmdline("/proc/" + pid + "/cmdline");
            if (cmdline.open(QIODevice::ReadOnly) &&
                cmdline.readAll().contains(Home.Path().toLocal8Bit())) {
                left << pid;
            }
        }
        return left;
    }

    // What holds at any moment, a kill included.
    void ExpectNothingLost() {
        for (const QString& mp4 : Mp4s()) {
            EXPECT_TRUE(CheckMp4(Output + mp4).Complete) << mp4.toStdString();
        }
        for (const QString& name : Deleting) {
            if (!QFileInfo::exists(Recordings + name)) {
                EXPECT_TRUE(CheckMp4(Output + Mp4Of(name)).Complete)
                    << name.toStdString() << " was deleted without its video";
            }
        }
        QElapsedTimer timer;
        timer.start();
        while (!ChildrenLeft().isEmpty() && timer.elapsed() < 10000) {
            QThread::msleep(100);
        }
        EXPECT_EQ(ChildrenLeft(), QStringList());
    }

    QString Kept;
    QStringList Deleting;
    QStringList Keeping;
};

}  // namespace

// However unlucky the moment of a kill (encoding, tagging, the rename, the library's writes, the
// deletion), nothing is lost or blamed, and the run after the last kill finishes every recording
// once. CLIPWAGON_KILL_ROUNDS and CLIPWAGON_KILL_SEED repeat it longer or exactly
// (tests/engine/kill_soak.sh).
TEST_F(HeadlessKilledAtRandom, NothingIsLostAndEveryRecordingIsPublishedOnce) {
    ConfigureTwoSources();
    const int rounds = qEnvironmentVariableIsSet("CLIPWAGON_KILL_ROUNDS")
                           ? qEnvironmentVariableIntValue("CLIPWAGON_KILL_ROUNDS")
                           : 4;
    const quint32 seed = qEnvironmentVariableIsSet("CLIPWAGON_KILL_SEED")
                             ? quint32(qEnvironmentVariableIntValue("CLIPWAGON_KILL_SEED"))
                             : QRandomGenerator::global()->generate();
    SCOPED_TRACE("CLIPWAGON_KILL_SEED=" + std::to_string(seed));
    QRandomGenerator random(seed);
    QString history;
    for (int round = 0; round < rounds; ++round) {
        Stdout.clear();
        Start();
        if (HasFatalFailure()) {
            return;
        }
        const int killAfterMs = random.bounded(6000);
        QElapsedTimer timer;
        timer.start();
        WaitFor([&] { return timer.elapsed() >= killAfterMs; });
        Signal(SIGKILL);
        ASSERT_TRUE(Program.waitForFinished(30000));
        history += QString("--- round %1, killed after %2 ms\n").arg(round).arg(killAfterMs) +
                   Stdout + QString::fromLocal8Bit(Program.readAllStandardOutput());
        SCOPED_TRACE(history.toStdString());
        ExpectNothingLost();
        if (HasFailure()) {
            return;
        }
    }

    Stdout.clear();
    Start();
    QStringList expected;
    for (const QString& name : Deleting + Keeping) {
        expected << Mp4Of(name);
    }
    expected.sort();
    EXPECT_TRUE(WaitFor([&] {
        return Mp4s() == expected &&
               std::none_of(Deleting.begin(), Deleting.end(), [&](const QString& name) {
                   return QFileInfo::exists(Recordings + name);
               });
    })) << history.toStdString()
        << Stdout.toStdString();
    EXPECT_TRUE(Terminate()) << Stderr.toStdString();
    SCOPED_TRACE(history.toStdString() + Stdout.toStdString());

    ExpectNothingLost();
    for (const QString& name : Keeping) {
        EXPECT_TRUE(QFileInfo::exists(Kept + name)) << name.toStdString();
    }
    EXPECT_EQ(LibraryValue("SELECT COUNT(*) FROM published WHERE removed = 0").toInt(),
              expected.size());
    EXPECT_EQ(
        LibraryValue("SELECT COUNT(DISTINCT output_path) FROM published WHERE removed = 0").toInt(),
        expected.size());
    EXPECT_EQ(LibraryValue("SELECT COUNT(*) FROM tracks").toInt(), expected.size());
    EXPECT_EQ(LibraryValue("SELECT COUNT(*) FROM publish_journal").toInt(), 0);
    EXPECT_EQ(LibraryValue("PRAGMA integrity_check").toString(), "ok");
    EXPECT_TRUE(QDir(Output + ".clipwagon-partial").isEmpty());
    EXPECT_TRUE(QDir(Home.Path() + "/runtime").entryList({"clipwagon-*"}, QDir::Dirs).isEmpty());
    // No recording was blamed for a kill, and the record of failures is whole.
    QFile failed(Home.Path() + "/data/Clipwagon/failed.json");
    if (failed.open(QIODevice::ReadOnly)) {
        QJsonParseError error;
        const QJsonDocument record = QJsonDocument::fromJson(failed.readAll(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        EXPECT_TRUE(record.object()["videos"].toArray().isEmpty()) << record.toJson().toStdString();
    }
    const QSettings ini(Home.SettingsFile(), QSettings::IniFormat);
    EXPECT_EQ(ini.value("VideoSources/Recordings/Path").toString(), Recordings);
    EXPECT_EQ(ini.value("VideoSources/Kept/Path").toString(), Kept);
}
