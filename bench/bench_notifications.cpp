// Desktop notifications against client messages, through the same message road:
//  - the cost of one notification (the source's checks, markup, contact lookup, then
//    the message rules and Speak) against one client message, both from 50 known senders;
//  - resident size over 10 000 notifications from ever new senders and ids, after the
//    first 1 000 against after all of them (the sender records stop at 1 000);
//  - a burst on a private session bus: one program sends 250 000 notifications as fast
//    as the bus takes them, and another program one more once the burst is sent. The
//    time until that one reaches the speech queue, through the bus monitor and the
//    source, against the time a monitor that discards everything takes to receive the
//    whole burst, in rounds that take turns.
// Speak is the real one on an engine that drops every text; the debug log is off.
// Usage: bench_notifications [rounds] [burst]   (median of the rounds, default 5; burst size, default 250000)

#include "BenchSupport.h"
#include "NullSpeechEngine.h"
#include "PrivateSessionBus.h"
#include "TestDoubles.h"
#include "contacts/BuddyList.h"
#include "contacts/BuddyListContext.h"
#include "core/SpeakingState.h"
#include "logging/ConversationLog.h"
#include "logging/DebugLog.h"
#include "messenger/MessengerEvents.h"
#include "messenger/NotificationSource.h"
#include "messenger/SpokenMessageRoad.h"
#include "platform/RecordingMessageBoxes.h"
#include "speech/Abbreviations.h"
#include "speech/Speaker.h"
#include "speech/SpeechEngine.h"
#include "speech/SpokenHistory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <dbus/dbus.h>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace parlavox;
using Clock = std::chrono::steady_clock;

using parlavox::bench::median;

namespace {

using NullEngine = parlavox::bench::NullSpeechEngine;

// The rest of the program as the events and Speak see it; listed lines are counted, not kept.
struct BenchWindow : doubles::MessengerHost, doubles::SpeakerWindow
{
    BenchWindow()
    {
        // Lines are counted instead of stored because stored text would grow with each event and
        // distort the resident size that runResident measures.
        keepLines = false;
        options.introduceUser = true;
        options.firstName = true;
        options.says = QStringLiteral("says");
        options.speakNotifications = true;
        options.notificationApps = QStringLiteral("Signal;Element;Telegram Desktop;Slack;Thunderbird");
        context.stateBox = [](int) { return QString(); };
    }

    MessengerOptions options;
    doubles::Context context;
};

// Takes the second field of statm, the resident pages, and turns it into KiB: with 4096-byte pages
// each page is 4 KiB, so 2500 pages give 10000. A file that cannot be opened or parsed gives 0,
// which main prints as a ratio of 0.00 instead of dividing by it.
long residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// One complete message path inside this process, from source and events through the road to Speak.
// The members are built in the order written and hand references to the ones below them, so a
// member may refer only to those above it. The folder comes first because the logs take its path,
// and being destroyed last it is removed after they are gone. The two lambdas run the body they
// are given directly, with nothing around it.
struct World
{
    QTemporaryDir dir;
    DebugLog log{dir.path()};
    Abbreviations abbreviations;
    BenchWindow window;
    RecordingMessageBoxes boxes;
    BuddyList buddies{window.context, boxes};
    SpeakingState speaking;
    NullEngine engine;
    SpokenHistory history;
    ConversationLog conversations{dir.path(), log};
    Speaker speaker{&engine, history, speaking, window, conversations, log, &doubles::numberedText};
    SpokenMessageRoad road{abbreviations, log, [](const char*, const std::function<void()>& body) { body(); }};
    MessengerEvents events{window, road, buddies, speaking, log, &doubles::numberedText};
    NotificationSource source{events, buddies, log, [](const char*, const std::function<void()>& body) { body(); }};

