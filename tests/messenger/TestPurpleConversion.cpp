/*
 * Table-driven checks of the pure conversions behind the libpurple client: message HTML to plain
 * text, status primitives to messenger states, and the decision which buddy reports count as
 * sign-on noise. Each test function takes its rows from the function of the same name ending in
 * _data, which declares the columns that QFETCH reads back by name and type. No bus, server or
 * Finch is needed, and SignOnQuiet is handed its times by the test, so periods of many seconds are
 * checked without waiting.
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
        // Decimal and hexadecimal forms, the latter with a small or capital x: 65, 0x42 and 0X43
        // give A, B and C. The last one lies above U+FFFF and takes two QChar units, hence
        // fromUcs4 for the expected text.
        QTest::newRow("numeric references") << "&#65;&#x42;&#X43; &#8364; &#x1F600;"
                                            << QStringLiteral("ABC \u20AC ") + QString::fromUcs4(U"\U0001F600");
        QTest::newRow("Latin-1 and typographic names")
            << "caf&eacute; &Uuml;ber &szlig; &euro;5 &hellip; &mdash; &copy;"
            << QStringLiteral("caf\u00E9 \u00DCber \u00DF \u20AC5 \u2026 \u2014 \u00A9");
        QTest::newRow("non-breaking space is a blank") << "a&nbsp;b"
                                                       << "a b";
        // A well-formed reference with an unknown name vanishes entirely, unlike a bare ampersand,
        // which the next row keeps as typed.
        QTest::newRow("unknown named reference is not read out") << "x&bogus;y"
                                                                 << "xy";
        QTest::newRow("ampersand without reference stays") << "AT&T & co &;"
                                                           << "AT&T & co &;";
        // The semicolon is what makes a reference. Without it "&amp" and "&#65" stay literal,
        // where a browser would decode them.
        QTest::newRow("reference without semicolon stays") << "&amp &#65"
                                                           << "&amp &#65";
        // Zero, the surrogate 0xD800 and 0x110000, one past the last Unicode code point, name no
        // character. The references are removed and the text around them closes up.
        QTest::newRow("no character for code point zero or a surrogate") << "a&#0;b&#xD800;c&#x110000;d"
                                                                         << "abcd";
        QTest::newRow("simple tags") << "<b>bold</b> and <i>italic</i>"
                                     << "bold and italic";
        QTest::newRow("nested tags") << "<font color=\"red\"><b><u>deep</u></b></font> text"
                                     << "deep text";
        // The end of a tag is looked for outside quotes; stopping at the first ">" would leave
        // pieces of the attribute in the text.
        QTest::newRow("quoted > in an attribute") << "<a href=\"x>y\" title='1>0'>link</a>"
                                                  << "link";
        QTest::newRow("upper-case tags") << "<B>Loud</B><BR>next"
                                         << "Loud\r\nnext";
        QTest::newRow("br forms") << "one<br>two<br/>three<br />four<BR/>five"
                                  << "one\r\ntwo\r\nthree\r\nfour\r\nfive";
        // Two br elements keep an empty line, whereas in the next row the end of one paragraph and
        // the start of the next together make a single break.
        QTest::newRow("two br are an empty line") << "a<br><br>b"
                                                  << "a\r\n\r\nb";
        QTest::newRow("paragraphs") << "<p>first</p><p>second</p>"
                                    << "first\r\nsecond";
        QTest::newRow("leading and trailing breaks dropped") << "<br><p>text</p><br>"
                                                             << "text";
        QTest::newRow("raw line breaks of plain text") << "line 1\nline 2\r\nline 3\rline 4"
                                                       << "line 1\r\nline 2\r\nline 3\r\nline 4";
        QTest::newRow("white space collapsed") << "a  \t  b"
                                               << "a b";
        // The run of two ideographic blanks collapses to one ordinary space, and blanks at either
        // end, the line separator U+2028 among them, are trimmed.
        QTest::newRow("wide and ideographic blanks are white space") << "\u2000a\u3000\u3000b\u2028"
                                                                     << "a b";
        QTest::newRow("XHTML-IM body as libpurple passes it")
            << "<html xmlns='http://jabber.org/protocol/xhtml-im'><body xmlns='http://www.w3.org/1999/xhtml'>"
               "<p>Hi <b>there</b></p><p>line2<br/>x</p></body></html>"
            << "Hi there\r\nline2\r\nx";
        // The line feeds and indentation between the tags are layout. They must add neither empty
        // lines nor leading blanks to the two paragraphs.
        QTest::newRow("XHTML-IM body with layout white space")
            << "<html>\n  <body>\n    <p style='font-weight:bold'>Hello</p>\n    <p>World &amp; all</p>\n  "
               "</body>\n</html>"
            << "Hello\r\nWorld & all";
        QTest::newRow("list items") << "<ul><li>one</li><li>two</li></ul>"
                                    << "one\r\ntwo";
        // Cells of a row are separated by a blank and rows by a line break, so neighbouring cells
        // do not run together into "ab".
        QTest::newRow("table cells") << "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>"
                                     << "a b\r\nc";
        QTest::newRow("style, script and head content dropped")
            << "<html><head><title>T</title><style>p{color:red}</style></head><body><script>alert(1)</script>"
               "ok</body></html>"
            << "ok";
        QTest::newRow("comments and declarations dropped") << "<!DOCTYPE html><!-- hidden -->shown<?pi x?>"
                                                           << "shown";
        // Inside CDATA the markup characters are plain text, so "<b>" survives here although it
        // would be dropped as a tag elsewhere.
        QTest::newRow("CDATA is text") << "<![CDATA[a <b> c]]>"
                                       << "a <b> c";
        // The prefix before the colon is ignored, so html:p breaks lines just as p does.
        QTest::newRow("prefixed tag names") << "<html:p>one</html:p><html:p>two</html:p>"
                                            << "one\r\ntwo";
        // A "<" followed by a digit or a blank does not open a tag. Taking it for one would
        // swallow the rest of the message.
        QTest::newRow("lone less-than is text") << "I <3 you, 2 < 3"
                                                << "I <3 you, 2 < 3";
        // A tag cut off by the end of the input goes, along with the blank before it, since
        // trailing white space is trimmed.
        QTest::newRow("unclosed tag at the end dropped") << "text <b class=\"x"
                                                         << "text";
        QTest::newRow("unclosed comment drops the rest") << "a<!-- never closed"
                                                         << "a";
        QTest::newRow("stray closing tags") << "</p></b>text</div>"
                                            << "text";
        // Dropped whether they arrive raw or as a reference: U+0007, &#7; and U+0085 all disappear
        // without leaving a blank.
        QTest::newRow("control characters dropped") << QStringLiteral("a\u0007b&#7;c\u0085d") << "abcd";
        QTest::newRow("Cyrillic") << QStringLiteral("<b>\u041F\u0440\u0438\u0432\u0435\u0442</b>, "
                                                    "\u043C\u0438\u0440!")
                                  << QStringLiteral("\u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440!");
        // The closing tag of the paragraph alone forces a break before the text that follows it.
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
        QTest::addColumn<QString>("html");
        // A thousand elements nested in one another, which a conversion recursing once per element
        // would have to survive.
        QTest::newRow("deep nesting") << QString(QStringLiteral("<b><i>")).repeated(500) + "x" +
                                             QString(QStringLiteral("</i></b>")).repeated(500);
        QTest::newRow("many tags and references")
            << QString(QStringLiteral("<font size=\"2\">&amp;&nbsp;&eacute;</font><br>")).repeated(200);
        QTest::newRow("tag soup") << "<<b>>a</<b>>b<!---->c<p/><br/ ><img src=x onerror=y>";
    }

    void htmlToTextLeavesNoMarkup()
    {
        QFETCH(QString, html);
        const QString text = purpleHtmlToText(html);
        // Looks for what could start a tag, comment or declaration: "<" before a letter, "!" or
        // "?", or "</" before a letter. A "<" before a digit or blank is allowed to remain. New
        // rows must not contain escaped markup such as "&lt;b&gt;", whose correct result would
        // match here.
        QVERIFY2(!QRegularExpression(QStringLiteral("<[A-Za-z!?]|</[A-Za-z]")).match(text).hasMatch(),
                 qPrintable(text));
        // Only a complete reference ending in a semicolon counts, so single ampersands in the
        // result are accepted.
        QVERIFY2(!QRegularExpression(QStringLiteral("&[A-Za-z#][A-Za-z0-9]*;")).match(text).hasMatch(),
                 qPrintable(text));
    }

    void primitiveToState_data()
    {
        // The columns are int, and QFETCH requires exactly the declared type, so the state
        // constants are cast in each row.
        QTest::addColumn<int>("primitive");
        QTest::addColumn<int>("state");
        QTest::newRow("unset") << 0 << int(MSTATE_UNKNOWN);
        QTest::newRow("offline") << 1 << int(MSTATE_OFFLINE);
        QTest::newRow("available") << 2 << int(MSTATE_ONLINE);
        QTest::newRow("unavailable is busy") << 3 << int(MSTATE_BUSY);
        QTest::newRow("invisible") << 4 << int(MSTATE_INVISIBLE);
        QTest::newRow("away") << 5 << int(MSTATE_AWAY);
        QTest::newRow("extended away is idle") << 6 << int(MSTATE_IDLE);
        // Mobile, tune and mood say something besides availability, so all three count as online.
        QTest::newRow("mobile is online") << 7 << int(MSTATE_ONLINE);
        QTest::newRow("tune decorates online") << 8 << int(MSTATE_ONLINE);
        QTest::newRow("mood decorates online") << 9 << int(MSTATE_ONLINE);
        // Values outside 0 to 9, on either side, give the unknown state instead of reading past
        // the known ones.
        QTest::newRow("beyond the table") << 10 << int(MSTATE_UNKNOWN);
        QTest::newRow("negative") << -1 << int(MSTATE_UNKNOWN);
    }

    void primitiveToState()
    {
        QFETCH(int, primitive);
        QFETCH(int, state);
        QCOMPARE(purplePrimitiveToState(primitive), state);
    }

    void buddyState_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("idle");
        QTest::addColumn<int>("primitive");
        QTest::addColumn<int>("state");
        // The online flag is decided first: a buddy who is not online is offline even if the
        // primitive still says available.
        QTest::newRow("not online whatever the status") << false << false << 2 << int(MSTATE_OFFLINE);
        QTest::newRow("available") << true << false << 2 << int(MSTATE_ONLINE);
        // The idle flag replaces just the states that would read as online. Away and busy tell
        // more than idle does and are kept, as the rows below show.
        QTest::newRow("idle while available") << true << true << 2 << int(MSTATE_IDLE);
        QTest::newRow("idle while mobile") << true << true << 7 << int(MSTATE_IDLE);
        QTest::newRow("away stays away when idle") << true << true << 5 << int(MSTATE_AWAY);
        QTest::newRow("busy stays busy when idle") << true << true << 3 << int(MSTATE_BUSY);
        QTest::newRow("dnd") << true << false << 3 << int(MSTATE_BUSY);
        // Extended away maps to idle through the primitive alone, with the idle flag unset.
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
        // With no connected account the saved status does not matter, so available still gives
        // offline.
        QTest::newRow("no account connected") << false << 2 << int(MSTATE_OFFLINE);
        QTest::newRow("available") << true << 2 << int(MSTATE_ONLINE);
        QTest::newRow("away") << true << 5 << int(MSTATE_AWAY);
        QTest::newRow("invisible") << true << 4 << int(MSTATE_INVISIBLE);
        QTest::newRow("saved status offline") << true << 1 << int(MSTATE_OFFLINE);
        // Differs from the plain mapping, where 0 gives unknown: a connected user with no status
        // set counts as online.
        QTest::newRow("unset while connected is online") << true << 0 << int(MSTATE_ONLINE);
    }

    void localState()
    {
        QFETCH(bool, connected);
        QFETCH(int, primitive);
        QFETCH(int, state);
        QCOMPARE(purpleLocalState(connected, primitive), state);
    }
    // Each step is "appear T", "on ACCOUNT T", "list ACCOUNT BUDDY T online|offline",
    // "report ACCOUNT BUDDY T quiet|said" or "signing T yes|no"; T in milliseconds.
    void signOnQuiet_data()
    {
        QTest::addColumn<QStringList>("steps");
        // Account 1 signs on at 1000 and its reports at 1100 and 1200 are quiet. By 3300, 2100 ms
        // have passed since the last one, more than the gap of about 2 s that ends the quiet, so
        // the same buddies are now said.
        QTest::newRow("the roster told at sign-on is quiet, a change after the gap is said")
            << QStringList{"appear 0",
                           "on 1 1000",
                           "report 1 7 1100 quiet",
                           "report 1 8 1200 quiet",
                           "report 1 7 3300 said",
                           "report 1 8 3400 said"};
        // Reports 1500 ms apart keep renewing the quiet, but not beyond 15 s after the sign-on:
        // 14900 is still quiet and 15100 is not.
        QTest::newRow("reports keep it quiet up to 15 s") << QStringList{"appear 0",
                                                                         "on 1 0",
                                                                         "report 1 1 1500 quiet",
                                                                         "report 1 2 3000 quiet",
                                                                         "report 1 1 4500 quiet",
                                                                         "report 1 2 6000 quiet",
                                                                         "report 1 1 7500 quiet",
                                                                         "report 1 2 9000 quiet",
                                                                         "report 1 1 10500 quiet",
                                                                         "report 1 2 12000 quiet",
                                                                         "report 1 1 13500 quiet",
                                                                         "report 1 2 14900 quiet",
                                                                         "report 1 1 15100 said"};
        // The gap is over by 5000, yet buddy 2 is quiet then because nothing was known of him.
        // That late report does not reopen the quiet, since buddy 1 is said 500 ms later. Buddy 3
        // first reports at 15500, past the 15 s, and is said at once.
        QTest::newRow("a buddy's first report within 15 s only replaces the unknown state")
            << QStringList{"appear 0",
                           "on 1 0",
                           "report 1 1 500 quiet",
                           "report 1 2 5000 quiet",
                           "report 1 1 5500 said",
                           "report 1 2 6000 said",
                           "report 1 3 15500 said"};
        // No "on" step here: the account's time runs from the appearance at 1000. Buddy 7's report
        // at 5100 comes 2100 ms after the previous one and is said, while buddy 8, not heard of
        // before, is quiet at 5200.
        QTest::newRow("at attach, accounts count from the appearance, the listing included")
            << QStringList{"appear 1000", "list 1 7 1200 online", "report 1 7 3000 quiet", "report 1 7 5100 said",
                           "report 1 8 5200 quiet"};
        // A listing as offline does not make the buddy's state known, so his first report is quiet
        // even 4900 ms later and the next one is said.
        QTest::newRow("a buddy listed offline at attach is still unknown")
            << QStringList{"appear 0", "list 1 7 100 offline", "report 1 7 5000 quiet", "report 1 7 5100 said"};
        // The second sign-on forgets what was known of the account: buddy 7 is quiet again at
        // 60100 although he had been said before it.
        QTest::newRow("a new sign-on starts anew") << QStringList{"appear 0",
                                                                  "on 1 0",
                                                                  "report 1 7 100 quiet",
                                                                  "report 1 7 5000 said",
                                                                  "on 1 60000",
                                                                  "report 1 7 60100 quiet",
                                                                  "report 1 7 62200 said"};
        // Account 2 signing on at 10000 does not make account 1 quiet again, so its report 100 ms
        // later is said.
        QTest::newRow("each account signs on apart") << QStringList{"appear 0",
                                                                    "on 1 0",
                                                                    "report 1 7 100 quiet",
                                                                    "on 2 10000",
                                                                    "report 1 7 10100 said",
                                                                    "report 2 8 10200 quiet"};
        // At 30000 the 15 s counted from the appearance are over. The second report carries a time
        // before the sign-on at 40000, so that sign-on does not cover it.
        QTest::newRow("a report from before the sign-on is said")
            << QStringList{"appear 0", "report 1 7 30000 said", "on 1 40000", "report 1 7 39000 said"};
        QTest::newRow("nothing is quiet before the client appears") << QStringList{"report 1 7 100 said"};
        // Appearing resets the accounts without a new "on" step, which is why buddy 7 is quiet
        // again at 20500.
        QTest::newRow("the client appearing again starts anew") << QStringList{"appear 0",
                                                                               "on 1 0",
                                                                               "report 1 7 100 quiet",
                                                                               "report 1 7 3000 said",
                                                                               "appear 20000",
                                                                               "report 1 7 20500 quiet"};
        // Signing on starts with the appearance as well as with an account's sign-on, and a report
        // extends it: after the one at 4500 it still holds at 6400, 1900 ms later, and has ended
        // at 6600.
        QTest::newRow("signing on until the gap")
            << QStringList{"signing 0 no",          "appear 0",         "signing 1000 yes",
                           "signing 2500 no",       "on 1 3000",        "signing 4000 yes",
                           "report 1 5 4500 quiet", "signing 6400 yes", "signing 6600 no"};
    }

    void signOnQuiet()
    {
        QFETCH(QStringList, steps);
        SignOnQuiet quiet;
        // An arbitrary origin. The steps count milliseconds from it, and the real clock is not
        // read here.
        const SignOnQuiet::Clock::time_point zero{};
        const auto at = [&](const QString& milliseconds) {
            return zero + std::chrono::milliseconds(milliseconds.toInt());
        };
        // Steps run in order on one object, so an expectation depends on the steps before it. On
        // failure the step's text is printed, and an unknown first word fails the test rather than
        // being skipped.
        for (const QString& step : steps) {
            const QStringList words = step.split(QLatin1Char(' '));
            if (words[0] == "appear") {
                quiet.clientAppeared(at(words[1]));
            } else if (words[0] == "on") {
                quiet.accountSignedOn(words[1].toInt(), at(words[2]));
            } else if (words[0] == "list") {
                quiet.listed(words[1].toInt(), words[2].toInt(), words[4] == "online", at(words[3]));
            } else if (words[0] == "report") {
                // The account, buddy and time come before the expectation, so it is the fifth
                // word; anything other than "quiet" is taken as said.
                const bool expected = words[4] == "quiet";
                QVERIFY2(quiet.isQuiet(words[1].toInt(), words[2].toInt(), at(words[3])) == expected, qPrintable(step));
            } else if (words[0] == "signing") {
                QVERIFY2(quiet.isSigningOn(at(words[1])) == (words[2] == "yes"), qPrintable(step));
            } else {
                QFAIL(qPrintable(step));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestPurpleConversion)
#include "TestPurpleConversion.moc"
