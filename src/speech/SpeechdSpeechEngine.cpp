#include "speech/SpeechdSpeechEngine.h"

#include "core/ProgramError.h"

#include <QMetaObject>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <libspeechd.h>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace parlavox {

namespace {

constexpr qint32 invalidArgument = 5;
const QString errorSource = QStringLiteral("SpeechdSpeechEngine");
constexpr const char* clientName = "parlavox";

const std::array<const char*, SpeechdSpeechEngine::SymbolicVoices> symbolicNames = {"MALE1", "FEMALE1"};
const std::array<SPDVoiceType, SpeechdSpeechEngine::SymbolicVoices> symbolicTypes = {SPD_MALE1, SPD_FEMALE1};

// "es-ES" and "es" both give "es".
QString primaryLanguage(const QString& code)
{
    return code.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0).toLower();
}

QString takeError(char* error, const char* otherwise)
{
    QString text = error ? QString::fromLocal8Bit(error).trimmed() : QString::fromLatin1(otherwise);
    std::free(error);
    return text;
}

// One text with everything it is spoken with, taken when it was handed over.
struct Utterance
{
    QString text;
    int flags = 0;
    QByteArray language;
    QByteArray voiceName; // empty: the symbolic voice type
    SPDVoiceType voiceType = SPD_MALE1;
    int rate = 0;     // -10..10
    int volume = 100; // 0..100
    int fallbackVoice = 0;
};

// How long the engine's end waits for the service to answer, and then for a call to return
// once its connection is shut down.
constexpr std::chrono::milliseconds shutdownDeadline{1000};
constexpr std::chrono::milliseconds shutdownGrace{500};

// That a thread has run to its end, for a wait with a deadline rather than a join.
class ThreadEnd
{
public:
    // Marks the end when the thread's body is left, by whatever way.
    class Marker
    {
    public:
        explicit Marker(ThreadEnd& end) : m_end(end) {}
        ~Marker() { m_end.mark(); }
        Marker(const Marker&) = delete;
        Marker& operator=(const Marker&) = delete;

    private:
        ThreadEnd& m_end;
    };

    void mark()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_ended = true;
        }
        m_changed.notify_all();
    }
    void reset()
    {
        const std::lock_guard lock(m_mutex);
        m_ended = false;
    }
    bool waitUntil(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock lock(m_mutex);
        if (deadline == std::chrono::steady_clock::time_point::max()) {
            m_changed.wait(lock, [this] { return m_ended; });
            return true;
        }
        return m_changed.wait_until(lock, deadline, [this] { return m_ended; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_ended = false;
};

// The service gets the rate as -100..100 and the volume as -100..100, 100 its normal loudness.
int serviceRate(int rate)
{
    return rate * 10;
}
int serviceVolume(int volume)
{
    return volume * 2 - 100;
}

// A sentence cut off this often in a row is given up for the next one, so that a text that the
// service cancels again and again cannot keep the engine resending it for ever.
constexpr int mostCutsOfASentence = 10;

// Where each sentence of the text starts; the first at 0.
QList<qsizetype> sentenceStarts(const QString& text)
{
    QList<qsizetype> starts{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Sentence, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0 && at < text.size(); at = finder.toNextBoundary())
        starts.append(at);
    return starts;
}

// The text as SSML character data: markup characters escaped, and characters that XML does not
// allow (control characters, U+FFFE, U+FFFF) spoken as the blank they stand for.
void appendEscaped(QString& ssml, QStringView text)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            ssml += QLatin1String("&amp;");
            break;
        case u'<':
            ssml += QLatin1String("&lt;");
            break;
        case u'>':
            ssml += QLatin1String("&gt;");
            break;
        case u'\t':
        case u'\n':
        case u'\r':
            ssml += c;
            break;
        default:
            ssml += (c.unicode() < 0x20 || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF) ? QChar(u' ') : c;
        }
    }
}

// The name of the index mark that opens sentence `index`, and back; -1 for a mark of another kind.
QByteArray markName(int index)
{
    return 's' + QByteArray::number(index);
}
int markIndex(const QByteArray& name)
{
    if (name.size() < 2 || name.front() != 's')
        return -1;
    bool ok = false;
    const int index = name.mid(1).toInt(&ok);
    return ok && index >= 0 ? index : -1;
}

