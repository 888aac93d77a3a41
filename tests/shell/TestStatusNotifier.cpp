// The tray as Wayland desktops have it: a StatusNotifierItem registered with the session
// bus's watcher. The real program runs on a headless Wayland compositor (weston); the test
// is the watcher, in a few lines of D-Bus, on a private session bus.
#include "PrivateSessionBus.h"
#include "ProgramRunner.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QMutex>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace parlavox::test;

// The watcher's side of the StatusNotifierItem protocol, as a desktop's panel offers it.
class StatusNotifierWatcher : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    explicit StatusNotifierWatcher(QObject* parent) : QDBusAbstractAdaptor(parent) {}

    QStringList items() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_items;
    }
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

public slots:
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message)
    {
        // An item may give its object path instead of a service name; it is then the caller's.
        const QString item = service.startsWith(QLatin1Char('/')) ? message.service() + service
                                                                  : service + QStringLiteral("/StatusNotifierItem");
        {
            const QMutexLocker lock(&m_mutex);
            m_items << item;
        }
    }
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& item);
    void StatusNotifierItemUnregistered(const QString& item);
    void StatusNotifierHostRegistered();

private:
    mutable QMutex m_mutex;
    QStringList m_items;
};

class TestStatusNotifier : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(m_bus.start(), qPrintable(m_bus.errorText()));
        QVERIFY(m_runtime.isValid());
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        m_compositor.setProcessEnvironment(environment);
        m_compositor.start(QStringLiteral("weston"), {QStringLiteral("--backend=headless-backend.so"),
                                                      QStringLiteral("--socket=wayland-test"),
                                                      QStringLiteral("--idle-time=0")});
        QVERIFY2(m_compositor.waitForStarted(), "weston did not start");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_runtime.filePath(QStringLiteral("wayland-test"))), 10000);

        // The program's icon as an installed icon theme has it.
        const QString hicolor = m_icons.filePath(QStringLiteral("icons/hicolor"));
        QVERIFY(QDir().mkpath(hicolor));
        QVERIFY(QFile::copy(QStringLiteral("/usr/share/icons/hicolor/index.theme"), hicolor + QStringLiteral("/index.theme")));
        for (const char* size : {"22", "48"}) {
            const QString folder = hicolor + QStringLiteral("/%1x%1/apps").arg(QLatin1String(size));
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(QFile::copy(QStringLiteral(PARLAVOX_BINARY_DIR "/src/shell/icons/parlavox-%1.png").arg(QLatin1String(size)),
                                folder + QStringLiteral("/parlavox.png")));
        }
    }

    void cleanupTestCase()
    {
        m_compositor.terminate();
        if (!m_compositor.waitForFinished(5000))
            m_compositor.kill();
        m_bus.stop();
    }

    // The program registers its item with the watcher, named by an icon name a theme can restyle.
    void itemRegisteredWithIconName()
    {
        QDBusConnection bus = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("watcher"));
        QVERIFY(bus.isConnected());
        // The watcher answers from a thread of its own while the test waits for the program.
        QThread watcherThread;
        QObject watcherObject;
        auto* watcher = new StatusNotifierWatcher(&watcherObject);
        watcherObject.moveToThread(&watcherThread);
        watcherThread.start();
        const auto stopWatcher = qScopeGuard([&] {
            bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
            watcherThread.quit();
            watcherThread.wait();
        });
        QVERIFY(bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcherObject));
        QVERIFY(bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));

        ProgramRunner runner;
        QProcessEnvironment& environment = runner.environment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), m_runtime.filePath(QStringLiteral("wayland-test")));
        environment.insert(QStringLiteral("XDG_DATA_DIRS"), m_icons.path() + QStringLiteral(":/usr/share"));
        environment.remove(QStringLiteral("DISPLAY"));
        QVERIFY(runner.start());
        QVERIFY2(runner.waitForStartup(), qPrintable(runner.standardError()));
        QTRY_VERIFY_WITH_TIMEOUT(!watcher->items().isEmpty(), 10000);

        const QString item = watcher->items().constFirst();
        const QString service = item.section(QLatin1Char('/'), 0, 0);
        const QString path = QLatin1Char('/') + item.section(QLatin1Char('/'), 1);
        QDBusInterface properties(service, path, QStringLiteral("org.freedesktop.DBus.Properties"), bus);
        const auto property = [&](const char* name) {
            const QDBusMessage reply = properties.call(QStringLiteral("Get"), QStringLiteral("org.kde.StatusNotifierItem"),
                                                       QLatin1String(name));
            return reply.arguments().value(0).value<QDBusVariant>().variant();
        };
        QCOMPARE(property("IconName").toString(), QStringLiteral("parlavox"));
        QCOMPARE(property("Status").toString(), QStringLiteral("Active"));
        QVERIFY2(property("Title").toString().startsWith(QStringLiteral("Parlavox")), qPrintable(property("Title").toString()));
        // With a tray at hand the window starts minimized into it, as on X11.
        QVERIFY(runner.waitForLog(QStringLiteral("Creating tray-icon")));
        QCOMPARE(runner.terminate(), 0);
    }

private:
    PrivateSessionBus m_bus;
    QTemporaryDir m_runtime;
    QTemporaryDir m_icons;
    QProcess m_compositor;
};

QTEST_GUILESS_MAIN(TestStatusNotifier)
#include "TestStatusNotifier.moc"
