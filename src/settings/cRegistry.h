#pragma once

#include "settings/RegistryConstants.h"
#include "settings/RegistryDatabase.h"

#include <QString>
#include <QStringList>
#include <QVariant>

namespace parlavox {

// Store for one registry value, addressed by root key, key path and value
// name. Nothing stays open between calls. Values travel as tagged QVariants:
//   invalid QVariant  empty
//   QString           text
//   qint16 (short)    16-bit integer
//   qint32 (int)      32-bit integer
//   float             single float (a double is taken as one)
//   bool              boolean
//   qint64            currency: the amount times 10 000 (12.5 is 125000)
//   QByteArray        byte array
// Failures throw ProgramError with the store's numbers and texts.
class cRegistry
{
public:
    explicit cRegistry(RegistryDatabase database);

    // Whether the key can be opened for reading.
    bool KeyExists() const;
    // Creates the key, or opens it when it exists.
    bool CreateKey();
    // Deletes the key SectionKey; a key with subkeys is not deleted (an error).
    bool DeleteKey();
    // Deletes the value ValueKey.
    bool DeleteValue();
    // Reads ValueKey; a missing key or value gives the empty text. Sets ValueType to the type read.
    QVariant Value();
    // Writes ValueKey with ValueType.
    void setValue(const QVariant& value);
    // Names of the key's values (an empty list for a missing key); always true.
    bool EnumerateValues(QStringList& names, int& count) const;
    // Names of the key's subkeys; true.
    bool EnumerateSections(QStringList& names, int& count) const;
    // Registers a file type under HKEY_CLASSES_ROOT; a negative icon index writes no icon.
    void CreateEXEAssociation(const QString& exePath, const QString& className, const QString& classDescription,
                              const QString& extension, qint32 defaultIconIndex);

    qint32 ValueType() const { return m_valueType; }
    void setValueType(qint32 type) { m_valueType = type; }
    qint32 ClassKey() const { return m_classKey; }
    void setClassKey(qint32 key) { m_classKey = key; }
    const QString& SectionKey() const { return m_sectionKey; }
    void setSectionKey(const QString& path) { m_sectionKey = path; }
    const QString& ValueKey() const { return m_valueKey; }
    void setValueKey(const QString& name) { m_valueKey = name; }
    const QVariant& Default() const { return m_default; }
    void setDefault(const QVariant& value) { m_default = value; }

    // The tagged value as text: numbers in decimal, booleans "True"/"False".
    static QString variantText(const QVariant& value);

private:
    QString ExpandEnvStr(const QString& text) const;
    QString source() const;
    QString keyText() const;
    static QString withReason(const QString& description, const QString& reason);
    QString valueText(const QVariant& value) const;
    [[noreturn]] void raise(qint32 number, const QString& description) const;
    [[noreturn]] void raiseReadFailure(const QString& reason) const;

    RegistryDatabase m_database;
    qint32 m_classKey = 0;
    QString m_sectionKey;
    QString m_valueKey;
    QVariant m_default;
    qint32 m_valueType = 0;
};

} // namespace parlavox
