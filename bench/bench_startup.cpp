// Start-up of the program up to "Startup - Completed" in its debug log, as the
// median of repeated starts of one user, beside the median start of a minimal
// Qt Widgets program (a window and a tray icon) measured in the same run, on
// the offscreen platform and, when a display is set, on xcb; with an empty
// contact list and with 10 000 contacts. Prints each pair and its ratio.
//
//   bench_startup [starts]      (default 9; on the simulated client)
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

using parlavox::bench::median;

namespace {

// Milliseconds from the start until the log holds the line for the `count`-th time; -1 on failure.
// Only what was appended since the last look is read, so the poll costs the same however long the log grows.
double startParlavox(QProcess& process, const QString& binary, const QString& log, int count)
{
    static const QByteArray completed("Form_Load Startup - Completed");
    QElapsedTimer clock;
    clock.start();
    process.start(binary, {QStringLiteral("/DEBUG")});
    if (!process.waitForStarted(10000))
        return -1;
    QFile file(log);
    QByteArray tail;
    int seen = 0;
    while (clock.elapsed() < 60000) {
        if (file.isOpen() || file.open(QIODevice::ReadOnly)) {
            // The tail keeps a line cut in two by the last read.
            tail += file.readAll();
            seen += int(tail.count(completed));
            if (seen >= count)
                return clock.nsecsElapsed() / 1e6;
            tail = tail.right(completed.size() - 1);
        }
        if (process.state() == QProcess::NotRunning)
            return -1;
        QThread::usleep(200);
    }
    return -1;
}

// Writes a contact file of `count` contacts into the user's data folder.
void writeContacts(const QString& dataFolder, int count)
{
    QDir().mkpath(dataFolder);
    QFile file(dataFolder + QStringLiteral("/Parlavox.Lst"));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    for (int i = 0; i < count; ++i)
        file.write(QStringLiteral("user%1@example.org\r\nUser %1\r\n\r\n%2\r\nFalse\r\n9\r\nFalse\r\n")
                       .arg(i)
                       .arg(i % 2 ? QStringLiteral("F") : QStringLiteral("M"))
                       .toUtf8());
}

// Median start-up of the program for one platform and contact count; -1 on failure.
double programStartup(const QString& bin, const QProcessEnvironment& base, const QString& platform, int contacts,
                      int starts)
{
    QTemporaryDir root;
    for (const char* folder : {"home", "run", "wav"})
        QDir(root.path()).mkpath(QLatin1String(folder));
    QFile::setPermissions(root.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = base;
    environment.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("run")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    environment.insert(QStringLiteral("PARLAVOX_AUDIO"), QStringLiteral("wav:") + root.filePath(QStringLiteral("wav")));
    const QString dataFolder = root.filePath(QStringLiteral("home/Documents/Parlavox"));
    writeContacts(dataFolder, contacts);
    const QString logFolder = dataFolder + QStringLiteral("/DebugLogs");

    std::vector<double> times;
    for (int i = 0; i <= starts; ++i) {
        QProcess process;
        process.setProcessEnvironment(environment);
        const QString log = logFolder + QLatin1Char('/') +
                            QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log");
        const double ms = startParlavox(process, bin + QStringLiteral("/parlavox"), log, i + 1);
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        process.waitForFinished(30000);
        if (ms < 0) {
            std::fprintf(stderr, "bench_startup: start %d did not complete\n%s\n", i,
                         process.readAllStandardError().constData());
            return -1;
        }
        if (i > 0) // a new user's first start also stores the defaults
            times.push_back(ms);
    }
    return median(times);
}

double baselineStartup(const QString& bin, const QProcessEnvironment& base, const QString& platform, int starts)
{
    QProcessEnvironment environment = base;
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    std::vector<double> times;
    for (int i = 0; i < starts; ++i) {
        QProcess process;
        process.setProcessEnvironment(environment);
        QElapsedTimer clock;
        clock.start();
        process.start(bin + QStringLiteral("/bench_min_qt_window"), {});
        if (!process.waitForFinished(30000) || process.exitCode() != 0)
            return -1;
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    return median(times);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int starts = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    const QString bin = QCoreApplication::applicationDirPath();

    QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
    base.remove(QStringLiteral("XDG_CONFIG_HOME"));
    base.insert(QStringLiteral("PARLAVOX_MESSENGER"), QStringLiteral("sim"));
    base.insert(QStringLiteral("PARLAVOX_MSGBOX"), QStringLiteral("auto"));

    QStringList platforms{QStringLiteral("offscreen")};
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        platforms << QStringLiteral("xcb");
    else
        std::printf("(no DISPLAY: xcb not measured; run under tests/with-xvfb.sh for it)\n");
    std::printf("%-10s %9s %12s %12s %7s\n", "platform", "contacts", "Parlavox ms", "minimal ms", "ratio");
    for (const QString& platform : platforms) {
        for (int contacts : {0, 10000}) {
            // Interleaved, so that a change in the machine's load touches both alike.
            const double baseline = baselineStartup(bin, base, platform, starts);
            const double program = programStartup(bin, base, platform, contacts, starts);
            if (baseline < 0 || program < 0) {
                std::fprintf(stderr, "bench_startup: a start failed on %s\n", qPrintable(platform));
                return 1;
            }
            std::printf("%-10s %9d %12.1f %12.1f %7.2f\n", qPrintable(platform), contacts, program, baseline,
                        program / baseline);
        }
    }
    return 0;
}
