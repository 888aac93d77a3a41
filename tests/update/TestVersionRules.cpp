/*
 * Checks the functions behind the version check one at a time, with tables of input and expected
 * result and no network. They follow the path of a check: parse the typed address, build the
 * request, split the answer, join its chunks, resolve a redirect, then split and compare the
 * version. Functions that can refuse their input return an optional, and the tests compare whether
 * it has a value before they look inside. Many rows hold input that a more lenient parser would
 * accept.
 */
#include "update/HttpAnswer.h"
#include "update/SocketStateNames.h"
#include "update/VersionFileAddress.h"
#include "update/VersionNumbers.h"

#include <QTest>

using namespace parlavox;

// Lets a table column hold the struct, for addColumn and QFETCH.
Q_DECLARE_METATYPE(VersionQuadruple)

// The pure rules of the version check: splitting, comparing, the address, the request.
class TestVersionRules : public QObject
{
    Q_OBJECT
private slots:
    void split_data();
    void split();
    void newer_data();
    void newer();
    void address_data();
    void address();
    void requestBytes();
    void webSite_data();
    void webSite();
    void stateNames();
    void answer_data();
    void answer();
    void chunked_data();
    void chunked();
    void redirect_data();
    void redirect();
};

void TestVersionRules::split_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<VersionQuadruple>("expected");
    // Keeps the rows short; a row counts as valid unless it says otherwise.
    const auto row = [](const char* name, const char* text, VersionQuadruple q, bool valid = true) {
        QTest::newRow(name) << QString::fromLatin1(text) << valid << q;
    };
    // The last number goes into the fourth field, whatever the number of dots. With two dots the
    // third field stays 0, so 3.1.200 becomes 3, 1, 0, 200.
    row("own version", "3.1.200", {3, 1, 0, 200});
    row("leading zeros", "3.01.0200", {3, 1, 0, 200});
    row("final line break", "3.01.0200\r\n", {3, 1, 0, 200});
    row("final LF", "3.1.201\n", {3, 1, 0, 201});
    row("one dot", "3.2", {3, 0, 0, 2});
    // A lone 4 is therefore revision 4, not major version 4, which decides the "just 4" row of
    // newer_data().
    row("no dot", "4", {0, 0, 0, 4});
    row("three dots", "1.2.3.4", {1, 2, 3, 4});
    // The text is cut into four parts at most, so the last part is "4.6".
    row("four dots: rest read as a number", "1.2.3.4.6", {1, 2, 3, 5}); // 4.6 rounds to 5
    row("leading blanks", "  3. 1. 200", {3, 1, 0, 200});
    row("empty", "", {0, 0, 0, 0});
    row("words", "Could not reach the server", {0, 0, 0, 0});
    // Reading a part stops at the first character that doesn't belong to the number.
    row("digits then text", "3x.1y.7z", {3, 1, 0, 7});
    // 32767 still fits; 40000 and -32769 in the rows below don't. One part out of range makes the
    // whole version invalid, even when the others are fine.
    row("largest", "32767.0.32767", {32767, 0, 0, 32767});
    row("negative", "-1.0.0", {-1, 0, 0, 0});
    row("major too large", "99999.1.1", {}, false);
    row("revision too large", "3.1.40000", {}, false);
    row("too small", "-32769.0.0", {}, false);
}

void TestVersionRules::split()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(VersionQuadruple, expected);
    const auto q = splitVersion(text);
    // Must come before the fields are read: a mismatch ends the test here, so an empty optional
    // isn't dereferenced.
    QCOMPARE(q.has_value(), valid);
    if (valid) {
        QCOMPARE(q->a, expected.a);
        QCOMPARE(q->b, expected.b);
        QCOMPARE(q->c, expected.c);
        QCOMPARE(q->d, expected.d);
    }
}

// The published versions are compared with 3.1.200.
void TestVersionRules::newer_data()
{
    QTest::addColumn<QString>("published");
    QTest::addColumn<bool>("newer");
    QTest::newRow("same with leading zeros") << "3.01.0200" << false;
    QTest::newRow("same") << "3.1.200" << false;
    QTest::newRow("same with line break") << "3.01.0200\r\n" << false;
    QTest::newRow("revision up") << "3.1.201" << true;
    QTest::newRow("revision up with line break") << "3.1.201\r\n" << true;
    // The revision falls from 200 to 0, but the parts are compared from the left and 2 against 1
    // has already decided.
    QTest::newRow("minor up") << "3.2.0" << true;
    QTest::newRow("major up") << "4.0.0" << true;
    // 9 and 999 are larger than 1 and 200, but the lower major number decides first.
    QTest::newRow("older") << "2.9.999" << false;
    QTest::newRow("just 4") << "4" << false;
    // A version that can't be split is not newer, so a damaged file doesn't announce an update.
    QTest::newRow("out of range") << "99999.1.1" << false;
    QTest::newRow("64-bit hexadecimal") << "&HFFFFFFFFFFFFFFFF.1.1" << false;
    QTest::newRow("failure text") << "Could not reach the server" << false;
    QTest::newRow("empty") << "" << false;
}

