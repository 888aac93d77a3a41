#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <chrono>
#include <initializer_list>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace parlavox {

// One open connection to the registry database. Statements are always
// prepared with bound parameters, and each SQL text is prepared once per
// connection and reused. Failures throw RegistryStorageError.
class RegistryConnection
{
public:
    // One prepared statement; step() walks its rows.
    class Statement
    {
    public:
        Statement(RegistryConnection& connection, const char* sql, std::initializer_list<QVariant> parameters = {});
        ~Statement();
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;

        // True while a row is available.
        bool step();
        qint64 integer(int column) const;
        QString text(int column) const;
        QByteArray blob(int column) const;

    private:
        void release();

        RegistryConnection& m_connection;
        const char* m_sql;
        sqlite3_stmt* m_statement = nullptr;
        bool m_cached = false; // belongs to the connection's cache, reset rather than finalized
    };

    // Opens (creating when missing) the file; throws when it cannot.
    explicit RegistryConnection(const QString& path);
    ~RegistryConnection();
    RegistryConnection(const RegistryConnection&) = delete;
    RegistryConnection& operator=(const RegistryConnection&) = delete;

    void exec(const char* sql, std::initializer_list<QVariant> parameters = {});
    // The single integer the query gives, or `fallback` when it gives no row.
    qint64 scalar(const char* sql, std::initializer_list<QVariant> parameters = {}, qint64 fallback = 0);
    qint64 lastInsertId() const;
    int changes() const;

    // Ends the connection; a transaction still open is rolled back.
    void close();
    bool isOpen() const { return m_db != nullptr; }
    // The file could only be opened for reading (write-protected, immutable, read-only file system).
    bool isReadOnly() const;
    // How long, in all, this connection has waited for another connection's lock on the file.
    qint64 waitedMilliseconds() const { return m_waitedMs; }

    [[noreturn]] void fail(const QString& what, int code) const;

private:
    // Another connection holds the lock: waited for while it keeps writing the file (an
    // import takes a while), for kQuietWaitMs when the file does not change.
    static int waitForLock(void* connection, int attempt);
    quint64 fileStamp() const;

    struct CachedStatement
    {
        sqlite3_stmt* statement = nullptr;
        bool inUse = false;
    };

    sqlite3* m_db = nullptr;
    QString m_path;
    // Keyed by the SQL text's address: the program's statements are literals.
    std::unordered_map<const char*, CachedStatement> m_statements;
    qint64 m_waitedMs = 0;
    std::chrono::steady_clock::time_point m_waitStart;
    std::chrono::steady_clock::time_point m_lastChange;
    quint64 m_lastStamp = 0;
};

} // namespace parlavox
