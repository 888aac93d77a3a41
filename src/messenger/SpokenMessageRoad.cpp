/*
 * Passes message handling's requests on to the speaker, the abbreviation list and the capitals
 * conversion. Only Speak() runs under the guard; errors of the other two reach the caller. The
 * object owns none of what it refers to, so those objects must outlive it.
 */
#include "messenger/SpokenMessageRoad.h"

#include "core/ProgramError.h"
#include "speech/Abbreviations.h"
#include "speech/Speaker.h"
#include "speech/TextNormalisation.h"

namespace parlavox {

SpokenMessageRoad::SpokenMessageRoad(const Abbreviations& abbreviations, const DebugLog& log, Guard guard)
    : m_abbreviations(abbreviations), m_log(log), m_guard(std::move(guard))
{}

void SpokenMessageRoad::Speak(const QString& text, bool overruleMute, const QString& voice, bool isRepeat,
                              const SpeakOptions& options)
{
    // Speak traps its own errors: a failing engine is reported under "Speak", not the caller.
    m_guard("Speak", [&] {
        // Thrown inside the guarded body, so a missing speaker is reported like a failing one.
        if (!m_speaker)
            throw ProgramError(91, QStringLiteral("Object variable or With block variable not set"),
                               QStringLiteral("Speak"));
        m_speaker->Speak(text, overruleMute, voice, isRepeat, options);
    });
}

QString SpokenMessageRoad::ConvertUserCapitals(const QString& text)
{
    // The qualification is needed: the member of the same name would otherwise hide the free
    // function.
    return parlavox::ConvertUserCapitals(text, m_log);
}

void SpokenMessageRoad::ReplaceEmoticons(QString& text)
{
    m_abbreviations.ReplaceEmoticons(text);
}

} // namespace parlavox
