/*
 * Records what a PulseAudio sink plays and keeps the arrival times of its first and latest sound,
 * so a benchmark can time from an event to what is audible. start() connects and opens the stream;
 * the library's own thread then calls read() for arriving data. That thread and the benchmark's
 * thread share the three atomic times: one side stores stamps, the other polls them. The time
 * queries mean something only after start() has returned true.
 */
#pragma once

// Sound where the user hears it, for the benchmarks that run beside the private PulseAudio of
// tests/with-pulse.sh: the monitor of its null sink "test_sink".
#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <pulse/pulseaudio.h>
#include <thread>

namespace parlavox::bench {

// A fragment with a sample of at least this magnitude is sound.
constexpr int kSoundLevel = 32;

// Records the null sink's monitor in its own format (no resampling) with 1 ms fragments and
// stamps each sample with the time its fragment arrived here: never earlier than it was heard.
class MonitorRecorder
{
    using Clock = std::chrono::steady_clock;

public:
    // On failure, whatever was already created stays in the members for the destructor to release.
    bool start()
    {
        m_mainloop = pa_threaded_mainloop_new();
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_mainloop), "bench monitor");
        pa_context_set_state_callback(m_context, &MonitorRecorder::signal, m_mainloop);
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return false;
        // From here the library's thread runs, so calls on the context and stream need the
        // mainloop lock.
        pa_threaded_mainloop_start(m_mainloop);
        pa_threaded_mainloop_lock(m_mainloop);
        while (pa_context_get_state(m_context) != PA_CONTEXT_READY) {
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context))) {
                pa_threaded_mainloop_unlock(m_mainloop);
                return false;
            }
            // The wait gives up the lock while it sleeps, letting the state callback run and
            // signal. A wake-up says only that something changed, so the loop checks the state
            // again.
            pa_threaded_mainloop_wait(m_mainloop);
        }
        const pa_sample_spec format{PA_SAMPLE_S16LE, 44100, 2};
        m_stream = pa_stream_new(m_context, "monitor", &format, nullptr);
        pa_stream_set_state_callback(m_stream, &MonitorRecorder::signalStream, m_mainloop);
        pa_stream_set_read_callback(m_stream, &MonitorRecorder::readable, this);
        pa_buffer_attr attr{};
        attr.maxlength = uint32_t(-1);
        // 44 frames of two 16-bit channels: 44 * 4 = 176 bytes, about 1 ms at 44100 Hz.
        attr.fragsize = 44 * 4; // 1 ms
        pa_stream_connect_record(m_stream, "test_sink.monitor", &attr,
                                 pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_FIX_FORMAT |
                                                   PA_STREAM_FIX_RATE | PA_STREAM_FIX_CHANNELS));
        while (pa_stream_get_state(m_stream) != PA_STREAM_READY) {
            if (!PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream))) {
                pa_threaded_mainloop_unlock(m_mainloop);
                return false;
            }
            pa_threaded_mainloop_wait(m_mainloop);
        }
        // The FIX flags let the server replace the requested format with the sink's. read()
        // interprets the bytes as qint16, so another format makes start() fail.
        m_format = pa_stream_get_sample_spec(m_stream)->format;
        pa_threaded_mainloop_unlock(m_mainloop);
        return m_format == PA_SAMPLE_S16LE;
    }

    ~MonitorRecorder()
    {
        if (!m_mainloop)
            return;
        pa_threaded_mainloop_lock(m_mainloop);
        if (m_stream) {
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
        }
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        pa_threaded_mainloop_unlock(m_mainloop);
        // Stopping joins the library's thread, which may need the lock to finish, so the lock is
        // released first.
        pa_threaded_mainloop_stop(m_mainloop);
        pa_threaded_mainloop_free(m_mainloop);
    }

    // Time of the first sound at or after `from`, waiting up to the limit; 0 when none.
    Clock::rep firstSoundAfter(Clock::time_point from, std::chrono::milliseconds limit)
    {
        // Set before m_first is cleared: in the other order, a fragment stamped before `from`
        // could pass against the old threshold.
        m_firstFrom = from.time_since_epoch().count();
        m_first = 0;
        waitUntil([&] { return m_first.load() != 0; }, limit);
        return m_first.load();
    }
    Clock::rep lastSound() const { return m_last.load(); }
    // Waits until no sound came for the given time.
    void waitForQuiet(std::chrono::milliseconds quiet)
    {
        // Silence counts from the last sound, not from the call: with 800 ms asked and the last
        // sound 900 ms ago, it returns at once. After 30 s it returns even if sound continues.
        waitUntil(
            [&] { return Clock::now().time_since_epoch().count() - m_last.load() > Clock::duration(quiet).count(); },
            std::chrono::seconds(30));
    }

private:
    template <typename Condition> static void waitUntil(Condition condition, std::chrono::milliseconds limit)
    {
        const auto until = Clock::now() + limit;
        while (!condition() && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }

    static void signal(pa_context*, void* mainloop)
    {
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(mainloop), 0);
    }
    static void signalStream(pa_stream*, void* mainloop)
    {
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(mainloop), 0);
    }
    static void readable(pa_stream* stream, size_t, void* self) { static_cast<MonitorRecorder*>(self)->read(stream); }

    void read(pa_stream* stream)
    {
        const Clock::rep now = Clock::now().time_since_epoch().count();
        const void* data = nullptr;
        size_t bytes = 0;
        // Zero bytes means the buffer is empty. Null data with a nonzero size is a hole, which
        // must still be dropped to move on.
        while (pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
            if (data) {
                const auto* samples = static_cast<const qint16*>(data);
                const size_t count = bytes / 2;
                // Widening to int first keeps the magnitude of -32768 representable.
                const bool sound =
                    std::any_of(samples, samples + count, [](qint16 s) { return std::abs(int(s)) >= kSoundLevel; });
                if (sound) {
                    if (m_first.load() == 0 && now >= m_firstFrom.load())
                        m_first = now;
                    m_last = now;
                }
            }
            pa_stream_drop(stream);
        }
    }

    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    pa_sample_format_t m_format = PA_SAMPLE_S16LE;
    // Steady-clock ticks; in m_first and m_last, 0 means no sound yet.
    std::atomic<Clock::rep> m_firstFrom = 0;
    std::atomic<Clock::rep> m_first = 0;
    std::atomic<Clock::rep> m_last = 0;
};

} // namespace parlavox::bench
