// The notification source's rules with the real message road and speaker, and the
// bus monitor on a private session bus with notify-send as the peer.
#include "NotificationBus.h"
#include "TestDoubles.h"

#include "contacts/BuddyList.h"
#include "contacts/BuddyListContext.h"
#include "core/SpeakingState.h"
#include "logging/ConversationLog.h"
#include "logging/DebugLog.h"
#include "messenger/MessengerEvents.h"
#include "messenger/NotificationMonitor.h"
#include "messenger/NotificationSource.h"
#include "messenger/NotificationThinning.h"
#include "messenger/SpokenMessageRoad.h"
#include "platform/RecordingMessageBoxes.h"
#include "speech/Abbreviations.h"
#include "speech/Speaker.h"
#include "speech/SpeechEngine.h"
#include "speech/SpokenHistory.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace parlavox;

namespace {

// The rest of the program as the events and the speaker see it.
struct Window : doubles::MessengerHost, doubles::SpeakerWindow
{
    MessengerOptions m_options;
};

QStringList logLinesIn(const QString& dataFolder)
{
    QFile file(dataFolder + QStringLiteral("/DebugLogs/20240305.log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (QString& line : lines)
        line = line.mid(20);
    return lines;
}

// A monitor on the bus of DBUS_SESSION_BUS_ADDRESS with what it reports, logging into a folder of its own.
struct MonitorFixture
{
    QTemporaryDir dir;
    DebugLog log{dir.path(), [] { return QDateTime(QDate(2024, 3, 5), QTime(10, 0)); }};
    NotificationMonitor monitor{log};
    QList<DesktopNotification> seen;
    QList<QPair<DesktopNotification, qint64>> bursts;

    MonitorFixture()
    {
        QDir(dir.path()).mkpath(QStringLiteral("DebugLogs"));
        QObject::connect(&monitor, &NotificationMonitor::notificationSeen,
                         [this](const DesktopNotification& n) { seen.append(n); });
        QObject::connect(&monitor, &NotificationMonitor::burstThinned,
                         [this](const DesktopNotification& sender, qint64 dropped) { bursts.append({sender, dropped}); });
    }
    qsizetype seenOf(const QString& appName) const
    {
        return std::count_if(seen.begin(), seen.end(), [&](const DesktopNotification& n) { return n.appName == appName; });
    }
    QStringList logLines() const { return logLinesIn(dir.path()); }
};

struct Fixture
{
    QTemporaryDir dir;
    DebugLog log{dir.path(), [] { return QDateTime(QDate(2024, 3, 5), QTime(10, 0)); }};
    Window window;
    doubles::Context context{[](int n) { return QStringLiteral("T%1").arg(n); }, &window.m_options};
    RecordingMessageBoxes boxes;
    BuddyList buddies{context, boxes};
    SpeakingState speaking; // signed out of the client
    doubles::RecordingEngine engine;
    SpokenHistory history;
    Abbreviations abbreviations;
    ConversationLog conversations{dir.path(), log};
    Speaker speaker{&engine, history,        speaking, window, conversations,
                    log,     [](int n) { return QStringLiteral("T%1").arg(n); }};
    SpokenMessageRoad road{abbreviations, log, [](const char*, const std::function<void()>& body) { body(); }};
    MessengerEvents events{window, road, buddies, speaking, log, [](int n) { return QStringLiteral("T%1").arg(n); }};
    NotificationSource source{events, buddies, log, [](const char*, const std::function<void()>& body) { body(); }};

    // The conversation log's lines of the day.
    QStringList conversation() const
    {
        return doubles::logMessages(dir.path() + QStringLiteral("/Conversations/20240305.log"));
    }

    Fixture()
    {
        QDir(dir.path()).mkpath(QStringLiteral("DebugLogs"));
        QDir(dir.path()).mkpath(QStringLiteral("Conversations"));
        road.setSpeaker(&speaker);
        speaker.setOptions(doubles::twoVoices());
        speaking.saveConversations = true;
        MessengerOptions& o = window.m_options;
        o.introduceUser = true;
        o.says = QStringLiteral("says");
        o.speakNotifications = true;
        o.notificationApps = QStringLiteral("Signal;Element;Telegram Desktop");
        events.setOptions(o);
    }

    void notify(const QString& app, const QString& summary, const QString& body, bool replaces = false,
                const QString& gtkId = {})
    {
        DesktopNotification n;
        n.appName = gtkId.isEmpty() ? app : QString();
        n.appId = gtkId.isEmpty() ? QString() : app;
        n.summary = summary;
        n.body = body;
        n.replaces = replaces;
        n.gtkId = gtkId;
        events.setOptions(window.m_options); // as the window pushes them
        source.take(n);
        source.handleWaiting();
    }

    QStringList logLines() const { return logLinesIn(dir.path()); }
};

} // namespace

class TestNotificationSource : public QObject
{
    Q_OBJECT

private slots:
    void listedApplication_data();
    void listedApplication();
    void senderKey_data();
    void senderKey();
    void bodyText_data();
    void bodyText();

    void spokenAsMessage();
    void ownNameGenderAndIgnore();
    void replacements();
    void longBody();
    void flood();
    void senderLimit();
    void switchedOff();

    void thinning_data();
    void thinning();
    void retryDelays_data();
    void retryDelays();
    void thinnedBurstLogged_data();
    void thinnedBurstLogged();

    void monitorOnPrivateBus();
    void noSessionBus();
    void burstThinnedAtTheMonitor();
    void openedAgainWhenTheBusCloses();
};

void TestNotificationSource::listedApplication_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("expected");
    // Stands for a missing name or id in the rows, and for the result when no listed program fits.
    const QString none;
    QTest::newRow("name") << "Signal" << none << "Signal";
    QTest::newRow("name in other case") << "SIGNAL" << none << "Signal";
    QTest::newRow("name with blanks") << "telegram desktop" << none << "Telegram Desktop";
    // The part after the last dot is compared: "org.signal.Signal" gives "Signal". By the same
    // rule "org.element.Client" below gives "Client", which is not listed.
    QTest::newRow("last part of the id") << none << "org.signal.Signal" << "Signal";
    QTest::newRow("desktop entry beside another name") << "signal-desktop" << "org.signal.Signal" << "Signal";
    QTest::newRow("part of a name is no match") << "Signals" << none << none;
    QTest::newRow("middle of an id is no match") << none << "org.element.Client" << none;
    QTest::newRow("unlisted") << "Gimp" << "org.gimp.GIMP" << none;
    QTest::newRow("empty") << none << none << none;
}

void TestNotificationSource::listedApplication()
{
    QFETCH(QString, name);
    QFETCH(QString, id);
    QFETCH(QString, expected);
    // The list is untidy on purpose: blanks around "Signal", an entry of one blank and a closing
    // semicolon must not disturb the search. The result has the list's spelling, so "SIGNAL" comes
    // back as "Signal".
    QCOMPARE(NotificationSource::listedApplication(name, id, QStringLiteral(" Signal ; ;Element;Telegram Desktop;")),
             expected);
}

void TestNotificationSource::senderKey_data()
{
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "Anna Berg" << "Signal:Anna Berg";
    // Parentheses are taken out and their content stays, because the tray menu reads the address
    // from the last pair in its line. An inner pair would cut the key short.
    QTest::newRow("parentheses") << "Anna (work)" << "Signal:Anna work";
    QTest::newRow("line breaks") << "Anna\r\nBerg" << "Signal:AnnaBerg";
}

void TestNotificationSource::senderKey()
{
    QFETCH(QString, summary);
    QFETCH(QString, expected);
    const QString key = NotificationSource::senderKey(QStringLiteral("Signal"), summary);
    QCOMPARE(key, expected);
    QVERIFY(NotificationSource::isSenderKey(key));
    // The tray menu finds the address in a line's last parentheses: it must not be cut short.
    QCOMPARE(BuddyList::GetEmailFromString(QStringLiteral("Anna (") + key + QLatin1Char(')')), key);
    // A colon alone does not make a sender key: this address has one and must still count as an
    // ordinary contact.
    QVERIFY(!NotificationSource::isSenderKey(QStringLiteral("anna@example.org/home:1")));
}

void TestNotificationSource::bodyText_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("expected");
    QTest::newRow("markup and entity") << "<b>bold</b> &amp; plain" << "bold & plain";
    // A link loses its tags and keeps its text, while an image has no text and leaves nothing.
    QTest::newRow("link and image") << "see <a href=\"https://x.org\">this</a><img src=\"a.png\"/>" << "see this";
    QTest::newRow("lone signs stay") << "1 < 2 & 3 > 2" << "1 < 2 & 3 > 2";
    // The literal is split because a hex escape takes in all hex digits that follow: "\x01b" would
    // be one character, not \x01 and "b". Of the colour sequence just the escape character goes,
    // so "[31m" stays.
    QTest::newRow("control characters") << QString("a\x01" "b\x1b[31mc\x7f") << "ab[31mc";
    QTest::newRow("line break") << "one\ntwo" << "one\r\ntwo";
    // fromUtf8 has already put a replacement character in place of the broken byte, and bodyText
    // must leave that character alone.
    QTest::newRow("invalid UTF-8 as it arrives") << QString::fromUtf8("caf\xc3 ok") << QString::fromUtf8("caf\xc3 ok");
}

