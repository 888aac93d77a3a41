/*
 * Runs the portal hot key backend against a real portal frontend on a private bus and checks what
 * the desktop is asked for and which key presses come back. Each case builds a set of six keys on
 * its own bus connection, enables them and applies the changes; the backend then binds the enabled
 * keys in one portal session, whose handle the case uses to make the desktop send activations.
 * Signal spies count presses, refusals and notices, while the desktop side keeps running call
 * counts, so cases compare against a count taken beforehand. Replies and signals arrive through
 * the event loop, which is why most results are waited for and not read at once.
 */
#include "PortalWorld.h"
#include "platform/HotKeyControl.h"
#include "platform/portal/PortalHotKeyBackend.h"

#include <QProcess>
#include <QSignalSpy>
#include <QtTest>
#include <array>
#include <memory>

using namespace parlavox;
using namespace std::chrono_literals;

namespace {

// The program's six keys as its owner sets them up, on a backend of their own on one connection:
// one program on the desktop.
class ProgramKeys
{
public:
    // The spies are attached before a key exists or is enabled, so no notice can be missed. The
    // keys start disabled; a case has to call enableAll() and then applyChanges() on the backend
    // before the desktop hears of them.
    explicit ProgramKeys(const QDBusConnection& bus, PortalKeyOptions options = {})
        : backend(bus, std::move(options)), unavailable(&backend, &HotKeyBackend::unavailable),
          triggersChanged(&backend, &HotKeyBackend::triggersChanged)
    {
        stop = add(145, false, false, QStringLiteral("stop"), QStringLiteral("Stop speaking"));
        bringUp = add(84, false, true, QStringLiteral("bring-up"), QStringLiteral("Bring up the Parlavox window"));
        for (int i = 0; i < 4; ++i) {
            // The key codes run from 49 to 52, the digits 1 to 4, while ids and descriptions count
            // from 1: i = 3 gives code 52, "repeat-4" and the trigger CTRL+SHIFT+4.
            repeat[i] = add(49 + i, true, false, QStringLiteral("repeat-%1").arg(i + 1),
                            QStringLiteral("Repeat spoken text %1").arg(i + 1));
        }
    }

    void enableAll()
    {
        // Enabling only marks the keys as wanted; the binding waits for applyChanges() on the
        // backend.
        for (const auto& key : keys)
            key->setEnabled(true);
    }
    void setRepeat(bool on)
    {
        for (HotKeyControl* key : repeat)
            key->setEnabled(on);
    }
    bool allGrabbed() const
    {
        // True only when all six are bound, so it stays false while a case has the repeat keys
        // switched off; such cases ask the single keys.
        return std::all_of(keys.begin(), keys.end(), [](const auto& key) { return key->isGrabbed(); });
    }
    bool noneGrabbed() const
    {
        // Not the opposite of allGrabbed(): with only some keys bound both are false.
        return std::none_of(keys.begin(), keys.end(), [](const auto& key) { return key->isGrabbed(); });
    }
    HotKeyControl* byId(const QString& id) const
    {
        // Gives null for an id that is not among the six. The cases use the result without a
        // check, so ids in their data rows must match those given in the constructor.
        for (const auto& key : keys) {
            if (key->shortcutId == id)
                return key.get();
        }
        return nullptr;
    }
    int presses(const HotKeyControl* key) const { return int(pressed.at(indexOf(key))->count()); }
    int totalPresses() const
    {
        // Compared with the count of one key, the sum shows that no other key of this program
        // fired.
        int total = 0;
        for (const auto& spy : pressed)
            total += int(spy->count());
        return total;
    }
    int refusals(const HotKeyControl* key) const { return int(refused.at(indexOf(key))->count()); }

