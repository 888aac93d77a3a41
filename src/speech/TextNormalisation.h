#pragma once

#include <QString>

namespace parlavox {

class DebugLog;

// Trims blanks and collapses runs of one punctuation character, so that
// "Hello!!!" is read as "Hello!". Letters, digits and quotes are never dropped.
QString RemoveRepeatedCharacters(const QString& text, const DebugLog& log);

// Splits run-together capitals into words ("JohnSmith" gives " John Smith");
// a text without small letters comes back unchanged.
QString ConvertUserCapitals(const QString& text, const DebugLog& log);

} // namespace parlavox