void TestNotificationSource::bodyText()
{
    QFETCH(QString, body);
    QFETCH(QString, expected);
    QCOMPARE(NotificationSource::bodyText(body), expected);
}

void TestNotificationSource::spokenAsMessage()
{
    Fixture f;
    f.notify(QStringLiteral("Signal"), QStringLiteral("Anna Berg"), QStringLiteral("<i>see</i> you"));
    f.notify(QStringLiteral("Gimp"), QStringLiteral("Export"), QStringLiteral("done"));
    f.notify(QStringLiteral("org.signal.Signal"), QString(), QStringLiteral("from GNOME"), false,
             QStringLiteral("n1"));
    // Signed out of the client and spoken all the same; an empty summary is the program's name.
    QCOMPARE(f.engine.texts, QStringList({"Anna Berg says see you", "Signal says from GNOME"}));
    QCOMPARE(f.conversation(), f.engine.texts);
    // Added silently as contacts whose state is not known.
    QCOMPARE(f.buddies.BuddyCount(), 2);
    QCOMPARE(f.buddies.record(1).Email, QStringLiteral("Signal:Anna Berg"));
    QCOMPARE(f.buddies.record(1).FriendlyName, QStringLiteral("Anna Berg"));
    QCOMPARE(f.buddies.record(1).State, QStringLiteral("9"));
    QCOMPARE(f.buddies.record(2).Email, QStringLiteral("Signal:Signal"));
}