    // Declared before the spies and the keys, which point to it: members are destroyed in reverse
    // order, so the backend goes last.
    PortalHotKeyBackend backend;
    QSignalSpy unavailable;
    QSignalSpy triggersChanged;
    HotKeyControl* stop = nullptr;
    HotKeyControl* bringUp = nullptr;
    std::array<HotKeyControl*, 4> repeat{};
    // Held by pointer so that each control keeps its address while the vector grows; stop,
    // bringUp, repeat and the spies rely on that.
    std::vector<std::unique_ptr<HotKeyControl>> keys;

private:
    // Puts the key and its two spies at the same position in three vectors. indexOf() finds the
    // position in keys, and presses() and refusals() use it in the others, so the three must grow
    // together.
    HotKeyControl* add(int vkey, bool ctrlShift, bool win, const QString& id, const QString& description)
    {
        auto key = std::make_unique<HotKeyControl>(&backend);
        key->vkey = vkey;
        key->ctrlkey = key->shiftkey = ctrlShift;
        key->winkey = win;
        key->shortcutId = id;
        key->description = description;
        // The spies need the control's address, so they are made before the pointer is moved into
        // keys.
        pressed.push_back(std::make_unique<QSignalSpy>(key.get(), &HotKeyControl::HotkeyPressed));
        refused.push_back(std::make_unique<QSignalSpy>(key.get(), &HotKeyControl::unavailable));
        keys.push_back(std::move(key));
        return keys.back().get();
    }
    // For keys of this object only: a pointer that is not found gives 0, which is the stop key's
    // position.
    size_t indexOf(const HotKeyControl* key) const
    {
        for (size_t i = 0; i < keys.size(); ++i) {
            if (keys[i].get() == key)
                return i;
        }
        return 0;
    }

