// The window program as its children see it: an encoder started by the window must inherit
// nothing of the window but its pipes.

#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include "recordings/video_source.h"
#include "settings/settings_store.h"
#include "support/test_support.h"

// The socket pair that carries SIGTERM into the message loop is the window's own; an encoder
// that held it could end the program by writing one byte.
TEST(WindowChildren, TheEncoderInheritsNoSocketOfTheWindow) {
    TTestHome home;
    const QString fdList = home.Path() + "/encoder-fds.txt";
    const QString encoder = WriteFile(home.Path() + "/bin/encoder",
                                      "#!/bin/sh\nls -l /proc/$$/fd > '" + fdList.toUtf8() + "'\n");
    QFile::setPermissions(encoder, QFile::permissions(encoder) | QFileDevice::ExeOwner);
    TVideoSource source;
    source.Name = "Recordings";
    source.Path = home.MakeFolder("Recordings");
    source.Mask = "*.mpg";
    source.Enabled = true;
    source.Params.EncodeCmd = encoder + " -i %IF% %OF%";
    source.Save();
    WriteFile(source.Path + "Show-Episode.mpg", "recording");
    WriteStrSetting("Options", "iPodVideoPath", home.MakeFolder("Videos"));
    WriteIntSetting("Options", "RecordingQuietSeconds", 0);
    SyncSettings();

    QProcess window;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    window.setProcessEnvironment(env);
    window.setProcessChannelMode(QProcess::MergedChannels);
    window.start(CLIPWAGON_BINARY, {"/START"});
    ASSERT_TRUE(window.waitForStarted());
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(fdList) && waited.elapsed() < 60000) {
        window.waitForFinished(200);
    }
    kill(static_cast<pid_t>(window.processId()), SIGTERM);
    window.waitForFinished(30000);

    QFile list(fdList);
    ASSERT_TRUE(list.open(QIODevice::ReadOnly)) << window.readAll().toStdString();
    const QString fds = QString::fromLocal8Bit(list.readAll());
    EXPECT_FALSE(fds.contains("socket:")) << fds.toStdString();
}
