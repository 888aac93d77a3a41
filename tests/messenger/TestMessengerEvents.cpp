#include "TestDoubles.h"
#include "contacts/BuddyList.h"
#include "contacts/BuddyListContext.h"
#include "core/SpeakingState.h"
#include "logging/DebugLog.h"
#include "messenger/MessengerEvents.h"
#include "messenger/StateTable.h"
#include "platform/RecordingMessageBoxes.h"
#include "speech/Abbreviations.h"
#include "speech/TextNormalisation.h"

#include <QtTest>

using namespace parlavox;

namespace {

// The path is joined to the source folder at compile time, so the test reads the language file in
// the source tree whatever folder it is started from.
const QString kEnglishFile = QStringLiteral(PARLAVOX_SOURCE_DIR "/data/OrgLanguages/English.Txt");

// Language texts: "T<n>", or the lines of the English source file.
class Texts
{
public:
    QString text(int number) const
    {
        if (m_english.isEmpty())
            return QStringLiteral("T%1").arg(number);
        return m_english.value(number - 1);
    }
    // May be called after the Fixture is built, because the callbacks given to the context and the
    // handlers look the text up at the moment of use. A failed QVERIFY leaves only this method:
    // the test is marked as failed but its caller carries on.
    void useEnglish()
    {
        QFile file(kEnglishFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Splitting at the line feed and then dropping carriage returns works for both kinds of
        // line ending. Blanks at the end of a line survive, and some texts need theirs.
        m_english = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        for (QString& line : m_english)
            line.remove(QLatin1Char('\r'));
    }

private:
    // Empty means the numbered T<n> texts are in use.
    QStringList m_english;
};

// Records what the handlers ask of the rest of the program and of the message road;
// text transformations are the real ones.
class FakeHost : public doubles::MessengerHost, public MessageRoad
{
public:
    // Keeps references only, so the abbreviations and the log must outlive the host. The inherited
    // pointer is set to the host's own recorder, which lets a test queue answers and read the
    // calls back through m_boxes.
    FakeHost(const Abbreviations& abbreviations, const DebugLog& log) : m_abbreviations(abbreviations), m_log(log)
    {
        boxes = &m_boxes;
    }
    // Stores one string per call with four fields divided by bars: text, mute overruled, voice,
    // repeat. Text "hi" in voice F gives "hi||F|", and a line with no voice or flags ends in
    // "|||". The four values are filled in by one arg() call, so a percent sign inside a message
    // is not taken for a place marker.
    void Speak(const QString& text, bool overruleMute, const QString& voice, bool isRepeat,
               const SpeakOptions& options) override
    {
        m_spoken << QStringLiteral("%1|%2|%3|%4")
                        .arg(text, overruleMute ? "mute overruled" : "", voice, isRepeat ? "repeat" : "");
        // These two parts are added only when the option is set. An expected value without them
        // therefore also proves that the handler left both options alone.
        if (options.whileSignedOut)
            m_spoken.last() += QStringLiteral("|signed out too");
        if (!options.conversationText.isEmpty())
            m_spoken.last() += QStringLiteral("|log ") + options.conversationText;
    }
    // The namespace must be written out: inside the class the plain name finds this one-argument
    // method and hides the free function. The conversion writes to the same debug log as the
    // handlers, so its lines turn up in the log comparisons.
    QString ConvertUserCapitals(const QString& text) override { return parlavox::ConvertUserCapitals(text, m_log); }
    void ReplaceEmoticons(QString& text) override { m_abbreviations.ReplaceEmoticons(text); }

    // Tests change this copy freely; Fixture::run() hands it to the handlers before the next
    // event.
    MessengerOptions m_options;
    QStringList m_spoken;
    RecordingMessageBoxes m_boxes;

private:
    const Abbreviations& m_abbreviations;
    const DebugLog& m_log;
};

// One fixture per test function row: a data folder with the debug log and an abbreviation list.
struct Fixture
{
    // Members are built in the order they are declared, and later ones take references to earlier
    // ones: the log needs the folder, the host needs the log and abbreviations, the events need
    // nearly all of them. Keep this order. The folder, declared first, is destroyed last and takes
    // its files with it.
    QTemporaryDir dir;
    Texts texts;
    // The clock is fixed at 5 March 2024, 10:00, which is why logLines() and clearLog() can name
    // the file 20240305.log outright.
    DebugLog log{dir.path(), [] { return QDateTime(QDate(2024, 3, 5), QTime(10, 0)); }};
    Abbreviations abbreviations;
    FakeHost host{abbreviations, log};
    // The contact list's context is given the address of the host's options, while the handlers
    // get theirs through setOptions() in run().
    doubles::Context context{[this](int n) { return texts.text(n); }, &host.m_options};
    // Kept apart from the host's recorder, so a box raised by the contact list cannot upset the
    // number of boxes counted in newerClient().
    RecordingMessageBoxes listBoxes;
    BuddyList buddies{context, listBoxes};
    SpeakingState speaking;
    // The host is passed twice because FakeHost implements both interfaces the handlers need, the
    // program around them and the message road.
    MessengerEvents events{host, host, buddies, speaking, log, [this](int n) { return texts.text(n); }};

    Fixture()
    {
        // Made before EmoticonRead() is handed the log, so that whatever is written there has a
        // folder to land in.
        QDir(dir.path()).mkpath(QStringLiteral("DebugLogs"));
        QFile list(Abbreviations::userFilePath(dir.path()));
        // The replacement for ":)" begins with a blank of its own. That is why the expected texts
        // show two blanks, as in "Chess  smile" from "Chess :)".
        if (list.open(QIODevice::WriteOnly))
            list.write(":)= smile\r\nbrb=be right back\r\n");
        // Closing flushes the buffered text to disk; without it EmoticonRead() could find an empty
        // file.
        list.close();
        abbreviations.EmoticonRead(dir.path(), log);
        MessengerOptions& o = host.m_options;
        o.notifyNewEmail = true;
        o.introduceUser = true;
        o.notifyUserState = true;
        o.says = QStringLiteral("says");
        // The blanks around this phrase are deliberate: stateTable() expects them to reach the
        // speech unchanged, while sayStateAgain() expects plain "is on" after the name.
        o.online = QStringLiteral(" is on ");
        o.offline = QStringLiteral("is off");
        o.away = QStringLiteral("is away");
        o.busy = QStringLiteral("is busy");
        // Makes the female voice the default, so a contact of gender "?" is spoken with voice F
        // unless a test changes it.
        context.female = true;
        speaking.online = true;
        // Drops anything logged during the setup, so tests can compare the log from its first
        // line.
        clearLog();
    }

