// The window front end: one Clipwagon per user, the settings store, the main window, the message
// loop; at the end the window's own shut-down saves everything.

#include <sys/socket.h>
#include <unistd.h>
#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QStringList>
#include <csignal>
#include <cstdio>
#include <memory>

#include "app/app.h"
#include "settings/instance_lock.h"
#include "settings/settings_store.h"
#include "ui/main_window.h"
#include "ui/tray_icon.h"

namespace {

QStringList ProgramArguments(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    return arguments;
}

int g_signalSockets[2] = {-1, -1};

void OnEndSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalSockets[1], &byte, 1);
}

// SIGTERM (logout, shutdown, "kill") and SIGINT end the program as closing the window does, so a
// running transcode is cleaned up and the settings are saved. The handler only writes a byte; the
// message loop does the rest.
void EndOnSignals(QApplication& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalSockets) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(g_signalSockets[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier]() {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(g_signalSockets[0], &byte, 1);
        notifier->setEnabled(false);
        QApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace

int RunWindow(int argc, char* argv[]) {
    QApplication app(argc, argv);
    StartupMarker = 0;
    QApplication::setApplicationName("clipwagon");
    QApplication::setApplicationDisplayName("Clipwagon");
    QApplication::setApplicationVersion(CLIPWAGON_VERSION);
    QApplication::setDesktopFileName("clipwagon");
    QApplication::setWindowIcon(ApplicationIcon());
    // The window may live in the tray; closing a message box while it is hidden must not end the
    // program. The main window's close (or "Exit" in the tray menu) ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    QString message;
    if (!AcquireInstanceLock(&message)) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        QMessageBox::information(nullptr, "Clipwagon", message);
        return 1;
    }

    const QString storeMessage = OpenSettingsStore();
    if (!storeMessage.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(storeMessage));
        QMessageBox::warning(nullptr, "Clipwagon", storeMessage);
    }

    TMainFrmOptions options;
    options.Arguments = ProgramArguments(argc, argv);
    auto window = std::make_unique<TMainWindow>(options);
    QObject::connect(window.get(), &TMainWindow::Closed, &app, &QApplication::quit);

    window->CreateDialogs();

    if (!window->StartsHidden()) {
        window->show();
    } else if (!TTrayIcon::TrayAvailable()) {
        // No tray to come back from: start minimised instead of invisible.
        window->showMinimized();
    }

    EndOnSignals(app);
    StartupMarker = 1;
    const int status = QApplication::exec();
    window.reset();
    return status;
}
