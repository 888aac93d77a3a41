// The real program's window under a window manager (openbox) on an X display:
// first without a tray host, then with one (trayer), driven by real clicks and
// keys (xdotool). The window manager's own state of the window is read from
// its WM_STATE property.
#include "ProgramRunner.h"
#include "XDesktop.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <memory>

using namespace parlavox::test;

namespace {

const QString kMainWindow = QStringLiteral("^Parlavox, ");

// The window manager without any key or mouse binding of its own, so that
// the program's global keys are free.
const QByteArray kOpenboxConfig = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
                                  "  <keyboard></keyboard>\n"
                                  "  <mouse></mouse>\n"
                                  "  <desktops><number>1</number></desktops>\n"
                                  "</openbox_config>\n";

} // namespace

class TestWindowManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void withoutTrayTheWindowStartsShown();
    void withoutTrayMinimizeStaysInTheTaskList();
    void withoutTrayTheCloseBoxEndsTheProgram();
    void firstRestoreShowsTheWindow_data();
    void firstRestoreShowsTheWindow();
    void withTrayTheCloseBoxHidesToTheTray();

private:
    // -1 when the window manager does not manage the window, else its WM_STATE (1 normal, 3 iconic).
    long wmState(const QString& id);
    QString mainWindowId();
    QPoint dockedIcon();
    // What a close box does: asks the window manager to close the window.
    void askToClose(const QString& id);
    qsizetype logCount(const QString& line) const { return m_program->debugLog().count(line); }

    Display* m_display = nullptr;
    QTemporaryDir m_dir;
    QProcess m_openbox;
    QProcess m_trayer;
    std::unique_ptr<ProgramRunner> m_program;
};

void TestWindowManager::initTestCase()
{
    for (const char* program : {"openbox", "trayer", "xdotool"}) {
        if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("needs %1 (scripts/install-deps installs it)").arg(program)));
    }
    m_display = XOpenDisplay(nullptr);
    QVERIFY(m_display);
    QFile config(m_dir.filePath(QStringLiteral("rc.xml")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(kOpenboxConfig);
    config.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), m_dir.path());
    m_openbox.setProcessEnvironment(environment);
    m_openbox.start(QStringLiteral("openbox"), {QStringLiteral("--config-file"), config.fileName()});
    QVERIFY(m_openbox.waitForStarted());
    // A window manager that follows the desktop standards says so on the root window.
    const Atom check = XInternAtom(m_display, "_NET_SUPPORTING_WM_CHECK", False);
    auto managed = [&] {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool found = XGetWindowProperty(m_display, DefaultRootWindow(m_display), check, 0, 1, False,
                                              XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
                           count == 1;
        if (data)
            XFree(data);
        return found;
    };
    QTRY_VERIFY_WITH_TIMEOUT(managed(), 10000);
}

void TestWindowManager::cleanupTestCase()
{
    if (m_program && m_program->isRunning())
        m_program->terminate();
    m_program.reset();
    for (QProcess* process : {&m_trayer, &m_openbox}) {
        process->terminate();
        process->waitForFinished(5000);
    }
    if (m_display)
        XCloseDisplay(m_display);
}

