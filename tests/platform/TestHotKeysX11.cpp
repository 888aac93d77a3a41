/*
 * Checks global hot keys on X11 end to end: a control takes its key grab, xdotool injects real key
 * presses, and signal spies count what the control reports. A second X connection plays the rival
 * program, trying to take or hold the same combinations and reading back the lock state. Most
 * tests follow one path: build a control, attach spies, enable it, press keys, then wait for the
 * count. Keyboard grabs and lock keys belong to the whole X server, so whatever a test switches on
 * or grabs through the second connection has to be undone before the next one.
 */
#include "platform/HotKeyControl.h"
#include "platform/VirtualKeys.h"

#include <QProcess>
#include <QSignalSpy>
#include <QtTest>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

using namespace parlavox;

namespace {

// A second X client of its own, as another program on the desktop would be.
class OtherClient
{
public:
    // xcb_connect returns a connection object even when it fails, so the failure shows only
    // through xcb_connection_has_error. m_symbols then stays null, which is what connected()
    // tests.
    OtherClient() : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (!xcb_connection_has_error(m_connection)) {
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
            m_symbols = xcb_key_symbols_alloc(m_connection);
        }
    }
    ~OtherClient()
    {
        if (m_symbols)
            xcb_key_symbols_free(m_symbols);
        // Needed after a failed connect too, since the error object is also released this way.
        xcb_disconnect(m_connection);
    }
    bool connected() const { return m_symbols != nullptr; }

    // Returns the first keycode that carries the keysym, or 0 when the keyboard map has none. Real
    // keycodes start at 8, so 0 cannot be mistaken for a key.
    xcb_keycode_t keycode(quint32 keysym) const
    {
        xcb_keycode_t code = 0;
        if (xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, keysym)) {
            code = codes[0];
            std::free(codes);
        }
        return code;
    }
    // Returns the X error code, 0 when granted.
    int grab(xcb_keycode_t keycode, quint16 modifiers)
    {
        // The checked form keeps a refusal tied to this cookie, for check() to collect. Async
        // modes leave keyboard and pointer running while the grab is active.
        return check(xcb_grab_key_checked(m_connection, 1, m_root, modifiers, keycode, XCB_GRAB_MODE_ASYNC,
                                          XCB_GRAB_MODE_ASYNC));
    }
    int ungrab(xcb_keycode_t keycode, quint16 modifiers)
    {
        // The keycode comes before the window here, the reverse of the grab call. The modifiers
        // must equal those of the grab, as each modifier set is a grab of its own.
        return check(xcb_ungrab_key_checked(m_connection, keycode, m_root, modifiers));
    }
    // Modifier bits now in force on the server, pointer button bits included, so callers mask out
    // the one they want. A failed query gives 0, which reads as no lock on.
    quint16 modifierState()
    {
        quint16 mask = 0;
        if (auto* reply = xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr)) {
            mask = reply->mask;
            std::free(reply);
        }
        return mask;
    }

private:
    // Waits until the server has handled the request, so a grab or ungrab is in effect once this
    // returns.
    int check(xcb_void_cookie_t cookie)
    {
        int code = 0;
        if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
            code = error->error_code;
            std::free(error);
        }
        return code;
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    xcb_key_symbols_t* m_symbols = nullptr;
};

// X protocol error for a key grab that another client already holds.
constexpr int badAccess = 10;

// False when xdotool cannot start, runs past ten seconds, crashes or exits non-zero. True says
// only that it ran: the hot key event may still be on its way, so callers wait with QTRY_COMPARE.
bool pressKeys(const QString& keys)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
    return xdotool.waitForFinished(10000) && xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

// Hands back a control that is not yet enabled. Spies must be attached before setEnabled(true),
// because the tests expect unavailable to have been emitted by the time that call returns.
std::unique_ptr<HotKeyControl> makeKey(int vkey, bool shift, bool ctrl, bool win)
{
    auto control = std::make_unique<HotKeyControl>();
    control->vkey = vkey;
    control->shiftkey = shift;
    control->ctrlkey = ctrl;
    control->winkey = win;
    return control;
}

} // namespace

