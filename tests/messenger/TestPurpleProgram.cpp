// The real program on a real Finch: a private session bus, a local XMPP
// server and XMPP peers (PurpleWorld) with a roster of fifty buddies, Bob and a
// crowd, all online; the speech read back from spoken.tsv.
#include "ProgramRunner.h"
#include "PurpleWorld.h"
#include "core/ProgramError.h"
#include "localisation/LanguageFile.h"
#include "logging/DebugLog.h"
#include "messenger/MessengerClient.h"
#include "messenger/PurpleInterface.h"
#include "messenger/PurpleMessengerClient.h"
#include "messenger/PurpleStatus.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <memory>

using namespace parlavox;
using parlavox::test::ProgramRunner;

namespace {

constexpr int networkTimeoutMs = 20000;
// Alice's roster: Bob and this many more.
constexpr int crowdSize = 49;
const QString kText = QStringLiteral("HKCU\\Software\\Parlavox\\Text");

// The user's phrases, set before the program starts.
const QString away = QStringLiteral("is taking a break");
const QString busy = QStringLiteral("is very busy");
const QString offline = QStringLiteral("has left");
const QString online = QStringLiteral("is back again");

// libpurple's object with only the call that lists the accounts: none.
class SilentPurple : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "im.pidgin.purple.PurpleInterface")
public:
    int asked = 0;
public slots:
    QList<int> PurpleAccountsGetAllActive()
    {
        ++asked;
        return {};
    }
};

} // namespace