void TestVersionRules::newer()
{
    QFETCH(QString, published);
    QFETCH(bool, newer);
    QCOMPARE(isNewerVersion(published, QStringLiteral("3.1.200")), newer);
}

// Rows with valid set to false fill the last columns with empty values that address() doesn't
// compare.
void TestVersionRules::address_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("hostLine");
    QTest::addColumn<QString>("path");
    // Port 80 is the default for http and is left out of the host line; the next row shows another
    // port being kept.
    QTest::newRow("product") << "http://parlavox.example.org/download/version.txt" << true << "parlavox.example.org"
                             << 80 << "parlavox.example.org"
                             << "/download/version.txt";
    QTest::newRow("port") << "http://127.0.0.1:8080/download/version.txt" << true << "127.0.0.1" << 8080
                          << "127.0.0.1:8080"
                          << "/download/version.txt";
    // The brackets belong to the written address: the host to connect to goes without them, the
    // host line with them.
    QTest::newRow("ipv6") << "http://[::1]:81/v.txt" << true << "::1" << 81 << "[::1]:81"
                          << "/v.txt";
    // A request needs a path, so a missing one becomes "/".
    QTest::newRow("no path") << "http://example.org" << true << "example.org" << 80 << "example.org"
                             << "/";
    QTest::newRow("query") << "http://h/v.txt?x=1" << true << "h" << 80 << "h"
                           << "/v.txt?x=1";
    QTest::newRow("https") << "https://example.org/v.txt" << false << "" << 0 << ""
                           << "";
    // The scheme is compared as written, so capitals are refused.
    QTest::newRow("upper-case scheme") << "HTTP://example.org/v.txt" << false << "" << 0 << ""
                                       << "";
    QTest::newRow("ftp") << "ftp://example.org/v.txt" << false << "" << 0 << ""
                         << "";
    QTest::newRow("no host") << "http:///v.txt" << false << "" << 0 << ""
                             << "";
    // With the next row this marks the range of ports, 1 to 65535.
    QTest::newRow("port zero") << "http://h:0/v.txt" << false << "" << 0 << ""
                               << "";
    QTest::newRow("port too large") << "http://h:65536/v.txt" << false << "" << 0 << ""
                                    << "";
    // The port has the letter o, not a zero: it must be digits to the end, and 8 isn't taken from
    // the front.
    QTest::newRow("port not a number") << "http://h:8o/v.txt" << false << "" << 0 << ""
                                       << "";
    // A colon with nothing after it is refused and doesn't fall back to 80.
    QTest::newRow("empty port") << "http://h:/v.txt" << false << "" << 0 << ""
                                << "";
    // The path is copied into the request, where a line break would end the request line and add a
    // header of the address's choosing.
    QTest::newRow("line break smuggled") << "http://h/v.txt HTTP/1.1\r\nX: y" << false << "" << 0 << ""
                                         << "";
    // A blank separates the parts of the request line, so the path would end at "/a".
    QTest::newRow("blank in path") << "http://h/a b" << false << "" << 0 << ""
                                   << "";
    QTest::newRow("user part") << "http://u@h/v.txt" << false << "" << 0 << ""
                               << "";
    QTest::newRow("empty") << "" << false << "" << 0 << ""
                           << "";
}

void TestVersionRules::address()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    const auto address = parseVersionFileAddress(text);
    QCOMPARE(address.has_value(), valid);
    if (!valid)
        return;
    // QTEST compares with the column of the given name in the current row.
    QTEST(address->host, "host");
    QTEST(int(address->port), "port");
    QTEST(address->hostLine, "hostLine");
    QTEST(address->path, "path");
}

