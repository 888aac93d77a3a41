// The tray icon, its menu and the window behaviour of the real program on an X
// display with a tray host (trayer), driven by real clicks and keys (xdotool).
// The system beep is observed as an XKB bell event.
#include "ProgramRunner.h"
#include "XDesktop.h"
#include "shell/TwipsGeometry.h"

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

using namespace parlavox;
using namespace parlavox::test;

// All the tests share one run of the program, started in initTestCase, and Qt Test calls them in
// the order declared. Each relies on what the earlier ones left: the click on the icon restores
// the window that the next test resizes, Alice's conversation is still open when Eve's is added,
// and the last test ends the program. Moving or dropping a test changes what the later ones find.
class TestTrayIcon : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void startsHiddenInTheTray();
    void leftClickRestoresAtItsSize();
    void resizeAndNegativePositionAreMended();
    void onlineContactOpensAConversation();
    void awayAndBusyOnlyBeepOfflineIsDisabled();
    void exitShutsDownInOrder();

private:
    int bells();
    void findIcon(QPoint& centre);
    void openMenu();
    void keys(const QStringList& names);
    QStringList conversations();

    QProcess m_trayer;
    ProgramRunner m_program;
    // A connection apart from Qt's own, so that bells() can drain its queue without taking events
    // from the application.
    Display* m_display = nullptr;
    // The event number the server gives to XKB. The extension's events share it and are told apart
    // by xkb_type.
    int m_xkbEvent = 0;
    // A running total that is not reset, so tests compare it with a value taken beforehand.
    int m_bells = 0;
    QSize m_designedSize;
};

void TestTrayIcon::initTestCase()
{
    m_display = XOpenDisplay(nullptr);
    QVERIFY(m_display);
    int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    QVERIFY(XkbQueryExtension(m_display, &opcode, &m_xkbEvent, &error, &major, &minor));
    XkbSelectEvents(m_display, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
    // Makes sure the server has handled the bell selection before the program starts.
    XSync(m_display, False);

    m_trayer.start(QStringLiteral("trayer"),
                   {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
                    QStringLiteral("--widthtype"), QStringLiteral("pixel"), QStringLiteral("--width"),
                    QStringLiteral("200"), QStringLiteral("--height"), QStringLiteral("32")});
    QVERIFY(m_trayer.waitForStarted());
    // A tray host announces itself by owning this selection on screen 0. Waiting for an owner
    // ensures that the program finds a tray when it starts.
    const Atom tray = XInternAtom(m_display, "_NET_SYSTEM_TRAY_S0", False);
    QTRY_VERIFY_WITH_TIMEOUT(XGetSelectionOwner(m_display, tray) != None, 10000);

    m_designedSize = TwipsGeometry::forScreen(QApplication::font())
                         .windowClientPixels(TwipsGeometry::WindowWidth, TwipsGeometry::WindowHeight);
    QVERIFY(m_program.start());
    QVERIFY2(m_program.waitForStartup(), qPrintable(m_program.standardError()));
    // The contacts, in the order the table will hold them.
    QCOMPARE(m_program.sim({"local", "ONLINE"}), 0);
    // The key sequences in later tests count menu items in this order: Alice, Bob, Carol, Eve,
    // Dan. Adding, moving or changing the state of a contact means recounting them.
    QCOMPARE(m_program.sim({"state", "alice@example.org", "Alice", "ONLINE"}), 0);
    QCOMPARE(m_program.sim({"state", "bob@example.org", "Bob", "AWAY"}), 0);
    QCOMPARE(m_program.sim({"state", "carol@example.org", "Carol", "OFFLINE"}), 0);
    QCOMPARE(m_program.sim({"state", "eve@example.org", "Eve", "ONLINE"}), 0);
    QCOMPARE(m_program.sim({"state", "dan@example.org", "Dan", "BUSY"}), 0);
}

void TestTrayIcon::cleanupTestCase()
{
    // After a successful exit test the program has already ended; this covers a run in which it
    // has not.
    if (m_program.isRunning())
        m_program.terminate();
    m_trayer.terminate();
    m_trayer.waitForFinished(5000);
    if (m_display)
        XCloseDisplay(m_display);
}

// Empties the event queue and returns the total so far. XPending reports what has arrived without
// waiting, so XNextEvent is called only when there is an event and cannot block. Bells are counted
// only when this is called, which is why the tests poll it.
int TestTrayIcon::bells()
{
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type == m_xkbEvent && reinterpret_cast<XkbAnyEvent*>(&event)->xkb_type == XkbBellNotify)
            ++m_bells;
    }
    return m_bells;
}

