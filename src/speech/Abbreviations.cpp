#include "speech/Abbreviations.h"

#include "core/ProgramError.h"
#include "core/UserTextFile.h"
#include "logging/DebugLog.h"

#include <QFile>
#include <algorithm>

namespace parlavox {

namespace {

const QString kProcedure = QStringLiteral("EmoticonRead");

bool isBlankLine(const QString& line)
{
    return std::all_of(line.begin(), line.end(), [](QChar c) { return c == u' '; });
}

} // namespace

QString Abbreviations::userFilePath(const QString& dataFolder)
{
    return dataFolder + QStringLiteral("/Abbreviations.Txt");
}

void Abbreviations::ReplaceEmoticons(QString& text) const
{
    for (const Entry& entry : m_entries) {
        // An empty key matches the start of any text that is not empty.
        if (entry.key.isEmpty() && text.isEmpty())
            continue;
        const qsizetype at = text.indexOf(entry.key, 0, Qt::CaseSensitive);
        if (at >= 0) {
            text.replace(at, entry.key.size(), entry.replacement);
            return;
        }
    }
}

QList<Abbreviations::Entry> Abbreviations::parse(const QStringList& lines, const DebugLog& log)
{
    QList<Entry> entries;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (isBlankLine(line))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0) {
            log.DebugWrite(kProcedure, QStringLiteral("Line %1 holds no \"=\", skipped").arg(i + 1));
            continue;
        }
        entries.append({line.left(equals), line.mid(equals + 1)});
    }
    return entries;
}

void Abbreviations::EmoticonRead(const QString& dataFolder, const DebugLog& log)
{
    const QString path = userFilePath(dataFolder);
    log.DebugWrite(kProcedure, QStringLiteral("Reading abbreviations from ") + path);
    const auto lines = readUserTextLines(path);
    if (!lines) {
        m_entries.clear();
        return;
    }
    QList<Entry> entries = parse(*lines, log);
    log.DebugWrite(kProcedure, QStringLiteral("Found %1 abbreviations").arg(entries.size()));
    m_entries = std::move(entries);
}

bool Abbreviations::ensureUserFile(const QString& dataFolder, const QString& defaultListPath)
{
    const QString path = userFilePath(dataFolder);
    if (QFile::exists(path))
        return false;
    const auto lines = readUserTextLines(defaultListPath);
    if (!lines)
        throw ProgramError(RuntimeError::FileNotFound,
                           QStringLiteral("The default abbreviation list %1 is missing").arg(defaultListPath),
                           QStringLiteral("Abbreviations"));
    writeUserTextLines(path, *lines);
    return true;
}

} // namespace parlavox
