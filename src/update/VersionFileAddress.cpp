/*
 * Takes addresses apart for the version check and builds the request sent to them. Both the
 * configured address and every redirect target pass through parseAddress, so the same rules hold
 * for each. The configured address may only be http; https comes in through redirectTarget, which
 * sets tls. webSiteUrl stands apart and relies on QUrl alone.
 */
#include "update/VersionFileAddress.h"

namespace parlavox {

namespace {

// Accepts 0x21 to 0x7E. A space would break up the GET line, and a CR or LF would start a line of
// its own in the request.
bool printableAscii(const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7F)
            return false;
    }
    return true;
}

std::optional<quint16> portNumber(const QString& text)
{
    // Five digits cannot overflow an int; 65536 is then refused by the range check, and "00080"
    // gives 80.
    if (text.isEmpty() || text.size() > 5)
        return std::nullopt;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    const int port = text.toInt();
    if (port < 1 || port > 65535)
        return std::nullopt;
    return static_cast<quint16>(port);
}

std::optional<VersionFileAddress> parseAddress(const QString& address, QLatin1String scheme, quint16 defaultPort)
{
    if (!address.startsWith(scheme) || !printableAscii(address))
        return std::nullopt;
    const QString rest = address.mid(scheme.size());
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));

    VersionFileAddress result;
    result.port = defaultPort;
    result.hostLine = slash < 0 ? rest : rest.left(slash);
    result.path = slash < 0 ? QStringLiteral("/") : rest.mid(slash);

    QString portText;
    bool hasPort = false;
    const QString& authority = result.hostLine;
    // An IPv6 address has colons of its own, so the port is sought only after the bracket:
    // "[::1]:8080" gives host "::1" and port 8080.
    if (authority.startsWith(QLatin1Char('['))) {
        const qsizetype close = authority.indexOf(QLatin1Char(']'));
        if (close < 0)
            return std::nullopt;
        result.host = authority.mid(1, close - 1);
        const QString after = authority.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(QLatin1Char(':')))
                return std::nullopt;
            hasPort = true;
            portText = after.mid(1);
        }
    } else {
        const qsizetype colon = authority.indexOf(QLatin1Char(':'));
        result.host = colon < 0 ? authority : authority.left(colon);
        if (colon >= 0) {
            hasPort = true;
            portText = authority.mid(colon + 1);
        }
    }
    // Refuses a user name before the host. In "user:word@host" the part after the colon fails as a
    // port instead.
    if (result.host.isEmpty() || result.host.contains(QLatin1Char('@')))
        return std::nullopt;
    if (hasPort) {
        // A colon with nothing after it is refused here too, rather than taken as the default
        // port.
        const auto port = portNumber(portText);
        if (!port)
            return std::nullopt;
        result.port = *port;
    }
    return result;
}

} // namespace

std::optional<VersionFileAddress> parseVersionFileAddress(const QString& address)
{
    return parseAddress(address, QLatin1String("http://"), 80);
}

std::optional<VersionFileAddress> redirectTarget(const VersionFileAddress& from, const QByteArray& location)
{
    const QUrl base(QLatin1String(from.tls ? "https://" : "http://") + from.hostLine + from.path, QUrl::StrictMode);
    const QUrl relative = QUrl::fromEncoded(location, QUrl::StrictMode);
    if (location.isEmpty() || !base.isValid() || !relative.isValid())
        return std::nullopt;
    // Full encoding turns other characters into ASCII, which parseAddress demands.
    const QString target = base.resolved(relative).toString(QUrl::FullyEncoded | QUrl::RemoveFragment);
    if (auto plain = parseAddress(target, QLatin1String("http://"), 80))
        return plain;
    auto secure = parseAddress(target, QLatin1String("https://"), 443);
    if (secure)
        secure->tls = true;
    return secure;
}

// toLatin1() loses nothing, since parsed addresses are ASCII. Connection: close matters because
// WebAccess judges the answer only when the socket closes.
QByteArray versionFileRequest(const VersionFileAddress& address)
{
    return "GET " + address.path.toLatin1() + " HTTP/1.1\r\n" + "Host: " + address.hostLine.toLatin1() + "\r\n" +
           "Connection: close\r\n" + "Accept: */*\r\n" + "\r\n";
}

std::optional<QUrl> webSiteUrl(const QString& address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        return std::nullopt;
    return url;
}

} // namespace parlavox