    World()
    {
        QDir(dir.path()).mkpath(QStringLiteral("DebugLogs"));
        log.setEnabled(false);
        // The copy has to come before EmoticonRead, which is given the same folder.
        QFile::copy(QStringLiteral(PARLAVOX_SOURCE_DIR "/data/Parlavox.Txt"), Abbreviations::userFilePath(dir.path()));
        abbreviations.EmoticonRead(dir.path(), log);
        // The road is constructed without a speaker and is joined to it here, before any
        // measurement sends an event.
        road.setSpeaker(&speaker);
        events.setOptions(window.options);
        speaking.online = true;
    }
};

// Smileys, abbreviations, punctuation and one plain word, so that the text handling has varied
// work. With 50 senders and four texts, the same pairing of sender and text returns after 100
// events.
const QStringList kTexts{QStringLiteral("are you coming tonight? :) brb"),
                         QStringLiteral("LOL that was great!!! see you tmrw"),
                         QStringLiteral("the meeting moved to Tuesday, 10 am; btw bring the slides"),
                         QStringLiteral("ok")};

struct Costs
{
    double message;      // microseconds per client message
    double notification; // microseconds per notification
};

// Sends the same senders and texts first as client messages and then as notifications through one
// World, and divides each total time by count. Both figures therefore come from the same contact
// list and the same spoken history. count must be above zero because it is the divisor.
Costs runCosts(int count)
{
    World world;
    std::vector<MessengerContact> senders;
    for (int i = 0; i < 50; ++i) {
        const QString name = QStringLiteral("Friend Number%1").arg(i);
        world.buddies.ListAdd(QStringLiteral("friend%1@example.org").arg(i), name, 10);
        // Each friend is listed twice under one name: by address for the client messages, and by
        // the key made from app and name for the notifications. With one of the entries missing,
        // that side would be timed with unknown senders and the two costs could not be compared.
        world.buddies.ListAdd(NotificationSource::senderKey(QStringLiteral("Signal"), name), name, 9);
        senders.push_back({name, QStringLiteral("friend%1@example.org").arg(i), MSTATE_ONLINE});
    }
    const auto messagesStart = Clock::now();
    for (int i = 0; i < count; ++i)
        world.events.OnTextReceived(senders[i % senders.size()], QString(), kTexts.at(i % kTexts.size()));
    const auto messagesTime = Clock::now() - messagesStart;

    // The notifications are built before their clock starts, so filling in the fields is not
    // charged to the source.
    std::vector<DesktopNotification> notifications;
    for (int i = 0; i < count; ++i) {
        DesktopNotification n;
        n.appName = QStringLiteral("Signal");
        n.summary = senders[i % senders.size()].friendlyName;
        n.body = kTexts.at(i % kTexts.size());
        notifications.push_back(n);
    }
    const auto notificationsStart = Clock::now();
    for (const DesktopNotification& n : notifications) {
        // Taking and handling are both inside the timed loop, one notification at a time, so the
        // figure covers the whole way to Speak and no backlog is built up between them.
        world.source.take(n);
        world.source.handleWaiting();
    }
    const auto notificationsTime = Clock::now() - notificationsStart;
    // Each event has to end in one listed line, so 2000 messages and 2000 notifications must give
    // 4000. A lower number means that some events were dropped on the way and the times are too
    // small to trust. The warning goes to stderr, and the costs are still returned.
    if (world.window.lineCount != 2 * count)
        std::fprintf(stderr, "unexpected result: %d lines spoken\n", world.window.lineCount);
    return {std::chrono::duration<double, std::micro>(messagesTime).count() / count,
            std::chrono::duration<double, std::micro>(notificationsTime).count() / count};
}

// Resident size after the first 1 000 and after 10 000 notifications.
std::pair<long, long> runResident()
{
    // A World of its own, so that the records runCosts left behind are not part of the growth
    // measured here.
    World world;
    long afterFirst = 0;
    for (int i = 0; i < 10000; ++i) {
        DesktopNotification n;
        n.appId = QStringLiteral("org.signal.Signal");
        // Id, summary and body all carry the number i, so no notification repeats an earlier one
        // and whatever is kept per sender or per id is made to grow.
        n.gtkId = QString::number(i);
        n.summary = QStringLiteral("Sender %1").arg(i);
        n.body = kTexts.at(i % kTexts.size()) + QStringLiteral(" <b>%1</b>").arg(i);
        world.source.take(n);
        world.source.handleWaiting();
        // Index 999 is the 1000th notification, the point up to which growth is expected; what is
        // added after it shows in the ratio that main prints.
        if (i == 999)
            afterFirst = residentKiB();
    }
    return {afterFirst, residentKiB()};
}


// ---------------------------------------------------------------- a burst on the bus

const char* const kNotifyRule = "type='method_call',interface='org.freedesktop.Notifications',member='Notify'";
// The burst holds no AddNotification calls, so this rule adds nothing to the count the baseline
// waits for.
const char* const kGtkRule = "type='method_call',interface='org.gtk.Notifications',member='AddNotification'";
// The sender and text that mark the end of a burst. listeningRound searches the log for the first
// word of this name together with kRealBody, so a change here must be made in its marker too.
const QString kRealSummary = QStringLiteral("Real Person");
const QString kRealBody = QStringLiteral("are you there, after all those?");

// Opens a connection of its own instead of libdbus's shared one, so that the server, the monitor
// and both senders are separate clients of the bus, each with its own socket. Returns null after
// printing the reason. The caller owns the result and gives it back through closeBus.
DBusConnection* openBus(const QByteArray& address)
{
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(address.constData(), &error);
    if (connection && !dbus_bus_register(connection, &error)) {
        // A private connection must be closed before its last reference is dropped; closeBus keeps
        // the same order.
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
        connection = nullptr;
    }
    if (!connection)
        std::fprintf(stderr, "bench_notifications: no bus connection: %s\n", error.message ? error.message : "");
    dbus_error_free(&error);
    // Keeps libdbus from ending the whole benchmark if the bus goes away while this connection is
    // open.
    if (connection)
        dbus_connection_set_exit_on_disconnect(connection, FALSE);
    return connection;
}

void closeBus(DBusConnection* connection)
{
    if (!connection)
        return;
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
}

// Builds a Notify call with the arguments in the order the interface fixes: app, replaced id,
// icon, summary, body, actions, hints, time-out. libdbus copies the strings, so the pointers need
// to last only for this call. The caller owns the message and must unref it after sending.
DBusMessage* notifyCall(const char* app, const char* summary, const char* body)
{
    DBusMessage* call = dbus_message_new_method_call("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                                     "org.freedesktop.Notifications", "Notify");
    DBusMessageIter it, array;
    dbus_message_iter_init_append(call, &it);
    const dbus_uint32_t replaces = 0;
    const char* icon = "";
    const dbus_int32_t timeout = 5000;
    dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &app);
    dbus_message_iter_append_basic(&it, DBUS_TYPE_UINT32, &replaces);
    dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &icon);
    dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &summary);
    dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &body);
    // Actions and hints are empty, but both arrays must still be opened and closed: they are part
    // of the signature susssasa{sv}i, and without them the call would no longer have the form of
    // Notify.
    dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "s", &array);
    dbus_message_iter_close_container(&it, &array);
    dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &array);
    dbus_message_iter_close_container(&it, &array);
    dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &timeout);
    // As fast as the bus takes them: nobody waits for the server's answers.
    dbus_message_set_no_reply(call, TRUE);
    return call;
}

