#include "serve/http_response.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>

void SendHeaders(const QHttpServerRequest&, QHttpServerResponder& responder,
                 const THttpResponse& response, qint64 contentLength) {
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(response.Status));
    for (const auto& [name, value] : response.Headers) {
        responder.writeHeader(name, value);
    }
    if (contentLength >= 0) {
        responder.writeHeader("Content-Length", QByteArray::number(contentLength));
    }
    // Ends the header block; the body, if any, follows on the socket.
    responder.writeBody("", 0);
}

void Send(const QHttpServerRequest& request, QHttpServerResponder& responder,
          const THttpResponse& response) {
    SendHeaders(request, responder, response, response.Body.size());
    if (request.method() != QHttpServerRequest::Method::Head) {
        responder.writeBody(response.Body);
    }
}

void SendNotFound(const QHttpServerRequest& request, QHttpServerResponder& responder) {
    THttpResponse response;
    response.Status = 404;
    response.Headers = {{"Content-Type", "text/plain; charset=utf-8"}};
    response.Body = "Not found\n";
    Send(request, responder, response);
}
