/*
 * Builds the built-in engine around the audio sink that PARLAVOX_AUDIO names, and refuses an
 * unknown name instead of falling back to a default.
 */
#include "speech/SpeechEngine.h"

#include "core/ProgramError.h"
#include "speech/EspeakSpeechEngine.h"
#include "speech/NullAudioSink.h"
#include "speech/PulseAudioSink.h"
#include "speech/WavAudioSink.h"

namespace parlavox {

namespace {
std::unique_ptr<AudioSink> audioSinkOf(const QString& setting)
{
    if (setting.isEmpty() || setting == QLatin1String("pulse"))
        return std::make_unique<PulseAudioSink>();
    if (setting == QLatin1String("null"))
        return std::make_unique<NullAudioSink>();
    // The size test rejects a bare "wav:" without a folder; "wav:/tmp/a" passes and gives the
    // folder "/tmp/a".
    if (setting.startsWith(QLatin1String("wav:")) && setting.size() > 4)
        return std::make_unique<WavAudioSink>(setting.mid(4));
    throw ProgramError(5,
                       QStringLiteral("PARLAVOX_AUDIO is \"%1\"; it must be pulse, null or wav:FOLDER.").arg(setting),
                       QStringLiteral("createSpeechEngine"));
}
} // namespace

std::unique_ptr<SpeechEngine> createSpeechEngine(QObject* parent)
{
    return std::make_unique<EspeakSpeechEngine>(audioSinkOf(qEnvironmentVariable("PARLAVOX_AUDIO")), parent);
}

} // namespace parlavox
