/*
 * Tests the engine's log file, the listener that hears each logged message, and the
 * recent-activity list. A fixed clock pins the time stamp so the written lines can be compared
 * byte for byte. Each test builds a fresh engine on that clock, with its data folder inside a
 * temporary home, and collects every message the OnLog listener hears. The tests also cover
 * newline flattening, how an unwritable log is reported, and how UpdateRecentActivity adds,
 * replaces and removes entries named after the running job.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <algorithm>

#include "engine/engine.h"
#include "support/test_support.h"

namespace {

// A clock that stands still at whatever FNow holds, so log stamps are predictable; TickMs stays 0.
class TFixedClock : public IClock {
  public:
    qint64 TickMs() const override { return 0; }
    TDateTime Now() const override { return FNow; }
    TDateTime FNow = ToDateTime(QDateTime(QDate(2007, 3, 15), QTime(20, 31, 5)));
};

// Gives "<missing>" for an absent file, so a comparison fails with a readable value instead of
// matching empty text.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class EngineLogTest : public testing::Test {
  protected:
    void SetUp() override {
        FEngine = std::make_unique<TEngine>();
        FEngine->SetClock(&FClock);
        // Several folder levels that do not exist yet, so the first log write must create all of
        // them.
        FEngine->SetDataFolder(FHome.Path() + "/data/deeper/Clipwagon/");
        FEngine->Events().OnLog = [this](const QString& message) { FHeard << message; };
    }
    TTestHome FHome;
    TFixedClock FClock;
    std::unique_ptr<TEngine> FEngine;
    QStringList FHeard;
};

}  // namespace

TEST_F(EngineLogTest, EnabledLoggingCreatesFolderAndFileAndAppendsLines) {
    FEngine->EditOptions().Logging = true;
    FEngine->Log("Transcoding started: ffmpeg -i \"a b.mpg\"");
    // FNow counts in days, so 1.0/24 is one hour: the second line is stamped 21:31:05 instead of
    // 20:31:05.
    FClock.FNow += 1.0 / 24;
    FEngine->Log("Transcoding finished successfully in 3min");

    EXPECT_EQ(FEngine->LogFileName(), FEngine->DataFolder() + "log.txt");
    EXPECT_EQ(ReadAll(FEngine->LogFileName()),
              "2007-03-15 20:31:05 : Transcoding started: ffmpeg -i \"a b.mpg\"\n"
              "2007-03-15 21:31:05 : Transcoding finished successfully in 3min\n");
    EXPECT_EQ(FHeard.size(), 2);
}

TEST_F(EngineLogTest, DisabledLoggingWritesNothingButStillTellsTheListener) {
    FEngine->Log("Preprocessor /opt/pre can not be found");
    // Logging is left at its default here, and the test expects no data folder to be created.
    EXPECT_FALSE(QDir(FEngine->DataFolder()).exists());
    EXPECT_EQ(FHeard, QStringList{"Preprocessor /opt/pre can not be found"});
}

TEST_F(EngineLogTest, OneEventStaysOneLine) {
    FEngine->EditOptions().Logging = true;
    // Each of \n, \r and \t becomes a blank, which is why two blanks stand before ".mp4".
    FEngine->Log("Deleted /out/Odd\nname\r\t.mp4");
    EXPECT_EQ(ReadAll(FEngine->LogFileName()),
              "2007-03-15 20:31:05 : Deleted /out/Odd name  .mp4\n");
}

// A log that cannot be written must not stop the caller; the failure is told once, not for
// every line, and again after the log worked in between.
TEST_F(EngineLogTest, UnwritableLogIsReportedOnceAndWorkGoesOn) {
    // A plain file in the folder's place, so the data folder beneath it cannot be created.
    const QString blocker = WriteFile(FHome.Path() + "/blocker", "a file where a folder should be");
    FEngine->SetDataFolder(blocker + "/Clipwagon/");
    FEngine->EditOptions().Logging = true;

    testing::internal::CaptureStderr();
    FEngine->Log("first");
    FEngine->Log("second");
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("log.txt"), std::string::npos);
    // One line on stderr covers both failed writes.
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
    EXPECT_EQ(FHeard, (QStringList{"first", "second"}));

    // A successful write in between re-arms the report, so the next failure is told again.
    FEngine->SetDataFolder(FHome.Path() + "/data/Clipwagon/");
    FEngine->Log("works again");
    FEngine->SetDataFolder(blocker + "/Clipwagon/");
    testing::internal::CaptureStderr();
    FEngine->Log("fails again");
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
}

TEST_F(EngineLogTest, RecentActivityEntriesPerJob) {
    TRecentActivity& list = FEngine->RecentActivity();
    int changes = 0;
    list.OnChange = [&changes] { ++changes; };

    // Replacing or removing on an empty list does nothing.
    FEngine->UpdateRecentActivity("Transcoding", 2);
    FEngine->UpdateRecentActivity("", 1);
    EXPECT_EQ(list.Count(), 0);

    // 30 characters are kept whole; a longer name is cut to 30 and "...".
    TVideo thirty("/r/a.mpg", "Exactly Thirty Chars", "Episode", "", 0, vkQueue, 1, 0, 0,
                  DefaultEncodingParams);
    TVideo longer("/r/b.mpg", "Exactly Thirty Chars", "Episode2", "", 0, vkQueue, 1, 0, 0,
                  DefaultEncodingParams);
    // "Exactly Thirty Chars" (20) + " - " (3) + "Episode" (7) = 30; "Episode2" makes 31, one over
    // the limit.
    ASSERT_EQ(thirty.GetDisplayName().size(), 30);
    ASSERT_EQ(longer.GetDisplayName().size(), 31);

    // The entries are named after the running job's video.
    FEngine->Jobs().Add(std::make_unique<TTranscodeJob>(thirty));
    // Mode 0 puts a new entry at the front with empty text (its given text is dropped, as at 537);
    // mode 2 replaces the front entry's text.
    FEngine->UpdateRecentActivity("", 0);
    FEngine->UpdateRecentActivity("Transcoding", 2);
    FEngine->UpdateRecentActivity("7:39 pm 06/02 ", 2);
    FEngine->Jobs().Clear();
    FEngine->Jobs().Add(std::make_unique<TTranscodeJob>(longer));
    FEngine->UpdateRecentActivity("ignored", 0);
    FEngine->UpdateRecentActivity("Preproc... ", 2);
    EXPECT_EQ(list.Items(), (QStringList{" Exactly Thirty Chars - Episode...;Preproc... ",
                                         " Exactly Thirty Chars - Episode;7:39 pm 06/02 "}));

    // An abort right after a start takes only that job's entry away.
    FEngine->UpdateRecentActivity("", 1);
    EXPECT_EQ(list.Items(), QStringList{" Exactly Thirty Chars - Episode;7:39 pm 06/02 "});

    FEngine->Jobs().Clear();
    FEngine->UpdateRecentActivity("Library... ", 2);
    FEngine->UpdateRecentActivity("?", 7);
    // With no running job the replaced entry gets an empty name; mode 7 changes nothing.
    EXPECT_EQ(list.Items(), QStringList{" ;Library... "});
    // Seven calls from 532 to 547 changed the list; those at 518, 519 and 548 did not.
    EXPECT_EQ(changes, 7);
}
