#pragma once

#include <QByteArray>
#include <optional>

namespace parlavox {

// A server's answer taken apart at its first empty line.
struct HttpAnswer
{
    bool complete = false;     // the answer holds an empty line (CR LF CR LF)
    int status = 0;            // the status code of an "HTTP/1.x NNN" status line, 0 when there is none
    QByteArray location;       // the Location header's value, trimmed
    QByteArray transferCoding; // the Transfer-Encoding header's value, trimmed and in lower case
    QByteArray body;           // everything after the empty line, as sent
};

HttpAnswer splitHttpAnswer(const QByteArray& response);

// Whether the status asks the client to fetch the file from the Location address.
bool isRedirect(int status);

// The body of a chunked answer joined up; nothing when it is not a complete,
// well-formed chunked body (chunk extensions and trailers are allowed).
std::optional<QByteArray> decodeChunked(const QByteArray& body);

} // namespace parlavox
