#include "settings/RegistryTransaction.h"

#include "core/ProgramError.h"
#include "settings/AutostartEntries.h"
#include "settings/RegistryConnection.h"
#include "settings/RegistryConstants.h"
#include "settings/RegistryStorageError.h"

namespace parlavox {

RegistryTransaction::RegistryTransaction(const RegistryDatabase& database) : m_bound(database)
{
    try {
        m_connection = database.m_bound ? nullptr : database.openConnection(RegistryDatabase::ConnectionUse::Transaction);
        if (!m_connection)
            throw RegistryStorageError(QStringLiteral("A registry transaction is already open on this handle"));
        // On a file that can only be read, the writes inside are skipped (see
        // RegistryDatabase::skipWrite) and the transaction only reads.
        m_connection->exec(m_connection->isReadOnly() ? "BEGIN" : "BEGIN IMMEDIATE");
    } catch (const RegistryStorageError& error) {
        throw ProgramError(RegistryError::Failed, error.message());
    }
    m_startupChanges = std::make_shared<AutostartChanges>(database.autostartFolder());
    m_bound.m_bound = m_connection;
    m_bound.m_startupChanges = m_startupChanges;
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
        m_connection->close();
    } catch (const RegistryStorageError& error) {
        if (m_connection)
            m_connection->close();
        throw ProgramError(RegistryError::Failed, QStringLiteral("Failed to save the registry: ") + error.message());
    }
}

} // namespace parlavox
