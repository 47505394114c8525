#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <memory>

#include "recordings/recording_test_support.h"
#include "recordings/file_readiness.h"
#include "recordings/video_source.h"
#include "support/test_support.h"

namespace {

QSet<QString> ListedNames(const TVideoSource& source) {
    QSet<QString> names;
    for (int i = 0; i < source.Count(); ++i) {
        names.insert(source.GetVideo(i)->GetBaseFileName());
    }
    return names;
}

QString SparseFile(const QString& path, qint64 bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.resize(bytes);
    }
    return path;
}

}  // namespace

struct MaskCase {
    const char* name;
    const char* mask;
    bool matches;
};

class MaskMatching : public testing::TestWithParam<MaskCase> {};

TEST_P(MaskMatching, MatchesAsWindowsDoes) {
    const MaskCase& c = GetParam();
    EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches) << c.name << " ~ " << c.mask;
}

INSTANTIATE_TEST_SUITE_P(
    Masks, MaskMatching,
    testing::Values(MaskCase{"Show-Ep.mpg", "*.mpg", true}, MaskCase{"Show-Ep.MPG", "*.mpg", true},
                    MaskCase{"show-ep.mpg", "*.MPG", true}, MaskCase{"Show.mpeg", "*.mpg", false},
                    MaskCase{"Show.mpg.part", "*.mpg", false}, MaskCase{"mpg", "*.mpg", false},
                    MaskCase{"a.b.c", "*.*", true}, MaskCase{"README", "*.*", true},
                    MaskCase{"README", "*.", true}, MaskCase{"a.txt", "*.", false},
                    MaskCase{"Foo", "FOO.*", true}, MaskCase{"foo.Ts", "FOO.*", true},
                    MaskCase{"a.mpg", "?.mpg", true}, MaskCase{"ab.mpg", "?.mpg", false},
                    MaskCase{"News-Late.ts", "news-*.TS", true}, MaskCase{"anything", "*", true},
                    MaskCase{"aXbXc", "*a*b*c", true}, MaskCase{"abca", "*a*b*c", false},
                    MaskCase{"x", "", false}));

TEST(FileExtensions, TxtDbAndDocAreNeverVideos) {
    for (const char* name : {"a.txt", "a.TXT", "a.Db", "a.doc", "a.DOC"}) {
        EXPECT_FALSE(IsAcceptedFileExt(name)) << name;
    }
    for (const char* name : {"a.xml", "a.mpg", "a.txt.mpg", "txt", "a.docx"}) {
        EXPECT_TRUE(IsAcceptedFileExt(name)) << name;
    }
}

class ScanTest : public testing::Test {
  protected:
    void SetUp() override {
        FSource.Path = FHome.MakeFolder("recordings");
        FSource.Mask = "*.*";
        FSource.VideoType = 0;
        FSource.Kind = vkSource;
        FSource.QuietSeconds = 0;  // files written by the test are finished at once
    }
    QString Recording(const QString& name, const QByteArray& content = "x") {
        return WriteFile(FSource.Path + name, content);
    }
    // Scans every tenth of a second until a file is listed, for 30 s at most.
    void ScanUntilSomethingIsFound() {
        QElapsedTimer waited;
        waited.start();
        while (FSource.Count() == 0 && waited.elapsed() < 30000) {
            QThread::msleep(100);
            FSource.Scan();
        }
    }
    TTestHome FHome;
    TVideoSource FSource;
};

TEST_F(ScanTest, ListsEveryAcceptedNonEmptyFileOnce) {
    FSource.Params.Codec = 1;
    Recording("Show-Ep-1-2.mpg", "x");
    Recording("Show-Ep-1-2.mpg.xml", "this sidecar is not XML");
    Recording("Empty-Ep.mpg", "");
    Recording("notes.TXT");
    Recording("thumbs.Db");
    Recording("readme.doc");
    QDir().mkpath(FSource.Path + "Folder-Like.mpg");
    Recording("Folder-Like.mpg/Inner-Ep.mpg");

    FSource.Scan();
    EXPECT_EQ(ListedNames(FSource), (QSet<QString>{"Show-Ep-1-2.mpg", "Show-Ep-1-2.mpg.xml"}));
    for (int i = 0; i < FSource.Count(); ++i) {
        const TVideo* video = FSource.GetVideo(i);
        // A sidecar that is not XML: the names come from the file name.
        EXPECT_EQ(video->ShowName, "Show");
        EXPECT_EQ(video->EpisodeName, "Ep");
        EXPECT_EQ(video->FileName, FSource.Path + video->GetBaseFileName());
        EXPECT_EQ(video->Kind, vkSource);
        EXPECT_EQ(video->Params.Codec, 1);
    }
    // One byte in units of 1032 x 1032 bytes.
    const int oneByte = FSource.GetVideo(0)->FileName.endsWith(".mpg") ? 0 : 1;
    EXPECT_DOUBLE_EQ(FSource.GetVideo(oneByte)->SizeMB, 1 / 1065024.0);

    // Nothing of an earlier scan stays.
    QFile::remove(FSource.Path + "Show-Ep-1-2.mpg.xml");
    FSource.Scan();
    EXPECT_EQ(ListedNames(FSource), QSet<QString>{"Show-Ep-1-2.mpg"});
}

