#pragma once

#include <QString>
#include <optional>

namespace parlavox {

// One voice as the user set it on the Voices page.
struct VoiceSetting
{
    int index = 0;                // in the voice list of the engine in use
    QString description;          // as the list shows it
    std::optional<qint16> speed;  // -10..10; none when the box holds no number
    std::optional<qint16> volume; // 0..100; none when the box holds no number
    int fallbackIndex = -1;       // the built-in voice that speaks while the speech service is away; -1 none

    bool operator==(const VoiceSetting&) const = default;
};

// The user's choices that every spoken text follows, held as values and pushed
// whenever one of them changes.
struct SpeakingOptions
{
    bool muted = false;              // chkMute
    bool defaultVoiceFemale = false; // optFemale
    VoiceSetting male;
    VoiceSetting female;

    bool operator==(const SpeakingOptions&) const = default;
};

} // namespace parlavox