// The desktop's notification server: takes every call, answers those that want an answer.
class NotificationServer
{
public:
    explicit NotificationServer(const QByteArray& address) : m_bus(openBus(address))
    {
        if (!m_bus)
            return;
        DBusError error;
        dbus_error_init(&error);
        dbus_bus_request_name(m_bus, "org.freedesktop.Notifications", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error);
        dbus_error_free(&error);
        // The filter is in place before the thread begins to dispatch, so no call is read while
        // there is nothing to count it.
        dbus_connection_add_filter(m_bus, &NotificationServer::filter, this, nullptr);
        m_thread = std::thread([this] {
            // The 100 ms limit lets the loop look at m_stop even when the bus is silent, so the
            // destructor waits about that long at most for an idle thread.
            while (!m_stop && dbus_connection_read_write_dispatch(m_bus, 100)) {
            }
        });
    }
    ~NotificationServer()
    {
        m_stop = true;
        // The thread uses the connection until it ends, so it is joined before the connection is
        // closed.
        if (m_thread.joinable())
            m_thread.join();
        closeBus(m_bus);
    }
    bool ok() const { return m_bus != nullptr; }
    long calls() const { return m_calls; }

private:
    static DBusHandlerResult filter(DBusConnection* bus, DBusMessage* message, void* data)
    {
        auto* self = static_cast<NotificationServer*>(data);
        if (!dbus_message_is_method_call(message, "org.freedesktop.Notifications", "Notify"))
            return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
        // Counted on the server's thread and read by the rounds on the main thread, hence the
        // atomic. The count runs on over all rounds, which is why each round remembers where it
        // began.
        ++self->m_calls;
        if (!dbus_message_get_no_reply(message)) {
            DBusMessage* reply = dbus_message_new_method_return(message);
            const dbus_uint32_t id = dbus_uint32_t(self->m_calls.load());
            dbus_message_append_args(reply, DBUS_TYPE_UINT32, &id, DBUS_TYPE_INVALID);
            dbus_connection_send(bus, reply, nullptr);
            dbus_message_unref(reply);
        }
        return DBUS_HANDLER_RESULT_HANDLED;
    }