TEST_F(ScanTest, MaskIsMatchedInEitherLetterCase) {
    for (const char* name : {"A-1.MPG", "b-2.mpg", "c-3.Mpg", "d-4.mpeg", "e-5.mpg.txt"}) {
        Recording(name);
    }
    const QSet<QString> expected{"A-1.MPG", "b-2.mpg", "c-3.Mpg"};
    for (const char* mask : {"*.mpg", "*.MPG"}) {
        FSource.Mask = mask;
        FSource.Scan();
        EXPECT_EQ(ListedNames(FSource), expected) << mask;
    }
    FSource.Mask = "";
    FSource.Scan();
    EXPECT_EQ(FSource.Count(), 0);
}

TEST_F(ScanTest, StripsControlAndReservedCharactersFromNames) {
    FSource.Mask = "*.mpg";
    const QString recording = "Fallback-Name.mpg";
    Recording(recording);
    Recording(recording + ".xml",
              "<?xml version=\"1.0\"?><sageShowInfo><showList><show epgId=\"E1\">"
              "<title>Law: Order\n</title><episode>Pilot\t- Part 1</episode>"
              "</show></showList></sageShowInfo>");
    FSource.Scan();
    ASSERT_EQ(FSource.Count(), 1);
    EXPECT_EQ(FSource.GetVideo(0)->ShowName, "Law Order");
    EXPECT_EQ(FSource.GetVideo(0)->EpisodeName, "Pilot Part 1");
}

namespace {

// Sets a file's last-write time the given number of seconds back.
void Backdate(const QString& path, int seconds) {
    const time_t then = time(nullptr) - seconds;
    const utimbuf times{then, then};
    ASSERT_EQ(utime(QFile::encodeName(path).constData(), &times), 0);
}

}  // namespace

// Whether a recording is finished: nobody has it open for writing, and it has been left alone
// for the quiet time. Readers (a preview, a backup) and a read-only mode do not matter. A scan
// lists a recording by its times alone; the writers are asked when its job is about to start.
struct ReadinessCase {
    const char* what;
    int quietSeconds;
    int ageSeconds;  // how long ago it was last written
    int holder;      // 0 none, 1 a reader, 2 a writer
    mode_t mode;
    bool ready;
};

class Readiness : public ScanTest, public testing::WithParamInterface<ReadinessCase> {};

