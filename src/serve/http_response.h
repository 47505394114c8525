#pragma once
// Writing an answer through Qt HttpServer's responder: status line, headers, a Content-Length
// that is always the length of the body a GET would get, and no body for HEAD.

#include <QByteArray>
#include <QList>
#include <QPair>

class QHttpServerRequest;
class QHttpServerResponder;

struct THttpResponse {
    int Status = 200;
    QList<QPair<QByteArray, QByteArray>> Headers;
    QByteArray Body;

    void AddHeader(const QByteArray& name, const QByteArray& value) {
        Headers.append(qMakePair(name, value));
    }
};

// Status line and headers, with Content-Length: contentLength (left out when negative, as for
// 304). The caller sends the body, unless the request is a HEAD.
void SendHeaders(const QHttpServerRequest& request, QHttpServerResponder& responder,
                 const THttpResponse& response, qint64 contentLength);
// The whole answer, with response.Body as its body (left out for HEAD).
void Send(const QHttpServerRequest& request, QHttpServerResponder& responder,
          const THttpResponse& response);
void SendNotFound(const QHttpServerRequest& request, QHttpServerResponder& responder);
