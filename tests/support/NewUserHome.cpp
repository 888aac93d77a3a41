/*
 * Makes the folders of one throwaway user and derives each path from m_root, which deletes the
 * tree with the object, so a NewUserHome must outlive the programs run in it. environment() turns
 * the test's own variables into those of that user, and applyToThisProcess() carries part of them
 * over into the running process.
 */
#include "NewUserHome.h"

#include <QDir>
#include <QFile>

namespace parlavox::test {

NewUserHome::NewUserHome()
{
    // The data and configuration folders are not made here, so the program meets a home without
    // them.
    for (const char* folder : {"home", "run", "wav"})
        QDir(m_root.path()).mkpath(QLatin1String(folder));
    // Access for the owner alone (0700) is what the XDG base directory rules ask of
    // XDG_RUNTIME_DIR.
    QFile::setPermissions(runtimeFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QString NewUserHome::home() const
{
    return m_root.filePath(QStringLiteral("home"));
}

QString NewUserHome::runtimeFolder() const
{
    return m_root.filePath(QStringLiteral("run"));
}

QString NewUserHome::wavFolder() const
{
    return m_root.filePath(QStringLiteral("wav"));
}

QString NewUserHome::dataFolder() const
{
    return home() + QStringLiteral("/Documents/Parlavox");
}

QString NewUserHome::configFolder() const
{
    return home() + QStringLiteral("/.config");
}

QString NewUserHome::socketPath() const
{
    return runtimeFolder() + QStringLiteral("/parlavox-sim.sock");
}

QString NewUserHome::binary(const QString& name)
{
    return QStringLiteral(PARLAVOX_BINARY_DIR "/bin/") + name;
}

QString NewUserHome::spokenList() const
{
    QFile file(wavFolder() + QStringLiteral("/spoken.tsv"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QProcessEnvironment NewUserHome::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
    // Values from the developer's own session would otherwise leak in: XDG_CONFIG_HOME, for
    // example, would lead away from the .config folder in this home.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR", "PARLAVOX_SIM_SOCKET", "PARLAVOX_SIM_STATE",
                             "PARLAVOX_DEVELOPMENT", "PARLAVOX_MSGBOX_ANSWER", "PARLAVOX_SPEECH", "LANGUAGE"})
        environment.remove(QLatin1String(name));
    // The first start takes its language from the locale: a new user's desktop is in English
    // unless a test says otherwise.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // LC_ALL outranks LANG, so a test that wants another language has to change LC_ALL.
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("PARLAVOX_MESSENGER"), QStringLiteral("sim"));
    environment.insert(QStringLiteral("PARLAVOX_AUDIO"), QStringLiteral("wav:") + wavFolder());
    environment.insert(QStringLiteral("PARLAVOX_MSGBOX"), QStringLiteral("auto"));
    environment.insert(QStringLiteral("PARLAVOX_DATA_DIR"), QStringLiteral(PARLAVOX_BINARY_DIR "/data"));
    // A platform set by the caller is kept, so a test can also run on a real display.
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

// Touches only the variables named in the two lists, so locale and QT_QPA_PLATFORM stay as the
// process has them. A variable added to environment() must be added here too. The old values are
// not restored.
void NewUserHome::applyToThisProcess() const
{
    const QProcessEnvironment wanted = environment();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR", "PARLAVOX_SIM_SOCKET", "PARLAVOX_SIM_STATE",
                             "PARLAVOX_DEVELOPMENT", "PARLAVOX_MSGBOX_ANSWER", "PARLAVOX_SPEECH"})
        qunsetenv(name);
    for (const char* name :
         {"HOME", "XDG_RUNTIME_DIR", "PARLAVOX_MESSENGER", "PARLAVOX_AUDIO", "PARLAVOX_MSGBOX", "PARLAVOX_DATA_DIR"})
        qputenv(name, wanted.value(QLatin1String(name)).toUtf8());
}

} // namespace parlavox::test