// Qt Test runs initTestCase first and then the slots in the order declared, all on this one
// object.
class TestHotKeysX11 : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // X grabs are taken on X11 sessions only: run as one, whatever session the tests start from.
        qunsetenv("WAYLAND_DISPLAY");
        qunsetenv("XDG_SESSION_TYPE");
        // A failure here ends the run, so no test goes on under another platform plugin.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(m_other.connected());
        // Left enabled to the end: the application object takes it down with the backend.
        auto* lastingKey = new HotKeyControl(qApp);
        lastingKey->vkey = 0x7A; // F11
        lastingKey->setEnabled(true);
        QVERIFY(lastingKey->isGrabbed());
    }

    void pressFires_data()
    {
        QTest::addColumn<int>("vkey");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<bool>("win");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("lock"); // lock key switched on around the press, or empty
        QTest::newRow("repeat Ctrl+Shift+1") << 49 << true << true << false << "ctrl+shift+1"
                                             << "";
        QTest::newRow("repeat Ctrl+Shift+4") << 52 << true << true << false << "ctrl+shift+4"
                                             << "";
        QTest::newRow("stop Scroll Lock") << 145 << false << false << false << "Scroll_Lock"
                                          << "";
        QTest::newRow("activate Super+T") << 84 << false << false << true << "super+t"
                                          << "";
        // The server matches a grab on the exact modifier set. Ctrl+Shift is 4 + 1 = 5, but with
        // NumLock on the press arrives as 5 + 16 = 21, so a grab for 5 alone would miss it.
        QTest::newRow("Ctrl+Shift+1 with NumLock") << 49 << true << true << false << "ctrl+shift+1"
                                                   << "Num_Lock";
        QTest::newRow("Scroll Lock with NumLock") << 145 << false << false << false << "Scroll_Lock"
                                                  << "Num_Lock";
        QTest::newRow("Super+T with NumLock") << 84 << false << false << true << "super+t"
                                              << "Num_Lock";
        QTest::newRow("Super+T with CapsLock") << 84 << false << false << true << "super+t"
                                               << "Caps_Lock";
    }
    void pressFires()
    {
        QFETCH(int, vkey);
        QFETCH(bool, shift);
        QFETCH(bool, ctrl);
        QFETCH(bool, win);
        QFETCH(QString, keys);
        QFETCH(QString, lock);
        const auto control = makeKey(vkey, shift, ctrl, win);
        QSignalSpy pressed(control.get(), &HotKeyControl::HotkeyPressed);
        QSignalSpy unavailable(control.get(), &HotKeyControl::unavailable);
        control->setEnabled(true);
        QCOMPARE(unavailable.count(), 0);
        QVERIFY(control->isGrabbed());

        const quint16 lockMask = lock == QLatin1String("Num_Lock") ? XCB_MOD_MASK_2 : XCB_MOD_MASK_LOCK;
        if (!lock.isEmpty()) {
            QVERIFY(pressKeys(lock));
            // Wait for the server to show the lock, or the key press might be tested without it.
            QTRY_VERIFY(m_other.modifierState() & lockMask);
        }
        // The result is kept and checked only after the lock is off again. A failing QVERIFY
        // returns at once and would leave the lock on for the rows that follow.
        const bool pressedOk = pressKeys(keys);
        if (!lock.isEmpty()) {
            QVERIFY(pressKeys(lock));
            QTRY_VERIFY(!(m_other.modifierState() & lockMask));
        }
        QVERIFY(pressedOk);
        QTRY_COMPARE(pressed.count(), 1);
    }

    // Both ways: a disabled key stays silent, enabled again it fires again.
    void disabledDoesNotFire()
    {
        const auto control = makeKey(50, true, true, false);
        const auto neverEnabled = makeKey(51, true, true, false);
        const auto marker = makeKey(0x7B, false, false, false); // F12, pressed last
        QSignalSpy pressed(control.get(), &HotKeyControl::HotkeyPressed);
        QSignalSpy neverPressed(neverEnabled.get(), &HotKeyControl::HotkeyPressed);
        QSignalSpy markerPressed(marker.get(), &HotKeyControl::HotkeyPressed);
        marker->setEnabled(true);
        control->setEnabled(true);
        control->setEnabled(false);
        QVERIFY(!control->isGrabbed());

        QVERIFY(pressKeys(QStringLiteral("ctrl+shift+2")));
        QVERIFY(pressKeys(QStringLiteral("ctrl+shift+3")));
        QVERIFY(pressKeys(QStringLiteral("F12")));
        // Events arrive in order: once the marker is in, the others would have been too.
        QTRY_COMPARE(markerPressed.count(), 1);
        QCOMPARE(pressed.count(), 0);
        QCOMPARE(neverPressed.count(), 0);

        // Shows that the silence above came from disabling and not from a combination that never
        // works.
        control->setEnabled(true);
        QVERIFY(pressKeys(QStringLiteral("ctrl+shift+2")));
        QTRY_COMPARE(pressed.count(), 1);
    }

    // Only the exact modifiers fire: Ctrl+1 alone is not Ctrl+Shift+1.
    void otherModifiersDoNotFire()
    {
        const auto control = makeKey(49, true, true, false);
        const auto marker = makeKey(0x7B, false, false, false);
        QSignalSpy pressed(control.get(), &HotKeyControl::HotkeyPressed);
        QSignalSpy markerPressed(marker.get(), &HotKeyControl::HotkeyPressed);
        control->setEnabled(true);
        marker->setEnabled(true);
        QVERIFY(pressKeys(QStringLiteral("ctrl+1")));
        // Extra modifiers must not match either: Ctrl+1 has a bit too few and Ctrl+Shift+Alt+1 one
        // too many.
        QVERIFY(pressKeys(QStringLiteral("ctrl+shift+alt+1")));
        QVERIFY(pressKeys(QStringLiteral("F12")));
        QTRY_COMPARE(markerPressed.count(), 1);
        QCOMPARE(pressed.count(), 0);
    }

    // Two controls of ours on one combination share the grab; releasing one keeps the other.
    void sharedCombination()
    {
        const auto first = makeKey(84, false, false, true);
        const auto second = makeKey(84, false, false, true);
        QSignalSpy firstPressed(first.get(), &HotKeyControl::HotkeyPressed);
        QSignalSpy secondPressed(second.get(), &HotKeyControl::HotkeyPressed);
        first->setEnabled(true);
        second->setEnabled(true);
        QVERIFY(first->isGrabbed() && second->isGrabbed());
        QVERIFY(pressKeys(QStringLiteral("super+t")));
        QTRY_COMPARE(firstPressed.count(), 1);
        QTRY_COMPARE(secondPressed.count(), 1);

        first->setEnabled(false);
        QVERIFY(pressKeys(QStringLiteral("super+t")));
        // Wait for the second control first; by then the press has been delivered, so the first
        // one's count staying at 1 means something.
        QTRY_COMPARE(secondPressed.count(), 2);
        QCOMPARE(firstPressed.count(), 1);
    }

    // Our grab is real: another client is refused the same combination under every lock state.
    void grabShutsOutOthers()
    {
        const auto control = makeKey(52, true, true, false);
        control->setEnabled(true);
        QVERIFY(control->isGrabbed());
        const xcb_keycode_t four = m_other.keycode(0x34);
        const quint16 ctrlShift = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;
        // Tries Ctrl+Shift (5) with no lock, CapsLock (7), NumLock (21) and both (23). A single
        // one granted would mean the control had left that lock state uncovered.
        for (const int locks : {0, int(XCB_MOD_MASK_LOCK), int(XCB_MOD_MASK_2), XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2})
            QCOMPARE(m_other.grab(four, quint16(ctrlShift | locks)), badAccess);
        control->setEnabled(false);
        QCOMPARE(m_other.grab(four, ctrlShift), 0);
        // Given back because m_other outlives this test.
        QCOMPARE(m_other.ungrab(four, ctrlShift), 0);
    }

    void heldByAnotherClient()
    {
        const xcb_keycode_t one = m_other.keycode(0x31);
        const quint16 ctrlShift = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;
        // Takes only the NumLock variant, 21, and leaves the other lock states free, so the
        // control meets a partial conflict. It also relies on controls from earlier tests having
        // dropped their Ctrl+Shift+1 grabs when destroyed.
        QCOMPARE(m_other.grab(one, ctrlShift | XCB_MOD_MASK_2), 0);

        const auto control = makeKey(49, true, true, false);
        QSignalSpy unavailable(control.get(), &HotKeyControl::unavailable);
        QSignalSpy pressed(control.get(), &HotKeyControl::HotkeyPressed);
        control->setEnabled(true);
        QCOMPARE(unavailable.count(), 1);
        const QString reason = unavailable.first().first().toString();
        QVERIFY2(reason.contains(QLatin1String("another program")), qPrintable(reason));
        // Enabled records the wish and isGrabbed the outcome, so the two differ after a refusal.
        QVERIFY(control->enabled());
        QVERIFY(!control->isGrabbed());
        // The variants that were granted have been given back.
        QCOMPARE(m_other.grab(one, ctrlShift), 0);

        QCOMPARE(m_other.ungrab(one, ctrlShift), 0);
        QCOMPARE(m_other.ungrab(one, ctrlShift | XCB_MOD_MASK_2), 0);
        // The control still counts as enabled, so the retry goes through off and on.
        control->setEnabled(false);
        control->setEnabled(true);
        QVERIFY(control->isGrabbed());
        QVERIFY(pressKeys(QStringLiteral("ctrl+shift+1")));
        QTRY_COMPARE(pressed.count(), 1);
    }

    // A key the keyboard does not have is refused rather than grabbed as keycode 0 ("any key").
    void keyNotOnKeyboard()
    {
        int missing = 0;
        // Takes the first candidate without a keycode on the present keyboard map; which one that
        // is depends on the machine.
        for (const int vkey : {0x29, 0x2B, 0x0C, 0x2F, 0x6C, 0x86, 0x87}) {
            if (m_other.keycode(keysymForVirtualKey(vkey)) == 0) {
                missing = vkey;
                break;
            }
        }
        if (missing == 0)
            QSKIP("this keymap has every candidate key");
        const auto control = makeKey(missing, false, false, false);
        QSignalSpy unavailable(control.get(), &HotKeyControl::unavailable);
        control->setEnabled(true);
        QCOMPARE(unavailable.count(), 1);
        QVERIFY(!control->isGrabbed());
    }

    // Uses a fixed code instead of searching the keyboard map, and expects the same refusal: one
    // signal and no grab.
    void codeWithoutKey()
    {
        const auto control = makeKey(0x07, false, false, false);
        QSignalSpy unavailable(control.get(), &HotKeyControl::unavailable);
        control->setEnabled(true);
        QCOMPARE(unavailable.count(), 1);
        QVERIFY(!control->isGrabbed());
    }

private:
    // Connects when the test object is built, before initTestCase runs, and stays open for the
    // whole run.
    OtherClient m_other;
};

// Creates the application before the test object, so qApp exists for the lasting key. The moc
// include below is needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestHotKeysX11)
#include "TestHotKeysX11.moc"
