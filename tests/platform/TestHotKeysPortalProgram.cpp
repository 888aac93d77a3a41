// The program's global keys on a Wayland desktop, end to end: the real program of a new user, the
// real portal frontend on a private bus that starts nothing on demand, and the test's own
// GlobalShortcuts backend in the desktop's place (PortalWorld). The window, where a case needs
// one, is on a headless weston.
#include "NewUserHome.h"
#include "PortalWorld.h"
#include "ProgramRunner.h"
#include "platform/HotKeyControl.h"
#include "platform/portal/PortalHotKeyBackend.h"
#include "program/Program.h"
#include "shell/PageMenu.h"
#include "shell/frmMain.h"

#include <QCheckBox>
#include <QDBusAbstractAdaptor>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace parlavox;
using parlavox::test::ProgramRunner;

namespace {

const QString kUser = QStringLiteral("HKCU\\Software\\Parlavox\\User");
const QString kGeneral = QStringLiteral("HKCU\\Software\\Parlavox\\General");
const QString kKeysLine = QStringLiteral("HotKeys Keys line: ");
const QString kUnavailable = QStringLiteral("HotKeys Global hot keys are unavailable: ");
const QString kCompleted = QStringLiteral("Form_Load Startup - Completed");
const QString kShown = QStringLiteral("FormResize Form is visible");
const QString kMinimized = QStringLiteral("FormResize Form is minimized");
const QString kToSpeak = QStringLiteral("Speak Text to speak :");
// Text 234's start, in English.
const QString kNoKeys = QStringLiteral("Global keys are unavailable on this desktop.");

const QString kLongText = QStringLiteral(
    "This is a long message that goes on for a while, so that there is time to stop it in the middle: one, two, "
    "three, four, five, six, seven, eight, nine, ten, eleven, twelve, thirteen, fourteen, fifteen.");

// The six keys as the program binds them: id, the language text's description, preferred trigger.
struct Key
{
    QString id;
    QString description;
    QString trigger;
};

// In the order of the Repeat keys line.
QList<Key> programKeys(const QStringList& descriptions, bool stopKey, bool repeatKeys)
{
    QList<Key> keys;
    if (stopKey)
        keys.append({QStringLiteral("stop"), descriptions[0], QStringLiteral("Scroll_Lock")});
    keys.append({QStringLiteral("bring-up"), descriptions[1], QStringLiteral("LOGO+t")});
    for (int i = 1; repeatKeys && i <= 4; ++i) {
        keys.append({QStringLiteral("repeat-%1").arg(i),
                     QString(descriptions[2]).replace(QStringLiteral("%a"), QString::number(i)),
                     QStringLiteral("CTRL+SHIFT+%1").arg(i)});
    }
    return keys;
}

QStringList sortedIds(const portal::ShortcutList& shortcuts)
{
    QStringList ids;
    for (const auto& shortcut : shortcuts)
        ids << shortcut.id;
    ids.sort();
    return ids;
}

int count(const QStringList& lines, const QString& prefix)
{
    return int(std::count_if(lines.begin(), lines.end(), [&](const QString& line) { return line.startsWith(prefix); }));
}

QString lastStartingWith(const QStringList& lines, const QString& prefix)
{
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (line->startsWith(prefix))
            return *line;
    }
    return {};
}

// The size of the WAV file of the spoken text with this number (1 is the first).
qint64 wavSize(const ProgramRunner& runner, int number)
{
    const QStringList files = QDir(runner.wavFolder()).entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name);
    return number <= files.size() ? QFileInfo(runner.wavFolder() + QLatin1Char('/') + files[number - 1]).size() : -1;
}

// The panel of a desktop that has a tray beside its portal, as KDE Plasma does: a
// StatusNotifierWatcher that takes every item. It answers from a thread of its own, since the test
// waits on the program without running its event loop.
class TrayWatcher : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    explicit TrayWatcher(QObject* parent) : QDBusAbstractAdaptor(parent) {}
    QStringList items() const { return {}; }
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

public slots:
    void RegisterStatusNotifierItem(const QString&) {}
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& item);
    void StatusNotifierItemUnregistered(const QString& item);
    void StatusNotifierHostRegistered();
};

