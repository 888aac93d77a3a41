#pragma once

#include <QString>
#include <optional>

namespace parlavox {

// Reads the number at the start of a text the way a numeric-prefix parser
// does: blanks anywhere are skipped, "." is the decimal point, exponents
// ("1e3", "1d3") and "&H"/"&O" forms are accepted, and a text without a
// leading number gives 0.
double leadingNumber(const QString& text);

// Rounds to the nearest whole number with ties to the even one, and gives
// nothing when the result lies outside the signed 16-bit range.
std::optional<qint16> roundToInt16(double value);

// Rounds with ties to even; nothing outside the signed 32-bit range.
std::optional<qint32> roundToInt32(double value);

// leadingNumber then roundToInt16: the program's usual "text to whole number".
std::optional<qint16> textToInt16(const QString& text);

// A whole-number text converted strictly, as a type conversion of the text
// does: surrounding blanks are allowed, anything else that is not a number
// fails (nothing is returned).
std::optional<double> strictNumber(const QString& text);

// Formats a number with a leading blank when it is not negative.
QString signBlank(qint64 number);

} // namespace parlavox