// The text from sentence `from` on, each sentence an <s> element that opens with its index mark.
// (espeak-ng reports no mark that stands between two sentences outside such elements.)
QByteArray ssmlFrom(const QString& text, const QList<qsizetype>& starts, int from)
{
    QString ssml = QStringLiteral("<speak>");
    for (int index = from; index < starts.size(); ++index) {
        const qsizetype end = index + 1 < starts.size() ? starts.at(index + 1) : text.size();
        ssml += QLatin1String("<s><mark name=\"") + QLatin1String(markName(index)) + QLatin1String("\"/>");
        appendEscaped(ssml, QStringView(text).mid(starts.at(index), end - starts.at(index)));
        ssml += QLatin1String("</s>");
    }
    ssml += QLatin1String("</speak>");
    return ssml.toUtf8();
}

} // namespace

// The thread that talks to the service. libspeechd blocks on every reply and, for a service
// spawned on demand, while it starts; none of that may reach the caller's thread.
//
// The texts go out one at a time at text priority, the next when the service reports the end of
// the one before: texts of that priority cancel each other in the service, and a screen reader's
// speech (message priority) cancels them and is spoken at once, where a message would wait behind
// ours. A text cancelled by anyone but this engine is sent again at once from the start of the
// sentence it was in (the index mark reached last); the service holds it while the other speech
// lasts. A text this engine cancelled itself is forgotten.
class SpeechdSpeechEngine::Worker
{
public:
    explicit Worker(SpeechdSpeechEngine& engine) : m_engine(engine), m_wake(eventfd(0, EFD_CLOEXEC))
    {
        m_thread = std::thread([this] {
            run();
            m_threadEnd.mark();
        });
    }

    ~Worker()
    {
        stopWithin(std::chrono::steady_clock::time_point::max());
        if (m_thread.joinable())
            m_thread.join();
        if (m_voiceLister.joinable())
            m_voiceLister.join();
        ::close(m_wake);
    }

    // Ends the threads by the deadline. False when one still waits for a service that does not
    // answer (a stopped process answers nothing, however long it is waited for): it is then left
    // to wait, detached, and this worker must outlive it (the process is ending).
    bool stopWithin(std::chrono::steady_clock::time_point deadline)
    {
        {
            const std::lock_guard lock(m_queueMutex);
            m_quit = true;
        }
        wake();
        if (!m_threadEnd.waitUntil(deadline)) {
            // A call that waits for an answer on the connection returns once its socket is shut down.
            if (const int watch = m_watch.load(); watch >= 0)
                ::shutdown(watch, SHUT_RDWR);
            if (!m_threadEnd.waitUntil(deadline + shutdownGrace))
                return false;
        }
        if (m_voiceLister.joinable() && !m_listerEnd.waitUntil(deadline + shutdownGrace))
            return false;
        return true;
    }

    // After stopWithin() gave up: the threads go on alone.
    void abandon()
    {
        if (m_thread.joinable())
            m_thread.detach();
        if (m_voiceLister.joinable())
            m_voiceLister.detach();
    }

    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // An empty text with PurgeBeforeSpeak stops; anything else is a text to speak.
    void push(Utterance utterance)
    {
        {
            const std::lock_guard lock(m_queueMutex);
            m_queue.push_back(std::move(utterance));
        }
        wake();
    }

    void connectNow()
    {
        {
            const std::lock_guard lock(m_queueMutex);
            m_connectWanted = true;
        }
        wake();
    }

    // The service reports on one of this client's messages (called on libspeechd's own thread);
    // the worker thread acts on it.
    void takeEvent(size_t messageId, SPDNotificationType type, const char* mark)
    {
        {
            const std::lock_guard lock(m_queueMutex);
            m_events.push_back({messageId, type, mark ? QByteArray(mark) : QByteArray()});
        }
        wake();
    }

private:
    struct ServiceEvent
    {
        size_t messageId = 0;
        SPDNotificationType type = SPD_EVENT_END;
        QByteArray mark;
    };

    // The text the service has now: where its sentences start, the one it was sent from and
    // the one it has reached, and how often in a row it was cut off in the same sentence.
    struct Speaking
    {
        Utterance utterance;
        QList<qsizetype> sentences;
        size_t messageId = 0;
        int from = 0;
        int reached = 0;
        int cutSentence = -1;
        int cuts = 0;
        bool sounded = false; // the service began to speak what was sent last

        QString rest() const { return utterance.text.mid(sentences.at(reached)); }
    };

