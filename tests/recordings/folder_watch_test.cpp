// The folder watch tells a scan's own probes from other programs' opens, with the real kernel.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <memory>
#include <vector>

#include "recordings/folder_watch.h"
#include "support/test_support.h"

namespace {

class FolderWatchTest : public testing::Test {
  protected:
    void SetUp() override {
        FFolder = FHome.MakeFolder("recordings");
        FDirFd = open(QFile::encodeName(FFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(FDirFd, 0);
        FWd = FWatch.Watch(FDirFd, "");
        if (FWd < 0) {
            GTEST_SKIP() << "this file system is not watched";
        }
    }
    void TearDown() override { close(FDirFd); }

    // Opens and closes name as a scan's probe does, and tells the watch.
    void Probe(const char* name) {
        close(openat(FDirFd, name, O_RDONLY | O_CLOEXEC));
        FWatch.Probed(FWd, name);
    }
    int OpenedBySomeoneElse(const char* name, int flags) {
        return openat(FDirFd, name, flags | O_CLOEXEC);
    }
    QStringList Drained() {
        QStringList opened;
        FWatch.Drain([&opened](const QString& path) { opened << path; });
        return opened;
    }

    TTestHome FHome;
    QString FFolder;
    int FDirFd = -1;
    TFolderWatch FWatch;
    int FWd = -1;
};

}  // namespace

TEST_F(FolderWatchTest, ReportsOthersOpensButNotTheScansOwn) {
    for (const char* name : {"a.mpg", "b.mpg"}) {
        WriteFile(FFolder + name, "x");
    }
    ASSERT_EQ(Drained(), (QStringList{"a.mpg", "a.mpg", "b.mpg", "b.mpg"}));  // made, opened
    Probe("a.mpg");
    Probe("b.mpg");
    EXPECT_EQ(Drained(), QStringList{});

    // A writer that opens the file the scan has just closed, before anything else happens: the
    // kernel would merge its open into the probe's had the probe's close not come between.
    Probe("a.mpg");
    const int writer = OpenedBySomeoneElse("a.mpg", O_WRONLY);
    Probe("b.mpg");
    const int reader = OpenedBySomeoneElse("b.mpg", O_RDONLY);
    EXPECT_EQ(Drained(), (QStringList{"a.mpg", "b.mpg"}));
    close(writer);
    close(reader);
    EXPECT_EQ(Drained(), QStringList{});

    const quint64 generation = FWatch.Generation();
    WriteFile(FFolder + "c.mpg", "x");
    EXPECT_EQ(Drained(), (QStringList{"c.mpg", "c.mpg"}));
    EXPECT_EQ(FWatch.Generation(), generation);

    // Once the folder moves, what its events name is no longer known.
    ASSERT_TRUE(QDir().rename(FFolder, FHome.Path() + "/moved"));
    Drained();
    EXPECT_NE(FWatch.Generation(), generation);
}

// Each watch is an inotify instance, of which the user's session has 128 for every program: past
// its share, a source goes without (and is probed at every scan).
TEST_F(FolderWatchTest, TakesOnlyItsShareOfTheUsersInstances) {
    std::vector<std::unique_ptr<TFolderWatch>> more;
    for (;;) {
        auto watch = std::make_unique<TFolderWatch>();
        if (watch->Watch(FDirFd, "") < 0) {
            break;
        }
        more.push_back(std::move(watch));
        ASSERT_LT(more.size(), 64u);
    }
    EXPECT_GE(more.size(), 7u);
    more.pop_back();
    EXPECT_GE(TFolderWatch().Watch(FDirFd, ""), 0);
}
