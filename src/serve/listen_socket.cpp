/*
 * Opens a non-blocking listening TCP socket for an address given as text, and reads back the port
 * a socket is bound to. OpenListenSocket parses the address as IPv4 and then as IPv6 into one
 * sockaddr_storage, then creates, configures, binds and listens. After the socket is created, any
 * failure closes the descriptor, so only a returned descriptor stays open. With ListeningPort, a
 * port of 0 becomes the one the kernel chose.
 */
#include "serve/listen_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Connections the kernel holds while the server has as many as it takes; beyond that it refuses
// them. None of them costs the program a descriptor.
constexpr int Backlog = 128;

QString ErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

int OpenListenSocket(const QString& address, int port, QString* error) {
    const QByteArray text = address.toLatin1();
    sockaddr_storage storage{};
    socklen_t length = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (inet_pton(AF_INET, text.constData(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        // htons puts the port in network byte order, and the cast keeps only its low 16 bits.
        v4->sin_port = htons(static_cast<uint16_t>(port));
        length = sizeof *v4;
    } else if (inet_pton(AF_INET6, text.constData(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(port));
        length = sizeof *v6;
    } else {
        *error = "not an address";
        return -1;
    }
    const int fd = socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *error = ErrorText(errno);
        return -1;
    }
    const int on = 1;
    // SO_REUSEADDR lets a restarted server bind the port again while old connections on it are
    // still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (storage.ss_family == AF_INET6) {
        // Only :: serves both families; a given IPv6 address is that address alone.
        const int v6only = IN6_IS_ADDR_UNSPECIFIED(&v6->sin6_addr) ? 0 : 1;
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof v6only);
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 || listen(fd, Backlog) != 0) {
        *error = ErrorText(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

int ListeningPort(int socket) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
        return 0;
    }
    return storage.ss_family == AF_INET6
               ? ntohs(reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port)
               : ntohs(reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
}
