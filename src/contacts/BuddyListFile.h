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
        bool damaged = false; // the file ended inside a record (or held too many)
        int lostLines = 0;    // lines after the last complete record that were not loaded
        QString damagedCopy;  // where the damaged file was copied; empty when the copy failed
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
    // table. A file that ends inside a record loads its complete records, is
    // copied to <file>.damaged-YYYYMMDD-HHMMSS and the loss is logged.
    // Throws ProgramError when the file exists but cannot be read.
    static ReadResult read(const QString& path, BuddyList& table, const DebugLog& log,
                           const TextLinesReader& readLines = readUserTextLines);
    // Writes the table; the old file stays when the write fails. Throws ProgramError.
    static void write(const QString& path, const BuddyList& table);
};

} // namespace parlavox
