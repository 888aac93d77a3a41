#pragma once

#include <QString>

class QComboBox;

namespace parlavox {

class SpeechEngine;

// Selects in both voice lists the engine's voices for the language of the texts
// (SpeechEngine::language()) and the user's interface languages: the choice of a first start
// (voicesForLanguage).
void selectVoicesForLanguage(const SpeechEngine& engine, QComboBox* male, QComboBox* female);

// After the language of the texts changed from `languageBefore` to the engine's language: a list
// that still shows the choice for `languageBefore` moves to the one for the new language, a voice
// the user chose stays (voicesAfterLanguageChange).
void followLanguageChange(const SpeechEngine& engine, QComboBox* male, QComboBox* female,
                          const QString& languageBefore);

} // namespace parlavox
