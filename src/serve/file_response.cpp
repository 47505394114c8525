/*
 * Serves one open file over HTTP with conditional and range support. RespondWithFile opens the
 * file, builds an entity tag and Last-Modified date from the open file's size and time, then
 * answers 304 when the client's copy is current, 416 for a range starting past the end, 206 for a
 * single byte range, or the whole file otherwise. The descriptor is closed here for 304 and 416
 * and handed to SendFile in the other cases.
 */
#include "serve/file_response.h"

#include <unistd.h>

#include <QDateTime>
#include <QLocale>

#include "serve/http_response.h"
#include "serve/served_files.h"

namespace {

QByteArray HttpDate(const QDateTime& time) {
    return QLocale::c()
        .toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
        .toLatin1();
}

QDateTime ParseHttpDate(const QByteArray& text) {
    QDateTime time = QLocale::c().toDateTime(QString::fromLatin1(text).trimmed(),
                                             QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
    // The format has a literal GMT, which carries no zone into the result, so the time is marked
    // UTC; a missing or malformed header gives an invalid time, which NotModified treats as
    // absent.
    time.setTimeSpec(Qt::UTC);
    return time;
}

// True when the client's copy, named by If-None-Match or If-Modified-Since, is still current.
bool NotModified(const THttpRequest& request, const QByteArray& etag, const QDateTime& modified) {
    const QByteArray noneMatch = request.Header("If-None-Match");
    // If-None-Match takes precedence: once it is present, If-Modified-Since is never consulted,
    // even when no tag matches.
    if (!noneMatch.isEmpty()) {
        for (const QByteArray& tag : noneMatch.split(',')) {
            const QByteArray trimmed = tag.trimmed();
            // Example: the tag "1f4-18c", quotes included, is matched by "1f4-18c", W/"1f4-18c" or
            // *.
            if (trimmed == "*" || trimmed == etag || trimmed == "W/" + etag) {
                return true;
            }
        }
        return false;
    }
    const QDateTime since = ParseHttpDate(request.Header("If-Modified-Since"));
    // Compared in whole seconds because HTTP dates have none finer: a file modified at
    // 10:00:00.700 counts as unchanged since 10:00:00.
    return since.isValid() && modified.toSecsSinceEpoch() <= since.toSecsSinceEpoch();
}

// If-Range: a range is sent only while the client's partial copy is of this very file.
bool RangeStillApplies(const THttpRequest& request, const QByteArray& etag,
                       const QByteArray& lastModified) {
    const QByteArray ifRange = request.Header("If-Range").trimmed();
    // Matched byte for byte against the tag or the exact Last-Modified text sent, so a weak tag or
    // a differently written date drops the range.
    return ifRange.isEmpty() || ifRange == etag || ifRange == lastModified;
}

// The validators of an open file: from its size and time, so that what the headers say is what
// is sent.
QByteArray EntityTag(const TOpenFile& file) {
    // Example: Size 500 and ModifiedMs 396 give "1f4-18c".
    return '"' + QByteArray::number(file.Size, 16) + '-' + QByteArray::number(file.ModifiedMs, 16) +
           '"';
}

}  // namespace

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
    // Suffix form: for a 1000-byte file, "bytes=-300" gives First 700 and Length 300, and
    // "bytes=-5000" is clamped to First 0 and Length 1000.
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
    // Malformed or reversed ranges such as "bytes=500-100" leave the range as constructed, so the
    // whole file is sent.
    if (!firstOk || first < 0 || (!lastText.isEmpty() && (!lastOk || last < first))) {
        return range;
    }
    if (first >= size) {
        range.Kind = TByteRange::Unsatisfiable;
        return range;
    }
    range.Kind = TByteRange::Satisfiable;
    range.First = first;
    // Example, size 1000: "bytes=200-" and "bytes=200-5000" both give First 200 and Length 800,
    // since last is clamped to 999.
    range.Length = (lastText.isEmpty() ? size - 1 : std::min(last, size - 1)) - first + 1;
    return range;
}

bool RespondWithFile(const THttpRequest& request, const TServedFile& served) {
    TOpenFile file;
    if (!OpenServedFile(served, &file)) {
        return SendNotFound(request);
    }
    const QDateTime modified = QDateTime::fromMSecsSinceEpoch(file.ModifiedMs, Qt::UTC);
    const QByteArray etag = EntityTag(file);
    const QByteArray lastModified = HttpDate(modified);
    THttpResponse response;
    response.Headers = {{"Content-Type", served.MimeType},
                        {"Accept-Ranges", "bytes"},
                        {"ETag", etag},
                        {"Last-Modified", lastModified}};
    // Checked before any range, so a current copy gets 304 even when a Range is asked for.
    if (NotModified(request, etag, modified)) {
        ::close(file.Descriptor);
        response.Status = 304;
        return Send(request, response);
    }
    TByteRange range;
    if (RangeStillApplies(request, etag, lastModified)) {
        range = ParseByteRange(request.Header("Range"), file.Size);
    }
    if (range.Kind == TByteRange::Unsatisfiable) {
        ::close(file.Descriptor);
        response.Status = 416;
        response.AddHeader("Content-Range", "bytes */" + QByteArray::number(file.Size));
        return Send(request, response);
    }
    qint64 first = 0;
    qint64 length = file.Size;
    if (range.Kind == TByteRange::Satisfiable) {
        first = range.First;
        length = range.Length;
        response.Status = 206;
        response.AddHeader("Content-Range", "bytes " + QByteArray::number(first) + "-" +
                                                QByteArray::number(first + length - 1) + "/" +
                                                QByteArray::number(file.Size));
    }
    return SendFile(request, response, file.Descriptor, first, length);
}
