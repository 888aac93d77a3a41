#pragma once

#include "speech/SpeechEngine.h"

namespace parlavox::bench {

// An engine that takes every text and speaks none: what is measured is the road to it.
class NullSpeechEngine : public SpeechEngine
{
public:
    QStringList voiceDescriptions() const override { return {QStringLiteral("null")}; }
    void setVoice(int) override {}
    void setRate(int) override {}
    void setVolume(int) override {}
    void speak(const QString&, int) override {}
};

} // namespace parlavox::bench
