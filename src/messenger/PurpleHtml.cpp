/*
 * Converts chat or notification markup to plain text with CR LF line breaks. purpleHtmlToText()
 * scans the input once from left to right and hands runs of text, decoded references and the
 * breaks that tags imply to a TextBuilder. The builder holds blanks and breaks back until the next
 * visible character, which collapses them and leaves none at either end. Malformed input never
 * fails: a stray '&' or '<' stays as text, while a tag, comment or skipped element that does not
 * end takes the rest of the input with it.
 */
#include "messenger/PurpleHtml.h"

#include <QHash>
#include <QStringList>
#include <QStringView>
#include <algorithm>

namespace parlavox {

namespace {

const QString kLineBreak = QStringLiteral("\r\n");

// Named character references worth knowing in chat text: the markup five, all
// of Latin-1 and the usual typographic marks.
const QHash<QString, char32_t>& namedReferences()
{
    // Built on the first call and kept. The keys are case-sensitive, as they must be: "Scaron" and
    // "scaron" are different letters.
    static const QHash<QString, char32_t> table = [] {
        QHash<QString, char32_t> names{
            {QStringLiteral("amp"), U'&'},      {QStringLiteral("lt"), U'<'},       {QStringLiteral("gt"), U'>'},
            {QStringLiteral("quot"), U'"'},     {QStringLiteral("apos"), U'\''},    {QStringLiteral("euro"), 0x20AC},
            {QStringLiteral("hellip"), 0x2026}, {QStringLiteral("mdash"), 0x2014},  {QStringLiteral("ndash"), 0x2013},
            {QStringLiteral("lsquo"), 0x2018},  {QStringLiteral("rsquo"), 0x2019},  {QStringLiteral("sbquo"), 0x201A},
            {QStringLiteral("ldquo"), 0x201C},  {QStringLiteral("rdquo"), 0x201D},  {QStringLiteral("bdquo"), 0x201E},
            {QStringLiteral("bull"), 0x2022},   {QStringLiteral("trade"), 0x2122},  {QStringLiteral("dagger"), 0x2020},
            {QStringLiteral("lsaquo"), 0x2039}, {QStringLiteral("rsaquo"), 0x203A}, {QStringLiteral("OElig"), 0x152},
            {QStringLiteral("oelig"), 0x153},   {QStringLiteral("Scaron"), 0x160},  {QStringLiteral("scaron"), 0x161},
            {QStringLiteral("Yuml"), 0x178},    {QStringLiteral("ensp"), 0x2002},   {QStringLiteral("emsp"), 0x2003},
            {QStringLiteral("thinsp"), 0x2009}, {QStringLiteral("zwnj"), 0x200C},   {QStringLiteral("zwj"), 0x200D},
        };
        // Latin-1 from U+00A0 on, in code order.
        static const char* const latin1[] = {
            "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",
            "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",
            "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12",
            "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",
            "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde",
            "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",
            "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",
            "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
            "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
            "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
        };
        // The code follows from the position alone: "nbsp" gets U+00A0, "copy" as the tenth name
        // U+00A9, "yuml" as the last U+00FF. A name left out or moved would shift all those after
        // it.
        char32_t code = 0xA0;
        for (const char* name : latin1)
            names.insert(QString::fromLatin1(name), code++);
        return names;
    }();
    return table;
}

// Expects the name as tagName() returns it, in lower case and without a prefix, since the
// comparison is exact.
bool isBlockElement(const QString& name)
{
    static const QStringList blocks{
        QStringLiteral("p"),          QStringLiteral("div"),     QStringLiteral("li"),      QStringLiteral("ul"),
        QStringLiteral("ol"),         QStringLiteral("dl"),      QStringLiteral("dt"),      QStringLiteral("dd"),
        QStringLiteral("tr"),         QStringLiteral("table"),   QStringLiteral("h1"),      QStringLiteral("h2"),
        QStringLiteral("h3"),         QStringLiteral("h4"),      QStringLiteral("h5"),      QStringLiteral("h6"),
        QStringLiteral("pre"),        QStringLiteral("hr"),      QStringLiteral("address"), QStringLiteral("center"),
        QStringLiteral("section"),    QStringLiteral("article"), QStringLiteral("header"),  QStringLiteral("footer"),
        QStringLiteral("blockquote"),
    };
    return blocks.contains(name);
}

// Elements whose content is not part of the message; purpleHtmlToText() jumps over it unparsed, so
// style rules and script code never reach the text.
bool isSkippedElement(const QString& name)
{
    return name == QLatin1String("head") || name == QLatin1String("style") || name == QLatin1String("script") ||
           name == QLatin1String("title");
}

// Not QChar::isLetter(), which also accepts letters outside ASCII; those cannot start a tag or a
// reference here.
bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool isAsciiAlnum(QChar c)
{
    return isAsciiLetter(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

// Collects the text, collapsing white space and turning breaks into CR LF.
class TextBuilder
{
public:
    explicit TextBuilder(bool rawBreaks) : m_rawBreaks(rawBreaks) {}

    // Takes one code point and either notes it as pending white space, drops it, or writes it
    // after the white space still owed. Decoded references come through here as well, so "&nbsp;"
    // collapses like a typed blank and "&#10;" counts as a raw line feed.
    void character(char32_t code)
    {
        // With raw breaks "\r\n\n" gives two: CR makes one, the LF after it none and clears the
        // flag, the second LF another. In a document each of these characters is just a blank.
        if (code == U'\r' || code == U'\n') {
            if (m_rawBreaks) {
                // A CR LF pair is one break.
                if (!(code == U'\n' && m_lastWasCr))
                    lineBreak();
                m_lastWasCr = code == U'\r';
                return;
            }
            code = U' ';
        }
        m_lastWasCr = false;
        // Blanks of every width; of the control characters only tab and form feed.
        if (code == U' ' || code == U'\t' || code == U'\f' || (code >= 0xA0 && QChar::isSpace(code))) {
            m_space = true;
            return;
        }
        // Soft hyphen and the zero-width non-joiner and joiner vanish without a blank, so
        // "co&shy;op" becomes "coop". They return before the pending white space is written, which
        // therefore still waits for a visible character.
        if (code == 0xAD || code == 0x200C || code == 0x200D)
            return;
        // Other control characters say nothing; a speech engine may read them out.
        if (code < 0x20 || (code >= 0x7F && code < 0xA0))
            return;
        // Nothing is owed before the first visible character, so leading blanks and breaks are
        // lost. Later a break outranks a blank: "a <br> b" becomes "a", CR LF, "b", with no blank
        // on either side.
        if (!m_text.isEmpty()) {
            if (m_breaks > 0) {
                for (int i = 0; i < m_breaks; ++i)
                    m_text += kLineBreak;
            } else if (m_space) {
                m_text += QLatin1Char(' ');
            }
        }
        m_breaks = 0;
        m_space = false;
        // QString holds UTF-16, so a code point above U+FFFF needs two units: U+1F600 is stored as
        // D83D DE00.
        if (QChar::requiresSurrogates(code)) {
            m_text += QChar(QChar::highSurrogate(code));
            m_text += QChar(QChar::lowSurrogate(code));
        } else {
            m_text += QChar(static_cast<char16_t>(code));
        }
    }

    // Joins surrogate pairs before character() sees them, as that works on whole code points. A
    // run may end only at '&', '<' or the end of the input or CDATA content, so no pair is split
    // between two calls.
    void text(QStringView part)
    {
        for (qsizetype i = 0; i < part.size(); ++i) {
            const QChar c = part[i];
            if (c.isHighSurrogate() && i + 1 < part.size() && part[i + 1].isLowSurrogate()) {
                character(QChar::surrogateToUcs4(c, part[i + 1]));
                ++i;
            } else if (c.isSurrogate()) {
                continue; // a lone half of a pair is not text
            } else {
                character(c.unicode());
            }
        }
    }

    // <br>: one more line break before the next text.
    void lineBreak() { ++m_breaks; }
    // A block element starts or ends: the next text starts a new line.
    void blockBoundary() { m_breaks = std::max(m_breaks, 1); }
    // Table cells and the like: at least a blank between neighbours.
    void separate() { m_space = true; }

    // White space still pending is not written, so the text ends with its last visible character.
    QString result() const { return m_text; }

private:
    // True for a fragment, where a typed CR or LF is a real break; false for a whole document.
    bool m_rawBreaks;
    bool m_lastWasCr = false;
    bool m_space = false;
    // Breaks owed before the next visible character. In "<p>a</p><p>b</p>" the closing and the
    // opening tag each raise it to at least 1, so one break results; "a</p><br>b" adds one and
    // gives two.
    int m_breaks = 0;
    QString m_text;
};

// Decodes the reference starting at html[pos] == '&'; returns its length, or
// 0 when the text there is no reference (the '&' is then plain text).
qsizetype characterReference(const QString& html, qsizetype pos, TextBuilder& out)
{
    // The length returned counts everything from '&' to ';': "&#x1F600;" gives 9. The caller skips
    // that many characters, even when nothing was written for them.
    const qsizetype size = html.size();
    qsizetype i = pos + 1;
    if (i < size && html[i] == QLatin1Char('#')) {
        ++i;
        int base = 10;
        if (i < size && (html[i] == QLatin1Char('x') || html[i] == QLatin1Char('X'))) {
            base = 16;
            ++i;
        }
        const qsizetype digitsStart = i;
        // Eight digits are the most taken, which also keeps a hexadecimal value within 32 bits.
        // With a ninth digit the ';' test below fails and the whole stays plain text.
        while (i < size && i - digitsStart < 8 &&
               (base == 16 ? isAsciiAlnum(html[i]) && QStringLiteral("0123456789abcdefABCDEF").contains(html[i])
                           : html[i].isDigit() && html[i].unicode() < 128))
            ++i;
        if (i == digitsStart || i >= size || html[i] != QLatin1Char(';'))
            return 0;
        bool ok = false;
        const uint code = QStringView(html).mid(digitsStart, i - digitsStart).toUInt(&ok, base);
        // Nothing for code points that are no characters: no replacement sign is read out.
        if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF))
            out.character(code);
        // A number that is no character, such as "&#0;", is still used up, so its digits do not
        // show in the text.
        return i + 1 - pos;
    }
    const qsizetype nameStart = i;
    // The bound of 32 keeps a '&' before a long word from costing a scan of the whole word.
    while (i < size && i - nameStart < 32 && isAsciiAlnum(html[i]))
        ++i;
    // In "a & b" the name is empty, and "&amp" without its semicolon does not count either; both
    // return 0 and the '&' is kept.
    if (i == nameStart || !isAsciiLetter(html[nameStart]) || i >= size || html[i] != QLatin1Char(';'))
        return 0;
    // A well-formed name that is not in the table writes nothing but is used up like a known one.
    const auto found = namedReferences().constFind(html.mid(nameStart, i - nameStart));
    if (found != namedReferences().constEnd())
        out.character(found.value());
    return i + 1 - pos;
}

// The end of a tag starting at html[pos] == '<' (the index after its '>'),
// skipping '>' inside quoted attribute values; size() when it never ends.
qsizetype tagEnd(const QString& html, qsizetype pos)
{
    // Null outside quotes, otherwise the character that closes the value, so an apostrophe within
    // double quotes ends nothing. In <a title="x>y"> the first '>' is passed over.
    QChar quote;
    for (qsizetype i = pos + 1; i < html.size(); ++i) {
        const QChar c = html[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('>')) {
            return i + 1;
        }
    }
    return html.size();
}

// "p" of "<p class=x>", "</P>" or "<html:p/>".
QString tagName(const QString& html, qsizetype pos, bool* closing, bool* selfClosing, qsizetype end)
{
    // end is the index tagEnd() gave for the same tag; it keeps the reads within the tag.
    qsizetype i = pos + 1;
    *closing = i < end && html[i] == QLatin1Char('/');
    if (*closing)
        ++i;
    const qsizetype start = i;
    while (i < end && (isAsciiAlnum(html[i]) || html[i] == QLatin1Char('-') || html[i] == QLatin1Char(':')))
        ++i;
    QString name = html.mid(start, i - start).toLower();
    // Drops a namespace prefix, so "html:p" is treated as "p".
    const qsizetype colon = name.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0)
        name = name.mid(colon + 1);
    *selfClosing = end >= 2 && html[end - 1] == QLatin1Char('>') && html[end - 2] == QLatin1Char('/');
    return name;
}

} // namespace

