// A global key's way to its handler, through the desktop's GlobalShortcuts portal against an X11
// key grab, in the same run:
//  - portal: the stop key's Activated, stamped by the backend just before it emits, through the
//    real portal frontend on a private bus, to the HotkeyPressed handler (PortalHotKeyBackend);
//  - X11: Scroll Lock sent to the X server (XTest), stamped just before it goes out, through the
//    grab to the HotkeyPressed handler (the X11 backend).
// Prints the medians and their ratio (goal <= 3x; exits 2 above it). Both clocks are
// CLOCK_MONOTONIC, so stamps of the two processes compare.
// Usage, from the repository's top folder: tests/with-xvfb.sh build/bin/bench_hotkeys [ROUNDS]

#include "BenchSupport.h"
#include "PortalWorld.h"
#include "platform/HotKeyBackend.h"
#include "platform/HotKeyControl.h"
#include "platform/portal/PortalHotKeyBackend.h"

#include <QDBusPendingReply>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

using namespace parlavox;
using Clock = std::chrono::steady_clock;
using parlavox::bench::median;

namespace {

constexpr quint32 scrollLockKeysym = 0xff14;

double microseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

// Runs the event loop until the key's handler ran or 5 s passed; the handler's time.
std::optional<Clock::time_point> waitForPress(HotKeyControl& key, const std::function<void()>& press)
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
        waitForServer();
    }

private:
    void waitForServer()
    {
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    xcb_keycode_t m_scrollLock = 0;
};

} // namespace

int main(int argc, char** argv)
{
    // The X11 backend is chosen on an X11 session only.
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("XDG_SESSION_TYPE");
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;

    const QStringList missing = PortalWorld::missingPrograms();
    if (!missing.isEmpty()) {
        std::fprintf(stderr, "not installed: %s\n", qPrintable(missing.join(QStringLiteral(", "))));
        return 1;
    }
    PortalWorld world;
    if (!world.startBus() || !world.startBackend() || !world.startFrontend()) {
        std::fprintf(stderr, "%s\n", qPrintable(world.error()));
        return 1;
    }

    PortalHotKeyBackend portalBackend(world.newClient());
    HotKeyControl portalStop(&portalBackend);
    portalStop.vkey = 145;
    portalStop.shortcutId = QStringLiteral("stop");
    portalStop.description = QStringLiteral("Stop speaking");
    portalStop.setEnabled(true);
    portalBackend.applyChanges();
    QElapsedTimer binding;
    binding.start();
    while (!portalStop.isGrabbed() && binding.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!portalStop.isGrabbed()) {
        std::fprintf(stderr, "the portal did not bind the stop key\n");
        return 1;
    }
    const QString session = portalBackend.sessionHandle();

    HotKeyControl x11Stop; // the process's backend: X11 here
    x11Stop.vkey = 145;
    x11Stop.setEnabled(true);
    XKeyboard keyboard;
    if (!x11Stop.isGrabbed() || !keyboard.usable()) {
        std::fprintf(stderr, "no X11 grab of Scroll Lock (run under tests/with-xvfb.sh)\n");
        return 1;
    }

    std::vector<double> portalTimes;
    std::vector<double> x11Times;
    for (int round = 0; round < rounds + 5; ++round) {
        std::optional<QDBusPendingCall> activation;
        const auto portalHandled =
            waitForPress(portalStop, [&] { activation = world.activateAsync(session, QStringLiteral("stop")); });
        activation->waitForFinished();
        const QDBusPendingReply<qulonglong> stamp = *activation;

        Clock::time_point sent;
        const auto x11Handled = waitForPress(x11Stop, [&] { sent = keyboard.pressScrollLock(); });
        keyboard.releaseScrollLock();

        if (!portalHandled || stamp.isError() || !x11Handled) {
            std::fprintf(stderr, "a press did not arrive in round %d (portal %d, stamp %s, X11 %d)\n", round,
                         bool(portalHandled), qPrintable(stamp.error().message()), bool(x11Handled));
            return 1;
        }
        if (round < 5)
            continue; // warm-up
        const Clock::time_point emitted{std::chrono::nanoseconds(stamp.value())};
        portalTimes.push_back(microseconds(*portalHandled - emitted));
        x11Times.push_back(microseconds(*x11Handled - sent));
    }

    const double portal = median(portalTimes);
    const double x11 = median(x11Times);
    const double ratio = portal / x11;
    std::printf("stop key to its handler, median of %d: portal Activated %.1f us, X11 grab (Scroll Lock) %.1f us, "
                "ratio %.2f (goal <= 3): %s\n",
                rounds, portal, x11, ratio, ratio <= 3.0 ? "met" : "missed");
    return ratio <= 3.0 ? 0 : 2;
}
