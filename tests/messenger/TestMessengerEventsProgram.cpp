// The client's events through the real program: parlavox-sim sends them, the
// speech goes into a WAV folder and is read back from spoken.tsv.
#include "ContactFiles.h"
#include "ProgramRunner.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QtTest>

using parlavox::test::ProgramRunner;

namespace {

// The most contacts the table keeps.
constexpr int kTableLimit = 32767;

const QString kUser = QStringLiteral("HKCU\\Software\\Parlavox\\User");
const QString kText = QStringLiteral("HKCU\\Software\\Parlavox\\Text");

// Seven strings make one contact, in a fixed order: address, name, an empty line here, sex, a
// "True"/"False" flag, the state as a number, and another line left empty here. A failed QVERIFY
// only leaves this helper; the calling test runs on with the failure recorded.
void writeContactFile(const ProgramRunner& program, const QStringList& lines)
{
    QVERIFY(contactfiles::write(program.dataFolder(), lines));
}

QStringList contactFileLines(const ProgramRunner& program)
{
    return contactfiles::read(program.dataFolder());
}

// Goes through the program's own `reg` call, with /f so that a value stored by the first start is
// overwritten without a question. The exit code begins at -1, so a call that never sets it fails
// the comparison.
void setValue(const ProgramRunner& program, const QString& key, const QString& name, const QString& data)
{
    int exitCode = -1;
    program.reg(
        {QStringLiteral("add"), key, QStringLiteral("/v"), name, QStringLiteral("/d"), data, QStringLiteral("/f")},
        &exitCode);
    QCOMPARE(exitCode, 0);
}

// A first start stores the factory settings, which the test then changes.
// `femaleVoice`, when given, receives the first female voice the engine offers.
void firstStart(ProgramRunner& program, QString* femaleVoice = nullptr)
{
    QVERIFY(program.start());
    QVERIFY2(program.waitForStartup(), qPrintable(program.standardError()));
    QCOMPARE(program.terminate(), 0);
    // The rest of the line after this prefix is taken whole, so "... Found voice : X female" gives
    // "X female", ending included. The isEmpty() test lets the first match win.
    const QString found = QStringLiteral("Form_Load Startup - Found voice : ");
    for (const QString& line : program.debugLog()) {
        if (femaleVoice && femaleVoice->isEmpty() && line.startsWith(found) && line.endsWith(QLatin1String(" female")))
            *femaleVoice = line.mid(found.size());
    }
    // Otherwise the introduction spoken by this first start would still be in the list and shift
    // every index the tests use after the next start.
    QFile::remove(program.wavFolder() + QStringLiteral("/spoken.tsv"));
    // The next start is awaited in the debug log.
    QDir(program.dataFolder() + QStringLiteral("/DebugLogs")).removeRecursively();
}

// Spoken texts with runs of blanks made one, as a listener hears them.
QStringList heard(const ProgramRunner& program)
{
    QStringList texts = program.spokenTexts();
    // simplified() also trims both ends and turns tabs and line breaks into single blanks, so
    // expected texts must be written that way.
    for (QString& text : texts)
        text = text.simplified();
    return texts;
}

// Polls every 20 ms until one spoken text equals `text` as a whole; a part of a longer text does
// not count. The last look after the deadline catches speech that came during the final sleep.
bool waitForHeard(const ProgramRunner& program, const QString& text, int timeoutMs = 30000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (heard(program).contains(text))
            return true;
        QThread::msleep(20);
    }
    return heard(program).contains(text);
}

// Sends one line to the simulated client as it stands, bytes included that no
// command line can carry; the client's answer line, empty when none came.
QByteArray sendRaw(const ProgramRunner& program, const QByteArray& line)
{
    QLocalSocket socket;
    socket.connectToServer(program.socketPath());
    if (!socket.waitForConnected(5000))
        return {};
    // The line break ends the message for the client, so `line` itself must not hold one.
    socket.write(line + '\n');
    socket.flush();
    QByteArray reply;
    QDeadlineTimer deadline(30000);
    // An answer may come in pieces, so reading goes on until a line break has arrived or the 30
    // seconds are over.
    while (!reply.contains('\n') && !deadline.hasExpired()) {
        socket.waitForReadyRead(100);
        reply += socket.readAll();
    }
    return reply;
}

} // namespace