// The functions run in order and share one world and one running program.
class TestPurpleProgram : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<PurpleWorld> m_world;
    std::unique_ptr<ProgramRunner> m_program;
    LanguageFile m_english;
    int m_bob = -1;
    int m_carol = -1;
    int m_crowd = -1;
    // Texts spoken before the current step.
    qsizetype m_heard = 0;

    QString says(const QString& name, const QString& text) const
    {
        return name + QLatin1Char(' ') + m_english.LoadText(29) + QLatin1Char(' ') + text;
    }

    // Spoken texts with runs of blanks made one, as a listener hears them.
    QStringList heard() const
    {
        QStringList texts = m_program->spokenTexts();
        for (QString& text : texts)
            text = text.simplified();
        return texts;
    }

    // The texts spoken since the last call, once the last of them is there.
    QStringList heardSince(const QString& last)
    {
        // A time-out shows in the caller's comparison, with what was heard.
        static_cast<void>(QTest::qWaitFor([&] { return heard().mid(m_heard).contains(last); }, networkTimeoutMs));
        const QStringList texts = heard().mid(m_heard);
        m_heard += texts.size();
        return texts;
    }

    qsizetype logCount(const QString& message) const { return m_program->debugLog().count(message); }

    // Every buddy of Alice's roster.
    static QSet<QString> roster()
    {
        QSet<QString> addresses{QStringLiteral("bob@localhost")};
        for (int number = 1; number <= crowdSize; ++number)
            addresses.insert(PurpleWorld::crowdAddress(number));
        return addresses;
    }

    // The addresses recorded without a word (as known) in the debug log from line `from` on.
    QSet<QString> knownSince(qsizetype from) const
    {
        static const QRegularExpression known(QStringLiteral("^ContactsKnown .* \\(([^()]+)\\) MSTATE_"));
        QSet<QString> addresses;
        const QStringList log = m_program->debugLog();
        for (qsizetype line = from; line < log.size(); ++line) {
            const QRegularExpressionMatch match = known.match(log.at(line));
            if (match.hasMatch())
                addresses.insert(match.captured(1));
        }
        return addresses;
    }

    // Waits until the whole roster has been recorded since log line `from` and
    // the sign-on has had time to go quiet.
    void waitForQuietRoster(qsizetype from)
    {
        QTRY_VERIFY_WITH_TIMEOUT(knownSince(from).contains(roster()), networkTimeoutMs);
        QTest::qWait(static_cast<int>(SignOnQuiet::quietGap.count()) + 700);
    }

    // The texts spoken since the last step, without waiting.
    QStringList heardNow()
    {
        const QStringList texts = heard().mid(m_heard);
        m_heard += texts.size();
        return texts;
    }

    // A real change of a buddy once the sign-on went quiet: said once, and alone.
    void realChangeIsSaidOnce(int peer, const QString& command, const QString& expected)
    {
        QVERIFY2(m_world->command(peer, command), qPrintable(m_world->error()));
        QCOMPARE(heardSince(expected), QStringList{expected});
    }

    void setOwnStatus(int primitive) { QVERIFY2(m_world->setOwnStatus(primitive), qPrintable(m_world->error())); }

    // Whether a connection of the program itself is on the private bus.
    bool programOnBus() const
    {
        const QString binary = QFileInfo(ProgramRunner::binary(QStringLiteral("parlavox"))).canonicalFilePath();
        QDBusConnectionInterface* bus = m_world->bus().interface();
        const QStringList names = bus->registeredServiceNames().value();
        for (const QString& name : names) {
            if (!name.startsWith(QLatin1Char(':')))
                continue;
            const uint pid = bus->servicePid(name).value();
            if (pid != 0 && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() == binary)
                return true;
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        const QStringList missing = PurpleWorld::missingPrograms();
        if (!missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("needs %1 (scripts/install-deps installs them)")
                                 .arg(missing.join(QStringLiteral(", ")))));
        DebugLog quiet{QString()};
        quiet.setEnabled(false);
        m_english.ReadLanguage(QStringLiteral(PARLAVOX_BINARY_DIR "/data"), QStringLiteral("English"), quiet);
        QVERIFY(!m_english.LoadText(29).isEmpty());

        m_world = std::make_unique<PurpleWorld>();
        m_world->setCrowdSize(crowdSize);
        QVERIFY2(m_world->startBus(), qPrintable(m_world->error()));
        QVERIFY2(m_world->startServer(), qPrintable(m_world->error()));
        QVERIFY2(m_world->startFinch(), qPrintable(m_world->error()));
        m_bob = m_world->startPeer(QStringLiteral("bob"));
        QVERIFY2(m_bob >= 0, qPrintable(m_world->error()));
        m_crowd = m_world->startCrowd();
        QVERIFY2(m_crowd >= 0, qPrintable(m_world->error()));

        m_program = std::make_unique<ProgramRunner>();
        m_program->environment().insert(QStringLiteral("PARLAVOX_MESSENGER"), QStringLiteral("purple"));
        m_program->environment().insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_world->busAddress());
        // A first start stores the defaults, which the test then changes.
        QVERIFY(m_program->start());
        QVERIFY2(m_program->waitForStartup(), qPrintable(m_program->standardError()));
        QCOMPARE(m_program->terminate(), 0);
        for (const auto& [name, phrase] :
             {std::pair{"Away", away}, {"Busy", busy}, {"Offline", offline}, {"Online", online}}) {
            int exitCode = -1;
            m_program->reg({QStringLiteral("add"), kText, QStringLiteral("/v"), QString::fromLatin1(name),
                            QStringLiteral("/d"), phrase, QStringLiteral("/f")},
                           &exitCode);
            QCOMPARE(exitCode, 0);
        }
        QFile::remove(m_program->wavFolder() + QStringLiteral("/spoken.tsv"));
        // The next start is awaited in the debug log.
        QDir(m_program->dataFolder() + QStringLiteral("/DebugLogs")).removeRecursively();
        QVERIFY2(m_world->stopFinch(), qPrintable(m_world->error()));
    }

    void cleanupTestCase()
    {
        if (m_program && m_program->isRunning())
            QCOMPARE(m_program->terminate(), 0);
        m_program.reset();
        m_world.reset();
    }

    // Started at login before the client: the start is a signed-out one, with
    // no error, and the client is attached when it appears. Its account's sign-on
    // tells the whole roster, online all along: recorded, not a word of it.
    void startsSignedOutAndAttachesWhenTheClientAppears()
    {
        QVERIFY(m_program->start());
        QVERIFY2(m_program->waitForStartup(), qPrintable(m_program->standardError()));
        const QStringList log = m_program->debugLog();
        QVERIFY(log.contains(QStringLiteral("Form_Load Startup - Messenger state offline")));
        QVERIFY(log.filter(QStringLiteral("ERROR in ")).isEmpty());
        QVERIFY2(!m_program->standardError().contains(QStringLiteral("Unexpected Error")),
                 qPrintable(m_program->standardError()));
        QVERIFY(m_program->waitForSpoken(1));
        QCOMPARE(heard().value(0), m_english.LoadText(11)); // the introduction
        m_heard = 1;
        QTRY_VERIFY_WITH_TIMEOUT(programOnBus(), networkTimeoutMs);

        const qsizetype from = m_program->debugLog().size();
        QVERIFY2(m_world->startFinch(), qPrintable(m_world->error()));
        QCOMPARE(heardSince(m_english.LoadText(56)), QStringList{m_english.LoadText(56)});
        waitForQuietRoster(from);
        QCOMPARE(heardNow(), QStringList());

        // After the sign-on every change is said once.
        realChangeIsSaidOnce(m_bob, QStringLiteral("presence away"), QStringLiteral("Bobby ") + away);
        realChangeIsSaidOnce(m_crowd, QStringLiteral("presence 03 dnd"),
                             PurpleWorld::crowdName(3) + QLatin1Char(' ') + busy);
        realChangeIsSaidOnce(m_bob, QStringLiteral("presence available"), QStringLiteral("Bobby ") + online);
        realChangeIsSaidOnce(m_crowd, QStringLiteral("presence 03 available"),
                             PurpleWorld::crowdName(3) + QLatin1Char(' ') + online);
        QVERIFY(m_program->isRunning());
        QCOMPARE(m_program->debugLog().count(QStringLiteral("Form_Load Startup - Completed")), 1);
    }

    void messageFromBuddy_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "message alice@localhost hello there"
                               << "hello there";
        // Decoded to what the peer typed; speaking then turns angle brackets into parentheses.
        QTest::newRow("escaped markup characters") << "message alice@localhost a < b & \"c\""
                                                   << "a ( b & \"c\"";
        QTest::newRow("entities and tags") << "html alice@localhost <body xmlns='http://www.w3.org/1999/xhtml'>Tom "
                                              "&amp; Jerry <b>bold</b></body>"
                                           << "Tom & Jerry bold";
    }

    void messageFromBuddy()
    {
        QFETCH(QString, command);
        QFETCH(QString, text);
        QVERIFY2(m_world->command(m_bob, command), qPrintable(m_world->error()));
        QCOMPARE(heardSince(says(QStringLiteral("Bobby"), text)), QStringList{says(QStringLiteral("Bobby"), text)});
    }

    void messageFromStranger()
    {
        m_carol = m_world->startPeer(QStringLiteral("carol"));
        QVERIFY2(m_carol >= 0, qPrintable(m_world->error()));
        QVERIFY(m_world->command(m_carol, QStringLiteral("message alice@localhost hi there")));
        const QString expected = says(QStringLiteral("carol@localhost"), QStringLiteral("hi there"));
        QCOMPARE(heardSince(expected), QStringList{expected});
    }

    void buddyStatesAreAnnounced()
    {
        const QList<std::pair<QString, QString>> steps{
            {QStringLiteral("presence away out for lunch"), away},
            {QStringLiteral("presence dnd"), busy},
            {QStringLiteral("presence xa"), away},
            {QStringLiteral("offline"), offline},
            {QStringLiteral("presence available"), online},
        };
        for (const auto& [command, phrase] : steps) {
            QVERIFY2(m_world->command(m_bob, command), qPrintable(m_world->error()));
            const QString expected = QStringLiteral("Bobby ") + phrase;
            QCOMPARE(heardSince(expected), QStringList{expected});
        }
    }

    void statusMessageOnlyChangeIsNotAnnounced()
    {
        QVERIFY(m_world->command(m_bob, QStringLiteral("presence away first words")));
        QCOMPARE(heardSince(QStringLiteral("Bobby ") + away), QStringList{QStringLiteral("Bobby ") + away});
        QVERIFY(m_world->command(m_bob, QStringLiteral("presence away other words")));
        QVERIFY(m_world->command(m_bob, QStringLiteral("presence away")));
        // Presences are handled in order: once the next real change is heard,
        // the two message-only ones have been seen and said nothing.
        QVERIFY(m_world->command(m_bob, QStringLiteral("presence available")));
        QCOMPARE(heardSince(QStringLiteral("Bobby ") + online), QStringList{QStringLiteral("Bobby ") + online});
    }

    void ownStatusIsFollowed()
    {
        const QString awayLine = QStringLiteral("DetermineState MSTATE_AWAY");
        const QString onlineLine = QStringLiteral("DetermineState MSTATE_ONLINE");
        const qsizetype awayBefore = logCount(awayLine);
        const qsizetype onlineBefore = logCount(onlineLine);
        setOwnStatus(5);
        QTRY_COMPARE_WITH_TIMEOUT(logCount(awayLine), awayBefore + 1, networkTimeoutMs);
        setOwnStatus(2);
        QTRY_COMPARE_WITH_TIMEOUT(logCount(onlineLine), onlineBefore + 1, networkTimeoutMs);
        // Away is online too: nothing new to say.
        setOwnStatus(1);
        QCOMPARE(heardSince(m_english.LoadText(57)), QStringList{m_english.LoadText(57)});

        // Signed in again: the account tells the roster again, recorded without a word.
        const qsizetype from = m_program->debugLog().size();
        setOwnStatus(2);
        QCOMPARE(heardSince(m_english.LoadText(56)), QStringList{m_english.LoadText(56)});
        waitForQuietRoster(from);
        QCOMPARE(heardNow(), QStringList());
        realChangeIsSaidOnce(m_crowd, QStringLiteral("presence 10 xa"),
                             PurpleWorld::crowdName(10) + QLatin1Char(' ') + away);
    }

    // While Alice is signed out, Bob goes away: the sign-on tells it, but the
    // unknown state it replaces was no news to announce.
    void changeWhileSignedOutIsRecordedSilently()
    {
        setOwnStatus(1);
        QCOMPARE(heardSince(m_english.LoadText(57)), QStringList{m_english.LoadText(57)});
        QVERIFY(m_world->command(m_bob, QStringLiteral("presence away")));
        const qsizetype from = m_program->debugLog().size();
        setOwnStatus(2);
        QCOMPARE(heardSince(m_english.LoadText(56)), QStringList{m_english.LoadText(56)});
        waitForQuietRoster(from);
        QVERIFY(m_program->debugLog().mid(from).contains(
            QStringLiteral("ContactsKnown Bobby (bob@localhost) MSTATE_AWAY")));
        QCOMPARE(heardNow(), QStringList());
        realChangeIsSaidOnce(m_bob, QStringLiteral("presence available"), QStringLiteral("Bobby ") + online);
    }

    void fileOfferIsSpoken()
    {
        QVERIFY(m_world->command(m_bob, QStringLiteral("file alice@localhost/finch notes.txt 5")));
        const QString expected = QStringLiteral("Bobby ") + m_english.LoadText(78) + QStringLiteral(" notes.txt");
        QCOMPARE(heardSince(expected), QStringList{expected});
    }

    void clientQuittingAndComingBackIsFollowed()
    {
        QVERIFY2(m_world->stopFinch(), qPrintable(m_world->error()));
        QCOMPARE(heardSince(m_english.LoadText(57)), QStringList{m_english.LoadText(57)});

        // The new Finch signs in: nobody's state is news.
        const qsizetype from = m_program->debugLog().size();
        QVERIFY2(m_world->startFinch(), qPrintable(m_world->error()));
        QCOMPARE(heardSince(m_english.LoadText(56)), QStringList{m_english.LoadText(56)});
        waitForQuietRoster(from);
        QCOMPARE(heardNow(), QStringList());

        // Events of the new Finch are spoken as before, by the same program.
        QVERIFY(m_world->command(m_bob, QStringLiteral("message alice@localhost welcome back")));
        const QString welcome = says(QStringLiteral("Bobby"), QStringLiteral("welcome back"));
        QCOMPARE(heardSince(welcome), QStringList{welcome});
        realChangeIsSaidOnce(m_crowd, QStringLiteral("presence 10 available"),
                             PurpleWorld::crowdName(10) + QLatin1Char(' ') + online);
        QVERIFY(m_program->isRunning());
        QCOMPARE(m_program->debugLog().count(QStringLiteral("Form_Load Startup - Completed")), 1);
    }

    // Started beside a Finch with the roster online: everyone is in the contact
    // table in their state from the start, and nothing is said about it.
    void buddyOnlineBeforeStartIsKnownSilently()
    {
        const QString recorded = QStringLiteral("ContactsKnown Bobby (bob@localhost) MSTATE_ONLINE");
        QCOMPARE(m_program->terminate(), 0);
        QFile::remove(m_program->wavFolder() + QStringLiteral("/spoken.tsv"));
        m_heard = 0;
        const qsizetype before = logCount(recorded);
        const qsizetype from = m_program->debugLog().size();
        QVERIFY(m_program->start());
        QVERIFY2(m_program->waitForStartup(), qPrintable(m_program->standardError()));
        QTRY_COMPARE_WITH_TIMEOUT(logCount(recorded), before + 1, networkTimeoutMs);
        waitForQuietRoster(from);

        QVERIFY(m_world->command(m_bob, QStringLiteral("message alice@localhost still here")));
        const QString message = says(QStringLiteral("Bobby"), QStringLiteral("still here"));
        const QStringList texts = heardSince(message);
        QCOMPARE(texts, (QStringList{m_english.LoadText(11), message}));
        realChangeIsSaidOnce(m_crowd, QStringLiteral("presence 07 away"),
                             PurpleWorld::crowdName(7) + QLatin1Char(' ') + away);

        // The shutdown stores him with the online state code.
        QCOMPARE(m_program->terminate(), 0);
        QFile file(m_program->dataFolder() + QStringLiteral("/Parlavox.Lst"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
        const qsizetype at = lines.indexOf(QStringLiteral("bob@localhost"));
        QVERIFY2(at >= 0 && at + 5 < lines.size(), qPrintable(lines.join(QLatin1Char('|'))));
        QCOMPARE(lines.at(at + 1), QStringLiteral("Bobby"));
        QCOMPARE(lines.at(at + 5), QStringLiteral("10"));
    }

    // A client that is on the bus but cannot tell its state at first (here
    // the name is owned before the object is there) is asked again until it
    // does, and the start-up wait ends with its state.
    void clientSilentAtFirstIsAskedAgain()
    {
        QCOMPARE(m_program->terminate(), 0);
        QVERIFY2(m_world->stopFinch(), qPrintable(m_world->error()));
        const QString service = QString::fromLatin1(PurpleInterface::serviceName);
        QVERIFY(m_world->bus().registerService(service));
        auto release = qScopeGuard([&] {
            m_world->bus().unregisterObject(QString::fromLatin1(PurpleInterface::objectPath));
            m_world->bus().unregisterService(service);
        });
        SilentPurple purple;
        QTimer::singleShot(1000, &purple, [&] {
            m_world->bus().registerObject(QString::fromLatin1(PurpleInterface::objectPath), &purple,
                                          QDBusConnection::ExportAllSlots);
        });
        const QString name = QStringLiteral("silent-client");
        {
            const QDBusConnection bus = QDBusConnection::connectToBus(m_world->busAddress(), name);
            QTest::ignoreMessage(QtWarningMsg,
                                 "PurpleMessengerClient: Pidgin or Finch did not tell its state; asking again");
            std::unique_ptr<PurpleMessengerClient> client;
            try {
                client = PurpleMessengerClient::connectToClient(bus, std::chrono::milliseconds(networkTimeoutMs));
            } catch (const ProgramError& error) {
                QFAIL(qPrintable(error.description()));
            }
            QVERIFY(client->isLocalStateKnown());
            QCOMPARE(client->localState(), qint32(MSTATE_OFFLINE));
            QVERIFY(purple.asked > 0);
        }
        QDBusConnection::disconnectFromBus(name);
    }
};

QTEST_GUILESS_MAIN(TestPurpleProgram)
#include "TestPurpleProgram.moc"
