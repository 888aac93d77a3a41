/*
 * Listens on the session bus as a monitor and emits notificationSeen for each desktop notification
 * call it can read. start opens a private libdbus connection, registers it, turns it into a
 * monitor and only then hooks it to the Qt event loop. From there a socket notifier triggers
 * dbus_watch_handle, dispatch hands the queued messages to filter, and filter reads them into a
 * DesktopNotification for the owner. The Connection lives in m_connection, so stop, or the end of
 * the owner, tears it down.
 */
#include "messenger/NotificationMonitor.h"

#include "core/ProgramError.h"
#include "logging/DebugLog.h"

#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <dbus/dbus.h>
#include <map>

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

} // namespace

// The private libdbus connection, driven by socket notifiers on the owner's thread.
struct NotificationMonitor::Connection
{
    explicit Connection(NotificationMonitor& owner) : owner(owner) {}
    // Also runs for a connection that start gave up halfway, so it undoes only what was done. The
    // filter goes first, so that closing cannot call back into an object being destroyed, and a
    // private connection must be closed before its last reference is given up. Notifiers that
    // removeWatch has not dropped by then go in the last loop.
    ~Connection()
    {
        if (!bus)
            return;
        if (filterAdded)
            dbus_connection_remove_filter(bus, &Connection::filter, this);
        dbus_connection_close(bus);
        dbus_connection_set_watch_functions(bus, nullptr, nullptr, nullptr, nullptr, nullptr);
        dbus_connection_set_dispatch_status_function(bus, nullptr, nullptr, nullptr);
        dbus_connection_unref(bus);
        for (auto& [watch, notifiers] : watches)
            dropNotifiers(notifiers);
    }

    struct Notifiers
    {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };

    static void dropNotifiers(Notifiers& notifiers)
    {
        // A notifier may be the one whose signal is being handled: deleted later.
        for (QSocketNotifier* notifier : {notifiers.read, notifiers.write}) {
            if (notifier) {
                // Disabled at once, because the object lives on until the event loop deletes it,
                // and its lambda holds a watch that libdbus may free meanwhile.
                notifier->setEnabled(false);
                notifier->deleteLater();
            }
        }
        notifiers = {};
    }

    void dispatch()
    {
        // One call delivers at most one message, so the loop goes on until the queue is empty or
        // libdbus lacks memory.
        while (dbus_connection_dispatch(bus) == DBUS_DISPATCH_DATA_REMAINS) {
        }
    }

    QSocketNotifier* makeNotifier(DBusWatch* watch, QSocketNotifier::Type type, unsigned int flag)
    {
        auto* notifier = new QSocketNotifier(dbus_watch_get_unix_fd(watch), type);
        // A notifier on a writable socket would fire without pause, so it runs only while libdbus
        // has the watch enabled.
        notifier->setEnabled(dbus_watch_get_enabled(watch));
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this, watch, flag] {
            dbus_watch_handle(watch, flag);
            dispatch();
        });
        return notifier;
    }

    // One watch can ask for both directions, but a QSocketNotifier serves just one, hence up to
    // two notifiers under the same watch. Returning FALSE would tell libdbus that memory ran out.
    static dbus_bool_t addWatch(DBusWatch* watch, void* data)
    {
        auto* self = static_cast<Connection*>(data);
        Notifiers& notifiers = self->watches[watch];
        const unsigned int flags = dbus_watch_get_flags(watch);
        if (flags & DBUS_WATCH_READABLE)
            notifiers.read = self->makeNotifier(watch, QSocketNotifier::Read, DBUS_WATCH_READABLE);
        if (flags & DBUS_WATCH_WRITABLE)
            notifiers.write = self->makeNotifier(watch, QSocketNotifier::Write, DBUS_WATCH_WRITABLE);
        return TRUE;
    }

    static void removeWatch(DBusWatch* watch, void* data)
    {
        auto* self = static_cast<Connection*>(data);
        const auto found = self->watches.find(watch);
        if (found == self->watches.end())
            return;
        dropNotifiers(found->second);
        self->watches.erase(found);
    }

    static void toggleWatch(DBusWatch* watch, void* data)
    {
        auto* self = static_cast<Connection*>(data);
        const auto found = self->watches.find(watch);
        if (found == self->watches.end())
            return;
        for (QSocketNotifier* notifier : {found->second.read, found->second.write}) {
            if (notifier)
                notifier->setEnabled(dbus_watch_get_enabled(watch));
        }
    }

    static void dispatchStatusChanged(DBusConnection*, DBusDispatchStatus status, void* data)
    {
        // libdbus must not be dispatched from inside this call: once the event loop runs again.
        if (status != DBUS_DISPATCH_DATA_REMAINS)
            return;
        auto* self = static_cast<Connection*>(data);
        QPointer<NotificationMonitor> owner(&self->owner);
        // By the time this runs, stop may have destroyed the connection or start may have replaced
        // it. self is therefore compared with the owner's current connection before it is used.
        QTimer::singleShot(0, &self->owner, [owner, self] {
            if (owner && owner->m_connection.get() == self)
                self->dispatch();
        });
    }

    // Answers DBUS_HANDLER_RESULT_HANDLED on every path: libdbus replies with an error to a method
    // call that nobody handles, and sending would cost the monitor its connection.
    static DBusHandlerResult filter(DBusConnection*, DBusMessage* message, void* data)
    {
        auto* self = static_cast<Connection*>(data);
        if (dbus_message_is_signal(message, DBUS_INTERFACE_LOCAL, "Disconnected")) {
            QPointer<NotificationMonitor> owner(&self->owner);
            // stop destroys the Connection whose dispatch is running right now, so it waits for
            // the event loop.
            QTimer::singleShot(0, &self->owner, [owner] {
                if (!owner)
                    return;
                owner->stop();
                owner->reportUnavailable(QStringLiteral("the session bus went away"));
            });
            return DBUS_HANDLER_RESULT_HANDLED;
        }
        if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL)
            return DBUS_HANDLER_RESULT_HANDLED;
        DesktopNotification notification;
        bool read = false;
        if (dbus_message_is_method_call(message, "org.freedesktop.Notifications", "Notify"))
            read = readNotify(message, notification);
        else if (dbus_message_is_method_call(message, "org.gtk.Notifications", "AddNotification"))
            read = readAddNotification(message, notification);
        // A call the server will refuse as malformed is not a notification either.
        if (read)
            emit self->owner.notificationSeen(notification);
        // Handled, whatever it was: a monitor never answers.
        return DBUS_HANDLER_RESULT_HANDLED;
    }

    NotificationMonitor& owner;
    DBusConnection* bus = nullptr;
    bool filterAdded = false;
    std::map<DBusWatch*, Notifiers> watches;
};

