// Desktop notifications through the real program: a private session bus with a
// notification server of the test's own, the real notify-send as the peer, the
// speech read back from the WAV folder's spoken.tsv.
#include "NotificationBus.h"
#include "ContactFiles.h"
#include "ProgramRunner.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using parlavox::test::NotificationBus;
using parlavox::test::ProgramRunner;

namespace {

void setValue(const ProgramRunner& program, const QString& key, const QString& name, const QString& data)
{
    int exitCode = -1;
    program.reg({QStringLiteral("add"), QStringLiteral("HKCU\\Software\\Parlavox\\") + key, QStringLiteral("/v"),
                 name, QStringLiteral("/d"), data, QStringLiteral("/f")},
                &exitCode);
    QCOMPARE(exitCode, 0);
}

void writeContactFile(const ProgramRunner& program, const QStringList& lines)
{
    QVERIFY(contactfiles::write(program.dataFolder(), lines));
}

QStringList contactFileLines(const ProgramRunner& program)
{
    return contactfiles::read(program.dataFolder());
}

QStringList heard(const ProgramRunner& program)
{
    QStringList texts = program.spokenTexts();
    for (QString& text : texts)
        text = text.simplified();
    return texts;
}

} // namespace

class TestNotificationsProgram : public QObject
{
    Q_OBJECT

private slots:
    void listedProgramsSpoken();
};

void TestNotificationsProgram::listedProgramsSpoken()
{
    NotificationBus bus;
    QVERIFY(bus.start());
    ProgramRunner program;
    program.environment().insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    // Signed out of the client: notifications do not come from it and are spoken all the same.
    program.environment().insert(QStringLiteral("PARLAVOX_SIM_STATE"), QStringLiteral("offline"));

    // The first start stores the factory settings: notifications off.
    QVERIFY(program.start());
    QVERIFY2(program.waitForStartup(), qPrintable(program.standardError()));
    QCOMPARE(program.terminate(), 0);
    QCOMPARE(program.registryValue(QStringLiteral("HKCU\\Software\\Parlavox\\General"), QStringLiteral("SpeakNotifications")),
             QStringLiteral("0"));
    QCOMPARE(program.registryValue(QStringLiteral("HKCU\\Software\\Parlavox\\General"), QStringLiteral("NotificationApps")),
             QStringLiteral("Signal;Element;Telegram Desktop;Slack;Thunderbird"));
    QString female;
    const QString found = QStringLiteral("Form_Load Startup - Found voice : ");
    for (const QString& line : program.debugLog()) {
        if (female.isEmpty() && line.startsWith(found) && line.endsWith(QLatin1String(" female")))
            female = line.mid(found.size());
    }
    QVERIFY(!female.isEmpty());
    QFile::remove(program.wavFolder() + QStringLiteral("/spoken.tsv"));
    QDir(program.dataFolder() + QStringLiteral("/DebugLogs")).removeRecursively();

    setValue(program, QStringLiteral("General"), QStringLiteral("SpeakNotifications"), QStringLiteral("1"));
    setValue(program, QStringLiteral("User"), QStringLiteral("UseMyNames"), QStringLiteral("1"));
    setValue(program, QStringLiteral("Voices"), QStringLiteral("Female Voice"), female);
    // Anna is known: her own name and her gender apply. Bob is not known yet.
    writeContactFile(program, {"Signal:Anna Berg", "Anna Berg", "Annie", "F", "False", "9", "True"});

    QVERIFY(program.start());
    QVERIFY2(program.waitForStartup(), qPrintable(program.standardError()));
    QVERIFY(program.waitForLog(QStringLiteral("Notifications Listening to desktop notifications")));

    QCOMPARE(bus.notifySend({"-a", "Signal", "Anna Berg", "see you at eight"}), 0);
    QCOMPARE(bus.notifySend({"-a", "Gimp", "Export done", "not for speaking"}), 0);
    QCOMPARE(bus.notifySend({"-a", "Element", "Bob Jones", "<b>bold</b> &amp; plain"}), 0);
    const QStringList expected{"Annie says see you at eight", "Bob Jones says bold & plain"};
    // Under a loaded machine speech into the WAV folder takes its time; the end of the log tells why when it fails.
    QVERIFY2(QTest::qWaitFor([&] { return heard(program).contains(expected.last()); }, 60000),
             qPrintable(heard(program).join(QLatin1Char('|')) + QLatin1Char('\n') +
                        program.debugLog().filter(QRegularExpression("^(Notifications|TextReceived) ")).join(QLatin1Char('\n')).right(900)));
    const QStringList spoken = heard(program);
    // The introduction is spoken while signed out too; after it, only the listed programs.
    QCOMPARE(spoken.mid(spoken.size() - 2), expected);
    QVERIFY(!spoken.join(QLatin1Char('\n')).contains(QLatin1String("not for speaking")));

    // Anna speaks with the female voice; Bob, new, with the default one (male).
    const QStringList voices = program.spokenVoices();
    QCOMPARE(voices[voices.size() - 2], female);
    QVERIFY(voices.last() != female);

    // Every notification still reached the desktop's server.
    QCOMPARE(bus.received(), QStringList({"Anna Berg", "Export done", "Bob Jones"}));
    QCOMPARE(program.terminate(), 0);

    // Bob was added to the contacts, with the unknown state.
    const QStringList lines = contactFileLines(program);
    const qsizetype bob = lines.indexOf(QStringLiteral("Element:Bob Jones"));
    QVERIFY2(bob >= 0, qPrintable(lines.join(QLatin1Char('|'))));
    QCOMPARE(lines.value(bob + 1), QStringLiteral("Bob Jones"));
    QCOMPARE(lines.value(bob + 5), QStringLiteral("9"));
}

QTEST_GUILESS_MAIN(TestNotificationsProgram)
#include "TestNotificationsProgram.moc"
