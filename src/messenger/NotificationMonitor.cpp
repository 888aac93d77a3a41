#include "messenger/NotificationMonitor.h"

#include "core/ProgramError.h"
#include "logging/DebugLog.h"

#include "messenger/NotificationThinning.h"

#include <QFileInfo>
#include <QMetaObject>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <dbus/dbus.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace parlavox {

namespace {

// The two rules limit what the bus passes on to the calls that filter can read; a further rule
// needs a reader there as well.
const char* const kNotifyRule = "type='method_call',interface='org.freedesktop.Notifications',member='Notify'";
const char* const kGtkRule = "type='method_call',interface='org.gtk.Notifications',member='AddNotification'";

// The bus address as libdbus would find it, without ever starting a bus of its own.
QByteArray sessionBusAddress()
{
    QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty())
        return address;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString socket = runtime + QStringLiteral("/bus");
    // An unset XDG_RUNTIME_DIR would make the path "/bus", so it is ruled out first.
    if (runtime.isEmpty() || !QFileInfo(socket).exists())
        return {};
    // Bytes with a meaning in a bus address have to be escaped, so that a space in the path
    // becomes %20. libdbus allocates the result, hence dbus_free once it has been copied into
    // address.
    char* escaped = dbus_address_escape_value(socket.toLocal8Bit().constData());
    if (!escaped)
        return {};
    address = QByteArray("unix:path=") + escaped;
    dbus_free(escaped);
    return address;
}

// The iterator must stand on a string: dbus_message_iter_get_basic writes by the argument's type,
// and another type would not yield a pointer to text. Callers check the type or the whole
// signature first. The text belongs to the message and is copied into the QString.
QString basicString(DBusMessageIter* it)
{
    const char* value = nullptr;
    dbus_message_iter_get_basic(it, &value);
    // libdbus hands on only valid UTF-8; the decoder keeps it that way regardless.
    return value ? QString::fromUtf8(value) : QString();
}

// Reads a{sv}, calling `take` with each key whose value is a string.
template <typename Take> void readStringDictionary(DBusMessageIter* array, Take take)
{
    if (dbus_message_iter_get_arg_type(array) != DBUS_TYPE_ARRAY)
        return;
    DBusMessageIter entries;
    dbus_message_iter_recurse(array, &entries);
    while (dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY) {
        DBusMessageIter entry;
        dbus_message_iter_recurse(&entries, &entry);
        if (dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_STRING) {
            const QString key = basicString(&entry);
            if (dbus_message_iter_next(&entry) && dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_VARIANT) {
                DBusMessageIter variant;
                dbus_message_iter_recurse(&entry, &variant);
                // Values of another type, such as a number, are passed over without ending the
                // walk.
                if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_STRING)
                    take(key, basicString(&variant));
            }
        }
        dbus_message_iter_next(&entries);
    }
}

// org.freedesktop.Notifications.Notify (susssasa{sv}i).
bool readNotify(DBusMessage* message, DesktopNotification& out)
{
    // The steps below rely on this order of arguments and check no type before reading, so the
    // signature has to match in full first.
    if (!dbus_message_has_signature(message, "susssasa{sv}i"))
        return false;
    DBusMessageIter it;
    dbus_message_iter_init(message, &it);
    out.appName = basicString(&it);
    dbus_message_iter_next(&it);
    dbus_uint32_t replacesId = 0;
    dbus_message_iter_get_basic(&it, &replacesId);
    out.replaces = replacesId != 0;
    dbus_message_iter_next(&it); // the icon
    dbus_message_iter_next(&it);
    out.summary = basicString(&it);
    dbus_message_iter_next(&it);
    out.body = basicString(&it);
    dbus_message_iter_next(&it); // the actions
    dbus_message_iter_next(&it);
    readStringDictionary(&it, [&](const QString& key, const QString& value) {
        if (key == QLatin1String("desktop-entry"))
            out.appId = value;
    });
    return true;
}

// org.gtk.Notifications.AddNotification (ssa{sv}).
bool readAddNotification(DBusMessage* message, DesktopNotification& out)
{
    if (!dbus_message_has_signature(message, "ssa{sv}"))
        return false;
    DBusMessageIter it;
    dbus_message_iter_init(message, &it);
    out.appId = basicString(&it);
    dbus_message_iter_next(&it);
    out.gtkId = basicString(&it);
    dbus_message_iter_next(&it);
    // Title and body are optional entries here; a missing one leaves its field as it was.
    readStringDictionary(&it, [&](const QString& key, const QString& value) {
        if (key == QLatin1String("title"))
            out.summary = value;
        else if (key == QLatin1String("body"))
            out.body = value;
    });
    return true;
}

qint64 steadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The thinning key of a notification: Notify's application name, AddNotification's
// application id by its last part (the part the list of programs names).
QByteArray thinningKey(DBusMessage* message, bool gtk)
{
    DBusMessageIter it;
    const char* first = nullptr;
    if (dbus_message_iter_init(message, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRING)
        dbus_message_iter_get_basic(&it, &first);
    if (gtk && first) {
        if (const char* dot = std::strrchr(first, '.'))
            first = dot + 1;
    }
    return NotificationThinning::key(first);
}

} // namespace

