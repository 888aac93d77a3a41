// The contact list file: whatever a file holds, the table read from it is
// saved, and the saved file reads back equal (and saves to the same bytes);
// every record's state reads as a code.

#include "FuzzSupport.h"
#include "contacts/BuddyList.h"
#include "contacts/BuddyListContext.h"
#include "contacts/BuddyListFile.h"
#include "logging/DebugLog.h"
#include "platform/RecordingMessageBoxes.h"

#include <QDir>
#include <QFile>

using namespace parlavox;

namespace {

class Context : public BuddyListContext
{
public:
    bool useMyNames() const override { return false; }
    bool defaultVoiceFemale() const override { return false; }
    QString stateBoxText(int) const override { return {}; }
    QString loadText(int) const override { return {}; }
};

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fuzz::fail("the saved file can be read", file.errorString());
    return file.readAll();
}

// What a save keeps of a record read from a file: free slots go, MyName only
// with UseMyName, and a lone CR (kept inside a line by the reader) becomes a blank.
QList<BuddyRecord> kept(const QList<BuddyRecord>& records)
{
    QList<BuddyRecord> result;
    for (BuddyRecord r : records) {
        if (r.isFree())
            continue;
        if (r.UseMyName != u"True")
            r.MyName.clear();
        for (QString* field : {&r.Email, &r.FriendlyName, &r.MyName, &r.Gender, &r.Ignore, &r.State, &r.UseMyName})
            field->replace(QLatin1Char('\r'), QLatin1Char(' '));
        result.append(r);
    }
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString folder = fuzz::scratchFolder() + QStringLiteral("/contacts");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    DebugLog log(folder);
    log.setEnabled(false);
    const QString path = BuddyListFile::path(folder);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(fuzz::bytes(data, size)) != qint64(size))
            fuzz::fail("the contact file can be written", file.errorString());
    }

    Context context;
    RecordingMessageBoxes boxes;
    BuddyList table(context, boxes);
    BuddyListFile::read(path, table, log);
    const QList<BuddyRecord> first = table.records();
    for (const BuddyRecord& record : first)
        BuddyList::stateCode(record.State);

    BuddyListFile::write(path, table);
    const QByteArray saved = fileBytes(path);
    BuddyList again(context, boxes);
    const BuddyListFile::ReadResult result = BuddyListFile::read(path, again, log);
    fuzz::check(!result.damaged, "a saved file is not damaged");
    fuzz::check(again.records() == kept(first), "a saved contact file reads back equal");

    BuddyListFile::write(path, again);
    fuzz::check(fileBytes(path) == saved, "saving what was read back gives the same bytes");
    return 0;
}