void TestNotificationSource::ownNameGenderAndIgnore()
{
    Fixture f;
    f.window.m_options.useMyNames = true;
    f.buddies.setRecords({{"Element:Bob Jones", "Bob Jones", "Bobby", "F", "False", "9", "True"},
                          {"Element:Spam Bot", "Spam Bot", "", "?", "True", "9", ""}});
    f.notify(QStringLiteral("Element"), QStringLiteral("Bob Jones"), QStringLiteral("hi"));
    f.notify(QStringLiteral("Element"), QStringLiteral("Spam Bot"), QStringLiteral("buy"));
    f.notify(QStringLiteral("Element"), QStringLiteral("Bob Jones"), QStringLiteral("/talk hey"));
    QCOMPARE(f.engine.texts, QStringList({"Bobby says hi", "Bobby says  hey"}));
    QCOMPARE(f.engine.voiceOfText, QList<int>({1, 1})); // both with the female voice
}

void TestNotificationSource::replacements()
{
    Fixture f;
    const QString signal = QStringLiteral("Signal");
    f.notify(signal, QStringLiteral("Anna"), QStringLiteral("typing"));
    f.notify(signal, QStringLiteral("Anna"), QStringLiteral("typing"), true);      // same text: not spoken
    f.notify(signal, QStringLiteral("Anna"), QStringLiteral("typing"));            // a new one: spoken
    f.notify(signal, QStringLiteral("Anna"), QStringLiteral("two messages"), true); // changed: spoken
    f.notify(signal, QStringLiteral("Anna"), QStringLiteral("gtk"), false, QStringLiteral("7"));
    f.notify(signal, QStringLiteral("Anna"), QStringLiteral("gtk"), false, QStringLiteral("7")); // same id and text
    f.notify(signal, QStringLiteral("Anna"), QStringLiteral("gtk"), false, QStringLiteral("8")); // a new id
    QCOMPARE(f.engine.texts, QStringList({"Anna says typing", "Anna says typing", "Anna says two messages",
                                             "Anna says gtk", "Anna says gtk"}));
    QVERIFY(f.logLines().contains(QStringLiteral("Notifications Replaces one with the same text, not spoken")));
}