// The private libdbus connection and the thread that reads it. Once the thread runs, only
// it touches the connection, until the destructor has joined it.
struct NotificationMonitor::Connection
{
    Connection(NotificationMonitor& owner, quint64 session) : owner(owner), session(session) {}
    ~Connection()
    {
        stopping = true;
        wake();
        if (thread.joinable())
            thread.join();
        if (wakeFd >= 0)
            ::close(wakeFd);
        if (!bus)
            return;
        if (filterAdded)
            dbus_connection_remove_filter(bus, &Connection::filter, this);
        dbus_connection_close(bus);
        dbus_connection_unref(bus);
    }

    bool startReading()
    {
        wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wakeFd < 0 || !dbus_connection_get_unix_fd(bus, &busFd))
            return false;
        thread = std::thread([this] { run(); });
        return true;
    }

    void wake() const
    {
        if (wakeFd < 0)
            return;
        const uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wakeFd, &one, sizeof one);
    }

    void run()
    {
        for (;;) {
            const quint64 before = seen;
            while (!stopping && dbus_connection_dispatch(bus) == DBUS_DISPATCH_DATA_REMAINS) {
            }
            if (stopping)
                return;
            if (lost || !dbus_connection_get_is_connected(bus)) {
                handOverLoss();
                return;
            }
            const qint64 now = steadyMilliseconds();
            if (thinning.nextSweep() >= 0 && now >= thinning.nextSweep())
                handOverBursts(thinning.endedBursts(now));
            // In a burst the next bytes are read at once; a wait only when nothing came.
            if (seen == before) {
                const qint64 sweep = thinning.nextSweep();
                const int timeout = sweep < 0 ? -1 : int(std::max<qint64>(0, sweep - now));
                pollfd fds[2] = {{busFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
                if (::poll(fds, 2, timeout) < 0 && errno != EINTR) {
                    handOverLoss();
                    return;
                }
                if (stopping)
                    return;
            }
            dbus_connection_read_write(bus, 0);
        }
    }

    static DBusHandlerResult filter(DBusConnection*, DBusMessage* message, void* data)
    {
        auto* self = static_cast<Connection*>(data);
        ++self->seen;
        if (dbus_message_is_signal(message, DBUS_INTERFACE_LOCAL, "Disconnected")) {
            self->lost = true;
            return DBUS_HANDLER_RESULT_HANDLED;
        }
        // Handled, whatever it is: a monitor never answers.
        if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL)
            return DBUS_HANDLER_RESULT_HANDLED;
        const bool notify = dbus_message_is_method_call(message, "org.freedesktop.Notifications", "Notify");
        if (!notify && !dbus_message_is_method_call(message, "org.gtk.Notifications", "AddNotification"))
            return DBUS_HANDLER_RESULT_HANDLED;
        // Thinned before anything else is read of it: a burst costs little more than the bus's own work.
        const QByteArray key = thinningKey(message, !notify);
        const qint64 now = steadyMilliseconds();
        if (!self->thinning.admit(key, now))
            return DBUS_HANDLER_RESULT_HANDLED;
        DesktopNotification notification;
        // A call the server will refuse as malformed is not a notification either.
        if (!(notify ? readNotify(message, notification) : readAddNotification(message, notification)))
            return DBUS_HANDLER_RESULT_HANDLED;
        if (self->owner.m_handOffs.load() >= kHandOffLimit) {
            self->thinning.countDropped(key, now);
            return DBUS_HANDLER_RESULT_HANDLED;
        }
        self->thinning.name(key, notification.appName, notification.appId);
        self->handOver(std::move(notification));
        return DBUS_HANDLER_RESULT_HANDLED;
    }

    // What the thread hands over runs on the owner's thread, and only while the
    // listening it belongs to goes on.
    template <typename Body> void post(Body body)
    {
        QMetaObject::invokeMethod(
            &owner,
            [owner = &owner, session = session, body = std::move(body)] {
                if (owner->m_session == session)
                    body(*owner);
            },
            Qt::QueuedConnection);
    }

    void handOver(DesktopNotification notification)
    {
        ++owner.m_handOffs;
        NotificationMonitor* monitor = &owner;
        QMetaObject::invokeMethod(
            monitor,
            [monitor, session = session, notification = std::move(notification)] {
                --monitor->m_handOffs;
                if (monitor->m_session == session)
                    emit monitor->notificationSeen(notification);
            },
            Qt::QueuedConnection);
    }

    void handOverBursts(std::vector<NotificationThinning::Burst> bursts)
    {
        if (bursts.empty())
            return;
        post([bursts = std::move(bursts)](NotificationMonitor& monitor) {
            for (const NotificationThinning::Burst& burst : bursts) {
                DesktopNotification sender;
                sender.appName = burst.appName;
                sender.appId = burst.appId;
                emit monitor.burstThinned(sender, burst.dropped);
            }
        });
    }

    void handOverLoss()
    {
        // What ended with the connection is still reported.
        handOverBursts(thinning.endedBursts(std::numeric_limits<qint64>::max() / 2));
        post([self = this](NotificationMonitor& monitor) {
            if (monitor.m_connection.get() == self)
                monitor.connectionLost();
        });
    }

    NotificationMonitor& owner;
    const quint64 session;
    DBusConnection* bus = nullptr;
    bool filterAdded = false;
    int busFd = -1;
    int wakeFd = -1;
    std::atomic<bool> stopping{false};
    std::thread thread;

    // The reading thread's own.
    bool lost = false;
    quint64 seen = 0; // messages dispatched
    NotificationThinning thinning;
};

