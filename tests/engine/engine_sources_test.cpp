// What the engine does with what its scans find: recordings that are not finished yet, source
// folders that go missing, files it cannot use; and how it saves the settings after a rescan.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/engine_fixture.h"
#include "engine/engine_snapshot.h"
#include "engine/status_file.h"
#include "settings/settings_store.h"

using namespace engine_test;

namespace {

class EngineSources : public TEngineTest {
  protected:
    TVideoSource* Source() { return Engine->Sources().front().get(); }
    void SetUp() override {
        TEngineTest::SetUp();
        AddSource("TV", "ffmpeg -y -i %IF% %OF%");
    }
    // Rescans until done() holds or 30 s have passed.
    bool RefreshUntil(const std::function<bool()>& done) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 30000) {
            Engine->Rescan();
            if (done()) {
                return true;
            }
            QThread::msleep(100);
        }
        return false;
    }
};

// A child that appends to path every 50 ms, opening and closing it each time, as some recorders
// do; it stops when the returned descriptor is closed.
int StartAppendingRecorder(const QString& path, pid_t* pid) {
    const QByteArray name = QFile::encodeName(path);
    int stop[2];
    if (pipe(stop) != 0) {
        return -1;
    }
    *pid = fork();
    if (*pid == 0) {
        close(stop[1]);
        fcntl(stop[0], F_SETFL, O_NONBLOCK);
        char byte;
        while (read(stop[0], &byte, 1) != 0) {
            const int fd = open(name.constData(), O_WRONLY | O_APPEND);
            (void)!write(fd, "piece", 5);
            close(fd);
            usleep(50000);
        }
        _exit(0);
    }
    close(stop[0]);
    return stop[1];
}

}  // namespace

// A recorder that keeps no descriptor between its writes must not get a part of its recording
// queued: the recording waits until it has been left alone for the quiet time.
TEST_F(EngineSources, ARecordingBeingAppendedIsNotQueued) {
    Engine->EditOptions().RecordingQuietSeconds = 1;
    const QString path = WriteFile(Source()->Path + "Show-Ep-1-2.mpg", "start");
    pid_t recorder = 0;
    const int stop = StartAppendingRecorder(path, &recorder);
    ASSERT_GE(stop, 0);
    for (int i = 0; i < 5; ++i) {
        Engine->Rescan();
        EXPECT_EQ(Engine->Queue()->Count(), 0) << "rescan " << i;
        QThread::msleep(300);
    }
    close(stop);
    waitpid(recorder, nullptr, 0);
    EXPECT_TRUE(RefreshUntil([&] { return Engine->Queue()->Count() == 1; }));
}

TEST_F(EngineSources, TheQuietTimeIsAnOptionOfThirtySecondsByDefault) {
    EXPECT_EQ(TEngine().Options().RecordingQuietSeconds, 30);
    WriteIntSetting("Options", "RecordingQuietSeconds", 5);
    Engine->LoadSettings();
    EXPECT_EQ(Engine->Options().RecordingQuietSeconds, 5);
    WriteIntSetting("Options", "RecordingQuietSeconds", 0);
    Engine->LoadSettings();
    EXPECT_EQ(Engine->Options().RecordingQuietSeconds, 0);
}

// The log says once that a source folder is gone and once that it is back; the source carries
// the state for the window, and the status lists it.
TEST_F(EngineSources, AMissingSourceFolderIsToldOnceWhenGoneAndOnceWhenBack) {
    const QString folder = Source()->Path;
    WriteFile(folder + "Show-Ep-1-2.mpg", "x");
    Engine->Rescan();
    ASSERT_EQ(Engine->Queue()->Count(), 1);
    ASSERT_TRUE(QDir(folder).removeRecursively());

    Engine->Rescan();
    Engine->Rescan();
    EXPECT_EQ(Source()->FolderState(), TVideoSource::TFolderState::Missing);
    EXPECT_EQ(Log.filter("does not exist").size(), 1) << Log.join("\n").toStdString();
    EXPECT_TRUE(Log.filter("does not exist").value(0).contains(folder));
    EXPECT_TRUE(EngineStatusText(TakeEngineSnapshot(*Engine)).contains(folder + " does not exist"));

    QDir().mkpath(folder);
    Engine->Rescan();
    Engine->Rescan();
    EXPECT_EQ(Source()->FolderState(), TVideoSource::TFolderState::Present);
    EXPECT_EQ(Log.filter("is back").size(), 1) << Log.join("\n").toStdString();
    EXPECT_FALSE(EngineStatusText(TakeEngineSnapshot(*Engine)).contains("does not exist"));
}