void TestNotificationSource::longBody()
{
    Fixture f;
    const QString body = QString(5000, QLatin1Char('a')) + QStringLiteral(" end");
    f.notify(QStringLiteral("Signal"), QStringLiteral("Anna"), body);
    QCOMPARE(f.engine.texts.size(), 1);
    QCOMPARE(f.engine.texts[0], QStringLiteral("Anna says ") + body.left(NotificationSource::kSpokenLength));
    QCOMPARE(f.window.lines.last(), f.engine.texts[0]);
    QCOMPARE(f.conversation(), QStringList(QStringLiteral("Anna says ") + body));
}

void TestNotificationSource::flood()
{
    Fixture f;
    for (int i = 0; i < 5000; ++i) {
        DesktopNotification n;
        n.appName = QStringLiteral("Signal");
        n.summary = QStringLiteral("Anna");
        n.body = QString::number(i);
        f.source.take(n);
    }
    QCOMPARE(f.source.waiting(), NotificationSource::kQueueLimit);
    // The event loop handles a batch per pass.
    QTRY_COMPARE(f.source.waiting(), 0);
    QCOMPARE(f.engine.texts.size(), NotificationSource::kQueueLimit);
    QCOMPARE(f.engine.texts.last(), QStringLiteral("Anna says %1").arg(NotificationSource::kQueueLimit - 1));
    QVERIFY(f.logLines().contains(QStringLiteral("Notifications Notifications dropped, too many at once: %1")
                                      .arg(5000 - NotificationSource::kQueueLimit)));
}

void TestNotificationSource::senderLimit()
{
    Fixture f;
    QList<BuddyRecord> records{{"ann@example.org", "Ann", "", "?", "", "10", ""}};
    for (int i = 0; i < NotificationSource::kMaxSenders; ++i)
        records.append({QStringLiteral("Signal:Sender %1").arg(i), QStringLiteral("Sender %1").arg(i), "", "?", "",
                        "9", ""});
    f.buddies.setRecords(records);
    f.notify(QStringLiteral("Element"), QStringLiteral("Newcomer"), QStringLiteral("hello"));
    QCOMPARE(f.engine.texts, QStringList(QStringLiteral("Newcomer says hello")));
    QCOMPARE(f.buddies.BuddyCount(), NotificationSource::kMaxSenders + 1);
    QCOMPARE(f.buddies.find(QStringLiteral("Element:Newcomer")), 0);
}

void TestNotificationSource::switchedOff()
{
    Fixture f;
    f.window.m_options.speakNotifications = false;
    f.notify(QStringLiteral("Signal"), QStringLiteral("Anna"), QStringLiteral("hi"));
    QVERIFY(f.engine.texts.isEmpty());
    QCOMPARE(f.buddies.BuddyCount(), 0);
}