NotificationMonitor::NotificationMonitor(const DebugLog& log, QObject* parent) : QObject(parent), m_log(log)
{
    m_reopen.setSingleShot(true);
    connect(&m_reopen, &QTimer::timeout, this, [this] {
        if (open().has_value()) // still closed: said once already, when it closed
            reopenLater();
    });
}

NotificationMonitor::~NotificationMonitor()
{
    m_reopen.stop();
    m_connection.reset();
}

int NotificationMonitor::retryDelaySeconds(int attempt)
{
    int seconds = 1;
    for (int i = 0; i < attempt && seconds < kLongestRetrySeconds; ++i)
        seconds *= 2;
    return std::min(seconds, kLongestRetrySeconds);
}

bool NotificationMonitor::isRunning() const
{
    return m_connection != nullptr || m_reopen.isActive();
}

void NotificationMonitor::write(const QString& text) const
{
    try {
        m_log.DebugWrite(QStringLiteral("Notifications"), text);
    } catch (const ProgramError&) {
    }
}

void NotificationMonitor::reportUnavailable(const QString& reason)
{
    if (m_reported)
        return;
    m_reported = true;
    write(QStringLiteral("Desktop notifications are not spoken: ") + reason);
}

bool NotificationMonitor::start()
{
    if (isRunning())
        return true;
    m_attempt = 0;
    if (const std::optional<QString> reason = open()) {
        reportUnavailable(*reason);
        return false;
    }
    return true;
}

std::optional<QString> NotificationMonitor::open()
{
    const QByteArray address = sessionBusAddress();
    if (address.isEmpty())
        return QStringLiteral("there is no session bus");
    DBusError error;
    dbus_error_init(&error);
    auto fail = [&](const QString& what) -> std::optional<QString> {
        const QString reason =
            what + QStringLiteral(" (") + QString::fromUtf8(error.message ? error.message : "") + QLatin1Char(')');
        dbus_error_free(&error);
        return reason;
    };
    // The connection is handed to another thread.
    dbus_threads_init_default();
    auto connection = std::make_unique<Connection>(*this, m_session);
    connection->bus = dbus_connection_open_private(address.constData(), &error);
    if (!connection->bus)
        return fail(QStringLiteral("the session bus cannot be reached"));
    dbus_connection_set_exit_on_disconnect(connection->bus, FALSE);
    if (!dbus_bus_register(connection->bus, &error))
        return fail(QStringLiteral("the session bus cannot be reached"));

    DBusMessage* call = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                     DBUS_INTERFACE_MONITORING, "BecomeMonitor");
    if (!call)
        return fail(QStringLiteral("out of memory"));
    const char* rules[] = {kNotifyRule, kGtkRule};
    const char** rulesPointer = rules;
    const dbus_uint32_t flags = 0;
    dbus_message_append_args(call, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING, &rulesPointer, 2, DBUS_TYPE_UINT32, &flags,
                             DBUS_TYPE_INVALID);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection->bus, call, 5000, &error);
    dbus_message_unref(call);
    if (!reply)
        return fail(QStringLiteral("the session bus refuses monitoring"));
    dbus_message_unref(reply);

    // From here on nothing is sent: the bus drops a monitor that sends. What arrived
    // with the reply waits in libdbus' queue for the thread.
    if (!dbus_connection_add_filter(connection->bus, &Connection::filter, connection.get(), nullptr))
        return fail(QStringLiteral("out of memory"));
    connection->filterAdded = true;
    if (!connection->startReading())
        return fail(QStringLiteral("no thread could be started to read it"));
    m_connection = std::move(connection);
    m_connectedSince.start();
    write(QStringLiteral("Listening to desktop notifications"));
    return std::nullopt;
}

void NotificationMonitor::connectionLost()
{
    // A connection that stayed up a while starts the waits from the shortest again.
    if (m_connectedSince.isValid() && m_connectedSince.elapsed() >= kLongestRetrySeconds * 1000)
        m_attempt = 0;
    m_connection.reset();
    write(QStringLiteral("The session bus closed the connection; opening it again in %1 s")
              .arg(retryDelaySeconds(m_attempt)));
    reopenLater();
}

void NotificationMonitor::reopenLater()
{
    m_reopen.start(retryDelaySeconds(m_attempt) * 1000);
    ++m_attempt;
}

void NotificationMonitor::stop()
{
    ++m_session;
    const bool wasRunning = isRunning();
    m_reopen.stop();
    m_connection.reset();
    if (wasRunning)
        write(QStringLiteral("No longer listening to desktop notifications"));
}

} // namespace parlavox
