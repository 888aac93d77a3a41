/*
 * Reads, writes, deletes and lists registry-style values kept in a database, converting between
 * tagged QVariants and typed bytes. Callers first set the root key, section, value name and, for
 * writing, the type; each operation then works on those fields through a short-lived
 * RegistryStorage. Reading a value also changes the type field, which the next write uses. Storage
 * errors are caught here and leave as ProgramError, with a text that names the key and the reason.
 */
#include "settings/cRegistry.h"

#include "core/ProgramError.h"
#include "core/TextNumbers.h"
#include "settings/RegistryStorage.h"
#include "settings/RegistryStorageError.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QtEndian>
#include <cmath>

namespace parlavox {

namespace {

// Whole numbers below 1e15 in size are printed without exponent or point; others get seven
// significant digits, which hides single-float noise: 0.1f widened to double still gives "0.1".
QString floatText(double value)
{
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 7);
}

// Turns an amount scaled by 10 000 into decimal text without trailing zeros. 125000 gives 12 and
// fraction 5000, so "12.5"; 10050 gives 1 and fraction 50, padded to "0050", so "1.005".
QString currencyText(qint64 scaled)
{
    const bool negative = scaled < 0;
    // Negating in unsigned arithmetic also works for the smallest qint64, whose positive
    // counterpart does not fit in a qint64.
    const quint64 magnitude = negative ? quint64(0) - quint64(scaled) : quint64(scaled);
    QString text = QString::number(magnitude / 10000);
    if (const quint64 fraction = magnitude % 10000) {
        QString digits = QStringLiteral("%1").arg(fraction, 4, 10, QLatin1Char('0'));
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        text += QLatin1Char('.') + digits;
    }
    return negative ? QLatin1Char('-') + text : text;
}

// The REG_DWORD form of a value; nothing for kinds that are not numbers.
std::optional<qint32> dwordOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Short:
    case QMetaType::Int:
        return value.toInt();
    case QMetaType::Bool:
        // True becomes -1, stored as FFFFFFFF with all bits set; Value reads it back as the
        // integer -1, not as a boolean.
        return value.toBool() ? -1 : 0;
    case QMetaType::Float:
    case QMetaType::Double:
        if (const auto rounded = roundToInt32(value.toDouble()))
            return rounded;
        throw ProgramError(RuntimeError::Overflow, QStringLiteral("Overflow"));
    default:
        return std::nullopt;
    }
}

// A text goes in as REG_EXPAND_SZ when a "%" is followed, two or more characters on, by another.
bool looksExpandable(const QString& text)
{
    // The search resumes two characters on so that a name of at least one character fits between:
    // "%A%" counts, while "%%" and "100%" do not.
    const qsizetype first = text.indexOf(QLatin1Char('%'));
    return first >= 0 && text.indexOf(QLatin1Char('%'), first + 2) >= 0;
}

// Only one zero is dropped, so the zeros between the strings of a REG_MULTI_SZ value stay in the
// text.
QString storedText(QByteArray bytes)
{
    // The final zero is not part of the text.
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    return QString::fromUtf8(bytes);
}

} // namespace

cRegistry::cRegistry(RegistryDatabase database) : m_database(std::move(database)) {}

// The tag decides the form: a qint64 is taken as currency, so 125000 gives "12.5", while the same
// number as an int gives "125000".
QString cRegistry::variantText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return QString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Float:
    case QMetaType::Double:
        return floatText(value.toDouble());
    case QMetaType::LongLong:
        return currencyText(value.toLongLong());
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    default:
        return value.toString();
    }
}

QString cRegistry::source() const
{
    // Without an application object the path comes from the /proc link to the running program, so
    // errors raised before start-up still name their source.
    const QString program = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                         : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return QFileInfo(program).completeBaseName() + QStringLiteral(".cRegistry");
}

// Made to stand inside a quote the caller has already opened; it ends with the section's quote
// still open.
QString cRegistry::keyText() const
{
    return QString::number(m_classKey) + QStringLiteral("',Section: '") + m_sectionKey;
}

QString cRegistry::valueText(const QVariant& value) const
{
    return QStringLiteral("Failed to set registry value Key: '") + keyText() + QStringLiteral("',Key: '") + m_valueKey +
           QStringLiteral("' to value: '") + variantText(value) + QStringLiteral("'");
}

QString cRegistry::withReason(const QString& description, const QString& reason)
{
    // A failing database file (full disk, read-only) is named with the reason.
    return reason.isEmpty() ? description : description + QStringLiteral(": ") + reason;
}

void cRegistry::raise(qint32 number, const QString& description) const
{
    throw ProgramError(number, description, source());
}

