#include "speech/PulseAudioSink.h"

#include <pulse/error.h>
#include <pulse/simple.h>

namespace parlavox {

namespace {
// About 50 ms in the server: enough against underruns, small enough that a
// flush leaves little to hear.
constexpr int bufferMilliseconds = 50;
} // namespace

PulseAudioSink::~PulseAudioSink()
{
    stop();
}

bool PulseAudioSink::openDevice(QString& error)
{
    pa_sample_spec sampleFormat{};
    sampleFormat.format = PA_SAMPLE_S16LE;
    sampleFormat.rate = uint32_t(sampleRate());
    sampleFormat.channels = 1;
    const uint32_t bytes = uint32_t(sampleRate()) * 2 * bufferMilliseconds / 1000;
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.tlength = bytes;
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(-1);
    int code = 0;
    m_stream =
        pa_simple_new(nullptr, "Parlavox", PA_STREAM_PLAYBACK, nullptr, "speech", &sampleFormat, nullptr, &attr, &code);
    if (!m_stream) {
        error = QStringLiteral("Cannot play speech through PulseAudio: %1").arg(QString::fromUtf8(pa_strerror(code)));
        return false;
    }
    return true;
}

void PulseAudioSink::closeDevice()
{
    if (m_stream)
        pa_simple_free(m_stream);
    m_stream = nullptr;
}

bool PulseAudioSink::playSamples(const qint16* samples, int count, QString& error)
{
    int code = 0;
    if (pa_simple_write(m_stream, samples, size_t(count) * sizeof(qint16), &code) < 0) {
        error =
            QStringLiteral("Speech playback through PulseAudio failed: %1").arg(QString::fromUtf8(pa_strerror(code)));
        return false;
    }
    return true;
}

void PulseAudioSink::flushDevice()
{
    int code = 0;
    pa_simple_flush(m_stream, &code);
}

} // namespace parlavox
