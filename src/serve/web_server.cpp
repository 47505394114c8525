#include "serve/web_server.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>

#include "serve/file_response.h"
#include "serve/http_response.h"
#include "serve/status_page.h"

namespace {

// The status changes every second: a browser must not show an old copy.
const QList<QPair<QByteArray, QByteArray>> StatusHeaders = {{"Cache-Control", "no-store"},
                                                            {"X-Content-Type-Options", "nosniff"}};

}  // namespace

TWebServer::TWebServer() = default;
TWebServer::~TWebServer() = default;

bool TWebServer::Listen(const QHostAddress& address, quint16 port, QString* error) {
    auto* listener = new QTcpServer(this);
    if (!listener->listen(address, port)) {
        *error = listener->errorString();
        delete listener;
        return false;
    }
    FListener = listener;
    bind(listener);
    return true;
}

quint16 TWebServer::Port() const {
    return FListener ? FListener->serverPort() : 0;
}

bool TWebServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    if (CloseAfterBodyInProgress(socket)) {
        return true;
    }
    QHttpServerResponder responder = makeResponder(request, socket);
    const auto method = request.method();
    if (method != QHttpServerRequest::Method::Get && method != QHttpServerRequest::Method::Head) {
        THttpResponse response;
        response.Status = 405;
        response.Headers = {{"Allow", "GET, HEAD"}, {"Content-Type", "text/plain; charset=utf-8"}};
        response.Body = "Only GET and HEAD are served\n";
        Send(request, responder, response);
        return true;
    }
    const QString path = request.url().path(QUrl::FullyDecoded);
    if (path == "/" || path == "/status.json") {
        THttpResponse response;
        response.Headers = StatusHeaders;
        if (path == "/") {
            response.AddHeader("Content-Type", "text/html; charset=utf-8");
            response.Body = StatusPageHtml(FSnapshot);
        } else {
            response.AddHeader("Content-Type", "application/json");
            response.Body = QJsonDocument(SnapshotToJson(FSnapshot)).toJson();
        }
        Send(request, responder, response);
        return true;
    }
    if (const TServedFile* file = FFiles.Find(path)) {
        RespondWithFile(request, responder, *file);
        return true;
    }
    SendNotFound(request, responder);
    return true;
}

void TWebServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    // handleRequest answers every request; this is only here because Qt asks for it.
    QHttpServerResponder responder = makeResponder(request, socket);
    SendNotFound(request, responder);
}
