#pragma once

#include "contacts/BuddyRecord.h"
#include "core/UserTextFile.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace parlavox {

class BuddyList;
class DebugLog;

// The contact list file: seven lines per contact in field order, no header,
// lines ended by CR LF. Read as UTF-8 when valid, else Windows-1252; written
// as UTF-8 into a side file that replaces the old one in one rename.
class BuddyListFile
{
public:
    static constexpr int kLinesPerRecord = 7;

    // What reading found besides the records.
    struct ReadResult
    {
        bool damaged = false; // not loaded whole: the file ended inside a record, or held too many
        int lostLines = 0;    // lines after the last complete record that were not loaded
        int setAside = 0;     // complete contacts beyond the kMaxCount the table holds
        QString damagedCopy;  // where the file as it was was copied; empty when the copy failed

        // The message that tells the user what was not loaded from the file at `path`, and
        // where the copy of it is; empty when it was loaded whole.
        QString messageText(const QString& path) const;
    };

    // <data folder>/Parlavox.Lst
    static QString path(const QString& dataFolder);

    // The file's lines for these records: free slots are left out, and line 3
    // holds MyName only when UseMyName is "True".
    static QStringList toLines(const QList<BuddyRecord>& records);
    // Complete records from the lines; `lostLines` counts the lines of an
    // unfinished last record that holds any text.
    static QList<BuddyRecord> fromLines(const QStringList& lines, int* lostLines);

    // Replaces the table by the file's records; a missing file gives an empty
    // table. A file that ends inside a record loads its complete records, and one
    // with more contacts than the table holds its first kMaxCount; either is
    // copied to <file>.damaged-YYYYMMDD-HHMMSS and what was not loaded is logged.
    // Throws ProgramError when the file exists but cannot be read.
    static ReadResult read(const QString& path, BuddyList& table, const DebugLog& log,
                           const TextLinesReader& readLines = readUserTextLines);
    // Writes the table; the old file stays when the write fails. Throws ProgramError.
    static void write(const QString& path, const BuddyList& table);
};

} // namespace parlavox
