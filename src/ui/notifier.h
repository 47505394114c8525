#pragma once
// Desktop notifications through the freedesktop notification service on the session bus, where
// the desktop runs one; the tray icon falls back to its balloon elsewhere.

#include <QDBusConnection>
#include <QString>

class TDesktopNotifier {
  public:
    explicit TDesktopNotifier(const QDBusConnection& bus = QDBusConnection::sessionBus());

    // True when a notification service is on the bus.
    bool Available() const;
    // Hands the notification to the service without waiting for its answer; false when there is
    // no service to hand it to.
    bool Notify(const QString& title, const QString& text, int timeoutMs);

    static const QString ServiceName;
    static const QString ObjectPath;

  private:
    QDBusConnection FBus;
};
