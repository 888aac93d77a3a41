#pragma once

#include <QString>
#include <memory>

class QTranslator;

namespace parlavox {

// Qt's own texts (the Yes, No and OK of the message boxes, the edit menus) in the language of
// the chosen language file.
class QtTranslation
{
public:
    QtTranslation();
    ~QtTranslation();
    QtTranslation(const QtTranslation&) = delete;
    QtTranslation& operator=(const QtTranslation&) = delete;

    // Puts Qt's file for the language ("de", or with its region, "pt-BR": qtbase_pt_BR.qm; "de-DE":
    // qtbase_de.qm) from Qt's translations folder in place of the one before; for English, or a
    // language Qt has no file for, Qt speaks its own English. True when a file is in use.
    bool setLanguage(const QString& code);

private:
    std::unique_ptr<QTranslator> m_translator;
    QString m_code;
};

} // namespace parlavox
