/*
 * Finds, creates, checks and repairs the settings database and hands out connections to it.
 * openConnection is the centre: it reuses the kept connection when it can, and otherwise prepares
 * the file, opens it, checks it and completes its tables. Damage found on the way moves the file
 * aside and starts once more with an empty one. What has been learned about the file, such as
 * whether it is verified or read-only, lives in the State behind m_state, so const methods can
 * update it.
 */
#include "settings/RegistryDatabase.h"

#include "settings/RegistryConnection.h"
#include "settings/RegistryConstants.h"
#include "settings/RegistryStorageError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parlavox {

namespace {

// Marks the file as ours, so a foreign database is not mistaken for settings.
constexpr qint64 kApplicationId = 0x50565852; // "PVXR"

// Both statements can run again on a file that has part of the schema. The cascade from keys to
// values works only with foreign keys switched on, which openConnection does for each connection
// it opens.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS registry_keys ("
    " id INTEGER PRIMARY KEY,"
    " root INTEGER NOT NULL,"
    " parent INTEGER NOT NULL," // 0 for the row that stands for the root key itself
    " name TEXT NOT NULL,"      // as first written
    " folded TEXT NOT NULL,"    // case-folded, for lookups
    " UNIQUE (root, parent, folded))",
    "CREATE TABLE IF NOT EXISTS registry_values ("
    " id INTEGER PRIMARY KEY,"
    " key_id INTEGER NOT NULL REFERENCES registry_keys(id) ON DELETE CASCADE,"
    " name TEXT NOT NULL,"
    " folded TEXT NOT NULL,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " UNIQUE (key_id, folded))",
};