void TestNotificationSource::thinning_data()
{
    QTest::addColumn<QString>("events");   // "time:application|..."
    QTest::addColumn<QString>("admitted"); // one 1 (let through) or 0 (dropped) per event
    QTest::addColumn<qint64>("sweepAt");
    QTest::addColumn<QStringList>("bursts"); // "application=dropped", sorted
    QTest::addColumn<int>("kept");           // applications still told apart after the sweep
    QTest::newRow("five go on, the rest wait") << "0:a|0:a|0:a|0:a|0:a|0:a|0:a" << "1111100" << qint64(999)
                                               << QStringList() << 1;
    QTest::newRow("a burst ends a second after its last drop")
        << "0:a|0:a|0:a|0:a|0:a|0:a|0:a" << "1111100" << qint64(1000) << QStringList{"a=2"} << 0;
    QTest::newRow("any second, not seconds of the clock")
        << "0:a|100:a|200:a|300:a|400:a|999:a|1000:a|1099:a|1100:a" << "111110101" << qint64(2099)
        << QStringList{"a=2"} << 1;
    QTest::newRow("each application apart") << "0:a|0:a|0:a|0:a|0:a|0:b|0:b|0:b|0:b|0:b|0:a|0:b"
                                            << "111111111100" << qint64(1000) << QStringList{"a=1", "b=1"} << 0;
    QTest::newRow("case and blanks name the same one") << "0:signal|0: signal|0:SIGNAL |0:sIgnal|0:Signal|0:signal"
                                                       << "111110" << qint64(1000) << QStringList{"Signal=1"} << 0;
    QTest::newRow("a burst goes on while drops go on")
        << "0:a|0:a|0:a|0:a|0:a|0:a|500:a|900:a" << "11111000" << qint64(1500) << QStringList() << 1;
    QTest::newRow("no burst, nothing to say") << "0:a|10:b" << "11" << qint64(1010) << QStringList() << 0;
}

void TestNotificationSource::thinning()
{
    QFETCH(QString, events);
    QFETCH(QString, admitted);
    QFETCH(qint64, sweepAt);
    QFETCH(QStringList, bursts);
    QFETCH(int, kept);
    NotificationThinning thinning;
    QString got;
    for (const QString& event : events.split(QLatin1Char('|'))) {
        const QString application = event.section(QLatin1Char(':'), 1);
        const QByteArray key = NotificationThinning::key(application.toUtf8().constData());
        const bool through = thinning.admit(key, event.section(QLatin1Char(':'), 0, 0).toLongLong());
        if (through)
            thinning.name(key, application.trimmed(), QString());
        got += through ? QLatin1Char('1') : QLatin1Char('0');
    }
    QCOMPARE(got, admitted);
    QStringList ended;
    for (const NotificationThinning::Burst& burst : thinning.endedBursts(sweepAt))
        ended.append(burst.appName + QLatin1Char('=') + QString::number(burst.dropped));
    ended.sort();
    QCOMPARE(ended, bursts);
    QCOMPARE(thinning.applicationsKept(), kept);
    // Each burst is said once.
    QVERIFY(thinning.endedBursts(sweepAt).empty());
}

void TestNotificationSource::retryDelays_data()
{
    QTest::addColumn<int>("attempt");
    QTest::addColumn<int>("seconds");
    const QList<QPair<int, int>> delays{{0, 1}, {1, 2}, {2, 4}, {3, 8}, {4, 16}, {5, 32}, {6, 60}, {7, 60}, {1000, 60}};
    for (const auto& [attempt, seconds] : delays)
        QTest::addRow("attempt %d", attempt) << attempt << seconds;
}

void TestNotificationSource::retryDelays()
{
    QFETCH(int, attempt);
    QFETCH(int, seconds);
    QCOMPARE(NotificationMonitor::retryDelaySeconds(attempt), seconds);
}

