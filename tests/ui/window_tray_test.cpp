// The tray: its menu's commands, its tooltip, and notifications through the desktop's service.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QMenu>
#include <QProcess>

#include "engine/engine.h"
#include "main_window_fixture.h"
#include "ui/notifier.h"
#include "ui/tray_icon.h"
#include "ui_test_support.h"

namespace {

using WindowTrayTest = MainWindowTest;

// Flattens a menu into its captions, with "-" for each separator, so a whole menu compares as one
// list.
QStringList MenuTexts(const QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        texts << (action->isSeparator() ? "-" : action->text());
    }
    return texts;
}

TEST_F(WindowTrayTest, MenuShowsHidesSwitchesAbortsAndQuits) {
    auto window = OpenWindow();
    QMenu* menu = window->TrayIcon->Menu();
    // UpdateTrayMenu sets the captions from the window's current state. It is called again after
    // the window is hidden, before the caption is read.
    window->UpdateTrayMenu();
    EXPECT_EQ(MenuTexts(menu), QStringList({"&Hide Clipwagon", "Enable &transcoding",
                                            "A&bort transcoding", "-", "&Quit"}));
    // Actions are taken by position: 0 show/hide, 1 enable transcoding, 2 abort, 3 the separator,
    // 4 quit.
    QAction* showHide = menu->actions()[0];
    showHide->trigger();
    EXPECT_FALSE(window->isVisible());
    window->UpdateTrayMenu();
    EXPECT_EQ(showHide->text(), "&Show Clipwagon");
    showHide->trigger();
    EXPECT_TRUE(window->isVisible());

    // Nothing runs: nothing to abort.
    EXPECT_FALSE(menu->actions()[2]->isEnabled());
    menu->actions()[1]->trigger();
    EXPECT_TRUE(window->Engine()->TranscodingEnabled());

    // Quit is checked through the window's Closed signal, not through its visibility.
    bool closed = false;
    QObject::connect(window.get(), &TMainWindow::Closed, [&closed]() { closed = true; });
    menu->actions()[4]->trigger();
    EXPECT_TRUE(closed);
}

TEST_F(WindowTrayTest, TooltipTellsTheStateAndWhetherTranscodingIsOn) {
    auto window = OpenWindow();
    window->Engine()->SetChanged(true);
    // The tooltip is rebuilt by UpdateStatusDisplay, so each change is followed by that call
    // before the tooltip is read.
    window->UpdateStatusDisplay();
    EXPECT_EQ(window->TrayIcon->ToolTip(), "Clipwagon: Idle\nTranscoding is off");
    window->acEnableTranscoding->trigger();
    window->UpdateStatusDisplay();
    EXPECT_EQ(window->TrayIcon->ToolTip(), "Clipwagon: Idle\nTranscoding is on");
}

// A desktop notification service, as a desktop's shell offers one on the session bus.
class TFakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
  public:
    // One entry per Notify call, in call order: application, summary, body and timeout joined by
    // '|'.
    QStringList Received;

  public slots:
    // ExportAllSlots publishes this slot as the interface's Notify method, so its parameters
    // follow the order of that call. It returns a fixed notification id of 1.
    uint Notify(const QString& application, uint replaces, const QString& icon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int timeout) {
        Q_UNUSED(replaces);
        Q_UNUSED(icon);
        Q_UNUSED(actions);
        Q_UNUSED(hints);
        Received << application + "|" + summary + "|" + body + "|" + QString::number(timeout);
        return 1;
    }
};

// A bus of the test's own, so that nothing reaches the user's desktop.
class TPrivateBus {
  public:
    // The daemon prints its address as its first line of output. If it does not start or print
    // within 10 s, Address stays empty, and the test stops on that.
    TPrivateBus() {
        FDaemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (FDaemon.waitForStarted(10000) && FDaemon.waitForReadyRead(10000)) {
            Address = QString::fromUtf8(FDaemon.readLine()).trimmed();
        }
    }
    // Every named connection is dropped before the daemon is terminated.
    ~TPrivateBus() {
        for (const QString& name : FConnections) {
            QDBusConnection::disconnectFromBus(name);
        }
        FDaemon.terminate();
        FDaemon.waitForFinished(10000);
    }
    // Qt keeps connections by name, so each caller uses its own name; the name is kept so the
    // destructor can disconnect it.
    QDBusConnection Connect(const QString& name) {
        FConnections << name;
        return QDBusConnection::connectToBus(Address, name);
    }
    QString Address;

  private:
    QProcess FDaemon;
    QStringList FConnections;
};

TEST(TrayNotifications, GoToTheDesktopServiceWhereOneRuns) {
    TPrivateBus bus;
    ASSERT_FALSE(bus.Address.isEmpty()) << "dbus-daemon did not start";
    TTrayIcon tray;
    // The tray is pointed at the private bus, so its notifications never reach the session's real
    // service.
    tray.UseNotificationBus(bus.Connect("client"));
    // No service yet: nothing to hand it to (the tray's balloon would be next, where a tray is).
    EXPECT_FALSE(TDesktopNotifier(bus.Connect("probe")).Available());

    // The fake is exported at the notifier's object path and then takes the service name, which is
    // what makes a notifier find a service.
    TFakeNotifications service;
    QDBusConnection serviceBus = bus.Connect("service");
    ASSERT_TRUE(serviceBus.registerObject(TDesktopNotifier::ObjectPath, &service,
                                          QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serviceBus.registerService(TDesktopNotifier::ServiceName));

    // The timeout is given as 10 and arrives as 10000, in milliseconds. Delivery goes over the
    // bus, so the test polls Received for up to 10 s.
    tray.ShowBalloon("Clipwagon update", "Nova - Black Holes transcoded", 10);
    ASSERT_TRUE(WaitFor([&]() { return !service.Received.isEmpty(); }, 10000));
    EXPECT_EQ(service.Received,
              QStringList{"Clipwagon|Clipwagon update|Nova - Black Holes transcoded|10000"});
}

}  // namespace

#include "window_tray_test.moc"
