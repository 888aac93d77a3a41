#pragma once

#include <QtGlobal>

namespace parlavox {

// Root keys by the handle values callers know them by.
inline constexpr qint32 HKEY_CLASSES_ROOT = qint32(0x80000000u);
inline constexpr qint32 HKEY_CURRENT_USER = qint32(0x80000001u);

// Value types, numbered as the registry numbers them.
inline constexpr qint32 REG_NONE = 0;
inline constexpr qint32 REG_SZ = 1;
inline constexpr qint32 REG_EXPAND_SZ = 2;
inline constexpr qint32 REG_BINARY = 3;
inline constexpr qint32 REG_DWORD = 4;
inline constexpr qint32 REG_DWORD_BIG_ENDIAN = 5;
inline constexpr qint32 REG_LINK = 6;
inline constexpr qint32 REG_MULTI_SZ = 7;

// Error numbers raised by the store.
namespace RegistryError {
inline constexpr qint32 Failed = 26001;
inline constexpr qint32 WriteFailed = qint32(0x800469A9u);
inline constexpr qint32 EnumerateFailed = qint32(0x800469AAu);
} // namespace RegistryError

} // namespace parlavox
