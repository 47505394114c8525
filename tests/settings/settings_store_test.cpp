#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "settings/u_settings.h"
#include "support/test_support.h"

TEST(SettingsStore, MissingValuesReadAsFalseZeroOrEmpty) {
    TTestHome home;
    EXPECT_FALSE(ReadBoolSetting("Options", "Nothing"));
    EXPECT_EQ(ReadIntSetting("Options", "Nothing"), 0);
    EXPECT_EQ(ReadStrSetting("Options", "Nothing"), "");
    EXPECT_TRUE(ReadSectionKeys("VideoSources").isEmpty());
}

TEST(SettingsStore, ValuesSurviveReopeningTheFile) {
    TTestHome home;
    WriteBoolSetting("Options", "Flag", true);
    WriteIntSetting("Options", "Number", -42);
    WriteStrSetting("Options", "Text", "a = b ; [c] \"d\"");
    SyncSettings();

    OpenSettingsStore(home.SettingsFile());
    EXPECT_TRUE(ReadBoolSetting("Options", "Flag"));
    EXPECT_EQ(ReadIntSetting("Options", "Number"), -42);
    EXPECT_EQ(ReadStrSetting("Options", "Text"), "a = b ; [c] \"d\"");
}

// Names of sources and shows may hold any character but the path separators.
TEST(SettingsStore, OddSectionNamesRoundTripExactly) {
    TTestHome home;
    const QStringList names = {"[Movie]", "Tom & Jerry", "Blank  Two", "Émission spéciale",
                               "It's \"quoted\"", "semi;colon=equals", "Ünïcödé 日本"};
    for (const QString& name : names) {
        WriteIntSetting(SectionPath("Shows", name), "Quota", 3);
    }
    SyncSettings();
    OpenSettingsStore(home.SettingsFile());

    QStringList keys = ReadSectionKeys("Shows");
    keys.sort();
    QStringList expected = names;
    expected.sort();
    EXPECT_EQ(keys, expected);
    for (const QString& name : names) {
        EXPECT_EQ(ReadIntSetting(SectionPath("Shows", name), "Quota"), 3) << name.toStdString();
    }
}

TEST(SettingsStore, DeleteSectionKeyRemovesTheKeyWithItsValues) {
    TTestHome home;
    WriteStrSetting("VideoSources/One", "Path", "/a");
    WriteStrSetting("VideoSources/Two", "Path", "/b");
    DeleteSectionKey("VideoSources", "One");
    EXPECT_EQ(ReadSectionKeys("VideoSources"), QStringList{"Two"});
    EXPECT_EQ(ReadStrSetting("VideoSources/One", "Path"), "");
}

TEST(SettingsStore, NonZeroNumbersReadAsTrue) {
    TTestHome home;
    WriteFile(home.SettingsFile(), "[Options]\nA=1\nB=0\nC=7\nD=true\nE=false\n");
    OpenSettingsStore(home.SettingsFile());
    EXPECT_TRUE(ReadBoolSetting("Options", "A"));
    EXPECT_FALSE(ReadBoolSetting("Options", "B"));
    EXPECT_TRUE(ReadBoolSetting("Options", "C"));
    EXPECT_TRUE(ReadBoolSetting("Options", "D"));
    EXPECT_FALSE(ReadBoolSetting("Options", "E"));
}

TEST(SettingsStore, DamagedFileIsSetAsideAndTheStoreStartsEmpty) {
    TTestHome home;
    const QByteArray garbage("\x01\x02[Options\0\xff\xfe garbage", 25);
    WriteFile(home.SettingsFile(), garbage);

    const QString message = OpenSettingsStore(home.SettingsFile());
    EXPECT_TRUE(message.contains("damaged")) << message.toStdString();
    EXPECT_EQ(ReadStrSetting("Options", "iPodVideoPath"), "");

    const QStringList aside = QDir(QFileInfo(home.SettingsFile()).path())
                                  .entryList({"Clipwagon.ini.damaged-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile kept(QFileInfo(home.SettingsFile()).path() + "/" + aside[0]);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), garbage);
}

TEST(SettingsStore, SavesReplaceTheFileWhole) {
    TTestHome home;
    WriteStrSetting("Options", "iPodVideoPath", "/first/");
    SyncSettings();
    WriteStrSetting("Options", "iPodVideoPath", "/second/");
    SyncSettings();
    // No temporary file is left beside the store after a save.
    const QStringList files =
        QDir(QFileInfo(home.SettingsFile()).path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(files, QStringList{"Clipwagon.ini"});
}

// A save that cannot reach the disk must be told, so that a command does not report a change
// that was never stored. (Something else standing where the file belongs fails even for root.)
TEST(SettingsStore, ASaveThatCannotBeWrittenIsReported) {
    TTestHome home;
    WriteStrSetting("Options", "iPodVideoPath", "/first/");
    EXPECT_TRUE(SyncSettings());
    ASSERT_TRUE(QFile::remove(home.SettingsFile()));
    ASSERT_TRUE(QDir().mkdir(home.SettingsFile()));
    WriteStrSetting("Options", "iPodVideoPath", "/second/");
    EXPECT_FALSE(SyncSettings());
    EXPECT_FALSE(SyncSettings());  // still unsaved
}
