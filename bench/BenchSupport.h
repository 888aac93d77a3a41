#pragma once

// What the benchmarks share: the median of a series of measurements, and a
// throw-away home for the real program on its simulated client.
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <algorithm>
#include <vector>

namespace parlavox::bench {

// The median (the mean of the middle two for an even count); 0 for no values.
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    if (n == 0)
        return 0.0;
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A new user's home and private runtime folder, removed afterwards, and the
// environment that runs the program there on the simulated client with the null
// sink and message boxes answered. Offscreen unless QT_QPA_PLATFORM says otherwise.
class ThrowAwayHome
{
public:
    ThrowAwayHome()
    {
        for (const char* folder : {"home", "run"})
            QDir(m_root.path()).mkpath(QLatin1String(folder));
        QFile::setPermissions(path(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_environment.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("run")));
        m_environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
        m_environment.remove(QStringLiteral("XDG_DOCUMENTS_DIR"));
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_environment.insert(QStringLiteral("PARLAVOX_MESSENGER"), QStringLiteral("sim"));
        m_environment.insert(QStringLiteral("PARLAVOX_SIM_SOCKET"), socketPath());
        m_environment.insert(QStringLiteral("PARLAVOX_AUDIO"), QStringLiteral("null"));
        m_environment.insert(QStringLiteral("PARLAVOX_MSGBOX"), QStringLiteral("auto"));
        m_environment.insert(QStringLiteral("PARLAVOX_SPEECH"), QStringLiteral("espeak"));
    }

    // A path below the home's root ("home/...", "run/...").
    QString path(const QString& relative) const { return m_root.filePath(relative); }
    QString socketPath() const { return path(QStringLiteral("run/sim.sock")); }
    QString dataFolder() const { return path(QStringLiteral("home/Documents/Parlavox")); }
    QProcessEnvironment& environment() { return m_environment; }

private:
    QTemporaryDir m_root;
    QProcessEnvironment m_environment = QProcessEnvironment::systemEnvironment();
};

} // namespace parlavox::bench
