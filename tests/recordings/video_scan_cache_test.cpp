// Rescans take what earlier scans read from sidecars and recordings while the files are
// unchanged, and must still give exactly what a first scan would.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QSet>
#include <QThread>
#include <ctime>
#include <functional>

#include "recordings/recording_test_support.h"
#include "recordings/video_source.h"
#include "support/test_support.h"

namespace {

QByteArray SidecarNaming(const char* episode) {
    return QByteArray(
               "<?xml version=\"1.0\"?><sageShowInfo><showList><show epgId=\"EP1\">"
               "<title>Sage</title><episode>") +
           episode + "</episode></show></showList></sageShowInfo>";
}

timespec SecondsAgo(int seconds) {
    return {time(nullptr) - seconds, 0};
}

timespec LastWrite(const QString& path) {
    struct stat st {};
    stat(QFile::encodeName(path).constData(), &st);
    return st.st_mtim;
}

bool SetLastWrite(const QString& path, timespec when) {
    const timespec times[2] = {when, when};
    return utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

class ScanCacheTest : public testing::Test {
  protected:
    void SetUp() override {
        FSource.Path = FHome.MakeFolder("recordings");
        FSource.Mask = "*.*";
        FSource.VideoType = 0;
    }
    // Written an hour ago, as the files of a folder that is rescanned mostly are.
    QString OldFile(const QString& name, const QByteArray& content = "x") {
        const QString path = WriteFile(FSource.Path + name, content);
        EXPECT_TRUE(SetLastWrite(path, SecondsAgo(3600)));
        return path;
    }
    const TVideo* Listed(const QString& name) const {
        for (int i = 0; i < FSource.Count(); ++i) {
            if (FSource.GetVideo(i)->GetBaseFileName() == name) {
                return FSource.GetVideo(i);
            }
        }
        return nullptr;
    }
    QString EpisodeOf(const QString& name) const {
        const TVideo* video = Listed(name);
        return video ? video->EpisodeName : "(not listed)";
    }
    int Reads() const { return FSource.ScanCache().MetadataReads(); }

    TTestHome FHome;
    TVideoSource FSource;
};

}  // namespace

// A rescan reads nothing again and opens no file, whoever else holds them open: whether a writer
// still holds a recording is asked only when its job is about to start.
TEST_F(ScanCacheTest, UnchangedFilesAreNotReadOrOpenedAgain) {
    OldFile("Show-A.mpg");
    OldFile("Show-A.mpg.xml", SidecarNaming("From Sidecar"));
    const QString written = OldFile("Show-B-1-2.mpg");
    const QString read = OldFile("Film-C.dvr-ms", "not an ASF file");
    FSource.Scan();
    EXPECT_EQ(Reads(), 4);  // the sidecar itself is listed too, under "*.*"
    const QString firstDvrName = EpisodeOf("Film-C.dvr-ms");

    TFileHolder writer(written, true);
    TFileHolder reader(read, false);
    ASSERT_TRUE(writer.Holding() && reader.Holding());
    EXPECT_EQ(OpenedDuring(FSource.Path, [this] { FSource.Scan(); }), QSet<QString>{});
    EXPECT_EQ(Reads(), 0);
    EXPECT_EQ(FSource.Count(), 4);
    EXPECT_EQ(EpisodeOf("Show-A.mpg"), "From Sidecar");
    EXPECT_EQ(EpisodeOf("Show-B-1-2.mpg"), "B");
    EXPECT_EQ(EpisodeOf("Film-C.dvr-ms"), firstDvrName);
}

// A file written a moment before a scan can change again within its time stamp's grain; what
// was read from it is only trusted once it has settled.
TEST_F(ScanCacheTest, AFileWrittenJustBeforeTheScanIsReadAgain) {
    OldFile("Show-A.mpg");
    WriteFile(FSource.Path + "Show-A.mpg.xml", SidecarNaming("One"));
    FSource.Mask = "*.mpg";
    FSource.Scan();
    EXPECT_EQ(Reads(), 1);
    FSource.Scan();
    EXPECT_EQ(Reads(), 1);
}

struct ChangeCase {
    const char* what;
    std::function<void(const QString& sidecar)> change;
    const char* episode;
};

void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.what;
}

class SidecarChange : public ScanCacheTest, public testing::WithParamInterface<ChangeCase> {};

