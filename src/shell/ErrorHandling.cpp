/*
 * Ends the program after an error: logs it, saves the settings, shows a message box and exits with
 * status 1. guard() runs a body and sends a ProgramEnd to EndProgram, which shows no box, and
 * other errors to ErrorHandler, directly or through report(). Both ways share saveBeforeEnd(),
 * whose m_saved flag lets the save run a single time. Exceptions thrown while reporting are
 * caught, so that the exit is still reached.
 */
#include "shell/ErrorHandling.h"

#include "core/ProgramError.h"
#include "core/TextNumbers.h"
#include "core/Version.h"
#include "logging/DebugLog.h"
#include "platform/MessageBoxes.h"

#include <cstdio>
#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace parlavox {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

[[noreturn]] void endProcess(int status)
{
    // _exit runs no destructors or atexit handlers and leaves stdio buffers unwritten, so they are
    // flushed first.
    std::fflush(nullptr);
    ::_exit(status);
}

} // namespace

ErrorHandling::ErrorHandling(const DebugLog& log, MessageBoxes& boxes, Action closeStatusWindow,
                             std::function<void(int)> exitProgram)
    : m_log(log), m_boxes(boxes), m_closeStatusWindow(std::move(closeStatusWindow)),
      m_exit(exitProgram ? std::move(exitProgram) : std::function<void(int)>(&endProcess))
{
    // Held open for saveBeforeEnd() to release: a process that has run out of descriptors could
    // otherwise not open the files a save needs. A failed open only makes the reserve smaller.
    for (int i = 0; i < ReservedDescriptors; ++i) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
            m_reserve.push_back(fd);
    }
}

ErrorHandling::~ErrorHandling()
{
    for (const int fd : m_reserve)
        ::close(fd);
}

void ErrorHandling::saveBeforeEnd()
{
    if (m_saved || !m_saveBeforeEnd)
        return;
    // Set before the call, so an error inside the save that leads back here does not start it
    // again.
    m_saved = true;
    for (const int fd : m_reserve)
        ::close(fd);
    // Emptied so the destructor does not close these numbers again, which may by then belong to
    // other files.
    m_reserve.clear();
    try {
        m_saveBeforeEnd();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "parlavox: the settings could not be saved before the end: %s\n", error.what());
    } catch (...) {
    }
}

QString ErrorHandling::messageText(const QString& module, const QString& procedure, qint32 number,
                                   const QString& description)
{
    return QStringLiteral("Error (") + QString::number(number) + QStringLiteral(") : ") + description + kCrLf + kCrLf +
           QStringLiteral("Module: ") + module + kCrLf + QStringLiteral("Procedure: ") + procedure + kCrLf + kCrLf;
}

QString ErrorHandling::title()
{
    return QStringLiteral("Unexpected Error! Version: ") + versionNumberText();
}

void ErrorHandling::ErrorHandler(const QString& module, const QString& procedure, qint32 number,
                                 const QString& description, const QString& source)
{
    try {
        if (m_closeStatusWindow)
            m_closeStatusWindow();
        const QString text = messageText(module, procedure, number, description);
        // Logged before the box is shown, so the line is there even when the
        // program is stopped while the box is open. A log that cannot be
        // written (its folder is what failed, or the disk is full) must not
        // hide the report itself.
        try {
            m_log.DebugWrite(QStringLiteral("ERROR in ") + module + QStringLiteral(", ") + procedure,
                             QStringLiteral("Line : ") + signBlank(number) + QStringLiteral(", Error : ") +
                                 description + QStringLiteral(", Source: ") + source);
        } catch (const ProgramError& logError) {
            std::fprintf(stderr, "parlavox: %s\n", qPrintable(logError.description()));
        }
        // Saved before the box: the program may be ended while the box is open.
        saveBeforeEnd();
        // Closed again, because the save may have opened it.
        if (m_closeStatusWindow)
            m_closeStatusWindow();
        // The CR LF pairs become blanks for stderr; the copy leaves them in place for the box.
        std::fprintf(stderr, "parlavox: %s\n", qPrintable(QString(text).replace(kCrLf, QStringLiteral(" ")).trimmed()));
        m_boxes.show(text, 16, title());
    } catch (const ProgramError& inner) {
        // A failure while reporting gets this shorter report, and whatever it throws in turn is
        // dropped.
        try {
            if (m_closeStatusWindow)
                m_closeStatusWindow();
            std::fprintf(stderr, "parlavox: Error in ErrorHandler\n");
            m_boxes.show(QStringLiteral("Error in ErrorHandler"), 16, {});
            m_log.DebugWrite(QStringLiteral("Errorhandler"),
                             QStringLiteral("Error in errorhandler") + signBlank(inner.number()));
        } catch (...) {
        }
    } catch (...) {
    }
    // Does nothing when the save above already ran; it matters when an exception came before it.
    saveBeforeEnd();
    m_exit(1);
}

void ErrorHandling::report(const QString& module, const QString& procedure, const ProgramError& error)
{
    // An error that names its own module keeps it, with its procedure, over the caller's names.
    if (error.module().isEmpty())
        ErrorHandler(module, procedure, error.number(), error.description(), error.source());
    else
        ErrorHandler(error.module(), error.procedure(), error.number(), error.description(), error.source());
}

void ErrorHandling::EndProgram(const QString& module, const QString& procedure, const QString& reason)
{
    try {
        if (m_closeStatusWindow)
            m_closeStatusWindow();
        m_log.DebugWrite(module + QStringLiteral(", ") + procedure, QStringLiteral("Ending: ") + reason);
    } catch (...) {
    }
    saveBeforeEnd();
    std::fprintf(stderr, "parlavox: %s\n", qPrintable(reason));
    m_exit(1);
}

void ErrorHandling::guard(const QString& module, const QString& procedure, const Action& body)
{
    try {
        body();
    } catch (const ProgramEnd& end) {
        EndProgram(module, procedure, end.reason());
    } catch (const ProgramError& error) {
        report(module, procedure, error);
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, its base class, which would otherwise report it as
        // number 5.
        ErrorHandler(module, procedure, 7, QStringLiteral("Out of memory"), QString());
    } catch (const std::exception& error) {
        ErrorHandler(module, procedure, 5, QString::fromLocal8Bit(error.what()), QString());
    }
}

} // namespace parlavox