TEST_P(Readiness, OfARecording) {
    const ReadinessCase& c = GetParam();
    FSource.QuietSeconds = c.quietSeconds;
    const QString path = Recording("Show-Recording-1-2.mpg", "recorded");
    Recording("Show-Finished-1-2.mpg");
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), c.mode), 0);
    Backdate(path, c.ageSeconds);
    Backdate(FSource.Path + "Show-Finished-1-2.mpg", 3600);
    std::unique_ptr<TFileHolder> holder;
    if (c.holder != 0) {
        holder = std::make_unique<TFileHolder>(path, c.holder == 2);
        ASSERT_TRUE(holder->Holding());
    }

    EXPECT_EQ(FileIsReady(path, c.quietSeconds), c.ready);
    FSource.Scan();
    QSet<QString> expected{"Show-Finished-1-2.mpg"};
    if (c.ageSeconds >= c.quietSeconds) {
        expected.insert("Show-Recording-1-2.mpg");
    }
    EXPECT_EQ(ListedNames(FSource), expected);

    // Whatever held it, the recording is taken once it is closed and left alone.
    holder.reset();
    Backdate(path, c.quietSeconds + 1);
    FSource.Scan();
    EXPECT_EQ(FSource.Count(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, Readiness,
    testing::Values(ReadinessCase{"closed_and_quiet", 30, 31, 0, 0644, true},
                    ReadinessCase{"written_just_now", 30, 0, 0, 0644, false},
                    ReadinessCase{"written_within_the_quiet_time", 30, 20, 0, 0644, false},
                    ReadinessCase{"held_by_a_writer", 30, 3600, 2, 0644, false},
                    ReadinessCase{"held_by_a_reader", 30, 3600, 1, 0644, true},
                    ReadinessCase{"read_only", 30, 3600, 0, 0444, true},
                    ReadinessCase{"read_only_and_read", 30, 3600, 1, 0444, true},
                    ReadinessCase{"no_quiet_time", 0, 0, 0, 0644, true}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(ScanTest, MissingFilesAndFoldersAreNeverReady) {
    EXPECT_FALSE(FileIsReady(FSource.Path + "Missing-File.mpg", 0));
    EXPECT_FALSE(FileIsReady(FSource.Path, 0));
}

// A recorder that opens, appends and closes for every piece keeps no descriptor between pieces;
// only the quiet time tells that it is not done.
TEST_F(ScanTest, ARecorderThatAppendsAndClosesIsWaitedFor) {
    FSource.QuietSeconds = 1;
    const QString path = Recording("Show-Appended-1-2.mpg", "first piece");
    const QByteArray name = QFile::encodeName(path);
    int stop[2];
    ASSERT_EQ(pipe(stop), 0);
    const pid_t recorder = fork();
    if (recorder == 0) {
        close(stop[1]);
        fcntl(stop[0], F_SETFL, O_NONBLOCK);
        char byte;
        while (read(stop[0], &byte, 1) != 0) {  // until the test closes its end
            const int fd = open(name.constData(), O_WRONLY | O_APPEND);
            (void)!write(fd, "piece", 5);
            close(fd);
            usleep(50000);
        }
        _exit(0);
    }
    close(stop[0]);
    for (int scan = 0; scan < 5; ++scan) {
        FSource.Scan();
        EXPECT_EQ(FSource.Count(), 0) << "scan " << scan;
        QThread::msleep(300);
    }
    close(stop[1]);
    waitpid(recorder, nullptr, 0);

    ScanUntilSomethingIsFound();
    EXPECT_EQ(FSource.Count(), 1);
}

// A file whose last-write time lies ahead of the clock (a recorder or a share with a clock that
// is off) is taken once the scans have seen it unchanged for the quiet time.
TEST_F(ScanTest, AFileFromTheFutureIsTakenOnceSeenStill) {
    FSource.QuietSeconds = 1;
    const QString path = Recording("Show-Ahead-1-2.mpg");
    Backdate(path, -3600);
    FSource.Scan();
    EXPECT_EQ(FSource.Count(), 0);
    ScanUntilSomethingIsFound();
    EXPECT_EQ(FSource.Count(), 1);
}

// Where the kernel refuses the lease (a file of another user; network and FUSE file systems), a
// file counts as ready once nobody wrote to it for a minute. Probed as an unprivileged user on a
// file of root's that this user may read but not write, as a recorder's own files are.
TEST_F(ScanTest, WithoutLeasesAFileIsReadyAfterAQuietMinute) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to hand the probe to another user";
    }
    ASSERT_EQ(chmod(QFile::encodeName(FHome.Path()).constData(), 0755), 0);
    ASSERT_EQ(chmod(QFile::encodeName(FSource.Path).constData(), 0755), 0);
    const QString fresh = Recording("Show-Fresh-1-2.mpg");
    const QString quietForHalf = Recording("Show-Half-1-2.mpg");
    const QString quiet = Recording("Show-Quiet-1-2.mpg");
    for (const QString& path : {fresh, quietForHalf, quiet}) {
        ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0644), 0);
    }
    Backdate(quietForHalf, 40);
    Backdate(quiet, 120);

    auto readyForNobody = [](const QString& path) {
        const pid_t child = fork();
        if (child == 0) {
            const bool dropped = setgid(65534) == 0 && setuid(65534) == 0;
            _exit(!dropped ? 2 : FileIsReady(path, 30) ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(readyForNobody(fresh), 1);
    EXPECT_EQ(readyForNobody(quietForHalf), 1);
    EXPECT_EQ(readyForNobody(quiet), 0);
}

TEST_F(ScanTest, FollowsLinksToFilesButNotToFolders) {
    const QString elsewhere = FHome.MakeFolder("elsewhere");
    WriteFile(elsewhere + "Real-Ep.mpg", "x");
    WriteFile(elsewhere + "inner/Inner-Ep.mpg", "x");
    ASSERT_TRUE(QFile::link(elsewhere + "Real-Ep.mpg", FSource.Path + "Linked-Ep.mpg"));
    ASSERT_TRUE(QFile::link(elsewhere + "inner", FSource.Path + "Folder-Link.mpg"));
    ASSERT_TRUE(QFile::link(elsewhere + "gone.mpg", FSource.Path + "Broken-Link.mpg"));

    FSource.Scan();
    ASSERT_EQ(ListedNames(FSource), QSet<QString>{"Linked-Ep.mpg"});
    EXPECT_EQ(FSource.GetVideo(0)->FileName, FSource.Path + "Linked-Ep.mpg");
    EXPECT_EQ(FSource.GetVideo(0)->ShowName, "Linked");
}

// Recorders that keep a folder per show and season: with "Include subfolders" every folder below
// is scanned, except hidden ones and the output folder, and a link that leads back up is entered
// once only.
TEST_F(ScanTest, SubfoldersAreScannedWhenAskedForOnlyOnceAndNeverHiddenOrTheOutput) {
    FSource.Mask = "*.ts;*.mkv";
    Recording("Top S01E01.ts");
    Recording("The Show/Season 01/The Show S01E02 Pilot.ts");
    Recording("The Show/Season 01/The Show S01E03.mkv");
    Recording(".hidden/Secret S01E01.ts");
    Recording("The Show/.grab/Part S01E01.ts");
    Recording("iPodVideos/Output S01E01.ts");
    FSource.ExcludedFolder = FSource.Path + "iPodVideos/";
    const QString elsewhere = FHome.MakeFolder("elsewhere");
    WriteFile(elsewhere + "Far S01E01.ts", "x");
    ASSERT_TRUE(QFile::link(elsewhere, FSource.Path + "Linked"));
    ASSERT_TRUE(QFile::link("../..", FSource.Path + "The Show/Season 01/Loop"));
    ASSERT_TRUE(QFile::link(FSource.Path, FSource.Path + "The Show/Back To Top"));

    FSource.Scan();
    EXPECT_EQ(ListedNames(FSource), QSet<QString>{"Top S01E01.ts"});

    FSource.IncludeSubfolders = true;
    for (int scan = 0; scan < 2; ++scan) {  // the second from the cache
        FSource.Scan();
        QStringList paths;
        for (const auto& video : FSource.Videos) {
            paths << video->FileName.mid(FSource.Path.size());
        }
        paths.sort();
        EXPECT_EQ(paths, QStringList({"Linked/Far S01E01.ts",
                                      "The Show/Season 01/The Show S01E02 Pilot.ts",
                                      "The Show/Season 01/The Show S01E03.mkv", "Top S01E01.ts"}))
            << paths.join(", ").toStdString();
    }
    const auto pilot = std::find_if(FSource.Videos.begin(), FSource.Videos.end(),
                                    [](auto& v) { return v->FileName.endsWith("Pilot.ts"); });
    ASSERT_NE(pilot, FSource.Videos.end());
    EXPECT_EQ((*pilot)->ShowName, "The Show");
    EXPECT_EQ((*pilot)->EpisodeName, "S01E02 Pilot");
}

// A .nfo beside a recording in a subfolder is that recording's sidecar; a changed .nfo is read
// again, an unchanged one is not.
TEST_F(ScanTest, AnNfoSidecarIsReadOnceWhileUnchanged) {
    FSource.Mask = "*.ts";
    FSource.IncludeSubfolders = true;
    Recording("Show/Show S01E02.ts");
    const QString nfo =
        Recording("Show/Show S01E02.nfo",
                  "<episodedetails><showtitle>Nfo Show</showtitle><title>One"
                  "</title><season>1</season><episode>2</episode></episodedetails>");
    Backdate(FSource.Path + "Show/Show S01E02.ts", 3600);
    Backdate(nfo, 3600);
    FSource.Scan();
    ASSERT_EQ(FSource.Count(), 1);
    EXPECT_EQ(FSource.GetVideo(0)->ShowName, "Nfo Show");
    EXPECT_EQ(FSource.GetVideo(0)->EpisodeName, "S01E02 One");
    FSource.Scan();
    EXPECT_EQ(FSource.ScanCache().MetadataReads(), 0);

    WriteFile(nfo,
              "<episodedetails><showtitle>Nfo Show</showtitle><title>Two</title>"
              "</episodedetails>");
    Backdate(nfo, 3000);
    FSource.Scan();
    EXPECT_EQ(FSource.ScanCache().MetadataReads(), 1);
    EXPECT_EQ(FSource.GetVideo(0)->EpisodeName, "Two");
    // The .nfo itself is never a video, whatever the mask.
    FSource.Mask = "*.*";
    FSource.Scan();
    EXPECT_EQ(FSource.Count(), 1);
}

TEST_F(ScanTest, MissingFolderGivesAnEmptyListAndNoError) {
    Recording("Show-Ep-1-2.mpg");
    FSource.Scan();
    ASSERT_EQ(FSource.Count(), 1);
    EXPECT_EQ(FSource.FolderState(), TVideoSource::TFolderState::Present);
    FSource.Path = FHome.Path() + "/no/such/folder";
    FSource.Scan();
    EXPECT_EQ(FSource.Count(), 0);
    EXPECT_EQ(FSource.FolderState(), TVideoSource::TFolderState::Missing);
    EXPECT_TRUE(FSource.SummaryText().endsWith("\r  The folder does not exist"))
        << FSource.SummaryText().toStdString();
    // No delimiter at the end of the path is needed either.
    FSource.Path = FHome.Path() + "/recordings";
    FSource.Scan();
    EXPECT_EQ(FSource.Count(), 1);
    EXPECT_FALSE(FSource.SummaryText().contains("The folder"))
        << FSource.SummaryText().toStdString();
}

TEST_F(ScanTest, NewestCreatedFirstWithBirthTimeAsCreation) {
    for (const char* name : {"A-First.mpg", "B-Second.mpg", "C-Third.mpg"}) {
        Recording(name);
        QThread::msleep(20);
    }
    // An old last-write time does not make a file older: creation is its birth.
    const QDateTime longAgo(QDate(2007, 3, 15), QTime(20, 0));
    const utimbuf times{longAgo.toSecsSinceEpoch(), longAgo.toSecsSinceEpoch()};
    utime(QFile::encodeName(FSource.Path + "C-Third.mpg").constData(), &times);

    struct statx st;
    const bool hasBirth =
        statx(AT_FDCWD, QFile::encodeName(FSource.Path + "A-First.mpg").constData(), 0, STATX_BTIME,
              &st) == 0 &&
        (st.stx_mask & STATX_BTIME);
    FSource.Scan();
    ASSERT_EQ(FSource.Count(), 3);
    const TVideo* third = FSource.GetVideo(hasBirth ? 0 : 2);
    EXPECT_EQ(third->GetBaseFileName(), "C-Third.mpg");
    EXPECT_NEAR(third->Modified, ToDateTime(longAgo), 1e-6);
    if (!hasBirth) {
        GTEST_SKIP() << "this file system records no birth time";
    }
    EXPECT_EQ(FSource.GetVideo(1)->GetBaseFileName(), "B-Second.mpg");
    EXPECT_EQ(FSource.GetVideo(2)->GetBaseFileName(), "A-First.mpg");
    EXPECT_NEAR(third->Created, NowLocal(), 60.0 / 86400);
}

TEST(QueueScan, KeepsItsListAndSortsIt) {
    TVideoSource queue(vkQueue);
    queue.VideoType = QueueVideoType;
    for (double created : {10.0, 30.0, 20.0}) {
        queue.AddVideo(new TVideo("/nowhere/x.mpg", "S", "E", "", 0, vkQueue, 1.75, created, created,
                                  DefaultEncodingParams));
    }
    queue.Scan();
    ASSERT_EQ(queue.Count(), 3);
    EXPECT_EQ(queue.GetVideo(0)->Created, 30.0);
    EXPECT_EQ(queue.GetVideo(2)->Created, 10.0);
    EXPECT_EQ(queue.SummaryText(), "  Video count: 3\r  Size: 5 MB\r");  // under a GB, in MB
}

TEST(LibraryScan, WritesCountAndGigabytesOf1032Units) {
    TTestHome home;
    TVideoSource library(vkLibrary);
    library.Path = home.MakeFolder("iPodVideos");
    library.Mask = "*.mp4";
    library.VideoType = LibraryVideoType;
    SparseFile(library.Path + "Show-Ep{TV}.mp4", 516 * 1065024LL);
    SparseFile(library.Path + "Film{MO}.mp4", 1548 * 1065024LL);
    library.Scan();
    ASSERT_EQ(library.Count(), 2);
    EXPECT_EQ(library.SummaryText(), "\r  Video count: 2\r  Size: 2.00 GB");
    EXPECT_EQ(library.TotalSizeMB(), 2064);
}
