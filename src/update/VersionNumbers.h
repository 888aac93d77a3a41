#pragma once

#include <QString>
#include <compare>
#include <optional>

namespace parlavox {

// A version as four signed 16-bit numbers, compared in the order A, B, C, D.
struct VersionQuadruple
{
    qint16 a = 0;
    qint16 b = 0;
    qint16 c = 0;
    qint16 d = 0;

    auto operator<=>(const VersionQuadruple&) const = default;
};

// Splits a version text at its first three dots: A before the first, B between
// the first and the second, C between the second and the third, and D after the
// last dot taken (so "3.1.200" gives 3, 1, 0, 200 and "4" gives 0, 0, 0, 4).
// Each part is read as a number, nothing readable counting as 0. Nothing when a
// part lies outside the signed 16-bit range.
std::optional<VersionQuadruple> splitVersion(const QString& text);

// Whether the published version is newer than the own one. A version that
// cannot be split is never newer.
bool isNewerVersion(const QString& published, const QString& own);

} // namespace parlavox
