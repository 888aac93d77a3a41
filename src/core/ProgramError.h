#pragma once

#include <QString>
#include <exception>

namespace parlavox {

// An error as the program reports it: a 32-bit number, a description and the
// source that raised it. Procedures throw it; handlers catch it at their edge
// and hand it to the error report.
class ProgramError : public std::exception
{
public:
    ProgramError(qint32 number, QString description, QString source = {});

    qint32 number() const { return m_number; }
    const QString& description() const { return m_description; }
    const QString& source() const { return m_source; }
    const char* what() const noexcept override { return m_what.constData(); }

    // Where the error arose, for a procedure that reports its own errors; the
    // first one set is kept. Empty: the handler that catches it reports it as its own.
    ProgramError& raisedIn(const QString& module, const QString& procedure);
    const QString& module() const { return m_module; }
    const QString& procedure() const { return m_procedure; }

private:
    qint32 m_number;
    QString m_description;
    QString m_source;
    QByteArray m_what;
    QString m_module;
    QString m_procedure;
};

// The end of the program after a failure that has had its own message already
// (a missing or damaged language file): no further report is shown.
class ProgramEnd : public std::exception
{
public:
    explicit ProgramEnd(QString reason) : m_reason(std::move(reason)), m_what(m_reason.toUtf8()) {}
    const QString& reason() const { return m_reason; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_reason;
    QByteArray m_what;
};

// Error numbers of the platform's own runtime errors that the program raises.
namespace RuntimeError {
inline constexpr qint32 Overflow = 6;
inline constexpr qint32 SubscriptOutOfRange = 9;
inline constexpr qint32 TypeMismatch = 13;
inline constexpr qint32 FileNotFound = 53;
inline constexpr qint32 InputPastEndOfFile = 62;
inline constexpr qint32 PathFileAccessError = 75;
inline constexpr qint32 PathNotFound = 76;
inline constexpr qint32 DiskFull = 61;
} // namespace RuntimeError

} // namespace parlavox
