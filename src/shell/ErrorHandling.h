#pragma once

#include <QString>
#include <functional>
#include <vector>

namespace parlavox {

class DebugLog;
class MessageBoxes;
class ProgramError;

// The common error report: logs the error, shows it, and ends the program
// with a non-zero exit status. Before the end the owner's save runs (the
// session's contacts and settings, as a close saves them), with descriptors
// kept in reserve for it since the start: an error may well be that the
// process has none left.
class ErrorHandling
{
public:
    using Action = std::function<void()>;
    // Descriptors kept for the save before the end.
    static constexpr int ReservedDescriptors = 4;

    // closeStatusWindow closes the status window; exitProgram ends the process
    // (tests replace it to observe the report).
    ErrorHandling(const DebugLog& log, MessageBoxes& boxes, Action closeStatusWindow,
                  std::function<void(int)> exitProgram = {});
    ~ErrorHandling();
    ErrorHandling(const ErrorHandling&) = delete;
    ErrorHandling& operator=(const ErrorHandling&) = delete;

    // What runs once before a report ends the program, after its debug-log line
    // and before its box; its own failures are ignored. It decides itself whether
    // there is anything to save (not during start-up, not after a close).
    void setSaveBeforeEnd(Action save) { m_saveBeforeEnd = std::move(save); }

    void ErrorHandler(const QString& module, const QString& procedure, qint32 number, const QString& description,
                      const QString& source);

    // Reports an error under the procedure where it arose when it names one,
    // else under the given module and procedure.
    void report(const QString& module, const QString& procedure, const ProgramError& error);
    // Ends the program after a failure that has been told already: one debug-log
    // line, no message box, exit status 1.
    void EndProgram(const QString& module, const QString& procedure, const QString& reason);

    // Runs a handler's body; any error it throws is reported as report() does.
    void guard(const QString& module, const QString& procedure, const Action& body);

    // The message box text of a report.
    static QString messageText(const QString& module, const QString& procedure, qint32 number,
                               const QString& description);
    static QString title();

private:
    // Runs the save once, with the reserved descriptors given back for it.
    void saveBeforeEnd();

    const DebugLog& m_log;
    MessageBoxes& m_boxes;
    Action m_closeStatusWindow;
    std::function<void(int)> m_exit;
    Action m_saveBeforeEnd;
    std::vector<int> m_reserve;
    bool m_saved = false;
};

} // namespace parlavox
