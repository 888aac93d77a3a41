#pragma once

#include "settings/RegistryDatabase.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace parlavox {

class AutostartChanges;
class RegistryConnection;

// The registry's keys and typed values as raw bytes, kept in the database;
// HKEY_CURRENT_USER's start-up list is kept in the autostart folder instead;
// inside a transaction its changes wait for the commit.
// Key paths are backslash-separated below a root; paths and value names are
// matched without regard to case and keep the case they were first written in.
// Each call is one transaction of its own, or a savepoint inside the
// transaction the database handle is bound to. A missing key or value is a
// normal answer; a failing database throws RegistryStorageError.
class RegistryStorage
{
public:
    struct Data
    {
        qint32 type = 0;
        QByteArray bytes;
    };

    explicit RegistryStorage(RegistryDatabase database);

    static bool isRoot(qint32 root);
    // Whether the path can name a key (no empty parts, none longer than 255).
    static bool isValidPath(const QString& path);
    static bool isStartupList(qint32 root, const QString& path);

    bool keyExists(qint32 root, const QString& path) const;
    // Creates the key and any missing keys above it; false for an invalid root or path.
    bool createKey(qint32 root, const QString& path) const;
    // Deletes a key that has no subkeys; false when it is missing, has subkeys or is a root.
    bool deleteKey(qint32 root, const QString& path) const;
    // Deletes a key with everything below it; false when it is missing or cannot be deleted.
    bool deleteTree(qint32 root, const QString& path) const;

    // Nothing when the key or the value is missing.
    std::optional<Data> value(qint32 root, const QString& path, const QString& name) const;
    // Creates the key as needed; false with errorString() when it cannot be written.
    bool setValue(qint32 root, const QString& path, const QString& name, const Data& data);
    enum class Deleted
    {
        Done,
        NoKey,
        NoValue
    };
    Deleted deleteValue(qint32 root, const QString& path, const QString& name);

    // Names in the order the values were first written; nothing for a missing key.
    std::optional<QStringList> valueNames(qint32 root, const QString& path) const;
    // Subkey names in case-insensitive order; nothing for a missing key.
    std::optional<QStringList> subkeyNames(qint32 root, const QString& path) const;

    QString errorString() const { return m_error; }

private:
    template <typename Result> Result run(bool writes, const std::function<Result(RegistryConnection&)>& work) const;
    // The pending start-up changes of the bound transaction; nothing when unbound.
    AutostartChanges* startupChanges() const;
    // Inside a transaction that has taken the write lock already: a write costs no more than a look.
    bool holdsWriteLock() const;
    // Inside a transaction that has only read so far, takes the write lock. True when it
    // could not be had: `what` is then listed as not saved, and the commit fails.
    bool heldOff(const QString& what) const;
    static std::optional<qint64> findKey(RegistryConnection& connection, qint32 root, const QString& path);

    RegistryDatabase m_database;
    QString m_error;
};

} // namespace parlavox