// Qt Test runs the private slots one after the other. Each makes its own ProgramRunner and does
// its own first start, so none builds on the settings or contacts of another.
class TestMessengerEventsProgram : public QObject
{
    Q_OBJECT

private slots:
    void spokenEvents();
    void muteAndSigningOut();
    void craftedInputs();
    void moreContactsThanTheTableHolds();
};

// Sends 16 events of which 12 must be heard. Comparing the whole list, not just looking for texts,
// is what proves that the other four stay silent: Ivan's three and the unread count of 0.
void TestMessengerEventsProgram::spokenEvents()
{
    ProgramRunner program;
    // Set before the first start, since a process gets its environment when it is launched.
    program.environment().insert(QStringLiteral("PARLAVOX_SIM_STATE"), QStringLiteral("online"));
    QString female;
    firstStart(program, &female);
    QVERIFY(!female.isEmpty());
    setValue(program, QStringLiteral("HKCU\\Software\\Parlavox\\Voices"), QStringLiteral("Female Voice"), female);
    setValue(program, kText, QStringLiteral("Away"), QStringLiteral("is taking a break"));
    setValue(program, kText, QStringLiteral("Busy"), QStringLiteral("is very busy"));
    setValue(program, kText, QStringLiteral("Offline"), QStringLiteral("has left"));
    // Ivan is the contact with "True" in the fifth line, and nothing of his may be heard, not even
    // a /talk message. Bob's empty flag counts as not set.
    writeContactFile(program, {"ann@x.org",  "Ann Lee",     "", "F", "False", "10", "", //
                               "ivan@x.org", "Ivan Ivanov", "", "M", "True",  "10", "", //
                               "bob@x.org",  "Bob Brown",   "", "?", "",      "11", ""});
    QVERIFY(program.start());
    QVERIFY2(program.waitForStartup(), qPrintable(program.standardError()));
    // Waiting here fixes the introduction at index 0, before the first event can be spoken.
    QVERIFY(program.waitForSpoken(1)); // the introduction

    // QCOMPARE returns from the lambda only, so after a failed send the remaining events still go
    // out and the test ends at a later check.
    auto sim = [&](const QStringList& arguments) { QCOMPARE(program.sim(arguments), 0); };
    sim({"text", "ann@x.org", "Ann Lee", "hello there"});
    sim({"text", "carl@x.org", "Carl", "hi"});
    sim({"text", "bob@x.org", "Bob Brown", "fine"});
    sim({"text", "ivan@x.org", "Ivan Ivanov", "/talk secret"});
    sim({"text", "ivan@x.org", "Ivan Ivanov", "plain"});
    sim({"state", "bob@x.org", "Bob Brown", "away"});
    sim({"state", "bob@x.org", "Bob Brown", "busy"});
    sim({"state", "bob@x.org", "Bob Brown", "offline"});
    // Idle has no text of its own: it is spoken with the one set for "Away", which is why "Bob is
    // taking a break" is expected twice.
    sim({"state", "bob@x.org", "Bob Brown", "idle"});
    sim({"state", "ivan@x.org", "Ivan Ivanov", "away"});
    // The unread count picks the sentence: 0 says nothing, 1 takes the singular and 12 the plural.
    // The Folders-Unread line after the 12 must not add anything.
    sim({"text", "mail@hotmail.com", "Hotmail", "Inbox-Unread: 0\r\n"});
    sim({"text", "mail@hotmail.com", "Hotmail", "Inbox-Unread: 1\r\n"});
    sim({"text", "mail@hotmail.com", "Hotmail", "Inbox-Unread: 12\r\nFolders-Unread: 0"});
    // The sender's name is spelled differently here, and the mail must still be recognised. Only
    // the From line is spoken, not the subject.
    sim({"text", "mail@hotmail.com", "HotMail", "From: Jane Doe\r\nSubject: lunch"});
    sim({"app-invite", "ann@x.org", "Ann Lee", "Chess"});
    sim({"file-invite", "ann@x.org", "Ann Lee", "notes.txt"});

    const QStringList expected{
        "Ann says hello there",
        "Carl says hi",
        "Bob says fine",
        "Bob is taking a break",
        "Bob is very busy",
        "Bob has left",
        "Bob is taking a break",
        "You have one unread e-mail message.",
        "You have 12 unread e-mail messages.",
        "New e-mail from Jane Doe",
        "Ann invites you to start Chess",
        "Ann wants to send you the file notes.txt",
    };
    // The last event's text is awaited first; the comparison that follows then sees the complete
    // list in order.
    QVERIFY(waitForHeard(program, expected.last()));
    QCOMPARE(heard(program).mid(1), expected);

    // Ann is set to female; a sender without a record is "Unknown", which speaks with the female
    // voice too; Bob has the default voice, male, as the introduction.
    const QStringList voices = program.spokenVoices();
    // Voices and texts share their indexes: 0 is the introduction, 1 Ann, 2 Carl, 3 Bob.
    QCOMPARE(voices[1], female);
    QCOMPARE(voices[2], female);
    QVERIFY(voices[3] != female);
    QCOMPARE(voices[3], voices[0]);
    QCOMPARE(program.terminate(), 0);
}

