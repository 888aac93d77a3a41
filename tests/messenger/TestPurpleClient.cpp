/*
 * Drives a PurpleMessengerClient against a running Finch and checks the signals it raises for
 * contacts, messages and the user's own state. PurpleWorld supplies the bus, the server, Finch and
 * the peers, who act on text commands such as "presence away". QSignalSpy objects record what the
 * client emits, and the helpers at the top extract Bob's states from those records. The client
 * made in the first test is shared with later ones, and the second test starts Finch and Bob, so a
 * later test cannot be run alone.
 */
#include "PurpleWorld.h"
#include "core/ProgramError.h"
#include "messenger/MessengerClient.h"
#include "messenger/PurpleInterface.h"
#include "messenger/PurpleMessengerClient.h"

#include <QSignalSpy>
#include <QtTest>
#include <memory>

using namespace parlavox;

namespace {

// Upper bound for a single wait, 20 s. The QTRY macros poll and go on as soon as the condition
// holds, so a large value costs time only when something fails.
constexpr int networkTimeoutMs = 20000;
const QString bob = QStringLiteral("bob@localhost");

// Reads argument 0 of the emission at index, which is the contact in the signals passed here. The
// index must be below spy.count(), so wait for the emission first.
MessengerContact contactAt(const QSignalSpy& spy, qsizetype index)
{
    return spy.at(index).at(0).value<MessengerContact>();
}

// The states Bob was reported in, oldest first.
QList<qint32> statesOfBob(const QSignalSpy& spy)
{
    // Reports about other contacts are left out but repeats of Bob's are kept, so an exact
    // comparison with {AWAY, ONLINE} also fails on a report that came twice.
    QList<qint32> states;
    for (qsizetype i = 0; i < spy.count(); ++i) {
        const MessengerContact contact = contactAt(spy, i);
        if (contact.signinName == bob)
            states << contact.state;
    }
    return states;
}

// The states Bob was known in (OnContactsKnown), oldest first.
QList<qint32> knownStatesOfBob(const QSignalSpy& spy)
{
    QList<qint32> states;
    for (qsizetype i = 0; i < spy.count(); ++i) {
        // One emission carries a whole list of contacts. The lists are flattened in order of
        // emission, then of position, so being told of Bob twice shows as two entries.
        for (const MessengerContact& contact : spy.at(i).at(0).value<QList<MessengerContact>>()) {
            if (contact.signinName == bob)
                states << contact.state;
        }
    }
    return states;
}

QStringList conversationNames(PurpleInterface& purple)
{
    QStringList names;
    // The calls are asynchronous, so the ids, and then each name, must have arrived before value()
    // is read. This blocks for one round trip plus one per conversation.
    auto conversations = purple.PurpleGetConversations();
    conversations.waitForFinished();
    for (int conversation : conversations.value()) {
        auto name = purple.PurpleConversationGetName(conversation);
        name.waitForFinished();
        names << name.value();
    }
    return names;
}

} // namespace

// The libpurple client against a real Finch, a local XMPP server and XMPP
// peers, all on a private bus and loopback. The functions run in order and
// share the world: each leaves Finch signed in and Bob available.
class TestPurpleClient : public QObject
{
    Q_OBJECT
private:
    // Declared before the client so that it is destroyed after it: the client works on the bus
    // this object provides.
    std::unique_ptr<PurpleWorld> m_world;
    std::unique_ptr<PurpleMessengerClient> m_client;
    // Peer handles returned by startPeer() and passed back to command(); a negative value means
    // the peer has not been started.
    int m_bob = -1;
    int m_carol = -1;

