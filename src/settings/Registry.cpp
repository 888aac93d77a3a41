/*
 * Reads, writes and deletes single values through a cRegistry store and converts what is read to
 * the kind the caller asks for. OpenRegistrySection gives the store, and the other functions set
 * the value's name on it first, because the store's own calls take none. Numeric conversions go
 * through numberOf, which rejects what has no number, and the range is then checked for the kind
 * wanted.
 */
#include "settings/Registry.h"

#include "core/ProgramError.h"
#include "core/TextNumbers.h"

#include <cfloat>
#include <cmath>

namespace parlavox {

namespace {

[[noreturn]] void typeMismatch()
{
    throw ProgramError(RuntimeError::TypeMismatch, QStringLiteral("Type mismatch"));
}

[[noreturn]] void overflow()
{
    throw ProgramError(RuntimeError::Overflow, QStringLiteral("Overflow"));
}

// The value as a number, as a numeric conversion of a tagged value gives it:
// the empty value and the empty text are 0, true is -1.
double numberOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return 0;
    case QMetaType::Bool:
        return value.toBool() ? -1 : 0;
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Float:
    case QMetaType::Double:
        return value.toDouble();
    // A 64-bit integer holds a currency amount times 10 000, so 12345 is 1.2345.
    case QMetaType::LongLong:
        return double(value.toLongLong()) / 10000.0;
    case QMetaType::QString: {
        const QString text = value.toString();
        if (text.isEmpty())
            return 0;
        if (const auto number = strictNumber(text))
            return *number;
        typeMismatch();
    }
    // Byte arrays end here, as binary data has no numeric value.
    default:
        typeMismatch();
    }
}

bool booleanOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return false;
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::QString: {
        // Only a text that is the number 0 is false; the empty text of a missing value is true.
        const auto number = strictNumber(value.toString());
        return !(number && *number == 0);
    }
    // Binary data is answered here, before numberOf could reject it.
    case QMetaType::QByteArray:
        return true;
    default:
        return numberOf(value) != 0;
    }
}

} // namespace

cRegistry OpenRegistrySection(const RegistryDatabase& database, const QString& sectionKey)
{
    cRegistry store(database);
    store.setClassKey(HKEY_CURRENT_USER);
    store.setSectionKey(sectionKey);
    return store;
}

QVariant GetRegistryValue(cRegistry& store, const QString& name, int resultKind, int registryType)
{
    store.setValueType(registryType);
    store.setValueKey(name);
    const QVariant value = store.Value();
    switch (resultKind) {
    case RegistryResult::Boolean:
        return booleanOf(value);
    case RegistryResult::Text:
        return cRegistry::variantText(value);
    case RegistryResult::Integer32: {
        const auto number = roundToInt32(numberOf(value));
        if (!number)
            overflow();
        return *number;
    }
    case RegistryResult::Currency: {
        // Rounds to four decimals: 1.23456 gives 12345.6 and then 12346. The test below is a
        // negated less-than so that NaN, which compares false, overflows too; its limit is 2 to
        // the power 63, the first value too large for qint64.
        const double scaled = std::nearbyint(numberOf(value) * 10000.0);
        if (!(std::fabs(scaled) < 9.2233720368547758e18))
            overflow();
        return qint64(scaled);
    }
    case RegistryResult::Integer16: {
        const auto number = roundToInt16(numberOf(value));
        if (!number)
            overflow();
        return *number;
    }
    case RegistryResult::SingleFloat: {
        const double number = numberOf(value);
        // The range is tested while the number is still a double, since converting one that float
        // cannot hold is undefined.
        if (std::fabs(number) > FLT_MAX)
            overflow();
        return float(number);
    }
    case RegistryResult::AsRead:
        return value;
    default:
        return QVariant();
    }
}

void SetRegistryValue(const QVariant& value, cRegistry& store, const QString& name, int resultKind, int registryType)
{
    Q_UNUSED(resultKind);
    store.setValueType(registryType);
    store.setValueKey(name);
    store.setValue(value);
}

void DeleteRegistryValue(cRegistry& store, const QString& name)
{
    store.setValueKey(name);
    store.DeleteValue();
}

} // namespace parlavox
