#pragma once

#include "NewUserHome.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace parlavox::test {

// Runs the real program as a new user would, in a temporary home of its own:
// offscreen (or on the test's display), on the simulated client, speech into a
// WAV folder, message boxes answered automatically. Observes it through the
// debug log, the spoken-text list, the simulated client and the registry tool.
class ProgramRunner
{
public:
    // The environment starts with PARLAVOX_MESSENGER=sim, PARLAVOX_AUDIO=wav:<wav>,
    // PARLAVOX_MSGBOX=auto and QT_QPA_PLATFORM as the test has it.
    ProgramRunner();
    ~ProgramRunner();

    QProcessEnvironment& environment() { return m_environment; }
    // Arguments of the next start; "/DEBUG" by default, so that the debug log is written.
    void setArguments(const QStringList& arguments) { m_arguments = arguments; }

    // Starts the program; false when it could not be started.
    bool start();
    // Waits until the debug log holds "Startup - Completed" (needs the debug log on).
    bool waitForStartup(int timeoutMs = 30000);
    // Waits until the program has ended; its exit code, or -1 on a time-out or a crash.
    int waitForExit(int timeoutMs = 30000);
    // SIGTERM, then the exit code (as waitForExit).
    int terminate(int timeoutMs = 30000);
    void kill();
    bool isRunning() const;
    QString standardError();

    // Runs a second parlavox with this home and these arguments (an action, --help...);
    // its exit code, with its standard output and error when asked.
    int command(const QStringList& arguments, QString* output = nullptr, QString* error = nullptr) const;
    // Runs parlavox-sim against this program's socket; returns its exit code.
    int sim(const QStringList& arguments, QString* output = nullptr) const;
    // Runs parlavox-reg with this home; returns its standard output.
    QString reg(const QStringList& arguments, int* exitCode = nullptr) const;
    // One registry value as the program stored it (REG_SZ text or DWORD in decimal), empty when missing.
    QString registryValue(const QString& key, const QString& name) const;

    // The texts handed to the engine, in order (spoken.tsv's last column).
    QStringList spokenTexts() const;
    // The voice descriptions of the spoken texts, in order.
    QStringList spokenVoices() const;
    // Waits until at least `count` texts were spoken.
    bool waitForSpoken(int count, int timeoutMs = 20000) const;
    // The debug log's messages ("Procedure text") of every day, without date and time.
    QStringList debugLog() const;
    // Waits until a debug-log message contains the text.
    bool waitForLog(const QString& text, int timeoutMs = 20000) const;

    QString home() const { return m_home.home(); }
    QString dataFolder() const { return m_home.dataFolder(); } // $HOME/Documents/Parlavox
    QString wavFolder() const { return m_home.wavFolder(); }
    QString socketPath() const { return m_home.socketPath(); }
    QString configFolder() const { return m_home.configFolder(); } // $HOME/.config

    static QString binary(const QString& name) { return NewUserHome::binary(name); } // build/bin/<name>

private:
    NewUserHome m_home;
    QProcessEnvironment m_environment;
    QStringList m_arguments{QStringLiteral("/DEBUG")};
    QProcess m_process;
    QString m_stderr;
};

} // namespace parlavox::test
