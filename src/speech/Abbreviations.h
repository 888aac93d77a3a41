#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace parlavox {

class DebugLog;

// The list of abbreviations and emoticons with their spoken replacements, in
// priority order, read from "Abbreviations.Txt" in the data folder. Each line
// of the file is key "=" replacement; nothing is trimmed and blank lines are
// ignored.
class Abbreviations
{
public:
    struct Entry
    {
        QString key;
        QString replacement;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // <data folder>/Abbreviations.Txt
    static QString userFilePath(const QString& dataFolder);

    qint32 AbbreviationCount() const { return static_cast<qint32>(m_entries.size()); }
    const QList<Entry>& entries() const { return m_entries; }

    // Replaces the first occurrence of the first key (in list order) that the
    // text holds; at most one replacement per call. Keys match case-sensitively.
    void ReplaceEmoticons(QString& text) const;

    // Loads the user's file from the data folder; a missing file gives an empty
    // list. Throws ProgramError when the file exists but cannot be read.
    void EmoticonRead(const QString& dataFolder, const DebugLog& log);

    // Entries of the file's lines. A line that is not blank but holds no "=" is
    // skipped and its number logged.
    static QList<Entry> parse(const QStringList& lines, const DebugLog& log);

    // Creates the user's file from the default list when it does not exist yet,
    // copying every line (blank ones too). Returns true when it copied. Throws
    // ProgramError when the default list is missing or the copy cannot be written.
    static bool ensureUserFile(const QString& dataFolder, const QString& defaultListPath);

private:
    QList<Entry> m_entries;
};

} // namespace parlavox
