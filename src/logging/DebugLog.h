#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <type_traits>

namespace parlavox {

// Dated name of a daily log: folder + YYYYMMDD.log for the day `daysBack` days before now.
QString MakeDatedFile(const QString& folder, qint16 daysBack, const QDateTime& now);

// One line of a log: date, time and message, separated by blanks; line breaks
// and other control characters of the message are written as escapes (\r, \n, \xNN).
QString logLine(const QDateTime& when, const QString& message);

class ProgramError;

// Marks the error of a log line that cannot be written as raised in the log
// writer (modFunctions / DebugWrite), for the debug and the conversation log.
ProgramError& raisedInLogWriter(ProgramError& error);

// Appends one line to a daily log file, created readable by its owner only.
// Throws ProgramError when the line cannot be written.
void appendLogLine(const QString& path, const QString& line);

// The debug trace: one file a day in <data folder>/DebugLogs. The day's file
// stays open while the day lasts and is opened again at midnight, after a
// failed write, when it was deleted (looked at every line) or moved away
// (looked at once a second of the clock); each line goes out in one write, so a line logged is in the
// file even when the process is killed right after. With the flag off a call
// costs one test. Copies share the open file.
class DebugLog
{
public:
    using Clock = std::function<QDateTime()>;

    // Without a clock the system's local time is used, to the second (read
    // from the time zone once a second rather than once a line).
    explicit DebugLog(QString dataFolder, Clock clock = {});

    bool enabled() const { return m_enabled; }
    // Turning the log off closes the day's file.
    void setEnabled(bool enabled);

    // Writes "procedure text". Lines of the procedure "P_MessengerObject" are dropped.
    // Throws ProgramError, raised in modFunctions / DebugWrite, when the line cannot be written.
    void DebugWrite(const QString& procedure, const QString& text) const;
    // The same with the text made only when the log is on, for lines that copy a
    // message's text on the way of every message: DebugWrite(proc, [&] { return ...; }).
    template <typename MakeText, typename = std::enable_if_t<std::is_invocable_r_v<QString, MakeText&>>>
    void DebugWrite(const QString& procedure, MakeText&& makeText) const
    {
        if (m_enabled)
            DebugWrite(procedure, QString(makeText()));
    }

    // Appends "Debug is set on" to the marker file MkDebug.Tmp in the data folder.
    void writeDebugMarker() const;

    QString folder() const { return m_dataFolder + QStringLiteral("/DebugLogs/"); }
    QString dataFolder() const { return m_dataFolder; }
    QDateTime now() const;

private:
    class OpenFile;

    QString m_dataFolder;
    Clock m_clock;
    bool m_enabled = true;
    std::shared_ptr<OpenFile> m_file;
};

} // namespace parlavox
