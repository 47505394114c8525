// The window serves its feeds and status as the headless mode does, while it is open.

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "engine/engine.h"
#include "serve/web_sessions.h"
#include "ui/main_window_fixture.h"
#include "ui/pairing_dialog.h"
#include "ui/qr_view.h"

// The serve options are written and synced before the window opens, since it takes them from the
// settings as it starts. curl's -f turns an HTTP error status into a non-zero exit code, so the
// exit code alone says whether status.json was served. The body must then parse as JSON whose
// "state" is "Idle".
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

    // Destroying the window has to stop its server, so the same request now fails with a non-zero
    // exit.
    window.reset();
    EXPECT_NE(RunClient("curl", {"-s", "-f", url}).ExitCode, 0);  // gone with the window
}

// "Pair a phone" makes a code the server takes, lists the browser it paired and forgets it.
TEST(PairingDialog, ShowsACodeThatPairsAndForgetsThePairedBrowser) {
    TTestHome home;
    // The dialog builds its pairing address from the base address given here plus "pair?code=" and
    // a fresh code. The QR view must carry exactly that text.
    TPairingDialog dialog(home.Path(), "http://192.168.1.20:8418/");
    const QString address = dialog.PairingAddressLB->text();
    ASSERT_TRUE(address.startsWith("http://192.168.1.20:8418/pair?code=")) << address.toStdString();
    EXPECT_EQ(dialog.PairingQR->Text(), address);
    EXPECT_EQ(dialog.DevicesLV->count(), 0);

    TWebSessions server(home.Path());
    TNewSession session;
    // The code is the part of the address after "code=". A separate TWebSessions on the same home
    // path takes it, so the pairing reaches the dialog only through what is stored under that
    // home.
    ASSERT_TRUE(server.Pair(address.section("code=", 1).toLatin1(), "Firefox/120 (Android)",
                            &session));
    // A second dialog is built to read the stored pairings back. It lists the browser by a
    // readable name made from the user-agent string given above.
    TPairingDialog again(home.Path(), "http://192.168.1.20:8418/");
    ASSERT_EQ(again.DevicesLV->count(), 1);
    EXPECT_TRUE(again.DevicesLV->item(0)->text().startsWith("Firefox on Android"));
    again.DevicesLV->item(0)->setSelected(true);
    again.ForgetBtn->click();
    EXPECT_EQ(again.DevicesLV->count(), 0);
    QString id;
    // After Forget, the cookie from that pairing no longer passes the server's check.
    EXPECT_FALSE(server.Check(session.Cookie, &id));
}
