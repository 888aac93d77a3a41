#pragma once

#include <QString>
#include <memory>

namespace parlavox {

class AutostartChanges;
class RegistryConnection;

// Names the registry database file (and the autostart folder that stands in
// for the per-user start-up list). Cheap to copy; copies share the recovery
// notice. A handle taken from a RegistryTransaction works inside that
// transaction instead of opening its own connection.
class RegistryDatabase
{
public:
    explicit RegistryDatabase(QString path = RegistryDatabase::defaultPath(),
                              QString autostartFolder = RegistryDatabase::defaultAutostartFolder());

    // $XDG_CONFIG_HOME, or ~/.config when it is unset or not absolute.
    static QString configHome();
    // configHome()/Parlavox/registry.sqlite3
    static QString defaultPath();
    // configHome()/autostart
    static QString defaultAutostartFolder();

    const QString& path() const { return m_path; }
    const QString& autostartFolder() const { return m_autostartFolder; }
    bool isBoundToTransaction() const { return m_bound != nullptr; }

    // The user-facing text about a damaged file that was moved aside, once;
    // empty when there is nothing to tell.
    QString takeRecoveryNotice() const;

private:
    friend class RegistryStorage;
    friend class RegistryTransaction;

    struct State
    {
        QString notice;
        bool verified = false;
    };

    // A connection whose schema is checked; a damaged file is moved aside first.
    std::shared_ptr<RegistryConnection> openConnection() const;
    // Moves the damaged file (and its journal) aside and tells about it.
    void setAside(const QString& reason) const;
    void prepareFile() const;
    void createSchema(RegistryConnection& connection) const;

    QString m_path;
    QString m_autostartFolder;
    std::shared_ptr<State> m_state;
    std::shared_ptr<RegistryConnection> m_bound;
    std::shared_ptr<AutostartChanges> m_startupChanges; // with m_bound: held until the commit
};

} // namespace parlavox
