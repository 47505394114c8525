#pragma once
// Which names a request's Host header may give. A web page the user opens elsewhere can make
// its own name point at this machine (DNS rebinding) and read the answers; its requests still
// carry its own name as Host, so a request must name this server: its address, one of this
// machine's addresses or names, localhost, or the user's own feed domain.

#include <QByteArray>
#include <QStringList>

struct TServeOptions;

// The names, in lower case, IPv6 addresses in brackets. feedDomain is the FeedWWWDomain option.
QStringList ServedHostNames(const TServeOptions& serve, const QString& feedDomain);

// True when host (a Host header, with or without its port) is one of names. A request without a
// Host (HTTP/1.0) passes: only a browser could be steered this way, and it always sends one.
bool IsServedHost(const QStringList& names, const QByteArray& host);
