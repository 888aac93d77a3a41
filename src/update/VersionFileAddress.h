#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

namespace parlavox {

// Where the version file is fetched from, taken apart from an address
// "http://host[:port]/path".
struct VersionFileAddress
{
    QString host; // the name or address to connect to (IPv6 without brackets)
    quint16 port = 80;
    QString hostLine; // what the address names, for the Host line: host or host:port
    QString path;     // from the first "/" on; "/" when the address has none
    bool tls = false; // an https address, reached only by a redirect (port 443 unless given)
};

// Nothing unless the address starts with "http://", names a host, has a port of
// 1 to 65535 when it names one, and holds printable ASCII characters only (so
// that nothing can be slipped into the request's lines).
std::optional<VersionFileAddress> parseVersionFileAddress(const QString& address);

// Where a redirect's Location leads from `from`: an http or https address with
// a host, relative ones resolved against `from`; nothing for anything else.
std::optional<VersionFileAddress> redirectTarget(const VersionFileAddress& from, const QByteArray& location);

// The request, byte for byte: GET line, Host, Connection: close, Accept, empty line.
QByteArray versionFileRequest(const VersionFileAddress& address);

// The web site address as a URL to open, only when it is an http or https address with a host.
std::optional<QUrl> webSiteUrl(const QString& address);

} // namespace parlavox
