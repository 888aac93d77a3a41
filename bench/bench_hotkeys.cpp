// The stop key as a user meets it, on a Wayland desktop through the GlobalShortcuts portal and on
// X11 through a key grab, in the same run: the real program of a new user (build/bin/parlavox)
// speaks a long text on the private PulseAudio's null sink, and the time runs from the key's
// event to the last sound at the sink's monitor.
//  - portal: the program on XDG_SESSION_TYPE=wayland (offscreen) on a private bus with the real
//    frontend and the test backend (PortalWorld); from the backend's stamp taken just before it
//    emits the stop key's Activated;
//  - X11: the program on the Xvfb display, grabbing Scroll Lock; from the stamp taken just before
//    Scroll Lock goes out to the server through XTest.
// Rounds interleave the two (which goes first alternates); medians and their ratio (goal <= 3x;
// exits 2 above it). Both stamps are CLOCK_MONOTONIC, so those of two processes compare.
// Then, in this process, the keys' own part: the same two events to the HotkeyPressed handler.
// Usage, from the repository's top folder:
//   tests/with-pulse.sh tests/with-xvfb.sh build/bin/bench_hotkeys [ROUNDS] [HANDLER_ROUNDS]
// (defaults 20 and 200; HANDLER_ROUNDS 0 leaves the in-process part out).

#include "BenchSupport.h"
#include "PortalWorld.h"
#include "ProgramRunner.h"
#include "SinkMonitor.h"
#include "platform/HotKeyBackend.h"
#include "platform/HotKeyControl.h"
#include "platform/portal/PortalHotKeyBackend.h"

#include <QDBusPendingReply>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

using namespace parlavox;
using Clock = std::chrono::steady_clock;
using parlavox::bench::median;
using parlavox::bench::MonitorRecorder;
using parlavox::test::ProgramRunner;

namespace {

constexpr quint32 scrollLockKeysym = 0xff14;
const QString kUser = QStringLiteral("HKCU\\Software\\Parlavox\\User");
const QString kGeneral = QStringLiteral("HKCU\\Software\\Parlavox\\General");
const QString kCompleted = QStringLiteral("Form_Load Startup - Completed");
const QString kKeysLine = QStringLiteral("HotKeys Keys line: ");
// About 20 seconds of speech: a key that did not stop it is plain.
const QString kLongText = QStringLiteral(
    "Bob says the train was late again this morning, so he waited on the cold platform for a long time. "
    "Then he met an old friend from school, and they talked about the years that had gone by since then. "
    "The friend told him about a new job in another town, far away from the sea. "
    "When the train came at last, it was so full that they had to stand all the way.");
// Longer than the pauses between the text's sentences: after this much silence the text has stopped.
constexpr std::chrono::milliseconds kStopped{800};
// How far into its sound the text is stopped.
constexpr std::chrono::milliseconds kPlaying{400};

double microseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

double milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

int count(const QStringList& lines, const QString& prefix)
{
    return int(std::count_if(lines.begin(), lines.end(), [&](const QString& line) { return line.startsWith(prefix); }));
}

// Another X client that types on the server's keyboard.
class XKeyboard
{
public:
    XKeyboard() : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(m_connection);
        if (xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, scrollLockKeysym)) {
            m_scrollLock = codes[0];
            std::free(codes);
        }
        xcb_key_symbols_free(symbols);
    }
    ~XKeyboard() { xcb_disconnect(m_connection); }
    XKeyboard(const XKeyboard&) = delete;
    XKeyboard& operator=(const XKeyboard&) = delete;
    bool usable() const { return m_scrollLock != 0; }

    // Stamps the moment the press leaves for the server.
    Clock::time_point pressScrollLock()
    {
        const Clock::time_point sent = Clock::now();
        xcb_test_fake_input(m_connection, XCB_KEY_PRESS, m_scrollLock, XCB_CURRENT_TIME, m_root, 0, 0, 0);
        xcb_flush(m_connection);
        return sent;
    }
    void releaseScrollLock()
    {
        xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, m_scrollLock, XCB_CURRENT_TIME, m_root, 0, 0, 0);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    xcb_keycode_t m_scrollLock = 0;
};