void makeFolders(const QString& folder)
{
    // Each missing level is created private to the user, as the base-directory rules ask.
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // For /home/u/.config this tries /home, /home/u and then the full path. Levels that exist give
    // EEXIST and keep their mode; a plain file in the way makes the next step fail instead.
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path;
    for (const QString& part : parts) {
        path += QLatin1Char('/') + part;
        if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
            throw RegistryStorageError(
                QStringLiteral("Cannot create the folder %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno))));
    }
}

} // namespace

RegistryDatabase::RegistryDatabase(QString path, QString autostartFolder)
    : m_path(std::move(path)), m_autostartFolder(std::move(autostartFolder)), m_state(std::make_shared<State>())
{}

QString RegistryDatabase::configHome()
{
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative path is ignored, as it would depend on the folder the program was started from.
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return QDir::cleanPath(configured);
    return QDir::homePath() + QStringLiteral("/.config");
}

QString RegistryDatabase::defaultPath()
{
    return configHome() + QStringLiteral("/Parlavox/registry.sqlite3");
}

QString RegistryDatabase::defaultAutostartFolder()
{
    return configHome() + QStringLiteral("/autostart");
}

bool RegistryDatabase::isReadOnly() const
{
    // The flag is known only after an open, so one is made here if none has verified the file yet,
    // and its errors reach the caller.
    if (!m_state->verified && !m_bound)
        openConnection();
    return m_state->readOnly;
}

bool RegistryDatabase::skipWrite(const QString& what) const
{
    // The callback is tested first, so without one no connection is opened and the caller goes on
    // with its write. True means the write has been reported and is to be dropped.
    if (!m_state->skippedWrite || !isReadOnly())
        return false;
    m_state->skippedWrite(what);
    return true;
}

QString RegistryDatabase::takeRecoveryNotice() const
{
    QString notice;
    // The swap leaves the stored notice empty, so each one is given out once.
    std::swap(notice, m_state->notice);
    return notice;
}

void RegistryDatabase::prepareFile() const
{
    makeFolders(QFileInfo(m_path).absolutePath());
    // Created here rather than by SQLite so that it is private from the first byte;
    // SQLite gives its journal the same mode.
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    // With O_EXCL only a new file is opened here; an existing one gives EEXIST and keeps its
    // contents and mode. The new file has no bytes, which SQLite takes as an empty database.
    if (fd >= 0)
        ::close(fd);
    else if (errno != EEXIST)
        throw RegistryStorageError(
            QStringLiteral("Cannot create %1: %2").arg(m_path, QString::fromLocal8Bit(strerror(errno))));
}

// The order matters: the last query can only be prepared once the first has shown that
// registry_keys exists.
bool RegistryDatabase::schemaComplete(RegistryConnection& connection) const
{
    // Read only: a file that is already in order is not written at every start,
    // which would cost a journal and its syncs.
    return connection.scalar("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                             "('registry_keys', 'registry_values')") == 2 &&
           connection.scalar("PRAGMA application_id") == kApplicationId &&
           connection.scalar("SELECT count(*) FROM registry_keys WHERE parent = 0 AND folded = '' AND root IN (?, ?)",
                             {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER}) == 2;
}

void RegistryDatabase::createSchema(RegistryConnection& connection) const
{
    // Takes the write lock before looking, so two programs starting together cannot both find the
    // file empty. The second waits, then finds the tables and adds nothing. If something throws
    // before COMMIT, openConnection drops the connection and closing it rolls the transaction
    // back.
    connection.exec("BEGIN IMMEDIATE");
    // This counts every object in the file, so 0 means an empty database, which may be taken over
    // whatever its application id.
    const qint64 tables = connection.scalar("SELECT count(*) FROM sqlite_master");
    const qint64 applicationId = connection.scalar("PRAGMA application_id");
    if (tables > 0 && applicationId != kApplicationId)
        throw RegistryStorageError(QStringLiteral("%1 is a database of another program").arg(m_path), SQLITE_NOTADB);
    for (const char* statement : kSchema)
        connection.exec(statement);
    static_assert(kApplicationId == 1347835986);
    connection.exec("PRAGMA application_id = 1347835986");
    // The unique constraint makes OR IGNORE pass over a root row that is already there.
    for (const qint32 root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER})
        connection.exec("INSERT OR IGNORE INTO registry_keys (root, parent, name, folded) VALUES (?, 0, '', '')",
                        {root});
    connection.exec("COMMIT");
}

std::shared_ptr<RegistryConnection> RegistryDatabase::openConnection(ConnectionUse use) const
{
    // Opening a connection and preparing its statements costs far more than a call
    // itself, so one connection serves call after call while its file stays in place
    // (a file moved aside or replaced gets a connection of its own).
    struct stat file {};
    const bool fileThere = ::stat(QFile::encodeName(m_path).constData(), &file) == 0;
    std::shared_ptr<RegistryConnection>& kept = m_state->kept;
    // A use count of 1 means that only the state holds the connection. While a caller still has
    // it, another call gets a new one, so the two do not share a transaction. Device and inode
    // tell whether the path still leads to the file that was opened.
    if (use == ConnectionUse::Call && kept && kept.use_count() == 1 && kept->isOpen() && fileThere &&
        quint64(file.st_dev) == m_state->keptDevice && quint64(file.st_ino) == m_state->keptInode)
        return kept;
    // There are at most two rounds: damage in the first moves the file aside, and any error in the
    // second goes to the caller.
    for (int attempt = 0;; ++attempt) {
        try {
            prepareFile();
            auto connection = std::make_shared<RegistryConnection>(m_path);
            connection->exec("PRAGMA foreign_keys = ON");
            // The check reads through the whole file, so it is done once and again only after
            // setAside clears the flag. A sound file gives the single row ok; otherwise the first
            // two lines of the report go into the message.
            if (!m_state->verified) {
                RegistryConnection::Statement check(*connection, "PRAGMA quick_check");
                if (check.step() && check.text(0) != QLatin1String("ok"))
                    throw RegistryStorageError(QStringLiteral("%1 is damaged: %2")
                                                   .arg(m_path, check.text(0)
                                                                    .section(QLatin1Char('\n'), 0, 1)
                                                                    .replace(QLatin1Char('\n'), QLatin1String("; "))),
                                               SQLITE_CORRUPT);
            }
            m_state->readOnly = connection->isReadOnly();
            const bool hasSchema =
                connection->scalar("SELECT count(*) FROM sqlite_master WHERE name = 'registry_values'") > 0;
            if (m_state->readOnly) {
                // Read as it is; nothing can be added to it.
                if (!hasSchema || connection->scalar("PRAGMA application_id") != kApplicationId)
                    throw RegistryStorageError(
                        QStringLiteral("%1 can only be read and holds no settings of this program").arg(m_path),
                        SQLITE_READONLY);
            } else if (!hasSchema || (!m_state->verified && !schemaComplete(*connection))) {
                createSchema(*connection);
            }
            m_state->verified = true;
            // The file is looked up again because prepareFile may have created it after the first
            // stat. If that fails, the connection still serves this caller but is not kept.
            if (use == ConnectionUse::Call && ::stat(QFile::encodeName(m_path).constData(), &file) == 0) {
                kept = connection;
                m_state->keptDevice = quint64(file.st_dev);
                m_state->keptInode = quint64(file.st_ino);
            }
            return connection;
        } catch (const RegistryStorageError& error) {
            // The connection made in the try block is already closed here, so the file can be
            // moved.
            if (!error.isDamage() || attempt > 0)
                throw;
            setAside(error.message());
        }
    }
}

void RegistryDatabase::setAside(const QString& reason) const
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = m_path + QStringLiteral(".damaged-") + stamp;
    // A second damaged file within the same second gets -2 at the end, a third -3, so that none
    // replaces an earlier one.
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = m_path + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    // The database goes first; if it cannot be moved, the side files stay beside it and the error
    // leaves openConnection.
    if (!QFile::rename(m_path, aside))
        throw RegistryStorageError(QStringLiteral("%1 is damaged and cannot be moved aside (%2)").arg(m_path, reason));
    // A journal left beside the damaged file belongs to it, not to the new one.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        // Left in place, an old journal could be played back into the new database of the same
        // name. It takes the suffix after the new name, so the set still belongs together.
        const QString side = m_path + QLatin1String(suffix);
        if (QFileInfo::exists(side))
            QFile::rename(side, aside + QLatin1String(suffix));
    }
    // The next round then checks the new file in full and cannot be given the connection to the
    // old one.
    m_state->verified = false;
    m_state->kept.reset();
    std::fprintf(stderr,
                 "parlavox: the registry database %s is damaged (%s); it was moved to %s and a new one started\n",
                 qPrintable(m_path), qPrintable(reason), qPrintable(aside));
    m_state->notice = QStringLiteral("The settings file %1 was damaged and could not be read. It has been kept as %2, "
                                     "and the settings start afresh with their defaults.")
                          .arg(QDir::toNativeSeparators(m_path), QDir::toNativeSeparators(aside));
}

} // namespace parlavox
