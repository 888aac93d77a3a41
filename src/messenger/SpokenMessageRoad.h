#pragma once

#include "messenger/MessageRoad.h"

#include <functional>

namespace parlavox {

class Abbreviations;
class DebugLog;
class Speaker;

// The message road to the program's speaker, its abbreviation list and its debug log.
class SpokenMessageRoad final : public MessageRoad
{
public:
    // Runs a body under a procedure name; what it throws goes to the error report.
    using Guard = std::function<void(const char* procedure, const std::function<void()>& body)>;

    SpokenMessageRoad(const Abbreviations& abbreviations, const DebugLog& log, Guard guard);

    // The speaker exists once the speech engine does; until then a text fails as speaking without engine does.
    void setSpeaker(Speaker* speaker) { m_speaker = speaker; }

    void Speak(const QString& text, bool overruleMute, const QString& voice, bool isRepeat,
               const SpeakOptions& options = {}) override;
    QString ConvertUserCapitals(const QString& text) override;
    void ReplaceEmoticons(QString& text) override;

private:
    const Abbreviations& m_abbreviations;
    const DebugLog& m_log;
    Guard m_guard;
    Speaker* m_speaker = nullptr;
};

} // namespace parlavox