void TestNotificationSource::thinnedBurstLogged_data()
{
    QTest::addColumn<QString>("appName");
    QTest::addColumn<QString>("appId");
    QTest::addColumn<QString>("expected"); // empty: nothing logged
    QTest::newRow("listed by name") << "signal" << "" << "Notifications of Signal dropped, too many at once: 1995";
    QTest::newRow("listed by its id") << "signal-desktop" << "org.signal.Signal"
                                      << "Notifications of Signal dropped, too many at once: 1995";
    QTest::newRow("not listed") << "Gimp" << "" << "";
    QTest::newRow("beyond the ones told apart") << "" << "" << "Notifications dropped, too many at once: 1995";
}

void TestNotificationSource::thinnedBurstLogged()
{
    QFETCH(QString, appName);
    QFETCH(QString, appId);
    QFETCH(QString, expected);
    Fixture f;
    DesktopNotification sender;
    sender.appName = appName;
    sender.appId = appId;
    f.source.thinned(sender, 1995);
    const QStringList lines = f.logLines().filter(QStringLiteral("dropped"));
    QCOMPARE(lines, expected.isEmpty() ? QStringList() : QStringList(QStringLiteral("Notifications ") + expected));
    // Switched off, nothing is said of any program.
    f.window.m_options.speakNotifications = false;
    f.events.setOptions(f.window.m_options); // as the window pushes them
    f.source.thinned(sender, 7);
    QCOMPARE(f.logLines().filter(QStringLiteral("dropped")), lines);
}

