/*
 * Turns THttpRequest and THttpResponse values into libmicrohttpd responses. Send copies the body
 * into the library, SendFile hands over a descriptor and a range, and SendText wraps Send for
 * short plain-text answers. Each path ends in Queue, which adds the common header and the given
 * headers, queues the answer on the connection and releases this code's reference to it.
 */
#include "serve/http_response.h"

#include <microhttpd.h>
#include <unistd.h>

namespace {

bool Queue(const THttpRequest& request, int status, MHD_Response* answer,
           const THttpHeaders& headers) {
    if (!answer) {
        return false;
    }
    MHD_add_response_header(answer, "X-Content-Type-Options", "nosniff");
    for (const auto& [name, value] : headers) {
        MHD_add_response_header(answer, name.constData(), value.constData());
    }
    const bool queued =
        MHD_queue_response(request.Connection, static_cast<unsigned>(status), answer) == MHD_YES;
    // The library counts references to a response: queuing takes one, so destroying it here drops
    // only this code's reference.
    MHD_destroy_response(answer);
    return queued;
}

}  // namespace

QByteArray THttpRequest::Header(const char* name) const {
    return QByteArray(MHD_lookup_connection_value(Connection, MHD_HEADER_KIND, name));
}

bool Send(const THttpRequest& request, const THttpResponse& response) {
    MHD_Response* answer = MHD_create_response_from_buffer(
        static_cast<size_t>(response.Body.size()), const_cast<char*>(response.Body.constData()),
        MHD_RESPMEM_MUST_COPY);
    return Queue(request, response.Status, answer, response.Headers);
}

bool SendFile(const THttpRequest& request, const THttpResponse& response, int descriptor,
              qint64 offset, qint64 length) {
    MHD_Response* answer = MHD_create_response_from_fd_at_offset64(
        static_cast<uint64_t>(length), descriptor, static_cast<uint64_t>(offset));
    if (!answer) {
        ::close(descriptor);
        return false;
    }
    return Queue(request, response.Status, answer, response.Headers);
}

bool SendText(const THttpRequest& request, int status, const QByteArray& text,
              const THttpHeaders& headers) {
    THttpResponse response;
    response.Status = status;
    response.Headers = headers;
    response.AddHeader("Content-Type", "text/plain; charset=utf-8");
    response.Body = text + "\n";
    return Send(request, response);
}

bool SendNotFound(const THttpRequest& request) {
    return SendText(request, 404, "Not found");
}
