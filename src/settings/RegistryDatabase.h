#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace parlavox {

class AutostartChanges;
class RegistryConnection;

// Names the registry database file (and the autostart folder that stands in
// for the per-user start-up list). Cheap to copy; copies share the recovery
// notice. A handle taken from a RegistryTransaction works inside that
// transaction instead of opening its own connection.
class RegistryDatabase
{
public:
    explicit RegistryDatabase(QString path = RegistryDatabase::defaultPath(),
                              QString autostartFolder = RegistryDatabase::defaultAutostartFolder());

    // $XDG_CONFIG_HOME, or ~/.config when it is unset or not absolute.
    static QString configHome();
    // configHome()/Parlavox/registry.sqlite3
    static QString defaultPath();
    // configHome()/autostart
    static QString defaultAutostartFolder();

    const QString& path() const { return m_path; }
    const QString& autostartFolder() const { return m_autostartFolder; }
    bool isBoundToTransaction() const { return m_bound != nullptr; }

    // The file can be read but not written. Found when it is first opened.
    bool isReadOnly() const;
    // With a handler, a write to a file that can only be read is skipped and
    // handed to it (what would have been written) instead of failing; the
    // program then runs on the stored values.
    using SkippedWriteHandler = std::function<void(const QString& what)>;
    void setSkippedWriteHandler(SkippedWriteHandler handler) { m_state->skippedWrite = std::move(handler); }
    // True when the write is to be skipped; it has then been handed to the handler.
    bool skipWrite(const QString& what) const;

    // The user-facing text about a damaged file that was moved aside, once;
    // empty when there is nothing to tell.
    QString takeRecoveryNotice() const;

private:
    friend class RegistryStorage;
    friend class RegistryTransaction;

    struct State
    {
        QString notice;
        bool verified = false;
        bool readOnly = false;
        SkippedWriteHandler skippedWrite;
        // The connection kept open between calls, and the file it was opened on.
        std::shared_ptr<RegistryConnection> kept;
        quint64 keptDevice = 0;
        quint64 keptInode = 0;
    };

    // What a transaction's handle shares with it.
    struct TransactionState
    {
        bool writing = false; // holds the write lock
        // Why the write lock could not be had; the changes asked for after that are listed
        // in `unsaved`, and the commit fails naming them.
        QString lockedOut;
        QStringList unsaved;
    };

    enum class ConnectionUse
    {
        Call,        // one call: the kept connection when it is free and its file still in place
        Transaction, // a transaction of its own, which ends by closing its connection
    };

    // A connection whose schema is checked; a damaged file is moved aside first.
    std::shared_ptr<RegistryConnection> openConnection(ConnectionUse use = ConnectionUse::Call) const;
    // Moves the damaged file (and its journal) aside and tells about it.
    void setAside(const QString& reason) const;
    void prepareFile() const;
    bool schemaComplete(RegistryConnection& connection) const;
    void createSchema(RegistryConnection& connection) const;

    QString m_path;
    QString m_autostartFolder;
    std::shared_ptr<State> m_state;
    std::shared_ptr<RegistryConnection> m_bound;
    std::shared_ptr<AutostartChanges> m_startupChanges; // with m_bound: held until the commit
    std::shared_ptr<TransactionState> m_transaction;    // with m_bound
};

} // namespace parlavox