    std::vector<std::unique_ptr<QSignalSpy>> pressed;
    std::vector<std::unique_ptr<QSignalSpy>> refused;
};

// Retries within a test's patience, so that several happen while it watches.
PortalKeyOptions quickRetries()
{
    // The QTRY macros wait five seconds by default, so even with 200 ms between tries there is
    // room for about 25 of them.
    PortalKeyOptions options;
    options.firstRetry = 50ms;
    options.longestRetry = 200ms;
    return options;
}

// Sorted, so that a comparison tests which keys are bound and not the order in which they were
// listed.
QStringList ids(const portal::ShortcutList& shortcuts)
{
    QStringList list;
    for (const auto& shortcut : shortcuts)
        list << shortcut.id;
    list.sort();
    return list;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, on one object, so the cases share
// m_world with the sessions and call counts that earlier ones left there. A case that needs a
// broken desktop makes a world of its own.
class TestHotKeysPortal : public QObject
{
    Q_OBJECT
private slots:
    // Runs before the cases, and a failure here keeps them from running. The bus comes first
    // because the other two parts live on it.
    void initTestCase()
    {
        const QStringList missing = PortalWorld::missingPrograms();
        // A missing program is a failure and not a skip, so a machine without the portal cannot
        // pass unnoticed.
        if (!missing.isEmpty())
            QFAIL(qPrintable(QStringLiteral("not installed: ") + missing.join(QStringLiteral(", "))));
        QVERIFY2(m_world.startBus(), qPrintable(m_world.error()));
        QVERIFY2(m_world.startBackend(), qPrintable(m_world.error()));
        QVERIFY2(m_world.startFrontend(), qPrintable(m_world.error()));
    }

    // On a Wayland session the process's shared backend is the portal, found on the session bus.
    void sharedBackendOnWayland()
    {
        // Set before the session bus is first used, since Qt opens that connection once and keeps
        // it. The application object already exists by now, so the variable does not change the
        // platform the test itself runs on.
        qputenv("WAYLAND_DISPLAY", "wayland-test");
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_world.busAddress().toUtf8());
        // The cast gives null for a backend of another class, so this checks which kind was
        // chosen.
        QVERIFY(qobject_cast<PortalHotKeyBackend*>(HotKeyBackend::forApplication()));
        HotKeyControl key;
        key.vkey = 145;
        key.shortcutId = QStringLiteral("stop");
        key.setEnabled(true);
        // Enabled is not yet grabbed: the key has to wait for the apply and for the portal's
        // answer.
        QVERIFY(!key.isGrabbed());
        HotKeyBackend::forApplication()->applyChanges();
        QTRY_VERIFY(key.isGrabbed());
        QCOMPARE(key.triggerDescription(), QStringLiteral("Scroll_Lock"));
        // The process's first backend hears presses too.
        QSignalSpy pressed(&key, &HotKeyControl::HotkeyPressed);
        QVERIFY(m_world.activate(qobject_cast<PortalHotKeyBackend*>(HotKeyBackend::forApplication())->sessionHandle(),
                                 QStringLiteral("stop")));
        QTRY_COMPARE(pressed.count(), 1);
    }

    // Nothing is bound before the owner applies; then all six in one session, each with its
    // description and preferred trigger, and the desktop's trigger read back.
    void bindsWithDescriptionsAndTriggers()
    {
        ProgramKeys keys(m_world.newClient());
        // The count covers every program on this world's bus, including the session of the case
        // before, so only the difference means anything.
        const uint createdBefore = m_world.calls(QStringLiteral("CreateSession"));
        keys.enableAll();
        QVERIFY(keys.noneGrabbed());
        QCOMPARE(m_world.calls(QStringLiteral("CreateSession")), createdBefore);

        keys.backend.applyChanges();
        QTRY_VERIFY(keys.allGrabbed());
        QCOMPARE(m_world.calls(QStringLiteral("CreateSession")), createdBefore + 1);
        // At least one and not exactly one: how often the triggers are announced during a bind is
        // left open.
        QVERIFY(keys.triggersChanged.count() >= 1);
        QCOMPARE(keys.unavailable.count(), 0);
        const QString session = keys.backend.sessionHandle();
        QVERIFY(m_world.sessions().contains(session));

        const portal::ShortcutList bound = m_world.shortcuts(session);
        // Checked before the loop below, which indexes this list by the positions of the expected
        // one; a mismatch leaves the case here.
        QCOMPARE(bound.size(), 6);
        // In order of id, as the backend lists them. The triggers follow from the constructor's
        // values: code 84 with the Windows key is LOGO+t, 145 alone is Scroll_Lock, and 49 with
        // Ctrl and Shift is CTRL+SHIFT+1.
        const QList<std::array<QString, 3>> expected{
            {QStringLiteral("bring-up"), QStringLiteral("Bring up the Parlavox window"), QStringLiteral("LOGO+t")},
            {QStringLiteral("repeat-1"), QStringLiteral("Repeat spoken text 1"), QStringLiteral("CTRL+SHIFT+1")},
            {QStringLiteral("repeat-2"), QStringLiteral("Repeat spoken text 2"), QStringLiteral("CTRL+SHIFT+2")},
            {QStringLiteral("repeat-3"), QStringLiteral("Repeat spoken text 3"), QStringLiteral("CTRL+SHIFT+3")},
            {QStringLiteral("repeat-4"), QStringLiteral("Repeat spoken text 4"), QStringLiteral("CTRL+SHIFT+4")},
            {QStringLiteral("stop"), QStringLiteral("Stop speaking"), QStringLiteral("Scroll_Lock")},
        };
        for (int i = 0; i < expected.size(); ++i) {
            const auto& [id, description, trigger] = expected[i];
            QCOMPARE(bound[i].id, id);
            QCOMPARE(bound[i].properties.value(QStringLiteral("description")).toString(), description);
            QCOMPARE(bound[i].properties.value(QStringLiteral("preferred_trigger")).toString(), trigger);
            // This backend assigns the trigger that was preferred, so the same string is expected
            // on the way out and on the way back.
            QCOMPARE(keys.byId(id)->triggerDescription(), trigger);
        }
    }

    // The portal of this machine has no registry for host programs: the id is offered, refused,
    // and the session made with the empty one.
    void registersTheDesktopId()
    {
        QProcess monitor;
        monitor.setProcessChannelMode(QProcess::MergedChannels);
        // The two match rules limit the output to registry calls and CreateSession, which is
        // enough to compare their order.
        monitor.start(QStringLiteral("dbus-monitor"),
                      {QStringLiteral("--address"), m_world.busAddress(),
                       QStringLiteral("interface='org.freedesktop.host.portal.Registry'"),
                       QStringLiteral("interface='org.freedesktop.portal.GlobalShortcuts',member='CreateSession'")});
        QVERIFY(monitor.waitForStarted());
        // Gathers all output: readAll() gives only what is new, and the waits below append to it
        // each time they look.
        QByteArray seen;
        // A monitor gives up its own name once it listens.
        QTRY_VERIFY((seen += monitor.readAll()).contains("member=NameLost"));

        // Made only after the monitor listens; an earlier registration could go by unseen.
        ProgramKeys keys(m_world.newClient());
        const int appIdsBefore = int(m_world.appIds().size());
        keys.enableAll();
        keys.backend.applyChanges();
        QTRY_VERIFY(keys.allGrabbed());
        // The monitor is a separate process with its own pipe, so its output can lag behind the
        // keys being bound.
        QTRY_VERIFY((seen += monitor.readAll()).contains("member=CreateSession"));
        monitor.kill();
        monitor.waitForFinished();

        const qsizetype registered = seen.indexOf("member=Register");
        QVERIFY2(registered >= 0, seen.constData());
        // Searching from the Register call ties the id to that call. If the string is absent the
        // result is -1, which is not greater than a position, so the check fails.
        QVERIFY(seen.indexOf("string \"parlavox\"", registered) > registered);
        QVERIFY(registered < seen.indexOf("member=CreateSession"));
        const QStringList appIds = m_world.appIds();
        // The backend adds one entry for each session made, so the last one belongs to this case.
        QCOMPARE(appIds.size(), appIdsBefore + 1);
        QCOMPARE(appIds.last(), QString());
    }

    void activatedFires_data()
    {
        QTest::addColumn<QString>("id");
        // One row for each kind of trigger: a key alone, one with the Windows key, and the first
        // and last with Ctrl and Shift.
        QTest::newRow("stop") << "stop";
        QTest::newRow("bring up") << "bring-up";
        QTest::newRow("repeat 1") << "repeat-1";
        QTest::newRow("repeat 4") << "repeat-4";
    }
    void activatedFires()
    {
        QFETCH(QString, id);
        ProgramKeys keys(m_world.newClient());
        keys.enableAll();
        keys.backend.applyChanges();
        QTRY_VERIFY(keys.allGrabbed());
        QVERIFY(m_world.activate(keys.backend.sessionHandle(), id));
        QTRY_COMPARE(keys.presses(keys.byId(id)), 1);
        QCOMPARE(keys.totalPresses(), 1);
        // A release is not a press.
        QDBusMessage release =
            QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.impl.portal.desktop.test"),
                                           QStringLiteral("/org/freedesktop/portal/desktop"),
                                           QStringLiteral("org.example.PortalTest"), QStringLiteral("Deactivate"));
        release << QVariant::fromValue(QDBusObjectPath(keys.backend.sessionHandle())) << id;
        // The call waits for the backend's reply, so the release has gone out before the
        // activation that follows it.
        QCOMPARE(m_world.newClient().call(release).type(), QDBusMessage::ReplyMessage);
        QVERIFY(m_world.activate(keys.backend.sessionHandle(), QStringLiteral("stop")));
        // The second stop press marks the end of the release. In the "stop" row that key has 1 + 1
        // = 2 presses, in the others stop has 1 and the row's key 1. The total is 2 either way; a
        // release taken for a press would make it 3.
        QTRY_COMPARE(keys.presses(keys.stop), id == QLatin1String("stop") ? 2 : 1);
        QCOMPARE(keys.totalPresses(), 2);
    }

