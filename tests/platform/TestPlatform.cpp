/*
 * Checks how hot keys are translated, named and given a backend, and how message boxes are worded,
 * answered and shown, on a machine with no display. Most tests are pairs: a slot ending in _data
 * fills a table, and the slot of the same name runs once for each of its rows. The process
 * environment is shared by them all: initTestCase clears what would point to a desktop session,
 * and the tests that change a variable set it just before the code that reads it. Output to stderr
 * is checked by sending the descriptor to a file while one action runs.
 */
#include "platform/AutoMessageBoxes.h"
#include "platform/HotKeyBackend.h"
#include "platform/HotKeyBackendChoice.h"
#include "platform/HotKeyControl.h"
#include "platform/MessageBoxes.h"
#include "platform/QtMessageBoxes.h"
#include "platform/RecordingMessageBoxes.h"
#include "platform/SystemBeep.h"
#include "platform/UnavailableHotKeyBackend.h"
#include "platform/VirtualKeys.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QtTest>
#include <cstdio>
#include <unistd.h>

using namespace parlavox;

namespace {

// Runs the action with stderr sent to a file and returns what was written.
template <typename Action> QByteArray captureStderr(Action action)
{
    QTemporaryFile file;
    // The action is not run in this case, so a caller comparing the output or the action's result
    // fails.
    if (!file.open())
        return "cannot open capture file";
    // Text already buffered belongs to the real stderr; without this flush it would end up in the
    // capture.
    std::fflush(stderr);
    // Keeps a second descriptor for the real stderr, since the dup2 below replaces the first.
    // Working on descriptors also catches output that bypasses stdio.
    const int saved = dup(STDERR_FILENO);
    dup2(file.handle(), STDERR_FILENO);
    action();
    // Pushes out what the action left in the buffer while the descriptor still leads to the file.
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    // The descriptor is restored by now; closing the copy keeps repeated captures, one per table
    // row, from using up descriptors.
    close(saved);
    // The duplicated descriptor shares its offset with the file, so after the writes the position
    // is at the end and reading would give nothing.
    file.seek(0);
    return file.readAll();
}

} // namespace

