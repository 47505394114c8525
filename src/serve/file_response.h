#pragma once
// Answering a request for a file: conditional requests (ETag, Last-Modified), byte ranges (206,
// 416), HEAD, and a body streamed from disk a chunk at a time as the client takes it.

#include <QByteArray>

class QHttpServerRequest;
class QHttpServerResponder;
class QTcpSocket;
struct TServedFile;

// One byte range of a file, as a Range header asked for it.
struct TByteRange {
    enum TKind { None, Satisfiable, Unsatisfiable };
    TKind Kind = None;
    qint64 First = 0;
    qint64 Length = 0;
};

// Reads a Range header ("bytes=0-99", "bytes=100-", "bytes=-100") against a file of size bytes.
// A header that is missing, malformed or asks for several ranges gives None: the whole file is
// sent, as HTTP allows.
TByteRange ParseByteRange(const QByteArray& header, qint64 size);

// True when a file's body is still being sent on socket. A request that came in behind it (HTTP
// pipelining) cannot be answered in between; the connection then closes once the body is sent,
// and the client asks again on a new one.
bool CloseAfterBodyInProgress(QTcpSocket* socket);

// Answers request with file. The file must be one the server may hand out.
void RespondWithFile(const QHttpServerRequest& request, QHttpServerResponder& responder,
                     const TServedFile& file);
