/*
 * Loads a list of keys with spoken replacements and applies it to texts, one replacement per call.
 * ensureUserFile() has to run before EmoticonRead() if a first start is to have the default
 * entries, since a missing file just yields an empty list. ReplaceEmoticons() then walks the
 * entries in file order, using a hashed summary of the text to skip keys that cannot occur.
 */
#include "speech/Abbreviations.h"

#include "core/ProgramError.h"
#include "core/UserTextFile.h"
#include "logging/DebugLog.h"

#include <QFile>
#include <algorithm>
#include <bitset>

namespace parlavox {

namespace {

const QString kProcedure = QStringLiteral("EmoticonRead");

bool isBlankLine(const QString& line)
{
    // Only the plain space counts as blank, so a line holding a tab does not. An empty line does,
    // because all_of is true for an empty range.
    return std::all_of(line.begin(), line.end(), [](QChar c) { return c == u' '; });
}

} // namespace

QString Abbreviations::userFilePath(const QString& dataFolder)
{
    return dataFolder + QStringLiteral("/Abbreviations.Txt");
}

namespace {

// Which characters and which pairs of neighbours a text holds, hashed into bit
// sets: a key whose first character or first pair is missing cannot occur in the
// text, so most of a long list is passed over without searching the text.
class CharacterPairs
{
public:
    explicit CharacterPairs(const QString& text)
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            m_singles.set(single(text.at(i)));
            if (i + 1 < text.size())
                m_pairs.set(pair(text.at(i), text.at(i + 1)));
        }
    }
    bool mayHold(const QString& key) const
    {
        // Only the start of the key is tested. True means "perhaps", since different characters
        // can share a bit, but false is certain, so no match is lost.
        if (key.size() >= 2)
            return m_pairs.test(pair(key.at(0), key.at(1)));
        return key.isEmpty() || m_singles.test(single(key.at(0)));
    }

private:
    static size_t single(QChar c) { return c.unicode() % 1024u; }
    // For ":)" this gives (58 * 131 + 41) % 4096 = 3543. The multiplier makes the order of the two
    // characters matter.
    static size_t pair(QChar a, QChar b) { return (a.unicode() * 131u + b.unicode()) % 4096u; }

    std::bitset<1024> m_singles;
    std::bitset<4096> m_pairs;
};

} // namespace

void Abbreviations::ReplaceEmoticons(QString& text) const
{
    // Built once for the whole loop, which is sound because the text stays unchanged until the
    // replacement that ends the method.
    const CharacterPairs held(text);
    for (const Entry& entry : m_entries) {
        // An empty key matches the start of any text that is not empty.
        if (entry.key.isEmpty() && text.isEmpty())
            continue;
        if (!held.mayHold(entry.key))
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
        // The first "=" splits the line, so "a=b=c" gives key "a" and replacement "b=c". A key
        // therefore cannot contain "=", but it can be empty.
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0) {
            // The number counts from 1 and includes blank lines, so it matches the line in the
            // file.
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
        // Entries from an earlier load are dropped too when the file has gone.
        m_entries.clear();
        return;
    }
    // Parsed into a local list first, so an exception up to this point leaves the previous entries
    // in place.
    QList<Entry> entries = parse(*lines, log);
    log.DebugWrite(kProcedure, QStringLiteral("Found %1 abbreviations").arg(entries.size()));
    m_entries = std::move(entries);
}

bool Abbreviations::ensureUserFile(const QString& dataFolder, const QString& defaultListPath)
{
    const QString path = userFilePath(dataFolder);
    // An existing file is left alone even if it is empty, which keeps the user's edits.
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