// With both switches on, only /talk messages, in either case, and some changes of the user's own
// state are heard: six texts from eleven events. Offline, 1024 and offline again give just one
// "You are not signed in." between them, and busy gives none.
void TestMessengerEventsProgram::muteAndSigningOut()
{
    ProgramRunner program;
    program.environment().insert(QStringLiteral("PARLAVOX_SIM_STATE"), QStringLiteral("online"));
    firstStart(program);
    setValue(program, kUser, QStringLiteral("Mute"), QStringLiteral("1"));
    setValue(program, kUser, QStringLiteral("NoMessageOnlyUserState"), QStringLiteral("1"));
    writeContactFile(program, {"ann@x.org", "Ann Lee", "", "F", "False", "10", "", //
                               "bob@x.org", "Bob", "", "M", "", "12", ""});
    QVERIFY(program.start());
    QVERIFY2(program.waitForStartup(), qPrintable(program.standardError()));

    auto sim = [&](const QStringList& arguments) { QCOMPARE(program.sim(arguments), 0); };
    sim({"text", "ann@x.org", "Ann Lee", "muted and switched off"});
    sim({"text", "ann@x.org", "Ann Lee", "/TALK listen"});
    // Not spoken, but it adds Carl, who is not in the file, as the third contact; the saved list
    // is checked for him below.
    sim({"state", "carl@x.org", "Carl", "online"});
    sim({"local", "offline"});
    sim({"local", "1024"});
    sim({"local", "offline"});
    sim({"local", "online"});
    sim({"local", "busy"});
    sim({"local", "invisible"});
    sim({"local", "offline"});
    sim({"text", "ann@x.org", "Ann Lee", "/talk while signed out"});

    const QStringList expected{
        "Ann says listen",        "You are not signed in.",    "You are now online.", "You are online but invisible.",
        "You are not signed in.", "Ann says while signed out",
    };
    QVERIFY(waitForHeard(program, expected.last()));
    // No mid(1) here: the muted start speaks no introduction, so the first text heard is already
    // Ann's.
    QCOMPARE(heard(program), expected);
    QVERIFY(program.debugLog().contains(QStringLiteral("TextReceived DoNotSpeakMessage is checked: not spoken")));

    // Signing out marked every contact unknown, and the saved list says so.
    QCOMPARE(program.terminate(), 0);
    const QStringList lines = contactFileLines(program);
    // Three contacts of seven lines. The state is the sixth line of each, at 5, 12 and 19, and
    // Carl's address opens the third at 14. Ann and Bob began with 10 and 12, so the 9 was written
    // by this run.
    QCOMPARE(lines.size(), 21);
    for (int record = 0; record < 3; ++record)
        QCOMPARE(lines[record * 7 + 5], QStringLiteral("9"));
    QCOMPARE(lines[14], QStringLiteral("carl@x.org"));
}

