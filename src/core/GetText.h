#pragma once

#include <QString>

#include <functional>

namespace parlavox {

// Puts a value in place of the marker "%a" of a language text. The part after
// the marker is taken from the trimmed text, so a template's trailing blanks
// are dropped; a template without the marker is returned unchanged.
QString GetText(const QString& textTemplate, const QString& value);

// Text number N of the language file in use, as the parts that speak or show texts are given it.
using TextSource = std::function<QString(int number)>;

} // namespace parlavox
