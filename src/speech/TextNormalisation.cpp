/*
 * Rewrites texts so that they read better aloud: one function drops repeated punctuation, the
 * other puts blanks before capitals. The two do not depend on each other, and each builds a new
 * string in a single pass over the trimmed text, logging it before and after.
 */
#include "speech/TextNormalisation.h"

#include "logging/DebugLog.h"

namespace parlavox {

namespace {

const QString kPunctuation = QStringLiteral("!@#$%^&*()_+-=~`{[}]|\\:;'<,>.?/");

// Only blanks are trimmed; tabs and other white space stay.
QString trimBlanks(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == u' ')
        ++first;
    while (last > first && text.at(last - 1) == u' ')
        --last;
    return text.mid(first, last - first);
}

} // namespace

QString RemoveRepeatedCharacters(const QString& text, const DebugLog& log)
{
    log.DebugWrite(QStringLiteral("RemoveRepeatedCharacters"), [&] { return QStringLiteral("String in: ") + text; });
    const QString trimmed = trimBlanks(text);
    QString result;
    result.reserve(trimmed.size());
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        // The comparison is with the previous input character, not the last one kept, so a run of
        // any length leaves one: "Wait..." gives "Wait.", while "?!?!" stays whole.
        if (i > 0 && c == trimmed.at(i - 1) && kPunctuation.contains(c))
            continue;
        result.append(c);
    }
    log.DebugWrite(QStringLiteral("RemoveRepeatedCharacters"), [&] { return QStringLiteral("String out: ") + result; });
    return result;
}

QString ConvertUserCapitals(const QString& text, const DebugLog& log)
{
    // This path skips the trimming too: " OK " keeps its blanks, and texts of digits alone or
    // without characters also end here.
    if (text.toUpper() == text)
        return text;
    log.DebugWrite(QStringLiteral("ConvertUserCapitals"), [&] { return QStringLiteral("String in: ") + text; });
    const QString trimmed = trimBlanks(text);
    QString result;
    result.reserve(trimmed.size() + trimmed.size() / 2);
    char32_t previous = 0; // nothing yet, which is no blank: a leading capital gets a blank too
    for (qsizetype i = 0; i < trimmed.size();) {
        // Whole code points, so that capitals outside the basic plane count as well.
        char32_t c = trimmed.at(i).unicode();
        qsizetype length = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < trimmed.size() && trimmed.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(trimmed.at(i), trimmed.at(i + 1));
            length = 2;
        }
        // A capital is whatever lowercasing changes. Each one gets its own blank unless one
        // precedes it, so "USAid" gives " U S Aid".
        if (c != U' ' && QChar::toLower(c) != c && previous != U' ')
            result.append(u' ');
        result.append(QStringView(trimmed).mid(i, length));
        previous = c;
        i += length;
    }
    log.DebugWrite(QStringLiteral("ConvertUserCapitals"), [&] { return QStringLiteral("String out: ") + result; });
    return result;
}

} // namespace parlavox
