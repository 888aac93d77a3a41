#pragma once

#include "settings/RegistryStorage.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace parlavox {

// A wrong command line or a line of a registry file that cannot be used; the
// text is shown to the user.
struct UsageError
{
    QString message;
};

// A key named as reg names it: a root and a backslash-separated path.
struct KeyName
{
    qint32 root = 0;
    QString rootName;
    QString path;
    QString full() const { return path.isEmpty() ? rootName : rootName + QLatin1Char('\\') + path; }
    KeyName child(const QString& name) const
    {
        return {root, rootName, path.isEmpty() ? name : path + QLatin1Char('\\') + name};
    }
};

// "HKCU\..." or "HKEY_CURRENT_USER\..." (also HKCR); throws UsageError for anything else.
KeyName parseKey(const QString& text);

// "(Default)" for the unnamed value, else the name.
QString valueLabel(const QString& name);

// The key and everything below it as REGEDIT4 lines, each ended by CR LF.
void exportKey(const RegistryStorage& storage, const KeyName& key, QString& text);

// Where a registry file could not be used.
struct ImportFailure
{
    qsizetype lineNumber = 0; // counted from 1
    QString message;
};

// Applies the lines of a REGEDIT4 file (after its REGEDIT4 line, which starts
// at index `first`) to the storage; stops at the first line that cannot be
// used. The caller holds the transaction and commits only when nothing failed.
// Throws RegistryStorageError when the database fails.
std::optional<ImportFailure> importRegeditLines(RegistryStorage& storage, const QStringList& lines, qsizetype first);

// The index of the REGEDIT4 line (blank lines may come first), or nothing when
// the lines are not a REGEDIT4 file.
std::optional<qsizetype> regeditHeader(const QStringList& lines);

} // namespace parlavox
