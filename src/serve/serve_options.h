#pragma once
// Whether and where Clipwagon serves its feeds, videos and status page over HTTP (the options
// ServeEnabled, ServeAddress and ServePort, stored through settings/options.h), and the address
// they make.

#include <QString>
#include <QStringList>

// Unprivileged and not registered to a common service, so that it is free on most machines.
constexpr int DefaultServePort = 8418;
inline const QString DefaultServeAddress = QStringLiteral("127.0.0.1");

struct TServeOptions {
    bool Enabled = false;
    QString Address = DefaultServeAddress;  // an IP address of this machine, 0.0.0.0 for all
    int Port = DefaultServePort;

    bool operator==(const TServeOptions&) const = default;
};

// True for an address Clipwagon may listen on: an IPv4 or IPv6 address (0.0.0.0 and :: mean
// every address of this machine).
bool IsValidServeAddress(const QString& address);
// True for a port a user may listen on without privileges.
bool IsValidServePort(int port);

// The addresses of this machine a phone could reach, loopback first, for the options dialog.
QStringList MachineAddresses();

// "http://192.168.1.20:8418/": where the server is reached. For an address that means every
// address of the machine, the first address a phone on the network can reach is named instead.
QString ServerBaseAddress(const TServeOptions& options);
