/*
 * Keeps at most one Qt translator installed and swaps it when the language code changes, taking
 * the old one out of the application before freeing it.
 */
#include "localisation/QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace parlavox {

QtTranslation::QtTranslation() = default;

QtTranslation::~QtTranslation()
{
    if (m_translator)
        QCoreApplication::removeTranslator(m_translator.get());
}

bool QtTranslation::setLanguage(const QString& code)
{
    if (code == m_code)
        return m_translator != nullptr;
    // Remembered before loading, so asking again for a language without a file returns false
    // without another search.
    m_code = code;
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator.get());
        m_translator.reset();
    }
    if (code.isEmpty() || code == QLatin1String("en"))
        return false;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_") + code, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    m_translator = std::move(translator);
    return true;
}

} // namespace parlavox
