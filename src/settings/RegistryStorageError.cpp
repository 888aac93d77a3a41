/*
 * Classifies the stored SQLite code by its low byte, so an extended code such as 261 counts as
 * SQLITE_BUSY, 5.
 */
#include "settings/RegistryStorageError.h"

#include <sqlite3.h>

namespace parlavox {

bool RegistryStorageError::isDamage() const
{
    const int primary = m_sqliteCode & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

bool RegistryStorageError::isLocked() const
{
    const int primary = m_sqliteCode & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

} // namespace parlavox