class Tray
{
public:
    explicit Tray(const QDBusConnection& bus) : m_bus(bus)
    {
        new TrayWatcher(m_object);
        m_object->moveToThread(&m_thread);
        // Goes in its own thread as the thread ends.
        QObject::connect(&m_thread, &QThread::finished, m_object, &QObject::deleteLater);
        m_thread.start();
        m_bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), m_object);
        m_bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    }
    ~Tray()
    {
        m_bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        m_bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        m_thread.quit();
        m_thread.wait();
    }

private:
    QDBusConnection m_bus;
    QThread m_thread;
    QObject* m_object = new QObject;
};

} // namespace

class TestHotKeysPortalProgram : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QStringList missing = PortalWorld::missingPrograms();
        if (!missing.isEmpty())
            QFAIL(qPrintable(QStringLiteral("not installed: ") + missing.join(QStringLiteral(", "))));
        QVERIFY2(m_world.startBus(), qPrintable(m_world.error()));
        QVERIFY2(m_world.startBackend(), qPrintable(m_world.error()));
        QVERIFY2(m_world.startFrontend(), qPrintable(m_world.error()));
        // The in-process program's keys use this process's session bus: the world's.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_world.busAddress().toUtf8());
        qputenv("XDG_SESSION_TYPE", "wayland");

        QVERIFY(m_runtime.isValid());
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        m_compositor.setProcessEnvironment(environment);
        m_compositor.start(QStringLiteral("weston"),
                           {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--socket=wayland-test"),
                            QStringLiteral("--idle-time=0")});
        QVERIFY2(m_compositor.waitForStarted(), "weston did not start");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_runtime.filePath(QStringLiteral("wayland-test"))), 10000);
    }

    void cleanupTestCase()
    {
        m_compositor.terminate();
        if (!m_compositor.waitForFinished(5000))
            m_compositor.kill();
    }

    // The keys of the options, each with its description in the language in use and its preferred
    // trigger, in one session; the Repeat keys line lists them as the desktop set them.
    void bindsTheKeysOfTheOptions_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("stopKey");             // "Scroll Lock stops speaking"
        QTest::addColumn<bool>("repeatKeys");          // "Repeat keys"
        QTest::addColumn<QStringList>("descriptions"); // texts 238, 239, 240
        QTest::addColumn<QString>("linePrefix");       // text 233 before its %a
        const QStringList english{QStringLiteral("Stop speaking"), QStringLiteral("Bring up the Parlavox window"),
                                  QStringLiteral("Repeat spoken text %a")};
        const QString linePrefix = QStringLiteral("Keys set by the desktop: ");
        QTest::newRow("English, all keys") << "English" << true << true << english << linePrefix;
        QTest::newRow("English, repeat keys off") << "English" << true << false << english << linePrefix;
        QTest::newRow("English, stop key off") << "English" << false << true << english << linePrefix;
        QTest::newRow("Spanish, all keys")
            << QString::fromUtf8("Español") << true << true
            << QStringList{QStringLiteral("Dejar de hablar"), QStringLiteral("Mostrar la ventana de Parlavox"),
                           QStringLiteral("Repetir el texto hablado %a")}
            << "Teclas asignadas por el escritorio: ";
    }
    void bindsTheKeysOfTheOptions()
    {
        QFETCH(QString, language);
        QFETCH(bool, stopKey);
        QFETCH(bool, repeatKeys);
        QFETCH(QStringList, descriptions);
        QFETCH(QString, linePrefix);
        ProgramRunner runner;
        onPortalDesktop(runner, m_world.busAddress(), false);
        const QString session = startAndBind(runner, m_world,
                                             {{kGeneral, QStringLiteral("Language"), language},
                                              {kUser, QStringLiteral("ScrollLock"), stopKey ? "1" : "0"},
                                              {kUser, QStringLiteral("UseRepeatHotkeys"), repeatKeys ? "1" : "0"}});
        QVERIFY(!session.isEmpty());

        const QList<Key> expected = programKeys(descriptions, stopKey, repeatKeys);
        portal::ShortcutList bound = m_world.shortcuts(session);
        QCOMPARE(bound.size(), expected.size());
        QStringList line;
        for (const Key& key : expected) {
            const auto shortcut =
                std::find_if(bound.cbegin(), bound.cend(), [&](const auto& s) { return s.id == key.id; });
            QVERIFY2(shortcut != bound.cend(), qPrintable(key.id));
            QCOMPARE(shortcut->properties.value(QStringLiteral("description")).toString(), key.description);
            QCOMPARE(shortcut->properties.value(QStringLiteral("preferred_trigger")).toString(), key.trigger);
            line << key.description + QStringLiteral(": ") + key.trigger;
        }
        const QString shown = kKeysLine + linePrefix + line.join(QStringLiteral("; "));
        QTRY_COMPARE_WITH_TIMEOUT(lastStartingWith(runner.debugLog(), kKeysLine), shown, 10000);
        QCOMPARE(count(runner.debugLog(), kUnavailable), 0);
        QCOMPARE(runner.terminate(), 0);
    }

    // Each key's Activated runs what its X11 key runs: stop cuts a long text short, repeat 1 says
    // the newest text again, bring-up shows the window that started in the tray.
    void activatedRunsTheKeysHandlers()
    {
        Tray tray(m_world.newClient());
        ProgramRunner runner;
        onPortalDesktop(runner, m_world.busAddress(), true);
        const QString session = startAndBind(runner, m_world,
                                             {{kUser, QStringLiteral("UseRepeatHotkeys"), "1"},
                                              {kUser, QStringLiteral("ScrollLock"), "1"},
                                              {kGeneral, QStringLiteral("Introduce"), "0"}});
        QVERIFY(!session.isEmpty());

        // The long text spoken in full, for its length.
        QCOMPARE(say(runner, kLongText), 0);
        QVERIFY(runner.waitForSpoken(1, 60000));
        const qint64 full = wavSize(runner, 1);

        QCOMPARE(say(runner, QStringLiteral("tea at five")), 0);
        QVERIFY(runner.waitForSpoken(2));
        QVERIFY(m_world.activate(session, QStringLiteral("repeat-1")));
        QVERIFY(runner.waitForSpoken(3));
        QCOMPARE(runner.spokenTexts().at(2), runner.spokenTexts().at(1));

        QCOMPARE(say(runner, kLongText), 0);
        // The utterance's file exists once its sound has begun.
        QVERIFY(QTest::qWaitFor([&] { return wavSize(runner, 4) > 44; }, 20000));
        QVERIFY(m_world.activate(session, QStringLiteral("stop")));
        QVERIFY(runner.waitForSpoken(4, 60000));
        const qint64 cut = wavSize(runner, 4);
        QVERIFY2(cut > 44 && cut < full / 2, qPrintable(QStringLiteral("cut %1, full %2").arg(cut).arg(full)));

        QCOMPARE(count(runner.debugLog(), kMinimized), 2); // the first start's and this one's
        QCOMPARE(count(runner.debugLog(), kShown), 0);
        QVERIFY(m_world.activate(session, QStringLiteral("bring-up")));
        QTRY_COMPARE_WITH_TIMEOUT(count(runner.debugLog(), kShown), 1, 20000);
        QCOMPARE(runner.spokenTexts().size(), 4);
        QCOMPARE(runner.terminate(), 0);
    }

    // The Repeat keys box on the running window: a click alone asks the desktop nothing; Save
    // settings or another page binds the changed set in a new session, and the line follows.
    void repeatKeysFollowTheCheckBox()
    {
        test::NewUserHome home;
        home.applyToThisProcess();
        qputenv("PARLAVOX_AUDIO", "null");
        const QStringList before = m_world.sessions();
        // The process's shared backend would keep the program's last keys bound, and bind them
        // again when the portal returns: it goes after the program, so later cases see their own.
        const auto dropSharedBackend = qScopeGuard([] { delete HotKeyBackend::forApplication(); });
        Program program(StartOptions{});
        QVERIFY(program.start());
        MainWindowControls& ui = program.window().controls();
        // A new user has the repeat keys off.
        QVERIFY(!ui.chkUseRepeat->isChecked());
        QString first;
        QTRY_VERIFY_WITH_TIMEOUT(!(first = boundSession(m_world, before)).isEmpty(), 10000);
        QCOMPARE(sortedIds(m_world.shortcuts(first)), QStringList({"bring-up", "stop"}));
        QTRY_VERIFY(ui.lblKeyStatus->text().contains(QStringLiteral("Bring up the Parlavox window: LOGO+t")));
        QVERIFY(!ui.lblKeyStatus->text().contains(QStringLiteral("Repeat")));

        const uint binds = m_world.calls(QStringLiteral("BindShortcuts"));
        // Each change of page applies the choices, as the Save settings button does.
        const auto showPage = [&](int page) {
            const auto entry = std::find_if(kPageMenu.begin(), kPageMenu.end(),
                                            [&](const PageMenuEntry& e) { return e.page == page; });
            ui.lstMenu->setCurrentRow(int(entry - kPageMenu.begin()));
        };
        showPage(12); // Repeat keys
        ui.chkUseRepeat->click();
        QVERIFY(ui.chkUseRepeat->isChecked());
        QCoreApplication::processEvents();
        QCOMPARE(m_world.calls(QStringLiteral("BindShortcuts")), binds);

        showPage(9); // Save settings
        ui.cmdSaveSettings->click();
        QString second;
        QTRY_VERIFY_WITH_TIMEOUT(!(second = boundSession(m_world, before + QStringList{first})).isEmpty(), 10000);
        QCOMPARE(m_world.shortcuts(second).size(), 6);
        QTRY_VERIFY(ui.lblKeyStatus->text().contains(QStringLiteral("Repeat spoken text 4: CTRL+SHIFT+4")));
        QTRY_VERIFY(!m_world.sessions().contains(first));
        // Applied twice, bound once.
        QCOMPARE(m_world.calls(QStringLiteral("BindShortcuts")), binds + 1);

        showPage(12);
        ui.chkUseRepeat->click();
        showPage(0);
        QString third;
        QTRY_VERIFY_WITH_TIMEOUT(!(third = boundSession(m_world, before + QStringList{first, second})).isEmpty(),
                                 10000);
        QCOMPARE(sortedIds(m_world.shortcuts(third)), QStringList({"bring-up", "stop"}));
        QTRY_VERIFY(!ui.lblKeyStatus->text().contains(QStringLiteral("Repeat")));
        QCOMPARE(m_world.calls(QStringLiteral("BindShortcuts")), binds + 2);
        program.shutdown();
    }

    // The frontend killed and started again, or the desktop closing the session: the running
    // program binds its keys again in a new session, and they work; no notice.
    void bindsAgainWhenThePortalComesBack_data()
    {
        QTest::addColumn<bool>("restartFrontend");
        QTest::newRow("frontend restarted") << true;
        QTest::newRow("session closed by the desktop") << false;
    }
    void bindsAgainWhenThePortalComesBack()
    {
        QFETCH(bool, restartFrontend);
        ProgramRunner runner;
        onPortalDesktop(runner, m_world.busAddress(), false);
        const QString first = startAndBind(runner, m_world, {{kUser, QStringLiteral("UseRepeatHotkeys"), "1"}});
        QVERIFY(!first.isEmpty());
        QVERIFY(runner.waitForSpoken(1)); // the introduction

        const QStringList known = m_world.sessions();
        if (restartFrontend) {
            QVERIFY2(m_world.killFrontend(), qPrintable(m_world.error()));
            // The keys are gone, and the line says none.
            QVERIFY(runner.waitForLog(kKeysLine));
            QTRY_COMPARE_WITH_TIMEOUT(lastStartingWith(runner.debugLog(), kKeysLine), kKeysLine, 10000);
            QVERIFY2(m_world.startFrontend(), qPrintable(m_world.error()));
        } else {
            QVERIFY(m_world.closeSession(first));
        }
        QString again;
        QTRY_VERIFY_WITH_TIMEOUT(!(again = boundSession(m_world, known)).isEmpty(), 20000);
        QCOMPARE(m_world.shortcuts(again).size(), 6);
        QTRY_VERIFY_WITH_TIMEOUT(
            lastStartingWith(runner.debugLog(), kKeysLine).contains(QStringLiteral("CTRL+SHIFT+4")), 10000);
        QVERIFY(m_world.activate(again, QStringLiteral("repeat-1")));
        QVERIFY(runner.waitForSpoken(2));
        QCOMPARE(runner.spokenTexts().at(1), runner.spokenTexts().at(0));
        QVERIFY(runner.isRunning());
        QCOMPARE(count(runner.debugLog(), kCompleted), 2); // the first start's and this one's
        QCOMPARE(count(runner.debugLog(), kUnavailable), 0);
        QCOMPARE(runner.terminate(), 0);
    }

    // This portal sends every program's Activated to every connection: another program's keys of
    // the same names move nothing in Parlavox.
    void anotherSessionsKeysDoNothing()
    {
        ProgramRunner runner;
        onPortalDesktop(runner, m_world.busAddress(), false);
        const QString ours = startAndBind(runner, m_world, {{kUser, QStringLiteral("UseRepeatHotkeys"), "1"}});
        QVERIFY(!ours.isEmpty());
        QVERIFY(runner.waitForSpoken(1));

        PortalHotKeyBackend otherBackend(m_world.newClient());
        std::vector<std::unique_ptr<HotKeyControl>> otherKeys;
        for (const char* id : {"stop", "bring-up", "repeat-1"}) {
            otherKeys.push_back(std::make_unique<HotKeyControl>(&otherBackend));
            otherKeys.back()->shortcutId = QLatin1String(id);
            otherKeys.back()->setEnabled(true);
        }
        otherBackend.applyChanges();
        QTRY_VERIFY(!otherBackend.sessionHandle().isEmpty());
        const QString other = otherBackend.sessionHandle();
        QVERIFY(other != ours);

        const int shown = count(runner.debugLog(), kShown);
        const int spoken = count(runner.debugLog(), kToSpeak);
        for (const char* id : {"repeat-1", "bring-up", "stop"})
            QVERIFY(m_world.activate(other, QLatin1String(id)));
        // Ours last, as a marker: the signals come in order, so the others' would be handled by now.
        QVERIFY(m_world.activate(ours, QStringLiteral("repeat-1")));
        QVERIFY(runner.waitForSpoken(2));
        QCOMPARE(count(runner.debugLog(), kToSpeak), spoken + 1);
        QCOMPARE(count(runner.debugLog(), kShown), shown);
        QCOMPARE(runner.terminate(), 0);
        QCOMPARE(runner.spokenTexts().size(), 2);
    }

    // No keys from the desktop: the notice once, in the debug log and on stderr, the Repeat keys
    // line says so (text 234), and the program speaks on.
    void unavailableSaidOnce_data()
    {
        QTest::addColumn<QString>("desktop");
        QTest::newRow("no session bus") << "no session bus";
        QTest::newRow("no frontend") << "no frontend";
        QTest::newRow("no backend declared") << "no backend declared";
        QTest::newRow("backend not on the bus") << "backend not on the bus";
    }
    void unavailableSaidOnce()
    {
        QFETCH(QString, desktop);
        PortalWorld world;
        QTemporaryDir nowhere;
        QString address = QStringLiteral("unix:path=") + nowhere.filePath(QStringLiteral("no-bus"));
        if (desktop != QLatin1String("no session bus")) {
            QVERIFY2(world.startBus(), qPrintable(world.error()));
            address = world.busAddress();
            if (desktop == QLatin1String("no backend declared"))
                QVERIFY2(world.startBackend(), qPrintable(world.error()));
            if (desktop != QLatin1String("no frontend"))
                QVERIFY2(world.startFrontend(desktop == QLatin1String("backend not on the bus")),
                         qPrintable(world.error()));
        }
        ProgramRunner runner;
        onPortalDesktop(runner, address, false);
        QVERIFY(runner.start());
        QVERIFY2(runner.waitForStartup(), qPrintable(runner.standardError()));
        QVERIFY2(runner.waitForLog(kUnavailable), qPrintable(runner.standardError()));
        QVERIFY(runner.waitForLog(kKeysLine + kNoKeys));
        if (desktop == QLatin1String("backend not on the bus")) {
            // Tried again meanwhile, quietly.
            QTRY_VERIFY_WITH_TIMEOUT(world.frontendLog().count(QStringLiteral("A backend call failed")) >= 2, 20000);
        }
        // It speaks on.
        QVERIFY(runner.waitForSpoken(1)); // the introduction
        QCOMPARE(say(runner, QStringLiteral("still speaking")), 0);
        QVERIFY(runner.waitForSpoken(2));
        const QStringList log = runner.debugLog();
        QCOMPARE(count(log, kUnavailable), 1);
        // With what the user can do instead.
        QVERIFY2(lastStartingWith(log, kUnavailable).contains(QStringLiteral("parlavox --stop, parlavox --show")),
                 qPrintable(lastStartingWith(log, kUnavailable)));
        QCOMPARE(count(log, kKeysLine), 1);
        QCOMPARE(runner.terminate(), 0);
        QCOMPARE(runner.standardError().count(QStringLiteral("global hot keys are unavailable")), 1);
    }