    // This portal sends every program's activations to every connection: only our session's count.
    void otherSessionIgnored()
    {
        ProgramKeys ours(m_world.newClient());
        ProgramKeys other(m_world.newClient());
        for (ProgramKeys* keys : {&ours, &other}) {
            keys->enableAll();
            keys->backend.applyChanges();
        }
        QTRY_VERIFY(ours.allGrabbed() && other.allGrabbed());
        // Both programs use the same shortcut ids, so the session handle is all that tells their
        // activations apart.
        QVERIFY(ours.backend.sessionHandle() != other.backend.sessionHandle());

        QVERIFY(m_world.activate(other.backend.sessionHandle(), QStringLiteral("stop")));
        QTRY_COMPARE(other.presses(other.stop), 1);
        // Ours next, as a marker: signals arrive in order, so the other's would be in by now.
        QVERIFY(m_world.activate(ours.backend.sessionHandle(), QStringLiteral("repeat-1")));
        QTRY_COMPARE(ours.presses(ours.repeat[0]), 1);
        QCOMPARE(ours.totalPresses(), 1);
        QCOMPARE(other.totalPresses(), 1);
    }

    // "Repeat keys" off: at apply the set is bound again without them in a new session; on again,
    // with them. Clicks without an apply, or an apply of the same set, ask the desktop nothing.
    void repeatKeysFollowTheSetting()
    {
        ProgramKeys keys(m_world.newClient());
        keys.enableAll();
        keys.backend.applyChanges();
        QTRY_VERIFY(keys.allGrabbed());
        const QString first = keys.backend.sessionHandle();
        const uint created = m_world.calls(QStringLiteral("CreateSession"));
        const uint boundCalls = m_world.calls(QStringLiteral("BindShortcuts"));

        // Switched off and on again before the apply, applied twice, and in another language: the
        // desktop is not asked again.
        keys.setRepeat(false);
        // Switching a key off takes effect here without an apply; switching it on again before the
        // apply brings it back in the session that still stands.
        QVERIFY(!keys.repeat[0]->isGrabbed());
        keys.setRepeat(true);
        QVERIFY(keys.allGrabbed());
        keys.backend.applyChanges();
        // A changed description alone is no reason to bind again. The new text goes out with the
        // next real bind, which is checked further down.
        keys.stop->description = QStringLiteral("Dejar de hablar");
        keys.backend.applyChanges();
        // Shows that the first session still works, and the round trip gives a needless request
        // time to show up in the counts below.
        QVERIFY(m_world.activate(first, QStringLiteral("repeat-2")));
        QTRY_COMPARE(keys.presses(keys.repeat[1]), 1);
        QCOMPARE(m_world.calls(QStringLiteral("CreateSession")), created);
        QCOMPARE(m_world.calls(QStringLiteral("BindShortcuts")), boundCalls);
        QCOMPARE(keys.backend.sessionHandle(), first);

        // Off: silent at once, unbound at the apply.
        keys.setRepeat(false);
        // The switched-off key first, then stop as a marker: once stop has been counted, the other
        // activation has come in too and was dropped.
        QVERIFY(m_world.activate(first, QStringLiteral("repeat-2")));
        QVERIFY(m_world.activate(first, QStringLiteral("stop")));
        QTRY_COMPARE(keys.presses(keys.stop), 1);
        QCOMPARE(keys.presses(keys.repeat[1]), 1);
        QCOMPARE(m_world.calls(QStringLiteral("CreateSession")), created);

        keys.backend.applyChanges();
        // Waits for these two keys, as allGrabbed() cannot become true with four switched off. It
        // relies on the apply dropping the old grabs at once; otherwise the wait would end early
        // and the handle below would still be the first.
        QTRY_VERIFY(keys.stop->isGrabbed() && keys.bringUp->isGrabbed());
        const QString second = keys.backend.sessionHandle();
        QVERIFY(second != first);
        // Closing the old session reaches the desktop in its own time, so it is waited for.
        QTRY_VERIFY(!m_world.sessions().contains(first));
        const portal::ShortcutList secondKeys = m_world.shortcuts(second);
        QCOMPARE(ids(secondKeys), QStringList({QStringLiteral("bring-up"), QStringLiteral("stop")}));
        // The backend lists by id, so the last of "bring-up" and "stop" is the stop key.
        QCOMPARE(secondKeys.last().properties.value(QStringLiteral("description")).toString(),
                 QStringLiteral("Dejar de hablar"));
        QCOMPARE(m_world.calls(QStringLiteral("CreateSession")), created + 1);
        // The desktop sends this although the session has no such key; the stop press after it is
        // the marker.
        QVERIFY(m_world.activate(second, QStringLiteral("repeat-1")));
        QVERIFY(m_world.activate(second, QStringLiteral("stop")));
        QTRY_COMPARE(keys.presses(keys.stop), 2);
        // Three over the whole case: repeat-2 once in the first session, stop once there and once
        // in the second.
        QCOMPARE(keys.totalPresses(), 3);

        keys.setRepeat(true);
        keys.backend.applyChanges();
        QTRY_VERIFY(keys.allGrabbed());
        const QString third = keys.backend.sessionHandle();
        QCOMPARE(m_world.shortcuts(third).size(), 6);
        QVERIFY(m_world.activate(third, QStringLiteral("repeat-1")));
        QTRY_COMPARE(keys.presses(keys.repeat[0]), 1);
        QCOMPARE(keys.unavailable.count(), 0);
    }

