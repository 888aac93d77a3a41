#pragma once

#include "speech/AudioSink.h"

namespace parlavox {

// Discards all audio at once: for running without any sound output.
class NullAudioSink : public AudioSink
{
public:
    NullAudioSink() = default;
    ~NullAudioSink() override { stop(); }

protected:
    bool openDevice(QString&) override { return true; }
    void closeDevice() override {}
    bool playSamples(const qint16*, int, QString&) override { return true; }
};

} // namespace parlavox