    // libspeechd's callbacks carry no context but the client's number: the connections
    // open in this process are found by it.
    struct Callbacks
    {
        std::mutex mutex;
        std::map<size_t, Worker*> byClient;
    };
    static Callbacks& callbacks()
    {
        static Callbacks instance;
        return instance;
    }
    static void onIndexMark(size_t messageId, size_t clientId, SPDNotificationType type, char* mark)
    {
        Callbacks& all = callbacks();
        const std::lock_guard lock(all.mutex);
        const auto found = all.byClient.find(clientId);
        if (found != all.byClient.end())
            found->second->takeEvent(messageId, type, mark);
    }
    static void onEvent(size_t messageId, size_t clientId, SPDNotificationType type)
    {
        onIndexMark(messageId, clientId, type, nullptr);
    }

    void wake()
    {
        const uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_wake, &one, sizeof one);
    }

    bool quitting()
    {
        const std::lock_guard lock(m_queueMutex);
        return m_quit;
    }

    void run()
    {
        // A write to a service that has just died must fail with EPIPE, not end the program.
        // libspeechd's own thread, started from here, inherits the mask.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

        for (;;) {
            // The duplicate of the service's socket reports its end at once, so that the texts
            // not yet finished go to the fallback engine without waiting for the next one.
            pollfd fds[2] = {{m_wake, POLLIN, 0}, {m_watch, POLLRDHUP, 0}};
            const nfds_t count = m_watch >= 0 ? 2 : 1;
            if (::poll(fds, count, -1) < 0 && errno != EINTR)
                break;
            if (count == 2 && (fds[1].revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)))
                lose(QStringLiteral("the service closed the connection"));
            if (fds[0].revents & POLLIN) {
                uint64_t value = 0;
                [[maybe_unused]] const auto read = ::read(m_wake, &value, sizeof value);
            }

            std::deque<Utterance> work;
            std::vector<ServiceEvent> events;
            bool connect = false;
            int connectionNumber = 0;
            {
                const std::lock_guard lock(m_queueMutex);
                if (m_quit)
                    break;
                work.swap(m_queue);
                events.swap(m_events);
                connect = std::exchange(m_connectWanted, false);
                connectionNumber = m_connectionNumber;
            }
            if (connect) {
                QString reason;
                if (!ensureConnected(&reason))
                    announceLost(reason);
            }
            for (const Utterance& utterance : work) {
                if (quitting()) // the rest would only wait for a service that no longer answers
                    break;
                take(utterance);
            }
            // Events of a connection closed meanwhile are about messages that are gone.
            for (const ServiceEvent& event : events) {
                if (connectionNumber == m_connectionNumber)
                    handle(event);
            }
        }
        closeConnection();
    }

    void take(const Utterance& utterance)
    {
        const bool purge = utterance.flags & PurgeBeforeSpeak;
        if (utterance.text.isEmpty()) {
            if (purge)
                cancelOwnSpeech();
            return;
        }
        // A service that ended since the last look is let go before anything is written to it.
        if (m_connection && !alive())
            lose(QStringLiteral("the service closed the connection"));
        QString reason;
        if (!ensureConnected(&reason)) {
            announceLost(reason);
            toFallback(utterance, utterance.flags);
            return;
        }
        if (purge && !cancelOwnSpeech()) {
            toFallback(utterance, utterance.flags);
            return;
        }
        m_waiting.push_back(utterance);
        sendNext();
    }

    void handle(const ServiceEvent& event)
    {
        if (!m_current || event.messageId != m_current->messageId)
            return; // a text this engine cancelled, or one of a connection before
        switch (event.type) {
        case SPD_EVENT_BEGIN:
            m_current->sounded = true;
            break;
        case SPD_EVENT_INDEX_MARK: {
            m_current->sounded = true;
            const int index = markIndex(event.mark);
            if (index >= m_current->from && index < m_current->sentences.size())
                m_current->reached = index;
            break;
        }
        case SPD_EVENT_END:
            m_current.reset();
            sendNext();
            break;
        case SPD_EVENT_CANCEL:
            resume();
            break;
        default:
            break;
        }
    }

    // Another client's speech cancelled the text: it goes again from the sentence it was in.
    void resume()
    {
        Speaking& speaking = *m_current;
        const int sentence = speaking.reached;
        // Only a cut of speech that had begun counts: a screen reader's burst of messages
        // cancels a text still waiting many times, and that text must not be given up.
        if (speaking.sounded || sentence != speaking.cutSentence) {
            speaking.cuts = sentence == speaking.cutSentence ? speaking.cuts + 1 : 1;
            speaking.cutSentence = sentence;
        }
        speaking.from = sentence;
        if (speaking.cuts > mostCutsOfASentence) {
            postDebugLine(QStringLiteral("Speech Dispatcher cut off sentence %1 of \"%2\" %3 times in a row; "
                                         "going on with the next sentence")
                              .arg(sentence + 1)
                              .arg(speaking.utterance.text.left(40))
                              .arg(speaking.cuts));
            speaking.from = sentence + 1;
            speaking.reached = speaking.from;
            speaking.cutSentence = -1;
            speaking.cuts = 0;
            if (speaking.from >= speaking.sentences.size()) {
                m_current.reset();
                sendNext();
                return;
            }
        }
        transmit();
        sendNext();
    }

    // Sends the waiting texts, one at a time.
    void sendNext()
    {
        while (!m_current && !m_waiting.empty()) {
            Speaking next;
            next.utterance = std::move(m_waiting.front());
            m_waiting.pop_front();
            next.sentences = sentenceStarts(next.utterance.text);
            m_current = std::move(next);
            transmit();
        }
    }

    // Sends the current text from its sentence `from`. A text the service refuses goes to the
    // fallback engine; should the service be gone, everything not finished does.
    void transmit()
    {
        Speaking& speaking = *m_current;
        speaking.reached = speaking.from;
        speaking.sounded = false;
        if (!alive() || !apply(speaking.utterance)) {
            lose(QStringLiteral("the service stopped answering"));
            return;
        }
        const QByteArray data =
            m_ssml ? ssmlFrom(speaking.utterance.text, speaking.sentences, speaking.from) : speaking.rest().toUtf8();
        const int id = spd_say(m_connection, SPD_TEXT, data.constData());
        if (id < 0) {
            if (!alive()) {
                lose(QStringLiteral("the service stopped answering"));
                return;
            }
            postError(QStringLiteral("Speech Dispatcher refused a text; it is spoken by the built-in engine."));
            Utterance rest = speaking.utterance;
            rest.text = speaking.rest();
            m_current.reset();
            toFallback(rest, rest.flags & ~PurgeBeforeSpeak);
            return;
        }
        speaking.messageId = size_t(id);
    }

    // Cancels this client's speech only, never another client's, and the fallback engine's.
    // False when the service went away meanwhile.
    bool cancelOwnSpeech()
    {
        m_waiting.clear();
        m_current.reset(); // its cancel event finds nothing to resume
        postFallbackStop();
        if (!m_connection)
            return true;
        if (!alive() || (spd_cancel(m_connection) != 0 && !alive())) {
            lose(QStringLiteral("the service stopped answering"));
            return false;
        }
        return true;
    }

    bool ensureConnected(QString* reason)
    {
        if (m_connection)
            return true;
        char* error = nullptr;
        SPDConnectionAddress* address = spd_get_default_address(&error);
        if (!address) {
            *reason = takeError(error, "no address of the service");
            return false;
        }
        // A service of its own address is not one that could be spawned here.
        const bool autospawn = qEnvironmentVariableIsEmpty("SPEECHD_ADDRESS");
        SPDConnection* connection =
            spd_open2(clientName, "main", nullptr, SPD_MODE_THREADED, address, autospawn ? 1 : 0, &error);
        SPDConnectionAddress__free(address);
        if (!connection) {
            *reason = takeError(error, "the connection was refused");
            return false;
        }
        std::free(error);
        const int clientId = spd_get_client_id(connection);
        m_watch = fcntl(connection->socket, F_DUPFD_CLOEXEC, 0);
        if (clientId < 0 || m_watch < 0) {
            spd_close(connection);
            if (m_watch >= 0)
                ::close(m_watch);
            m_watch = -1;
            *reason = QStringLiteral("the service did not answer");
            return false;
        }
        m_connection = connection;
        m_clientId = size_t(clientId);
        {
            Callbacks& all = callbacks();
            const std::lock_guard lock(all.mutex);
            all.byClient[m_clientId] = this;
        }
        connection->callback_begin = &onEvent;
        connection->callback_end = &onEvent;
        connection->callback_cancel = &onEvent;
        connection->callback_im = &onIndexMark;
        spd_set_notification_on(connection, SPD_BEGIN);
        spd_set_notification_on(connection, SPD_END);
        spd_set_notification_on(connection, SPD_CANCEL);
        spd_set_notification_on(connection, SPD_INDEX_MARKS);
        // Without SSML there are no index marks: a cut text then goes again from where it was
        // sent from.
        m_ssml = spd_set_data_mode(connection, SPD_DATA_SSML) == 0;
        m_applied = {};
        if (std::exchange(m_down, false))
            QMetaObject::invokeMethod(
                &m_engine, [engine = &m_engine] { emit engine->serviceBack(); }, Qt::QueuedConnection);
        listVoices();
        return true;
    }

    // The voices are listed on a connection and a thread of their own: the service takes a
    // second or more for a module with thousands of voices, and speech must not wait for it.
    void listVoices()
    {
        if (m_voicesListed.exchange(true))
            return;
        if (m_voiceLister.joinable())
            m_voiceLister.join();
        m_listerEnd.reset();
        m_voiceLister = std::thread([this] {
            const ThreadEnd::Marker ended(m_listerEnd);
            char* error = nullptr;
            SPDConnectionAddress* address = spd_get_default_address(&error);
            std::free(error);
            error = nullptr;
            SPDConnection* connection =
                address ? spd_open2(clientName, "voices", nullptr, SPD_MODE_SINGLE, address, 0, &error) : nullptr;
            if (address)
                SPDConnectionAddress__free(address);
            std::free(error);
            SPDVoice** voices = connection ? spd_list_synthesis_voices(connection) : nullptr;
            if (!voices) {
                m_voicesListed = false; // tried again at the next connection
                if (connection)
                    spd_close(connection);
                return;
            }
            QList<NamedVoice> named;
            for (SPDVoice** voice = voices; *voice; ++voice)
                named.append({QString::fromUtf8((*voice)->name), QString::fromUtf8((*voice)->language)});
            free_spd_voices(voices);
            spd_close(connection);
            QMetaObject::invokeMethod(
                &m_engine, [engine = &m_engine, named] { engine->takeVoices(named); }, Qt::QueuedConnection);
        });
    }

    // Sends what differs from the connection's settings. False only when the service is gone;
    // a setting it refuses is left as it is.
    bool apply(const Utterance& utterance)
    {
        auto sent = [this](int result) { return result == 0 || alive(); };
        bool languageSent = false;
        if (m_applied.language != utterance.language) {
            if (!sent(spd_set_language(m_connection, utterance.language.constData())))
                return false;
            m_applied.language = utterance.language;
            languageSent = true;
        }
        // A new language lets the service choose the voice again: the voice follows it.
        const QByteArray voiceKey =
            utterance.voiceName.isEmpty() ? QByteArray::number(int(utterance.voiceType)) : utterance.voiceName;
        if (languageSent || m_applied.voice != voiceKey) {
            const int result = utterance.voiceName.isEmpty()
                                   ? spd_set_voice_type(m_connection, utterance.voiceType)
                                   : spd_set_synthesis_voice(m_connection, utterance.voiceName.constData());
            if (!sent(result))
                return false;
            m_applied.voice = voiceKey;
        }
        if (m_applied.rate != utterance.rate) {
            if (!sent(spd_set_voice_rate(m_connection, serviceRate(utterance.rate))))
                return false;
            m_applied.rate = utterance.rate;
        }
        if (m_applied.volume != utterance.volume) {
            if (!sent(spd_set_volume(m_connection, serviceVolume(utterance.volume))))
                return false;
            m_applied.volume = utterance.volume;
        }
        return true;
    }

    bool alive() const
    {
        if (m_watch < 0)
            return false;
        pollfd fd{m_watch, POLLRDHUP, 0};
        return ::poll(&fd, 1, 0) == 0;
    }

    // The service is gone: what it had not finished is spoken by the fallback engine, in order,
    // the text it was reading from the sentence it had reached.
    void lose(const QString& reason)
    {
        std::vector<Utterance> unfinished;
        if (m_current) {
            Utterance rest = m_current->utterance;
            rest.text = m_current->rest();
            unfinished.push_back(std::move(rest));
            m_current.reset();
        }
        unfinished.insert(unfinished.end(), m_waiting.begin(), m_waiting.end());
        m_waiting.clear();
        closeConnection();
        announceLost(reason);
        for (const Utterance& utterance : unfinished)
            toFallback(utterance, utterance.flags & ~PurgeBeforeSpeak);
    }

    void announceLost(const QString& reason)
    {
        if (std::exchange(m_down, true))
            return;
        QMetaObject::invokeMethod(
            &m_engine, [engine = &m_engine, reason] { emit engine->serviceLost(reason); }, Qt::QueuedConnection);
    }

    void closeConnection()
    {
        if (!m_connection)
            return;
        {
            Callbacks& all = callbacks();
            const std::lock_guard lock(all.mutex);
            all.byClient.erase(m_clientId);
        }
        {
            const std::lock_guard lock(m_queueMutex);
            m_events.clear();
            ++m_connectionNumber;
        }
        // WORKAROUND: when the service ends, libspeechd's reader thread closes the socket itself
        // and spd_close closes the same number again, when it may already be another file of
        // the program (the registry, a WAV file). The number is taken back with the dead socket
        // first; should something else hold it already, the connection is left unclosed.
        if (alive() || takeBackSocketNumber())
            spd_close(m_connection);
        m_connection = nullptr;
        ::close(m_watch.exchange(-1));
    }

    bool takeBackSocketNumber() const
    {
        const int number = m_connection->socket;
        struct stat ours
        {
        };
        if (fstat(m_watch, &ours) != 0)
            return false;
        for (int wait = 0; wait < 500; ++wait) {
            struct stat now
            {
            };
            if (fstat(number, &now) != 0) {
                // Closed: the lowest free number from it on is it, unless another file took it.
                const int taken = fcntl(m_watch, F_DUPFD_CLOEXEC, number);
                if (taken == number)
                    return true;
                if (taken >= 0)
                    ::close(taken);
                return false;
            }
            if (now.st_ino != ours.st_ino || now.st_dev != ours.st_dev)
                return false;
            // Still the socket: libspeechd's thread has not closed it yet.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true; // libspeechd kept it: spd_close closes it once
    }

    // The fallback engine is called on the engine's own thread, in the order the texts came.
    void toFallback(const Utterance& utterance, int flags)
    {
        QMetaObject::invokeMethod(
            &m_engine,
            [engine = &m_engine, utterance, flags] {
                SpeechEngine& fallback = engine->m_fallback;
                try {
                    fallback.setVoice(utterance.fallbackVoice);
                } catch (const ProgramError&) {
                }
                try {
                    fallback.setRate(utterance.rate);
                    fallback.setVolume(utterance.volume);
                    fallback.speak(utterance.text, flags);
                } catch (const ProgramError& error) {
                    emit engine->errorOccurred(error.description());
                }
            },
            Qt::QueuedConnection);
    }

    void postFallbackStop()
    {
        QMetaObject::invokeMethod(
            &m_engine,
            [engine = &m_engine] {
                try {
                    engine->m_fallback.speak(QString(), PurgeBeforeSpeak);
                } catch (const ProgramError& error) {
                    emit engine->errorOccurred(error.description());
                }
            },
            Qt::QueuedConnection);
    }

    void postError(const QString& message)
    {
        QMetaObject::invokeMethod(
            &m_engine, [engine = &m_engine, message] { emit engine->errorOccurred(message); }, Qt::QueuedConnection);
    }

    void postDebugLine(const QString& line)
    {
        QMetaObject::invokeMethod(
            &m_engine, [engine = &m_engine, line] { emit engine->debugLine(line); }, Qt::QueuedConnection);
    }

    struct Applied
    {
        std::optional<QByteArray> language;
        std::optional<QByteArray> voice;
        std::optional<int> rate;
        std::optional<int> volume;
    };

    SpeechdSpeechEngine& m_engine;
    const int m_wake;

    std::mutex m_queueMutex;
    std::deque<Utterance> m_queue;
    std::vector<ServiceEvent> m_events;
    int m_connectionNumber = 0;
    bool m_connectWanted = false;
    bool m_quit = false;

    // Only the worker thread touches these.
    SPDConnection* m_connection = nullptr;
    size_t m_clientId = 0;
    std::atomic<int> m_watch{-1}; // also read by stopWithin()
    bool m_ssml = false;
    Applied m_applied;
    bool m_down = false;
    std::optional<Speaking> m_current;
    std::deque<Utterance> m_waiting;

    std::atomic<bool> m_voicesListed{false};
    std::thread m_voiceLister;
    std::thread m_thread;
    ThreadEnd m_listerEnd;
    ThreadEnd m_threadEnd;
};

