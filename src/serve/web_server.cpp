#include "serve/web_server.h"

#include <microhttpd.h>
#include <unistd.h>

#include <QFile>
#include <vector>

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

// The most a form may hold: a token, an action and a recording's path.
constexpr size_t MaxFormBytes = 4096;

bool IsServedMethod(const QByteArray& method) {
    return method == MHD_HTTP_METHOD_GET || method == MHD_HTTP_METHOD_HEAD ||
           method == MHD_HTTP_METHOD_POST;
}

qint64 BodyLength(const THttpRequest& request) {
    const QByteArray length = request.Header("Content-Length").trimmed();
    if (!request.Header("Transfer-Encoding").isEmpty()) {
        return -1;  // unknown
    }
    bool number = false;
    const qint64 bytes = length.toLongLong(&number);
    return length.isEmpty() ? 0 : number && bytes >= 0 ? bytes : -1;
}

// True when the request's body may be read: a small form to a page that takes one. Any other
// body is refused before it is read.
bool BodyAllowed(const THttpRequest& request, const QByteArray& method, const QString& path) {
    const qint64 length = BodyLength(request);
    if (method != MHD_HTTP_METHOD_POST || !TWebControl::TakesPost(path)) {
        return length == 0;
    }
    return length >= 0 && static_cast<size_t>(length) <= MaxFormBytes;
}

QHostAddress PeerAddress(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    return info && info->client_addr ? QHostAddress(info->client_addr) : QHostAddress();
}

// What one request carries between the library's calls: its form, as it comes in.
struct TRequestState {
    QByteArray Body;
};

void RequestEnded(void*, MHD_Connection*, void** requestState, MHD_RequestTerminationCode) {
    delete static_cast<TRequestState*>(*requestState);
    *requestState = nullptr;
}

MHD_Result AnswerRequest(void* server, MHD_Connection* connection, const char* url,
                         const char* method, const char* version, const char* uploadData,
                         size_t* uploadSize, void** requestState) {
    TWebRequest request;
    request.Http = {connection, QByteArray(version)};
    request.Method = QByteArray(method);
    request.Path = QString::fromUtf8(url);
    const bool refused =
        !IsServedMethod(request.Method) || !BodyAllowed(request.Http, request.Method, request.Path);
    try {
        // The first call comes once the headers are in. A request that is refused is answered
        // at once: its body is never read, and the library closes the connection after the
        // answer. Any other is answered once its form is in, which keeps the connection open
        // for the next.
        auto* state = static_cast<TRequestState*>(*requestState);
        if (!state && !refused) {
            *requestState = new TRequestState;
            return MHD_YES;
        }
        if (state && *uploadSize > 0) {
            if (state->Body.size() + *uploadSize > MaxFormBytes) {
                return MHD_NO;  // more than its Content-Length said
            }
            state->Body.append(uploadData, static_cast<qsizetype>(*uploadSize));
            *uploadSize = 0;
            return MHD_YES;
        }
        request.Body = state ? state->Body : QByteArray();
        request.Peer = PeerAddress(connection);
        return static_cast<TWebServer*>(server)->Answer(request) ? MHD_YES : MHD_NO;
    } catch (...) {
        return MHD_NO;  // out of memory: this connection ends, the server goes on
    }
}

}  // namespace

namespace {

// A PEM file's text, NUL-terminated as the library wants it; false when it cannot be read.
bool ReadPem(const QString& path, QByteArray* text, QString* error) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        *error = "the certificate and key for HTTPS must both be set and readable (" +
                 (path.isEmpty() ? QString("one is not set") : path + ": " + file.errorString()) +
                 ")";
        return false;
    }
    *text = file.read(1024 * 1024);
    return true;
}

}  // namespace

std::unique_ptr<TWebServer> TWebServer::Start(const TServeOptions& options, TWebHooks hooks,
                                              QString* error) {
    std::unique_ptr<TWebServer> server(new TWebServer(std::move(hooks)));
    server->FTls = options.UsesTls();
    if (server->FTls && (!ReadPem(options.Certificate, &server->FCertificate, error) ||
                         !ReadPem(options.Key, &server->FKey, error))) {
        return nullptr;
    }
    const int listener = OpenListenSocket(options.Address, options.Port, error);
    if (listener < 0) {
        return nullptr;
    }
    server->FPort = ListeningPort(listener);
    server->Publish(std::make_shared<TServeSnapshot>());
    std::vector<MHD_OptionItem> settings = {
        {MHD_OPTION_LISTEN_SOCKET, listener, nullptr},
        {MHD_OPTION_CONNECTION_LIMIT, options.MaxConnections, nullptr},
        {MHD_OPTION_PER_IP_CONNECTION_LIMIT, options.ConnectionsPerAddress, nullptr},
        {MHD_OPTION_CONNECTION_TIMEOUT, options.IdleSeconds, nullptr},
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(ConnectionMemory), nullptr},
        {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&RequestEnded), nullptr},
    };
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL;
    if (server->FTls) {
        flags |= MHD_USE_TLS;
        settings.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, server->FCertificate.data()});
        settings.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, server->FKey.data()});
    }
    settings.push_back({MHD_OPTION_END, 0, nullptr});
    // No error log: the library would write each refused client to standard error.
    server->FDaemon = MHD_start_daemon(flags, 0, nullptr, nullptr, &AnswerRequest, server.get(),
                                       MHD_OPTION_ARRAY, settings.data(), MHD_OPTION_END);
    if (!server->FDaemon) {
        ::close(listener);
        *error = server->FTls ? "the HTTPS server could not be started (is the key the "
                                "certificate's, both in PEM form?)"
                              : "the HTTP server could not be started";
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

bool TWebServer::Answer(TWebRequest request) {
    const bool post = request.Method == MHD_HTTP_METHOD_POST;
    if (!IsServedMethod(request.Method) || (post && !TWebControl::TakesPost(request.Path))) {
        return SendText(request.Http, 405, "Only GET and HEAD are served",
                        {{"Allow", "GET, HEAD"}});
    }
    if (!BodyAllowed(request.Http, request.Method, request.Path)) {
        return SendText(request.Http, 413,
                        post ? "A form here is at most 4 KiB" : "A request here has no body");
    }
    request.Tls = FTls;
    const std::shared_ptr<const TServeSnapshot> snapshot = Snapshot();
    const QByteArray host = request.Http.Header("Host");
    if (host.isEmpty() && request.Http.Version != MHD_HTTP_VERSION_1_0) {
        return SendText(request.Http, 400, "A request over HTTP/1.1 names its Host");
    }
    if (!IsServedHost(snapshot->Hosts, host)) {
        return SendText(request.Http, 421, "This server does not serve that host");
    }
    if (TWebControl::IsControlPath(request.Path)) {
        return FControl.Answer(request, *snapshot);
    }
    const TServedFile* file = snapshot->Files ? snapshot->Files->Find(request.Path) : nullptr;
    return file ? RespondWithFile(request.Http, *file) : SendNotFound(request.Http);
}