void TestNotificationSource::monitorOnPrivateBus()
{
    test::NotificationBus bus;
    QVERIFY(bus.start());
    // Must be set before the monitor starts, so that it joins the private bus and not the
    // desktop's own.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("DebugLogs"));
    DebugLog log(dir.path());
    NotificationMonitor monitor(log);
    QList<DesktopNotification> seen;
    connect(&monitor, &NotificationMonitor::notificationSeen, this,
            [&](const DesktopNotification& n) { seen.append(n); });
    QVERIFY(monitor.start());
    // The -a value arrives as the application name and the desktop-entry hint as its id.
    QCOMPARE(bus.notifySend({"-a", "Element", "-h", "string:desktop-entry:im.riot.Riot", "Bob Jones",
                             "<b>bold</b> &amp; plain"}),
             0);
    QCOMPARE(bus.notifySend({"-a", "Signal", "Anna Berg", "two"}), 0);
    // notify-send has ended by now, but the signals reach `seen` through the event loop, which
    // this macro keeps running while it waits.
    QTRY_COMPARE(seen.size(), 2);
    QCOMPARE(seen[0].appName, QStringLiteral("Element"));
    QCOMPARE(seen[0].appId, QStringLiteral("im.riot.Riot"));
    QCOMPARE(seen[0].summary, QStringLiteral("Bob Jones"));
    // The monitor passes the body on with its markup; turning it into plain text is left to
    // NotificationSource::bodyText.
    QCOMPARE(seen[0].body, QStringLiteral("<b>bold</b> &amp; plain"));
    QVERIFY(!seen[0].replaces);
    QCOMPARE(seen[1].summary, QStringLiteral("Anna Berg"));
    // The server got and answered both; the monitor, still on the bus, never answered.
    QCOMPARE(bus.received(), QStringList({"Bob Jones", "Anna Berg"}));
    QVERIFY(monitor.isRunning());
    monitor.stop();
    // After stop the server still receives the third notification, while `seen` stays at two.
    QCOMPARE(bus.notifySend({"-a", "Signal", "Anna Berg", "three"}), 0);
    QCOMPARE(bus.received().size(), 3);
    QCOMPARE(seen.size(), 2);
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

void TestNotificationSource::noSessionBus()
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("DebugLogs"));
    // Kept so that the real folder can be put back after the two attempts. Session bus lookup can
    // fall back to a socket in this folder when the address variable is unset, so both have to be
    // changed.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", dir.path().toUtf8()); // no bus socket there
    DebugLog log(dir.path(), [] { return QDateTime(QDate(2024, 3, 5), QTime(10, 0)); });
    NotificationMonitor monitor(log);
    QVERIFY(!monitor.start());
    // The second attempt fails like the first but must not log again; the count of 1 at the end
    // checks that.
    QVERIFY(!monitor.start());
    qputenv("XDG_RUNTIME_DIR", runtime);
    QFile file(dir.path() + QStringLiteral("/DebugLogs/20240305.log"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QCOMPARE(text.count(QStringLiteral("Desktop notifications are not spoken: there is no session bus")), 1);
}

void TestNotificationSource::burstThinnedAtTheMonitor()
{
    test::NotificationBus bus;
    QVERIFY(bus.start());
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    MonitorFixture f;
    QVERIFY(f.monitor.start());
    QElapsedTimer sending;
    sending.start();
    constexpr int burst = 2000;
    bus.sendBurst(QStringLiteral("Signal"), QStringLiteral("Anna Berg"), burst);
    // Another program's notification, sent while the burst is read, goes through.
    QCOMPARE(bus.notifySend({"-a", "Element", "Bob Jones", "are you there?"}), 0);
    QTRY_COMPARE(f.seenOf(QStringLiteral("Element")), 1);
    // The burst is counted once, a second after its last drop.
    QTRY_COMPARE(f.bursts.size(), 1);
    const qint64 seconds = sending.elapsed() / 1000 + 1;
    QCOMPARE(f.bursts[0].first.appName, QStringLiteral("Signal"));
    const qsizetype through = f.seenOf(QStringLiteral("Signal"));
    QVERIFY(through >= NotificationThinning::kPerSecond);
    QVERIFY2(through <= NotificationThinning::kPerSecond * seconds,
             qPrintable(QStringLiteral("%1 in %2 s").arg(through).arg(seconds)));
    QCOMPARE(through + f.bursts[0].second, qint64(burst));
    // The desktop's server still got every one of them.
    QTRY_COMPARE(bus.received().size(), burst + 1);
    QCOMPARE(f.bursts.size(), 1);
    QVERIFY(f.monitor.isConnected());
    f.monitor.stop();
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

void TestNotificationSource::openedAgainWhenTheBusCloses()
{
    QTemporaryDir busFolder;
    test::NotificationBus bus;
    QVERIFY(bus.startAt(busFolder.filePath(QStringLiteral("bus"))));
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    MonitorFixture f;
    QVERIFY(f.monitor.start());
    QCOMPARE(bus.notifySend({"-a", "Signal", "Anna Berg", "one"}), 0);
    QTRY_COMPARE(f.seen.size(), 1);

    // The bus ends and comes back at once: the connection is opened again after a second,
    // then after two when it closes again.
    for (int seconds : {1, 2}) {
        bus.endBus();
        QTRY_VERIFY(!f.monitor.isConnected());
        QElapsedTimer closed;
        closed.start();
        QVERIFY(f.monitor.isRunning());
        QVERIFY(bus.startBusAgain());
        QTRY_VERIFY_WITH_TIMEOUT(f.monitor.isConnected(), 15000);
        QVERIFY2(closed.elapsed() >= seconds * 1000 - 100, qPrintable(QString::number(closed.elapsed())));
        const qsizetype before = f.seen.size();
        QCOMPARE(bus.notifySend({"-a", "Signal", "Anna Berg", QString::number(seconds)}), 0);
        QTRY_COMPARE(f.seen.size(), before + 1);
        QCOMPARE(f.seen.last().body, QString::number(seconds));
    }
    // Each close is said once, with the wait that follows it.
    const QStringList lines = f.logLines();
    QCOMPARE(lines.filter(QStringLiteral("closed the connection")),
             QStringList({"Notifications The session bus closed the connection; opening it again in 1 s",
                          "Notifications The session bus closed the connection; opening it again in 2 s"}));
    QCOMPARE(lines.filter(QStringLiteral("Listening to desktop notifications")).size(), 3);
    QVERIFY(lines.filter(QStringLiteral("not spoken")).isEmpty());
    f.monitor.stop();
    QVERIFY(!f.monitor.isRunning());
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

QTEST_GUILESS_MAIN(TestNotificationSource)
#include "TestNotificationSource.moc"