SpeechdSpeechEngine::SpeechdSpeechEngine(SpeechEngine& fallback, QObject* parent)
    : SpeechEngine(parent), m_fallback(fallback)
{
    updateDescriptions();
    m_worker = std::make_unique<Worker>(*this);
}

SpeechdSpeechEngine::~SpeechdSpeechEngine()
{
    // A stopped service must not hold the program's end: what was saved is saved already.
    if (!m_worker->stopWithin(std::chrono::steady_clock::now() + shutdownDeadline)) {
        m_worker->abandon();
        // Left to the process's end with its threads, which still use it.
        [[maybe_unused]] Worker* const waiting = m_worker.release();
    }
}

QStringList SpeechdSpeechEngine::voiceDescriptions() const
{
    return m_descriptions;
}

bool SpeechdSpeechEngine::isFemaleVoice(int index) const
{
    return index >= 0 && index < SymbolicVoices && symbolicTypes[size_t(index)] == SPD_FEMALE1;
}

bool SpeechdSpeechEngine::isMaleVoice(int index) const
{
    return index >= 0 && index < SymbolicVoices && symbolicTypes[size_t(index)] == SPD_MALE1;
}

QStringList SpeechdSpeechEngine::voiceLanguages(int index) const
{
    if (index < 0 || index >= m_descriptions.size())
        return {};
    if (index < SymbolicVoices)
        return {m_language};
    for (const NamedVoice& voice : m_allVoices) {
        if (voice.name == m_descriptions.at(index) && primaryLanguage(voice.language) == m_language)
            return {voice.language.toLower().replace(QLatin1Char('_'), QLatin1Char('-'))};
    }
    return {};
}

