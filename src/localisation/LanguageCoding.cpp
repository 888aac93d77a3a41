/*
 * Codes and decodes language texts by moving each character's code page byte by an amount that
 * grows with its position, and sums such bytes for the checksum. Both directions share one routine
 * and differ in the sign alone, so decoding undoes coding when the same page is used.
 */
#include "localisation/LanguageCoding.h"

#include "core/ProgramError.h"

namespace parlavox {

namespace {

// The platform's error for a character code outside the code page.
constexpr qint32 InvalidProcedureCall = 5;

int codeOf(QChar c, qsizetype position, LanguageCodePage page, const char* source)
{
    const int code = codePageCode(c, page);
    if (code < 0)
        throw ProgramError(InvalidProcedureCall,
                           QStringLiteral("The character \u201C%1\u201D (U+%2) at position %3 has no %4 code")
                               .arg(c)
                               .arg(c.unicode(), 4, 16, QLatin1Char('0'))
                               .arg(position)
                               .arg(codePageName(page)),
                           QString::fromLatin1(source));
    return code;
}

QString shifted(const QString& text, int direction, LanguageCodePage page, const char* source)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype position = i + 1;
        // The division is a whole-number one: positions 1 to 49 move by 0, 50 to 99 by 1, 100 to
        // 149 by 2. An "a" (97) at position 120 is coded as 99 and comes back as 97.
        const int code = codeOf(text.at(i), position, page, source) + direction * int(position / ConversionDivisor);
        // Checked before the cast, which would otherwise wrap the code into another character
        // without an error.
        if (code < 0 || code > 255)
            throw ProgramError(InvalidProcedureCall,
                               QStringLiteral("Invalid procedure call or argument: the shifted character code %1 at "
                                              "position %2 lies outside 0 to 255")
                                   .arg(code)
                                   .arg(position),
                               QString::fromLatin1(source));
        bytes.append(static_cast<char>(code));
    }
    return decodeCodePage(bytes, page);
}

} // namespace

QString GetCodedString(const QString& text, LanguageCodePage page)
{
    return shifted(text, +1, page, "GetCodedString");
}

QString GetDeCodedString(const QString& text, LanguageCodePage page)
{
    return shifted(text, -1, page, "GetDeCodedString");
}

qint64 languageCodeSum(const QStringList& texts, LanguageCodePage page)
{
    qint64 sum = 0;
    for (const QString& text : texts) {
        // The position serves the error message and does not weigh the sum: "AB" adds 65 + 66 =
        // 131.
        for (qsizetype i = 0; i < text.size(); ++i)
            sum += codeOf(text.at(i), i + 1, page, "languageCodeSum");
    }
    return sum;
}

bool isBlankLanguageLine(const QString& line)
{
    // A tab counts as text here. Writing and reading must skip the same lines, or the text numbers
    // would shift.
    for (QChar c : line) {
        if (c != QLatin1Char(' '))
            return false;
    }
    return true;
}

} // namespace parlavox
