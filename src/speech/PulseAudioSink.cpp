/*
 * Plays speech PCM through a PulseAudio server, driven by the library's threaded mainloop. The
 * playback thread connects, uncorks the stream when an utterance begins, writes samples as room
 * appears and corks the stream again when the sink rests. The callbacks only wake the waits in
 * openDevice() and playSamples(), which then test the state again. The mainloop lock covers work
 * on a running connection, while m_deviceMutex keeps the stored handles alive for a purge coming
 * from another thread.
 */
#include "speech/PulseAudioSink.h"

#include <algorithm>
#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/proplist.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

namespace parlavox {

namespace {
// What the server keeps of ours: enough against underruns on a busy machine,
// little enough that the sink's own latency, which follows it, stays short.
constexpr int bufferMilliseconds = 20;

// Wakes whoever waits on the mainloop: state changes, room in the stream.
void signalMainloop(pa_threaded_mainloop* mainloop)
{
    pa_threaded_mainloop_signal(mainloop, 0);
}

void contextChanged(pa_context*, void* mainloop)
{
    signalMainloop(static_cast<pa_threaded_mainloop*>(mainloop));
}

void streamChanged(pa_stream*, void* mainloop)
{
    signalMainloop(static_cast<pa_threaded_mainloop*>(mainloop));
}

void streamWritable(pa_stream*, size_t, void* mainloop)
{
    signalMainloop(static_cast<pa_threaded_mainloop*>(mainloop));
}

// The cork or flush has already been sent; the operation object only tracks its completion, so
// giving up the reference does not cancel it. It is null when the call failed.
void dropOperation(pa_operation* operation)
{
    if (operation)
        pa_operation_unref(operation);
}

// The caller frees the list; the context and the stream each keep a copy. Role and media name
// describe a stream, so the client's list goes without them.
pa_proplist* streamProperties(bool withMedia)
{
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, PulseAudioSink::applicationName);
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, PulseAudioSink::applicationId);
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, PulseAudioSink::iconName);
    if (withMedia) {
        pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, PulseAudioSink::mediaRole);
        pa_proplist_sets(properties, PA_PROP_MEDIA_NAME, PulseAudioSink::mediaName);
    }
    return properties;
}

// Gathers the handles while openDevice() builds them, so a failure at any step frees just what
// exists by then. There is no destructor doing this: release() must be called, or the handles
// passed on to the members.
struct Connection
{
    pa_threaded_mainloop* mainloop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;

    // Frees everything; the mainloop must not be locked by the caller.
    void release()
    {
        if (!mainloop)
            return;
        pa_threaded_mainloop_lock(mainloop);
        if (stream) {
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_set_write_callback(stream, nullptr, nullptr);
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
        }
        if (context) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        // Unlocked before the stop, which joins the mainloop thread: that thread needs the lock to
        // finish.
        pa_threaded_mainloop_unlock(mainloop);
        pa_threaded_mainloop_stop(mainloop);
        pa_threaded_mainloop_free(mainloop);
        *this = {};
    }
};
} // namespace

PulseAudioSink::~PulseAudioSink()
{
    // Must happen here, not in the base destructor: the playback thread calls this class's device
    // operations, which no longer exist once this destructor is done.
    stop();
}

