/*
 * Runs a private speech-dispatcher in a temporary folder, so a test can send it texts and then
 * read back what reached it. start() replaces a running server and returns true once the new one
 * accepts a connection on its socket. The log queries read the log file of the latest start, and
 * the waiting ones read it again until the text appears or the time is up. After a restart,
 * earlier messages are therefore no longer found.
 */
#include "SpeechServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QtTest>

namespace parlavox::test {

namespace {
const QString kConfiguration = QStringLiteral(PARLAVOX_SOURCE_DIR "/tests/speechd");
}

SpeechServer::SpeechServer()
{
    QFile::setPermissions(m_root.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

SpeechServer::~SpeechServer()
{
    kill();
}

QString SpeechServer::socketPath() const
{
    return m_root.filePath(QStringLiteral("runtime/speech-dispatcher/speechd.sock"));
}

QString SpeechServer::address() const
{
    return QStringLiteral("unix_socket:") + socketPath();
}

bool SpeechServer::start(int timeoutMs)
{
    kill();
    // Numbers the log folder and the pid file, so a restart writes to a log of its own.
    ++m_starts;
    const QString runtime = m_root.filePath(QStringLiteral("runtime"));
    const QString logs = m_root.filePath(QStringLiteral("log%1").arg(m_starts));
    QDir().mkpath(runtime);
    QDir().mkpath(logs);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::remove(socketPath()); // left by a killed server
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    // -s keeps the server in the foreground, so m_process is the server itself and kill() reaches
    // it; -t 0 stops it from ending by itself when no client is connected.
    m_process.start(QStringLiteral("speech-dispatcher"),
                    {QStringLiteral("-s"), QStringLiteral("-t"), QStringLiteral("0"), QStringLiteral("-C"),
                     kConfiguration, QStringLiteral("-L"), logs, QStringLiteral("-P"),
                     m_root.filePath(QStringLiteral("speechd%1.pid").arg(m_starts))});
    if (!m_process.waitForStarted(timeoutMs))
        return false;
    // A server that has ended also stops the wait, so a failed start is reported early; the state
    // check after the wait turns that case into false.
    return QTest::qWaitFor(
               [this] {
                   if (m_process.state() != QProcess::Running)
                       return true;
                   QLocalSocket probe;
                   probe.connectToServer(socketPath());
                   return probe.waitForConnected(200);
               },
               timeoutMs) &&
           m_process.state() == QProcess::Running;
}

void SpeechServer::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    // Waits for the end, so that start() can use m_process again.
    m_process.waitForFinished(10000);
}

bool SpeechServer::isRunning() const
{
    return m_process.state() == QProcess::Running;
}

QString SpeechServer::log() const
{
    QFile file(m_root.filePath(QStringLiteral("log%1/speech-dispatcher.log").arg(m_starts)));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

bool SpeechServer::waitForLog(const QString& text, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return log().contains(text); }, timeoutMs);
}

int SpeechServer::countInLog(const QString& text) const
{
    return int(log().count(text));
}

// Gives the texts in log order. The pattern runs to the last bar before the priority, so a text
// with a bar in it stays whole.
QStringList SpeechServer::queuedTexts(int priority) const
{
    static const QRegularExpression queued(QStringLiteral("Queueing message \\|(.*)\\| with priority (\\d)"));
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QStringList texts;
    for (auto match = queued.globalMatch(log()); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        if (found.captured(2).toInt() != priority)
            continue;
        QString text = found.captured(1);
        if (text.startsWith(QLatin1String("<speak>"))) {
            text.remove(tag);
            // The ampersand is decoded last, so a literal &lt; that was sent as &amp;lt; comes
            // back as &lt; and not as a bracket. Tags are removed before this, so decoded brackets
            // are not taken for tags.
            text.replace(QLatin1String("&lt;"), QLatin1String("<"))
                .replace(QLatin1String("&gt;"), QLatin1String(">"))
                .replace(QLatin1String("&amp;"), QLatin1String("&"));
        }
        texts.append(text);
    }
    return texts;
}

bool SpeechServer::waitForQueued(const QString& text, int priority, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return queuedTexts(priority).contains(text); }, timeoutMs);
}

// Needs both the program and the Python client module, the latter at Debian's path, so a module
// installed elsewhere counts as missing.
bool speechServiceInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("speech-dispatcher")).isEmpty() &&
           QFileInfo::exists(QStringLiteral("/usr/lib/python3/dist-packages/speechd/__init__.py"));
}

} // namespace parlavox::test
