/*
 * Checks the functions that turn libpurple's HTML into plain text and its status numbers into
 * messenger states. They are called directly with values, so no bus, server or client program is
 * involved. Each function ending in _data fills a table, and Qt Test runs the function of the same
 * name once per row, fetching the columns by name. The results are compared exactly, except in the
 * markup test, which only searches the text for leftovers.
 */
#include "messenger/MessengerClient.h"
#include "messenger/PurpleHtml.h"
#include "messenger/PurpleStatus.h"

#include <QtTest>

using namespace parlavox;

// What the libpurple client does to what it receives before anyone else sees it.
class TestPurpleConversion : public QObject
{
    Q_OBJECT
private slots:
    void htmlToText_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");

        QTest::newRow("plain") << "hello"
                               << "hello";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("escaped markup characters") << "Tom &amp; Jerry &lt;3 &quot;q&quot; &apos;a&apos; &gt;"
                                                   << "Tom & Jerry <3 \"q\" 'a' >";
        // Decimal and hexadecimal forms, with small or capital x; 8364 is hexadecimal 20AC, the
        // euro sign. The last one lies above FFFF and takes two UTF-16 units in a QString.
        QTest::newRow("numeric references") << "&#65;&#x42;&#X43; &#8364; &#x1F600;"
                                            << QStringLiteral("ABC \u20AC ") + QString::fromUcs4(U"\U0001F600");
        QTest::newRow("Latin-1 and typographic names")
            << "caf&eacute; &Uuml;ber &szlig; &euro;5 &hellip; &mdash; &copy;"
            << QStringLiteral("caf\u00E9 \u00DCber \u00DF \u20AC5 \u2026 \u2014 \u00A9");
        QTest::newRow("non-breaking space is a blank") << "a&nbsp;b"
                                                       << "a b";
        // The whole reference goes, name included, so that x and y join up.
        QTest::newRow("unknown named reference is not read out") << "x&bogus;y"
                                                                 << "xy";
        // None of the three ampersands begins a complete reference: after T comes a blank instead
        // of a semicolon, the second is followed by a blank, and the third has no name.
        QTest::newRow("ampersand without reference stays") << "AT&T & co &;"
                                                           << "AT&T & co &;";
        QTest::newRow("reference without semicolon stays") << "&amp &#65"
                                                           << "&amp &#65";
        // 110000 is one past the last Unicode code point, 10FFFF. All three references vanish and
        // the letters around them close up.
        QTest::newRow("no character for code point zero or a surrogate") << "a&#0;b&#xD800;c&#x110000;d"
                                                                         << "abcd";
        QTest::newRow("simple tags") << "<b>bold</b> and <i>italic</i>"
                                     << "bold and italic";
        QTest::newRow("nested tags") << "<font color=\"red\"><b><u>deep</u></b></font> text"
                                     << "deep text";
        // The end of a tag has to be looked for outside quotes. Stopping at the first > would
        // leave the rest of the attributes in the text.
        QTest::newRow("quoted > in an attribute") << "<a href=\"x>y\" title='1>0'>link</a>"
                                                  << "link";
        QTest::newRow("upper-case tags") << "<B>Loud</B><BR>next"
                                         << "Loud\r\nnext";
        QTest::newRow("br forms") << "one<br>two<br/>three<br />four<BR/>five"
                                  << "one\r\ntwo\r\nthree\r\nfour\r\nfive";
        // Each br counts, in contrast to paragraphs, where an end and the following start make a
        // single break.
        QTest::newRow("two br are an empty line") << "a<br><br>b"
                                                  << "a\r\n\r\nb";
        QTest::newRow("paragraphs") << "<p>first</p><p>second</p>"
                                    << "first\r\nsecond";
        // Breaks only separate lines of text; at either end there is nothing to separate.
        QTest::newRow("leading and trailing breaks dropped") << "<br><p>text</p><br>"
                                                             << "text";
        // All three kinds of line end become CR LF, and an incoming CR LF counts as one break, not
        // two.
        QTest::newRow("raw line breaks of plain text") << "line 1\nline 2\r\nline 3\rline 4"
                                                       << "line 1\r\nline 2\r\nline 3\r\nline 4";
        QTest::newRow("white space collapsed") << "a  \t  b"
                                               << "a b";
        // Blanks at the two ends disappear, and the pair in the middle becomes one ordinary blank.
        QTest::newRow("wide and ideographic blanks are white space") << "\u2000a\u3000\u3000b\u2028"
                                                                     << "a b";
        QTest::newRow("XHTML-IM body as libpurple passes it")
            << "<html xmlns='http://jabber.org/protocol/xhtml-im'><body xmlns='http://www.w3.org/1999/xhtml'>"
               "<p>Hi <b>there</b></p><p>line2<br/>x</p></body></html>"
            << "Hi there\r\nline2\r\nx";
        // Here the line breaks and indents stand between tags and add nothing: the two paragraphs
        // are one break apart, without empty lines.
        QTest::newRow("XHTML-IM body with layout white space")
            << "<html>\n  <body>\n    <p style='font-weight:bold'>Hello</p>\n    <p>World &amp; all</p>\n  "
               "</body>\n</html>"
            << "Hello\r\nWorld & all";
        QTest::newRow("list items") << "<ul><li>one</li><li>two</li></ul>"
                                    << "one\r\ntwo";
        // Cells of a row are kept apart by a blank, rows by a line break; without the blank a and
        // b would run together.
        QTest::newRow("table cells") << "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>"
                                     << "a b\r\nc";
        // For these elements the content goes with the tags. Removing tags alone would leave the
        // title, the style rule and the script in the text.
        QTest::newRow("style, script and head content dropped")
            << "<html><head><title>T</title><style>p{color:red}</style></head><body><script>alert(1)</script>"
               "ok</body></html>"
            << "ok";
        QTest::newRow("comments and declarations dropped") << "<!DOCTYPE html><!-- hidden -->shown<?pi x?>"
                                                           << "shown";
        // Inside CDATA nothing is markup, so the <b> stays as three characters of text.
        QTest::newRow("CDATA is text") << "<![CDATA[a <b> c]]>"
                                       << "a <b> c";
        // The prefix before the colon is disregarded, so html:p breaks lines just as p does.
        QTest::newRow("prefixed tag names") << "<html:p>one</html:p><html:p>two</html:p>"
                                            << "one\r\ntwo";
        // A less-than sign followed by a digit or a blank opens no tag.
        QTest::newRow("lone less-than is text") << "I <3 you, 2 < 3"
                                                << "I <3 you, 2 < 3";
        // Input may end inside a tag. What came before is kept, without the blank that is now at
        // the end.
        QTest::newRow("unclosed tag at the end dropped") << "text <b class=\"x"
                                                         << "text";
        // With no end in sight everything after the comment's start is lost, and only the a
        // remains.
        QTest::newRow("unclosed comment drops the rest") << "a<!-- never closed"
                                                         << "a";
        QTest::newRow("stray closing tags") << "</p></b>text</div>"
                                            << "text";
        // Dropped both as a raw character and as a reference. U+0085 is a control character too
        // and makes no line break.
        QTest::newRow("control characters dropped") << QStringLiteral("a\u0007b&#7;c\u0085d") << "abcd";
        QTest::newRow("Cyrillic") << QStringLiteral("<b>\u041F\u0440\u0438\u0432\u0435\u0442</b>, "
                                                    "\u043C\u0438\u0440!")
                                  << QStringLiteral("\u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440!");
        // The end of the paragraph breaks the line even though bare text follows it, not another
        // element.
        QTest::newRow("Japanese and emoji")
            << QStringLiteral("<p>\u3053\u3093\u306B\u3061\u306F</p>") + QString::fromUcs4(U"\U0001F44B")
            << QStringLiteral("\u3053\u3093\u306B\u3061\u306F\r\n") + QString::fromUcs4(U"\U0001F44B");
        QTest::newRow("Arabic with entities") << QStringLiteral("\u0645\u0631\u062D\u0628\u0627 &amp; "
                                                                "\u0634\u0643\u0631\u0627")
                                              << QStringLiteral("\u0645\u0631\u062D\u0628\u0627 & "
                                                                "\u0634\u0643\u0631\u0627");
    }

    void htmlToText()
    {
        QFETCH(QString, html);
        QFETCH(QString, text);
        QCOMPARE(purpleHtmlToText(html), text);
    }

    // Whatever markup arrives, no tag and no reference comes out. (What the
    // peer typed, such as "&lt;b&gt;", is text and comes out as "<b>".)
    void htmlToTextLeavesNoMarkup_data()
    {
        // No column for the expected text: these rows check only what must not be in the result.
        QTest::addColumn<QString>("html");
        // A thousand tags open at once around a single x, which tries the converter at great
        // depth.
        QTest::newRow("deep nesting") << QString(QStringLiteral("<b><i>")).repeated(500) + "x" +
                                             QString(QStringLiteral("</i></b>")).repeated(500);
        QTest::newRow("many tags and references")
            << QString(QStringLiteral("<font size=\"2\">&amp;&nbsp;&eacute;</font><br>")).repeated(200);
        // Doubled less-than signs, an empty comment, a blank inside a br and attributes without
        // quotes, all in one row.
        QTest::newRow("tag soup") << "<<b>>a</<b>>b<!---->c<p/><br/ ><img src=x onerror=y>";
    }

    void htmlToTextLeavesNoMarkup()
    {
        QFETCH(QString, html);
        const QString text = purpleHtmlToText(html);
        // Looks for the start of a tag, comment or declaration. A less-than sign before anything
        // else, as in "<3", is permitted text.
        QVERIFY2(!QRegularExpression(QStringLiteral("<[A-Za-z!?]|</[A-Za-z]")).match(text).hasMatch(),
                 qPrintable(text));
        // Only complete references, up to the semicolon, count as leftovers; a lone ampersand may
        // stay.
        QVERIFY2(!QRegularExpression(QStringLiteral("&[A-Za-z#][A-Za-z0-9]*;")).match(text).hasMatch(),
                 qPrintable(text));
    }

    void primitiveToState_data()
    {
        QTest::addColumn<int>("primitive");
        QTest::addColumn<int>("state");
        // Zero alone says nothing about a state. For the user's own status, localState_data
        // expects the same number to mean online while connected.
        QTest::newRow("unset") << 0 << int(MSTATE_UNKNOWN);
        QTest::newRow("offline") << 1 << int(MSTATE_OFFLINE);
        QTest::newRow("available") << 2 << int(MSTATE_ONLINE);
        QTest::newRow("unavailable is busy") << 3 << int(MSTATE_BUSY);
        QTest::newRow("invisible") << 4 << int(MSTATE_INVISIBLE);
        QTest::newRow("away") << 5 << int(MSTATE_AWAY);
        QTest::newRow("extended away is idle") << 6 << int(MSTATE_IDLE);
        // Mobile, tune and mood have no state of their own and count as online.
        QTest::newRow("mobile is online") << 7 << int(MSTATE_ONLINE);
        QTest::newRow("tune decorates online") << 8 << int(MSTATE_ONLINE);
        QTest::newRow("mood decorates online") << 9 << int(MSTATE_ONLINE);
        // The first number past the known ones. It and negative numbers must give the unknown
        // state, so a lookup needs both bounds checked.
        QTest::newRow("beyond the table") << 10 << int(MSTATE_UNKNOWN);
        QTest::newRow("negative") << -1 << int(MSTATE_UNKNOWN);
    }

    void primitiveToState()
    {
        QFETCH(int, primitive);
        QFETCH(int, state);
        // The states are compared as plain integers, which is why the rows wrap the constants in
        // int(): a column is fetched with the very type it was declared with.
        QCOMPARE(purplePrimitiveToState(primitive), state);
    }

    void buddyState_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("idle");
        QTest::addColumn<int>("primitive");
        QTest::addColumn<int>("state");
        // The online flag outranks the status: primitive 2 alone would mean online.
        QTest::newRow("not online whatever the status") << false << false << 2 << int(MSTATE_OFFLINE);
        QTest::newRow("available") << true << false << 2 << int(MSTATE_ONLINE);
        // The idle flag changes only a state that would be online. With primitive 2 the result is
        // idle, while away and busy below keep the state that says more.
        QTest::newRow("idle while available") << true << true << 2 << int(MSTATE_IDLE);
        QTest::newRow("idle while mobile") << true << true << 7 << int(MSTATE_IDLE);
        QTest::newRow("away stays away when idle") << true << true << 5 << int(MSTATE_AWAY);
        QTest::newRow("busy stays busy when idle") << true << true << 3 << int(MSTATE_BUSY);
        QTest::newRow("dnd") << true << false << 3 << int(MSTATE_BUSY);
        // Idle without the idle flag: here it comes from primitive 6 itself.
        QTest::newRow("xa") << true << false << 6 << int(MSTATE_IDLE);
    }

    void buddyState()
    {
        QFETCH(bool, online);
        QFETCH(bool, idle);
        QFETCH(int, primitive);
        QFETCH(int, state);
        QCOMPARE(purpleBuddyState(online, idle, primitive), state);
    }

    void localState_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<int>("primitive");
        QTest::addColumn<int>("state");
        // Without a connected account the status does not matter, even when it says available.
        QTest::newRow("no account connected") << false << 2 << int(MSTATE_OFFLINE);
        QTest::newRow("available") << true << 2 << int(MSTATE_ONLINE);
        QTest::newRow("away") << true << 5 << int(MSTATE_AWAY);
        QTest::newRow("invisible") << true << 4 << int(MSTATE_INVISIBLE);
        // Being connected does not override a status of offline; the result is still offline.
        QTest::newRow("saved status offline") << true << 1 << int(MSTATE_OFFLINE);
        // The one difference from the plain mapping while connected: 0 gives online here instead
        // of unknown.
        QTest::newRow("unset while connected is online") << true << 0 << int(MSTATE_ONLINE);
    }

    void localState()
    {
        QFETCH(bool, connected);
        QFETCH(int, primitive);
        QFETCH(int, state);
        QCOMPARE(purpleLocalState(connected, primitive), state);
    }
};

QTEST_GUILESS_MAIN(TestPurpleConversion)
#include "TestPurpleConversion.moc"