    DBusConnection* m_bus;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_calls{0};
    std::thread m_thread;
};

// The baseline: a bus monitor that does nothing with what it receives.
class DiscardingMonitor
{
public:
    // Turns the connection into a bus monitor and starts counting. expected is the number of
    // method calls in the round, the final notification included. If the bus refuses or does not
    // answer within 5 s, the connection is closed and ok() is false.
    DiscardingMonitor(const QByteArray& address, long expected) : m_bus(openBus(address)), m_expected(expected)
    {
        if (!m_bus)
            return;
        DBusMessage* call = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                         DBUS_INTERFACE_MONITORING, "BecomeMonitor");
        const char* rules[] = {kNotifyRule, kGtkRule};
        // libdbus takes an array argument as the address of a pointer to its first element,
        // followed by the number of elements, so the 2 must follow the length of rules.
        const char** rulesPointer = rules;
        const dbus_uint32_t flags = 0;
        dbus_message_append_args(call, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING, &rulesPointer, 2, DBUS_TYPE_UINT32, &flags,
                                 DBUS_TYPE_INVALID);
        // Waiting for the answer ensures that monitoring is in force before the burst begins.
        // Calls sent earlier would be missed, and the count would never reach m_expected.
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(m_bus, call, 5000, nullptr);
        dbus_message_unref(call);
        if (!reply) {
            closeBus(m_bus);
            m_bus = nullptr;
            return;
        }
        dbus_message_unref(reply);
        dbus_connection_add_filter(m_bus, &DiscardingMonitor::filter, this, nullptr);
        m_thread = std::thread([this] {
            while (!m_stop && dbus_connection_read_write_dispatch(m_bus, 100)) {
            }
        });
    }
    ~DiscardingMonitor()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        closeBus(m_bus);
    }
    bool ok() const { return m_bus != nullptr; }
    long received() const { return m_received; }
    std::optional<Clock::time_point> allReceived() const
    {
        const std::lock_guard lock(m_mutex);
        return m_allReceived;
    }

private:
    static DBusHandlerResult filter(DBusConnection*, DBusMessage* message, void* data)
    {
        auto* self = static_cast<DiscardingMonitor*>(data);
        // Other message types, such as the bus's own signals, are left out of the count by the
        // first test. The comparison is for equality, so the time is stored once, at the last
        // expected call: for a burst of 250000 that is call 250001.
        if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_CALL && ++self->m_received == self->m_expected) {
            const std::lock_guard lock(self->m_mutex);
            self->m_allReceived = Clock::now();
        }
        // All messages are reported as handled, because libdbus would answer an unhandled method
        // call with an error, and a monitor connection is not allowed to send.
        return DBUS_HANDLER_RESULT_HANDLED;
    }

    DBusConnection* m_bus;
    const long m_expected;
    std::atomic<long> m_received{0};
    std::atomic<bool> m_stop{false};
    // Guards m_allReceived, which the monitor's thread writes while waitFor polls it from the main
    // thread.
    mutable std::mutex m_mutex;
    std::optional<Clock::time_point> m_allReceived;
    std::thread m_thread;
};

