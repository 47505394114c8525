#include "serve/serve_options.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QUrl>

bool IsValidServeAddress(const QString& address) {
    QHostAddress host;
    return !address.isEmpty() && host.setAddress(address);
}

bool IsValidServePort(int port) {
    return port >= 1024 && port <= 65535;
}

QStringList MachineAddresses() {
    QStringList loopback;
    QStringList ipv4;
    QStringList ipv6;
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        // Link-local addresses need a zone that a phone's URL cannot carry.
        if (address.isLinkLocal()) {
            continue;
        }
        if (address.isLoopback()) {
            loopback << address.toString();
        } else {
            (address.protocol() == QAbstractSocket::IPv4Protocol ? ipv4 : ipv6)
                << address.toString();
        }
    }
    loopback.removeAll(DefaultServeAddress);
    return QStringList{DefaultServeAddress} + ipv4 + ipv6 + loopback;
}

namespace {

// The address a phone on the network reaches this machine at. Asked for at every step while the
// server listens on every address, so the answer is kept for a minute (it changes only when the
// network does).
QHostAddress NetworkAddress() {
    static QHostAddress address;
    static QDeadlineTimer fresh;
    if (address.isNull() || fresh.hasExpired()) {
        const QStringList addresses = MachineAddresses();  // loopback first, then the network's
        address = QHostAddress(addresses.size() > 1 ? addresses[1] : addresses[0]);
        fresh.setRemainingTime(60000);
    }
    return address;
}

}  // namespace

QString ServerBaseAddress(const TServeOptions& options) {
    QHostAddress host(options.Address);
    if (host == QHostAddress::AnyIPv4 || host == QHostAddress::AnyIPv6 ||
        host == QHostAddress::Any) {
        host = NetworkAddress();
    }
    QUrl url;
    url.setScheme("http");
    url.setHost(host.toString());
    url.setPort(options.Port);
    url.setPath("/");
    return url.toString();
}
