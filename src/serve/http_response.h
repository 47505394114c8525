#pragma once
// Writing an answer through libmicrohttpd: status line, headers, a Content-Length that is always
// the length of the body a GET would get, and no body for HEAD (the library leaves it out).
// Every answer says X-Content-Type-Options: nosniff; the library adds Date.

#include <QByteArray>
#include <QList>
#include <QPair>

struct MHD_Connection;

using THttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// The request being answered, as the server's thread sees it.
struct THttpRequest {
    MHD_Connection* Connection = nullptr;
    QByteArray Version;  // "HTTP/1.1"
    // A request header's value; empty when it is missing.
    QByteArray Header(const char* name) const;
};

struct THttpResponse {
    int Status = 200;
    THttpHeaders Headers;
    QByteArray Body;

    void AddHeader(const QByteArray& name, const QByteArray& value) {
        Headers.append(qMakePair(name, value));
    }
};

// The whole answer, with response.Body as its body. False when it could not be queued (the
// connection is then closed).
bool Send(const THttpRequest& request, const THttpResponse& response);
// Status and headers of response, and as body length bytes of an open file from offset, sent by
// the kernel straight from the page cache. Takes the descriptor: it is closed once sent.
bool SendFile(const THttpRequest& request, const THttpResponse& response, int descriptor,
              qint64 offset, qint64 length);
// A short plain-text answer.
bool SendText(const THttpRequest& request, int status, const QByteArray& text,
              const THttpHeaders& headers = {});
bool SendNotFound(const THttpRequest& request);
