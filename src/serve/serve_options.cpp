#include "serve/serve_options.h"

#include <arpa/inet.h>

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QUrl>

bool IsValidServeAddress(const QString& address) {
    const QByteArray text = address.toLatin1();
    unsigned char parsed[sizeof(in6_addr)];
    // inet_pton takes IPv4 in its dotted form only, unlike inet_aton and QHostAddress.
    return !address.isEmpty() && (inet_pton(AF_INET, text.constData(), parsed) == 1 ||
                                  inet_pton(AF_INET6, text.constData(), parsed) == 1);
}

bool IsEveryAddress(const QString& address) {
    const QHostAddress host(address);
    return IsValidServeAddress(address) &&
           (host == QHostAddress::AnyIPv4 || host == QHostAddress::AnyIPv6);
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

// The address a phone on the network reaches this machine at: the first one that is not
// loopback, an IPv4 one when only IPv4 is served. Asked for at every step while the server
// listens on every address, so the answer is kept for a minute (it changes only when the network
// does).
QHostAddress NetworkAddress(bool ipv4Only) {
    static QHostAddress address[2];
    static QDeadlineTimer fresh[2];
    QHostAddress& kept = address[ipv4Only];
    if (kept.isNull() || fresh[ipv4Only].hasExpired()) {
        kept = QHostAddress(DefaultServeAddress);
        for (const QString& text : MachineAddresses().mid(1)) {
            const QHostAddress candidate(text);
            if (!candidate.isLoopback() &&
                (!ipv4Only || candidate.protocol() == QAbstractSocket::IPv4Protocol)) {
                kept = candidate;
                break;
            }
        }
        fresh[ipv4Only].setRemainingTime(60000);
    }
    return kept;
}

}  // namespace

QString ServerBaseAddress(const TServeOptions& options) {
    QHostAddress host(options.Address);
    if (IsEveryAddress(options.Address)) {
        host = NetworkAddress(host == QHostAddress::AnyIPv4);
    }
    QUrl url;
    url.setScheme(options.UsesTls() ? "https" : "http");
    url.setHost(host.toString());
    url.setPort(options.Port);
    url.setPath("/");
    return url.toString();
}
