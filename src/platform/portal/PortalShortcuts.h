#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

// The desktop portal's GlobalShortcuts interface as data: its names, the shortcut lists it
// passes (a(sa{sv})) and the object paths it gives requests and sessions.
namespace parlavox::portal {

constexpr QLatin1String desktopService("org.freedesktop.portal.Desktop");
constexpr QLatin1String desktopPath("/org/freedesktop/portal/desktop");
constexpr QLatin1String globalShortcutsInterface("org.freedesktop.portal.GlobalShortcuts");
constexpr QLatin1String requestInterface("org.freedesktop.portal.Request");
constexpr QLatin1String sessionInterface("org.freedesktop.portal.Session");
constexpr QLatin1String registryInterface("org.freedesktop.host.portal.Registry");

// One entry: the shortcut's id and its properties (description, preferred_trigger going out;
// description, trigger_description coming back).
struct Shortcut
{
    QString id;
    QVariantMap properties;
    bool operator==(const Shortcut&) const = default;
};
using ShortcutList = QList<Shortcut>;

QDBusArgument& operator<<(QDBusArgument& argument, const Shortcut& shortcut);
const QDBusArgument& operator>>(const QDBusArgument& argument, Shortcut& shortcut);

// Makes the list types known to QtDBus; may be called any number of times.
void registerShortcutTypes();
// The list inside a results map's value; empty when the value holds none.
ShortcutList shortcutsFrom(const QVariant& value);

// The path the portal gives a request or session made with this token by the connection of that
// unique name: the name without its ':' and with '_' for '.', then the token.
QString requestPath(const QString& uniqueName, const QString& token);
QString sessionPath(const QString& uniqueName, const QString& token);

} // namespace parlavox::portal

Q_DECLARE_METATYPE(parlavox::portal::Shortcut)
