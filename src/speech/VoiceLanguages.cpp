#include "speech/VoiceLanguages.h"

#include "speech/SpeechEngine.h"

#include <algorithm>

namespace parlavox {

namespace {

const QString kEnglish = QStringLiteral("en");

QString primaryOf(const QString& tag)
{
    return tag.section(QLatin1Char('-'), 0, 0);
}

bool isLetters(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'a' && c <= u'z'; });
}

bool isDigits(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); });
}

// The first voice of the gender the test accepts; -1 when there is none.
template <typename Test> int firstVoice(const QList<VoiceTraits>& voices, bool male, Test&& speaks)
{
    for (int index = 0; index < voices.size(); ++index) {
        const VoiceTraits& voice = voices.at(index);
        if ((male ? voice.male : voice.female) && speaks(voice.languages))
            return index;
    }
    return -1;
}

int voiceOfLanguage(const QList<VoiceTraits>& voices, const QStringList& uiLanguages, const QString& language,
                    bool male)
{
    const QString wanted = voiceLanguageTag(language);
    const QString primary = primaryOf(wanted);
    if (primary.isEmpty())
        return -1;
    // The user's regions of the language first, then the one of the texts.
    QStringList regions;
    for (const QString& locale : uiLanguages) {
        const QString tag = voiceLanguageTag(locale);
        if (primaryOf(tag) == primary && tag != primary && !regions.contains(tag))
            regions.append(tag);
    }
    if (wanted != primary && !regions.contains(wanted))
        regions.append(wanted);
    for (const QString& region : std::as_const(regions)) {
        const int index = firstVoice(voices, male, [&](const QStringList& spoken) { return spoken.contains(region); });
        if (index >= 0)
            return index;
    }
    int index = firstVoice(voices, male,
                           [&](const QStringList& spoken) { return !spoken.isEmpty() && spoken.first() == primary; });
    if (index < 0) {
        index = firstVoice(voices, male, [&](const QStringList& spoken) {
            return std::any_of(spoken.cbegin(), spoken.cend(),
                               [&](const QString& tag) { return primaryOf(tag) == primary; });
        });
    }
    return index;
}

int voiceFor(const QList<VoiceTraits>& voices, const QStringList& uiLanguages, const QString& language, bool male)
{
    int index = voiceOfLanguage(voices, uiLanguages, language, male);
    if (index < 0)
        index = voiceOfLanguage(voices, uiLanguages, kEnglish, male);
    if (index < 0)
        index = firstVoice(voices, male, [](const QStringList&) { return true; });
    return std::max(0, index);
}

} // namespace

QString voiceLanguageTag(const QString& locale)
{
    const QString tag = locale.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0).toLower();
    const QStringList subtags = QString(tag).replace(QLatin1Char('_'), QLatin1Char('-')).split(QLatin1Char('-'));
    const QString language = subtags.first();
    if (language.size() < 2 || language.size() > 3 || !isLetters(language))
        return {};
    // The region is two letters or three digits; a script ("Latn") or variant before or after it is left out.
    for (qsizetype i = 1; i < subtags.size(); ++i) {
        const QString& subtag = subtags.at(i);
        if ((subtag.size() == 2 && isLetters(subtag)) || (subtag.size() == 3 && isDigits(subtag)))
            return language + QLatin1Char('-') + subtag;
    }
    return language;
}

VoicePair voicesForLanguage(const QList<VoiceTraits>& voices, const QStringList& uiLanguages, const QString& language)
{
    return {voiceFor(voices, uiLanguages, language, true), voiceFor(voices, uiLanguages, language, false)};
}

VoicePair voicesAfterLanguageChange(const QList<VoiceTraits>& voices, const QStringList& uiLanguages,
                                    const QString& before, const QString& after, VoicePair current)
{
    const VoicePair previous = voicesForLanguage(voices, uiLanguages, before);
    const VoicePair next = voicesForLanguage(voices, uiLanguages, after);
    return {current.male == previous.male ? next.male : current.male,
            current.female == previous.female ? next.female : current.female};
}

QList<VoiceTraits> voiceTraitsOf(const SpeechEngine& engine)
{
    QList<VoiceTraits> traits;
    const qsizetype count = engine.voiceDescriptions().size();
    traits.reserve(count);
    for (int index = 0; index < count; ++index)
        traits.append({engine.voiceLanguages(index), engine.isMaleVoice(index), engine.isFemaleVoice(index)});
    return traits;
}

} // namespace parlavox
