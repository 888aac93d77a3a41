/*
 * Passes speech from producer threads to one playback thread through a queue. begin(), write() and
 * end() append items under m_mutex and wake run(), which takes them one at a time and calls the
 * derived class's device functions with the mutex released. purge() and stop() empty the queue and
 * raise a flag first, then call interruptDevice() on their own thread so that a blocked
 * playSamples() gives up; run() does the rest of the clean-up. m_open, m_inUtterance and
 * m_utteranceOpen belong to the playback thread and are used without a lock.
 */
#include "speech/AudioSink.h"

#include <QDebug>
#include <algorithm>

namespace parlavox {

AudioSink::~AudioSink()
{
    // The derived part is already destroyed here, so its device functions can no longer be
    // reached. A derived destructor must have called stop() before; this call then finds no thread
    // to join.
    stop();
}

void AudioSink::start(int sampleRate)
{
    if (m_thread.joinable())
        return;
    m_sampleRate = sampleRate;
    m_stopping = false;
    m_thread = std::thread(&AudioSink::run, this);
}

void AudioSink::stop()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock although it is atomic: otherwise run() could test its condition, miss
        // the change and then sleep through the notification.
        m_stopping = true;
        m_items.clear();
        m_beginsWaiting = 0;
    }
    m_wake.notify_all();
    interruptDevice();
    if (m_thread.joinable())
        m_thread.join();
}

void AudioSink::begin(Utterance utterance)
{
    {
        std::lock_guard lock(m_mutex);
        m_items.push_back(Item{Item::Kind::Begin, std::move(utterance), {}});
        ++m_beginsWaiting;
    }
    m_wake.notify_all();
}

void AudioSink::write(const qint16* samples, int count)
{
    if (count <= 0)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_items.push_back(Item{Item::Kind::Samples, {}, std::vector<qint16>(samples, samples + count)});
    }
    m_wake.notify_all();
}

void AudioSink::end()
{
    {
        std::lock_guard lock(m_mutex);
        m_items.push_back(Item{Item::Kind::End, {}, {}});
    }
    m_wake.notify_all();
}

void AudioSink::purge()
{
    {
        std::lock_guard lock(m_mutex);
        m_items.clear();
        m_beginsWaiting = 0;
        // Several purges before the playback thread wakes merge into one. Items queued after this
        // block survive, because run() handles the flag before it takes the next item.
        m_purgePending = true;
    }
    m_wake.notify_all();
    // At once on this thread: the playback thread may be waiting inside the device.
    interruptDevice();
}

bool AudioSink::idle() const
{
    std::lock_guard lock(m_mutex);
    return m_items.empty() && !m_busy && !m_purgePending;
}

int AudioSink::utterancesWaiting() const
{
    std::lock_guard lock(m_mutex);
    return m_beginsWaiting;
}

bool AudioSink::beginUtterance(const Utterance&, QString&)
{
    return true;
}

void AudioSink::endUtterance(const Utterance&, bool) {}

bool AudioSink::waitUnlessPurged(std::chrono::steady_clock::time_point until)
{
    std::unique_lock lock(m_mutex);
    // wait_until() returns the predicate's value, so the negation gives true only when the time
    // was reached undisturbed.
    return !m_wake.wait_until(lock, until, [this] { return interrupted(); });
}