// Sends the burst on a thread, then the other program's notification.
class BurstSender
{
public:
    // Two connections stand for two programs. Sending starts at once on the new thread, so a round
    // must have its monitor or program listening and its start time taken before it constructs
    // this object. If either connection failed to open, the thread sends nothing and the round
    // runs into its time-out.
    BurstSender(const QByteArray& address, int count) : m_burst(openBus(address)), m_other(openBus(address))
    {
        m_thread = std::thread([this, count] {
            if (!m_burst || !m_other)
                return;
            for (int i = 0; i < count; ++i) {
                const QByteArray body = QByteArray("message ") + QByteArray::number(i) + " of the history";
                DBusMessage* call = notifyCall("Signal", "Anna Berg", body.constData());
                dbus_connection_send(m_burst, call, nullptr);
                dbus_message_unref(call);
                // libdbus keeps what it has not written: written as it goes, so the burst does not wait in here.
                if (i % 256 == 255)
                    dbus_connection_flush(m_burst);
            }
            // Blocks until the rest of the burst is written, so that the other program's
            // notification really follows it. Of 250000 messages the loop has flushed 249856 in
            // blocks of 256, which leaves 144 for this call.
            dbus_connection_flush(m_burst);
            DBusMessage* call = notifyCall("Element", kRealSummary.toUtf8().constData(), kRealBody.toUtf8().constData());
            dbus_connection_send(m_other, call, nullptr);
            dbus_message_unref(call);
            dbus_connection_flush(m_other);
        });
    }
    ~BurstSender()
    {
        // Joined first, since the thread may still be writing to the connections closed below. A
        // round that gives up early also ends here.
        join();
        closeBus(m_burst);
        closeBus(m_other);
    }
    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    DBusConnection* m_burst;
    DBusConnection* m_other;
    std::thread m_thread;
};