void TestVersionRules::requestBytes()
{
    const auto address =
        parseVersionFileAddress(QStringLiteral("http://parlavox.example.org:8080/download/version.txt"));
    QVERIFY(address);
    // Compared byte for byte. Connection: close asks the server to close after its answer, which
    // marks the end of a body without a length. The empty line at the end completes the request.
    QCOMPARE(versionFileRequest(*address), QByteArray("GET /download/version.txt HTTP/1.1\r\n"
                                                      "Host: parlavox.example.org:8080\r\n"
                                                      "Connection: close\r\n"
                                                      "Accept: */*\r\n"
                                                      "\r\n"));
}

// Two schemes are accepted, http and https, with blanks around the address ignored. A local file,
// a program's path or a script gives no address to open.
void TestVersionRules::webSite_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("opened");
    QTest::newRow("https") << "https://parlavox.example.org/" << true;
    QTest::newRow("http with blanks") << "  http://parlavox.example.org/  " << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("program") << "/usr/bin/xterm" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("empty") << "" << false;
}

void TestVersionRules::webSite()
{
    QFETCH(QString, text);
    QTEST(webSiteUrl(text).has_value(), "opened");
}

void TestVersionRules::stateNames()
{
    // The position in the list is the state number, so the order matters.
    const QStringList names{"Closed",         "Open",          "Listening",  "Connection pending",
                            "Resolving host", "Host resolved", "Connecting", "Connected",
                            "Closing",        "Error"};
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(socketStateName(i), names[i]);
    // Numbers outside 0 to 9 give an empty text.
    QCOMPARE(socketStateName(10), QString());
    QCOMPARE(socketStateName(-1), QString());
    QCOMPARE(socketStateNumber(QAbstractSocket::UnconnectedState, false), 0);
    QCOMPARE(socketStateNumber(QAbstractSocket::HostLookupState, false), 4);
    QCOMPARE(socketStateNumber(QAbstractSocket::ConnectingState, false), 6);
    QCOMPARE(socketStateNumber(QAbstractSocket::ConnectedState, false), 7);
    QCOMPARE(socketStateNumber(QAbstractSocket::ClosingState, false), 8);
    // With the error flag set, an unconnected socket counts as 9, "Error", instead of 0, "Closed".
    QCOMPARE(socketStateNumber(QAbstractSocket::UnconnectedState, true), 9);
}

void TestVersionRules::answer_data()
{
    QTest::addColumn<QByteArray>("response");
    // Says whether the empty line after the headers was found, not whether the status is good: the
    // 404 row is complete too.
    QTest::addColumn<bool>("complete");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("ok") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n3.2.0") << true << 200
                        << QByteArray("3.2.0");
    // The body is passed on unchanged, its line break included; splitVersion() copes with that.
    QTest::newRow("1.0 with line break") << QByteArray("HTTP/1.0 200 OK\r\n\r\n3.2.0\r\n") << true << 200
                                         << QByteArray("3.2.0\r\n");
    QTest::newRow("not found") << QByteArray("HTTP/1.0 404 File not found\r\n\r\n<html/>") << true << 404
                               << QByteArray("<html/>");
    // Without the empty line nothing is read from the answer: the status is 0 although the first
    // line says 200.
    QTest::newRow("no empty line") << QByteArray("HTTP/1.1 200 OK\r\n3.2.0") << false << 0 << QByteArray();
    // The headers are empty here, so there is a body but no status, which is given as 0.
    QTest::newRow("no status line") << QByteArray("\r\n\r\n3.2.0") << true << 0 << QByteArray("3.2.0");
    QTest::newRow("empty") << QByteArray() << false << 0 << QByteArray();
    // "+99" has three characters and would pass a usual number conversion as 99; a status must be
    // digits.
    QTest::newRow("status with a sign") << QByteArray("HTTP/1.1 +99 OK\r\n\r\n3.2.0") << true << 0
                                        << QByteArray("3.2.0");
    // The length is given because the text contains a zero byte, at which a plain string would
    // end: 9 bytes up to the status, 3 for it, 3 for " OK", 4 for the line breaks and 5 for the
    // version make 24.
    QTest::newRow("status cut by a NUL") << QByteArray("HTTP/1.1 2\0' OK\r\n\r\n3.2.0", 24) << true << 0
                                         << QByteArray("3.2.0");
}

void TestVersionRules::answer()
{
    QFETCH(QByteArray, response);
    const HttpAnswer answer = splitHttpAnswer(response);
    QTEST(answer.complete, "complete");
    QTEST(answer.status, "status");
    QTEST(answer.body, "body");
}

