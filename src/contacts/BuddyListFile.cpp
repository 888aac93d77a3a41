/*
 * Turns the contact table into lines of text and back, and rescues a file that does not fit the
 * table. Reading empties the table, cuts the lines into records, caps their number and hands them
 * over in one call; if anything was left out, the file is copied aside and the loss logged. The
 * result carries the counts from which the text for the user is built later. Writing is the plain
 * reverse and checks nothing, so the copy has to exist before the next save replaces the file.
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
    // Each character is replaced on its own, so a CR LF pair becomes two blanks.
    value.replace(u'\r', u' ');
    value.replace(u'\n', u' ');
    return value;
}

// The time has whole seconds only, so a second copy within the same second gets "-2" at its end,
// the next "-3". A free name matters because QFile::copy does not overwrite an existing file.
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
        // A MyName that is not in use still gives an empty line: without it the record would have
        // six lines and all later ones would be read shifted.
        lines << oneLine(r.Email) << oneLine(r.FriendlyName) << (r.UseMyName == u"True" ? oneLine(r.MyName) : QString())
              << oneLine(r.Gender) << oneLine(r.Ignore) << oneLine(r.State) << oneLine(r.UseMyName);
    }
    return lines;
}

// Whole division finds the complete records: 16 lines give 2 records and a tail of 2 lines.
QList<BuddyRecord> BuddyListFile::fromLines(const QStringList& lines, int* lostLines)
{
    const qsizetype complete = lines.size() / kLinesPerRecord;
    QList<BuddyRecord> records;
    records.reserve(complete);
    for (qsizetype i = 0; i < complete; ++i) {
        const qsizetype at = i * kLinesPerRecord;
        // The values fill BuddyRecord by position, so its field order must match the order toLines
        // writes.
        records.append(
            {lines[at], lines[at + 1], lines[at + 2], lines[at + 3], lines[at + 4], lines[at + 5], lines[at + 6]});
    }
    // A trailing part of empty lines (an editor's extra line break) holds nothing to lose.
    int lost = 0;
    for (qsizetype i = complete * kLinesPerRecord; i < lines.size(); ++i) {
        if (!lines[i].isEmpty()) {
            // One line with text makes the whole tail count, its empty lines included: a tail of
            // "a" and "" gives 2.
            lost = static_cast<int>(lines.size() - complete * kLinesPerRecord);
            break;
        }
    }
    if (lostLines)
        *lostLines = lost;
    return records;
}

QString BuddyListFile::ReadResult::messageText(const QString& path) const
{
    if (!damaged)
        return {};
    QStringList parts;
    if (setAside > 0)
        parts.append(QStringLiteral("The contact list %1 holds more contacts than Parlavox can keep (%2): "
                                    "%3 contacts were set aside and are not in the lists.")
                         .arg(path)
                         .arg(BuddyList::kMaxCount)
                         .arg(setAside));
    if (lostLines > 0)
        parts.append(setAside > 0
                         ? QStringLiteral("Its last, incomplete contact could not be read either.")
                         : QStringLiteral("The contact list %1 was damaged: its last, incomplete contact could not be "
                                          "read.")
                               .arg(path));
    QString text = parts.join(QStringLiteral("\r\n\r\n"));
    if (!damagedCopy.isEmpty())
        text += (setAside > 0 ? QStringLiteral("\r\n\r\nThe full list was kept as %1.")
                              : QStringLiteral("\r\n\r\nThe damaged file was kept as %1."))
                    .arg(damagedCopy);
    else if (setAside > 0)
        text += QStringLiteral("\r\n\r\nNo copy of the full list could be made; it is overwritten when the contacts "
                               "are saved.");
    return text;
}

BuddyListFile::ReadResult BuddyListFile::read(const QString& path, BuddyList& table, const DebugLog& log,
                                              const TextLinesReader& readLines)
{
    // Emptied first, so that old contacts do not remain when the file is missing or reading
    // throws.
    table.setRecords({});
    ReadResult result;
    const auto lines = readLines(path);
    if (!lines)
        return result;

    QList<BuddyRecord> records = fromLines(*lines, &result.lostLines);
    // The cut comes before setRecords, which throws beyond kMaxCount: 32770 records keep the first
    // 32767 and set 3 aside.
    if (records.size() > BuddyList::kMaxCount) {
        result.setAside = static_cast<int>(records.size() - BuddyList::kMaxCount);
        records.resize(BuddyList::kMaxCount);
    }
    table.setRecords(std::move(records));
    if (result.lostLines == 0 && result.setAside == 0)
        return result;

    // Keep the file as it was: the next save rewrites it from the table.
    result.damaged = true;
    const QString copy = damagedCopyName(path, log.now());
    const bool copied = QFile::copy(path, copy);
    if (copied)
        result.damagedCopy = copy;
    // Shared by both log entries below, since one file can be too long and also end inside a
    // record.
    const QString where = copied ? QStringLiteral("copy kept in %1").arg(copy)
                                 : QStringLiteral("no copy could be made as %1").arg(copy);
    if (result.setAside > 0)
        log.DebugWrite(QStringLiteral("ReadBuddyList"),
                       QStringLiteral("Contact list holds more contacts than Parlavox can keep (%1): %2 set aside, %3")
                           .arg(BuddyList::kMaxCount)
                           .arg(result.setAside)
                           .arg(where));
    if (result.lostLines > 0)
        log.DebugWrite(QStringLiteral("ReadBuddyList"),
                       QStringLiteral("Contact list is damaged: %1 lines not loaded, %2").arg(result.lostLines).arg(where));
    return result;
}

void BuddyListFile::write(const QString& path, const BuddyList& table)
{
    writeUserTextLines(path, toLines(table.records()));
}

} // namespace parlavox
