// parlavox-reg import: a REGEDIT4 file is applied or refused with the line and
// the reason; what an import leaves exports to a text that imports into an
// empty store and exports again to the same text.

#include "FuzzSupport.h"
#include "RegeditText.h"
#include "core/UserTextFile.h"
#include "settings/RegistryConstants.h"
#include "settings/RegistryTransaction.h"

#include <QDir>

using namespace parlavox;

namespace {

const RegistryDatabase& database()
{
    static const RegistryDatabase db = [] {
        const QString folder = fuzz::scratchFolder() + QStringLiteral("/registry");
        QDir().mkpath(folder);
        return RegistryDatabase(folder + QStringLiteral("/registry.sqlite3"), folder + QStringLiteral("/autostart"));
    }();
    return db;
}

// Both roots, as export writes them.
QString exportAll(const RegistryStorage& storage)
{
    QString text = QStringLiteral("REGEDIT4\r\n\r\n");
    for (const QString& root : {QStringLiteral("HKCU"), QStringLiteral("HKCR")})
        exportKey(storage, parseKey(root), text);
    return text;
}

// Start-up entries are written outside the transaction; start each run without them.
void clearAutostart()
{
    QDir(database().autostartFolder()).removeRecursively();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::application();
    const QStringList lines = splitTextLines(decodeUserText(fuzz::bytes(data, size)));
    const auto first = regeditHeader(lines);
    if (!first)
        return 0;

    QString exported;
    {
        clearAutostart();
        RegistryTransaction transaction(database()); // rolled back: every run starts from an empty store
        RegistryStorage storage(transaction.database());
        if (const auto failure = importRegeditLines(storage, lines, *first)) {
            fuzz::check(!failure->message.trimmed().isEmpty(), "a refused import says why");
            fuzz::check(failure->lineNumber > *first && failure->lineNumber <= lines.size(),
                        "a refused import names a line of the file",
                        QStringLiteral("line %1 of %2").arg(failure->lineNumber).arg(lines.size()));
            clearAutostart();
            return 0;
        }
        exported = exportAll(storage);
    }

    clearAutostart();
    RegistryTransaction transaction(database());
    RegistryStorage storage(transaction.database());
    const QStringList exportedLines = splitTextLines(exported);
    const auto failure = importRegeditLines(storage, exportedLines, *regeditHeader(exportedLines));
    fuzz::check(!failure, "an export imports",
                failure ? QStringLiteral("line %1: %2\n%3").arg(failure->lineNumber).arg(failure->message, exported)
                        : QString());
    const QString again = exportAll(storage);
    fuzz::check(again == exported, "export, import, export is stable", exported + QStringLiteral("\n----\n") + again);
    clearAutostart();
    return 0;
}
