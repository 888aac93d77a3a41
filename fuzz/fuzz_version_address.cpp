// The version-file address of the settings: an address taken is an http
// address whose request has exactly its five lines (nothing slipped in), and
// its parts read back the same from the request.

#include "FuzzSupport.h"
#include "update/VersionFileAddress.h"

using namespace parlavox;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString address = QString::fromUtf8(fuzz::bytes(data, size));

    // Tested on its own: the same input goes to both parsers, and an address refused here may
    // still be tried as a version-file address below.
    if (const auto url = webSiteUrl(address)) {
        fuzz::check(url->isValid() && !url->host().isEmpty(), "a web site has a host", address);
        fuzz::check(url->scheme() == u"http" || url->scheme() == u"https", "a web site is http or https", address);
    }

    const auto parsed = parseVersionFileAddress(address);
    // A refusal is a valid outcome, so there is nothing more to check.
    if (!parsed)
        return 0;
    fuzz::check(address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive), "only http addresses", address);
    fuzz::check(!parsed->host.isEmpty() && parsed->port >= 1, "a host and a port", address);
    fuzz::check(parsed->path.startsWith(QLatin1Char('/')), "the path starts with /", address);
    // The bounds leave out the blank (0x20) and DEL (0x7F) as well as CR and LF, so no part can
    // end its request line early. They also make the toLatin1 conversions below lossless.
    for (const QString& part : {parsed->host, parsed->hostLine, parsed->path})
        for (QChar c : part)
            fuzz::check(c.unicode() > 0x20 && c.unicode() < 0x7F, "printable ASCII without blanks", address);

    const QByteArray request = versionFileRequest(*parsed);
    fuzz::check(request.endsWith("\r\n\r\n"), "the request ends with an empty line", address);
    // Dropping the final CR LF CR LF takes the empty line away and also the last header's own line
    // end. Four pieces remain, the first three still ending in CR.
    const QList<QByteArray> lines = request.chopped(4).split('\n');
    fuzz::check(lines.size() == 4, "GET, Host, Connection, Accept", QString::fromLatin1(request));
    for (const QByteArray& line : lines) {
        // The last line is told apart by its address, not its content. This works because lines is
        // const: last() does not detach and refers to the same element as the loop.
        fuzz::check(line.endsWith('\r') || &line == &lines.last(), "lines end with CR LF", QString::fromLatin1(request));
        fuzz::check(line.count('\r') <= 1, "no CR inside a line", QString::fromLatin1(request));
    }
    fuzz::check(lines.at(0) == "GET " + parsed->path.toLatin1() + " HTTP/1.1\r", "the GET line names the path",
                QString::fromLatin1(request));
    // The header is built from hostLine, which is a separate field from host.
    fuzz::check(lines.at(1) == "Host: " + parsed->hostLine.toLatin1() + "\r", "the Host line names the host",
                QString::fromLatin1(request));
    return 0;
}
