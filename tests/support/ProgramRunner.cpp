/*
 * Drives parlavox as a separate process and observes it from outside, through the files, socket
 * and settings under m_home. After start(), the waiting methods poll the debug log or spoken.tsv,
 * and waitForExit() or terminate() ends the run with an exit code. command(), sim() and reg()
 * start further processes with the same environment, so they work on the same home.
 */
#include "ProgramRunner.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <csignal>

namespace parlavox::test {

namespace {

// A file that is not there yet reads as empty, so the polling methods simply find no lines and try
// again.
QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

template <typename Condition> bool pollUntil(int timeoutMs, Condition condition)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (condition())
            return true;
        QThread::msleep(20);
    }
    // One last look after the deadline catches a condition that came true during the final sleep,
    // and gives a time-out of 0 one check.
    return condition();
}

// spoken.tsv escapes tabs, line breaks and backslashes.
QString unescapeField(const QString& field)
{
    QString text;
    for (qsizetype i = 0; i < field.size(); ++i) {
        // Takes the escape and its character together, from left to right, so an escaped backslash
        // followed by t stays a backslash and a t; replacing one escape after the other over the
        // whole text could make a tab of it. A single backslash at the end is kept.
        if (field[i] == QLatin1Char('\\') && i + 1 < field.size()) {
            const QChar next = field[++i];
            text.append(next == QLatin1Char('t')   ? QChar('\t')
                        : next == QLatin1Char('n') ? QChar('\n')
                        : next == QLatin1Char('r') ? QChar('\r')
                                                   : next);
        } else {
            text.append(field[i]);
        }
    }
    return text;
}

QList<QStringList> spokenRows(const QString& wavFolder)
{
    QList<QStringList> rows;
    const QString content = readAll(wavFolder + QStringLiteral("/spoken.tsv"));
    for (const QString& line : content.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        // Callers use field 1 and the fields from 4 on. A shorter line, such as one read while it
        // is still being written, is left out.
        if (fields.size() >= 5)
            rows.append(fields);
    }
    return rows;
}

} // namespace

// m_home is declared before m_environment and so exists when its environment is read; keep that
// order.
ProgramRunner::ProgramRunner() : m_environment(m_home.environment())
{
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
}

