/*
 * Decides whether a request's Host header names this server. ServedHostNames gathers localhost,
 * the listening address, this machine's addresses, the IPv6 loopback, the machine name with and
 * without ".local", and the feed domain's host. IsServedHost reduces a header through HostName to
 * the same form, lower case with IPv6 in brackets from HostForm, and then looks it up.
 */
#include "serve/host_check.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QUrl>

#include "serve/serve_options.h"

namespace {

// An address as a Host header writes it: IPv6 in brackets, in its shortest form.
QString HostForm(const QHostAddress& address) {
    return address.protocol() == QAbstractSocket::IPv6Protocol ? "[" + address.toString() + "]"
                                                               : address.toString();
}

// The name of host without its port, in the form names holds.
QString HostName(const QByteArray& host) {
    const QString text = QString::fromLatin1(host).trimmed().toLower();
    if (text.startsWith('[')) {
        const int end = text.indexOf(']');
        const QHostAddress address(text.mid(1, end - 1));
        // A bracketed IPv6 host goes back through HostForm, so "[0:0::1]:8418" becomes "[::1]". A
        // missing ']' or an address that does not parse gives an empty name, which IsServedHost
        // refuses.
        return end < 0 || address.isNull() ? QString() : HostForm(address);
    }
    const int colon = text.indexOf(':');
    return colon < 0 ? text : text.left(colon);
}

}  // namespace

QStringList ServedHostNames(const TServeOptions& serve, const QString& feedDomain) {
    QStringList names = {"localhost", HostForm(QHostAddress(serve.Address))};
    for (const QString& address : MachineAddresses()) {
        names << HostForm(QHostAddress(address));
    }
    names << HostForm(QHostAddress::LocalHostIPv6);
    const QString machine = QHostInfo::localHostName().toLower();
    if (!machine.isEmpty()) {
        names << machine << machine + ".local";
    }
    if (!feedDomain.isEmpty()) {
        names << QUrl::fromUserInput(feedDomain).host().toLower();
    }
    // Empty entries, such as the form of an address that did not parse, are dropped.
    names.removeAll(QString());
    names.removeDuplicates();
    return names;
}

bool IsServedHost(const QStringList& names, const QByteArray& host) {
    if (host.isEmpty()) {
        return true;
    }
    QString name = HostName(host);
    if (name.endsWith('.')) {
        name.chop(1);  // "localhost." is localhost
    }
    return !name.isEmpty() && names.contains(name);
}