    // The frontend killed and started again: the keys come back in a new session and work.
    void bindsAgainAfterTheFrontendRestarts()
    {
        ProgramKeys keys(m_world.newClient());
        keys.enableAll();
        keys.backend.applyChanges();
        QTRY_VERIFY(keys.allGrabbed());
        const QString before = keys.backend.sessionHandle();

        QVERIFY2(m_world.killFrontend(), qPrintable(m_world.error()));
        // Waiting for the loss first makes sure that the later wait for allGrabbed() sees new
        // grabs and not those of the dead frontend.
        QTRY_VERIFY(keys.noneGrabbed());
        QVERIFY2(m_world.startFrontend(), qPrintable(m_world.error()));
        QTRY_VERIFY(keys.allGrabbed());
        const QString after = keys.backend.sessionHandle();
        QVERIFY(after != before);
        QCOMPARE(m_world.shortcuts(after).size(), 6);
        QVERIFY(m_world.activate(after, QStringLiteral("stop")));
        QTRY_COMPARE(keys.presses(keys.stop), 1);
        // An outage after a successful bind is not reported: no notice and no refused key,
        // although the portal was away for a time.
        QCOMPARE(keys.unavailable.count(), 0);
        for (const auto& key : keys.keys)
            QCOMPARE(keys.refusals(key.get()), 0);
    }