ProgramRunner::~ProgramRunner()
{
    // The program must be gone before m_home removes the folders it works in.
    if (isRunning()) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool ProgramRunner::start()
{
    m_stderr.clear();
    // Set anew at each start, so changes made through environment() take effect from the next
    // start.
    m_process.setProcessEnvironment(m_environment);
    m_process.start(NewUserHome::binary(QStringLiteral("parlavox")), m_arguments);
    return m_process.waitForStarted(10000);
}

bool ProgramRunner::isRunning() const
{
    return m_process.state() != QProcess::NotRunning;
}

bool ProgramRunner::waitForStartup(int timeoutMs)
{
    return waitForLog(QStringLiteral("Form_Load Startup - Completed"), timeoutMs);
}

int ProgramRunner::waitForExit(int timeoutMs)
{
    if (isRunning() && !m_process.waitForFinished(timeoutMs))
        return -1;
    // Called for its side effect: it moves what is left in the pipe into m_stderr.
    standardError();
    // After a crash the exit code means nothing, so -1 stands for it.
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

int ProgramRunner::terminate(int timeoutMs)
{
    // processId() is 0 when nothing runs, and signalling process 0 would hit the test's own
    // process group.
    if (isRunning())
        ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
    return waitForExit(timeoutMs);
}

void ProgramRunner::kill()
{
    if (isRunning()) {
        // The program cannot catch this signal, so it gets no chance to save or tidy up, unlike
        // with terminate().
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString ProgramRunner::standardError()
{
    // Reading empties the buffer of QProcess, so the pieces are gathered here and each call
    // returns all error output since start().
    m_stderr += QString::fromUtf8(m_process.readAllStandardError());
    return m_stderr;
}

int ProgramRunner::command(const QStringList& arguments, QString* output, QString* error) const
{
    QProcess program;
    program.setProcessEnvironment(m_environment);
    program.start(NewUserHome::binary(QStringLiteral("parlavox")), arguments);
    // Also false when the program could not be started; output and error are then left as they
    // were.
    if (!program.waitForFinished(60000))
        return -1;
    if (output)
        *output = QString::fromUtf8(program.readAllStandardOutput());
    if (error)
        *error = QString::fromUtf8(program.readAllStandardError());
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
}

int ProgramRunner::sim(const QStringList& arguments, QString* output) const
{
    QProcess tool;
    QProcessEnvironment environment = m_environment;
    // environment() removes this variable, so it is added to a copy for the tool alone, and the
    // program's own environment stays without it.
    environment.insert(QStringLiteral("PARLAVOX_SIM_SOCKET"), m_home.socketPath());
    tool.setProcessEnvironment(environment);
    tool.start(NewUserHome::binary(QStringLiteral("parlavox-sim")), arguments);
    if (!tool.waitForFinished(60000))
        return -1;
    if (output)
        *output = QString::fromUtf8(tool.readAllStandardOutput()) + QString::fromUtf8(tool.readAllStandardError());
    return tool.exitCode();
}

QString ProgramRunner::reg(const QStringList& arguments, int* exitCode) const
{
    QProcess tool;
    tool.setProcessEnvironment(m_environment);
    tool.start(NewUserHome::binary(QStringLiteral("parlavox-reg")), arguments);
    tool.waitForFinished(30000);
    if (exitCode)
        *exitCode = tool.exitCode();
    return QString::fromUtf8(tool.readAllStandardOutput());
}

QString ProgramRunner::registryValue(const QString& key, const QString& name) const
{
    int exitCode = 0;
    const QString output = reg({QStringLiteral("query"), key, QStringLiteral("/v"), name}, &exitCode);
    if (exitCode != 0)
        return {};
    // "    NAME    REG_TYPE    DATA"
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        // Trimmed and split at four blanks, "    Speed    REG_DWORD    0x0000000a" gives three
        // parts, and the value returned is "10".
        const QStringList parts = line.trimmed().split(QRegularExpression(QStringLiteral("\\s{4}")));
        if (parts.size() >= 2 && parts[0].compare(name, Qt::CaseInsensitive) == 0) {
            // Data that itself holds four blanks in a row was split too, so the rest is joined
            // again.
            QString data = parts.size() >= 3 ? parts.mid(2).join(QStringLiteral("    ")) : QString();
            // A DWORD goes up to 4294967295, which is too large for an int, hence the 64-bit
            // conversion.
            if (parts[1] == QLatin1String("REG_DWORD") && data.startsWith(QLatin1String("0x")))
                data = QString::number(data.mid(2).toLongLong(nullptr, 16));
            return data;
        }
    }
    return {};
}

QStringList ProgramRunner::spokenTexts() const
{
    QStringList texts;
    // Unescaped only after the split, or a tab inside a spoken text would look like a new column.
    for (const QStringList& row : spokenRows(m_home.wavFolder()))
        texts.append(unescapeField(row.mid(4).join(QLatin1Char('\t'))));
    return texts;
}

QStringList ProgramRunner::spokenVoices() const
{
    QStringList voices;
    for (const QStringList& row : spokenRows(m_home.wavFolder()))
        voices.append(unescapeField(row[1]));
    return voices;
}

bool ProgramRunner::waitForSpoken(int count, int timeoutMs) const
{
    // Counts with >= because more than one text can arrive between two polls.
    return pollUntil(timeoutMs, [&] { return spokenTexts().size() >= count; });
}

// Reads all log files of this home, so messages of an earlier run in it are included.
QStringList ProgramRunner::debugLog() const
{
    QStringList messages;
    QDir folder(m_home.dataFolder() + QStringLiteral("/DebugLogs"));
    for (const QString& name : folder.entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name)) {
        const QString content = readAll(folder.filePath(name));
        for (const QString& line : content.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            messages.append(line.mid(20)); // "YYYY-MM-DD HH:MM:SS "
    }
    return messages;
}

bool ProgramRunner::waitForLog(const QString& text, int timeoutMs) const
{
    // Reads the log afresh at each poll and matches part of a message, so text need not be the
    // whole line.
    return pollUntil(timeoutMs, [&] {
        const QStringList lines = debugLog();
        return std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.contains(text); });
    });
}

} // namespace parlavox::test
