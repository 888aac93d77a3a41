#pragma once

#include "speech/Speaker.h"

#include <QString>
#include <functional>

namespace parlavox {

// The road every text of a message source takes to the ear: the sender's name and
// the abbreviations normalised, then spoken, kept in the history for the repeat
// keys, listed under "Spoken words" and written to the logs.
class MessageRoad
{
public:
    virtual ~MessageRoad() = default;
    // Speaks through the one speaker. Voice: "M" male, "" the default voice, anything else female.
    virtual void Speak(const QString& text, bool overruleMute, const QString& voice, bool isRepeat,
                       const SpeakOptions& options = {}) = 0;
    // A name as it is spoken: user capitals made readable.
    virtual QString ConvertUserCapitals(const QString& text) = 0;
    // Abbreviations and emoticons replaced by their words.
    virtual void ReplaceEmoticons(QString& text) = 0;

    // What a message source says: abbreviations and emoticons replaced (in the conversation
    // log's text too), then spoken as Speak does. `beforeSpeaking` sees the replaced text.
    void speakReplaced(QString text, bool overruleMute, const QString& voice, SpeakOptions options = {},
                       const std::function<void(const QString&)>& beforeSpeaking = {})
    {
        ReplaceEmoticons(text);
        if (!options.conversationText.isEmpty())
            ReplaceEmoticons(options.conversationText);
        if (beforeSpeaking)
            beforeSpeaking(text);
        Speak(text, overruleMute, voice, false, options);
    }
};

} // namespace parlavox
