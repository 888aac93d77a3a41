#pragma once

#include <QString>
#include <stdexcept>

namespace parlavox {

// A failure of the database underneath the registry (busy, full, unreadable),
// as opposed to a key or value that is simply not there.
class RegistryStorageError : public std::runtime_error
{
public:
    RegistryStorageError(const QString& message, int sqliteCode = 0)
        : std::runtime_error(message.toStdString()), m_message(message), m_sqliteCode(sqliteCode)
    {}

    const QString& message() const { return m_message; }
    int sqliteCode() const { return m_sqliteCode; }
    // The file is not a database or its contents are damaged.
    bool isDamage() const;
    // Another connection held the lock for longer than was waited.
    bool isLocked() const;

private:
    QString m_message;
    int m_sqliteCode;
};

} // namespace parlavox
