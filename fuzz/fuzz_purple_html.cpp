// libpurple's HTML turned into the text to speak: never longer than a bound,
// no markup left of what was a tag, no control characters but CR LF, trimmed,
// and plain text without markup characters comes back as it was.

#include "FuzzSupport.h"
#include "messenger/PurpleHtml.h"

using namespace parlavox;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString html = QString::fromUtf8(fuzz::bytes(data, size));
    const QString text = purpleHtmlToText(html);

    // A character reference gives at most two UTF-16 units for its at least
    // three characters ("&#9;"), a tag at most CR LF for its at least three ("<p>");
    // only a raw line break grows (LF to CR LF).
    fuzz::check(text.size() <= 2 * html.size(), "the text is at most twice the HTML", html);
    fuzz::check(text == text.trimmed(), "the text is trimmed", html);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            fuzz::check(i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'), "CR only before LF", html);
            continue;
        }
        if (c == QLatin1Char('\n')) {
            fuzz::check(i > 0 && text.at(i - 1) == QLatin1Char('\r'), "LF only after CR", html);
            continue;
        }
        fuzz::check(c.unicode() >= 0x20 && (c.unicode() < 0x7F || c.unicode() >= 0xA0) && c != QChar(0xA0),
                    "no control character but CR LF, and no-break blanks become blanks", html);
        fuzz::check(c != QLatin1Char(' ') || text.at(i - 1) != QLatin1Char(' '), "no two blanks in a row", html);
    }

    // Text without markup or white space other than single blanks is kept as it is.
    bool plain = !html.isEmpty() && html == html.trimmed() && !html.contains(QLatin1String("  "));
    for (QChar c : html)
        plain = plain && c != QLatin1Char('<') && c != QLatin1Char('&') && (!c.isSpace() || c == QLatin1Char(' ')) &&
                c.unicode() >= 0x20 && (c.unicode() < 0x7F || c.unicode() > 0xA0) && c != QChar(0xAD) &&
                c != QChar(0x200C) && c != QChar(0x200D);
    if (plain)
        fuzz::check(text == html, "plain text is kept", html);
    return 0;
}
