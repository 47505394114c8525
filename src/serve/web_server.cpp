#include "serve/web_server.h"

#include <microhttpd.h>
#include <unistd.h>

#include <QJsonDocument>

#include "serve/file_response.h"
#include "serve/host_check.h"
#include "serve/http_response.h"
#include "serve/listen_socket.h"
#include "serve/serve_options.h"
#include "serve/status_page.h"

namespace {

// A connection's memory. The request line and headers must fit into it with a little room left
// for the answer's headers (a head of up to about 15.5 KiB is answered, a longer one gets 431, or
// 414 for a long path), and requests a client sends ahead of reading the answers queue in it: it
// takes no more of them than fit.
constexpr size_t ConnectionMemory = 16 * 1024;

// The status changes every second: a browser must not show an old copy. The page needs nothing
// but its own inline style, and is never shown inside another site's page.
const THttpHeaders StatusHeaders = {{"Cache-Control", "no-store"}};
const QByteArray StatusPagePolicy =
    "default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

bool IsServedMethod(const QByteArray& method) {
    return method == MHD_HTTP_METHOD_GET || method == MHD_HTTP_METHOD_HEAD;
}

// True when the request comes with a body, which no request here may have.
bool HasBody(const THttpRequest& request) {
    const QByteArray length = request.Header("Content-Length").trimmed();
    return (!length.isEmpty() && length != "0") || !request.Header("Transfer-Encoding").isEmpty();
}

bool SendStatus(const THttpRequest& request, const TEngineSnapshot& status, bool asJson) {
    THttpResponse response;
    response.Headers = StatusHeaders;
    if (asJson) {
        response.AddHeader("Content-Type", "application/json");
        response.Body = QJsonDocument(SnapshotToJson(status)).toJson();
    } else {
        response.AddHeader("Content-Type", "text/html; charset=utf-8");
        response.AddHeader("Content-Security-Policy", StatusPagePolicy);
        response.Body = StatusPageHtml(status);
    }
    return Send(request, response);
}

MHD_Result AnswerRequest(void* server, MHD_Connection* connection, const char* url,
                         const char* method, const char* version, const char*, size_t*,
                         void** requestState) {
    const THttpRequest request{connection, QByteArray(version)};
    const QByteArray verb(method);
    const bool refused = !IsServedMethod(verb) || HasBody(request);
    // The first call comes once the headers are in. A request that is refused is answered at
    // once: its body is never read, and the library closes the connection after the answer.
    // Any other is answered at the second call, which keeps the connection open for the next.
    if (!*requestState && !refused) {
        *requestState = server;
        return MHD_YES;
    }
    try {
        const bool answered =
            static_cast<const TWebServer*>(server)->Answer(request, verb, QString::fromUtf8(url));
        return answered ? MHD_YES : MHD_NO;
    } catch (...) {
        return MHD_NO;  // out of memory: this connection ends, the server goes on
    }
}

}  // namespace

std::unique_ptr<TWebServer> TWebServer::Start(const TServeOptions& options, QString* error) {
    const int listener = OpenListenSocket(options.Address, options.Port, error);
    if (listener < 0) {
        return nullptr;
    }
    std::unique_ptr<TWebServer> server(new TWebServer);
    server->FPort = ListeningPort(listener);
    server->Publish(std::make_shared<TServeSnapshot>());
    // No error log: the library would write each refused client to standard error.
    server->FDaemon = MHD_start_daemon(
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL, 0, nullptr, nullptr, &AnswerRequest,
        server.get(), MHD_OPTION_LISTEN_SOCKET, listener, MHD_OPTION_CONNECTION_LIMIT,
        static_cast<unsigned>(options.MaxConnections), MHD_OPTION_PER_IP_CONNECTION_LIMIT,
        static_cast<unsigned>(options.ConnectionsPerAddress), MHD_OPTION_CONNECTION_TIMEOUT,
        static_cast<unsigned>(options.IdleSeconds), MHD_OPTION_CONNECTION_MEMORY_LIMIT,
        ConnectionMemory, MHD_OPTION_END);
    if (!server->FDaemon) {
        ::close(listener);
        *error = "the HTTP server could not be started";
        return nullptr;
    }
    return server;
}

TWebServer::~TWebServer() {
    MHD_stop_daemon(FDaemon);  // closes the listening socket too
}

void TWebServer::Publish(std::shared_ptr<const TServeSnapshot> snapshot) {
    std::lock_guard lock(FSnapshotLock);
    FSnapshot.swap(snapshot);
    // The old snapshot is let go here, after the lock, unless a request still holds it.
}

std::shared_ptr<const TServeSnapshot> TWebServer::Snapshot() const {
    std::lock_guard lock(FSnapshotLock);
    return FSnapshot;
}

bool TWebServer::Answer(const THttpRequest& request, const QByteArray& method,
                        const QString& path) const {
    if (!IsServedMethod(method)) {
        return SendText(request, 405, "Only GET and HEAD are served", {{"Allow", "GET, HEAD"}});
    }
    if (HasBody(request)) {
        return SendText(request, 413, "A request here has no body");
    }
    const std::shared_ptr<const TServeSnapshot> snapshot = Snapshot();
    const QByteArray host = request.Header("Host");
    if (host.isEmpty() && request.Version != MHD_HTTP_VERSION_1_0) {
        return SendText(request, 400, "A request over HTTP/1.1 names its Host");
    }
    if (!IsServedHost(snapshot->Hosts, host)) {
        return SendText(request, 421, "This server does not serve that host");
    }
    if (path == "/" || path == "/status.json") {
        return SendStatus(request, snapshot->Status, path != "/");
    }
    const TServedFile* file = snapshot->Files ? snapshot->Files->Find(path) : nullptr;
    return file ? RespondWithFile(request, *file) : SendNotFound(request);
}