void SpeechdSpeechEngine::setVoice(int index)
{
    if (index < 0 || index >= m_descriptions.size())
        throw ProgramError(invalidArgument,
                           QStringLiteral("There is no voice number %1; the voices are numbered 0 to %2.")
                               .arg(index)
                               .arg(m_descriptions.size() - 1),
                           errorSource);
    m_voice = index;
}

void SpeechdSpeechEngine::setRate(int rate)
{
    if (rate < -10 || rate > 10)
        throw ProgramError(invalidArgument,
                           QStringLiteral("The speech rate %1 is out of range; it must be -10 to 10.").arg(rate),
                           errorSource);
    m_rate = rate;
}

void SpeechdSpeechEngine::setVolume(int volume)
{
    if (volume < 0 || volume > 100)
        throw ProgramError(invalidArgument,
                           QStringLiteral("The speech volume %1 is out of range; it must be 0 to 100.").arg(volume),
                           errorSource);
    m_volume = volume;
}

void SpeechdSpeechEngine::setLanguage(const QString& code)
{
    const QString language = primaryLanguage(code);
    if (language.isEmpty() || language == m_language)
        return;
    m_language = language;
    updateDescriptions();
}

QString SpeechdSpeechEngine::language() const
{
    return m_language;
}

void SpeechdSpeechEngine::setFallbackVoice(int index)
{
    m_fallbackVoice = index;
}

