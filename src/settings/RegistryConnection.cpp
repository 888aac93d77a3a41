#include "settings/RegistryConnection.h"

#include "settings/RegistryStorageError.h"

#include <QFile>
#include <cstring>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>

namespace parlavox {

namespace {
// Another program holding the file briefly (an export, a second instance) is waited for;
// one that goes on writing it (an import) as long as it writes, up to kLongestWaitMs.
constexpr int kQuietWaitMs = 5000;
constexpr int kLongestWaitMs = 60000;
constexpr int kWaitStepMs = 10;
} // namespace

RegistryConnection::RegistryConnection(const QString& path) : m_path(path)
{
    const int rc =
        sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw RegistryStorageError(QStringLiteral("Cannot open %1: %2").arg(path, message), rc);
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_handler(m_db, &RegistryConnection::waitForLock, this);
}

quint64 RegistryConnection::fileStamp() const
{
    // The file and its journals change while the other connection writes: its cache
    // spills into them as it goes, and its commit ends in them.
    quint64 stamp = 0;
    for (const char* suffix : {"", "-journal", "-wal"}) {
        struct stat info
        {
        };
        if (::stat(QFile::encodeName(m_path + QLatin1String(suffix)).constData(), &info) != 0)
            continue;
        stamp = stamp * 1000003u + quint64(info.st_size);
        stamp = stamp * 1000003u + quint64(info.st_mtim.tv_sec) * 1000000000u + quint64(info.st_mtim.tv_nsec);
        stamp = stamp * 1000003u + quint64(info.st_ino);
    }
    return stamp;
}

int RegistryConnection::waitForLock(void* connection, int attempt)
{
    auto* self = static_cast<RegistryConnection*>(connection);
    using Clock = std::chrono::steady_clock;
    const auto now = Clock::now();
    const quint64 stamp = self->fileStamp();
    if (attempt == 0) {
        self->m_waitStart = now;
        self->m_lastChange = now;
        self->m_lastStamp = stamp;
    } else if (stamp != self->m_lastStamp) {
        self->m_lastStamp = stamp;
        self->m_lastChange = now;
    }
    const auto since = [&](Clock::time_point then) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(now - then).count();
    };
    if (since(self->m_waitStart) >= kLongestWaitMs || since(self->m_lastChange) >= kQuietWaitMs)
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(kWaitStepMs));
    self->m_waitedMs += kWaitStepMs;
    return 1;
}

RegistryConnection::~RegistryConnection()
{
    close();
}

void RegistryConnection::close()
{
    // Statements are finalized first, as sqlite3_close_v2 would otherwise keep the connection
    // alive until the last of them is gone.
    for (auto& [sql, cached] : m_statements)
        sqlite3_finalize(cached.statement);
    m_statements.clear();
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

bool RegistryConnection::isReadOnly() const
{
    return m_db && sqlite3_db_readonly(m_db, "main") == 1;
}

// The text is the connection's latest error, so another SQLite call made in between could replace
// it.
void RegistryConnection::fail(const QString& what, int code) const
{
    const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(code));
    throw RegistryStorageError(QStringLiteral("%1 (%2): %3").arg(what, m_path, message), code);
}

void RegistryConnection::exec(const char* sql, std::initializer_list<QVariant> parameters)
{
    Statement statement(*this, sql, parameters);
    // Rows are discarded, but stepping to the end is what completes the statement.
    while (statement.step()) {
    }
}

qint64 RegistryConnection::scalar(const char* sql, std::initializer_list<QVariant> parameters, qint64 fallback)
{
    Statement statement(*this, sql, parameters);
    return statement.step() ? statement.integer(0) : fallback;
}

qint64 RegistryConnection::lastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

int RegistryConnection::changes() const
{
    return sqlite3_changes(m_db);
}

RegistryConnection::Statement::Statement(RegistryConnection& connection, const char* sql,
                                         std::initializer_list<QVariant> parameters)
    : m_connection(connection), m_sql(sql)
{
    if (!connection.m_db)
        throw RegistryStorageError(QStringLiteral("The registry connection is closed"));
    CachedStatement& cached = connection.m_statements[sql];
    // The text is compared as well because an address alone may come to hold other SQL. If the
    // slot is taken or differs, as when the same query runs inside its own loop, a separate
    // statement is prepared and finalized after use.
    if (cached.statement && !cached.inUse && std::strcmp(sqlite3_sql(cached.statement), sql) == 0) {
        m_statement = cached.statement;
    } else {
        const bool cacheable = !cached.statement;
        const int rc = sqlite3_prepare_v3(connection.m_db, sql, -1, cacheable ? SQLITE_PREPARE_PERSISTENT : 0,
                                          &m_statement, nullptr);
        if (rc != SQLITE_OK)
            connection.fail(QStringLiteral("Cannot read the registry database"), rc);
        if (cacheable)
            cached.statement = m_statement;
    }
    m_cached = m_statement == cached.statement;
    if (m_cached)
        cached.inUse = true;
    // SQLite numbers parameters from 1.
    int index = 1;
    for (const QVariant& parameter : parameters) {
        int bound = SQLITE_OK;
        switch (parameter.typeId()) {
        case QMetaType::QByteArray: {
            // SQLITE_TRANSIENT makes SQLite copy the bytes, which are gone at the end of this
            // case. An empty array is bound as a blob of length zero, not as NULL.
            const QByteArray bytes = parameter.toByteArray();
            bound = sqlite3_bind_blob64(m_statement, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                                        SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QString: {
            const QByteArray utf8 = parameter.toString().toUtf8();
            bound = sqlite3_bind_text64(m_statement, index, utf8.constData(), sqlite3_uint64(utf8.size()),
                                        SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        // Other types are bound as integers, so an invalid variant becomes 0 and not NULL.
        default:
            bound = sqlite3_bind_int64(m_statement, index, parameter.toLongLong());
        }
        if (bound != SQLITE_OK) {
            // The destructor does not run when the constructor throws, so the cached statement has
            // to be handed back here.
            release();
            connection.fail(QStringLiteral("Cannot use the registry database"), bound);
        }
        ++index;
    }
}

RegistryConnection::Statement::~Statement()
{
    release();
}

void RegistryConnection::Statement::release()
{
    if (!m_statement)
        return;
    if (!m_cached) {
        sqlite3_finalize(m_statement);
    } else {
        // Reset ends the statement's read of the file; the cache keeps it prepared.
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
        const auto cached = m_connection.m_statements.find(m_sql);
        if (cached != m_connection.m_statements.end())
            cached->second.inUse = false;
    }
    m_statement = nullptr;
}

bool RegistryConnection::Statement::step()
{
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    m_connection.fail(QStringLiteral("Cannot use the registry database"), rc);
}

qint64 RegistryConnection::Statement::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

QString RegistryConnection::Statement::text(int column) const
{
    // The text is fetched before its size, so that the size is that of the UTF-8 form.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(m_statement, column));
}

QByteArray RegistryConnection::Statement::blob(int column) const
{
    // An empty blob comes as a null pointer with size 0, which gives an empty array. The bytes are
    // copied, as SQLite's pointer holds only until the next step.
    const auto* data = static_cast<const char*>(sqlite3_column_blob(m_statement, column));
    return QByteArray(data, sqlite3_column_bytes(m_statement, column));
}

} // namespace parlavox