// The QTRY macros leave a function with a plain return, so the position comes back through the
// reference. On a timeout the failure is recorded and centre keeps its old value.
void TestTrayIcon::findIcon(QPoint& centre)
{
    // The docked icon is the program's one small window.
    auto find = [&] {
        for (const WindowBox& box : visibleProgramWindows()) {
            if (box.rect.width() > 0 && box.rect.width() <= 64 && box.rect.height() <= 64) {
                centre = box.rect.center();
                return true;
            }
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(find(), 10000);
}

void TestTrayIcon::openMenu()
{
    // Lines about earlier menus stay in the log, so a new menu is recognised by the count rising
    // above this one.
    const int before = m_program.debugLog().filter(QStringLiteral("Creating buddy-popup menu")).size();
    QPoint icon;
    findIcon(icon);
    xdotool({"mousemove", QString::number(icon.x()), QString::number(icon.y()), "click", "3"});
    QTRY_VERIFY_WITH_TIMEOUT(m_program.debugLog().filter(QStringLiteral("Creating buddy-popup menu")).size() > before,
                             10000);
    // The menu is a visible window of its own, larger than the icon and not the main window.
    auto menuShown = [] {
        // Once restored, the main window is also taller than 64 pixels, so its id has to be ruled
        // out or it would pass for the menu.
        QStringList mainWindows;
        for (const WindowBox& box : visibleProgramWindows(QStringLiteral("^Parlavox, ")))
            mainWindows.append(box.id);
        const QList<WindowBox> shown = visibleProgramWindows();
        return std::any_of(shown.cbegin(), shown.cend(), [&](const WindowBox& box) {
            return box.rect.height() > 64 && !mainWindows.contains(box.id);
        });
    };
    QTRY_VERIFY_WITH_TIMEOUT(menuShown(), 10000);
}

// Names no target window, so the menu must already be on screen: call openMenu() first. The delay
// is 60 milliseconds between keys.
void TestTrayIcon::keys(const QStringList& names)
{
    xdotool(QStringList{"key", "--delay", "60"} + names);
}

// Expects one address on each line. Empty parts are dropped, so no output gives an empty list, not
// a list with one empty string.
QStringList TestTrayIcon::conversations()
{
    QString output;
    m_program.sim({"conversations"}, &output);
    return output.split('\n', Qt::SkipEmptyParts);
}

void TestTrayIcon::startsHiddenInTheTray()
{
    // A first start minimizes to the tray (the factory default of the start-up screen option).
    QPoint icon;
    findIcon(icon);
    QVERIFY(visibleProgramWindows(QStringLiteral("^Parlavox, ")).isEmpty());
    const QStringList log = m_program.debugLog();
    QVERIFY(log.contains(QStringLiteral("FormResize Form is minimized")));
    QVERIFY(!log.filter(QRegularExpression(QStringLiteral("^Form_Resize MinimizedForm Left = -?\\d+$"))).isEmpty());
    QVERIFY(!log.filter(QRegularExpression(QStringLiteral("^Form_Resize MinimizedForm Top = -?\\d+$"))).isEmpty());
    // While the window has only been minimized, no position may have been stored yet.
    QVERIFY(m_program.registryValue(QStringLiteral("HKCU\\Software\\Parlavox"), QStringLiteral("Left")).isEmpty());
}

void TestTrayIcon::leftClickRestoresAtItsSize()
{
    QPoint icon;
    findIcon(icon);
    xdotool({"mousemove", QString::number(icon.x()), QString::number(icon.y()), "click", "1"});
    QTRY_COMPARE_WITH_TIMEOUT(visibleProgramWindows(QStringLiteral("^Parlavox, ")).size(), 1, 10000);
    // value(0) gives a default box if the window is briefly not listed, so polling goes on instead
    // of reading past the end.
    QTRY_COMPARE_WITH_TIMEOUT(visibleProgramWindows(QStringLiteral("^Parlavox, ")).value(0).rect.size(), m_designedSize,
                              10000);
    QTRY_VERIFY_WITH_TIMEOUT(m_program.debugLog().contains(QStringLiteral("FormResize Form is visible")), 10000);
    const QRect shown = visibleProgramWindows(QStringLiteral("^Parlavox, ")).value(0).rect;
    const TwipsGeometry geometry = TwipsGeometry::forScreen(QApplication::font());
    // The registry holds twips while the screen gives pixels, hence the conversion. Top is then
    // compared without waiting, so it must be in place once Left is.
    QTRY_COMPARE_WITH_TIMEOUT(
        m_program.registryValue(QStringLiteral("HKCU\\Software\\Parlavox"), QStringLiteral("Left")),
        QString::number(geometry.screenToTwips(shown.x())), 10000);
    QCOMPARE(m_program.registryValue(QStringLiteral("HKCU\\Software\\Parlavox"), QStringLiteral("Top")),
             QString::number(geometry.screenToTwips(shown.y())));
}

void TestTrayIcon::resizeAndNegativePositionAreMended()
{
    const QString id = visibleProgramWindows(QStringLiteral("^Parlavox, ")).value(0).id;
    QVERIFY(!id.isEmpty());
    xdotool({"windowmove", id, "-40", "30"});
    // Waits until the window is really off the left edge, so that the resize below starts from
    // there. The move alone is expected to leave it at -40.
    QTRY_COMPARE_WITH_TIMEOUT(geometryOf(id).topLeft(), QPoint(-40, 30), 10000);
    xdotool({"windowsize", id, "200", "150"});
    // Set back to its size and moved onto the screen; the position is stored.
    QTRY_COMPARE_WITH_TIMEOUT(geometryOf(id), QRect(QPoint(0, 30), m_designedSize), 10000);
    const TwipsGeometry geometry = TwipsGeometry::forScreen(QApplication::font());
    // The x of -40 became 0, which is stored as 0, while the y of 30 was already on the screen and
    // is only converted to twips.
    QTRY_COMPARE_WITH_TIMEOUT(
        m_program.registryValue(QStringLiteral("HKCU\\Software\\Parlavox"), QStringLiteral("Left")),
        QStringLiteral("0"), 10000);
    QCOMPARE(m_program.registryValue(QStringLiteral("HKCU\\Software\\Parlavox"), QStringLiteral("Top")),
             QString::number(geometry.screenToTwips(30)));
}

void TestTrayIcon::onlineContactOpensAConversation()
{
    QCOMPARE(conversations(), QStringList());
    const int bellsBefore = bells();
    openMenu();
    // Mute, (separator), Contacts: the submenu opens on its first enabled item, Alice (online).
    keys({"Down", "Down", "Right", "Return"});
    QTRY_COMPARE_WITH_TIMEOUT(conversations(), QStringList{QStringLiteral("alice@example.org")}, 10000);
    // The conversation has opened by now, so a beep belonging to the same choice would show up as
    // a higher count.
    QCOMPARE(bells(), bellsBefore);
}

void TestTrayIcon::awayAndBusyOnlyBeepOfflineIsDisabled()
{
    // Bob (away) is enabled but has no check mark: a beep, no conversation.
    int bellsBefore = bells();
    openMenu();
    // Right lands on Alice, Down moves to Bob, and Return chooses him.
    keys({"Down", "Down", "Right", "Down", "Return"});
    QTRY_COMPARE_WITH_TIMEOUT(bells(), bellsBefore + 1, 10000);
    // Carol (offline) is disabled: the keys pass over her to Eve (online).
    openMenu();
    // From Alice, the first Down reaches Bob and the second skips Carol and reaches Eve. If Carol
    // were enabled, Return would choose her and Eve's conversation would not appear.
    keys({"Down", "Down", "Right", "Down", "Down", "Return"});
    // The parentheses around the list keep the macro from taking its comma as an argument
    // separator.
    QTRY_COMPARE_WITH_TIMEOUT(
        conversations(), (QStringList{QStringLiteral("alice@example.org"), QStringLiteral("eve@example.org")}), 10000);
    QCOMPARE(bells(), bellsBefore + 1);
    // Dan (busy), the last item, only beeps.
    bellsBefore = bells();
    openMenu();
    // Up from Alice, the first item, wraps round to Dan at the end.
    keys({"Down", "Down", "Right", "Up", "Return"});
    QTRY_COMPARE_WITH_TIMEOUT(bells(), bellsBefore + 1, 10000);
    QCOMPARE(conversations().size(), 2);
}

void TestTrayIcon::exitShutsDownInOrder()
{
    openMenu();
    // Exit is the menu's last item.
    keys({"Up", "Return"});
    QCOMPARE(m_program.waitForExit(), 0);
    // Two passes over the same releases, first Form_QueryUnLoad and then Form_UnLoad, with the
    // unloading of the forms last.
    const QStringList expected = {
        QStringLiteral("PopupMenu Exit selected from popupmenu"),
        QStringLiteral("Form_QueryUnLoad Saving settings to the registry"),
        QStringLiteral("Form_QueryUnLoad Releasing Messenger object"),
        QStringLiteral("Form_QueryUnLoad Releasing Voice object"),
        QStringLiteral("Form_QueryUnLoad Removing tray icon"),
        QStringLiteral("Form_UnLoad Saving settings to the registry"),
        QStringLiteral("Form_UnLoad Releasing Messenger object"),
        QStringLiteral("Form_UnLoad Releasing Voice object"),
        QStringLiteral("Form_UnLoad Removing tray icon"),
        QStringLiteral("Form_UnLoad Unloading forms"),
    };
    const QStringList log = m_program.debugLog();
    qsizetype from = log.indexOf(expected.front());
    // indexOf gives -1 if the exit was not logged; the whole log is then printed with the failure.
    QVERIFY2(from >= 0, qPrintable(log.join('\n')));
    QStringList seen;
    // Other log lines may stand between the expected ones and are ignored. As every match is
    // collected in log order, a missing, repeated or misplaced step makes the lists differ.
    for (qsizetype i = from; i < log.size(); ++i) {
        if (expected.contains(log[i]))
            seen.append(log[i]);
    }
    QCOMPARE(seen, expected);
}

QTEST_MAIN(TestTrayIcon)
#include "TestTrayIcon.moc"
