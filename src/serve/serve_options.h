#pragma once
// Whether and where Clipwagon serves its feeds, videos and status page over HTTP (the options
// ServeEnabled, ServeAddress and ServePort, and the server's limits, stored through
// settings/options.h), and the address they make.

#include <QString>
#include <QStringList>

// Unprivileged and not registered to a common service, so that it is free on most machines.
constexpr int DefaultServePort = 8418;
inline const QString DefaultServeAddress = QStringLiteral("127.0.0.1");

// How much of the machine any number of clients may take: enough for a household's phones and
// players, little enough that a flood of connections never starves the rest of the program.
constexpr int DefaultServeMaxConnections = 64;
constexpr int DefaultServeConnectionsPerAddress = 16;
constexpr int DefaultServeIdleSeconds = 30;

struct TServeOptions {
    bool Enabled = false;
    QString Address = DefaultServeAddress;  // an IP address of this machine, 0.0.0.0 or :: for all
    int Port = DefaultServePort;
    int MaxConnections = DefaultServeMaxConnections;
    int ConnectionsPerAddress = DefaultServeConnectionsPerAddress;
    // A connection that sends and takes nothing for this long is closed.
    int IdleSeconds = DefaultServeIdleSeconds;
    // PEM files of a certificate and its private key (ServeCertificate, ServeKey): when set, the
    // server speaks HTTPS only.
    QString Certificate;
    QString Key;

    bool UsesTls() const { return !Certificate.isEmpty() || !Key.isEmpty(); }

    bool operator==(const TServeOptions&) const = default;
};

// True for an address Clipwagon may listen on: a dotted IPv4 address (four numbers) or an IPv6
// address. Short forms that the system would also take ("0", "127.1") are refused: they do not
// say what they mean.
bool IsValidServeAddress(const QString& address);
// True for 0.0.0.0 and ::, which every network this machine is on can reach.
bool IsEveryAddress(const QString& address);
// True for a port a user may listen on without privileges.
bool IsValidServePort(int port);

// The addresses of this machine a phone could reach, loopback first, for the options dialog.
QStringList MachineAddresses();

// "http://192.168.1.20:8418/" (https with a certificate): where the server is reached. For an
// address that means every address of the machine, the first address a phone on the network can
// reach is named instead (an IPv4 one for 0.0.0.0, which listens on IPv4 only).
QString ServerBaseAddress(const TServeOptions& options);