// A name that is not valid UTF-8 cannot be handed on to the encoder and the library exactly,
// so the file is left out, and said so: once in the log, and in the status while it is there.
TEST_F(EngineSources, AFileWhoseNameIsNotUtf8IsToldOnceAndListedInTheStatus) {
    const QByteArray raw = QFile::encodeName(Source()->Path) + "Caf\xe9-Ep-1-2.mpg";
    const int fd = open(raw.constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "x", 1), 1);
    close(fd);
    WriteFile(Source()->Path + "Good-Ep-1-2.mpg", "x");

    Engine->Rescan();
    Engine->Rescan();
    EXPECT_EQ(Engine->Queue()->Count(), 1);
    const QStringList told = Log.filter("is left out: its name is not valid UTF-8");
    EXPECT_EQ(told.size(), 1) << Log.join("\n").toStdString();
    EXPECT_TRUE(told.value(0).contains("Caf"));
    EXPECT_TRUE(
        EngineStatusText(TakeEngineSnapshot(*Engine)).contains("its name is not valid UTF-8"));

    ASSERT_EQ(unlink(raw.constData()), 0);
    Engine->Rescan();
    EXPECT_FALSE(EngineStatusText(TakeEngineSnapshot(*Engine)).contains("not valid UTF-8"));
}

// A rescan saves every source; when nothing changed, the settings file is left as it is.
TEST_F(EngineSources, ARescanWithoutChangesLeavesTheSettingsFileAlone) {
    WriteFile(Source()->Path + "Show-Ep-1-2.mpg", "x");
    Engine->Rescan();
    Engine->SaveSettings();  // the show the rescan found is saved for the first time
    struct stat before {};
    ASSERT_EQ(stat(QFile::encodeName(Home.SettingsFile()).constData(), &before), 0);
    for (int i = 0; i < 3; ++i) {
        Engine->Rescan();
        Engine->SaveSettings();
    }
    struct stat after {};
    ASSERT_EQ(stat(QFile::encodeName(Home.SettingsFile()).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);

    Source()->Mask = "*.ts";
    Engine->Rescan();
    ASSERT_EQ(stat(QFile::encodeName(Home.SettingsFile()).constData(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
}

// A save that does not reach the disk is told in a message box (the window's, or standard error
// in the headless mode) and in the log, once, until a save goes through again.
TEST_F(EngineSources, AFailedSettingsSaveIsToldOnce) {
    Engine->SaveSettings();
    ASSERT_TRUE(QFile::remove(Home.SettingsFile()));
    ASSERT_TRUE(QDir().mkdir(Home.SettingsFile()));  // stands in the way even for root
    Source()->Mask = "*.ts";
    Engine->Rescan();
    Engine->Rescan();
    Engine->SaveSettings();
    EXPECT_EQ(Host.Messages.filter("The settings could not be saved").size(), 1)
        << Host.Messages.join("\n").toStdString();
    EXPECT_EQ(Log.filter("The settings could not be saved to " + Home.SettingsFile()).size(), 1);

    ASSERT_TRUE(QDir().rmdir(Home.SettingsFile()));
    Engine->SaveSettings();
    EXPECT_TRUE(LogHas("The settings were saved again"));
    OpenSettingsStore(Home.SettingsFile());
    EXPECT_EQ(ReadStrSetting("VideoSources/TV", "Mask"), "*.ts");
}
