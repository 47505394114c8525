// A phone's browser steering the headless program: web_browser.py drives real headless Chromium
// against `clipwagon --headless`, and this checks afterwards that no code or session secret the
// browser held was written anywhere by Clipwagon. The phone-sized picture of the signed-in page
// for the README is made with CLIPWAGON_SCREENSHOT_DIR=docs.

#include <gtest/gtest.h>
#include <signal.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>

#include "serve/serve_fixture.h"
#include "settings/settings_store.h"
#include "support/test_support.h"

namespace {

// The browser script lives beside the test data, reached from CLIPWAGON_TEST_DATA.
const QString BrowserScript = QStringLiteral(CLIPWAGON_TEST_DATA "/../serve/web_browser.py");

// Records recording as given up on, as three failed runs would have.
void RecordGivenUp(const QString& recording) {
    const QFileInfo info(recording);
    // Size and modification time are read from the recording itself, so the entry matches the file
    // as it stands now. Three attempts and a last failure time of now make it a given-up
    // recording.
    const QJsonObject entry{{"path", recording},
                            {"size", info.size()},
                            {"modified", info.lastModified().toMSecsSinceEpoch()},
                            {"attempts", 3},
                            {"lastFailure", QDateTime::currentMSecsSinceEpoch()},
                            {"reason", "the encoder ended with exit code 1"}};
    // A fresh test home may not have the data folder yet.
    QDir().mkpath(DefaultDataFolder());
    WriteFile(DefaultDataFolder() + "failed.json",
              QJsonDocument(QJsonObject{{"videos", QJsonArray{entry}}}).toJson());
}

// Which of values appear in a file under folder.
QStringList FoundUnder(const QString& folder, const QStringList& values) {
    QStringList found;
    // Hidden files and subfolders are searched too. A file that cannot be opened counts as empty.
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        const QByteArray content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        for (const QString& value : values) {
            if (content.contains(value.toUtf8())) {
                // Each hit names both the value and the file, so a failing comparison shows where
                // a value was written.
                found << value + " in " + file.fileName();
            }
        }
    }
    return found;
}

}  // namespace

TEST(WebBrowser, APairedPhoneSteersTheProgramAndNothingElseDoes) {
    TTestHome home;
    const QString recordings = home.MakeFolder("Recordings");
    const int port = WriteHeadlessServeSettings(home, recordings);
    const QString recording = recordings + "News-Late.mpg";
    ASSERT_TRUE(MakeClip(recording, 1));
    RecordGivenUp(recording);

    QProcess program;
    program.start(CLIPWAGON_BINARY, {"--headless"});
    ASSERT_TRUE(program.waitForStarted());
    // Polls the page up to 100 times, about 10 seconds. waitForFinished(100) serves as the pause
    // between polls and returns at once if the program has died.
    for (int tries = 0;
         tries < 100 && Curl(QString("http://127.0.0.1:%1/").arg(port)).Status != 200; ++tries) {
        program.waitForFinished(100);
    }
    QProcess browser;
    browser.setProcessChannelMode(QProcess::MergedChannels);
    // Screenshots go to the test home unless CLIPWAGON_SCREENSHOT_DIR names a folder.
    const QString shots = qEnvironmentVariable("CLIPWAGON_SCREENSHOT_DIR", home.Path());
    browser.start("/usr/bin/python3",
                  {BrowserScript, CLIPWAGON_BINARY, QString::number(port), recording, shots});
    const bool ended = browser.waitForFinished(100000);
    const QString output = QString::fromUtf8(browser.readAll());
    // The program is ended whether or not the browser run succeeded, so a failed run does not
    // leave it behind.
    kill(static_cast<pid_t>(program.processId()), SIGTERM);
    EXPECT_TRUE(program.waitForFinished(30000));
    const QString log = QString::fromUtf8(program.readAllStandardOutput());
    ASSERT_TRUE(ended && browser.exitCode() == 0) << output.toStdString() << log.toStdString();
    // The log must hold a line of an action taken from a web browser.
    EXPECT_TRUE(log.contains("(web, browser ")) << log.toStdString();

    QStringList secrets;
    // The script prints each code or session value it handled on a line starting with "secret: ";
    // mid(8) skips that prefix.
    for (const QString& line : output.split('\n')) {
        if (line.startsWith("secret: ")) {
            secrets << line.mid(8).trimmed();
        }
    }
    EXPECT_GE(secrets.size(), 4);
    // None of these values may appear in the config or data files, nor in the program's log below.
    EXPECT_EQ(FoundUnder(home.Path() + "/config", secrets), QStringList());
    EXPECT_EQ(FoundUnder(home.Path() + "/data", secrets), QStringList());
    for (const QString& secret : secrets) {
        EXPECT_FALSE(log.contains(secret));
    }
}
