#pragma once
// The tray icon: two icons that take turns every second while the engine works, a tooltip with the
// state, a notification after each video (through the desktop's notification service, or the
// tray's own balloon where there is none), and a menu that ends with "Quit" (the window puts its
// own commands above it). Where the desktop has no system tray the icon is simply not shown, and
// the window never hides itself to it.

#include <QIcon>
#include <QList>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>

#include "engine/engine_host.h"
#include "ui/notifier.h"

class QAction;
class QMenu;

class TTrayIcon : public QObject {
    Q_OBJECT
  public:
    explicit TTrayIcon(QObject* parent = nullptr);

    bool IsCycling() const { return FCycleTimer.isActive(); }
    void SetCycling(bool on);
    void ShowIcon(int index);
    void ShowBalloon(const QString& title, const QString& text, int timeoutSeconds);

    int IconIndex() const { return FIconIndex; }
    void SetToolTip(const QString& text);
    QString ToolTip() const { return FTrayIcon.toolTip(); }
    // Notifications go to the service on this bus (tests give a private bus).
    void UseNotificationBus(const QDBusConnection& bus) { FNotifier = TDesktopNotifier(bus); }
    // True when the desktop shows tray icons, so hiding the window to it is safe.
    static bool TrayAvailable();
    QSystemTrayIcon* Icon() { return &FTrayIcon; }
    QMenu* Menu() const { return FMenu; }
    QAction* ExitAction() const { return FExitAction; }

  signals:
    void Clicked();
    void ExitRequested();

  private:
    void NextIcon();

    QSystemTrayIcon FTrayIcon;
    QList<QIcon> FTrayIcons;
    int FIconIndex = 0;
    QTimer FCycleTimer;
    QMenu* FMenu;
    QAction* FExitAction;
    TDesktopNotifier FNotifier;
};

// The program's icon, drawn from the resources.
QIcon ApplicationIcon();
