#pragma once
// The server's listening socket, made here rather than by the HTTP library so that the reason a
// port cannot be had reaches the user, and so that :: takes IPv4 clients too (dual stack).

#include <QString>

// A socket listening on address (an IPv4 or IPv6 address, see IsValidServeAddress) and port (0:
// any free port); -1 with *error set when there is none.
int OpenListenSocket(const QString& address, int port, QString* error);

// The port a listening socket has; 0 when it cannot be read.
int ListeningPort(int socket);
