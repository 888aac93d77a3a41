#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace parlavox {

// Where synthesized speech goes. Producers hand over utterances (begin, samples,
// end) from any thread without blocking; one playback thread of the sink's own
// writes them to the device at the device's pace, so a slow or missing device
// never holds up synthesis or the UI. Mono signed 16-bit PCM.
class AudioSink
{
public:
    // What an utterance was, as the program asked for it.
    struct Utterance
    {
        QString voice;
        int rate = 0;
        int volume = 100;
        QString text;
    };

    enum class Event
    {
        FirstSamples,   // the first samples of an utterance reached the device
        UtteranceEnded, // an utterance was played to its end or cut by a purge
        Silenced,       // a purge has dropped everything, the device included
    };
    using EventHook = std::function<void(Event)>;
    using ErrorHook = std::function<void(const QString&)>;
    using BacklogHook = std::function<void()>;

    // How long the device stays ready after the last sound before it is suspended.
    static constexpr std::chrono::milliseconds defaultIdleDelay{3000};

    AudioSink() = default;
    AudioSink(const AudioSink&) = delete;
    AudioSink& operator=(const AudioSink&) = delete;
    virtual ~AudioSink();

    // Hooks are called on the playback thread; set them before start().
    void setEventHook(EventHook hook) { m_eventHook = std::move(hook); }
    void setErrorHook(ErrorHook hook) { m_errorHook = std::move(hook); }
    // Called on the playback thread when it takes up an utterance that was waiting, so a
    // producer can hand over the next one just in time.
    void setBacklogHook(BacklogHook hook) { m_backlogHook = std::move(hook); }
    // Takes effect from the next sound on; may be called from any thread.
    void setIdleDelay(std::chrono::milliseconds delay) { m_idleDelay = delay.count(); }

    // Starts the playback thread, which opens the device.
    void start(int sampleRate);
    // Drops what is queued and ends the playback thread. Derived classes call it in their destructor.
    void stop();

    void begin(Utterance utterance);
    void write(const qint16* samples, int count);
    void end();
    // Drops everything not yet played, cuts the utterance being played and silences the device.
    void purge();

    // True when nothing is queued or playing.
    bool idle() const;
    // Utterances handed over whose playing has not started yet.
    int utterancesWaiting() const;

protected:
    // Device operations, called on the playback thread only.
    // Opens the device; on failure returns false with a readable reason.
    virtual bool openDevice(QString& error) = 0;
    virtual void closeDevice() = 0;
    // Plays samples, blocking while the device is full; false with a reason when the device failed.
    virtual bool playSamples(const qint16* samples, int count, QString& error) = 0;
    // Drops what the device has buffered.
    virtual void flushDevice() {}
    // Called by purge() on the purging thread, before the playback thread knows of it: may drop
    // the device's buffer at once and must wake a playSamples() that waits for room.
    virtual void interruptDevice() {}
    // Nothing was played for the idle delay: let the device rest until the next utterance.
    virtual void suspendDevice() {}
    virtual bool beginUtterance(const Utterance& utterance, QString& error);
    virtual void endUtterance(const Utterance& utterance, bool cut);

    int sampleRate() const { return m_sampleRate; }
    // A purge or stop is pending: whatever plays now must give up at once.
    bool interrupted() const { return m_purgePending.load() || m_stopping.load(); }
    // Waits until the time point; returns false at once when a purge or stop comes first.
    bool waitUnlessPurged(std::chrono::steady_clock::time_point until);

private:
    struct Item
    {
        enum class Kind
        {
            Begin,
            Samples,
            End
        } kind;
        Utterance utterance;
        std::vector<qint16> samples;
    };

    void run();
    void handlePurge();
    void playItem(Item& item);
    bool ensureOpen();
    void reportError(const QString& message);
    void fire(Event event);

    EventHook m_eventHook;
    ErrorHook m_errorHook;
    BacklogHook m_backlogHook;
    int m_sampleRate = 22050;
    std::atomic<std::chrono::milliseconds::rep> m_idleDelay = defaultIdleDelay.count();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Item> m_items;
    int m_beginsWaiting = 0; // Begin items in m_items
    std::atomic<bool> m_purgePending = false;
    std::atomic<bool> m_stopping = false;
    std::atomic<bool> m_busy = false;
    std::thread m_thread;

    // Playback-thread state.
    bool m_open = false;
    bool m_errorReported = false;
    bool m_inUtterance = false;
    bool m_utteranceOpen = false;
    bool m_firstSamplesPending = false;
    bool m_deviceActive = false; // played since the device last rested
    std::chrono::steady_clock::time_point m_lastActivity;
    Utterance m_current;
};

} // namespace parlavox