void SpeechdSpeechEngine::connectNow()
{
    m_worker->connectNow();
}

void SpeechdSpeechEngine::speak(const QString& text, int flags)
{
    Utterance utterance;
    utterance.text = text;
    utterance.flags = flags;
    utterance.language = m_language.toLatin1();
    const int voice = m_voice < m_descriptions.size() ? m_voice : 0;
    if (voice < SymbolicVoices)
        utterance.voiceType = symbolicTypes[size_t(voice)];
    else
        utterance.voiceName = m_descriptions.at(voice).toUtf8();
    utterance.rate = m_rate;
    utterance.volume = m_volume;
    utterance.fallbackVoice = m_fallbackVoice;
    m_worker->push(std::move(utterance));
}

void SpeechdSpeechEngine::takeVoices(const QList<NamedVoice>& voices)
{
    m_allVoices = voices;
    updateDescriptions();
}

void SpeechdSpeechEngine::updateDescriptions()
{
    QStringList descriptions;
    for (const char* name : symbolicNames)
        descriptions.append(QLatin1String(name));
    for (const NamedVoice& voice : std::as_const(m_allVoices)) {
        if (primaryLanguage(voice.language) == m_language)
            descriptions.append(voice.name);
    }
    if (descriptions == m_descriptions)
        return;
    m_descriptions = descriptions;
    emit voicesChanged();
}

} // namespace parlavox