// Waits, running the event loop, until `done` or 300 s; false on time-out.
template <typename Done> bool waitFor(Done done)
{
    const auto until = Clock::now() + std::chrono::seconds(300);
    // processEvents sleeps until an event comes, and the condition may change without one, for
    // instance on a monitor's thread or in a log file. The timer wakes it about every 2 ms, which
    // is also how finely the condition is polled.
    QTimer tick;
    tick.start(2);
    while (!done()) {
        if (Clock::now() > until)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Milliseconds from the start of a burst to the moment the baseline monitor had all of it.
std::optional<double> discardingRound(const QByteArray& address, NotificationServer& server, int count)
{
    // The server's count includes earlier rounds, so this round's share is measured from here. If
    // it starts at 250001 with a burst of 250000, the server is done at 500002.
    const long before = server.calls();
    DiscardingMonitor monitor(address, count + 1);
    if (!monitor.ok())
        return std::nullopt;
    // Taken before the sender exists, so opening its two connections is part of the time;
    // listeningRound does the same, which keeps the two figures comparable.
    const auto start = Clock::now();
    BurstSender sender(address, count);
    if (!waitFor([&] { return monitor.allReceived().has_value(); })) {
        std::fprintf(stderr, "bench_notifications: the discarding monitor received %ld of %d\n", monitor.received(),
                     count + 1);
        return std::nullopt;
    }
    sender.join();
    const double ms = std::chrono::duration<double, std::milli>(*monitor.allReceived() - start).count();
    // The server's share of the burst is read before the next round begins.
    waitFor([&] { return server.calls() >= before + count + 1; });
    return ms;
}

// The real program, its debug log on, speaking notifications into the null sink.
class ListeningProgram
{
public:
    ListeningProgram(const QString& binary, const QByteArray& address) : m_binary(binary)
    {
        // The program gets the private bus's address through its environment, so it listens to the
        // bus the burst is sent on and not to the desktop's.
        m_home.environment().insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(address));
        m_home.environment().insert(QStringLiteral("PARLAVOX_SIM_STATE"), QStringLiteral("offline"));
    }

    // The first start stores the factory settings; then notifications are switched on.
    bool prepare()
    {
        // The setting below is written after the program has ended, because its shutdown saves the
        // settings and could overwrite a value changed while it was running.
        if (!start() || !waitForLog("Startup - Completed") || !stop())
            return false;
        QProcess reg;
        reg.setProcessEnvironment(m_home.environment());
        reg.start(QFileInfo(m_binary).dir().filePath(QStringLiteral("parlavox-reg")),
                  {QStringLiteral("add"), QStringLiteral("HKCU\\Software\\Parlavox\\General"), QStringLiteral("/v"),
                   QStringLiteral("SpeakNotifications"), QStringLiteral("/d"), QStringLiteral("1"), QStringLiteral("/f")});
        return reg.waitForFinished(30000) && reg.exitCode() == 0;
    }
    bool start()
    {
        // The old logs go before the program starts, so that a line from an earlier round cannot
        // satisfy waitForLog or logHolds. The read position returns to zero with them.
        QDir(m_home.dataFolder() + QStringLiteral("/DebugLogs")).removeRecursively();
        m_read = 0;
        m_text.clear();
        m_process.setProcessEnvironment(m_home.environment());
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(m_binary, {QStringLiteral("/DEBUG")});
        return m_process.waitForStarted(10000);
    }
    bool stop()
    {
        // Asks the program to end and gives it 60 s for an orderly shutdown. If that is not enough
        // it is killed and the result is false, which prepare treats as a failure.
        m_process.terminate();
        if (m_process.waitForFinished(60000))
            return true;
        m_process.kill();
        m_process.waitForFinished(5000);
        return false;
    }
    // Reads what the debug log gained and says whether it holds the text; the moment it was seen.
    std::optional<Clock::time_point> logHolds(const char* text)
    {
        const QDir folder(m_home.dataFolder() + QStringLiteral("/DebugLogs"));
        const QStringList days = folder.entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name);
        if (days.isEmpty())
            return std::nullopt;
        QFile file(folder.filePath(days.last()));
        if (!file.open(QIODevice::ReadOnly) || !file.seek(m_read))
            return std::nullopt;
        const QByteArray more = file.readAll();
        // Taken right after the read, so the search through a large piece of log does not add to
        // the measured time.
        const auto seen = Clock::now();
        m_read += more.size();
        // Only whole lines are kept: the rest is read again next time.
        const qsizetype lineEnd = more.lastIndexOf('\n');
        if (lineEnd < 0) {
            m_read -= more.size();
            return std::nullopt;
        }
        // Moves the position back to just behind the last line end. If 100 bytes were read and the
        // last line end is at index 79, the position advances by 80 and the remaining 20 bytes are
        // read again once their line is complete.
        m_read -= more.size() - lineEnd - 1;
        // Holds just the lines gained since the previous call, which keeps each poll cheap however
        // long the log grows. A line is therefore searched once: waits must be made in the order
        // the lines are logged, and two texts that can arrive in the same read cannot be waited
        // for one after the other.
        m_text = more.left(lineEnd + 1);
        if (!m_text.contains(text))
            return std::nullopt;
        return seen;
    }
    bool waitForLog(const char* text)
    {
        return waitFor([&] { return logHolds(text).has_value(); });
    }

private:
    QString m_binary;
    parlavox::bench::ThrowAwayHome m_home;
    QProcess m_process;
    qint64 m_read = 0;
    QByteArray m_text;
};

