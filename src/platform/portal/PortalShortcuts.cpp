/*
 * Turns shortcut lists into and out of their D-Bus form and builds the object paths for requests
 * and sessions. registerShortcutTypes has to run before a list is sent, as QtDBus finds the two
 * stream operators through that registration.
 */
#include "platform/portal/PortalShortcuts.h"

#include <QDBusMetaType>

namespace parlavox::portal {

QDBusArgument& operator<<(QDBusArgument& argument, const Shortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Shortcut& shortcut)
{
    argument.beginStructure();
    // Same order as operator<< writes: the id, then the properties.
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

void registerShortcutTypes()
{
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<ShortcutList>();
}

ShortcutList shortcutsFrom(const QVariant& value)
{
    ShortcutList list;
    if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        const auto argument = value.value<QDBusArgument>();
        // An argument of another shape can't be read as this list, so it leaves the list empty.
        if (argument.currentSignature() == QLatin1String("a(sa{sv})"))
            argument >> list;
    } else if (value.metaType() == QMetaType::fromType<ShortcutList>()) {
        list = value.value<ShortcutList>();
    }
    return list;
}

namespace {

QString senderPart(const QString& uniqueName)
{
    // ":1.42" becomes "1_42", so token "a" gives a request path ending in /request/1_42/a.
    QString part = uniqueName.startsWith(QLatin1Char(':')) ? uniqueName.mid(1) : uniqueName;
    part.replace(QLatin1Char('.'), QLatin1Char('_'));
    return part;
}

} // namespace

QString requestPath(const QString& uniqueName, const QString& token)
{
    return QStringLiteral("%1/request/%2/%3").arg(desktopPath, senderPart(uniqueName), token);
}

QString sessionPath(const QString& uniqueName, const QString& token)
{
    return QStringLiteral("%1/session/%2/%3").arg(desktopPath, senderPart(uniqueName), token);
}

} // namespace parlavox::portal