// Since this never returns, the callers' catch blocks need no return value of their own.
void cRegistry::raiseReadFailure(const QString& reason) const
{
    raise(RegistryError::Failed, QStringLiteral("Failed to read registry Key: '") + keyText() +
                                     QStringLiteral("',Key: '") + m_valueKey + QStringLiteral("': ") + reason);
}

bool cRegistry::KeyExists() const
{
    try {
        return RegistryStorage(m_database).keyExists(m_classKey, m_sectionKey);
    } catch (const RegistryStorageError& error) {
        raiseReadFailure(error.message());
    }
}

bool cRegistry::CreateKey()
{
    bool created = false;
    QString reason;
    try {
        created = RegistryStorage(m_database).createKey(m_classKey, m_sectionKey);
    } catch (const RegistryStorageError& error) {
        reason = error.message();
    }
    // A plain false and a storage error both end here; only the error supplies a reason to append.
    if (!created)
        raise(RegistryError::Failed,
              withReason(QStringLiteral("Failed to create registry Key: '") + m_sectionKey, reason));
    return true;
}

bool cRegistry::DeleteKey()
{
    bool deleted = false;
    QString reason;
    try {
        deleted = RegistryStorage(m_database).deleteKey(m_classKey, m_sectionKey);
    } catch (const RegistryStorageError& error) {
        reason = error.message();
    }
    if (!deleted)
        raise(RegistryError::Failed,
              withReason(QStringLiteral("Failed to delete registry Key: '") + keyText(), reason));
    return true;
}

bool cRegistry::DeleteValue()
{
    // Starting from NoKey makes a storage error, which leaves the outcome unset, fall into the
    // first check below and be reported with its reason.
    RegistryStorage::Deleted outcome = RegistryStorage::Deleted::NoKey;
    QString reason;
    try {
        RegistryStorage storage(m_database);
        outcome = storage.deleteValue(m_classKey, m_sectionKey, m_valueKey);
    } catch (const RegistryStorageError& error) {
        reason = error.message();
    }
    if (outcome == RegistryStorage::Deleted::NoKey)
        raise(RegistryError::Failed,
              withReason(QStringLiteral("Failed to open key '") + keyText() + QStringLiteral("' for delete access"),
                         reason));
    if (outcome == RegistryStorage::Deleted::NoValue)
        raise(RegistryError::Failed,
              QStringLiteral("Failed to delete registry Key: '") + keyText() + QStringLiteral("',Key: '") + m_valueKey);
    return true;
}

QVariant cRegistry::Value()
{
    std::optional<RegistryStorage::Data> data;
    try {
        data = RegistryStorage(m_database).value(m_classKey, m_sectionKey, m_valueKey);
    } catch (const RegistryStorageError& error) {
        raiseReadFailure(error.message());
    }
    // Returning here leaves ValueType as it was, so a write after reading a missing value still
    // uses the type set earlier.
    if (!data)
        return QStringLiteral("");
    m_valueType = data->type;
    switch (data->type) {
    case REG_SZ:
    case REG_MULTI_SZ:
        return storedText(data->bytes);
    // The caller gets the expanded text; writing that back stores the expansion and loses the
    // %NAME% reference.
    case REG_EXPAND_SZ:
        return ExpandEnvStr(storedText(data->bytes));
    case REG_DWORD: {
        // Data shorter than four bytes is padded with zeros at the high end, so a single byte 05
        // reads as 5; extra bytes are ignored.
        QByteArray bytes = data->bytes.left(4);
        bytes.append(4 - bytes.size(), '\0');
        return qint32(qFromLittleEndian<quint32>(bytes.constData()));
    }
    case REG_DWORD_BIG_ENDIAN:
        return QVariant();
    default:
        return data->bytes;
    }
}

