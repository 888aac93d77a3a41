#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace parlavox {

class SpeechEngine;

// What choosing a voice for a language needs to know of one voice.
struct VoiceTraits
{
    QStringList languages; // lower-case tags, the most fitting first ("pt-br", "pt")
    bool male = false;
    bool female = false;
};

// An index into the engine's voices for each of the two voices.
struct VoicePair
{
    int male = 0;
    int female = 0;
    friend bool operator==(const VoicePair&, const VoicePair&) = default;
};

// A locale or a language tag written as voices name their languages: "es_MX.UTF-8", "es-MX" and
// "es-Latn-MX" give "es-mx", "es-419" stays, "es" gives "es"; "C", "POSIX" and "" give "".
QString voiceLanguageTag(const QString& locale);

// The voices for texts in `language` ("pt-BR", "es") for a user whose interface languages are
// `uiLanguages` (QLocale::uiLanguages(), most wanted first). Male and female each get the first
// voice of their gender that speaks, in this order: the user's own region of that language (from
// the interface languages of that language), the region the texts are written for, the language
// itself (a voice whose own language it is before one that also speaks it). Where no voice speaks
// the language, English is chosen the same way; where none speaks English either, the first voice
// of the gender, else the first voice.
VoicePair voicesForLanguage(const QList<VoiceTraits>& voices, const QStringList& uiLanguages, const QString& language);

// The voices after the language of the texts changed from `before` to `after`: a voice still at
// the choice for `before` (the user has not chosen it) moves to the choice for `after`; one the
// user chose stays.
VoicePair voicesAfterLanguageChange(const QList<VoiceTraits>& voices, const QStringList& uiLanguages,
                                    const QString& before, const QString& after, VoicePair current);

// The traits of the engine's voices, in its order.
QList<VoiceTraits> voiceTraitsOf(const SpeechEngine& engine);

} // namespace parlavox
