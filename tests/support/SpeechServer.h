#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace parlavox::test {

// A private speech-dispatcher for one test, configured from tests/speechd: the espeak-ng
// module, audio to the test's private PulseAudio (run the test under with-pulse.sh), every
// client line logged (LogLevel 5), its socket in a runtime folder of its own. It can be killed
// and started again on the same socket.
class SpeechServer
{
public:
    SpeechServer();
    ~SpeechServer();

    // Starts it and waits until its socket takes connections.
    bool start(int timeoutMs = 15000);
    // SIGKILL, as a crash would end it; waits until it is gone.
    void kill();
    bool isRunning() const;

    // For SPEECHD_ADDRESS: "unix_socket:PATH".
    QString address() const;
    // The log of the server started last.
    QString log() const;
    // Waits until the log holds the text.
    bool waitForLog(const QString& text, int timeoutMs = 15000) const;
    // How often the log holds the text.
    int countInLog(const QString& text) const;
    // The texts the server queued at the priority (2 message, 3 text), in order, as the clients
    // meant them: SSML tags taken off and its escapes undone.
    QStringList queuedTexts(int priority) const;
    // Waits until a text was queued at the priority.
    bool waitForQueued(const QString& text, int priority, int timeoutMs = 15000) const;

private:
    QString socketPath() const;

    QTemporaryDir m_root;
    QProcess m_process;
    int m_starts = 0;
};

// Whether speech-dispatcher and the python client (python3-speechd) are installed.
bool speechServiceInstalled();

} // namespace parlavox::test
