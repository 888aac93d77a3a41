/*
 * Reads an HTTP answer that is already held in memory, without touching a socket. splitHttpAnswer
 * separates the headers from the body and keeps the body as sent; a caller that finds a chunked
 * transfer coding passes that body on to decodeChunked. Bad input shows in the result, as an
 * incomplete answer, status 0 or an empty optional.
 */
#include "update/HttpAnswer.h"

#include <QList>
#include <algorithm>
#include <cctype>

namespace parlavox {

HttpAnswer splitHttpAnswer(const QByteArray& response)
{
    HttpAnswer answer;
    const qsizetype end = response.indexOf("\r\n\r\n");
    if (end < 0)
        return answer;
    answer.complete = true;
    answer.body = response.mid(end + 4);

    // Split at LF alone; the CR left at the end of each line goes with trimmed().
    const QList<QByteArray> lines = response.left(end).split('\n');
    const QList<QByteArray> fields = lines.first().trimmed().split(' ');
    // Three digits and nothing else: toInt() would also take a sign or stop at a NUL.
    if (fields.size() >= 2 && fields[0].startsWith("HTTP/1.") && fields[1].size() == 3 &&
        std::all_of(fields[1].begin(), fields[1].end(), [](char c) { return c >= '0' && c <= '9'; }))
        answer.status = fields[1].toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Skips lines without a colon or with nothing before it. When a header is repeated, the
        // last one wins.
        if (colon <= 0)
            continue;
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        if (name == "location")
            answer.location = value;
        else if (name == "transfer-encoding")
            answer.transferCoding = value.toLower();
    }
    return answer;
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Walks the body with pos at the start of a size line, then past the data and its CR LF. "3",
// "abc", "0" and an empty line, each ended by CR LF, give "abc".
std::optional<QByteArray> decodeChunked(const QByteArray& body)
{
    QByteArray decoded;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype lineEnd = body.indexOf("\r\n", pos);
        if (lineEnd < 0)
            return std::nullopt;
        // The size in hexadecimal, perhaps followed by ";extension".
        QByteArray sizeText = body.mid(pos, lineEnd - pos);
        const qsizetype semicolon = sizeText.indexOf(';');
        if (semicolon >= 0)
            sizeText.truncate(semicolon);
        sizeText = sizeText.trimmed();
        // Eight digits at most: far beyond any answer taken, and never an overflow.
        if (sizeText.isEmpty() || sizeText.size() > 8 ||
            !std::all_of(sizeText.begin(), sizeText.end(), [](char c) { return std::isxdigit(uchar(c)); }))
            return std::nullopt;
        const qsizetype size = qsizetype(sizeText.toUInt(nullptr, 16));
        pos = lineEnd + 2;
        if (size == 0)
            break;
        // The whole chunk and its closing CR LF must be present before anything is copied, so the
        // append cannot read past the end.
        if (body.size() - pos < size + 2 || body.mid(pos + size, 2) != "\r\n")
            return std::nullopt;
        decoded.append(body.constData() + pos, size);
        pos += size + 2;
    }
    // Trailer lines, up to the empty line that ends the body.
    for (;;) {
        const qsizetype lineEnd = body.indexOf("\r\n", pos);
        if (lineEnd < 0)
            return std::nullopt;
        // Without trailers this holds at once, as pos already stands on the empty line after the
        // zero size.
        if (lineEnd == pos)
            return decoded;
        pos = lineEnd + 2;
    }
}

} // namespace parlavox
