#include "settings/RegistryTransaction.h"

#include "core/ProgramError.h"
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
        m_connection->exec("BEGIN IMMEDIATE");
    } catch (const RegistryStorageError& error) {
        throw ProgramError(RegistryError::Failed, error.message());
    }
    m_bound.m_bound = m_connection;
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
        m_connection->exec("COMMIT");
        m_connection->close();
    } catch (const RegistryStorageError& error) {
        if (m_connection)
            m_connection->close();
        throw ProgramError(RegistryError::Failed, QStringLiteral("Failed to save the registry: ") + error.message());
    }
}

} // namespace parlavox
