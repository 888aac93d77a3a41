#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <future>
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

// How a caller reads a user file's lines; readUserTextLines unless it was read ahead.
using TextLinesReader = std::function<std::optional<QStringList>(const QString& path)>;

// A user file read on a thread of its own ahead of the step that needs it.
// The first read() of that path gets the lines as read then (or the error);
// any other read goes to the file.
class TextLinesReadAhead
{
public:
    explicit TextLinesReadAhead(QString path);
    // Waits for the read to end.
    ~TextLinesReadAhead() = default;
    TextLinesReadAhead(const TextLinesReadAhead&) = delete;
    TextLinesReadAhead& operator=(const TextLinesReadAhead&) = delete;

    std::optional<QStringList> read(const QString& path);

private:
    QString m_path;
    std::future<std::optional<QStringList>> m_lines;
};

// Writes lines as UTF-8, each ended by CR LF, into a new file beside the old
// one and replaces the old file in one rename, so that a failed write keeps the
// old file. Throws ProgramError on failure.
void writeUserTextLines(const QString& path, const QStringList& lines);

} // namespace parlavox
