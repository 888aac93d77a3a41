#pragma once

#include "localisation/LanguageCodePage.h"

#include <QString>
#include <QStringList>

namespace parlavox {

// Every character of a language text is shifted by (position / ConversionDivisor), positions counted from 1.
// 50 keeps the coding light: accented letters up to ü (252) survive texts of almost 200 characters, while
// longer texts still change. Language files can only be read with the value they were written with, so this
// value never changes.
inline constexpr int ConversionDivisor = 50;

// Codes one text, its characters counted in the code page; the result has the same length. Throws ProgramError
// when a character has no code in the page or its shifted code leaves 0..255.
QString GetCodedString(const QString& text, LanguageCodePage page = LanguageCodePage::Windows1252);

// Undoes GetCodedString. Throws ProgramError when a shifted code leaves 0..255.
QString GetDeCodedString(const QString& text, LanguageCodePage page = LanguageCodePage::Windows1252);

// Sum of the codes in the code page of all characters of the texts: the checksum of a language file.
// Throws ProgramError when a character has no code in the page.
qint64 languageCodeSum(const QStringList& texts, LanguageCodePage page = LanguageCodePage::Windows1252);

// A line that is empty or holds only spaces carries no text in language and source files.
bool isBlankLanguageLine(const QString& line);

} // namespace parlavox
