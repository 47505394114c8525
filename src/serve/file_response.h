#pragma once
// Answering a request for a file: conditional requests (ETag, Last-Modified), byte ranges (206,
// 416), HEAD, and a body the kernel sends from the open file as the client takes it.

#include <QByteArray>

struct THttpRequest;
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

// Answers request with file, an entry of the served table: opened once and checked (see
// OpenServedFile), and sent from that descriptor. A file that cannot be served now is 404.
bool RespondWithFile(const THttpRequest& request, const TServedFile& file);
