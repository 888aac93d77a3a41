/*
 * Turns the contact table into plain text lines and back, with nothing in the file to mark where a
 * record begins. Since a record is found only by counting lines, writing gives each one exactly
 * seven and reading cuts at multiples of seven. Reading empties the table first, loads what is
 * complete and fits, and tries to copy the file aside when lines were left out.
 */
#include "contacts/BuddyListFile.h"

#include "contacts/BuddyList.h"
#include "core/UserTextFile.h"
#include "core/Version.h"
#include "logging/DebugLog.h"

#include <QFile>

namespace parlavox {

namespace {

// A line break inside a field would shift every later record of the file.
QString oneLine(QString value)
{
    value.replace(u'\r', u' ');
    value.replace(u'\n', u' ');
    return value;
}

// QFile::copy does not overwrite, so the name must be free: a second copy within the same second
// ends in "-2", the next in "-3".
QString damagedCopyName(const QString& path, const QDateTime& now)
{
    const QString base = path + QStringLiteral(".damaged-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = base;
    for (int n = 2; QFile::exists(name); ++n)
        name = base + QLatin1Char('-') + QString::number(n);
    return name;
}

} // namespace

QString BuddyListFile::path(const QString& dataFolder)
{
    return dataFolder + QLatin1Char('/') + QString::fromLatin1(kProgramTitle) + QStringLiteral(".Lst");
}

QStringList BuddyListFile::toLines(const QList<BuddyRecord>& records)
{
    QStringList lines;
    for (const BuddyRecord& r : records) {
        if (r.isFree())
            continue;
        // A MyName that is not in use still takes its line, left empty, to keep the count at
        // seven; the name itself does not survive a save and reload.
        lines << oneLine(r.Email) << oneLine(r.FriendlyName) << (r.UseMyName == u"True" ? oneLine(r.MyName) : QString())
              << oneLine(r.Gender) << oneLine(r.Ignore) << oneLine(r.State) << oneLine(r.UseMyName);
    }
    return lines;
}

QList<BuddyRecord> BuddyListFile::fromLines(const QStringList& lines, int* lostLines)
{
    // Integer division leaves out an unfinished record: 16 lines give 2 records, and the lines at
    // 14 and 15 remain.
    const qsizetype complete = lines.size() / kLinesPerRecord;
    QList<BuddyRecord> records;
    records.reserve(complete);
    for (qsizetype i = 0; i < complete; ++i) {
        const qsizetype at = i * kLinesPerRecord;
        records.append(
            {lines[at], lines[at + 1], lines[at + 2], lines[at + 3], lines[at + 4], lines[at + 5], lines[at + 6]});
    }
    // A trailing part of empty lines (an editor's extra line break) holds nothing to lose.
    int lost = 0;
    for (qsizetype i = complete * kLinesPerRecord; i < lines.size(); ++i) {
        if (!lines[i].isEmpty()) {
            lost = static_cast<int>(lines.size() - complete * kLinesPerRecord);
            break;
        }
    }
    if (lostLines)
        *lostLines = lost;
    return records;
}

BuddyListFile::ReadResult BuddyListFile::read(const QString& path, BuddyList& table, const DebugLog& log,
                                              const TextLinesReader& readLines)
{
    // Done before reading, so a missing file or an exception from readLines leaves an empty table,
    // not the former contacts.
    table.setRecords({});
    ReadResult result;
    const auto lines = readLines(path);
    if (!lines)
        return result;

    QList<BuddyRecord> records = fromLines(*lines, &result.lostLines);
    if (records.size() > BuddyList::kMaxCount) {
        // Records over the limit count with all their lines: 2 too many and a remainder of 3 give
        // 17 lost lines.
        result.lostLines += static_cast<int>((records.size() - BuddyList::kMaxCount) * kLinesPerRecord);
        records.resize(BuddyList::kMaxCount);
    }
    table.setRecords(std::move(records));
    if (result.lostLines == 0)
        return result;

    // Keep the file as it was: the next save rewrites it from the table.
    result.damaged = true;
    const QString copy = damagedCopyName(path, log.now());
    if (QFile::copy(path, copy)) {
        result.damagedCopy = copy;
        log.DebugWrite(QStringLiteral("ReadBuddyList"),
                       QStringLiteral("Contact list is damaged: %1 lines not loaded, copy kept in %2")
                           .arg(result.lostLines)
                           .arg(copy));
    } else {
        log.DebugWrite(QStringLiteral("ReadBuddyList"),
                       QStringLiteral("Contact list is damaged: %1 lines not loaded, no copy could be made as %2")
                           .arg(result.lostLines)
                           .arg(copy));
    }
    return result;
}

void BuddyListFile::write(const QString& path, const BuddyList& table)
{
    // Free slots are not written, so contacts behind one move up a position when the file is read
    // again.
    writeUserTextLines(path, toLines(table.records()));
}

} // namespace parlavox
