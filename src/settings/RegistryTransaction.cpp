#include "settings/RegistryTransaction.h"

#include "core/ProgramError.h"
#include "settings/AutostartEntries.h"
#include "settings/RegistryConnection.h"
#include "settings/RegistryConstants.h"
#include "settings/RegistryStorageError.h"

#include <QCoreApplication>
#include <cstdio>

namespace parlavox {

RegistryTransaction::RegistryTransaction(const RegistryDatabase& database) : m_bound(database)
{
    try {
        m_connection = database.m_bound ? nullptr : database.openConnection(RegistryDatabase::ConnectionUse::Transaction);
        if (!m_connection)
            throw RegistryStorageError(QStringLiteral("A registry transaction is already open on this handle"));
        // It reads until the first change: the write lock is taken then (see RegistryStorage),
        // so that changing nothing never waits for another program writing the file. On a file
        // that can only be read, the writes are skipped (see RegistryDatabase::skipWrite).
        m_connection->exec("BEGIN");
    } catch (const RegistryStorageError& error) {
        throw ProgramError(RegistryError::Failed, error.message());
    }
    m_startupChanges = std::make_shared<AutostartChanges>(database.autostartFolder());
    m_bound.m_bound = m_connection;
    m_bound.m_startupChanges = m_startupChanges;
    m_bound.m_transaction = std::make_shared<RegistryDatabase::TransactionState>();
}

RegistryTransaction::~RegistryTransaction()
{
    // Closing with the transaction open rolls it back.
    if (m_connection)
        m_connection->close();
}

void RegistryTransaction::commit()
{
    try {
        if (!m_connection || !m_connection->isOpen())
            throw RegistryStorageError(QStringLiteral("The registry transaction has already ended"));
        const RegistryDatabase::TransactionState& state = *m_bound.m_transaction;
        if (!state.lockedOut.isEmpty()) {
            constexpr qsizetype named = 12;
            QString unsaved = state.unsaved.mid(0, named).join(QStringLiteral(", "));
            if (state.unsaved.size() > named)
                unsaved += QStringLiteral(" and %1 more").arg(state.unsaved.size() - named);
            throw RegistryStorageError(
                QStringLiteral("%1; nothing of this save was written, so these changes were not saved: %2")
                    .arg(state.lockedOut, unsaved));
        }
        // The entries first: when one cannot be written, the values are rolled
        // back with it; when the commit then fails, the entries are put back.
        if (!m_startupChanges->apply())
            throw RegistryStorageError(m_startupChanges->errorString());
        try {
            m_connection->exec("COMMIT");
        } catch (const RegistryStorageError&) {
            m_startupChanges->undo();
            throw;
        }
        const qint64 waited = m_connection->waitedMilliseconds();
        m_connection->close();
        if (waited >= 1000) {
            const QString program = QCoreApplication::applicationName().toLower();
            std::fprintf(stderr,
                         "%s: the registry database was in use by another program; the changes were written after "
                         "waiting %lld s for it\n",
                         qPrintable(program.isEmpty() ? QStringLiteral("parlavox") : program),
                         static_cast<long long>((waited + 500) / 1000));
        }
    } catch (const RegistryStorageError& error) {
        if (m_connection)
            m_connection->close();
        throw ProgramError(RegistryError::Failed, QStringLiteral("Failed to save the registry: ") + error.message());
    }
}

} // namespace parlavox
