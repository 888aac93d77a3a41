#pragma once

#include <QString>
#include <QStringList>

namespace parlavox {

// Every character of a language text is shifted by (position / ConversionDivisor), positions counted from 1.
// 50 keeps the coding light: accented letters up to ü (252) survive texts of almost 200 characters, while
// longer texts still change. Language files can only be read with the value they were written with, so this
// value never changes.
inline constexpr int ConversionDivisor = 50;

// Codes one text; the result has the same length. Throws ProgramError when a character has no Windows-1252
// code or its shifted code leaves 0..255.
QString GetCodedString(const QString& text);

// Undoes GetCodedString. Throws ProgramError when a shifted code leaves 0..255.
QString GetDeCodedString(const QString& text);

// Sum of the Windows-1252 codes of all characters of the texts: the checksum of a language file.
// Throws ProgramError when a character has no Windows-1252 code.
qint64 languageCodeSum(const QStringList& texts);

// A line that is empty or holds only spaces carries no text in language and source files.
bool isBlankLanguageLine(const QString& line);

} // namespace parlavox
