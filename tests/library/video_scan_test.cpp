/*
 * Tests how a video source lists files when it scans: mask matching, rejected extensions, empty
 * files, files still held open or read-only, links, missing folders, order by creation time, and
 * the summary text that queue and library sources write. The ScanTest fixture makes a source
 * folder with the mask "*.*" and type 0. Each Scan replaces the earlier list, and the tests read
 * it back as a set of base names. Two tests depend on the host: the lease test needs root so it
 * can drop to another user, and the creation order needs a file system that records birth times.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QThread>

#include "library/library_test_support.h"
#include "library/u_video_source.h"
#include "support/test_support.h"

namespace {

// A set of base names, so the order of the list is not compared.
QSet<QString> ListedNames(const TVideoSource& source) {
    QSet<QString> names;
    for (int i = 0; i < source.Count(); ++i) {
        names.insert(source.GetVideo(i)->GetBaseFileName());
    }
    return names;
}

// resize extends the file without writing data, so a size of gigabytes costs little disk; the path
// is returned even if opening failed.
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
    // Matching ignores letter case. "*.*" also matches a name without a dot, while "*." matches
    // only such names. "FOO.*" matches "Foo", '?' stands for exactly one character, "*a*b*c" must
    // end in c, and an empty mask matches nothing.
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
    // .txt, .db and .doc are rejected in any letter case; only the last extension counts, so
    // "a.txt.mpg", a bare "txt" and ".docx" pass.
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
        // "*.*" accepts every name, so extension rules alone decide what is listed here.
        FSource.Mask = "*.*";
        FSource.VideoType = 0;
        FSource.Kind = vkSource;
    }
    QString Recording(const QString& name, const QByteArray& content = "x") {
        // The default content is one byte, because empty files are not listed.
        return WriteFile(FSource.Path + name, content);
    }
    TTestHome FHome;
    TVideoSource FSource;
};

TEST_F(ScanTest, ListsEveryAcceptedNonEmptyFileOnce) {
    // Params is copied into every listed video, which the loop below checks through Codec.
    FSource.Params.Codec = 1;
    Recording("Show-Ep-1-2.mpg", "x");
    Recording("Show-Ep-1-2.mpg.xml", "this sidecar is not XML");
    Recording("Empty-Ep.mpg", "");
    Recording("notes.TXT");
    Recording("thumbs.Db");
    Recording("readme.doc");
    // A folder whose name fits the mask is not listed, and the scan does not go into it, so
    // Inner-Ep.mpg stays out.
    QDir().mkpath(FSource.Path + "Folder-Like.mpg");
    Recording("Folder-Like.mpg/Inner-Ep.mpg");

    FSource.Scan();
    EXPECT_EQ(ListedNames(FSource), (QSet<QString>{"Show-Ep-1-2.mpg", "Show-Ep-1-2.mpg.xml"}));
    for (int i = 0; i < FSource.Count(); ++i) {
        const TVideo* video = FSource.GetVideo(i);
        // A sidecar that is not XML: the names come from the file name.
        EXPECT_EQ(video->ShowName, "Show");
        // The .xml file is listed as a video too, and by the name rules it gives the same show and
        // episode.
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
    // The mask matches in either letter case, while ".mpeg" and ".mpg.txt" do not fit "*.mpg".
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
    // The sidecar's names hold a colon, a newline, a tab and a dash; after the scan, each name is
    // left with single blanks.
    Recording(recording + ".xml",
              "<?xml version=\"1.0\"?><sageShowInfo><showList><show epgId=\"E1\">"
              "<title>Law: Order\n</title><episode>Pilot\t- Part 1</episode>"
              "</show></showList></sageShowInfo>");
    FSource.Scan();
    ASSERT_EQ(FSource.Count(), 1);
    EXPECT_EQ(FSource.GetVideo(0)->ShowName, "Law Order");
    EXPECT_EQ(FSource.GetVideo(0)->EpisodeName, "Pilot Part 1");
}

struct HolderCase {
    const char* what;
    bool forWriting;
};

class HeldOpenFile : public ScanTest, public testing::WithParamInterface<HolderCase> {};

TEST_P(HeldOpenFile, IsNotListedUntilItIsClosed) {
    const QString path = Recording("Show-Recording-1-2.mpg", "still recording");
    Recording("Show-Finished-1-2.mpg");
    // Keeps the file open for reading or for writing until Release. While it is open, FileIsReady
    // is false and Scan skips the file.
    TFileHolder holder(path, GetParam().forWriting);
    ASSERT_TRUE(holder.Holding());

    EXPECT_FALSE(FileIsReady(path));
    FSource.Scan();
    EXPECT_EQ(ListedNames(FSource), QSet<QString>{"Show-Finished-1-2.mpg"});

    holder.Release();
    EXPECT_TRUE(FileIsReady(path));
    FSource.Scan();
    EXPECT_EQ(ListedNames(FSource),
              (QSet<QString>{"Show-Finished-1-2.mpg", "Show-Recording-1-2.mpg"}));
}

INSTANTIATE_TEST_SUITE_P(Holders, HeldOpenFile,
                         testing::Values(HolderCase{"reader", false}, HolderCase{"writer", true}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(ScanTest, ReadOnlyFileIsNotReady) {
    const QByteArray path = QFile::encodeName(Recording("Show-Locked-1-2.mpg"));
    // A file that can not be written is not ready and is not listed; once it is writable again it
    // is ready, while a missing file and a folder never are.
    ASSERT_EQ(chmod(path.constData(), 0444), 0);
    EXPECT_FALSE(FileIsReady(path));
    FSource.Scan();
    EXPECT_EQ(FSource.Count(), 0);

    ASSERT_EQ(chmod(path.constData(), 0644), 0);
    EXPECT_TRUE(FileIsReady(path));
    EXPECT_FALSE(FileIsReady(FSource.Path + "Missing-File.mpg"));
    EXPECT_FALSE(FileIsReady(FSource.Path));
}

// Where the kernel refuses the lease (a file of another user; network and FUSE file systems), a
// file counts as ready once nobody wrote to it for a minute. Run as an unprivileged user on a
// writable file of root's, so that the refusal is a real one.
TEST_F(ScanTest, WithoutLeasesAFileIsReadyAfterAQuietMinute) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to hand the probe to another user";
    }
    // Lets the dropped user reach the files, which stay owned by root but writable by everyone, so
    // the kernel refuses the lease for a real reason.
    ASSERT_EQ(chmod(QFile::encodeName(FHome.Path()).constData(), 0755), 0);
    ASSERT_EQ(chmod(QFile::encodeName(FSource.Path).constData(), 0755), 0);
    const QString fresh = Recording("Show-Fresh-1-2.mpg");
    const QString quiet = Recording("Show-Quiet-1-2.mpg");
    for (const QString& path : {fresh, quiet}) {
        ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0666), 0);
    }
    // Last written 120 seconds ago, past the quiet minute; fresh was just written.
    const time_t twoMinutesAgo = time(nullptr) - 120;
    const utimbuf times{twoMinutesAgo, twoMinutesAgo};
    ASSERT_EQ(utime(QFile::encodeName(quiet).constData(), &times), 0);

    // Runs FileIsReady in a child process that gives up root. The exit code is 0 for ready, 1 for
    // not ready and 2 if the user could not be changed; this returns -1 if the child did not exit
    // normally.
    auto readyForNobody = [](const QString& path) {
        const pid_t child = fork();
        if (child == 0) {
            const bool dropped = setgid(65534) == 0 && setuid(65534) == 0;
            _exit(!dropped ? 2 : FileIsReady(path) ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(readyForNobody(fresh), 1);
    EXPECT_EQ(readyForNobody(quiet), 0);
}

TEST_F(ScanTest, FollowsLinksToFilesButNotToFolders) {
    const QString elsewhere = FHome.MakeFolder("elsewhere");
    WriteFile(elsewhere + "Real-Ep.mpg", "x");
    WriteFile(elsewhere + "inner/Inner-Ep.mpg", "x");
    // A link to a file is listed under the link's own name and path, and its show name comes from
    // the link name. A link to a folder and a dangling link are skipped.
    ASSERT_TRUE(QFile::link(elsewhere + "Real-Ep.mpg", FSource.Path + "Linked-Ep.mpg"));
    ASSERT_TRUE(QFile::link(elsewhere + "inner", FSource.Path + "Folder-Link.mpg"));
    ASSERT_TRUE(QFile::link(elsewhere + "gone.mpg", FSource.Path + "Broken-Link.mpg"));

    FSource.Scan();
    ASSERT_EQ(ListedNames(FSource), QSet<QString>{"Linked-Ep.mpg"});
    EXPECT_EQ(FSource.GetVideo(0)->FileName, FSource.Path + "Linked-Ep.mpg");
    EXPECT_EQ(FSource.GetVideo(0)->ShowName, "Linked");
}

TEST_F(ScanTest, MissingFolderGivesAnEmptyListAndNoError) {
    Recording("Show-Ep-1-2.mpg");
    FSource.Scan();
    ASSERT_EQ(FSource.Count(), 1);
    // A missing folder gives an empty list, and the earlier entries are dropped.
    FSource.Path = FHome.Path() + "/no/such/folder";
    FSource.Scan();
    EXPECT_EQ(FSource.Count(), 0);
    // No delimiter at the end of the path is needed either.
    FSource.Path = FHome.Path() + "/recordings";
    FSource.Scan();
    EXPECT_EQ(FSource.Count(), 1);
}

TEST_F(ScanTest, NewestCreatedFirstWithBirthTimeAsCreation) {
    for (const char* name : {"A-First.mpg", "B-Second.mpg", "C-Third.mpg"}) {
        Recording(name);
        // The pause gives each file a distinct birth time.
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
    // With birth times, C was born last and comes first. Without them, its old last-write time
    // makes it sort last.
    const TVideo* third = FSource.GetVideo(hasBirth ? 0 : 2);
    EXPECT_EQ(third->GetBaseFileName(), "C-Third.mpg");
    // Modified follows the last-write time; times count in days, so 1e-6 is about 0.09 seconds.
    EXPECT_NEAR(third->Modified, ToDateTime(longAgo), 1e-6);
    if (!hasBirth) {
        GTEST_SKIP() << "this file system records no birth time";
    }
    EXPECT_EQ(FSource.GetVideo(1)->GetBaseFileName(), "B-Second.mpg");
    EXPECT_EQ(FSource.GetVideo(2)->GetBaseFileName(), "A-First.mpg");
    // Created is the birth time, within one minute (60/86400 of a day) of now.
    EXPECT_NEAR(third->Created, NowLocal(), 60.0 / 86400);
}

TEST(QueueScan, KeepsItsListAndSortsIt) {
    // A queue has no folder: Scan keeps the videos it was given and sorts them newest Created
    // first, here 30, 20, 10.
    TVideoSource queue(vkQueue);
    queue.VideoType = QueueVideoType;
    TFakeText summary;
    queue.SummaryControl = &summary;
    for (double created : {10.0, 30.0, 20.0}) {
        queue.AddVideo(new TVideo("/nowhere/x.mpg", "S", "E", "", 0, vkQueue, 1.5, created, created,
                                  DefaultEncodingParams));
    }
    queue.Scan();
    ASSERT_EQ(queue.Count(), 3);
    EXPECT_EQ(queue.GetVideo(0)->Created, 30.0);
    EXPECT_EQ(queue.GetVideo(2)->Created, 10.0);
    // 3 videos of 1.5 units make 4.5 units, and 4.5 / 1032 rounds to 0.00 GB. Each line of the
    // queue text starts with two blanks and ends with CR.
    EXPECT_EQ(summary.Text, "  Video count: 3\r  Size: 0.00 GB\r");
}

TEST(LibraryScan, WritesCountAndGigabytesOf1032Units) {
    TTestHome home;
    TVideoSource library(vkLibrary);
    library.Path = home.MakeFolder("iPodVideos");
    library.Mask = "*.mp4";
    library.VideoType = LibraryVideoType;
    TFakeText summary;
    library.SummaryControl = &summary;
    // 516 and 1548 units of 1032 x 1032 bytes add up to 2064 units, and 2064 / 1032 is 2.00 GB.
    // Unlike the queue text, the library text starts with CR and has none at the end.
    SparseFile(library.Path + "Show-Ep{TV}.mp4", 516 * 1065024LL);
    SparseFile(library.Path + "Film{MO}.mp4", 1548 * 1065024LL);
    library.Scan();
    ASSERT_EQ(library.Count(), 2);
    EXPECT_EQ(summary.Text, "\r  Video count: 2\r  Size: 2.00 GB");
    EXPECT_EQ(library.TotalSizeMB(), 2064);
}