// Milliseconds from the start of a burst to the other program's notification at the speech queue
// of the real program.
std::optional<double> listeningRound(ListeningProgram& program, const QByteArray& address, NotificationServer& server,
                                     int count)
{
    const long before = server.calls();
    // The burst may begin only when the program reports that it is listening; otherwise part of
    // the burst would pass unseen and the round would measure less work.
    if (!program.start() || !program.waitForLog("Notifications Listening to desktop notifications"))
        return std::nullopt;
    // The line the debug log gains when the final notification is spoken. It has the first word of
    // kRealSummary, as the sender is announced by first name, and the full kRealBody. The burst's
    // own messages come from another name, so they cannot match.
    const QByteArray marker = "Speaking text: Real says " + kRealBody.toUtf8();
    const auto start = Clock::now();
    BurstSender sender(address, count);
    std::optional<Clock::time_point> arrived;
    const bool seen = waitFor([&] { return (arrived = program.logHolds(marker.constData())).has_value(); });
    // Stopped whether or not the text was seen, so that no program is left on the bus to slow the
    // next baseline round.
    program.stop();
    if (!seen) {
        std::fprintf(stderr, "bench_notifications: the notification did not reach the speech queue\n");
        return std::nullopt;
    }
    sender.join();
    // Lets the notification server catch up, so that the next round does not share the bus with
    // the remains of this one.
    waitFor([&] { return server.calls() >= before + count + 1; });
    return std::chrono::duration<double, std::milli>(*arrived - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // An argument that is not a number is read as 0 by atoi and raised to 1, so there is at least
    // one value to take the median of.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    std::vector<double> messages, notifications;
    for (int round = 0; round < rounds; ++round) {
        const Costs costs = runCosts(2000);
        messages.push_back(costs.message);
        notifications.push_back(costs.notification);
    }
    const double m = median(messages), n = median(notifications);
    std::printf("median of %d rounds, 2000 events each, time per event\n", rounds);
    std::printf("notification %8.1f us, client message %8.1f us, ratio %.2f (goal <= 1.5)\n", n, m, n / m);
    const auto [first, all] = runResident();
    std::printf("resident size: after 1000 notifications %ld KiB, after 10000 %ld KiB, ratio %.2f (flat: about 1)\n",
                first, all, first > 0 ? double(all) / first : 0.0);
    // The burst part can run for minutes, so the results so far are written out first, even when
    // stdout is a buffered pipe.
    std::fflush(stdout);

    const int burst = argc > 2 ? std::max(1000, atoi(argv[2])) : 250000;
    // Declared before the server and the program, so it is destroyed after them and the bus
    // outlives its clients.
    parlavox::test::PrivateSessionBus bus;
    if (!bus.start()) {
        std::fprintf(stderr, "bench_notifications: %s\n", qPrintable(bus.errorText()));
        return 1;
    }
    const QByteArray address = bus.address().toUtf8();
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    NotificationServer server(address);
    ListeningProgram program(QCoreApplication::applicationDirPath() + QStringLiteral("/parlavox"), address);
    if (!server.ok() || !program.prepare()) {
        std::fprintf(stderr, "bench_notifications: the program did not start\n");
        return 1;
    }
    std::vector<double> discarding, listening;
    // Burst rounds are long, so at most three are run: the default of 5 rounds gives 3 here, and 1
    // stays 1.
    const int burstRounds = std::max(1, std::min(rounds, 3));
    for (int round = 0; round < burstRounds; ++round) {
        const std::optional<double> base = discardingRound(address, server, burst);
        const std::optional<double> ours = listeningRound(program, address, server, burst);
        if (!base || !ours) {
            std::fprintf(stderr, "bench_notifications: the burst round %d did not finish\n", round + 1);
            return 1;
        }
        discarding.push_back(*base);
        listening.push_back(*ours);
    }
    const double base = median(discarding), ours = median(listening);
    std::printf("burst of %d on the bus, median of %d rounds: a monitor that discards everything has it all after "
                "%.0f ms;\nanother program's notification sent at its end reaches the real program's speech queue "
                "(/DEBUG, null sink) after %.0f ms, "
                "ratio %.2f (goal <= 1.2)\n",
                burst, burstRounds, base, ours, ours / base);
    // The burst ratio alone decides between 0 and 2; the cost and memory figures are just printed.
    // With a baseline of 1000 ms, 1150 ms gives 1.15 and status 0, while 1300 ms gives 1.30 and
    // status 2. Status 1 means that the bus, the program or a burst round failed.
    return ours / base <= 1.2 ? 0 : 2;
}
