/*
 * Tests the INI settings store used through the Read, Write, Delete and Sync functions. Writes are
 * held in memory until SyncSettings stores them, and OpenSettingsStore reads a file afresh in
 * place of the store already open. The cases cover missing values, section names with special
 * characters, boolean reading, damaged files set aside, whole-file saves, save failures, skipped
 * saves when nothing changed, a leading byte order mark, and a read-only mode. IdentityOf, an
 * inode plus the file's bytes, tells whether a save rewrote the file.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "settings/settings_store.h"
#include "support/test_support.h"

// A missing key reads as false, 0 or empty, the same as a stored zero or empty string, and a
// missing section has no child keys.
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
    // The text holds the characters INI syntax gives meaning to (=, ;, brackets, quotes) and must
    // come back unchanged.
    WriteStrSetting("Options", "Text", "a = b ; [c] \"d\"");
    // Without this sync the reopen below would read a file lacking these values.
    SyncSettings();

    OpenSettingsStore(home.SettingsFile());
    EXPECT_TRUE(ReadBoolSetting("Options", "Flag"));
    EXPECT_EQ(ReadIntSetting("Options", "Number"), -42);
    EXPECT_EQ(ReadStrSetting("Options", "Text"), "a = b ; [c] \"d\"");
}

// Names of sources and shows may hold any character but the path separators.
TEST(SettingsStore, OddSectionNamesRoundTripExactly) {
    TTestHome home;
    // Brackets, doubled spaces, accented and non-Latin letters, quotes, a semicolon and an equals
    // sign.
    const QStringList names = {"[Movie]", "Tom & Jerry", "Blank  Two", "Émission spéciale",
                               "It's \"quoted\"", "semi;colon=equals", "Ünïcödé 日本"};
    for (const QString& name : names) {
        WriteIntSetting(SectionPath("Shows", name), "Quota", 3);
    }
    SyncSettings();
    OpenSettingsStore(home.SettingsFile());

    // ReadSectionKeys lists the child sections under Shows; both lists are sorted so the check
    // does not depend on the order the store returns.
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
    // Deleting the child section removes its values as well, so reading its Path afterwards gives
    // empty.
    DeleteSectionKey("VideoSources", "One");
    EXPECT_EQ(ReadSectionKeys("VideoSources"), QStringList{"Two"});
    EXPECT_EQ(ReadStrSetting("VideoSources/One", "Path"), "");
}

TEST(SettingsStore, NonZeroNumbersReadAsTrue) {
    TTestHome home;
    // The file is written directly, bypassing the store, and then opened: 0 and "false" read
    // false, while 1, 7 and "true" read true.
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
    // The length is given explicitly because the bytes contain a NUL, which would end a C string
    // early.
    const QByteArray garbage("\x01\x02[Options\0\xff\xfe garbage", 25);
    WriteFile(home.SettingsFile(), garbage);

    // The open reports a message containing "damaged" and leaves the store empty rather than
    // failing.
    const QString message = OpenSettingsStore(home.SettingsFile());
    EXPECT_TRUE(message.contains("damaged")) << message.toStdString();
    EXPECT_EQ(ReadStrSetting("Options", "iPodVideoPath"), "");

    // The damaged file is renamed beside the store under a "damaged-" name; exactly one such copy
    // must exist, holding the original bytes unchanged.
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
    // A folder takes the file's place, so the next save fails whatever the permissions.
    ASSERT_TRUE(QFile::remove(home.SettingsFile()));
    ASSERT_TRUE(QDir().mkdir(home.SettingsFile()));
    WriteStrSetting("Options", "iPodVideoPath", "/second/");
    EXPECT_FALSE(SyncSettings());
    EXPECT_FALSE(SyncSettings());  // still unsaved

    // Once the way is clear again, the next save succeeds and writes what was waiting.
    ASSERT_TRUE(QDir().rmdir(home.SettingsFile()));
    EXPECT_TRUE(SyncSettings());
    OpenSettingsStore(home.SettingsFile());
    EXPECT_EQ(ReadStrSetting("Options", "iPodVideoPath"), "/second/");
}

TEST(SettingsStore, SavingUnchangedValuesWritesNothing) {
    TTestHome home;
    WriteStrSetting("VideoSources/TV", "Path", "/recordings/");
    WriteBoolSetting("VideoSources/TV", "Enabled", true);
    WriteIntSetting("VideoSources/TV", "Codec", 1);
    ASSERT_TRUE(SyncSettings());
    // Inode and contents of the file after the first save.
    const TFileIdentity before = IdentityOf(home.SettingsFile());

    // Writing the same values again after a reopen must not rewrite the file: both inode and
    // contents stay equal.
    OpenSettingsStore(home.SettingsFile());
    WriteStrSetting("VideoSources/TV", "Path", "/recordings/");
    WriteBoolSetting("VideoSources/TV", "Enabled", true);
    WriteIntSetting("VideoSources/TV", "Codec", 1);
    ASSERT_TRUE(SyncSettings());
    EXPECT_EQ(IdentityOf(home.SettingsFile()), before);

    WriteIntSetting("VideoSources/TV", "Codec", 0);
    ASSERT_TRUE(SyncSettings());
    // A real change gives the file a new inode, as a save replaces the file whole.
    EXPECT_NE(IdentityOf(home.SettingsFile()).Inode, before.Inode);
}

// Editors on other systems put a byte order mark in front of UTF-8 text.
TEST(SettingsStore, AFileBeginningWithAByteOrderMarkIsRead) {
    TTestHome home;
    WriteFile(home.SettingsFile(),
              "\xEF\xBB\xBF[Options]\nLoggingEnabled=true\nScanSourcesDelay=5\n");
    // An empty message means the file was read as sound; the listing below confirms no damaged
    // copy was made.
    EXPECT_EQ(OpenSettingsStore(home.SettingsFile()), "");
    EXPECT_TRUE(ReadBoolSetting("Options", "LoggingEnabled"));
    EXPECT_EQ(ReadIntSetting("Options", "ScanSourcesDelay"), 5);
    EXPECT_EQ(QDir(QFileInfo(home.SettingsFile()).path()).entryList(QDir::Files),
              QStringList{"Clipwagon.ini"});
    // A save after reading such a file succeeds.
    WriteIntSetting("Options", "ScanSourcesDelay", 6);
    EXPECT_TRUE(SyncSettings());
}

// A command that only shows settings leaves the file exactly as it found it, damaged or not.
TEST(SettingsStore, AReadOnlyStoreNeverChangesTheFile) {
    TTestHome home;
    const QByteArray files[] = {"\xEF\xBB\xBF[Options]\nScanSourcesDelay=5\n",
                                QByteArray("\x01\x02[Options\0 garbage", 19)};
    for (const QByteArray& content : files) {
        WriteFile(home.SettingsFile(), content);
        const TFileIdentity before = IdentityOf(home.SettingsFile());
        // Read-only mode: a damaged file is reported but not moved aside, and writes and deletes
        // are taken in memory, while SyncSettings still returns true without touching the disk.
        const QString message = OpenSettingsStore(home.SettingsFile(), TSettingsAccess::ReadOnly);
        // The test's damaged content is the one holding a NUL.
        const bool damaged = content.contains('\0');
        EXPECT_EQ(message.contains("damaged"), damaged) << message.toStdString();
        EXPECT_EQ(ReadIntSetting("Options", "ScanSourcesDelay"), damaged ? 0 : 5);
        WriteIntSetting("Options", "ScanSourcesDelay", 7);
        DeleteSectionKey("Options", "Anything");
        EXPECT_TRUE(SyncSettings());
        OpenSettingsStore(home.SettingsFile(), TSettingsAccess::ReadOnly);  // closes the first
        // Neither the sync nor closing the first store by reopening may change inode or bytes.
        EXPECT_EQ(IdentityOf(home.SettingsFile()), before);
        EXPECT_EQ(QDir(QFileInfo(home.SettingsFile()).path()).entryList(QDir::Files),
                  QStringList{"Clipwagon.ini"});
    }
}
