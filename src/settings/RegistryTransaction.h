#pragma once

#include "settings/RegistryDatabase.h"

#include <memory>

namespace parlavox {

class AutostartChanges;
class RegistryConnection;

// One connection holding one write transaction: every store made from
// database() works inside it, and nothing is kept unless commit() runs.
// Changes to the start-up list (files in the autostart folder) are held too and
// written when the transaction commits.
class RegistryTransaction
{
public:
    // Opens the connection and begins the transaction; throws ProgramError when it cannot.
    explicit RegistryTransaction(const RegistryDatabase& database);
    // Rolls back unless committed.
    ~RegistryTransaction();
    RegistryTransaction(const RegistryTransaction&) = delete;
    RegistryTransaction& operator=(const RegistryTransaction&) = delete;

    // A handle bound to this transaction; it fails once the transaction has ended.
    RegistryDatabase database() const { return m_bound; }
    // Throws ProgramError when the commit fails; the changes are then rolled back.
    void commit();

private:
    std::shared_ptr<RegistryConnection> m_connection;
    std::shared_ptr<AutostartChanges> m_startupChanges;
    RegistryDatabase m_bound;
};

} // namespace parlavox