private:
    // A new user's program on a Wayland session whose session bus is at this address: offscreen,
    // or on the test's weston when the case needs the window.
    void onPortalDesktop(ProgramRunner& runner, const QString& busAddress, bool window)
    {
        QProcessEnvironment& environment = runner.environment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        environment.remove(QStringLiteral("DISPLAY"));
        if (window) {
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
            environment.insert(QStringLiteral("WAYLAND_DISPLAY"), m_runtime.filePath(QStringLiteral("wayland-test")));
        } else {
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        }
    }

    // A session not among those known before, once the backend has its keys.
    static QString boundSession(PortalWorld& world, const QStringList& known)
    {
        for (const QString& session : world.sessions()) {
            if (!known.contains(session) && !world.shortcuts(session).isEmpty())
                return session;
        }
        return {};
    }

    // A new user's first start, which stores the defaults; then the registry values (key, name,
    // data) and the start of the case. The session its keys were bound in, once the program has
    // them too (its keys line lists them); empty on a failure.
    static QString startAndBind(ProgramRunner& runner, PortalWorld& world, const QList<std::array<QString, 3>>& values)
    {
        if (!runner.start() || !runner.waitForStartup() || runner.terminate() != 0) {
            qWarning("first start: %s", qPrintable(runner.standardError()));
            return {};
        }
        // What the first start said is no part of the case.
        QDir wav(runner.wavFolder());
        for (const QString& name : wav.entryList(QDir::Files))
            wav.remove(name);
        for (const auto& [key, name, data] : values) {
            int code = -1;
            runner.reg({QStringLiteral("add"), key, QStringLiteral("/v"), name, QStringLiteral("/d"), data,
                        QStringLiteral("/f")},
                       &code);
            if (code != 0)
                return {};
        }
        const QStringList known = world.sessions();
        if (!runner.start() || !QTest::qWaitFor([&] { return count(runner.debugLog(), kCompleted) == 2; }, 30000)) {
            qWarning("%s", qPrintable(runner.standardError()));
            return {};
        }
        QString session;
        const bool bound =
            QTest::qWaitFor([&] { return !(session = boundSession(world, known)).isEmpty(); }, 10000) &&
            QTest::qWaitFor([&] { return lastStartingWith(runner.debugLog(), kKeysLine).size() > kKeysLine.size(); },
                            10000);
        return bound ? session : QString();
    }

    static int say(const ProgramRunner& runner, const QString& text)
    {
        return runner.sim({QStringLiteral("text"), QStringLiteral("bob@example.org"), QStringLiteral("Bob"), text});
    }

    PortalWorld m_world;
    QTemporaryDir m_runtime;
    QProcess m_compositor;
};

QTEST_MAIN(TestHotKeysPortalProgram)
#include "TestHotKeysPortalProgram.moc"