    // The events with the options as the test set them last, as the window pushes them.
    MessengerEvents& run()
    {
        events.setOptions(host.m_options);
        return events;
    }

    // The debug log's messages, without date and time.
    QStringList logLines() const
    {
        // A missing file gives an empty list, the same result as an empty log.
        QFile file(dir.path() + QStringLiteral("/DebugLogs/20240305.log"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // Only CR and LF together end an entry, so a message with a lone CR stays in one piece. A
        // message that holds the pair itself is cut into several entries, which mailNotice() has
        // to allow for.
        QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // The first 20 characters of an entry are the date and time.
        for (QString& line : lines)
            line = line.mid(20);
        return lines;
    }
    // Emptied rather than deleted: the log looks for a file moved away once a second, and this clock stands still.
    void clearLog() { QFile(dir.path() + QStringLiteral("/DebugLogs/20240305.log")).resize(0); }

    // Appends one contact by writing the whole table back. The defaults describe a contact of
    // unknown gender who is not ignored and whose stored state is "10", the code for online in
    // stateTable_data(). Contacts are read back by positions that start at 1, in the order they
    // were added.
    void addContact(const QString& email, const QString& name, const QString& myName = {},
                    const QString& gender = QStringLiteral("?"), const QString& ignore = {},
                    const QString& state = QStringLiteral("10"))
    {
        QList<BuddyRecord> records = buddies.records();
        // The last field becomes "True" only when an own name is given, matching the record that
        // contactsKnownAreRecordedSilently() expects.
        records.append(
            {email, name, myName, gender, ignore, state, myName.isEmpty() ? QString() : QStringLiteral("True")});
        buddies.setRecords(records);
    }
};

// The default address is the one most tests also give to addContact(), so the event meets an
// existing record. Leave addContact() out and the same event comes from a sender not in the table.
MessengerContact contact(const QString& name, const QString& email = QStringLiteral("ann@x.org"),
                         qint32 state = MSTATE_ONLINE)
{
    return {name, email, state};
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data is not a
// test itself: it supplies the rows for the slot of the same name, which then runs once per row.
class TestMessengerEvents : public QObject
{
    Q_OBJECT

private slots:
    void stateTable_data();
    void stateTable();
    void unknownStateValue();
    void determineState_data();
    void determineState();
    void contactNotKept_data();
    void contactNotKept();
    void stateChangeNotSpoken_data();
    void stateChangeNotSpoken();
    void contactsKnownAreRecordedSilently();

    void senderName_data();
    void senderName();
    void messageRules_data();
    void messageRules();
    void messageLog();
    void voiceOfSender_data();
    void voiceOfSender();

    void mailNotice_data();
    void mailNotice();
    void mailNoticeInEnglish();

    void ownState();
    void ownStateSignInAndUpdateCheck();
    void invitations();
    void newerClient_data();
    void newerClient();
    void logOnlyEvents();

    void sayStateAgain();
};

// ---------------------------------------------------------------- contact states

void TestMessengerEvents::stateTable_data()
{
    // The raw state is what the client reports; the code is what goes into the contact table.
    // Online, for example, arrives as 2 and is stored as 10. The suffix starts with a bracket
    // because it closes the one opened before the address in the log line.
    QTest::addColumn<qint32>("state");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("phrase"); // the text after the name; empty: not spoken

    QTest::newRow("be right back") << 14 << ") MSTATE_BE_RIGHT_BACK" << 0 << "T52";
    // Idle borrows the away phrase from the options but keeps its own code, 1 against 12 for away,
    // so the two remain distinct in the table.
    QTest::newRow("idle uses the away phrase") << 18 << ") MSTATE_IDLE" << 1 << "is away";
    QTest::newRow("invisible") << 6 << ") MSTATE_INVISIBLE" << 2 << "T54";
    QTest::newRow("connecting") << 512 << ") MSTATE_LOCAL_CONNECTING_TO_SERVER" << 3 << "";
    QTest::newRow("disconnecting") << 1024 << ") MSTATE_LOCAL_DISCONNECTING_FROM_SERVER" << 4 << "";
    QTest::newRow("finding server") << 256 << ") MSTATE_LOCAL_FINDING_SERVER" << 5 << "";
    QTest::newRow("synchronizing") << 768 << ") MSTATE_LOCAL_SYNCHRONIZING_WITH_SERVER" << 6 << "";
    QTest::newRow("on the phone") << 50 << ") MSTATE_ON_THE_PHONE" << 7 << "T55";
    QTest::newRow("out to lunch") << 66 << ") MSTATE_OUT_TO_LUNCH" << 8 << "T58";
    QTest::newRow("unknown") << 0 << ") MSTATE_UNKNOWN" << 9 << "";
    // The phrase keeps its blanks, so the spoken line has two blanks after the name: " Ann Lee  is
    // on |||".
    QTest::newRow("online, the box as typed") << 2 << ") MSTATE_ONLINE" << 10 << " is on ";
    QTest::newRow("offline") << 1 << ") MSTATE_OFFLINE" << 11 << "is off";
    QTest::newRow("away") << 34 << ") MSTATE_AWAY" << 12 << "is away";
    QTest::newRow("busy") << 10 << ") MSTATE_BUSY" << 13 << "is busy";
    // Values are matched exactly, not as ranges or bits: 3 lies between known values and still
    // falls to the last row, as does a negative number.
    QTest::newRow("any other value") << 3 << ") MSTATE_IS_UNKNOWN" << 14 << "";
    QTest::newRow("negative value") << -5 << ") MSTATE_IS_UNKNOWN" << 14 << "";
}

void TestMessengerEvents::stateTable()
{
    QFETCH(qint32, state);
    QFETCH(QString, suffix);
    QFETCH(int, code);
    QFETCH(QString, phrase);

    // The table row is checked directly first, then the same row is checked again through the
    // handler's effect on the contact list, the speech and the log.
    const StateInfo& info = lookupState(state);
    QCOMPARE(QString::fromLatin1(info.logSuffix), suffix);
    QCOMPARE(info.storedCode, code);
    QCOMPARE(info.spoken, !phrase.isEmpty());

    Fixture f;
    // Zed takes position 1, so finding Ann at position 2 proves that an unknown contact is
    // appended and does not overwrite anyone.
    f.addContact(QStringLiteral("zed@x.org"), QStringLiteral("Zed"));
    f.run().OnUserStateChanged(contact(QStringLiteral("Ann Lee"), QStringLiteral("ann@x.org"), state));

    QCOMPARE(f.buddies.BuddyCount(), 2);
    const BuddyRecord& added = f.buddies.record(2);
    // A contact added by an event starts with no own name, gender "?" and no ignore mark; the
    // state is stored as the code in decimal text.
    QCOMPARE(added, (BuddyRecord{"ann@x.org", "Ann Lee", "", "?", "", QString::number(code), ""}));

    QStringList log{QStringLiteral("MessengerObject UserStateChanged"),
                    QStringLiteral("UserStateChanged Ann Lee (ann@x.org") + suffix};
    // A state without a phrase, such as connecting, is still recorded but leaves just the two log
    // lines above. The "NOT spoken" line seen in stateChangeNotSpoken() is not expected here.
    if (phrase.isEmpty()) {
        QCOMPARE(f.host.m_spoken, QStringList());
    } else {
        // The blank in front of the name comes from the capitals conversion, which puts one before
        // a capital: "Ann Lee" becomes " Ann Lee". State changes carry no voice and do not
        // overrule mute.
        QCOMPARE(f.host.m_spoken, QStringList{QStringLiteral(" Ann Lee ") + phrase + QStringLiteral("|||")});
        log << QStringLiteral("UserStateChanged Statemessage spoken")
            << QStringLiteral("ConvertUserCapitals String in: Ann Lee")
            << QStringLiteral("ConvertUserCapitals String out:  Ann Lee")
            << QStringLiteral("UserStateChanged Speaking change of  Ann Lee")
            << QStringLiteral("TextReceived Replace abbreviations from TXT file");
    }
    QCOMPARE(f.logLines(), log);
}

void TestMessengerEvents::unknownStateValue()
{
    // The phrase of the catch-all row is the fixed word, the one of MSTATE_UNKNOWN text 9.
    QCOMPARE(lookupState(99).phrase, StatePhrase::UnknownWord);
    // stateTable() expects neither of these two rows to be spoken, so their phrases can only be
    // checked on the table itself.
    QCOMPARE(lookupState(0).phrase, StatePhrase::LanguageText);
    QCOMPARE(lookupState(0).text, 9);
}

void TestMessengerEvents::determineState_data()
{
    // Signed in is true for the eight states a user can have while connected, invisible included.
    // The steps of connecting and disconnecting count as signed out.
    QTest::addColumn<qint32>("state");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("name");

    QTest::newRow("online") << 2 << true << "MSTATE_ONLINE";
    QTest::newRow("invisible") << 6 << true << "MSTATE_INVISIBLE";
    QTest::newRow("busy") << 10 << true << "MSTATE_BUSY";
    QTest::newRow("brb") << 14 << true << "MSTATE_BE_RIGHT_BACK";
    QTest::newRow("idle") << 18 << true << "MSTATE_IDLE";
    QTest::newRow("away") << 34 << true << "MSTATE_AWAY";
    QTest::newRow("phone") << 50 << true << "MSTATE_ON_THE_PHONE";
    QTest::newRow("lunch") << 66 << true << "MSTATE_OUT_TO_LUNCH";
    QTest::newRow("unknown") << 0 << false << "MSTATE_UNKNOWN";
    QTest::newRow("offline") << 1 << false << "MSTATE_OFFLINE";
    QTest::newRow("finding") << 256 << false << "MSTATE_LOCAL_FINDING_SERVER";
    QTest::newRow("connecting") << 512 << false << "MSTATE_LOCAL_CONNECTING_TO_SERVER";
    QTest::newRow("synchronizing") << 768 << false << "MSTATE_LOCAL_SYNCHRONIZING_WITH_SERVER";
    QTest::newRow("disconnecting") << 1024 << false << "MSTATE_LOCAL_DISCONNECTING_FROM_SERVER";
    // A value outside the list gets a log text of its own here, different from the
    // MSTATE_IS_UNKNOWN that lookupState() gives.
    QTest::newRow("other") << 7 << false << "MSTATE_ Out of context";
}

void TestMessengerEvents::determineState()
{
    QFETCH(qint32, state);
    QFETCH(bool, signedIn);
    QFETCH(QString, name);
    Fixture f;
    QCOMPARE(DetermineState(state, f.log), signedIn);
    QCOMPARE(f.logLines(), (QStringList{"DetermineState Checking userstate", "DetermineState " + name}));
}

void TestMessengerEvents::contactNotKept_data()
{
    // Two reasons for refusing a new contact: no room left, and an address that cannot be stored
    // on one line. The log shows the line break as a backslash and n, so the entry itself stays on
    // one line.
    QTest::addColumn<bool>("fullTable");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("logLine");
    QTest::newRow("full table") << true << "new@x.org"
                                << "UserStateChanged The contact table is full (32767 contacts), new contacts are "
                                   "not kept";
    QTest::newRow("line break in the address")
        << false << "e\nmail@b"
        << "UserStateChanged Not kept in the contact list, the address holds a line break: e\\nmail@b";
}

void TestMessengerEvents::contactNotKept()
{
    QFETCH(bool, fullTable);
    QFETCH(QString, email);
    QFETCH(QString, logLine);
    Fixture f;
    // The filler records share one address that differs from the sender's, so the sender is still
    // a new contact when the table is full.
    if (fullTable)
        f.buddies.setRecords(QList<BuddyRecord>(BuddyList::kMaxCount, BuddyRecord{"a@x", "A", "", "?", "", "10", ""}));
    const int before = f.buddies.BuddyCount();
    // The event is sent twice to tell the two notices apart: the full table is logged once, the
    // bad address on each event.
    for (int round = 0; round < 2; ++round)
        f.run().OnUserStateChanged(contact(QStringLiteral("Eve"), email, MSTATE_AWAY));
    // Not kept, but announced with the name the client gave.
    QCOMPARE(f.buddies.BuddyCount(), before);
    // Positions start at 1, so 0 means not found.
    QCOMPARE(f.buddies.find(email), 0);
    QCOMPARE(f.host.m_spoken, QStringList(2, QStringLiteral(" Eve is away|||")));
    QCOMPARE(f.logLines().count(logLine), fullTable ? 1 : 2);
}

void TestMessengerEvents::stateChangeNotSpoken_data()
{
    QTest::addColumn<bool>("ignored");
    QTest::addColumn<bool>("notify");
    QTest::newRow("ignored contact") << true << true;
    QTest::newRow("state changes off") << false << false;
}

void TestMessengerEvents::stateChangeNotSpoken()
{
    QFETCH(bool, ignored);
    QFETCH(bool, notify);
    Fixture f;
    // The record starts as offline, code 11, under the name "Ann". Both updates can then be seen:
    // the state moves to 12 for away and the name to "Ann B", although nothing is said.
    f.addContact(QStringLiteral("ann@x.org"), QStringLiteral("Ann"), {}, QStringLiteral("F"),
                 ignored ? QStringLiteral("True") : QString(), QStringLiteral("11"));
    f.host.m_options.notifyUserState = notify;
    f.run().OnUserStateChanged(contact(QStringLiteral("Ann B"), QStringLiteral("ann@x.org"), MSTATE_AWAY));
    QCOMPARE(f.host.m_spoken, QStringList());
    QCOMPARE(f.buddies.record(1).State, QStringLiteral("12"));
    QCOMPARE(f.buddies.record(1).FriendlyName, QStringLiteral("Ann B"));
    QCOMPARE(f.logLines().last(), QStringLiteral("UserStateChanged Userstate changes are NOT spoken"));
}

void TestMessengerEvents::contactsKnownAreRecordedSilently()
{
    // Known at attach: a contact already in the table keeps gender and own name
    // and takes the state and display name; a new one is added; nothing is said.
    Fixture f;
    // Starts from code 9, unknown, so the change to 10 must come from the contacts reported below.
    f.addContact(QStringLiteral("ann@x.org"), QStringLiteral("Ann"), QStringLiteral("Annie"), QStringLiteral("F"), {},
                 QStringLiteral("9"));
    f.run().OnContactsKnown({contact(QStringLiteral("Ann Lee"), QStringLiteral("ann@x.org"), MSTATE_ONLINE),
                              contact(QStringLiteral("Bob"), QStringLiteral("bob@x.org"), MSTATE_AWAY),
                              contact(QStringLiteral("Cy"), QStringLiteral("cy@x.org"), MSTATE_OFFLINE)});
    QCOMPARE(f.host.m_spoken, QStringList());
    QCOMPARE(f.buddies.BuddyCount(), 3);
    // Gender, own name and the "True" that goes with it belong to the user and survive; only the
    // display name and the state come from the client.
    QCOMPARE(f.buddies.record(1), (BuddyRecord{"ann@x.org", "Ann Lee", "Annie", "F", "", "10", "True"}));
    QCOMPARE(f.buddies.record(2), (BuddyRecord{"bob@x.org", "Bob", "", "?", "", "12", ""}));
    QCOMPARE(f.buddies.record(3).State, QStringLiteral("11"));
    QCOMPARE(f.logLines(), (QStringList{QStringLiteral("MessengerObject ContactsKnown 3 contacts"),
                                        QStringLiteral("ContactsKnown Ann Lee (ann@x.org) MSTATE_ONLINE"),
                                        QStringLiteral("ContactsKnown Bob (bob@x.org) MSTATE_AWAY"),
                                        QStringLiteral("ContactsKnown Cy (cy@x.org) MSTATE_OFFLINE")}));
}

// ---------------------------------------------------------------- incoming messages

void TestMessengerEvents::senderName_data()
{
    // The two name columns differ because messages and state phrases treat a name in capitals
    // differently; otherwise they agree. A blank at the start of an expected name comes from the
    // conversion putting one before a capital.
    QTest::addColumn<bool>("useMyNames");
    QTest::addColumn<bool>("firstName");
    QTest::addColumn<QString>("myName");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("messageName"); // as spoken before a message
    QTest::addColumn<QString>("stateName");   // as spoken before a state phrase

    // An own name wins over the first-name option when both are on.
    QTest::newRow("own name") << true << true << "Annie"
                              << "Ann Lee"
                              << " Annie"
                              << " Annie";
    QTest::newRow("own names off: first name") << false << true << "Annie"
                                               << "Ann Lee"
                                               << " Ann"
                                               << " Ann";
    // While own names are on, the first-name option does not cut the display name, even for a
    // contact without an own name: "Ann Lee" stays whole.
    QTest::newRow("no own name: stored display name") << true << true << ""
                                                      << "Ann Lee"
                                                      << " Ann Lee"
                                                      << " Ann Lee";
    // The first name is what stands before a blank. "AnnLee" has none, so the whole name is kept
    // and only then split at its capitals.
    QTest::newRow("first name without blank") << false << true << ""
                                              << "AnnLee"
                                              << " Ann Lee"
                                              << " Ann Lee";
    QTest::newRow("display name") << false << false << ""
                                  << "Ann Lee"
                                  << " Ann Lee"
                                  << " Ann Lee";
    // The name begins with a small letter, so it gets no blank in front: "i Phone Fan".
    QTest::newRow("run-together capitals") << false << false << ""
                                           << "iPhoneFan"
                                           << "i Phone Fan"
                                           << "i Phone Fan";
    // A name all in capitals is not split into letters. Before a message it stays as it is; before
    // a state phrase it becomes "John Smith".
    QTest::newRow("all capitals: proper case for states only") << false << false << ""
                                                               << "JOHN SMITH"
                                                               << "JOHN SMITH"
                                                               << "John Smith";
    QTest::newRow("all capitals own name") << true << false << "BOB"
                                           << "Robert"
                                           << "BOB"
                                           << "Bob";
}

void TestMessengerEvents::senderName()
{
    QFETCH(bool, useMyNames);
    QFETCH(bool, firstName);
    QFETCH(QString, myName);
    QFETCH(QString, displayName);
    QFETCH(QString, messageName);
    QFETCH(QString, stateName);

    Fixture f;
    f.host.m_options.useMyNames = useMyNames;
    f.host.m_options.firstName = firstName;
    // The stored name differs from the one in the message, so the check further down can only pass
    // if the message updates the record.
    f.addContact(QStringLiteral("ann@x.org"), QStringLiteral("old name"), myName);
    f.run().OnTextReceived(contact(displayName), QString(), QStringLiteral("hi"));
    // value() gives an empty string when nothing was spoken, so the test fails with a readable
    // difference where an index would stop the program. Voice F is the default voice, as the
    // gender is "?".
    QCOMPARE(f.host.m_spoken.value(0), messageName + QStringLiteral(" says hi||F|"));
    // The display name of the message is stored.
    QCOMPARE(f.buddies.record(1).FriendlyName, displayName);

    f.run().OnUserStateChanged(contact(displayName, QStringLiteral("ann@x.org"), MSTATE_BUSY));
    QCOMPARE(f.host.m_spoken.value(1), stateName + QStringLiteral(" is busy|||"));
}

void TestMessengerEvents::messageRules_data()
{
    // The rules in order of strength, as the rows show them: an ignored contact is never spoken,
    // then /talk overrules both mute and the messages-off option, then that option applies. Empty
    // texts and texts that begin with a CR are not spoken.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("doNotSpeak");
    QTest::addColumn<bool>("introduce");
    QTest::addColumn<bool>("ignored");
    QTest::addColumn<QString>("spoken"); // empty: nothing spoken

    // One ":)" is replaced, the first; the second stays as typed.
    QTest::newRow("ordinary") << "see you :) soon :)" << false << true << false
                              << " Ann says see you  smile soon :)||F|";
    QTest::newRow("no name in front") << "brb" << false << false << false << "be right back||F|";
    QTest::newRow("messages off") << "hello" << true << true << false << "";
    // Only the five characters of the command are cut off. The blank behind it stays, hence two
    // blanks between "says" and "hello".
    QTest::newRow("/talk overrules messages off and mute")
        << "/talk hello" << true << true << false << " Ann says  hello|mute overruled|F|";
    QTest::newRow("/TALK in capitals") << "/TALK hi" << false << false << false << " hi|mute overruled|F|";
    // The command need not end at a blank: the first five letters go and "ative" is spoken.
    QTest::newRow("/Talk without a blank") << "/Talkative" << false << false << false << "ative|mute overruled|F|";
    QTest::newRow("ignored") << "hello" << false << true << true << "";
    QTest::newRow("ignored, even with /talk") << "/talk hello" << true << true << true << "";
    QTest::newRow("starts with CR") << "\rhello there" << false << true << false << "";
    QTest::newRow("empty") << "" << false << true << false << "";
    // Control characters and the tab are expected to reach Speak() unchanged.
    QTest::newRow("control characters") << QString::fromUtf8("a\x01\x1b[2Jb\tc") << false << false << false
                                        << QString::fromUtf8("a\x01\x1b[2Jb\tc||F|");
}

void TestMessengerEvents::messageRules()
{
    QFETCH(QString, text);
    QFETCH(bool, doNotSpeak);
    QFETCH(bool, introduce);
    QFETCH(bool, ignored);
    QFETCH(QString, spoken);

    Fixture f;
    f.host.m_options.doNotSpeakMessage = doNotSpeak;
    f.host.m_options.introduceUser = introduce;
    // Here a contact who is not ignored is stored as "False", while other tests leave the field
    // empty; both count as not ignored.
    f.addContact(QStringLiteral("ann@x.org"), QStringLiteral("Ann"), {}, QStringLiteral("F"),
                 ignored ? QStringLiteral("True") : QStringLiteral("False"));
    f.run().OnTextReceived(contact(QStringLiteral("Ann")), QStringLiteral("H"), text);
    QCOMPARE(f.host.m_spoken, spoken.isEmpty() ? QStringList() : QStringList{spoken});
}

void TestMessengerEvents::messageLog()
{
    Fixture f;
    // The name is in small letters, so the conversion leaves it alone and its two log lines match.
    // The expected list also fixes the order of the steps: the /talk check, the option, the name,
    // then the abbreviations, so a replacement works on the complete line.
    f.run().OnTextReceived(contact(QStringLiteral("ann")), QStringLiteral("MIME-Version: 1.0"),
                            QStringLiteral("/talk hi"));
    QCOMPARE(f.logLines(), (QStringList{
                               "TextReceived Header:MIME-Version: 1.0",
                               "TextReceived Text  :/talk hi",
                               "TextReceived From  :ann",
                               "TextReceived MessageText not empty but not a Hotmail message: not spoken",
                               "TextReceived Message, not from Hotmail",
                               "TextReceived Overruled by /talk parameter",
                               "TextReceived DoNotSpeakMessage is not checked, we speak",
                               "TextReceived Adding username to message",
                               "ConvertUserCapitals String in: ann",
                               "ConvertUserCapitals String out: ann",
                               "TextReceived Replace abbreviations from TXT file",
                               "TextReceived Speaking ann says  hi",
                           }));

    Fixture g;
    g.host.m_options.doNotSpeakMessage = true;
    g.host.m_options.introduceUser = false;
    g.run().OnTextReceived(contact(QStringLiteral("ann")), QString(), QStringLiteral("x"));
    // Skips the header, text and sender lines and the Hotmail line already covered above. Nothing
    // more is logged, so a refused message never reaches the naming or abbreviation steps.
    QCOMPARE(g.logLines().mid(4), (QStringList{"TextReceived Message, not from Hotmail",
                                               "TextReceived DoNotSpeakMessage is checked: not spoken"}));

    Fixture h;
    h.run().OnTextReceived(contact(QStringLiteral("ann")), QStringLiteral("H"), QString());
    QCOMPARE(h.logLines().mid(3), (QStringList{"TextReceived Text empty, not speaking",
                                               "TextReceived No messagetext, only header was sent"}));
    // Same fixture and same file, so the first message's lines must go before the positions can be
    // counted from the start again.
    h.clearLog();
    // The lone CR does not split the logged text into two entries, so skipping three lines is
    // right here too.
    h.run().OnTextReceived(contact(QStringLiteral("ann")), QStringLiteral("H"), QStringLiteral("\rx"));
    QCOMPARE(h.logLines().mid(3), (QStringList{"TextReceived Text is only CR, not speaking",
                                               "TextReceived MessageText not empty but not a Hotmail message: "
                                               "not spoken"}));
}

void TestMessengerEvents::voiceOfSender_data()
{
    // The first two rows set the default voice opposite to the contact's gender, so the expected
    // voice cannot come from the default. A "?" falls back on the default; a sender without a
    // record gets "Unknown" and not the default.
    QTest::addColumn<QString>("gender"); // empty: no record
    QTest::addColumn<bool>("female");
    QTest::addColumn<QString>("voice");
    QTest::newRow("male") << "M" << true << "M";
    QTest::newRow("female") << "F" << false << "F";
    QTest::newRow("default female") << "?" << true << "F";
    QTest::newRow("default male") << "?" << false << "M";
    QTest::newRow("no record") << "" << true << "Unknown";
}

void TestMessengerEvents::voiceOfSender()
{
    QFETCH(QString, gender);
    QFETCH(bool, female);
    QFETCH(QString, voice);
    Fixture f;
    f.context.female = female;
    // With no name in front, the spoken text is just "hi" and the row tests the voice alone.
    f.host.m_options.introduceUser = false;
    if (!gender.isEmpty())
        f.addContact(QStringLiteral("ann@x.org"), QStringLiteral("Ann"), {}, gender);
    f.run().OnTextReceived(contact(QStringLiteral("Ann")), QString(), QStringLiteral("hi"));
    QCOMPARE(f.host.m_spoken, QStringList{QStringLiteral("hi||") + voice + QLatin1Char('|')});
}

// ---------------------------------------------------------------- mail notices

void TestMessengerEvents::mailNotice_data()
{
    // A sender named Hotmail, in any mix of capitals, is a mail notice and not a chat message.
    // Inbox notices carry a count and use T60 for one message and T59 for more; other notices
    // carry a name after "From:" and use T61.
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("notify");
    QTest::addColumn<QString>("spoken");  // empty: nothing
    QTest::addColumn<QStringList>("log"); // after the three lines and "Announcement from Hotmail"

    const QString inbox = QStringLiteral("TextReceived From Hotmail inbox, number of unread messages");
    const QString notInbox = QStringLiteral("TextReceived From Hotmail, but not from the inbox");
    const QString count = QStringLiteral("TextReceived Speaking number of Hotmail messages ");
    const QString notNumber = QStringLiteral("TextReceived Number of Hotmail messages is not a number, not speaking");

    // Zero is a valid count and is logged, but nothing is said. The number for the other folders
    // plays no part.
    QTest::newRow("count 0") << "Hotmail"
                             << "Inbox-Unread: 0\r\nFolders-Unread: 3" << true << "" << QStringList{inbox, count + "0"};
    QTest::newRow("count 1") << "Hotmail"
                             << "Inbox-Unread: 1\r\n"
                             << true << "T60|||" << QStringList{inbox, count + "1"};
    QTest::newRow("any case of the name") << "hotMAIL"
                                          << "Inbox-Unread: 7" << true << "T59|||" << QStringList{inbox, count + "7"};
    // The whole rest of the line must be a number: "1 2x" is refused, not read as 1 or as 12.
    QTest::newRow("blank inside the count") << "Hotmail"
                                            << "INBOX-UNREAD: 1 2x\r\n"
                                            << true << "" << QStringList{inbox, notNumber};
    // The count ends at the line break, so the 99 on the next line does not turn it into 1299.
    QTest::newRow("count 12") << "HOTMAIL"
                              << "INBOX-UNREAD: 12\r\n99" << true << "T59|||" << QStringList{inbox, count + "12"};
    // The largest count accepted; the next row shows that one more is refused as not being a
    // number.
    QTest::newRow("count 32767") << "Hotmail"
                                 << "INBOX-UNREAD: 32767" << true << "T59|||" << QStringList{inbox, count + "32767"};
    QTest::newRow("count 32768") << "Hotmail"
                                 << "INBOX-UNREAD: 32768" << true << "" << QStringList{inbox, notNumber};
    QTest::newRow("count 99999") << "Hotmail"
                                 << "INBOX-UNREAD: 99999\r\n"
                                 << true << "" << QStringList{inbox, notNumber};
    // Far too long for an integer conversion. It must be refused like other bad counts, not
    // wrapped round to some small number.
    QTest::newRow("thousand digits") << "Hotmail"
                                     << "INBOX-UNREAD: " + QString(1000, QLatin1Char('9')) << true << ""
                                     << QStringList{inbox, notNumber};
    // An empty count does not reach over to the digits on the next line.
    QTest::newRow("no digits") << "Hotmail"
                               << "INBOX-UNREAD:\r\n12" << true << "" << QStringList{inbox, notNumber};
    QTest::newRow("notices off") << "Hotmail"
                                 << "INBOX-UNREAD: 12" << false << ""
                                 << QStringList{inbox, "TextReceived New mail announcements are off, not speaking"};
    // The sender's name goes through the same capitals conversion as a contact's: "JaneDoe"
    // becomes " Jane Doe". Its leading blank is the one that follows T61.
    QTest::newRow("from") << "Hotmail"
                          << "From: JaneDoe\r\nSubject: hi" << true << "T61 Jane Doe|||"
                          << QStringList{notInbox, "TextReceived Speaking new mail arrived from"};
    // Without a line break the name runs to the end of the text.
    QTest::newRow("from without line break") << "Hotmail"
                                             << "FROM:Bob Jones" << true << "T61 Bob Jones|||"
                                             << QStringList{notInbox, "TextReceived Speaking new mail arrived from"};
    // With no name the text is still spoken, on its own.
    QTest::newRow("from, empty name") << "Hotmail"
                                      << "FROM:\r\n"
                                      << true << "T61|||"
                                      << QStringList{notInbox, "TextReceived Speaking new mail arrived from"};
    QTest::newRow("from, notices off") << "Hotmail"
                                       << "FROM: x\r\n"
                                       << false << ""
                                       << QStringList{notInbox,
                                                      "TextReceived New mail announcements are off, not speaking"};
    QTest::newRow("neither") << "Hotmail"
                             << "You have mail" << true << ""
                             << QStringList{notInbox, "TextReceived Cannot determine from whom, not speaking"};
}

void TestMessengerEvents::mailNotice()
{
    QFETCH(QString, sender);
    QFETCH(QString, text);
    QFETCH(bool, notify);
    QFETCH(QString, spoken);
    QFETCH(QStringList, log);

    Fixture f;
    f.host.m_options.notifyNewEmail = notify;
    f.run().OnTextReceived(contact(sender, QStringLiteral("mail@hotmail.com")), QString(), text);
    QStringList expectedSpoken;
    if (!spoken.isEmpty())
        expectedSpoken << spoken;
    QCOMPARE(f.host.m_spoken, expectedSpoken);
    // The message text may hold line breaks of its own: start at the first line after it.
    QStringList lines = f.logLines();
    lines = lines.mid(lines.indexOf(QStringLiteral("TextReceived Announcement from Hotmail")));
    // Only the "From:" rows log a conversion. Its lines are covered by messageLog() and would
    // clutter the expected lists here.
    lines.removeIf([](const QString& line) { return line.startsWith(QLatin1String("ConvertUserCapitals")); });
    QCOMPARE(lines, QStringList{"TextReceived Announcement from Hotmail"} + log);
}

void TestMessengerEvents::mailNoticeInEnglish()
{
    Fixture f;
    f.texts.useEnglish();
    const MessengerContact hotmail = contact(QStringLiteral("Hotmail"), QStringLiteral("mail@hotmail.com"));
    f.run().OnTextReceived(hotmail, QString(), QStringLiteral("Inbox-Unread: 12\r\n"));
    f.run().OnTextReceived(hotmail, QString(), QStringLiteral("Inbox-Unread: 1\r\n"));
    f.run().OnTextReceived(hotmail, QString(), QStringLiteral("From: Jane Doe\r\n"));
    // Two blanks precede "Jane": one ends the language text, the other comes from the capitals
    // conversion.
    QCOMPARE(f.host.m_spoken, (QStringList{"You have 12 unread e-mail messages.|||",
                                           "You have one unread e-mail message.|||", "New e-mail from  Jane Doe|||"}));
}

// ---------------------------------------------------------------- own state and other events

void TestMessengerEvents::ownState()
{
    Fixture f;
    f.addContact(QStringLiteral("a@x.org"), QStringLiteral("A"), {}, QStringLiteral("?"), {}, QStringLiteral("10"));
    f.addContact(QStringLiteral("b@x.org"), QStringLiteral("B"), {}, QStringLiteral("?"), {}, QStringLiteral("13"));
    // A starting value that makes a change visible: signing out must leave 11 alone, while signing
    // in later takes it to 9, that is 8+2+1 down to 8+1.
    f.speaking.speakFlags = 11;

    f.run().OnLocalStateChangeResult(MSTATE_OFFLINE);
    QCOMPARE(f.speaking.online, false);
    QCOMPARE(f.speaking.speakFlags, 11);
    // The user's own state overrules mute, unlike the state changes of contacts.
    QCOMPARE(f.host.m_spoken, QStringList{"T57|mute overruled||"});
    // Signing out sets both contacts to code 9, unknown, from 10 and 13, as their states can no
    // longer be followed.
    QCOMPARE(f.buddies.record(1).State, QStringLiteral("9"));
    QCOMPARE(f.buddies.record(2).State, QStringLiteral("9"));
    QCOMPARE(f.host.calls, QStringList{"caption offline"});
    QCOMPARE(f.logLines(),
             (QStringList{"MessengerObject OnLocalStateChangeResult", "DetermineState Checking userstate",
                          "DetermineState MSTATE_OFFLINE", "MessengerObject OnLocalStateChangeResult - OffLine"}));

    // The same announcement again is not repeated, though the caption follows.
    f.run().OnLocalStateChangeResult(MSTATE_LOCAL_DISCONNECTING_FROM_SERVER);
    // Disconnecting also counts as signed out and leads to the same text, T57, so nothing new is
    // spoken; the second recorded call is the caption.
    QCOMPARE(f.host.m_spoken.size(), 1);
    QCOMPARE(f.host.calls.size(), 2);

    f.run().OnLocalStateChangeResult(MSTATE_ONLINE);
    QCOMPARE(f.speaking.online, true);
    QCOMPARE(f.speaking.speakFlags, 9);
    // Invisible counts as signed in but has its own text, T174, spoken once for the two events.
    // Busy then leads back to T56, which is spoken again, because a text is held back only when it
    // equals the last announcement.
    f.run().OnLocalStateChangeResult(MSTATE_INVISIBLE);
    f.run().OnLocalStateChangeResult(MSTATE_INVISIBLE);
    f.run().OnLocalStateChangeResult(MSTATE_BUSY);
    QCOMPARE(f.host.m_spoken, (QStringList{"T57|mute overruled||", "T56|mute overruled||", "T174|mute overruled||",
                                           "T56|mute overruled||"}));
    QCOMPARE(f.host.calls.last(), QStringLiteral("caption online"));
    QVERIFY(f.logLines().contains("MessengerObject OnLocalStateChangeResult - OnLine but invisible"));
    QVERIFY(f.logLines().contains("MessengerObject OnLocalStateChangeResult - OnLine"));
}

void TestMessengerEvents::ownStateSignInAndUpdateCheck()
{
    // An announcement that the abbreviation list changes is still not repeated.
    Fixture f;
    f.texts.useEnglish();
    // Opening for writing empties the file, so this list replaces the one the fixture wrote. The
    // handlers see it only after EmoticonRead() has read it again.
    QFile list(Abbreviations::userFilePath(f.dir.path()));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write("online=on line\r\n");
    list.close();
    f.abbreviations.EmoticonRead(f.dir.path(), f.log);
    f.host.m_options.newVersionParlavox = true;

    f.run().OnLocalStateChangeResult(MSTATE_ONLINE);
    f.run().OnLocalStateChangeResult(MSTATE_AWAY);
    // Away is a signed-in state too and leads to the same sentence. The abbreviation turns
    // "online" into "on line", so the spoken text differs from the language text; a comparison
    // mixing the two would take the second event for something new.
    QCOMPARE(f.host.m_spoken, QStringList{"You are now on line.|mute overruled||"});
    // The update check follows the caption on every signed-in state, even when the announcement is
    // held back.
    QCOMPARE(f.host.calls, (QStringList{"caption online", "update check", "caption online", "update check"}));
    f.run().OnLocalStateChangeResult(MSTATE_OFFLINE);
    // The caption is the last call, so signing out starts no update check.
    QCOMPARE(f.host.calls.last(), QStringLiteral("caption offline"));
}

void TestMessengerEvents::invitations()
{
    Fixture f;
    f.addContact(QStringLiteral("ann@x.org"), QStringLiteral("Old"), {}, QStringLiteral("F"));
    // The application's name passes through the abbreviations, and the invitation also updates the
    // stored display name from "Old" to "Ann Lee".
    f.run().OnAppInviteReceived(contact(QStringLiteral("Ann Lee")), QStringLiteral("Chess :)"));
    QCOMPARE(f.buddies.record(1).FriendlyName, QStringLiteral("Ann Lee"));
    // An application invitation leaves no MessengerObject line, while the file transfer below
    // leaves exactly one.
    QCOMPARE(f.logLines().filter(QStringLiteral("MessengerObject")), QStringList());
    f.run().OnFileTransferInviteReceived(contact(QStringLiteral("Ann Lee")), QStringLiteral("notes.txt"));
    // Neither line carries a voice, although the contact is recorded as female.
    QCOMPARE(f.host.m_spoken, (QStringList{" Ann Lee T82 Chess  smile|||", " Ann Lee T78 notes.txt|||"}));
    QCOMPARE(f.logLines().filter(QStringLiteral("MessengerObject")),
             QStringList{"MessengerObject FileTransferInviteReceived"});
}

void TestMessengerEvents::newerClient_data()
{
    // Answer 6 is yes and 7 is no, as the row names tell. The question is asked only for an http
    // or https address that has a host; the other addresses are spoken about and logged but not
    // offered.
    QTest::addColumn<bool>("option");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QString>("opened"); // empty: nothing opened

    QTest::newRow("option off") << false << "http://x.org/" << 6 << false << "";
    QTest::newRow("http, yes") << true << "http://example.org/msn.exe" << 6 << true << "http://example.org/msn.exe";
    // The address is opened with its scheme in small letters, while the question shows it as it
    // came in.
    QTest::newRow("https, yes") << true << "HTTPS://example.org/a?b=1" << 6 << true << "https://example.org/a?b=1";
    QTest::newRow("http, no") << true << "http://example.org/" << 7 << true << "";
    QTest::newRow("file") << true << "file:///etc/passwd" << 6 << false << "";
    QTest::newRow("program") << true << "/usr/bin/xterm" << 6 << false << "";
    QTest::newRow("javascript") << true << "javascript:alert(1)" << 6 << false << "";
    QTest::newRow("http without host") << true << "http:/x" << 6 << false << "";
    QTest::newRow("empty") << true << "" << 6 << false << "";
}

void TestMessengerEvents::newerClient()
{
    QFETCH(bool, option);
    QFETCH(QString, address);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(QString, opened);

    Fixture f;
    f.host.m_options.newVersionMessenger = option;
    // Queued for the rows that ask nothing too; there the answer is simply left over.
    f.host.m_boxes.queueAnswer(answer);
    f.run().OnNewerClientAvailable(address);
    // With the option off the event leaves no trace, not even a log line.
    if (!option) {
        QCOMPARE(f.host.m_spoken, QStringList());
        QCOMPARE(f.host.calls, QStringList());
        QCOMPARE(f.logLines(), QStringList());
        QCOMPARE(f.host.m_boxes.calls().size(), 0);
        return;
    }
    // The notice is spoken whether or not the address can be used.
    QCOMPARE(f.host.m_spoken, QStringList{"T106|mute overruled||"});
    QCOMPARE(f.logLines().value(0), QStringLiteral("MessengerObject OnNewerClientAvailable"));
    QCOMPARE(f.host.m_boxes.calls().size(), asked ? 1 : 0);
    if (asked) {
        const RecordingMessageBoxes::Call& call = f.host.m_boxes.calls().first();
        QCOMPARE(call.style, 68);
        // The address follows directly on text 111, so any blank or line break between them has to
        // be part of that text.
        QCOMPARE(call.text, QStringLiteral("T106\r\n\r\nT111") + address);
    } else {
        QCOMPARE(f.logLines().value(1),
                 QStringLiteral("MessengerObject Newer client address is not a web address, not opened: ") + address);
    }
    // The status window is closed in each case where the option is on, before any address is
    // opened, and also when the answer was no.
    QStringList calls{QStringLiteral("close status")};
    if (!opened.isEmpty())
        calls << QStringLiteral("open ") + opened;
    QCOMPARE(f.host.calls, calls);
}

void TestMessengerEvents::logOnlyEvents()
{
    Fixture f;
    // These events are expected to leave nothing behind: no speech, no host calls and no debug log
    // lines. The number of names is checked as well, so an added or dropped event shows up here.
    for (const QString& name : logOnlyEventNames())
        f.run().logOnlyEvent(name);
    QCOMPARE(logOnlyEventNames().size(), 24);
    QCOMPARE(f.logLines(), QStringList());
    QCOMPARE(f.host.m_spoken, QStringList());
    QCOMPARE(f.host.calls, QStringList());
}

void TestMessengerEvents::sayStateAgain()
{
    Fixture f;
    f.speaking.online = false;
    f.addContact(QStringLiteral("z@x.org"), QStringLiteral("Zed Zulu"), {}, QStringLiteral("?"), {}, "10");
    // While signed out only the user's own state is spoken. Zed is stored as online but is not
    // listed.
    f.run().SayStateAgain();
    QCOMPARE(f.host.m_spoken, QStringList{"T57|mute overruled||"});

    f.speaking.online = true;
    f.host.m_spoken.clear();
    f.host.m_options.useMyNames = true;
    f.addContact(QStringLiteral("b@x.org"), QStringLiteral("BOB"), {}, QStringLiteral("M"), {}, "13");
    // Carol covers two cases: her own name "CC" is used and put in proper case as "Cc", and her
    // ignore mark does not keep her off the list.
    f.addContact(QStringLiteral("c@x.org"), QStringLiteral("Carol Cole"), QStringLiteral("CC"), "F", "True", "10");
    // A stored state of "10.4" still counts as code 10, online. BOB, with 13 for busy, is missing
    // from the expected list.
    f.addContact(QStringLiteral("d@x.org"), QStringLiteral("DAN DOE"), {}, "M", {}, "10.4");
    f.run().SayStateAgain();
    // Ignored contacts are listed too: the request asks who is online.
    QCOMPARE(f.host.m_spoken, (QStringList{" Zed Zulu is on|mute overruled||", "Cc is on|mute overruled||",
                                           "Dan Doe is on|mute overruled||"}));

    f.host.m_spoken.clear();
    // With nobody at code 10, text 171 takes the place of a name in front of the same phrase.
    f.buddies.setAllStates(QStringLiteral("9"));
    f.run().SayStateAgain();
    QCOMPARE(f.host.m_spoken, QStringList{"T171 is on|mute overruled||"});
}

// Runs the slots in a console program without a window system. The moc file must be included at
// the end because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestMessengerEvents)
#include "TestMessengerEvents.moc"