bool PulseAudioSink::openDevice(QString& error)
{
    Connection connection;
    connection.mainloop = pa_threaded_mainloop_new();
    if (!connection.mainloop) {
        error = QStringLiteral("Cannot play speech through PulseAudio: no main loop");
        return false;
    }
    pa_proplist* clientProperties = streamProperties(false);
    connection.context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(connection.mainloop),
                                                      applicationName, clientProperties);
    pa_proplist_free(clientProperties);
    if (!connection.context) {
        error = QStringLiteral("Cannot play speech through PulseAudio: no context");
        connection.release();
        return false;
    }
    pa_context_set_state_callback(connection.context, &contextChanged, connection.mainloop);
    // Takes the error code as a value because release() frees the context it was read from. Once
    // the mainloop runs, callers unlock it before coming here.
    auto fail = [&](int code) {
        error = QStringLiteral("Cannot play speech through PulseAudio: %1").arg(QString::fromUtf8(pa_strerror(code)));
        connection.release();
        return false;
    };
    if (pa_context_connect(connection.context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0)
        return fail(pa_context_errno(connection.context));
    if (pa_threaded_mainloop_start(connection.mainloop) < 0)
        return fail(PA_ERR_INTERNAL);

    pa_threaded_mainloop_lock(connection.mainloop);
    pa_context_state_t contextState;
    // The lock is held from reading the state to falling asleep, so no change slips by unseen; the
    // wait gives it up meanwhile. The loop also ends when the connection fails, which the next
    // test tells apart.
    while ((contextState = pa_context_get_state(connection.context)) != PA_CONTEXT_READY &&
           PA_CONTEXT_IS_GOOD(contextState))
        pa_threaded_mainloop_wait(connection.mainloop);
    if (contextState != PA_CONTEXT_READY) {
        const int code = pa_context_errno(connection.context);
        pa_threaded_mainloop_unlock(connection.mainloop);
        return fail(code);
    }

    pa_sample_spec sampleFormat{};
    sampleFormat.format = PA_SAMPLE_S16LE;
    sampleFormat.rate = uint32_t(sampleRate());
    sampleFormat.channels = 1;
    pa_proplist* properties = streamProperties(true);
    connection.stream = pa_stream_new_with_proplist(connection.context, mediaName, &sampleFormat, nullptr, properties);
    pa_proplist_free(properties);
    if (!connection.stream) {
        const int code = pa_context_errno(connection.context);
        pa_threaded_mainloop_unlock(connection.mainloop);
        return fail(code);
    }
    pa_stream_set_state_callback(connection.stream, &streamChanged, connection.mainloop);
    pa_stream_set_write_callback(connection.stream, &streamWritable, connection.mainloop);
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    // Two bytes a sample: at 22050 Hz this is 22050 * 2 * 20 / 1000 = 882 bytes, or 441 samples.
    // The fields set to -1 are left to the server.
    attr.tlength = uint32_t(sampleRate()) * 2 * bufferMilliseconds / 1000;
    // Playing starts with the first frame: an utterance's first samples are heard at once.
    attr.prebuf = 2;
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(-1);
    // Corked until the first utterance: a stream that plays nothing keeps the sink awake.
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
    if (pa_stream_connect_playback(connection.stream, nullptr, &attr, flags, nullptr, nullptr) < 0) {
        const int code = pa_context_errno(connection.context);
        pa_threaded_mainloop_unlock(connection.mainloop);
        return fail(code);
    }
    pa_stream_state_t streamState;
    while ((streamState = pa_stream_get_state(connection.stream)) != PA_STREAM_READY && PA_STREAM_IS_GOOD(streamState))
        pa_threaded_mainloop_wait(connection.mainloop);
    if (streamState != PA_STREAM_READY) {
        const int code = pa_context_errno(connection.context);
        pa_threaded_mainloop_unlock(connection.mainloop);
        return fail(code);
    }
    // Matches the corked start. After a reconnect, a false left from the previous stream would
    // make setCorked(false) return early and the new stream would stay silent.
    m_corked = true;
    pa_threaded_mainloop_unlock(connection.mainloop);

    // Taken only after the mainloop is unlocked: closeDevice() and interruptDevice() lock the
    // mutex first and the mainloop second, and the reverse order here could deadlock with them.
    std::lock_guard lock(m_deviceMutex);
    m_mainloop = connection.mainloop;
    m_context = connection.context;
    m_stream = connection.stream;
    return true;
}

void PulseAudioSink::closeDevice()
{
    // Held until the members are null, so a purging thread either finishes with the old handles
    // first or finds none.
    std::lock_guard lock(m_deviceMutex);
    Connection{m_mainloop, m_context, m_stream}.release();
    m_mainloop = nullptr;
    m_context = nullptr;
    m_stream = nullptr;
}

// Call with the mainloop locked. The context needs no null test of its own, as it is stored and
// cleared together with the stream.
bool PulseAudioSink::streamUsable() const
{
    return m_stream && pa_context_get_state(m_context) == PA_CONTEXT_READY &&
           pa_stream_get_state(m_stream) == PA_STREAM_READY;
}

QString PulseAudioSink::failureText(const char* what) const
{
    const int code = m_context ? pa_context_errno(m_context) : PA_ERR_CONNECTIONTERMINATED;
    return QStringLiteral("%1: %2").arg(QString::fromUtf8(what), QString::fromUtf8(pa_strerror(code)));
}