// Each odd input is followed by an ordinary message, and hearing that one shows the program still
// takes events and speaks. What the input itself sounds like is mostly left open.
void TestMessengerEventsProgram::craftedInputs()
{
    ProgramRunner program;
    program.environment().insert(QStringLiteral("PARLAVOX_SIM_STATE"), QStringLiteral("online"));
    firstStart(program);
    // New speech cuts off the current one, so a long text does not hold up the next.
    setValue(program, kUser, QStringLiteral("FinishSentence"), QStringLiteral("0"));
    // The contact list ends inside its second record.
    writeContactFile(program, {"ann@x.org", "Ann Lee", "", "F", "False", "10", "", "cut@x.org", "Cut Off", ""});
    QVERIFY(program.start());
    QVERIFY2(program.waitForStartup(), qPrintable(program.standardError()));
    const QStringList copies =
        QDir(program.dataFolder()).entryList({QStringLiteral("Parlavox.Lst.damaged-*")}, QDir::Files);
    // The ten lines make one full contact and three lines of a second, enough for the list to
    // count as damaged and be copied aside, once.
    QCOMPARE(copies.size(), 1);

    const QString longName = QString(10000, QLatin1Char('N'));
    QString bigText;
    for (int i = 0; i < 20000; ++i)
        bigText += QStringLiteral("word ");
    QCOMPARE(bigText.size(), 100000);

    struct Input
    {
        const char* name;
        // Building the list sends nothing; the loop below calls each entry when its turn comes.
        // `name` is the message shown when a check fails.
        std::function<bool()> send;
    };
    auto sim = [&](const QStringList& arguments) {
        // The arguments are captured by value because the temporary list is gone by the time the
        // function runs; the program outlives all entries and can stay a reference. Returning a
        // bool lets the loop's QVERIFY2 end the test itself.
        return [&program, arguments] { return program.sim(arguments) == 0; };
    };
    // The client may refuse a line that is no valid JSON; it must answer, and the program go on.
    auto raw = [&](const QByteArray& line) {
        return [&program, line] {
            const QByteArray reply = sendRaw(program, line);
            qInfo() << "answer:" << reply.trimmed();
            return !reply.isEmpty();
        };
    };
    const QList<Input> inputs{
        {"Hotmail count 99999", sim({"text", "mail@hotmail.com", "Hotmail", "INBOX-UNREAD: 99999\r\n"})},
        {"Hotmail count without digits", sim({"text", "mail@hotmail.com", "Hotmail", "INBOX-UNREAD:"})},
        {"FROM: without a line break", sim({"text", "mail@hotmail.com", "Hotmail", "FROM:Mallory"})},
        {"100 000 characters", sim({"text", "ann@x.org", "Ann Lee", bigText})},
        {"control characters",
         sim({"text", "ann@x.org", "Ann Lee", QString::fromUtf8("\x01\x02\x07\x1b[31mred\x7f\x08 \x1b]0;t\x07")})},
        {"invalid UTF-8", raw("{\"event\":\"OnTextReceived\",\"email\":\"ann@x.org\",\"name\":\"Ann "
                              "\xff\",\"text\":\"bad \xc3\x28 \xed\xa0\x80 "
                              "\xfe bytes\"}")},
        {"replacement characters",
         raw(R"({"event":"OnTextReceived","email":"ann@x.org","name":"Ann\ufffd","text":"bad \ufffd\ufffd bytes"})")},
        {"lone surrogates",
         raw(R"({"event":"OnTextReceived","email":"ann@x.org","name":"A\udc80n","text":"x\udc80y\ud800"})")},
        {"display name of 10 000 characters", sim({"state", "long@x.org", longName, "online"})},
        {"message from a 10 000-character name", sim({"text", "long@x.org", longName, "hi"})},
    };

    QStringList markers;
    int number = 0;
    for (const Input& input : inputs) {
        QVERIFY2(input.send(), input.name);
        // The number makes each marker unique, and since whole texts are compared, "Marker says
        // marker 10" cannot pass for "Marker says marker 1".
        const QString marker = QStringLiteral("marker %1").arg(++number);
        QVERIFY2(program.sim({"text", "m@x.org", "Marker", marker}) == 0, input.name);
        markers << QStringLiteral("Marker says ") + marker;
        QVERIFY2(waitForHeard(program, markers.last()), input.name);
        // Nothing heard before is lost.
        const QStringList now = heard(program);
        for (const QString& earlier : markers)
            QVERIFY2(now.contains(earlier), input.name);
        QVERIFY2(program.isRunning(), input.name);
    }
    QVERIFY(heard(program).contains(QStringLiteral("New e-mail from Mallory")));
    // Belongs to the entry "INBOX-UNREAD:", which also shows that the keyword is matched in
    // capitals.
    QVERIFY(program.debugLog().contains(
        QStringLiteral("TextReceived Number of Hotmail messages is not a number, not speaking")));
    QCOMPARE(program.terminate(), 0);
    // The complete record survived the damaged file, the cut one did not come back, and the
    // long display name was saved whole.
    const QStringList lines = contactFileLines(program);
    // Two contacts of seven lines: Ann and the long name, which came in with a state event. The
    // Marker and Hotmail senders sent only texts and get no record.
    QCOMPARE(lines.size(), 14);
    QCOMPARE(lines[0], QStringLiteral("ann@x.org"));
    QCOMPARE(lines.mid(7, 2), (QStringList{"long@x.org", longName}));
}