// ValueType must be REG_SZ, REG_EXPAND_SZ, REG_BINARY or REG_DWORD; other types are refused. The
// key is created before the value is converted, so it can exist afterwards even when no value was
// written.
void cRegistry::setValue(const QVariant& value)
{
    // Narrowing to float costs digits: 16777217.0 is stored as 16777216.
    const QVariant tagged = value.typeId() == QMetaType::Double ? QVariant(value.toFloat()) : value;
    RegistryStorage storage(m_database);
    bool created = false;
    QString reason;
    try {
        created = storage.createKey(m_classKey, m_sectionKey);
    } catch (const RegistryStorageError& error) {
        reason = error.message();
    }
    if (!created)
        raise(RegistryError::Failed, withReason(valueText(tagged), reason));

    RegistryStorage::Data data;
    switch (m_valueType) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
        const QString text = variantText(tagged);
        // The text itself picks between the two string types, whichever was asked for: "%HOME%/x"
        // goes in as REG_EXPAND_SZ, plain text as REG_SZ.
        data.type = looksExpandable(text) ? REG_EXPAND_SZ : REG_SZ;
        data.bytes = text.toUtf8() + '\0';
        break;
    }
    case REG_BINARY:
        if (tagged.typeId() != QMetaType::QByteArray)
            throw ProgramError(RegistryError::Failed, QString());
        data.type = REG_BINARY;
        data.bytes = tagged.toByteArray();
        break;
    case REG_DWORD: {
        const auto number = dwordOf(tagged);
        // Text, byte arrays, currency and empty values have no REG_DWORD form; the stored value
        // stays unchanged and no error is raised.
        if (!number)
            return;
        data.type = REG_DWORD;
        data.bytes.resize(4);
        qToLittleEndian(quint32(*number), data.bytes.data());
        break;
    }
    default:
        raise(RegistryError::WriteFailed, valueText(tagged));
    }

    bool written = false;
    try {
        written = storage.setValue(m_classKey, m_sectionKey, m_valueKey, data);
    } catch (const RegistryStorageError& error) {
        reason = error.message();
    }
    if (!written)
        raise(RegistryError::WriteFailed, withReason(valueText(tagged), reason));
}

bool cRegistry::EnumerateValues(QStringList& names, int& count) const
{
    // Clearing first means a failed call leaves an empty list and a zero count, not the caller's
    // old contents.
    names.clear();
    count = 0;
    try {
        names = RegistryStorage(m_database).valueNames(m_classKey, m_sectionKey).value_or(QStringList());
    } catch (const RegistryStorageError& error) {
        raiseReadFailure(error.message());
    }
    count = int(names.size());
    return true;
}

bool cRegistry::EnumerateSections(QStringList& names, int& count) const
{
    names.clear();
    count = 0;
    try {
        names = RegistryStorage(m_database).subkeyNames(m_classKey, m_sectionKey).value_or(QStringList());
    } catch (const RegistryStorageError& error) {
        raise(RegistryError::EnumerateFailed, error.message());
    }
    count = int(names.size());
    return true;
}

void cRegistry::CreateEXEAssociation(const QString& exePath, const QString& className, const QString& classDescription,
                                     const QString& extension, qint32 defaultIconIndex)
{
    // A path with blanks is quoted, or the shell would start the wrong program.
    const QString program = exePath.contains(QLatin1Char(' ')) && !exePath.startsWith(QLatin1Char('"'))
                                ? QLatin1Char('"') + exePath + QLatin1Char('"')
                                : exePath;
    // The shell puts the opened file in place of "%1"; the quotes keep a file name with blanks in
    // one piece.
    const QString command = program + QStringLiteral(" \"%1\"");
    // An empty value name addresses the key's default value. Each write overwrites this object's
    // section, value name and type, so a caller that goes on using the object must set them again,
    // the root key included.
    const auto write = [this](const QString& path, const QString& text) {
        m_sectionKey = path;
        m_valueKey.clear();
        m_valueType = REG_SZ;
        setValue(text);
    };
    m_classKey = HKEY_CLASSES_ROOT;
    write(QLatin1Char('.') + extension, className);
    write(QLatin1Char('.') + extension + QStringLiteral("\\shell\\open\\command"), command);
    write(className, classDescription);
    write(className + QStringLiteral("\\shell\\open\\command"), command);
    if (defaultIconIndex >= 0)
        write(className + QStringLiteral("\\DefaultIcon"),
              exePath + QLatin1Char(',') + QString::number(defaultIconIndex));
}

QString cRegistry::ExpandEnvStr(const QString& text) const
{
    // %NAME% becomes the variable's value; a name that is not set stays as written,
    // and its closing "%" may open the next reference.
    QString out;
    // With only B set, "%A%B%" first copies "%A" and resumes at the second "%", which then opens
    // %B%. Inserted values go straight to the output and are not expanded again.
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('%'), i);
        if (open < 0) {
            out += text.mid(i);
            break;
        }
        out += text.mid(i, open - i);
        const qsizetype close = text.indexOf(QLatin1Char('%'), open + 1);
        if (close < 0) {
            out += text.mid(open);
            break;
        }
        const QString name = text.mid(open + 1, close - open - 1);
        if (!name.isEmpty() && qEnvironmentVariableIsSet(name.toLocal8Bit().constData())) {
            out += qEnvironmentVariable(name.toLocal8Bit().constData());
            i = close + 1;
        } else {
            out += text.mid(open, close - open);
            // The closing "%" lies beyond the opening one, so the loop still moves forward and
            // ends.
            i = close;
        }
    }
    return out;
}

} // namespace parlavox
