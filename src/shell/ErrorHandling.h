#pragma once

#include <QString>
#include <functional>

namespace parlavox {

class DebugLog;
class MessageBoxes;
class ProgramError;

// The common error report: logs the error, shows it, and ends the program
// with a non-zero exit status.
class ErrorHandling
{
public:
    using Action = std::function<void()>;
    // closeStatusWindow closes the status window; exitProgram ends the process
    // (tests replace it to observe the report).
    ErrorHandling(const DebugLog& log, MessageBoxes& boxes, Action closeStatusWindow,
                  std::function<void(int)> exitProgram = {});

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
    const DebugLog& m_log;
    MessageBoxes& m_boxes;
    Action m_closeStatusWindow;
    std::function<void(int)> m_exit;
};

} // namespace parlavox
