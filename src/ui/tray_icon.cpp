/*
 * Builds the tray icon's two faces from the program icon and wires the tray's clicks, its menu and
 * its notifications to the TTrayIcon signals. The program icon comes from resources compiled into
 * the library, registered on first use. While cycling is on, a one-second timer steps between the
 * faces. ShowBalloon tries the desktop notifier first and falls back to the tray's own balloon.
 */
#include "ui/tray_icon.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

// The icons are compiled into this static library; its users need not know.
static void LoadIconResources() {
    Q_INIT_RESOURCE(resources);
}

namespace {

// The busy icon: the program's icon with a small dot, so that the two take turns visibly.
QIcon BusyIcon(const QIcon& base) {
    QPixmap pixmap = base.pixmap(32, 32);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(QColor(0xf5, 0x9e, 0x0b));
    painter.drawEllipse(QRectF(19, 19, 11, 11));
    painter.end();
    return QIcon(pixmap);
}

}  // namespace

QIcon ApplicationIcon() {
    // The static's initializer runs on the first call only, so the resources are registered once
    // however often the icon is asked for.
    static const bool loaded = (LoadIconResources(), true);
    (void)loaded;
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128}) {
        icon.addFile(QString(":/icons/clipwagon-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

TTrayIcon::TTrayIcon(QObject* parent) : QObject(parent) {
    const QIcon base = ApplicationIcon();
    // Index 0 is the plain icon and index 1 the busy one; NextIcon and ShowIcon rely on that
    // order.
    FTrayIcons = {base, BusyIcon(base)};
    FTrayIcon.setIcon(FTrayIcons[0]);
    FTrayIcon.setToolTip("Clipwagon");

    FMenu = new QMenu();
    FExitAction = FMenu->addAction("&Quit");
    FExitAction->setObjectName("Exit1");
    connect(FExitAction, &QAction::triggered, this, &TTrayIcon::ExitRequested);
    FTrayIcon.setContextMenu(FMenu);
    // The menu has no parent, so this connection is what deletes it along with this object.
    connect(this, &QObject::destroyed, FMenu, &QObject::deleteLater);

    connect(&FTrayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Only a left click or a double click counts; opening the context menu does not
                // emit Clicked.
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                    emit Clicked();
                }
            });
    connect(&FTrayIcon, &QSystemTrayIcon::messageClicked, this, &TTrayIcon::Clicked);

    FCycleTimer.setInterval(1000);
    connect(&FCycleTimer, &QTimer::timeout, this, &TTrayIcon::NextIcon);
    if (TrayAvailable()) {
        FTrayIcon.show();
    }
}

bool TTrayIcon::TrayAvailable() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TTrayIcon::SetCycling(bool on) {
    if (on) {
        FCycleTimer.start();
    } else {
        FCycleTimer.stop();
    }
}

void TTrayIcon::ShowIcon(int index) {
    if (index < 0 || index >= FTrayIcons.size()) {
        return;
    }
    FIconIndex = index;
    FTrayIcon.setIcon(FTrayIcons[index]);
}

void TTrayIcon::SetToolTip(const QString& text) {
    FTrayIcon.setToolTip(text);
}

void TTrayIcon::ShowBalloon(const QString& title, const QString& text, int timeoutSeconds) {
    // The balloon is used only when the notifier reports failure. Timeouts arrive in seconds and
    // are passed on in milliseconds, so 5 becomes 5000.
    if (FNotifier.Notify(title, text, timeoutSeconds * 1000)) {
        return;
    }
    if (FTrayIcon.isVisible() && QSystemTrayIcon::supportsMessages()) {
        FTrayIcon.showMessage(title, text, QSystemTrayIcon::Information, timeoutSeconds * 1000);
    }
}

void TTrayIcon::NextIcon() {
    // With two icons the index alternates 0, 1, 0, 1 on each tick.
    ShowIcon((FIconIndex + 1) % FTrayIcons.size());
}