class TestPlatform : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Neither a Wayland session nor a session bus, wherever the tests run: the shared hot-key
        // backend is then the one that says why there are no keys.
        qunsetenv("WAYLAND_DISPLAY");
        qunsetenv("XDG_SESSION_TYPE");
        // Set to a path with no socket rather than unset, because D-Bus libraries may look for or
        // start a bus on their own when the variable is missing.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/parlavox-test-no-bus");
    }

    void keysymForVirtualKey_data()
    {
        QTest::addColumn<int>("vkey");
        // Unsigned and 32 bits wide, because the media keys have keysyms such as 0x1008FF12; 0
        // stands for no keysym.
        QTest::addColumn<quint32>("keysym");
        QTest::newRow("digit 0") << 0x30 << 0x30u;
        QTest::newRow("digit 1 (repeat key)") << 49 << 0x31u;
        QTest::newRow("digit 4") << 52 << 0x34u;
        QTest::newRow("digit 9") << 0x39 << 0x39u;
        // Letters map to the lower-case keysym, 0x20 above the virtual key: 0x41 gives 0x61.
        QTest::newRow("letter A is lower-case a") << 0x41 << 0x61u;
        QTest::newRow("letter T (activate key)") << 84 << 0x74u;
        QTest::newRow("letter Z") << 0x5A << 0x7Au;
        QTest::newRow("Scroll Lock") << 145 << 0xFF14u;
        // Function keys run in step with their keysyms: F12 is 0x7B - 0x70 = 11 after F1, and
        // 0xFFBE + 11 = 0xFFC9.
        QTest::newRow("F1") << 0x70 << 0xFFBEu;
        QTest::newRow("F12") << 0x7B << 0xFFC9u;
        QTest::newRow("F24") << 0x87 << 0xFFD5u;
        QTest::newRow("Escape") << 0x1B << 0xFF1Bu;
        QTest::newRow("Space") << 0x20 << 0x20u;
        QTest::newRow("Enter") << 0x0D << 0xFF0Du;
        QTest::newRow("Page Up") << 0x21 << 0xFF55u;
        QTest::newRow("Delete") << 0x2E << 0xFFFFu;
        QTest::newRow("Pause") << 0x13 << 0xFF13u;
        QTest::newRow("Print Screen") << 0x2C << 0xFF61u;
        QTest::newRow("left Windows key") << 0x5B << 0xFFEBu;
        // The numpad codes overlap the ASCII lower-case letters, so a code passed through as a
        // character would give "a" here.
        QTest::newRow("0x61 is numpad 1, not a") << 0x61 << 0xFFB1u;
        QTest::newRow("numpad divide") << 0x6F << 0xFFAFu;
        QTest::newRow("Num Lock") << 0x90 << 0xFF7Fu;
        QTest::newRow("OEM comma") << 0xBC << 0x2Cu;
        QTest::newRow("OEM plus is the = key") << 0xBB << 0x3Du;
        QTest::newRow("volume mute") << 0xAD << 0x1008FF12u;
        QTest::newRow("play/pause") << 0xB3 << 0x1008FF14u;
        QTest::newRow("no key 0") << 0 << 0u;
        QTest::newRow("mouse button code") << 0x01 << 0u;
        QTest::newRow("gap after F24") << 0x88 << 0u;
        // The low byte of 0x131 is 0x31, the digit 1, so a lookup that cut the code down to a byte
        // would find a key.
        QTest::newRow("beyond a byte") << 0x131 << 0u;
        QTest::newRow("negative") << -1 << 0u;
    }
    void keysymForVirtualKey()
    {
        QFETCH(int, vkey);
        QFETCH(quint32, keysym);
        // Qualified because, inside the class, the slot of the same name hides the free function.
        QCOMPARE(parlavox::keysymForVirtualKey(vkey), keysym);
    }

    void combinationText_data()
    {
        QTest::addColumn<int>("vkey");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<bool>("win");
        QTest::addColumn<QString>("text");
        // Ctrl comes before Shift in the text, whatever the order of the columns.
        QTest::newRow("repeat key") << 49 << true << true << false << "Ctrl+Shift+1";
        QTest::newRow("stop key") << 145 << false << false << false << "Scroll Lock";
        QTest::newRow("activate key") << 84 << false << false << true << "Win+T";
        QTest::newRow("function key") << 0x74 << true << false << false << "Shift+F5";
        // A code without a name is shown as its decimal number, so the text is not empty.
        QTest::newRow("unknown code") << 0x07 << false << true << false << "Ctrl+key 7";
    }
    void combinationText()
    {
        QFETCH(int, vkey);
        QFETCH(bool, shift);
        QFETCH(bool, ctrl);
        QFETCH(bool, win);
        // The control is not enabled here; the fields alone decide the text and no key is asked
        // for.
        HotKeyControl control;
        control.vkey = vkey;
        control.shiftkey = shift;
        control.ctrlkey = ctrl;
        control.winkey = win;
        QTEST(control.combinationText(), "text");
    }

    void portalTrigger_data()
    {
        QTest::addColumn<int>("vkey");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<bool>("win");
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("name");
        // The two results have separate spellings: the trigger uses the X keysym name with
        // upper-case modifiers, the name is the lower-case display text with hyphens for spaces.
        QTest::newRow("stop key") << 145 << false << false << false << "Scroll_Lock"
                                  << "scroll-lock";
        QTest::newRow("activate key") << 84 << false << false << true << "LOGO+t"
                                      << "win-t";
        QTest::newRow("repeat key") << 49 << true << true << false << "CTRL+SHIFT+1"
                                    << "ctrl-shift-1";
        QTest::newRow("function key") << 0x74 << true << false << false << "SHIFT+F5"
                                      << "shift-f5";
        // Prior is the keysym name of Page Up, so the trigger and the shortcut name share no word
        // for this key.
        QTest::newRow("page up") << 0x21 << false << true << false << "CTRL+Prior"
                                 << "ctrl-page-up";
        QTest::newRow("media key") << 0xAD << false << false << false << "XF86AudioMute"
                                   << "volume-mute";
        // The comma turns into a hyphen too, right after the one that joins it to ctrl, hence two
        // in a row.
        QTest::newRow("OEM key") << 0xBC << false << true << false << "CTRL+comma"
                                 << "ctrl--";
        // Without a keysym name the whole trigger is empty, Ctrl included, yet the shortcut still
        // gets a name.
        QTest::newRow("unknown code") << 0x07 << false << true << false << ""
                                      << "ctrl-key-7";
    }
    void portalTrigger()
    {
        QFETCH(int, vkey);
        QFETCH(bool, shift);
        QFETCH(bool, ctrl);
        QFETCH(bool, win);
        HotKeyControl control;
        control.vkey = vkey;
        control.shiftkey = shift;
        control.ctrlkey = ctrl;
        control.winkey = win;
        QTEST(control.portalTrigger(), "trigger");
        QTEST(control.shortcutName(), "name");
        // An id that is set replaces the name derived from the key, although vkey and the
        // modifiers still hold their values.
        control.shortcutId = QStringLiteral("stop");
        QCOMPARE(control.shortcutName(), QStringLiteral("stop"));
    }

    void chooseHotKeyBackend_data()
    {
        QTest::addColumn<bool>("wayland");
        QTest::addColumn<bool>("x11Display");
        QTest::addColumn<bool>("sessionBus");
        QTest::addColumn<HotKeyBackendKind>("kind");
        // The rows come down to an order of choice: X11 when there is an X display and no Wayland,
        // with or without a bus; otherwise the portal if there is a bus; otherwise none.
        QTest::newRow("X11 session") << false << true << true << HotKeyBackendKind::X11;
        QTest::newRow("X11 without a bus") << false << true << false << HotKeyBackendKind::X11;
        // XWayland grabs would fire only while an X client has the focus.
        QTest::newRow("Wayland, X11 platform (XWayland)") << true << true << true << HotKeyBackendKind::Portal;
        QTest::newRow("Wayland platform") << true << false << true << HotKeyBackendKind::Portal;
        QTest::newRow("no display, bus") << false << false << true << HotKeyBackendKind::Portal;
        // The X display does not help here, since under Wayland it is not used for keys; without a
        // bus the portal is out too.
        QTest::newRow("Wayland without a bus") << true << true << false << HotKeyBackendKind::Unavailable;
        QTest::newRow("nothing") << false << false << false << HotKeyBackendKind::Unavailable;
    }
    void chooseHotKeyBackend()
    {
        QFETCH(bool, wayland);
        QFETCH(bool, x11Display);
        QFETCH(bool, sessionBus);
        DesktopSession session;
        session.wayland = wayland;
        session.x11Display = x11Display;
        session.sessionBus = sessionBus;
        // The same in each row, so the three flags alone account for the differing results.
        session.platform = QStringLiteral("offscreen");
        QTEST(parlavox::chooseHotKeyBackend(session), "kind");
    }

    void waylandSessionFromEnvironment_data()
    {
        QTest::addColumn<QByteArray>("sessionType");
        QTest::addColumn<QByteArray>("waylandDisplay");
        QTest::addColumn<bool>("wayland");
        // Either variable is enough by itself: the session type when it says wayland, or a display
        // name with no type given.
        QTest::newRow("wayland session") << QByteArray("wayland") << QByteArray() << true;
        QTest::newRow("display only") << QByteArray() << QByteArray("wayland-0") << true;
        QTest::newRow("x11 session") << QByteArray("x11") << QByteArray() << false;
        QTest::newRow("tty") << QByteArray("tty") << QByteArray() << false;
        QTest::newRow("unset") << QByteArray() << QByteArray() << false;
    }
    void waylandSessionFromEnvironment()
    {
        QFETCH(QByteArray, sessionType);
        QFETCH(QByteArray, waylandDisplay);
        // On Unix an empty value leaves the variable defined but empty, so these rows expect an
        // empty value to count as no Wayland.
        qputenv("XDG_SESSION_TYPE", sessionType);
        qputenv("WAYLAND_DISPLAY", waylandDisplay);
        const bool wayland = DesktopSession::waylandFromEnvironment();
        // Cleared before the comparison, because a failing QTEST returns at once and would leave a
        // Wayland session behind for later tests.
        qunsetenv("XDG_SESSION_TYPE");
        qunsetenv("WAYLAND_DISPLAY");
        QTEST(wayland, "wayland");
    }

    // No X server: the key is reported unavailable once per enabling and the program goes on.
    void hotKeyWithoutDisplay()
    {
        // The reason checked below holds for a platform other than X11, so a run on a real display
        // stops here.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
        HotKeyControl first;
        first.vkey = 49;
        first.ctrlkey = first.shiftkey = true;
        HotKeyControl second;
        second.vkey = 145;
        QSignalSpy firstUnavailable(&first, &HotKeyControl::unavailable);
        QSignalSpy secondUnavailable(&second, &HotKeyControl::unavailable);

        first.setEnabled(true);
        // Enabling what is enabled already is no new enabling, so the count below stays at 1.
        first.setEnabled(true);
        second.setEnabled(true);
        QCOMPARE(firstUnavailable.count(), 1);
        QCOMPARE(secondUnavailable.count(), 1);
        // The first argument of the first signal: the key's text, a colon and the reason, so the
        // user can tell which key is meant.
        const QString reason = firstUnavailable.first().first().toString();
        QVERIFY2(reason.startsWith(QLatin1String("Ctrl+Shift+1: ")), qPrintable(reason));
        QVERIFY2(reason.contains(QLatin1String("X11")), qPrintable(reason));
        // enabled() is what was asked for and isGrabbed() what was achieved; a failure leaves the
        // first true.
        QVERIFY(first.enabled());
        QVERIFY(!first.isGrabbed());

        // Turning the key off ends that enabling, so turning it on again reports a second time.
        first.setEnabled(false);
        QVERIFY(!first.enabled());
        first.setEnabled(true);
        QCOMPARE(firstUnavailable.count(), 2);
    }

    // The desktop's lack of keys is said once by the backend, for the owner's one notice.
    void backendSaysUnavailableOnce()
    {
        // Declared before the controls that point to it, so it outlives them. Being the test's
        // own, it has announced nothing yet.
        UnavailableHotKeyBackend backend(QStringLiteral("no keys here"));
        QSignalSpy said(&backend, &HotKeyBackend::unavailable);
        HotKeyControl first(&backend);
        first.vkey = 145;
        HotKeyControl second(&backend);
        second.vkey = 84;
        second.winkey = true;
        QSignalSpy firstUnavailable(&first, &HotKeyControl::unavailable);
        first.setEnabled(true);
        second.setEnabled(true);
        // An explicit apply between the enablings must not add a second announcement.
        backend.applyChanges();
        first.setEnabled(false);
        first.setEnabled(true);
        // Each control still reports on every enabling; it is the backend's own signal that comes
        // once, for three enablings of two controls.
        QCOMPARE(firstUnavailable.count(), 2);
        // Retries while events run, so the signal may also come later from the event loop.
        QTRY_COMPARE(said.count(), 1);
        QCOMPARE(said.first().first().toString(), QStringLiteral("no keys here"));
        // Gives a second, queued announcement the chance to arrive before the count is checked
        // again.
        QCoreApplication::processEvents();
        QCOMPARE(said.count(), 1);
    }

    void autoMessageBoxLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("plain") << "Hello" << 64 << "Parlavox" << QByteArray("style=64 title=Parlavox text=Hello");
        QTest::newRow("empty title shows the program")
            << "Hi" << 0 << "" << QByteArray("style=0 title=Parlavox text=Hi");
        // Line breaks are written as a backslash and a letter, which keeps one box on one line of
        // output.
        QTest::newRow("line breaks") << "one\ntwo\r\nthree" << 36 << "Ask"
                                     << QByteArray("style=36 title=Ask text=one\\ntwo\\r\\nthree");
        // The literal is split before the "e": it is a hex digit and would otherwise be read as
        // part of the \x9F escape.
        QTest::newRow("non-ASCII in UTF-8") << QString::fromUtf8("Grüße") << 0 << "T"
                                            << QByteArray("style=0 title=T text=Gr\xC3\xBC\xC3\x9F"
                                                          "e");
    }
    void autoMessageBoxLine()
    {
        QFETCH(QString, text);
        QFETCH(int, style);
        QFETCH(QString, title);
        QFETCH(QByteArray, line);
        // Both variables are put in place before createMessageBoxes, so the boxes are made for
        // this setting; with no answer given, the default button is taken.
        qputenv("PARLAVOX_MSGBOX", "auto");
        qunsetenv("PARLAVOX_MSGBOX_ANSWER");
        const auto boxes = createMessageBoxes();
        const QByteArray written = captureStderr([&] { boxes->show(text, style, title); });
        // Compares everything captured, so any other output while the box is shown fails the test.
        QCOMPARE(written, "parlavox: message box: " + line + '\n');
    }

    void autoMessageBoxAnswer_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QByteArray>("answer"); // PARLAVOX_MSGBOX_ANSWER, empty = unset
        QTest::addColumn<int>("expected");
        QTest::newRow("OK only") << 0 << QByteArray() << 1;
        QTest::newRow("OK/Cancel") << 1 << QByteArray() << 1;
        QTest::newRow("OK/Cancel, default 2") << 1 + 256 << QByteArray() << 2;
        QTest::newRow("Abort/Retry/Ignore") << 2 << QByteArray() << 3;
        QTest::newRow("Abort/Retry/Ignore, default 2") << 2 + 256 << QByteArray() << 4;
        QTest::newRow("Abort/Retry/Ignore, default 3") << 2 + 512 << QByteArray() << 5;
        QTest::newRow("Yes/No/Cancel") << 3 << QByteArray() << 6;
        QTest::newRow("Yes/No/Cancel, default 3") << 3 + 512 << QByteArray() << 2;
        QTest::newRow("Yes/No with question icon") << 4 + 32 << QByteArray() << 6;
        // A style is a sum of buttons, icon and default: 4 + 32 + 256 = 292 is Yes/No with a
        // question icon and the second button as default, so the answer is No, 7.
        QTest::newRow("Yes/No, default 2") << 4 + 32 + 256 << QByteArray() << 7;
        QTest::newRow("Retry/Cancel") << 5 << QByteArray() << 4;
        // A default past the last button falls back to the first one.
        QTest::newRow("OK only, default 2 that is not there") << 256 << QByteArray() << 1;
        QTest::newRow("Yes/No, default 3 that is not there") << 4 + 512 << QByteArray() << 6;
        QTest::newRow("answered yes") << 4 + 256 << QByteArray("yes") << 6;
        QTest::newRow("answered no") << 4 << QByteArray("no") << 7;
        QTest::newRow("answered cancel") << 3 << QByteArray("cancel") << 2;
        QTest::newRow("answered ok") << 1 + 256 << QByteArray("ok") << 1;
        QTest::newRow("answer in capitals") << 4 << QByteArray("NO") << 7;
        QTest::newRow("yes on an OK box takes the default") << 0 << QByteArray("yes") << 1;
        // An answer the box has no button for gives way to the style's default, not to the first
        // button: Cancel, 2, here.
        QTest::newRow("no on OK/Cancel takes the default") << 1 + 256 << QByteArray("no") << 2;
        QTest::newRow("unknown word takes the default") << 4 + 256 << QByteArray("maybe") << 7;
    }
    void autoMessageBoxAnswer()
    {
        QFETCH(int, style);
        QFETCH(QByteArray, answer);
        qputenv("PARLAVOX_MSGBOX", "auto");
        // Set or cleared for each row, so no answer is carried over from the row before.
        if (answer.isEmpty())
            qunsetenv("PARLAVOX_MSGBOX_ANSWER");
        else
            qputenv("PARLAVOX_MSGBOX_ANSWER", answer);
        const auto boxes = createMessageBoxes();
        // No row expects 0, so a box that was not shown cannot pass.
        int result = 0;
        captureStderr([&] { result = boxes->show(QStringLiteral("Question?"), style); });
        QTEST(result, "expected");
        qunsetenv("PARLAVOX_MSGBOX_ANSWER");
    }

    void qtMessageBox_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QList<int>>("buttons");
        QTest::addColumn<int>("defaultAnswer");
        using B = QMessageBox;
        QTest::newRow("OK, information") << 64 << int(B::Information) << QList<int>{B::Ok} << 1;
        QTest::newRow("OK/Cancel, critical") << 1 + 16 << int(B::Critical) << QList<int>{B::Ok, B::Cancel} << 1;
        QTest::newRow("Abort/Retry/Ignore, default 3")
            << 2 + 48 + 512 << int(B::Warning) << QList<int>{B::Abort, B::Retry, B::Ignore} << 5;
        QTest::newRow("Yes/No/Cancel, no icon") << 3 << int(B::NoIcon) << QList<int>{B::Yes, B::No, B::Cancel} << 6;
        QTest::newRow("Yes/No, question, default 2")
            << 4 + 32 + 256 << int(B::Question) << QList<int>{B::Yes, B::No} << 7;
        QTest::newRow("Retry/Cancel, default 2") << 5 + 256 << int(B::NoIcon) << QList<int>{B::Retry, B::Cancel} << 2;
    }
    // A real dialog: its icon, buttons and default as the style asks; clicking the default answers.
    void qtMessageBox()
    {
        QFETCH(int, style);
        QFETCH(int, icon);
        QFETCH(QList<int>, buttons);
        QFETCH(int, defaultAnswer);
        // Created directly, because earlier tests leave PARLAVOX_MSGBOX at auto and
        // createMessageBoxes would follow it.
        QtMessageBoxes boxes;
        QString title;
        QString text;
        // Matches no icon, not even NoIcon, which is 0.
        int shownIcon = -1;
        QList<int> shownButtons;
        QTimer poll;
        poll.setInterval(10);
        // show() blocks until the box is answered, so the box has to be examined and clicked from
        // a timer that fires while it is open.
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // The box may not be up yet; the next tick, 10 ms later, looks again.
            if (!box || !box->defaultButton())
                return;
            // Stopped before the click so that no further tick acts on a box already answered. The
            // values are copied out first, as the box need not outlive show().
            poll.stop();
            title = box->windowTitle();
            text = box->text();
            shownIcon = box->icon();
            for (auto* button : box->buttons())
                shownButtons << box->standardButton(button);
            box->defaultButton()->click();
        });
        poll.start();
        const int answer = boxes.show(QStringLiteral("<b>not bold</b>"), style);
        QCOMPARE(answer, defaultAnswer);
        QCOMPARE(title, QStringLiteral("Parlavox"));
        QCOMPARE(text, QStringLiteral("<b>not bold</b>"));
        QCOMPARE(shownIcon, icon);
        // Buttons may be listed in another order than in the table; sorting both sides compares
        // only which ones are there.
        std::sort(shownButtons.begin(), shownButtons.end());
        std::sort(buttons.begin(), buttons.end());
        QCOMPARE(shownButtons, buttons);
    }

    void recordingMessageBoxes()
    {
        RecordingMessageBoxes boxes;
        // One answer for three calls: the first takes it, and the others fall back to the default
        // of their style.
        boxes.queueAnswer(MsgBox::AnswerNo);
        MessageBoxes& asInterface = boxes;
        QCOMPARE(asInterface.show(QStringLiteral("Delete?"), MsgBox::YesNo + MsgBox::Question, QStringLiteral("T")),
                 MsgBox::AnswerNo);
        // Also No, but this time from DefaultButton2, as the queue is empty.
        QCOMPARE(asInterface.show(QStringLiteral("Sure?"), MsgBox::YesNo + MsgBox::DefaultButton2), MsgBox::AnswerNo);
        QCOMPARE(asInterface.show(QStringLiteral("Done"), MsgBox::OkOnly), MsgBox::AnswerOk);
        QCOMPARE(boxes.calls().size(), 3);
        QCOMPARE(boxes.calls().at(0).text, QStringLiteral("Delete?"));
        // YesNo, 4, plus Question, 32: the style is recorded as the plain sum.
        QCOMPARE(boxes.calls().at(0).style, 36);
        QCOMPARE(boxes.calls().at(0).title, QStringLiteral("T"));
        // A title left out is recorded as empty; the program's name is not filled in here.
        QVERIFY(boxes.calls().at(1).title.isEmpty());
    }

    // Passes when the call returns; there is no result to compare.
    void beepWithoutDisplay() { systemBeep(); }
};

// Creates a QApplication, which the real message box needs, and runs the slots in it.
QTEST_MAIN(TestPlatform)
#include "TestPlatform.moc"