// A list longer than the table: the user is told how many were set aside and where the whole
// list is, not that it was damaged.
void TestMessengerEventsProgram::moreContactsThanTheTableHolds()
{
    ProgramRunner program;
    firstStart(program);
    QStringList lines;
    // 32769 contacts, two over the limit, which is the 2 expected in the message. Every address is
    // different, so none can be merged with another.
    for (int i = 0; i < kTableLimit + 2; ++i)
        lines << QStringLiteral("c%1@x.org").arg(i) << QStringLiteral("Contact %1").arg(i) << QString()
              << QStringLiteral("?") << QStringLiteral("False") << QStringLiteral("9") << QString();
    writeContactFile(program, lines);
    QVERIFY(program.start());
    // Twice the usual 30 seconds would be no luxury for 229383 lines, so this start gets a longer
    // limit of its own.
    QVERIFY2(program.waitForStartup(60000), qPrintable(program.standardError()));
    QCOMPARE(program.terminate(), 0);
    // Read after the program has ended, so that nothing it wrote is missed. The failure texts
    // below are cut to 2000 characters to keep the test log readable.
    const QString errors = program.standardError();
    QVERIFY2(errors.contains(QStringLiteral("holds more contacts than Parlavox can keep (%1): 2 contacts were set aside")
                                 .arg(kTableLimit)),
             qPrintable(errors.left(2000)));
    QVERIFY2(errors.contains(QLatin1String("The full list was kept as")), qPrintable(errors.left(2000)));
    QVERIFY2(!errors.contains(QLatin1String("was damaged")), qPrintable(errors.left(2000)));
}

// The program under test is a process of its own, so a QCoreApplication without a window system is
// enough here. The moc file is included below because the Q_OBJECT class is declared in this
// source file and not in a header.
QTEST_GUILESS_MAIN(TestMessengerEventsProgram)
#include "TestMessengerEventsProgram.moc"
