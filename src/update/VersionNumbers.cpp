#include "update/VersionNumbers.h"

#include "core/TextNumbers.h"

#include <array>

namespace parlavox {

std::optional<VersionQuadruple> splitVersion(const QString& text)
{
    std::array<QString, 4> parts;
    qsizetype start = 0;
    int dots = 0;
    while (dots < 3) {
        const qsizetype dot = text.indexOf(QLatin1Char('.'), start);
        if (dot < 0)
            break;
        parts[dots] = text.mid(start, dot - start);
        start = dot + 1;
        ++dots;
    }
    // The rest always goes to the last place: "1.2" leaves the loop with one dot and gives 1, 0,
    // 0, 2.
    parts[3] = text.mid(start);

    std::array<qint16, 4> numbers{};
    for (int i = 0; i < 4; ++i) {
        // With fewer than three dots the parts between are missing and stay 0.
        if (i < 3 && i >= dots)
            continue;
        const auto number = textToInt16(parts[i]);
        if (!number)
            return std::nullopt;
        numbers[i] = *number;
    }
    return VersionQuadruple{numbers[0], numbers[1], numbers[2], numbers[3]};
}

bool isNewerVersion(const QString& published, const QString& own)
{
    const auto web = splitVersion(published);
    const auto mine = splitVersion(own);
    // Equal versions are not newer, and a text that fails to split on either side gives false.
    return web && mine && *web > *mine;
}

} // namespace parlavox
