#include "core/UserTextFile.h"

#include "core/ProgramError.h"

#include <QFile>
#include <QSaveFile>
#include <QVarLengthArray>
#include <QStringDecoder>
#include <array>

namespace parlavox {

namespace {

// Code points of 0x80..0x9F in Windows-1252; 0 where the code is unassigned.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0000, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x0000, 0x017D, 0x0000, 0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0000, 0x017E, 0x0178,
};

} // namespace

QString decodeWindows1252(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        if (code >= 0x80 && code <= 0x9F && kHighControls[code - 0x80] != 0)
            text.append(QChar(kHighControls[code - 0x80]));
        else
            text.append(QChar(code)); // unassigned codes map to the C1 controls, as Windows does
    }
    return text;
}

int windows1252Code(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    for (int i = 0; i < static_cast<int>(kHighControls.size()); ++i) {
        if (kHighControls[i] == u)
            return 0x80 + i;
    }
    if (u >= 0x80 && u <= 0x9F && kHighControls[u - 0x80] == 0)
        return u;
    return -1;
}

std::optional<QByteArray> encodeWindows1252(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar c : text) {
        const int code = windows1252Code(c);
        if (code < 0)
            return std::nullopt;
        bytes.append(static_cast<char>(code));
    }
    return bytes;
}

QString decodeUserText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text;
    return decodeWindows1252(bytes);
}

QStringList splitTextLines(const QString& text)
{
    // One pass. Files such as the contact list (ten thousand records are 70 000
    // lines) repeat a few short values on most lines: "False", "9", "M"; each
    // line of up to eight characters shares one copy of its value, which saves
    // most of the allocations.
    constexpr qsizetype shortLine = 8;
    constexpr qsizetype sharedValues = 16;
    QVarLengthArray<QString, sharedValues> shortValues;
    QStringList lines;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        const qsizetype length = end - start - (end > start && text.at(end - 1) == QLatin1Char('\r') ? 1 : 0);
        const QStringView line = QStringView(text).mid(start, length);
        const QString* shared = nullptr;
        if (length > 0 && length <= shortLine) {
            for (const QString& value : shortValues) {
                if (value == line) {
                    shared = &value;
                    break;
                }
            }
            if (!shared && shortValues.size() < sharedValues)
                shared = &shortValues.emplace_back(line.toString());
        }
        lines.append(shared ? *shared : line.toString());
        start = end + 1;
    }
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

std::optional<QStringList> readUserTextLines(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw ProgramError(RuntimeError::PathFileAccessError,
                           QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    return splitTextLines(decodeUserText(file.readAll()));
}

TextLinesReadAhead::TextLinesReadAhead(QString path)
    : m_path(std::move(path)), m_lines(std::async(std::launch::async, readUserTextLines, m_path))
{}

std::optional<QStringList> TextLinesReadAhead::read(const QString& path)
{
    if (path != m_path || !m_lines.valid())
        return readUserTextLines(path);
    return m_lines.get();
}

void writeUserTextLines(const QString& path, const QStringList& lines)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw ProgramError(RuntimeError::PathFileAccessError,
                           QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    QByteArray data;
    for (const QString& line : lines) {
        data.append(line.toUtf8());
        data.append("\r\n");
    }
    // The data sits in the write buffer until flush; a failing flush (disk full, size
    // limit) is not seen by commit, which would then replace the old file by a short one.
    if (file.write(data) != data.size() || !file.flush() || !file.commit())
        throw ProgramError(RuntimeError::DiskFull, QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

} // namespace parlavox
