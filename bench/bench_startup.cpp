// Start-up of the program up to "Startup - Completed" in its debug log, as the
// median of repeated starts of one user, beside the median start of a minimal
// Qt Widgets program measured in the same run. Prints both and their ratio.
//
//   bench_startup [starts]      (default 9; runs offscreen on the simulated client)
#include <QCoreApplication>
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

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Milliseconds from the start until the log holds the line for the `count`-th time; -1 on failure.
double startParlavox(QProcess& process, const QString& binary, const QString& log, int count)
{
    QElapsedTimer clock;
    clock.start();
    process.start(binary, {QStringLiteral("/DEBUG")});
    if (!process.waitForStarted(10000))
        return -1;
    while (clock.elapsed() < 60000) {
        QFile file(log);
        if (file.open(QIODevice::ReadOnly) && file.readAll().count("Form_Load Startup - Completed") >= count)
            return clock.nsecsElapsed() / 1e6;
        if (process.state() == QProcess::NotRunning)
            return -1;
        QThread::usleep(500);
    }
    return -1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int starts = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    const QString bin = QCoreApplication::applicationDirPath();

    QTemporaryDir root;
    for (const char* folder : {"home", "run", "wav"})
        QDir(root.path()).mkpath(QLatin1String(folder));
    QFile::setPermissions(root.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("run")));
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("PARLAVOX_MESSENGER"), QStringLiteral("sim"));
    environment.insert(QStringLiteral("PARLAVOX_AUDIO"), QStringLiteral("wav:") + root.filePath(QStringLiteral("wav")));
    environment.insert(QStringLiteral("PARLAVOX_MSGBOX"), QStringLiteral("auto"));
    const QString logFolder = root.filePath(QStringLiteral("home/Documents/Parlavox/DebugLogs"));

    std::vector<double> program;
    double firstStart = -1;
    for (int i = 0; i <= starts; ++i) {
        QProcess process;
        process.setProcessEnvironment(environment);
        const QStringList logs = QDir(logFolder).entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name);
        const QString log = logs.isEmpty()
                                ? logFolder + QStringLiteral("/") +
                                      QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log")
                                : logFolder + QLatin1Char('/') + logs.last();
        const double ms = startParlavox(process, bin + QStringLiteral("/parlavox"), log, i + 1);
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        process.waitForFinished(30000);
        if (ms < 0) {
            std::fprintf(stderr, "bench_startup: start %d did not complete\n%s\n", i,
                         process.readAllStandardError().constData());
            return 1;
        }
        if (i == 0)
            firstStart = ms; // a new user's first start also stores the defaults
        else
            program.push_back(ms);
    }

    std::vector<double> baseline;
    for (int i = 0; i < starts; ++i) {
        QProcess process;
        process.setProcessEnvironment(environment);
        QElapsedTimer clock;
        clock.start();
        process.start(bin + QStringLiteral("/bench_min_qt_window"), {});
        if (!process.waitForFinished(30000) || process.exitCode() != 0) {
            std::fprintf(stderr, "bench_startup: the minimal Qt program failed\n");
            return 1;
        }
        baseline.push_back(clock.nsecsElapsed() / 1e6);
    }

    const double programMedian = median(program);
    const double baselineMedian = median(baseline);
    std::printf("first start (new user)         %8.1f ms\n", firstStart);
    std::printf("start-up median of %2d starts   %8.1f ms\n", starts, programMedian);
    std::printf("minimal Qt Widgets program     %8.1f ms\n", baselineMedian);
    std::printf("ratio                          %8.2f\n", programMedian / baselineMedian);
    return 0;
}