QString purpleHtmlToText(const QString& html)
{
    const QStringView leading = QStringView(html).trimmed();
    // Escaped plain text keeps its raw line breaks; in a whole document they are layout.
    const bool document = leading.startsWith(QLatin1String("<html"), Qt::CaseInsensitive) ||
                          leading.startsWith(QLatin1String("<body"), Qt::CaseInsensitive) ||
                          leading.startsWith(QLatin1String("<!DOCTYPE"), Qt::CaseInsensitive) ||
                          leading.startsWith(QLatin1String("<?xml"), Qt::CaseInsensitive);
    TextBuilder out(!document);
    const qsizetype size = html.size();
    // Start of the text not yet handed to the builder. Each branch that consumes markup must move
    // it past that markup, or the markup would come out as text.
    qsizetype textStart = 0;
    qsizetype i = 0;
    // Leaves textStart as it is; the callers set it once they know where the markup ends.
    auto flushText = [&](qsizetype upTo) {
        if (upTo > textStart)
            out.text(QStringView(html).mid(textStart, upTo - textStart));
    };
    while (i < size) {
        const QChar c = html[i];
        if (c == QLatin1Char('&')) {
            flushText(i);
            const qsizetype length = characterReference(html, i, out);
            if (length == 0) {
                // No reference: the '&' goes out by itself, and the scan continues with the
                // character behind it.
                out.character(U'&');
                ++i;
            } else {
                i += length;
            }
            textStart = i;
            continue;
        }
        // A '<' as the very last character cannot open a tag; it stays in the run and goes out
        // with the final flush.
        if (c != QLatin1Char('<') || i + 1 >= size) {
            ++i;
            continue;
        }
        const QChar next = html[i + 1];
        const bool elementTag =
            isAsciiLetter(next) || (next == QLatin1Char('/') && i + 2 < size && isAsciiLetter(html[i + 2]));
        if (!elementTag && next != QLatin1Char('!') && next != QLatin1Char('?')) {
            ++i; // a lone '<', as in "<3", is text
            continue;
        }
        flushText(i);
        // Comments and CDATA come before the general "<!" case, because tagEnd() would stop at the
        // first '>' within them.
        if (html.mid(i, 4) == QLatin1String("<!--")) {
            const qsizetype close = html.indexOf(QLatin1String("-->"), i + 4);
            i = close < 0 ? size : close + 3;
        } else if (html.mid(i, 9) == QLatin1String("<![CDATA[")) {
            const qsizetype close = html.indexOf(QLatin1String("]]>"), i + 9);
            const qsizetype contentEnd = close < 0 ? size : close;
            // CDATA content goes out undecoded: "&amp;" stays as these five characters, and "<b>"
            // is text. In "<![CDATA[a<b]]>" the content starts at 9, the end mark is at 12, and
            // the three characters "a<b" are passed on.
            out.text(QStringView(html).mid(i + 9, contentEnd - i - 9));
            i = close < 0 ? size : close + 3;
        } else if (!elementTag) {
            i = tagEnd(html, i); // declarations and processing instructions
        } else {
            const qsizetype end = tagEnd(html, i);
            bool closing = false;
            bool selfClosing = false;
            const QString name = tagName(html, i, &closing, &selfClosing, end);
            // Set before the branches, since the search for the end of a skipped element has to
            // start behind its opening tag. Tags that match no branch, such as "<b>", add nothing,
            // so "a<b>b</b>" becomes "ab".
            i = end;
            if (name == QLatin1String("br")) {
                out.lineBreak();
            } else if (isBlockElement(name)) {
                // Opening and closing tags alike, so text after "</div>" also starts on a new
                // line.
                out.blockBoundary();
            } else if (name == QLatin1String("td") || name == QLatin1String("th")) {
                out.separate();
            } else if (!closing && !selfClosing && isSkippedElement(name)) {
                // Searching for the closing tag directly keeps a '<' in script code from being
                // read as markup. For "<title>Hi</title>x" the search starts at 7, finds 9, and
                // the scan goes on at 17 with "x". Self-closing and closing tags are kept out of
                // this branch, as they have no content to skip.
                const qsizetype close = html.indexOf(QLatin1String("</") + name, i, Qt::CaseInsensitive);
                i = close < 0 ? size : tagEnd(html, close);
            }
        }
        textStart = i;
    }
    // Hands on the text after the last markup; for input without any markup this is the whole
    // string.
    flushText(size);
    return out.result();
}

} // namespace parlavox
