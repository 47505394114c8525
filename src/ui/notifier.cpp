/*
 * Sends desktop notifications as a Notify method call to the freedesktop notification service on a
 * given D-Bus connection. Available asks the bus daemon whether that service name is registered,
 * and Notify repeats the check before every call.
 */
#include "ui/notifier.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

const QString TDesktopNotifier::ServiceName = QStringLiteral("org.freedesktop.Notifications");
const QString TDesktopNotifier::ObjectPath = QStringLiteral("/org/freedesktop/Notifications");

TDesktopNotifier::TDesktopNotifier(const QDBusConnection& bus) : FBus(bus) {}

bool TDesktopNotifier::Available() const {
    const QDBusConnectionInterface* bus = FBus.isConnected() ? FBus.interface() : nullptr;
    // A disconnected bus and a failed query both count as no service, since a failed reply's value
    // is false.
    return bus && bus->isServiceRegistered(ServiceName).value();
}

bool TDesktopNotifier::Notify(const QString& title, const QString& text, int timeoutMs) {
    if (!Available()) {
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(ServiceName, ObjectPath, ServiceName,
                                                       QStringLiteral("Notify"));
    // Application, notification to replace (none), icon, summary, body, actions, hints, time-out.
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("clipwagon")}};
    // 0u asks to replace no earlier notification. The time-out in milliseconds is passed through
    // unchanged for the service to interpret.
    call << QStringLiteral("Clipwagon") << 0u << QStringLiteral("clipwagon") << title << text
         << QStringList() << hints << timeoutMs;
    // send only queues the message without waiting for a reply, so true means it was queued, not
    // that a notification appeared.
    return FBus.send(call);
}