// The stop key's event, sent; its stamp, or nothing when it could not be sent.
using Press = std::function<std::optional<Clock::time_point>()>;

// --------------------------------------------------------------- the real program

// A new user's program speaking on the private PulseAudio, with its stop key on and no
// introduction: a first start stores the defaults, the second is the one measured.
bool startSpeakingProgram(ProgramRunner& runner, const char* which)
{
    QProcessEnvironment& environment = runner.environment();
    environment.insert(QStringLiteral("PARLAVOX_AUDIO"), QStringLiteral("pulse"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (!runner.start() || !runner.waitForStartup() || runner.terminate() != 0) {
        std::fprintf(stderr, "%s program, first start: %s\n", which, qPrintable(runner.standardError()));
        return false;
    }
    const std::array<std::array<QString, 3>, 2> values{{{kUser, QStringLiteral("ScrollLock"), QStringLiteral("1")},
                                                        {kGeneral, QStringLiteral("Introduce"), QStringLiteral("0")}}};
    for (const auto& [key, name, data] : values) {
        int code = -1;
        runner.reg(
            {QStringLiteral("add"), key, QStringLiteral("/v"), name, QStringLiteral("/d"), data, QStringLiteral("/f")},
            &code);
        if (code != 0) {
            std::fprintf(stderr, "%s program: parlavox-reg failed\n", which);
            return false;
        }
    }
    if (!runner.start() ||
        !QTest::qWaitFor([&] { return count(runner.debugLog(), kCompleted) == 2 || !runner.isRunning(); }, 30000) ||
        !runner.isRunning()) {
        std::fprintf(stderr, "%s program did not start: %s\n", which, qPrintable(runner.standardError()));
        return false;
    }
    return true;
}

// A session not among those known before, once the backend has its keys; empty when none came.
QString boundSession(PortalWorld& world, const QStringList& known)
{
    QString session;
    const bool bound = QTest::qWaitFor(
        [&] {
            for (const QString& candidate : world.sessions()) {
                if (!known.contains(candidate) && !world.shortcuts(candidate).isEmpty()) {
                    session = candidate;
                    return true;
                }
            }
            return false;
        },
        10000);
    return bound ? session : QString();
}

// The long text from the simulated client; the key pressed once it has sounded for a while; from
// the key's stamp to the last sound at the monitor, in ms. Nothing when the text was not heard or
// the key did not stop it.
std::optional<double> stopToLastSound(const ProgramRunner& runner, MonitorRecorder& monitor, const Press& press)
{
    monitor.waitForQuiet(kStopped);
    const Clock::time_point asked = Clock::now();
    if (runner.sim({QStringLiteral("text"), QStringLiteral("bob@example.org"), QStringLiteral("Bob"), kLongText}) != 0)
        return std::nullopt;
    if (monitor.firstSoundAfter(asked, std::chrono::seconds(10)) == 0)
        return std::nullopt;
    std::this_thread::sleep_for(kPlaying);
    const std::optional<Clock::time_point> pressed = press();
    if (!pressed)
        return std::nullopt;
    monitor.waitForQuiet(kStopped);
    const double lastSound = milliseconds(Clock::duration(monitor.lastSound()) - pressed->time_since_epoch());
    // A text that ran on for seconds was not stopped by the key.
    return lastSound < 2000 ? std::optional(std::max(0.0, lastSound)) : std::nullopt;
}

// ------------------------------------------------------------ in this process, to the handler

// Runs the event loop until the key's handler ran or 5 s passed; the handler's time.
std::optional<Clock::time_point> waitForHandler(HotKeyControl& key, const std::function<void()>& press)
{
    std::optional<Clock::time_point> handled;
    QEventLoop loop;
    const auto connection = QObject::connect(&key, &HotKeyControl::HotkeyPressed, &loop, [&] {
        handled = Clock::now();
        loop.quit();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    press();
    if (!handled)
        loop.exec();
    QObject::disconnect(connection);
    return handled;
}

// The same two events to the HotkeyPressed handler in this process; medians in us, or nothing.
std::optional<std::array<double, 2>> keyToHandler(PortalWorld& world, XKeyboard& keyboard, int rounds)
{
    PortalHotKeyBackend portalBackend(world.newClient());
    HotKeyControl portalStop(&portalBackend);
    portalStop.vkey = 145;
    portalStop.shortcutId = QStringLiteral("stop");
    portalStop.description = QStringLiteral("Stop speaking");
    portalStop.setEnabled(true);
    portalBackend.applyChanges();
    if (!QTest::qWaitFor([&] { return portalStop.isGrabbed(); }, 10000)) {
        std::fprintf(stderr, "the portal did not bind this process's stop key\n");
        return std::nullopt;
    }
    const QString session = portalBackend.sessionHandle();

    HotKeyControl x11Stop; // the process's backend: X11 here
    x11Stop.vkey = 145;
    x11Stop.setEnabled(true);
    if (!x11Stop.isGrabbed()) {
        std::fprintf(stderr, "no X11 grab of Scroll Lock in this process\n");
        return std::nullopt;
    }

    std::vector<double> portalTimes;
    std::vector<double> x11Times;
    for (int round = 0; round < rounds + 5; ++round) {
        std::optional<QDBusPendingCall> activation;
        const auto portalHandled =
            waitForHandler(portalStop, [&] { activation = world.activateAsync(session, QStringLiteral("stop")); });
        activation->waitForFinished();
        const QDBusPendingReply<qulonglong> stamp = *activation;

        Clock::time_point sent;
        const auto x11Handled = waitForHandler(x11Stop, [&] { sent = keyboard.pressScrollLock(); });
        keyboard.releaseScrollLock();

        if (!portalHandled || stamp.isError() || !x11Handled) {
            std::fprintf(stderr, "a press did not reach its handler in round %d (portal %d, stamp %s, X11 %d)\n", round,
                         bool(portalHandled), qPrintable(stamp.error().message()), bool(x11Handled));
            return std::nullopt;
        }
        if (round < 5)
            continue; // warm-up
        const Clock::time_point emitted{std::chrono::nanoseconds(stamp.value())};
        portalTimes.push_back(microseconds(*portalHandled - emitted));
        x11Times.push_back(microseconds(*x11Handled - sent));
    }
    return std::array{median(portalTimes), median(x11Times)};
}

} // namespace

int main(int argc, char** argv)
{
    // This process's own keys (the in-process part) are X11's; each program gets its session below.
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("XDG_SESSION_TYPE");
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const int handlerRounds = argc > 2 ? std::max(0, std::atoi(argv[2])) : 200;
    constexpr int warmUpRounds = 2;

    const QStringList missing = PortalWorld::missingPrograms();
    if (!missing.isEmpty()) {
        std::fprintf(stderr, "not installed: %s\n", qPrintable(missing.join(QStringLiteral(", "))));
        return 1;
    }
    MonitorRecorder monitor;
    if (!monitor.start()) {
        std::fprintf(stderr, "cannot record the monitor of test_sink (run under tests/with-pulse.sh)\n");
        return 1;
    }
    XKeyboard keyboard;
    if (!keyboard.usable()) {
        std::fprintf(stderr, "no X display with Scroll Lock (run under tests/with-xvfb.sh)\n");
        return 1;
    }
    PortalWorld world;
    if (!world.startBus() || !world.startBackend() || !world.startFrontend()) {
        std::fprintf(stderr, "%s\n", qPrintable(world.error()));
        return 1;
    }

    std::vector<double> portalTimes;
    std::vector<double> x11Times;
    {
        // On a Wayland session: the portal's keys; offscreen, as no compositor is needed.
        ProgramRunner portalProgram;
        QProcessEnvironment& portalEnvironment = portalProgram.environment();
        portalEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), world.busAddress());
        portalEnvironment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        portalEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        portalEnvironment.remove(QStringLiteral("DISPLAY"));
        const QStringList known = world.sessions();
        if (!startSpeakingProgram(portalProgram, "the portal"))
            return 1;
        const QString session = boundSession(world, known);
        if (session.isEmpty() || !QTest::qWaitFor(
                                     [&] {
                                         const QStringList lines = portalProgram.debugLog().filter(kKeysLine);
                                         return !lines.isEmpty() && lines.constLast().size() > kKeysLine.size();
                                     },
                                     10000)) {
            std::fprintf(stderr, "the portal program's keys were not bound\n");
            return 1;
        }

        // On the X11 session of the display: the key grab. Its session bus is the private one,
        // where nothing shows a tray, so its window stays shown.
        ProgramRunner x11Program;
        QProcessEnvironment& x11Environment = x11Program.environment();
        x11Environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), world.busAddress());
        x11Environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
        x11Environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        if (!startSpeakingProgram(x11Program, "the X11"))
            return 1;

        const Press portalPress = [&]() -> std::optional<Clock::time_point> {
            QDBusPendingCall activation = world.activateAsync(session, QStringLiteral("stop"));
            activation.waitForFinished();
            const QDBusPendingReply<qulonglong> stamp = activation;
            if (stamp.isError())
                return std::nullopt;
            return Clock::time_point(std::chrono::nanoseconds(stamp.value()));
        };
        const Press x11Press = [&]() -> std::optional<Clock::time_point> {
            const Clock::time_point sent = keyboard.pressScrollLock();
            keyboard.releaseScrollLock();
            return sent;
        };

        for (int round = 0; round < warmUpRounds + rounds; ++round) {
            std::optional<double> portal;
            std::optional<double> x11;
            if (round % 2 == 0) {
                portal = stopToLastSound(portalProgram, monitor, portalPress);
                x11 = stopToLastSound(x11Program, monitor, x11Press);
            } else {
                x11 = stopToLastSound(x11Program, monitor, x11Press);
                portal = stopToLastSound(portalProgram, monitor, portalPress);
            }
            if (!portal || !x11) {
                std::fprintf(
                    stderr,
                    "round %d: the long text was not heard or the stop key did not stop it (portal %s, X11 %s)\n",
                    round, portal ? "stopped" : "failed", x11 ? "stopped" : "failed");
                return 1;
            }
            if (round < warmUpRounds)
                continue;
            portalTimes.push_back(*portal);
            x11Times.push_back(*x11);
        }
        // Both programs end before this process grabs Scroll Lock itself.
        if (portalProgram.terminate() != 0 || x11Program.terminate() != 0)
            std::fprintf(stderr, "a program did not end with 0\n");
    }

    const double portalMedian = median(portalTimes);
    const double x11Median = median(x11Times);
    const double ratio = portalMedian / x11Median;
    const auto [portalLeast, portalMost] = std::minmax_element(portalTimes.begin(), portalTimes.end());
    const auto [x11Least, x11Most] = std::minmax_element(x11Times.begin(), x11Times.end());
    std::printf("stop key -> last sound at the null sink's monitor, the real program, median of %d interleaved "
                "rounds (least to most):\n",
                rounds);
    std::printf("  portal: Activated (stamped as the backend emits)  %7.2f ms  (%.2f to %.2f)\n", portalMedian,
                *portalLeast, *portalMost);
    std::printf("  X11 grab: Scroll Lock through XTest                %7.2f ms  (%.2f to %.2f)\n", x11Median, *x11Least,
                *x11Most);
    std::printf("  ratio %.2f (goal <= 3): %s\n", ratio, ratio <= 3.0 ? "met" : "missed");

    if (handlerRounds > 0) {
        const auto handler = keyToHandler(world, keyboard, handlerRounds);
        if (!handler)
            return 1;
        std::printf("the keys' own part, in this process: the same event -> HotkeyPressed handler, median of %d:\n",
                    handlerRounds);
        std::printf("  portal %.1f us, X11 grab %.1f us (ratio %.2f)\n", (*handler)[0], (*handler)[1],
                    (*handler)[0] / (*handler)[1]);
    }
    return ratio <= 3.0 ? 0 : 2;
}