    // The desktop ends the session: a new one a second later, with the same keys.
    void bindsAgainAfterTheSessionCloses()
    {
        ProgramKeys keys(m_world.newClient());
        keys.enableAll();
        keys.backend.applyChanges();
        QTRY_VERIFY(keys.allGrabbed());
        const QString before = keys.backend.sessionHandle();
        QVERIFY(m_world.closeSession(before));
        // Seen only because the default pause before binding again is long enough. The wait looks
        // at intervals, so with the pauses of quickRetries() the gap could pass between two looks.
        QTRY_VERIFY(keys.noneGrabbed());
        QTRY_VERIFY(keys.allGrabbed());
        const QString after = keys.backend.sessionHandle();
        QVERIFY(after != before);
        QVERIFY(m_world.activate(after, QStringLiteral("bring-up")));
        QTRY_COMPARE(keys.presses(keys.bringUp), 1);
        QCOMPARE(keys.unavailable.count(), 0);
    }

    // Without keys from the desktop: one notice with the reason, each key refused once, the program
    // goes on; and once the desktop can, the keys come.
    void unavailableOnce_data()
    {
        // The setting selects what unavailableOnce() leaves out or has refused; the reason is a
        // part of the notice's text, not the whole of it.
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no frontend") << "no frontend"
                                     << "no desktop portal answers";
        QTest::newRow("no backend declared") << "no backend declared"
                                             << "offers no GlobalShortcuts";
        QTest::newRow("backend not on the bus") << "backend not on the bus"
                                                << "backend failed";
        QTest::newRow("session refused") << "session refused"
                                         << "backend failed (CreateSession ended with 2)";
        QTest::newRow("user declines") << "user declines"
                                       << "declined";
    }
    void unavailableOnce()
    {
        QFETCH(QString, setting);
        QFETCH(QString, reason);
        // A world of its own, as parts of it are missing or fail; the call counts start at zero
        // here too.
        PortalWorld world;
        QVERIFY2(world.startBus(), qPrintable(world.error()));
        // The part that the row names is left out and the others run, so each failure is met
        // alone.
        if (setting != QLatin1String("backend not on the bus"))
            QVERIFY2(world.startBackend(), qPrintable(world.error()));
        if (setting != QLatin1String("no frontend"))
            QVERIFY2(world.startFrontend(setting != QLatin1String("no backend declared")), qPrintable(world.error()));
        // Queued before the keys are applied, and good for one call only. That is why this row
        // needs no step under "What the desktop can do next": the next try simply succeeds.
        if (setting == QLatin1String("session refused"))
            QVERIFY(world.answerNext(QStringLiteral("CreateSession"), 2));
        if (setting == QLatin1String("user declines"))
            QVERIFY(world.answerNext(QStringLiteral("BindShortcuts"), 1));

        // Short pauses let several tries fail while the case runs, which puts "once" to the test.
        ProgramKeys keys(world.newClient(), quickRetries());
        keys.enableAll();
        keys.backend.applyChanges();
        QTRY_COMPARE(keys.unavailable.count(), 1);
        // The first argument of the first notice holds the reason.
        const QString said = keys.unavailable.first().first().toString();
        QVERIFY2(said.contains(reason), qPrintable(said));
        QTRY_VERIFY(std::all_of(keys.keys.begin(), keys.keys.end(),
                                [&](const auto& key) { return keys.refusals(key.get()) == 1; }));
        QVERIFY(keys.noneGrabbed());
        // A refused key stays enabled, so a later bind includes it without the owner doing
        // anything.
        QVERIFY(keys.stop->enabled());

        // What the desktop can do next.
        if (setting == QLatin1String("no frontend")) {
            QVERIFY2(world.startFrontend(), qPrintable(world.error()));
        } else if (setting == QLatin1String("no backend declared")) {
            // The frontend reads which backends are declared when it starts, so it has to be
            // started anew to find this one.
            QVERIFY2(world.killFrontend(), qPrintable(world.error()));
            QVERIFY2(world.startFrontend(), qPrintable(world.error()));
        } else if (setting == QLatin1String("backend not on the bus")) {
            QVERIFY2(world.startBackend(), qPrintable(world.error()));
        } else if (setting == QLatin1String("user declines")) {
            // Not asked again for the same keys; asked again for another set.
            keys.backend.applyChanges();
            // Leaving out repeat-4 makes a different set, so this apply may ask the user again,
            // while the one before it may not.
            keys.repeat[3]->setEnabled(false);
            keys.backend.applyChanges();
        }
        // Only the stop key is asked, since in the declined row repeat-4 is off and allGrabbed()
        // would never be true.
        QTRY_VERIFY(keys.stop->isGrabbed());
        if (setting == QLatin1String("user declines"))
            QCOMPARE(world.calls(QStringLiteral("BindShortcuts")), 2u);
        QVERIFY(world.activate(keys.backend.sessionHandle(), QStringLiteral("stop")));
        QTRY_COMPARE(keys.presses(keys.stop), 1);
        // Still the one notice from before: neither the failed tries in between nor the recovery
        // added another.
        QCOMPARE(keys.unavailable.count(), 1);
        for (const auto& key : keys.keys)
            QCOMPARE(keys.refusals(key.get()), 1);
    }

private:
    // Outlives the ProgramKeys of each case, which are locals on connections that this world hands
    // out.
    PortalWorld m_world;
};

// Creates the application object before the cases run; the waits need its event loop to receive
// D-Bus replies and signals. The moc file is included below because the Q_OBJECT class is defined
// in a source file and not in a header.
QTEST_MAIN(TestHotKeysPortal)
#include "TestHotKeysPortal.moc"