NotificationMonitor::NotificationMonitor(const DebugLog& log, QObject* parent) : QObject(parent), m_log(log) {}

// Defaulted here because destroying m_connection needs the complete Connection type.
NotificationMonitor::~NotificationMonitor() = default;

bool NotificationMonitor::isRunning() const
{
    return m_connection != nullptr;
}

// Logs just the first reason; later ones are dropped, since nothing here sets m_reported back. A
// ProgramError from the log is swallowed, so the caller carries on.
void NotificationMonitor::reportUnavailable(const QString& reason)
{
    if (m_reported)
        return;
    m_reported = true;
    try {
        m_log.DebugWrite(QStringLiteral("Notifications"),
                         QStringLiteral("Desktop notifications are not spoken: ") + reason);
    } catch (const ProgramError&) {
    }
}

// Builds everything in a local Connection and moves it to m_connection at the end: a failure on
// the way destroys the local one, and isRunning stays false. Calling it while running changes
// nothing.
bool NotificationMonitor::start()
{
    if (m_connection)
        return true;
    const QByteArray address = sessionBusAddress();
    if (address.isEmpty()) {
        reportUnavailable(QStringLiteral("there is no session bus"));
        return false;
    }
    DBusError error;
    dbus_error_init(&error);
    auto fail = [&](const QString& what) {
        reportUnavailable(what + QStringLiteral(" (") + QString::fromUtf8(error.message ? error.message : "") +
                          QLatin1Char(')'));
        dbus_error_free(&error);
        return false;
    };
    auto connection = std::make_unique<Connection>(*this);
    connection->bus = dbus_connection_open_private(address.constData(), &error);
    if (!connection->bus)
        return fail(QStringLiteral("the session bus cannot be reached"));
    // With this on, libdbus would end the whole program when the bus goes away; off, the loss
    // arrives in filter as Disconnected.
    dbus_connection_set_exit_on_disconnect(connection->bus, FALSE);
    if (!dbus_bus_register(connection->bus, &error))
        return fail(QStringLiteral("the session bus cannot be reached"));

    DBusMessage* call = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                     DBUS_INTERFACE_MONITORING, "BecomeMonitor");
    if (!call)
        return fail(QStringLiteral("out of memory"));
    const char* rules[] = {kNotifyRule, kGtkRule};
    // libdbus wants the address of a pointer to the first string, which the array itself cannot
    // give. The 2 below is the number of rules and has to follow the array.
    const char** rulesPointer = rules;
    const dbus_uint32_t flags = 0;
    dbus_message_append_args(call, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING, &rulesPointer, 2, DBUS_TYPE_UINT32, &flags,
                             DBUS_TYPE_INVALID);
    // Waits up to five seconds with this thread blocked; null means refusal or no answer, with the
    // reason in error.
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection->bus, call, 5000, &error);
    dbus_message_unref(call);
    if (!reply)
        return fail(QStringLiteral("the session bus refuses monitoring"));
    dbus_message_unref(reply);

    // From here on nothing is sent: the bus drops a monitor that sends.
    if (!dbus_connection_add_filter(connection->bus, &Connection::filter, connection.get(), nullptr))
        return fail(QStringLiteral("out of memory"));
    connection->filterAdded = true;
    dbus_connection_set_dispatch_status_function(connection->bus, &Connection::dispatchStatusChanged,
                                                 connection.get(), nullptr);
    // Calls addWatch right away for watches that exist; the filter is already in place by then, so
    // no message can be dispatched past it.
    if (!dbus_connection_set_watch_functions(connection->bus, &Connection::addWatch, &Connection::removeWatch,
                                             &Connection::toggleWatch, connection.get(), nullptr))
        return fail(QStringLiteral("out of memory"));
    m_connection = std::move(connection);
    // What arrived with the reply waits in libdbus' queue.
    Connection* self = m_connection.get();
    // Those messages are already off the socket, so no notifier would fire for them.
    QTimer::singleShot(0, this, [this, self] {
        if (m_connection.get() == self)
            self->dispatch();
    });
    m_log.DebugWrite(QStringLiteral("Notifications"), QStringLiteral("Listening to desktop notifications"));
    return true;
}

void NotificationMonitor::stop()
{
    if (!m_connection)
        return;
    // Ended before the log line is tried, so a failing log cannot keep the connection open.
    m_connection.reset();
    try {
        m_log.DebugWrite(QStringLiteral("Notifications"), QStringLiteral("No longer listening to desktop notifications"));
    } catch (const ProgramError&) {
    }
}

} // namespace parlavox
