// The window serves its feeds and status as the headless mode does, while it is open.

#include <QJsonDocument>
#include <QJsonObject>

#include "engine/engine.h"
#include "ui/main_window_fixture.h"

TEST_F(MainWindowTest, ServesItsStatusWhileOpenWhenTheOptionsSaySo) {
    const int port = FreePort();
    WriteBoolSetting("Options", "ServeEnabled", true);
    WriteIntSetting("Options", "ServePort", port);
    SyncSettings();
    const QString url = QString("http://127.0.0.1:%1/status.json").arg(port);
    auto window = OpenWindow();
    const TClientResult open = RunClient("curl", {"-s", "-f", url});
    EXPECT_EQ(open.ExitCode, 0) << open.Err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(open.Out).object()["state"].toString(), "Idle");

    window.reset();
    EXPECT_NE(RunClient("curl", {"-s", "-f", url}).ExitCode, 0);  // gone with the window
}
