#pragma once

#include "speech/AudioSink.h"

#include <mutex>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

namespace parlavox {

// Plays through PulseAudio (or PipeWire's pulse server) on one stream of the
// asynchronous API. The stream's buffer is short and a purge flushes it from
// the purging thread, so speech stops within a few milliseconds; after the idle
// delay the stream is corked, so the server's sink can suspend and no thread of
// ours wakes until the next utterance. The stream carries the accessibility
// role, so the desktop can duck other sound under speech and route it.
class PulseAudioSink : public AudioSink
{
public:
    PulseAudioSink() = default;
    ~PulseAudioSink() override;

    // Stream properties the desktop sees.
    static constexpr const char* applicationName = "Parlavox";
    // The desktop id (parlavox.desktop), by which mixers find the program's entry.
    static constexpr const char* applicationId = "parlavox";
    static constexpr const char* iconName = "parlavox";
    static constexpr const char* mediaRole = "a11y";
    static constexpr const char* mediaName = "speech";

protected:
    bool openDevice(QString& error) override;
    void closeDevice() override;
    bool playSamples(const qint16* samples, int count, QString& error) override;
    void flushDevice() override;
    void interruptDevice() override;
    void suspendDevice() override;
    bool beginUtterance(const Utterance& utterance, QString& error) override;

private:
    // Called with the mainloop locked.
    bool streamUsable() const;
    QString failureText(const char* what) const;
    void setCorked(bool corked);

    // Guards the pointers below against a purge from another thread while they are made or freed.
    std::mutex m_deviceMutex;
    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    bool m_corked = false; // playback thread, with the mainloop locked
};

} // namespace parlavox
