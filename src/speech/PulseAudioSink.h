#pragma once

#include "speech/AudioSink.h"

struct pa_simple;

namespace parlavox {

// Plays through PulseAudio (or PipeWire's pulse server) with a short server
// buffer, so a purge is silent within a few tens of milliseconds.
class PulseAudioSink : public AudioSink
{
public:
    PulseAudioSink() = default;
    ~PulseAudioSink() override;

protected:
    bool openDevice(QString& error) override;
    void closeDevice() override;
    bool playSamples(const qint16* samples, int count, QString& error) override;
    void flushDevice() override;

private:
    pa_simple* m_stream = nullptr;
};

} // namespace parlavox