// Call with the mainloop locked. m_corked records what was last requested, not what the server has
// confirmed, and stays unchanged when the stream is unusable.
void PulseAudioSink::setCorked(bool corked)
{
    if (m_corked == corked || !streamUsable())
        return;
    // Not waited for: the server takes commands in order, so samples written next play uncorked.
    dropOperation(pa_stream_cork(m_stream, corked ? 1 : 0, nullptr, nullptr));
    m_corked = corked;
}

// Checks the connection before the utterance and rebuilds it once if it has gone. With no mainloop
// at all it fails at once and leaves the error text untouched.
bool PulseAudioSink::beginUtterance(const Utterance&, QString& error)
{
    if (!m_mainloop)
        return false;
    pa_threaded_mainloop_lock(m_mainloop);
    const bool usable = streamUsable();
    if (usable)
        setCorked(false);
    // Unlocked before a reconnect, because closeDevice() stops and frees this mainloop.
    pa_threaded_mainloop_unlock(m_mainloop);
    if (usable)
        return true;
    // The server went away while we were quiet (restarted, for instance): connect again.
    closeDevice();
    if (!openDevice(error))
        return false;
    pa_threaded_mainloop_lock(m_mainloop);
    setCorked(false);
    pa_threaded_mainloop_unlock(m_mainloop);
    return true;
}

// Writes in pieces as room allows: 1000 samples are 2000 bytes, so with room for 882 it writes
// those and goes on with the other 1118. Being cut by a purge or stop returns true, since the
// device has not failed.
bool PulseAudioSink::playSamples(const qint16* samples, int count, QString& error)
{
    if (!m_mainloop) {
        error = QStringLiteral("Speech playback through PulseAudio failed: not connected");
        return false;
    }
    const auto* data = reinterpret_cast<const char*>(samples);
    size_t remaining = size_t(count) * sizeof(qint16);
    bool ok = true;
    pa_threaded_mainloop_lock(m_mainloop);
    // A purge is checked with the mainloop locked: it flushes under the same lock, so no
    // sample written here can outlive it.
    while (remaining > 0 && !interrupted()) {
        if (!streamUsable()) {
            error = failureText("Speech playback through PulseAudio failed");
            ok = false;
            break;
        }
        const size_t writable = pa_stream_writable_size(m_stream);
        // Sleeps with the lock released until the write callback, a state change or
        // interruptDevice() signals; the loop then checks for a purge and a lost connection before
        // asking for room again.
        if (writable == 0 || writable == size_t(-1)) {
            pa_threaded_mainloop_wait(m_mainloop);
            continue;
        }
        // Clearing the lowest bit keeps samples whole: room for 881 bytes gives 880. Without a
        // free callback the stream copies the data, so the caller's buffer is not needed after the
        // return.
        const size_t bytes = std::min(writable, remaining) & ~size_t(1);
        if (bytes == 0 || pa_stream_write(m_stream, data, bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            error = failureText("Speech playback through PulseAudio failed");
            ok = false;
            break;
        }
        data += bytes;
        remaining -= bytes;
    }
    pa_threaded_mainloop_unlock(m_mainloop);
    return ok;
}

// Needs no m_deviceMutex: it runs on the playback thread, the one that changes the handles.
void PulseAudioSink::flushDevice()
{
    if (!m_mainloop)
        return;
    pa_threaded_mainloop_lock(m_mainloop);
    if (streamUsable())
        dropOperation(pa_stream_flush(m_stream, nullptr, nullptr));
    pa_threaded_mainloop_unlock(m_mainloop);
}

void PulseAudioSink::interruptDevice()
{
    // Keeps closeDevice() on the playback thread from freeing the mainloop while it is used here.
    std::lock_guard lock(m_deviceMutex);
    if (!m_mainloop)
        return;
    pa_threaded_mainloop_lock(m_mainloop);
    // Flush, not drain: what the server holds is dropped at once.
    if (streamUsable())
        dropOperation(pa_stream_flush(m_stream, nullptr, nullptr));
    // Sent under the lock that playSamples() holds between testing interrupted() and waiting, so
    // the signal cannot fall in between and be lost.
    signalMainloop(m_mainloop);
    pa_threaded_mainloop_unlock(m_mainloop);
}

// Corks instead of closing: the connection stays up, and the next utterance needs only an uncork.
void PulseAudioSink::suspendDevice()
{
    if (!m_mainloop)
        return;
    pa_threaded_mainloop_lock(m_mainloop);
    setCorked(true);
    pa_threaded_mainloop_unlock(m_mainloop);
}

} // namespace parlavox