void TestVersionRules::chunked_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("joined");
    QTest::newRow("one chunk") << QByteArray("5\r\n3.0.0\r\n0\r\n\r\n") << true << QByteArray("3.0.0");
    // Sizes are hexadecimal, so A stands for the ten digits that follow.
    QTest::newRow("upper-case size") << QByteArray("A\r\n0123456789\r\n0\r\n\r\n") << true << QByteArray("0123456789");
    // A body without content is valid and gives empty bytes, unlike a broken one, which gives no
    // value.
    QTest::newRow("no chunks") << QByteArray("0\r\n\r\n") << true << QByteArray();
    // Signs and the 0x prefix of the next row are accepted by common number conversions, but have
    // no place in a chunk size.
    QTest::newRow("size with sign") << QByteArray("+5\r\n3.0.0\r\n0\r\n\r\n") << false << QByteArray();
    QTest::newRow("size with 0x") << QByteArray("0x5\r\n3.0.0\r\n0\r\n\r\n") << false << QByteArray();
    // Sixteen F digits are more than a signed 64-bit number holds; a wrapped value must not pass
    // as a length.
    QTest::newRow("huge size") << QByteArray("FFFFFFFFFFFFFFFF\r\n3\r\n0\r\n\r\n") << false << QByteArray();
    // 4294967295 fits into 64 bits but not into a signed 32-bit number, and is far more than the
    // single byte of data there.
    QTest::newRow("largest size") << QByteArray("FFFFFFFF\r\n3\r\n0\r\n\r\n") << false << QByteArray();
    // One byte is announced, the 3. Where the line break should follow stands ".0".
    QTest::newRow("no CR LF after the data") << QByteArray("1\r\n3.0\r\n0\r\n\r\n") << false << QByteArray();
    // The data is complete but the chunk of size 0 is missing, so the end can't be told from a
    // broken connection.
    QTest::newRow("no end") << QByteArray("5\r\n3.0.0\r\n") << false << QByteArray();
    QTest::newRow("empty") << QByteArray() << false << QByteArray();
}

void TestVersionRules::chunked()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, valid);
    const auto joined = decodeChunked(body);
    QCOMPARE(joined.has_value(), valid);
    if (valid)
        QTEST(*joined, "joined");
}

void TestVersionRules::redirect_data()
{
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QString>("expected"); // host port path tls; empty: not followed
    QTest::newRow("relative path") << QByteArray("/other/v.txt") << "h 8080 /other/v.txt http";
    // Replaces the file name and keeps the folder: version.txt in /download gives way to v2.txt.
    QTest::newRow("relative to the folder") << QByteArray("v2.txt") << "h 8080 /download/v2.txt http";
    // A full address brings its own port or the default of its scheme; the 8080 of the first
    // server isn't carried over.
    QTest::newRow("other http host") << QByteArray("http://x.org/v.txt") << "x.org 80 /v.txt http";
    QTest::newRow("https") << QByteArray("https://x.org/v.txt") << "x.org 443 /v.txt https";
    // The part from # on is dropped, as it isn't sent to a server.
    QTest::newRow("https with port") << QByteArray("https://x.org:8443/v.txt#top") << "x.org 8443 /v.txt https";
    QTest::newRow("ftp") << QByteArray("ftp://x.org/v.txt") << "";
    QTest::newRow("no host") << QByteArray("https:///v.txt") << "";
    // The same rule as for a typed address: a line break would reach the next request.
    QTest::newRow("line break smuggled") << QByteArray("/v.txt HTTP/1.1\r\nX: y") << "";
    QTest::newRow("empty") << QByteArray() << "";
}

void TestVersionRules::redirect()
{
    QFETCH(QByteArray, location);
    QFETCH(QString, expected);
    // Stands for the request that was redirected; relative locations are resolved against it.
    const auto from = parseVersionFileAddress(QStringLiteral("http://h:8080/download/version.txt"));
    QVERIFY(from);
    const auto target = redirectTarget(*from, location);
    // Joins the four results into one text, so a single comparison covers them. A refused redirect
    // becomes an empty text and matches the rows that expect "".
    const QString found = target ? QStringLiteral("%1 %2 %3 %4")
                                       .arg(target->host)
                                       .arg(target->port)
                                       .arg(target->path, target->tls ? "https" : "http")
                                 : QString();
    QCOMPARE(found, expected);
}

// Runs without an application object, since none of these functions needs an event loop.
QTEST_APPLESS_MAIN(TestVersionRules)
#include "TestVersionRules.moc"