    // QVERIFY2 returns from the function it stands in, so a failure here marks the test as failed
    // and ends this helper, not the test that called it.
    void setOwnStatus(int primitive) { QVERIFY2(m_world->setOwnStatus(primitive), qPrintable(m_world->error())); }

private slots:
    // Brings up the bus and then the server, but not Finch, because the first test needs the
    // client to be absent. A QSKIP in this function skips the test functions as well.
    void initTestCase()
    {
        const QStringList missing = PurpleWorld::missingPrograms();
        if (!missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("needs %1 (scripts/install-deps installs them)")
                                 .arg(missing.join(QStringLiteral(", ")))));
        m_world = std::make_unique<PurpleWorld>();
        QVERIFY2(m_world->startBus(), qPrintable(m_world->error()));
        QVERIFY2(m_world->startServer(), qPrintable(m_world->error()));
    }

    void cleanupTestCase()
    {
        // The client goes first, while the bus it is attached to still exists.
        m_client.reset();
        m_world.reset();
    }

    void absentClientLeavesTheUserSignedOut()
    {
        // Not waited for: the bus says the client is not there, and that is the start.
        QList<int> told;
        m_client = PurpleMessengerClient::connectToClient(m_world->bus(), std::chrono::minutes(10),
                                                          [&](int secondsLeft) { told << secondsLeft; });
        // Two separate questions: whether the bus has answered yet, and what the answer was. Here
        // the answer is known and it is "not there", which leaves the local state offline.
        QVERIFY(m_client->isPresenceKnown());
        QVERIFY(!m_client->isClientPresent());
        QCOMPARE(m_client->localState(), qint32(MSTATE_OFFLINE));
        // Without a client there is nobody to open the window, and the call reports that by
        // throwing. The same is expected again after Finch has quit.
        QVERIFY_EXCEPTION_THROWN(m_client->openInstantMessageWindow(bob), ProgramError);
    }

    void clientAppearingLaterIsAttached()
    {
        // A spy records only what is emitted after its construction, so it has to exist before
        // Finch is started.
        QSignalSpy local(m_client.get(), &MessengerClient::OnLocalStateChangeResult);
        QVERIFY2(m_world->startFinch(), qPrintable(m_world->error()));
        QTRY_VERIFY_WITH_TIMEOUT(m_client->isClientPresent(), networkTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_client->localState(), qint32(MSTATE_ONLINE), networkTimeoutMs);
        // The last emission is checked rather than the count, so other local states reported on
        // the way to online do not matter.
        QCOMPARE(local.last().at(0).toInt(), int(MSTATE_ONLINE));

        // Bob signing in soon after Alice only tells his state, unknown until then.
        QSignalSpy states(m_client.get(), &MessengerClient::OnUserStateChanged);
        QSignalSpy known(m_client.get(), &MessengerClient::OnContactsKnown);
        // Started after Alice is online, so that his presence arrives as news during her sign-on
        // instead of being there beforehand. The handle is kept for the tests that follow.
        m_bob = m_world->startPeer(QStringLiteral("bob"));
        QVERIFY2(m_bob >= 0, qPrintable(m_world->error()));
        QTRY_COMPARE_WITH_TIMEOUT(knownStatesOfBob(known), QList<qint32>{MSTATE_ONLINE}, networkTimeoutMs);
        // The contact is given as friendly name, sign-in name and state; "Bobby" is the name
        // Alice's side has for bob@localhost.
        QCOMPARE(known.last().at(0).value<QList<MessengerContact>>(),
                 (QList<MessengerContact>{{QStringLiteral("Bobby"), bob, MSTATE_ONLINE}}));
        QCOMPARE(statesOfBob(states), QList<qint32>());
    }

    // A client attached while Bob is already online: libpurple raises nothing
    // for what was true before, so the buddies are read and told as known.
    void buddiesOnlineBeforeAttachAreKnown()
    {
        const QString name = QStringLiteral("late-attach");
        {
            // A connection under its own name is separate from the one m_client uses, so this
            // second client attaches from scratch while Finch and Bob are already online.
            const QDBusConnection bus = QDBusConnection::connectToBus(m_world->busAddress(), name);
            PurpleMessengerClient client(bus);
            QSignalSpy known(&client, &MessengerClient::OnContactsKnown);
            QSignalSpy states(&client, &MessengerClient::OnUserStateChanged);
            QTRY_COMPARE_WITH_TIMEOUT(known.count(), 1, networkTimeoutMs);
            QCOMPARE(client.localState(), qint32(MSTATE_ONLINE));
            const auto contacts = known.at(0).at(0).value<QList<MessengerContact>>();
            QCOMPARE(contacts, (QList<MessengerContact>{{QStringLiteral("Bobby"), bob, MSTATE_ONLINE}}));

            // Known in that state: once the attach has gone quiet, the same state
            // again says nothing, a change is reported.
            QTRY_VERIFY_WITH_TIMEOUT(!client.isSigningOn(), networkTimeoutMs);
            QVERIFY(m_world->command(m_bob, QStringLiteral("presence away")));
            QTRY_COMPARE_WITH_TIMEOUT(statesOfBob(states), QList<qint32>{MSTATE_AWAY}, networkTimeoutMs);
            QVERIFY(m_world->command(m_bob, QStringLiteral("presence available")));
            QTRY_COMPARE_WITH_TIMEOUT(statesOfBob(states), (QList<qint32>{MSTATE_AWAY, MSTATE_ONLINE}),
                                      networkTimeoutMs);
            // Still the one emission from the attach: Bob going away and coming back were reported
            // as changes, not as a contact becoming known again.
            QCOMPARE(known.count(), 1);
        }
        // Done after the inner block, when the client and the connection object using this name
        // are gone.
        QDBusConnection::disconnectFromBus(name);
    }

    void messageFromBuddy_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("text");
        // The text makes a round trip: what the peer sends as "&" and "<" must come out the same,
        // neither left as references nor taken for tags.
        QTest::newRow("escaped markup characters") << "message alice@localhost Tom & Jerry <3 \"q\""
                                                   << "Tom & Jerry <3 \"q\"";
        // Two paragraphs and one br give three lines: "Hi there", "line2" and "x", joined by CR
        // LF, with the bold tags gone.
        QTest::newRow("XHTML-IM") << "html alice@localhost <body xmlns='http://www.w3.org/1999/xhtml'><p>Hi "
                                     "<b>there</b></p><p>line2<br/>x</p></body>"
                                  << "Hi there\r\nline2\r\nx";
        QTest::newRow("non-Latin") << QStringLiteral("message alice@localhost \u041F\u0440\u0438\u0432\u0435\u0442")
                                   << QStringLiteral("\u041F\u0440\u0438\u0432\u0435\u0442");
    }

    void messageFromBuddy()
    {
        QFETCH(QString, command);
        QFETCH(QString, text);
        // A new spy for every data row, so a count of 1 means this row's message and not an
        // earlier one.
        QSignalSpy texts(m_client.get(), &MessengerClient::OnTextReceived);
        QVERIFY2(m_world->command(m_bob, command), qPrintable(m_world->error()));
        QTRY_COMPARE_WITH_TIMEOUT(texts.count(), 1, networkTimeoutMs);
        // The sender's current state travels with the message, so this also relies on the tests
        // before having left Bob available.
        QCOMPARE(contactAt(texts, 0), (MessengerContact{QStringLiteral("Bobby"), bob, MSTATE_ONLINE}));
        const QString header = texts.at(0).at(1).toString();
        QVERIFY2(header.contains(QStringLiteral("X-Protocol: XMPP")), qPrintable(header));
        QVERIFY2(header.contains(QStringLiteral("Content-Type: text/plain; charset=UTF-8")), qPrintable(header));
        QCOMPARE(texts.at(0).at(2).toString(), text);
    }

    void messageFromStranger()
    {
        m_carol = m_world->startPeer(QStringLiteral("carol"));
        QVERIFY2(m_carol >= 0, qPrintable(m_world->error()));
        QSignalSpy texts(m_client.get(), &MessengerClient::OnTextReceived);
        QVERIFY2(m_world->command(m_carol, QStringLiteral("message alice@localhost hello there")),
                 qPrintable(m_world->error()));
        QTRY_COMPARE_WITH_TIMEOUT(texts.count(), 1, networkTimeoutMs);
        const QString carol = QStringLiteral("carol@localhost");
        // Carol has no friendly name or known state on Alice's side, so her address stands in for
        // the name and the state is unknown.
        QCOMPARE(contactAt(texts, 0), (MessengerContact{carol, carol, MSTATE_UNKNOWN}));
        QCOMPARE(texts.at(0).at(2).toString(), QStringLiteral("hello there"));
    }

    void buddyStatesAreMapped()
    {
        // While sign-on lasts, a report may be taken as the roster being told and raise no change,
        // so the first step has to wait until that is over.
        QTRY_VERIFY_WITH_TIMEOUT(!m_client->isSigningOn(), networkTimeoutMs);
        QSignalSpy states(m_client.get(), &MessengerClient::OnUserStateChanged);
        const QList<std::pair<QString, qint32>> steps{
            {QStringLiteral("presence away out for lunch"), MSTATE_AWAY},
            {QStringLiteral("presence dnd"), MSTATE_BUSY},
            {QStringLiteral("presence xa"), MSTATE_IDLE},
            {QStringLiteral("offline"), MSTATE_OFFLINE},
            {QStringLiteral("presence available"), MSTATE_ONLINE},
        };
        QList<qint32> expected;
        for (const auto& [command, state] : steps) {
            QVERIFY2(m_world->command(m_bob, command), qPrintable(m_world->error()));
            // The list grows with each step and is compared whole: after the second step it must
            // be exactly {AWAY, BUSY}, so an additional or repeated report fails the test too. The
            // last step makes Bob available again for the next test.
            expected << state;
            QTRY_COMPARE_WITH_TIMEOUT(statesOfBob(states), expected, networkTimeoutMs);
        }
        QCOMPARE(contactAt(states, 0).friendlyName, QStringLiteral("Bobby"));
    }

    void statusMessageOnlyChangeRaisesNothing()
    {
        QSignalSpy states(m_client.get(), &MessengerClient::OnUserStateChanged);
        QVERIFY(m_world->command(m_bob, QStringLiteral("presence away first words")));
        QTRY_COMPARE_WITH_TIMEOUT(statesOfBob(states), QList<qint32>{MSTATE_AWAY}, networkTimeoutMs);
        // One command changes the words and the next removes them, while the state stays away
        // through both.
        QVERIFY(m_world->command(m_bob, QStringLiteral("presence away other words")));
        QVERIFY(m_world->command(m_bob, QStringLiteral("presence away")));
        // Finch handles Bob's presences in order: once the next real change is
        // reported, the two message-only ones have been seen and said nothing.
        QVERIFY(m_world->command(m_bob, QStringLiteral("presence available")));
        QTRY_COMPARE_WITH_TIMEOUT(statesOfBob(states), (QList<qint32>{MSTATE_AWAY, MSTATE_ONLINE}), networkTimeoutMs);
    }

    void ownStatusIsFollowed()
    {
        QSignalSpy local(m_client.get(), &MessengerClient::OnLocalStateChangeResult);
        // Status primitives: 5 is away, 2 available, 1 offline. Waiting after each one lets its
        // signal arrive before the next change, which the count of three below depends on.
        setOwnStatus(5);
        QTRY_COMPARE_WITH_TIMEOUT(m_client->localState(), qint32(MSTATE_AWAY), networkTimeoutMs);
        setOwnStatus(2);
        QTRY_COMPARE_WITH_TIMEOUT(m_client->localState(), qint32(MSTATE_ONLINE), networkTimeoutMs);
        setOwnStatus(1);
        QTRY_COMPARE_WITH_TIMEOUT(m_client->localState(), qint32(MSTATE_OFFLINE), networkTimeoutMs);
        QCOMPARE(local.count(), 3);
        QCOMPARE(local.at(0).at(0).toInt(), int(MSTATE_AWAY));
        QCOMPARE(local.at(1).at(0).toInt(), int(MSTATE_ONLINE));
        QCOMPARE(local.at(2).at(0).toInt(), int(MSTATE_OFFLINE));

        // Signed in again for what follows: Bob's state comes with the account's
        // sign-on, known and not a change; his next change is one.
        QSignalSpy states(m_client.get(), &MessengerClient::OnUserStateChanged);
        QSignalSpy known(m_client.get(), &MessengerClient::OnContactsKnown);
        setOwnStatus(2);
        QTRY_COMPARE_WITH_TIMEOUT(m_client->localState(), qint32(MSTATE_ONLINE), networkTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(knownStatesOfBob(known), QList<qint32>{MSTATE_ONLINE}, networkTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!m_client->isSigningOn(), networkTimeoutMs);
        QVERIFY(m_world->command(m_bob, QStringLiteral("presence away")));
        QTRY_COMPARE_WITH_TIMEOUT(statesOfBob(states), QList<qint32>{MSTATE_AWAY}, networkTimeoutMs);
        QVERIFY(m_world->command(m_bob, QStringLiteral("presence available")));
        QTRY_COMPARE_WITH_TIMEOUT(statesOfBob(states), (QList<qint32>{MSTATE_AWAY, MSTATE_ONLINE}), networkTimeoutMs);
        // Bob's two changes after the sign-on did not make him known a second time.
        QCOMPARE(knownStatesOfBob(known), QList<qint32>{MSTATE_ONLINE});
    }

    void openInstantMessageWindowCreatesTheConversation()
    {
        QSignalSpy presented(m_client.get(), &PurpleMessengerClient::conversationPresented);
        const QString dave = QStringLiteral("dave@localhost");
        // Makes sure that finding dave among the names later is the result of the call below and
        // not of an earlier conversation.
        QVERIFY(!conversationNames(m_world->purple()).contains(dave));
        m_client->openInstantMessageWindow(dave);
        m_client->openInstantMessageWindow(bob);
        QTRY_COMPARE_WITH_TIMEOUT(presented.count(), 2, networkTimeoutMs);
        const QStringList names = conversationNames(m_world->purple());
        QVERIFY2(names.contains(dave) && names.contains(bob), qPrintable(names.join(QLatin1Char(','))));
    }

    void clientQuittingAndComingBackIsFollowed()
    {
        QSignalSpy local(m_client.get(), &MessengerClient::OnLocalStateChangeResult);
        // Only Finch stops; the server and Bob go on running, so the restarted Finch finds him
        // online.
        QVERIFY2(m_world->stopFinch(), qPrintable(m_world->error()));
        QTRY_VERIFY_WITH_TIMEOUT(!m_client->isClientPresent(), networkTimeoutMs);
        QCOMPARE(m_client->localState(), qint32(MSTATE_OFFLINE));
        QCOMPARE(local.count(), 1);
        QCOMPARE(local.at(0).at(0).toInt(), int(MSTATE_OFFLINE));
        QVERIFY_EXCEPTION_THROWN(m_client->openInstantMessageWindow(bob), ProgramError);

        QSignalSpy states(m_client.get(), &MessengerClient::OnUserStateChanged);
        QSignalSpy known(m_client.get(), &MessengerClient::OnContactsKnown);
        QVERIFY2(m_world->startFinch(), qPrintable(m_world->error()));
        QTRY_COMPARE_WITH_TIMEOUT(m_client->localState(), qint32(MSTATE_ONLINE), networkTimeoutMs);
        QCOMPARE(local.last().at(0).toInt(), int(MSTATE_ONLINE));
        // Bob, online all along, is known again with the new process, not announced.
        QTRY_COMPARE_WITH_TIMEOUT(knownStatesOfBob(known), QList<qint32>{MSTATE_ONLINE}, networkTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!m_client->isSigningOn(), networkTimeoutMs);
        // Checked once sign-on is over, so that a change reported late in that phase would still
        // be caught.
        QCOMPARE(statesOfBob(states), QList<qint32>());

        // Events of the new process arrive as before.
        QSignalSpy texts(m_client.get(), &MessengerClient::OnTextReceived);
        QVERIFY(m_world->command(m_bob, QStringLiteral("message alice@localhost welcome back")));
        QTRY_COMPARE_WITH_TIMEOUT(texts.count(), 1, networkTimeoutMs);
        QCOMPARE(contactAt(texts, 0).friendlyName, QStringLiteral("Bobby"));
        QCOMPARE(texts.at(0).at(2).toString(), QStringLiteral("welcome back"));
    }
};

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestPurpleClient)
#include "TestPurpleClient.moc"
