#include "serve/file_response.h"

#include <QDateTime>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QLocale>
#include <QTcpSocket>
#include <memory>

#include "serve/http_response.h"
#include "serve/served_files.h"

namespace {

// Copies a part of a file into a socket, a chunk at a time, and only while the socket's own
// buffer is short: a phone that reads slowly never makes the server hold more than a few chunks
// (Qt HttpServer's own device writer reads on as fast as the disk gives, and the unsent data
// piles up in memory). Lives as the socket's child, so a client that goes away ends it.
class TFileStreamer : public QObject {
    Q_OBJECT
  public:
    static constexpr qint64 ChunkBytes = 256 * 1024;
    static constexpr qint64 BufferedBytes = 1024 * 1024;

    TFileStreamer(QTcpSocket* socket, std::unique_ptr<QFile> file, qint64 length)
        : QObject(socket), FSocket(socket), FFile(std::move(file)), FLeft(length) {
        connect(socket, &QTcpSocket::bytesWritten, this, &TFileStreamer::Pump);
        Pump();
    }

    void CloseWhenDone() { FCloseWhenDone = true; }

  private:
    void Pump() {
        QByteArray chunk;
        while (FLeft > 0 && FSocket->bytesToWrite() < BufferedBytes) {
            chunk.resize(std::min(ChunkBytes, FLeft));
            const qint64 got = FFile->read(chunk.data(), chunk.size());
            if (got <= 0) {
                // The file shrank under us: the client must not take a short body for a whole
                // one, and the length it was promised can no longer be kept.
                FSocket->abort();
                return;
            }
            FSocket->write(chunk.constData(), got);
            FLeft -= got;
        }
        if (FLeft == 0) {
            disconnect(FSocket, nullptr, this, nullptr);
            if (FCloseWhenDone) {
                FSocket->disconnectFromHost();  // after what is buffered has gone out
            }
            setParent(nullptr);  // no longer "in progress" for the socket
            deleteLater();
        }
    }

    QTcpSocket* FSocket;
    std::unique_ptr<QFile> FFile;
    qint64 FLeft;
    bool FCloseWhenDone = false;
};

QByteArray HttpDate(const QDateTime& time) {
    return QLocale::c()
        .toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
        .toLatin1();
}

QDateTime ParseHttpDate(const QByteArray& text) {
    QDateTime time = QLocale::c().toDateTime(QString::fromLatin1(text).trimmed(),
                                             QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
    time.setTimeSpec(Qt::UTC);
    return time;
}

// True when the client's copy, named by If-None-Match or If-Modified-Since, is still current.
bool NotModified(const QHttpServerRequest& request, const QByteArray& etag,
                 const QDateTime& modified) {
    const QByteArray noneMatch = request.value("If-None-Match");
    if (!noneMatch.isEmpty()) {
        for (const QByteArray& tag : noneMatch.split(',')) {
            const QByteArray trimmed = tag.trimmed();
            if (trimmed == "*" || trimmed == etag || trimmed == "W/" + etag) {
                return true;
            }
        }
        return false;
    }
    const QDateTime since = ParseHttpDate(request.value("If-Modified-Since"));
    return since.isValid() && modified.toSecsSinceEpoch() <= since.toSecsSinceEpoch();
}

// If-Range: a range is sent only while the client's partial copy is of this very file.
bool RangeStillApplies(const QHttpServerRequest& request, const QByteArray& etag,
                       const QByteArray& lastModified) {
    const QByteArray ifRange = request.value("If-Range").trimmed();
    return ifRange.isEmpty() || ifRange == etag || ifRange == lastModified;
}

}  // namespace

bool CloseAfterBodyInProgress(QTcpSocket* socket) {
    auto* streamer = socket->findChild<TFileStreamer*>(QString(), Qt::FindDirectChildrenOnly);
    if (streamer) {
        streamer->CloseWhenDone();
    }
    return streamer != nullptr;
}

TByteRange ParseByteRange(const QByteArray& header, qint64 size) {
    TByteRange range;
    const QByteArray spec = header.trimmed();
    if (!spec.startsWith("bytes=") || spec.contains(',')) {
        return range;
    }
    const QByteArray value = spec.mid(6).trimmed();
    const int dash = value.indexOf('-');
    if (dash < 0) {
        return range;
    }
    const QByteArray firstText = value.left(dash).trimmed();
    const QByteArray lastText = value.mid(dash + 1).trimmed();
    bool firstOk = false;
    bool lastOk = false;
    const qint64 first = firstText.toLongLong(&firstOk);
    const qint64 last = lastText.toLongLong(&lastOk);
    if (firstText.isEmpty()) {
        // The last N bytes.
        if (!lastOk || last < 0) {
            return range;
        }
        if (last == 0 || size == 0) {
            range.Kind = TByteRange::Unsatisfiable;
            return range;
        }
        range.Kind = TByteRange::Satisfiable;
        range.Length = std::min(last, size);
        range.First = size - range.Length;
        return range;
    }
    if (!firstOk || first < 0 || (!lastText.isEmpty() && (!lastOk || last < first))) {
        return range;
    }
    if (first >= size) {
        range.Kind = TByteRange::Unsatisfiable;
        return range;
    }
    range.Kind = TByteRange::Satisfiable;
    range.First = first;
    range.Length = (lastText.isEmpty() ? size - 1 : std::min(last, size - 1)) - first + 1;
    return range;
}

void RespondWithFile(const QHttpServerRequest& request, QHttpServerResponder& responder,
                     const TServedFile& served) {
    auto file = std::make_unique<QFile>(served.FileName);
    if (!file->open(QIODevice::ReadOnly)) {
        SendNotFound(request, responder);
        return;
    }
    // Size and time of the open file, so that what the headers say is what is sent.
    const qint64 size = file->size();
    const QDateTime modified = file->fileTime(QFileDevice::FileModificationTime);
    const QByteArray etag = '"' + QByteArray::number(size, 16) + '-' +
                            QByteArray::number(modified.toMSecsSinceEpoch(), 16) + '"';
    const QByteArray lastModified = HttpDate(modified);

    THttpResponse response;
    response.Headers = {{"Content-Type", served.MimeType},
                        {"Accept-Ranges", "bytes"},
                        {"ETag", etag},
                        {"Last-Modified", lastModified}};
    if (NotModified(request, etag, modified)) {
        response.Status = 304;
        SendHeaders(request, responder, response, -1);
        return;
    }
    TByteRange range;
    if (RangeStillApplies(request, etag, lastModified)) {
        range = ParseByteRange(request.value("Range"), size);
    }
    if (range.Kind == TByteRange::Unsatisfiable) {
        response.Status = 416;
        response.AddHeader("Content-Range", "bytes */" + QByteArray::number(size));
        SendHeaders(request, responder, response, 0);
        return;
    }
    qint64 first = 0;
    qint64 length = size;
    if (range.Kind == TByteRange::Satisfiable) {
        first = range.First;
        length = range.Length;
        response.Status = 206;
        response.AddHeader("Content-Range", "bytes " + QByteArray::number(first) + "-" +
                                                QByteArray::number(first + length - 1) + "/" +
                                                QByteArray::number(size));
    }
    SendHeaders(request, responder, response, length);
    if (request.method() == QHttpServerRequest::Method::Head || length == 0) {
        return;
    }
    if (!file->seek(first)) {
        responder.socket()->abort();
        return;
    }
    new TFileStreamer(responder.socket(), std::move(file), length);
}

#include "file_response.moc"
