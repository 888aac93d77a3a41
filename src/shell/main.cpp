/*
 * Runs the program from command line to exit code. A request for the version or the help text is
 * answered and ends it there; otherwise the Qt application is set up, the window is loaded and the
 * event loop runs. A termination signal calls the window's shutdown(), and the window's finished
 * signal carries the exit code that ends the loop.
 */
#include "core/Version.h"
#include "shell/TrayIcon.h"
#include "shell/UnixSignalWatcher.h"
#include "shell/WindowAccessibility.h"
#include "shell/frmMain.h"

#include <QApplication>
#include <cstdio>

namespace {

void printHelp()
{
    std::printf("Usage: parlavox [--help] [--version]\n\n"
                "Speaks what your instant-messaging client reports: incoming messages with the\n"
                "sender's name, contacts' status changes, mail notices and your own sign-in state.\n"
                "Parlavox lives in the notification area; its window holds all options.\n\n"
                "Environment:\n"
                "  PARLAVOX_MESSENGER   sim, or purple (Pidgin/Finch over D-Bus, the default)\n"
                "  PARLAVOX_AUDIO       pulse (default), null, or wav:DIR\n"
                "  PARLAVOX_DATA_DIR    folder with the language files and default lists\n");
}

} // namespace

int main(int argc, char* argv[])
{
    using namespace parlavox;
    // --version and --help answer without a display; every other option has no effect.
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--version") {
            std::printf("%s\n", qPrintable(versionText()));
            return 0;
        }
        if (argument == "--help" || argument == "-h") {
            printHelp();
            return 0;
        }
    }
    StartOptions options;
    // Counts only as the sole argument, in any letter case: "/debug" alone gives true, while
    // "/debug x" makes argc 3 and gives false.
    options.debugOnCommandLine = argc == 2 && QByteArray(argv[1]).toUpper() == "/DEBUG";

    QApplication app(argc, argv);
    QApplication::setApplicationName(QLatin1String(kProgramTitle));
    QApplication::setApplicationVersion(plainVersionText());
    QApplication::setDesktopFileName(QStringLiteral("parlavox"));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(programIcon());
    installWindowAccessibility();

    frmMain window(options);
    UnixSignalWatcher signalWatcher;
    QObject::connect(&signalWatcher, &UnixSignalWatcher::terminationRequested, &window,
                     [&window] { window.shutdown(); });
    QObject::connect(&window, &frmMain::finished, &app, &QCoreApplication::exit);
    // Both connections stand before loading starts. A false result ends the process with code 0,
    // without entering the event loop.
    if (!window.Form_Load())
        return 0;
    return app.exec();
}