long TestWindowManager::wmState(const QString& id)
{
    const Atom property = XInternAtom(m_display, "WM_STATE", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long state = -1;
    if (XGetWindowProperty(m_display, id.toULong(), property, 0, 2, False, property, &type, &format, &count, &after,
                           &data) == Success &&
        count >= 1 && format == 32)
        state = reinterpret_cast<long*>(data)[0];
    if (data)
        XFree(data);
    // Withdrawn (0) is not managed either.
    return state <= 0 ? -1 : state;
}

QString TestWindowManager::mainWindowId()
{
    return xdotool({QStringLiteral("search"), QStringLiteral("--name"), kMainWindow}).section(QLatin1Char('\n'), 0, 0);
}

QPoint TestWindowManager::dockedIcon()
{
    for (const WindowBox& box : visibleProgramWindows()) {
        if (box.rect.width() > 0 && box.rect.width() <= 64 && box.rect.height() <= 64)
            return box.rect.center();
    }
    return {};
}

void TestWindowManager::askToClose(const QString& id)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = id.toULong();
    event.xclient.message_type = XInternAtom(m_display, "_NET_CLOSE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2; // a pager or task list asks
    XSendEvent(m_display, DefaultRootWindow(m_display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XFlush(m_display);
}

void TestWindowManager::withoutTrayTheWindowStartsShown()
{
    // A new user's start minimizes to the tray; with no tray host the window shows instead.
    m_program = std::make_unique<ProgramRunner>();
    QVERIFY(m_program->start());
    QVERIFY2(m_program->waitForStartup(), qPrintable(m_program->standardError()));
    QVERIFY(m_program->debugLog().contains(
        QStringLiteral("Form_Load Startup - No system tray available: the window is shown instead of minimized")));
    QTRY_COMPARE_WITH_TIMEOUT(visibleProgramWindows(kMainWindow).size(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(wmState(mainWindowId()), 1L, 10000);
    QCOMPARE(logCount(QStringLiteral("FormResize Form is minimized")), 0);
}

void TestWindowManager::withoutTrayMinimizeStaysInTheTaskList()
{
    const QString id = mainWindowId();
    xdotool({QStringLiteral("windowminimize"), id});
    QTRY_COMPARE_WITH_TIMEOUT(logCount(QStringLiteral("FormResize Form is minimized")), 1, 10000);
    QVERIFY(m_program->debugLog().contains(
        QStringLiteral("Form_Resize No system tray available: the window stays in the task list")));
    QTRY_COMPARE_WITH_TIMEOUT(wmState(id), 3L, 10000); // iconified, still managed
    // What a task list does: ask the window manager to activate it.
    const qsizetype shownBefore = logCount(QStringLiteral("FormResize Form is visible"));
    xdotool({QStringLiteral("windowactivate"), id});
    QTRY_COMPARE_WITH_TIMEOUT(visibleProgramWindows(kMainWindow).size(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(wmState(id), 1L, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(logCount(QStringLiteral("FormResize Form is visible")) > shownBefore, 10000);
    QCOMPARE(m_program->terminate(), 0);
}

void TestWindowManager::withoutTrayTheCloseBoxEndsTheProgram()
{
    // Nothing could bring a hidden window back: the close box ends the program, its settings saved.
    m_program = std::make_unique<ProgramRunner>();
    QVERIFY(m_program->start());
    QVERIFY2(m_program->waitForStartup(), qPrintable(m_program->standardError()));
    QTRY_COMPARE_WITH_TIMEOUT(visibleProgramWindows(kMainWindow).size(), 1, 10000);
    askToClose(mainWindowId());
    QCOMPARE(m_program->waitForExit(10000), 0);
    QVERIFY(m_program->debugLog().contains(QStringLiteral("Form_UnLoad Unloading forms")));
}

void TestWindowManager::firstRestoreShowsTheWindow_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("left click") << "click";
    QTest::newRow("tray menu Restore") << "menu";
    QTest::newRow("Super+T") << "key";
}

void TestWindowManager::firstRestoreShowsTheWindow()
{
    QFETCH(QString, way);
    if (m_trayer.state() == QProcess::NotRunning) {
        m_trayer.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"),
                                                  QStringLiteral("--align"), QStringLiteral("right"),
                                                  QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                                                  QStringLiteral("--width"), QStringLiteral("200"),
                                                  QStringLiteral("--height"), QStringLiteral("32")});
        QVERIFY(m_trayer.waitForStarted());
        const Atom tray = XInternAtom(m_display, "_NET_SYSTEM_TRAY_S0", False);
        QTRY_VERIFY_WITH_TIMEOUT(XGetSelectionOwner(m_display, tray) != None, 10000);
    }
    // A new user: the default minimized start, hidden in the tray.
    m_program = std::make_unique<ProgramRunner>();
    QVERIFY(m_program->start());
    QVERIFY2(m_program->waitForStartup(), qPrintable(m_program->standardError()));
    QPoint icon;
    QTRY_VERIFY_WITH_TIMEOUT(!(icon = dockedIcon()).isNull(), 10000);
    QCOMPARE(logCount(QStringLiteral("FormResize Form is minimized")), 1);
    QVERIFY(visibleProgramWindows(kMainWindow).isEmpty());
    // Hidden means withdrawn: the window manager has let go of the window.
    QTRY_COMPARE_WITH_TIMEOUT(wmState(mainWindowId()), -1L, 10000);

    const QString x = QString::number(icon.x());
    const QString y = QString::number(icon.y());
    if (way == QLatin1String("click")) {
        xdotool({QStringLiteral("mousemove"), x, y, QStringLiteral("click"), QStringLiteral("1")});
    } else if (way == QLatin1String("menu")) {
        xdotool({QStringLiteral("mousemove"), x, y, QStringLiteral("click"), QStringLiteral("3")});
        QVERIFY(m_program->waitForLog(QStringLiteral("Creating buddy-popup menu")));
        // The menu is a window of its own, larger than the icon.
        QTRY_VERIFY_WITH_TIMEOUT(visibleProgramWindows().size() >= 2, 10000);
        // Restore is the item above Exit, the last one.
        xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("Up"),
                 QStringLiteral("Up"), QStringLiteral("Return")});
    } else {
        xdotool({QStringLiteral("key"), QStringLiteral("super+t")});
    }
    // Shown, and left shown by the window manager: not iconified straight away.
    QTRY_COMPARE_WITH_TIMEOUT(visibleProgramWindows(kMainWindow).size(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(wmState(mainWindowId()), 1L, 10000);
    QVERIFY(logCount(QStringLiteral("FormResize Form is visible")) >= 1);
    QCOMPARE(logCount(QStringLiteral("FormResize Form is minimized")), 1);
    QCOMPARE(m_program->terminate(), 0);
}

void TestWindowManager::withTrayTheCloseBoxHidesToTheTray()
{
    // Runs after the tray cases: trayer is up. A new user's window, brought up from the tray.
    QVERIFY(m_trayer.state() == QProcess::Running);
    m_program = std::make_unique<ProgramRunner>();
    QVERIFY(m_program->start());
    QVERIFY2(m_program->waitForStartup(), qPrintable(m_program->standardError()));
    QString id;
    QTRY_VERIFY_WITH_TIMEOUT(!(id = mainWindowId()).isEmpty(), 10000);
    const QString message = QStringLiteral("Form_QueryUnLoad Tray message: Parlavox keeps running");
    for (int round = 1; round <= 2; ++round) {
        // Brought up with a click on the tray icon.
        QPoint icon;
        QTRY_VERIFY_WITH_TIMEOUT(!(icon = dockedIcon()).isNull(), 10000);
        xdotool({QStringLiteral("mousemove"), QString::number(icon.x()), QString::number(icon.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
        QTRY_COMPARE_WITH_TIMEOUT(wmState(id), 1L, 10000);
        const qsizetype minimizedBefore = logCount(QStringLiteral("FormResize Form is minimized"));
        askToClose(id);
        // Hidden in the tray as a minimize leaves it, and still running.
        QTRY_COMPARE_WITH_TIMEOUT(wmState(id), -1L, 10000);
        QCOMPARE(logCount(QStringLiteral("FormResize Form is minimized")), minimizedBefore + 1);
        QVERIFY(m_program->isRunning());
        QVERIFY(!m_program->debugLog().contains(QStringLiteral("Form_UnLoad Unloading forms")));
        // The tray says once in a profile that Parlavox goes on.
        QCOMPARE(logCount(message), 1);
    }
    QCOMPARE(m_program->registryValue(QStringLiteral("HKCU\\Software\\Parlavox\\General"),
                                      QStringLiteral("CloseToTrayShown")),
             QStringLiteral("1"));
    QCOMPARE(m_program->terminate(), 0);
}

QTEST_MAIN(TestWindowManager)
#include "TestWindowManager.moc"
