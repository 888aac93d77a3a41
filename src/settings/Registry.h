#pragma once

#include "settings/cRegistry.h"

#include <QString>
#include <QVariant>

namespace parlavox {

// Result kinds of GetRegistryValue.
namespace RegistryResult {
inline constexpr int Boolean = 0;
inline constexpr int Text = 1;
inline constexpr int Integer32 = 2;
inline constexpr int Currency = 3; // qint64, the amount times 10 000
inline constexpr int Integer16 = 4;
inline constexpr int SingleFloat = 5;
inline constexpr int AsRead = 6;
} // namespace RegistryResult

// A store for `sectionKey` under HKEY_CURRENT_USER; opens nothing.
cRegistry OpenRegistrySection(const RegistryDatabase& database, const QString& sectionKey);

// Reads value `name` and converts it by `resultKind` (see RegistryResult; other
// kinds give the empty value). Kinds 2 to 5 throw ProgramError for a text that
// is not a number (type mismatch) or a number out of range (overflow).
QVariant GetRegistryValue(cRegistry& store, const QString& name, int resultKind, int registryType);

// Writes `value` as value `name` with `registryType`; `resultKind` is not used.
void SetRegistryValue(const QVariant& value, cRegistry& store, const QString& name, int resultKind, int registryType);

// Deletes value `name`; throws when the key or the value is missing.
void DeleteRegistryValue(cRegistry& store, const QString& name);

} // namespace parlavox
