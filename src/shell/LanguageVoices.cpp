/*
 * Puts voices suited to a language into the two voice lists. Both functions gather the engine's
 * voice traits, the system's interface languages and the language of the texts, get back a pair of
 * list indexes and pass it to select().
 */
#include "shell/LanguageVoices.h"

#include "speech/SpeechEngine.h"
#include "speech/VoiceLanguages.h"

#include <QComboBox>
#include <QLocale>

namespace parlavox {

namespace {

void select(QComboBox* male, QComboBox* female, VoicePair voices)
{
    // An index outside the list, such as -1, leaves that list unchanged.
    if (voices.male >= 0 && voices.male < male->count())
        male->setCurrentIndex(voices.male);
    if (voices.female >= 0 && voices.female < female->count())
        female->setCurrentIndex(voices.female);
}

} // namespace

void selectVoicesForLanguage(const SpeechEngine& engine, QComboBox* male, QComboBox* female)
{
    select(male, female, voicesForLanguage(voiceTraitsOf(engine), QLocale::system().uiLanguages(), engine.language()));
}

void followLanguageChange(const SpeechEngine& engine, QComboBox* male, QComboBox* female, const QString& languageBefore)
{
    // Read before select() moves either list.
    const VoicePair current{male->currentIndex(), female->currentIndex()};
    select(male, female,
           voicesAfterLanguageChange(voiceTraitsOf(engine), QLocale::system().uiLanguages(), languageBefore,
                                     engine.language(), current));
}

} // namespace parlavox