void AudioSink::run()
{
    ensureOpen();
    for (;;) {
        std::unique_lock lock(m_mutex);
        const auto ready = [this] { return m_stopping || m_purgePending || !m_items.empty(); };
        if (!m_deviceActive) {
            m_wake.wait(lock, ready);
        } else if (!m_wake.wait_until(lock, m_lastActivity + std::chrono::milliseconds(m_idleDelay.load()), ready)) {
            // Quiet for a while: the device rests, and this thread sleeps until there is work.
            m_deviceActive = false;
            lock.unlock();
            if (m_open)
                suspendDevice();
            continue;
        }
        if (m_stopping)
            break;
        if (m_purgePending) {
            // Cleared before the work, so a purge that arrives during handlePurge() raises it
            // again and gets a round of its own.
            m_purgePending = false;
            lock.unlock();
            handlePurge();
            lock.lock();
            m_busy = m_inUtterance;
            m_lastActivity = std::chrono::steady_clock::now();
            continue;
        }
        Item item = std::move(m_items.front());
        m_items.pop_front();
        const bool takenUp = item.kind == Item::Kind::Begin;
        if (takenUp)
            --m_beginsWaiting;
        // Set under the same lock as the pop; otherwise idle() could see an empty queue while this
        // item is still in hand.
        m_busy = true;
        lock.unlock();
        // Called unlocked: EspeakSpeechEngine calls begin() and write() while holding its own
        // mutex, which its hook also takes, so holding m_mutex here could deadlock. The count is
        // already lowered when the hook runs.
        if (takenUp && m_backlogHook)
            m_backlogHook();
        playItem(item);
        lock.lock();
        // Stays true between Begin and End even when the queue runs empty, so a slow producer does
        // not make the sink look idle.
        m_busy = m_inUtterance;
        m_lastActivity = std::chrono::steady_clock::now();
    }
    if (m_inUtterance && m_utteranceOpen)
        endUtterance(m_current, true);
    m_inUtterance = false;
    if (m_open)
        closeDevice();
    m_open = false;
}

void AudioSink::handlePurge()
{
    if (m_inUtterance) {
        if (m_utteranceOpen)
            endUtterance(m_current, true);
        m_inUtterance = false;
        m_utteranceOpen = false;
        fire(Event::UtteranceEnded);
    }
    if (m_open)
        flushDevice();
    fire(Event::Silenced);
}

void AudioSink::playItem(Item& item)
{
    switch (item.kind) {
    case Item::Kind::Begin: {
        if (m_inUtterance && m_utteranceOpen)
            endUtterance(m_current, true);
        m_current = std::move(item.utterance);
        m_inUtterance = true;
        m_utteranceOpen = false;
        m_firstSamplesPending = true;
        m_deviceActive = true;
        // If opening or beginning fails, the utterance stays current but not open: its samples are
        // dropped, yet its End still fires UtteranceEnded.
        if (ensureOpen()) {
            QString error;
            m_utteranceOpen = beginUtterance(m_current, error);
            if (!m_utteranceOpen)
                reportError(error);
        }
        break;
    }
    case Item::Kind::Samples: {
        if (!m_inUtterance || !m_utteranceOpen || !m_open)
            break;
        // Small pieces, so a purge is noticed within one piece.
        const int piece = std::max(1, m_sampleRate / 100);
        const int count = int(item.samples.size());
        for (int offset = 0; offset < count && !interrupted(); offset += piece) {
            QString error;
            if (!playSamples(item.samples.data() + offset, std::min(piece, count - offset), error)) {
                reportError(error);
                endUtterance(m_current, true);
                m_utteranceOpen = false;
                // Closing here makes the next Begin open the device afresh through ensureOpen().
                closeDevice();
                m_open = false;
                break;
            }
            if (m_firstSamplesPending) {
                m_firstSamplesPending = false;
                fire(Event::FirstSamples);
            }
        }
        break;
    }
    case Item::Kind::End:
        if (!m_inUtterance)
            break;
        if (m_utteranceOpen)
            endUtterance(m_current, false);
        m_inUtterance = false;
        m_utteranceOpen = false;
        fire(Event::UtteranceEnded);
        break;
    }
}

bool AudioSink::ensureOpen()
{
    if (m_open)
        return true;
    QString error;
    m_open = openDevice(error);
    if (m_open)
        m_errorReported = false;
    else
        reportError(error);
    return m_open;
}

void AudioSink::reportError(const QString& message)
{
    // Once per failure: a missing server would otherwise be reported for every text.
    if (m_errorReported)
        return;
    m_errorReported = true;
    qWarning().noquote() << message;
    if (m_errorHook)
        m_errorHook(message);
}

void AudioSink::fire(Event event)
{
    if (m_eventHook)
        m_eventHook(event);
}

} // namespace parlavox
