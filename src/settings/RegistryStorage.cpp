#include "settings/RegistryStorage.h"

#include "settings/AutostartEntries.h"
#include "settings/RegistryConnection.h"
#include "settings/RegistryConstants.h"
#include "settings/RegistryStorageError.h"

namespace parlavox {

namespace {

const QString kStartupList = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");
constexpr qsizetype kMaxKeyNameLength = 255;

// The result is stored in the folded columns and also used for each lookup, so "RUN" and "Run"
// meet as "run". A change here would leave rows that are already stored out of reach.
QString fold(const QString& text)
{
    return text.toCaseFolded();
}

// An empty path means the root itself and has no parts. Splitting it would give one empty part,
// which isValidPath() rejects.
QStringList pathParts(const QString& path)
{
    return path.isEmpty() ? QStringList() : path.split(QLatin1Char('\\'));
}

// Texts are kept as UTF-8 with one closing zero byte: "ab" becomes 61 62 00.
QByteArray textData(const QString& text)
{
    return text.toUtf8() + '\0';
}

// Takes off one closing zero at most, so bytes written without a terminator keep their last
// character.
QString dataText(QByteArray bytes)
{
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    return QString::fromUtf8(bytes);
}

} // namespace

RegistryStorage::RegistryStorage(RegistryDatabase database) : m_database(std::move(database)) {}

// Under other roots findKey() finds nothing and createKey() returns false.
bool RegistryStorage::isRoot(qint32 root)
{
    return root == HKEY_CLASSES_ROOT || root == HKEY_CURRENT_USER;
}

// The empty path passes, since it has no part to fail. A leading, doubled or trailing backslash
// gives an empty part and fails. The limit applies to each part, not to the whole path.
bool RegistryStorage::isValidPath(const QString& path)
{
    const QStringList parts = pathParts(path);
    return std::all_of(parts.begin(), parts.end(),
                       [](const QString& part) { return !part.isEmpty() && part.size() <= kMaxKeyNameLength; });
}

// The whole path has to match, so keys above or below the list are ordinary database keys.
bool RegistryStorage::isStartupList(qint32 root, const QString& path)
{
    return root == HKEY_CURRENT_USER && fold(path) == fold(kStartupList);
}

// Runs work as one unit and hands back its result. Only an exception counts as failure: a result
// of false or nothing is still committed, so work must decide on such an answer before it writes.
// Without a bound transaction work can run twice, so it should change nothing outside the
// database.
template <typename Result>
Result RegistryStorage::run(bool writes, const std::function<Result(RegistryConnection&)>& work) const
{
    if (m_database.m_bound) {
        // Inside the caller's transaction: a savepoint keeps one call whole.
        RegistryConnection& connection = *m_database.m_bound;
        if (!connection.isOpen())
            throw RegistryStorageError(QStringLiteral("The registry transaction has already ended"));
        connection.exec("SAVEPOINT registry_call");
        try {
            Result result = work(connection);
            connection.exec("RELEASE registry_call");
            return result;
        } catch (...) {
            // ROLLBACK TO undoes this call's writes but leaves the savepoint in place, so RELEASE
            // has to follow. Earlier writes of the surrounding transaction stay. A closed
            // connection has no savepoint left to undo.
            if (connection.isOpen()) {
                connection.exec("ROLLBACK TO registry_call");
                connection.exec("RELEASE registry_call");
            }
            throw;
        }
    }
    for (int attempt = 0;; ++attempt) {
        try {
            auto connection = m_database.openConnection();
            // A writing call takes the write lock at the start. With a plain BEGIN, a call that
            // reads first would have to upgrade its lock midway, which can fail when another
            // connection is writing.
            connection->exec(writes ? "BEGIN IMMEDIATE" : "BEGIN");
            Result result = work(*connection);
            connection->exec("COMMIT");
            return result;
        } catch (const RegistryStorageError& error) {
            // Damage found after the first check: keep the file aside and work on a new one.
            if (!error.isDamage() || attempt > 0)
                throw;
            // Reached once at most: damage on attempt 0 leads here and the loop starts over,
            // damage on attempt 1 is thrown. The local connection pointer is already released at
            // this point.
            m_database.setAside(error.message());
        }
    }
}

bool RegistryStorage::holdsWriteLock() const
{
    return m_database.m_bound && m_database.m_transaction && m_database.m_transaction->writing;
}

bool RegistryStorage::heldOff(const QString& what) const
{
    RegistryDatabase::TransactionState* state = m_database.m_transaction.get();
    if (!m_database.m_bound || !state)
        return false;
    RegistryConnection& connection = *m_database.m_bound;
    if (!connection.isOpen())
        throw RegistryStorageError(QStringLiteral("The registry transaction has already ended"));
    // A file that can only be read fails the write itself, as outside a transaction.
    if (!state->writing && state->lockedOut.isEmpty() && connection.isReadOnly())
        state->writing = true;
    if (!state->writing && state->lockedOut.isEmpty()) {
        // Only read so far, so nothing is lost by starting again with the lock: waiting for it
        // while holding a read would keep another program's write from ever finishing.
        connection.exec("ROLLBACK");
        try {
            connection.exec("BEGIN IMMEDIATE");
            state->writing = true;
        } catch (const RegistryStorageError& error) {
            if (!error.isLocked())
                throw;
            state->lockedOut = QStringLiteral("another program kept the registry database %1 locked for %2 s")
                                   .arg(m_database.path())
                                   .arg((connection.waitedMilliseconds() + 500) / 1000);
        }
    }
    if (state->lockedOut.isEmpty())
        return false;
    state->unsaved.append(what);
    return true;
}

// A null result sends callers straight to the autostart folder. An ended transaction throws
// instead, because a change queued there would have no commit left to write it.
AutostartChanges* RegistryStorage::startupChanges() const
{
    if (!m_database.m_bound)
        return nullptr;
    if (!m_database.m_bound->isOpen())
        throw RegistryStorageError(QStringLiteral("The registry transaction has already ended"));
    return m_database.m_startupChanges.get();
}

// Starts at the root's row, the one with parent 0, and goes down one part per step: for "A\B" it
// looks for "a" under the root, then "b" under that row. A missing row makes id negative and ends
// the walk. An empty path gives the root's own id.
std::optional<qint64> RegistryStorage::findKey(RegistryConnection& connection, qint32 root, const QString& path)
{
    if (!isRoot(root) || !isValidPath(path))
        return std::nullopt;
    qint64 id = connection.scalar("SELECT id FROM registry_keys WHERE root = ? AND parent = 0", {root}, -1);
    for (const QString& part : pathParts(path)) {
        if (id < 0)
            break;
        id = connection.scalar("SELECT id FROM registry_keys WHERE root = ? AND parent = ? AND folded = ?",
                               {root, id, fold(part)}, -1);
    }
    if (id < 0)
        return std::nullopt;
    return id;
}

// The start-up list counts as present even when it has no entries.
bool RegistryStorage::keyExists(qint32 root, const QString& path) const
{
    if (isStartupList(root, path))
        return true;
    return run<bool>(false, [&](RegistryConnection& c) { return findKey(c, root, path).has_value(); });
}

bool RegistryStorage::createKey(qint32 root, const QString& path) const
{
    if (!isRoot(root) || !isValidPath(path))
        return false;
    if (isStartupList(root, path))
        return true;
    // A key that is there needs no write, which a file that can only be read could not take,
    // nor the lock of a file another program is writing.
    if (!holdsWriteLock() && keyExists(root, path))
        return true;
    if (m_database.skipWrite(QStringLiteral("the key ") + path))
        return true;
    if (heldOff(QStringLiteral("the key ") + path))
        return true;
    return run<bool>(true, [&](RegistryConnection& c) {
        qint64 id = c.scalar("SELECT id FROM registry_keys WHERE root = ? AND parent = 0", {root}, -1);
        for (const QString& part : pathParts(path)) {
            const qint64 next = c.scalar("SELECT id FROM registry_keys WHERE root = ? AND parent = ? AND folded = ?",
                                         {root, id, fold(part)}, -1);
            if (next >= 0) {
                id = next;
                continue;
            }
            c.exec("INSERT INTO registry_keys (root, parent, name, folded) VALUES (?, ?, ?, ?)",
                   {root, id, part, fold(part)});
            id = c.lastInsertId();
        }
        return true;
    });
}

bool RegistryStorage::deleteKey(qint32 root, const QString& path) const
{
    if (path.isEmpty() || isStartupList(root, path))
        return false;
    if (m_database.skipWrite(QStringLiteral("the removal of the key ") + path))
        return true;
    if (heldOff(QStringLiteral("the removal of the key ") + path))
        return true;
    return run<bool>(true, [&](RegistryConnection& c) {
        const auto id = findKey(c, root, path);
        if (!id || c.scalar("SELECT count(*) FROM registry_keys WHERE parent = ?", {*id}) > 0)
            return false;
        c.exec("DELETE FROM registry_values WHERE key_id = ?", {*id});
        c.exec("DELETE FROM registry_keys WHERE id = ?", {*id});
        return true;
    });
}

bool RegistryStorage::deleteTree(qint32 root, const QString& path) const
{
    if (path.isEmpty() || isStartupList(root, path))
        return false;
    if (m_database.skipWrite(QStringLiteral("the removal of the key ") + path))
        return true;
    if (heldOff(QStringLiteral("the removal of the key ") + path))
        return true;
    return run<bool>(true, [&](RegistryConnection& c) {
        const auto id = findKey(c, root, path);
        if (!id)
            return false;
        static const char* const tree = "WITH RECURSIVE tree(id) AS (SELECT ? UNION ALL"
                                        " SELECT k.id FROM registry_keys k JOIN tree ON k.parent = tree.id) ";
        c.exec((QByteArray(tree) + "DELETE FROM registry_values WHERE key_id IN (SELECT id FROM tree)").constData(),
               {*id});
        c.exec((QByteArray(tree) + "DELETE FROM registry_keys WHERE id IN (SELECT id FROM tree)").constData(), {*id});
        return true;
    });
}

std::optional<RegistryStorage::Data> RegistryStorage::value(qint32 root, const QString& path, const QString& name) const
{
    if (isStartupList(root, path)) {
        const auto programPath =
            startupChanges() ? startupChanges()->read(name) : AutostartEntries(m_database.autostartFolder()).read(name);
        if (!programPath)
            return std::nullopt;
        // The entry's text is dressed up as a stored value with its closing zero. The type is
        // fixed, so a text written as REG_EXPAND_SZ comes back as REG_SZ.
        return Data{REG_SZ, textData(*programPath)};
    }
    return run<std::optional<Data>>(false, [&](RegistryConnection& c) -> std::optional<Data> {
        const auto id = findKey(c, root, path);
        if (!id)
            return std::nullopt;
        RegistryConnection::Statement row(c, "SELECT type, data FROM registry_values WHERE key_id = ? AND folded = ?",
                                          {*id, fold(name)});
        if (!row.step())
            return std::nullopt;
        return Data{qint32(row.integer(0)), row.blob(1)};
    });
}

bool RegistryStorage::setValue(qint32 root, const QString& path, const QString& name, const Data& data)
{
    m_error.clear();
    if (isStartupList(root, path)) {
        if (data.type != REG_SZ && data.type != REG_EXPAND_SZ) {
            m_error = QStringLiteral("The start-up list holds texts only");
            return false;
        }
        if (AutostartChanges* changes = startupChanges()) {
            if (changes->write(name, dataText(data.bytes)))
                return true;
            m_error = changes->errorString();
            return false;
        }
        AutostartEntries entries(m_database.autostartFolder());
        if (entries.write(name, dataText(data.bytes)))
            return true;
        m_error = entries.errorString();
        return false;
    }
    if (m_database.skipWrite(path + QLatin1Char('\\') + name))
        return true;
    // What is stored already needs no write, nor the lock of a file another program is writing.
    if (!holdsWriteLock()) {
        const auto stored = value(root, path, name);
        if (stored && stored->type == data.type && stored->bytes == data.bytes)
            return true;
    }
    if (heldOff(path + QLatin1Char('\\') + name))
        return true;
    if (!createKey(root, path)) {
        m_error = QStringLiteral("The key cannot be created");
        return false;
    }
    return run<bool>(true, [&](RegistryConnection& c) {
        const auto id = findKey(c, root, path);
        if (!id)
            return false;
        // The name keeps the case it was first written in.
        c.exec("INSERT INTO registry_values (key_id, name, folded, type, data) VALUES (?, ?, ?, ?, ?)"
               " ON CONFLICT (key_id, folded) DO UPDATE SET type = excluded.type, data = excluded.data",
               {*id, name, fold(name), data.type, data.bytes});
        return true;
    });
}

RegistryStorage::Deleted RegistryStorage::deleteValue(qint32 root, const QString& path, const QString& name)
{
    m_error.clear();
    if (isStartupList(root, path)) {
        if (AutostartChanges* changes = startupChanges()) {
            if (changes->remove(name))
                return Deleted::Done;
            m_error = changes->errorString();
            return Deleted::NoValue;
        }
        AutostartEntries entries(m_database.autostartFolder());
        if (entries.remove(name))
            return Deleted::Done;
        m_error = entries.errorString();
        return Deleted::NoValue;
    }
    if (m_database.skipWrite(QStringLiteral("the removal of ") + path + QLatin1Char('\\') + name))
        return Deleted::Done;
    if (!holdsWriteLock()) {
        if (!keyExists(root, path))
            return Deleted::NoKey;
        if (!value(root, path, name))
            return Deleted::NoValue;
    }
    if (heldOff(QStringLiteral("the removal of ") + path + QLatin1Char('\\') + name))
        return Deleted::Done;
    return run<Deleted>(true, [&](RegistryConnection& c) {
        const auto id = findKey(c, root, path);
        if (!id)
            return Deleted::NoKey;
        c.exec("DELETE FROM registry_values WHERE key_id = ? AND folded = ?", {*id, fold(name)});
        return c.changes() > 0 ? Deleted::Done : Deleted::NoValue;
    });
}

std::optional<QStringList> RegistryStorage::valueNames(qint32 root, const QString& path) const
{
    if (isStartupList(root, path))
        return startupChanges() ? startupChanges()->names() : AutostartEntries(m_database.autostartFolder()).names();
    return run<std::optional<QStringList>>(false, [&](RegistryConnection& c) -> std::optional<QStringList> {
        const auto id = findKey(c, root, path);
        if (!id)
            return std::nullopt;
        // A key without values gives an empty list, which callers can tell from the empty optional
        // of a missing key.
        QStringList names;
        RegistryConnection::Statement rows(c, "SELECT name FROM registry_values WHERE key_id = ? ORDER BY id", {*id});
        while (rows.step())
            names << rows.text(0);
        return names;
    });
}

std::optional<QStringList> RegistryStorage::subkeyNames(qint32 root, const QString& path) const
{
    // The start-up list exists but has no subkeys, hence an empty list and not a missing key.
    if (isStartupList(root, path))
        return QStringList();
    return run<std::optional<QStringList>>(false, [&](RegistryConnection& c) -> std::optional<QStringList> {
        const auto id = findKey(c, root, path);
        if (!id)
            return std::nullopt;
        QStringList names;
        RegistryConnection::Statement rows(c, "SELECT name FROM registry_keys WHERE parent = ? ORDER BY folded", {*id});
        while (rows.step())
            names << rows.text(0);
        return names;
    });
}

} // namespace parlavox
