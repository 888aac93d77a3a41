#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace parlavox::test {

// A temporary home of a user who has never run the program: home, runtime and
// WAV folders, and the environment that runs the program there on the
// simulated client with speech into the WAV folder and message boxes answered
// on stderr.
class NewUserHome
{
public:
    NewUserHome();

    // That environment added to the test's own.
    QProcessEnvironment environment() const;
    // Puts that environment into this process, for tests that build the main window in-process.
    void applyToThisProcess() const;

    QString root() const { return m_root.path(); }
    QString home() const;
    QString runtimeFolder() const;
    QString wavFolder() const;
    QString dataFolder() const;   // $HOME/Documents/Parlavox
    QString configFolder() const; // $HOME/.config
    QString socketPath() const;   // the simulated client's socket
    // spoken.tsv of the WAV folder as text (empty while nothing was spoken).
    QString spokenList() const;

    static QString binary(const QString& name); // build/bin/<name>

private:
    QTemporaryDir m_root;
};

} // namespace parlavox::test
