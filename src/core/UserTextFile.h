#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace parlavox {

// Windows-1252, the single-byte code page of the program's older files.
QString decodeWindows1252(const QByteArray& bytes);
// Nothing when a character has no Windows-1252 code.
std::optional<QByteArray> encodeWindows1252(const QString& text);
// The Windows-1252 code of one character, or -1.
int windows1252Code(QChar c);

// Files the user owns are read as UTF-8 when they are valid UTF-8 and as
// Windows-1252 otherwise, so that files written by older versions keep their
// accented names.
QString decodeUserText(const QByteArray& bytes);

// Splits at CR LF (or a lone LF); a final line break does not start a line.
QStringList splitTextLines(const QString& text);

// Reads all lines of a user file. Nothing when the file does not exist;
// throws ProgramError when it exists but cannot be read.
std::optional<QStringList> readUserTextLines(const QString& path);

// Writes lines as UTF-8, each ended by CR LF, into a new file beside the old
// one and replaces the old file in one rename, so that a failed write keeps the
// old file. Throws ProgramError on failure.
void writeUserTextLines(const QString& path, const QStringList& lines);

} // namespace parlavox
