// The common error report's end: the owner's save runs first, once, with
// descriptors kept for it even when the process has none left, then the box,
// then exit status 1.
#include "logging/DebugLog.h"
#include "platform/RecordingMessageBoxes.h"
#include "shell/ErrorHandling.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace parlavox;

namespace {

// Notes each box among the other events.
class NotingBoxes : public RecordingMessageBoxes
{
public:
    explicit NotingBoxes(QStringList& events) : m_events(events) {}
    int show(const QString& text, int style, const QString& title = {}) override
    {
        m_events << QStringLiteral("box");
        return RecordingMessageBoxes::show(text, style, title);
    }

private:
    QStringList& m_events;
};

// Takes every descriptor the process may open (under a small limit) until released.
class AllDescriptorsTaken
{
public:
    AllDescriptorsTaken()
    {
        ::getrlimit(RLIMIT_NOFILE, &m_own);
        rlimit small = m_own;
        small.rlim_cur = 256;
        ::setrlimit(RLIMIT_NOFILE, &small);
        for (;;) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                m_error = errno;
                break;
            }
            m_taken.push_back(fd);
        }
    }
    ~AllDescriptorsTaken()
    {
        for (const int fd : m_taken)
            ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &m_own);
    }
    int error() const { return m_error; }

private:
    rlimit m_own{};
    std::vector<int> m_taken;
    int m_error = 0;
};

} // namespace

class TestErrorHandling : public QObject
{
    Q_OBJECT
private slots:
    void saveComesFirst_data();
    void saveComesFirst();
};

void TestErrorHandling::saveComesFirst_data()
{
    QTest::addColumn<bool>("report"); // the error report, else the end after a failure told already
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("error report") << true << QStringList{"save opened a file", "box", "exit 1"};
    QTest::newRow("end after a told failure") << false << QStringList{"save opened a file", "exit 1"};
}

void TestErrorHandling::saveComesFirst()
{
    QFETCH(bool, report);
    QFETCH(QStringList, expected);
    QTemporaryDir data;
    QVERIFY(QDir(data.path()).mkpath(QStringLiteral("DebugLogs")));
    DebugLog log(data.path());
    log.DebugWrite(QStringLiteral("Test"), QStringLiteral("the day's file is open"));
    QStringList events;
    NotingBoxes boxes(events);
    ErrorHandling errors(log, boxes, {}, [&events](int status) { events << QStringLiteral("exit %1").arg(status); });
    errors.setSaveBeforeEnd([&events] {
        // The contact list and the settings each need a file of their own.
        const int first = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        const int second = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        events << (first >= 0 && second >= 0 ? QStringLiteral("save opened a file") : QStringLiteral("save failed"));
        for (const int fd : {first, second}) {
            if (fd >= 0)
                ::close(fd);
        }
    });
    {
        const AllDescriptorsTaken flood;
        QCOMPARE(flood.error(), EMFILE);
        if (report)
            errors.ErrorHandler(QStringLiteral("frmMain"), QStringLiteral("Speak"), 75,
                                QStringLiteral("Too many open files"), QString());
        else
            errors.EndProgram(QStringLiteral("frmMain"), QStringLiteral("Form_Load"), QStringLiteral("told"));
    }
    QCOMPARE(events, expected);

    // A second report in the same end saves nothing again.
    events.clear();
    errors.ErrorHandler(QStringLiteral("frmMain"), QStringLiteral("Speak"), 5, QStringLiteral("again"), QString());
    QCOMPARE(events, (QStringList{"box", "exit 1"}));
}

QTEST_GUILESS_MAIN(TestErrorHandling)
#include "TestErrorHandling.moc"
