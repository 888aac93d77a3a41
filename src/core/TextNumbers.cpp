/*
 * Reads numbers out of text and brings them into 16-bit or 32-bit range. The lenient path runs
 * from leadingNumber, which falls back to 0, through roundToInt16, which rests on roundToInt32;
 * textToInt16 joins the two. strictNumber stands apart and refuses what the lenient path would cut
 * short. The functions share no state.
 */
#include "core/TextNumbers.h"

#include <cmath>
#include <limits>

namespace parlavox {

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

double radixPrefix(const QString& digits, int radix)
{
    // Unsigned, and held at the largest value once the digits go beyond 64 bits:
    // such a number is out of every range the callers accept.
    constexpr quint64 kMax = std::numeric_limits<quint64>::max();
    quint64 value = 0;
    for (QChar c : digits) {
        if (isBlank(c))
            continue;
        // A letter beyond F gives -1, and a digit too large for the radix ends the number as well:
        // "&O178" reads 17 and stops at the 8, which gives 15.
        const int d = c.isDigit() ? c.digitValue()
                      : (c.toUpper().unicode() >= 'A' && c.toUpper().unicode() <= 'F')
                          ? c.toUpper().unicode() - 'A' + 10
                          : -1;
        if (d < 0 || d >= radix)
            break;
        // The limit is tested before multiplying, since the product itself would wrap round. Once
        // at kMax the value stays there, whatever digits follow.
        value = value > (kMax - quint64(d)) / quint64(radix) ? kMax : value * quint64(radix) + quint64(d);
    }
    // Hexadecimal and octal literals of up to 16 bits read as signed 16-bit values.
    if (value >= 0x8000 && value <= 0xFFFF)
        return static_cast<double>(qint64(value) - 0x10000);
    // "&H7FFF" gives 32767 and "&H10000" gives 65536 here, while "&HFFFF" has already left as -1.
    return static_cast<double>(value);
}

} // namespace

double leadingNumber(const QString& text)
{
    // Most texts are a plain whole number ("10", "-5", "100"): read at once,
    // without building the number's text.
    if (const qsizetype n = text.size(); n > 0 && n <= 10) {
        const bool negative = text.front() == QLatin1Char('-');
        const qsizetype first = negative || text.front() == QLatin1Char('+') ? 1 : 0;
        // At most ten digits come this way, so 64 bits cannot overflow.
        qint64 value = 0;
        qsizetype i = first;
        while (i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'))
            value = value * 10 + (text[i++].unicode() - u'0');
        // Digits must reach the end of the text. "12a" and a lone "-" go on to the full scan,
        // which gives 12 and 0.
        if (i == n && i > first)
            return negative ? -static_cast<double>(value) : static_cast<double>(value);
    }
    QString compact;
    compact.reserve(text.size());
    for (QChar c : text) {
        if (!isBlank(c))
            compact.append(c);
    }
    if (compact.startsWith(QLatin1String("&H"), Qt::CaseInsensitive))
        return radixPrefix(compact.mid(2), 16);
    if (compact.startsWith(QLatin1String("&O"), Qt::CaseInsensitive))
        return radixPrefix(compact.mid(2), 8);

    // Longest prefix of the form [sign] digits [. digits] [(e|d) [sign] digits].
    int i = 0;
    const int n = compact.size();
    QString number;
    if (i < n && (compact[i] == QLatin1Char('+') || compact[i] == QLatin1Char('-')))
        number.append(compact[i++]);
    bool anyDigit = false;
    // isDigit also accepts the digits of other scripts; the bound of 128 keeps the scan to 0 to 9.
    while (i < n && compact[i].isDigit() && compact[i].unicode() < 128) {
        number.append(compact[i++]);
        anyDigit = true;
    }
    if (i < n && compact[i] == QLatin1Char('.')) {
        number.append(compact[i++]);
        while (i < n && compact[i].isDigit() && compact[i].unicode() < 128) {
            number.append(compact[i++]);
            anyDigit = true;
        }
    }
    // A sign or a point without digits, such as "-.", is no number.
    if (!anyDigit)
        return 0.0;
    if (i < n && (compact[i] == QLatin1Char('e') || compact[i] == QLatin1Char('E') || compact[i] == QLatin1Char('d') ||
                  compact[i] == QLatin1Char('D'))) {
        int j = i + 1;
        QString exponent = QStringLiteral("e");
        if (j < n && (compact[j] == QLatin1Char('+') || compact[j] == QLatin1Char('-')))
            exponent.append(compact[j++]);
        bool expDigit = false;
        while (j < n && compact[j].isDigit() && compact[j].unicode() < 128) {
            exponent.append(compact[j++]);
            expDigit = true;
        }
        if (expDigit)
            number.append(exponent);
    }
    bool ok = false;
    const double value = number.toDouble(&ok);
    return ok ? value : 0.0;
}

std::optional<qint32> roundToInt32(double value)
{
    // Comparisons with NaN are false, so it would pass the range test below and reach the cast.
    if (!std::isfinite(value))
        return std::nullopt;
    const double rounded = std::nearbyint(value); // default rounding mode: ties to even
    // The range applies to the rounded value: 2147483647.4 fits, 2147483647.5 does not.
    if (rounded < std::numeric_limits<qint32>::min() || rounded > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(rounded);
}

std::optional<qint16> roundToInt16(double value)
{
    // Rounding happens once, in roundToInt32. With ties to even, 32767.5 becomes 32768 and gives
    // nothing, while -32768.5 becomes -32768 and fits.
    const auto wide = roundToInt32(value);
    if (!wide || *wide < std::numeric_limits<qint16>::min() || *wide > std::numeric_limits<qint16>::max())
        return std::nullopt;
    return static_cast<qint16>(*wide);
}

std::optional<qint16> textToInt16(const QString& text)
{
    // A text without a number gives 0; nothing comes back when the number is out of range, as with
    // "40000".
    return roundToInt16(leadingNumber(text));
}

std::optional<double> strictNumber(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString signBlank(qint64 number)
{
    return number < 0 ? QString::number(number) : QLatin1Char(' ') + QString::number(number);
}

} // namespace parlavox