TEST_P(SidecarChange, IsReadOnTheNextScan) {
    OldFile("Show-Ep.mpg");
    const QString sidecar = OldFile("Show-Ep.mpg.xml", SidecarNaming("One"));
    FSource.Mask = "*.mpg";
    FSource.Scan();
    ASSERT_EQ(EpisodeOf("Show-Ep.mpg"), "One");

    GetParam().change(sidecar);
    FSource.Scan();
    EXPECT_EQ(EpisodeOf("Show-Ep.mpg"), GetParam().episode);
    EXPECT_EQ(Reads(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SidecarChange,
    testing::Values(
        ChangeCase{"new_content_and_time",
                   [](const QString& sidecar) {
                       WriteFile(sidecar, SidecarNaming("Two"));
                       SetLastWrite(sidecar, SecondsAgo(1800));
                   },
                   "Two"},
        // Same size, and the old last-write time put back: only the change time tells. The
        // pause lets the change time move on where the file system stamps at a clock tick.
        ChangeCase{"same_size_and_time",
                   [](const QString& sidecar) {
                       const timespec before = LastWrite(sidecar);
                       QThread::msleep(20);
                       WriteFile(sidecar, SidecarNaming("Two"));
                       SetLastWrite(sidecar, before);
                   },
                   "Two"},
        ChangeCase{"not_xml_any_more",
                   [](const QString& sidecar) {
                       WriteFile(sidecar, "not xml");
                       SetLastWrite(sidecar, SecondsAgo(1800));
                   },
                   "Ep"},
        ChangeCase{"removed", [](const QString& sidecar) { QFile::remove(sidecar); }, "Ep"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(ScanCacheTest, ASidecarThatAppearsIsRead) {
    OldFile("Show-Ep.mpg");
    FSource.Mask = "*.mpg";
    FSource.Scan();
    ASSERT_EQ(EpisodeOf("Show-Ep.mpg"), "Ep");
    OldFile("Show-Ep.mpg.xml", SidecarNaming("One"));
    FSource.Scan();
    EXPECT_EQ(EpisodeOf("Show-Ep.mpg"), "One");
}

TEST_F(ScanCacheTest, VanishedFilesAreForgotten) {
    OldFile("Show-A.mpg");
    const QString gone = OldFile("Show-B.mpg");
    FSource.Scan();
    ASSERT_EQ(FSource.ScanCache().Count(), 2);

    QFile::remove(gone);
    FSource.Scan();
    EXPECT_EQ(FSource.Count(), 1);
    EXPECT_EQ(Listed("Show-B.mpg"), nullptr);
    EXPECT_EQ(FSource.ScanCache().Count(), 1);

    // A file of the same name that comes back is read afresh.
    OldFile("Show-B.mpg", "back");
    FSource.Scan();
    EXPECT_EQ(Reads(), 1);

    FSource.Path = FHome.Path() + "/no/such/folder";
    FSource.Scan();
    EXPECT_EQ(FSource.ScanCache().Count(), 0);
}

// The source's settings and the local zone shape what is read; a change to any of them means
// every file is read again.
TEST_F(ScanCacheTest, ChangedSettingsOrZoneGiveFreshMetadata) {
    OldFile("Show-Ep.mpg");
    FSource.Scan();
    ASSERT_EQ(Listed("Show-Ep.mpg")->ShowName, "Show");

    FSource.VideoType = 1;  // a movie source names by the first part
    FSource.Scan();
    EXPECT_EQ(Reads(), 1);
    EXPECT_EQ(Listed("Show-Ep.mpg")->ShowName, "[Movie]");
    EXPECT_EQ(EpisodeOf("Show-Ep.mpg"), "Show");

    FSource.Mask = "*.MPG";
    FSource.Scan();
    EXPECT_EQ(Reads(), 1);

    double modifiedInUtc = 0;
    {
        TScopedTimeZone zone("UTC");
        FSource.Scan();
        modifiedInUtc = Listed("Show-Ep.mpg")->Modified;
    }
    TScopedTimeZone zone("Asia/Tokyo");
    FSource.Scan();
    EXPECT_EQ(Reads(), 1);
    EXPECT_NEAR(Listed("Show-Ep.mpg")->Modified - modifiedInUtc, 9.0 / 24, 1e-6);
}
