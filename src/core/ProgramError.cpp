/*
 * Builds an error with its what() text ready made, and records the place where it arose.
 */
#include "core/ProgramError.h"

namespace parlavox {

// m_what reads m_description, as the parameter has been moved from by then; this needs
// m_description declared before m_what.
ProgramError::ProgramError(qint32 number, QString description, QString source)
    : m_number(number), m_description(std::move(description)), m_source(std::move(source)),
      m_what(QStringLiteral("Error %1: %2").arg(number).arg(m_description).toUtf8())
{}

ProgramError& ProgramError::raisedIn(const QString& module, const QString& procedure)
{
    if (m_module.isEmpty()) {
        m_module = module;
        m_procedure = procedure;
    }
    return *this;
}

} // namespace parlavox
