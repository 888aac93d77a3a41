// The speech-service engine against a real, private speech-dispatcher: what reaches the service,
// yielding to a screen reader and going on after it, cutting in beside another client, the service
// dying and coming back, no service at all.
#include "SpeechServer.h"
#include "StoppedProcess.h"
#include "speech/SpeechdSpeechEngine.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

using namespace parlavox;
using namespace parlavox::test;

namespace {

// The built-in engine as the service engine sees it: records what it is asked to speak.
class RecordingEngine : public SpeechEngine
{
public:
    struct Call
    {
        QString text;
        int flags;
        int voice;
    };

    QStringList voiceDescriptions() const override { return {QStringLiteral("male"), QStringLiteral("female")}; }
    void setVoice(int index) override { m_voice = index; }
    void setRate(int) override {}
    void setVolume(int) override {}
    void speak(const QString& text, int flags) override { calls.append({text, flags, m_voice}); }

    QStringList texts() const
    {
        QStringList spoken;
        for (const Call& call : calls) {
            if (!call.text.isEmpty())
                spoken.append(call.text);
        }
        return spoken;
    }

    QList<Call> calls;

private:
    int m_voice = 0;
};

const QString kLongText = QStringLiteral(
    "Bob says this is a long message that goes on for a good while, so that there is time to do something "
    "while it is being read aloud, one word after another, until the very end of it.");

// A story of five sentences, a couple of seconds each at rate 5.
const QString kStory =
    QStringLiteral("Bob says the train was late again this morning, so he waited for a long time. "
                   "Then he met an old friend from school on the platform, and they talked. "
                   "They spoke about the years that had gone by since they last met in town. "
                   "When the train came at last, it was so full that they had to stand all the way. "
                   "In the end it was a good day after all, and he is looking forward to the weekend.");
constexpr int kStorySentences = 5;
// The service's event line that tells Parlavox its second sentence has begun.
const QString kSecondSentenceReported = QStringLiteral("700-s1\r\n");

// A text of one sentence as the service queues it from Parlavox.
QString queued(const QString& text)
{
    return QStringLiteral("Queueing message |<speak><s><mark name=\"s0\"/>%1</s></speak>| with priority 3").arg(text);
}

// What the service's log shows of Parlavox's speech, in order: "sent N" for a text queued from
// its sentence N, "mark N" for the index mark of sentence N reported to it, "end" and "cancel".
QStringList parlavoxEvents(const QString& log)
{
    static const QRegularExpression client(
        QStringLiteral("(\\d+):DATA:\\|SET SELF CLIENT_NAME \"?[^\\n]*:parlavox:main"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression entry(QStringLiteral(
        "Queueing message \\|<speak><s><mark name=\"s(?<sent>\\d+)\"/>"
        "|(?<fd>\\d+):REPLY:\\|(?:700-\\d+\\r\\n700-\\d+\\r\\n700-s(?<mark>\\d+)\\r\\n"
        "|702-\\d+\\r\\n702-\\d+\\r\\n(?<end>702 END)|703-\\d+\\r\\n703-\\d+\\r\\n(?<cancel>703 CANCELED))"));
    const QString parlavox = client.match(log).captured(1);
    QStringList events;
    for (auto match = entry.globalMatch(log); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        if (found.hasCaptured(QStringLiteral("sent")))
            events.append(QStringLiteral("sent ") + found.captured(QStringLiteral("sent")));
        else if (found.captured(QStringLiteral("fd")) != parlavox)
            continue;
        else if (found.hasCaptured(QStringLiteral("mark")))
            events.append(QStringLiteral("mark ") + found.captured(QStringLiteral("mark")));
        else if (found.hasCaptured(QStringLiteral("end")))
            events.append(QStringLiteral("end"));
        else
            events.append(QStringLiteral("cancel"));
    }
    return events;
}

int numberOf(const QString& event)
{
    return event.section(QLatin1Char(' '), 1).toInt();
}

// Every sentence reported in order (a sentence again after a cut), the last one, then the end.
bool spokeEverySentenceInOrder(const QStringList& events, int sentences)
{
    int next = 0;
    for (const QString& event : events) {
        if (!event.startsWith(QLatin1String("mark ")))
            continue;
        const int sentence = numberOf(event);
        if (sentence > next || sentence < next - 1)
            return false;
        next = std::max(next, sentence + 1);
    }
    return next == sentences && events.constLast() == QLatin1String("end");
}

// Each send after a cut starts with the sentence that the cut text had reached.
bool resumedWhereCut(const QStringList& events)
{
    int reached = 0;
    bool cut = false;
    for (const QString& event : events) {
        if (event.startsWith(QLatin1String("mark ")))
            reached = numberOf(event);
        else if (event == QLatin1String("cancel"))
            cut = true;
        else if (event.startsWith(QLatin1String("sent "))) {
            if (cut && numberOf(event) != reached)
                return false;
            cut = false;
            reached = numberOf(event);
        }
    }
    return true;
}

// The other client: prints "begin MS" when its first text begins, then "end" or "cancel".
void startOtherClient(QProcess& other, const QStringList& arguments)
{
    other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    other.start(QStringLiteral("/usr/bin/python3"),
                QStringList{QStringLiteral(PARLAVOX_SOURCE_DIR "/tests/speech/other_client.py")} + arguments);
}

// Milliseconds from the other client's request to its BEGIN; -1 when it did not begin.
double otherClientBegins(QProcess& other, QByteArray& output)
{
    if (!QTest::qWaitFor(
            [&] {
                output += other.readAllStandardOutput();
                return output.contains('\n');
            },
            20000))
        return -1;
    const QByteArray line = output.left(output.indexOf('\n'));
    output.remove(0, line.size() + 1);
    return line.startsWith("begin ") ? line.mid(6).toDouble() : -1;
}

bool allAtTextPriority(const QString& log)
{
    static const QRegularExpression other(QStringLiteral("Queueing message \\|<speak>[^\\n]*\\| with priority [^3]"));
    return !log.contains(other);
}

} // namespace

class TestSpeechdEngine : public QObject
{
    Q_OBJECT

    std::unique_ptr<SpeechServer> m_server;

private slots:
    void initTestCase() { QVERIFY2(speechServiceInstalled(), "speech-dispatcher or python3-speechd is missing"); }

    void init()
    {
        m_server = std::make_unique<SpeechServer>();
        QVERIFY(m_server->start());
        qputenv("SPEECHD_ADDRESS", m_server->address().toUtf8());
    }
    void cleanup() { m_server.reset(); }

    // Parlavox is a client of its own at text priority, with its voice, speed, volume and
    // language in the service's terms.
    void textReachesTheServiceAsItsOwnClient()
    {
        RecordingEngine builtIn;
        SpeechdSpeechEngine engine(builtIn);
        engine.setLanguage(QStringLiteral("es"));
        engine.setRate(5);
        engine.setVolume(50);
        engine.setVoice(1);
        QVERIFY(engine.isFemaleVoice(1));
        QVERIFY(!engine.isFemaleVoice(0));
        engine.speak(QStringLiteral("Anna dice hola"), 9);
        QVERIFY2(m_server->waitForLog(queued(QStringLiteral("Anna dice hola"))), qPrintable(m_server->log()));
        const QString log = m_server->log();
        QVERIFY2(log.contains(QStringLiteral(":parlavox:main\"")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("SET SELF LANGUAGE es")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("SET SELF VOICE_TYPE FEMALE1")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("SET SELF RATE 50")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("SET SELF VOLUME 0")), qPrintable(log));

        // The service's own voices of the language follow the symbolic ones; one by name.
        QTRY_VERIFY_WITH_TIMEOUT(engine.voiceDescriptions().size() > SpeechdSpeechEngine::SymbolicVoices, 15000);
        const QStringList voices = engine.voiceDescriptions();
        QCOMPARE(voices.mid(0, 2), (QStringList{QStringLiteral("MALE1"), QStringLiteral("FEMALE1")}));
        QVERIFY2(voices.at(2).startsWith(QStringLiteral("Spanish")), qPrintable(voices.join(QLatin1Char(','))));
        engine.setVoice(2);
        engine.setVolume(100);
        engine.speak(QStringLiteral("Bob dice adios"), 9);
        QVERIFY(m_server->waitForLog(queued(QStringLiteral("Bob dice adios"))));
        QVERIFY2(m_server->log().contains(QStringLiteral("SET SELF SYNTHESIS_VOICE ") + voices.at(2)),
                 qPrintable(m_server->log()));
        QVERIFY(m_server->log().contains(QStringLiteral("SET SELF VOLUME 100")));
        QVERIFY(builtIn.texts().isEmpty());
    }

    // The texts go to the service one at a time, each when the one before has ended, in order and
    // each with its own voice.
    void textsGoOneAtATimeInOrderWithTheirVoices()
    {
        RecordingEngine builtIn;
        SpeechdSpeechEngine engine(builtIn);
        engine.setVoice(0);
        engine.speak(QStringLiteral("Anna says hello there"), 9);
        engine.setVoice(1);
        engine.setRate(3);
        engine.speak(QStringLiteral("Bob is online"), 9);
        engine.setVoice(0);
        engine.speak(QStringLiteral("Carol & Dave <are> away"), 9);
        QTRY_COMPARE_WITH_TIMEOUT(parlavoxEvents(m_server->log()).count(QStringLiteral("end")), 3, 20000);

        const QString log = m_server->log();
        const QStringList once{QStringLiteral("sent 0"), QStringLiteral("mark 0"), QStringLiteral("end")};
        QCOMPARE(parlavoxEvents(log), once + once + once);
        const qsizetype anna = log.indexOf(queued(QStringLiteral("Anna says hello there")));
        const qsizetype bob = log.indexOf(queued(QStringLiteral("Bob is online")));
        const qsizetype carol = log.indexOf(queued(QStringLiteral("Carol &amp; Dave &lt;are&gt; away")));
        QVERIFY2(anna >= 0 && bob > anna && carol > bob, qPrintable(log));
        const QString toBob = log.mid(anna, bob - anna);
        QVERIFY(toBob.contains(QStringLiteral("SET SELF VOICE_TYPE FEMALE1")));
        QVERIFY(toBob.contains(QStringLiteral("SET SELF RATE 30")));
        QVERIFY(log.mid(bob, carol - bob).contains(QStringLiteral("SET SELF VOICE_TYPE MALE1")));
        QVERIFY(builtIn.texts().isEmpty());
    }

    // A screen reader (message priority) is heard at once while Parlavox reads a long message,
    // which then goes on from the sentence it was in and ends: every sentence is reported spoken,
    // in order, and everything stays at text priority.
    void screenReaderIsHeardAtOnceAndTheMessageGoesOn()
    {
        RecordingEngine builtIn;
        SpeechdSpeechEngine engine(builtIn);
        engine.setRate(5);
        engine.speak(kStory, 9);
        QVERIFY2(m_server->waitForLog(kSecondSentenceReported), qPrintable(m_server->log()));

        QProcess other;
        startOtherClient(other, {QStringLiteral("Anna says hi")});
        QByteArray output;
        const double begins = otherClientBegins(other, output);
        qInfo("the other client began %.1f ms after its request", begins);
        QVERIFY2(begins >= 0 && begins < 150, qPrintable(QString::number(begins)));
        QVERIFY(other.waitForFinished(20000));
        QCOMPARE((output + other.readAllStandardOutput()).trimmed(), QByteArray("end"));

        QTRY_VERIFY_WITH_TIMEOUT(parlavoxEvents(m_server->log()).endsWith(QStringLiteral("end")), 30000);
        const QString log = m_server->log();
        const QStringList events = parlavoxEvents(log);
        QVERIFY2(events.count(QStringLiteral("cancel")) == 1, qPrintable(events.join(QLatin1Char(','))));
        QVERIFY2(events.filter(QStringLiteral("sent ")).size() == 2, qPrintable(events.join(QLatin1Char(','))));
        QVERIFY2(numberOf(events.filter(QStringLiteral("sent ")).at(1)) >= 1,
                 qPrintable(events.join(QLatin1Char(','))));
        QVERIFY2(resumedWhereCut(events), qPrintable(events.join(QLatin1Char(','))));
        QVERIFY2(spokeEverySentenceInOrder(events, kStorySentences), qPrintable(events.join(QLatin1Char(','))));
        QVERIFY(allAtTextPriority(log));
        QVERIFY(!log.contains(QStringLiteral("CANCEL SELF")));
        QVERIFY(builtIn.texts().isEmpty());
    }

    // A screen reader's burst (a focus change, fast typing) while Parlavox's sentence waits behind
    // it: the waiting text is cancelled again and again, and resumed each time; cuts of a text that
    // had not begun to sound do not count, so no sentence is lost.
    void cutsWhileWaitingLoseNothing()
    {
        RecordingEngine builtIn;
        SpeechdSpeechEngine engine(builtIn);
        QSignalSpy debugLines(&engine, &SpeechdSpeechEngine::debugLine);
        engine.setRate(5);
        engine.speak(kStory, 9);
        QVERIFY(m_server->waitForLog(kSecondSentenceReported));

        QProcess other;
        QStringList texts{QStringLiteral("Anna says hello there, how are you")};
        for (int key = 0; key < 14; ++key)
            texts.append(QStringLiteral("key"));
        startOtherClient(other, QStringList{QStringLiteral("--gap"), QStringLiteral("20")} + texts);
        QVERIFY(other.waitForFinished(30000));
        QVERIFY(other.readAllStandardOutput().trimmed().endsWith("end"));

        QTRY_VERIFY_WITH_TIMEOUT(parlavoxEvents(m_server->log()).endsWith(QStringLiteral("end")), 30000);
        const QStringList events = parlavoxEvents(m_server->log());
        const QString all = events.join(QLatin1Char(','));
        QVERIFY2(events.filter(QStringLiteral("sent ")).size() >= 3, qPrintable(all));
        QVERIFY2(spokeEverySentenceInOrder(events, kStorySentences), qPrintable(all));
        QCOMPARE(debugLines.count(), 0);
        QVERIFY(allAtTextPriority(m_server->log()));
        QVERIFY(builtIn.texts().isEmpty());
    }

    // A sentence cut after it began to sound, more than ten times in a row, is left for the next,
    // with one debug-log line, so that nothing is resent for ever.
    void aSentenceCutTooOftenIsLeftForTheNext()
    {
        RecordingEngine builtIn;
        SpeechdSpeechEngine engine(builtIn);
        QSignalSpy debugLines(&engine, &SpeechdSpeechEngine::debugLine);
        engine.setRate(-5);
        engine.speak(kStory, 9);
        QVERIFY(m_server->waitForLog(kSecondSentenceReported));
        const int cutIn = 1;
        const QString begun = QStringLiteral("mark %1").arg(cutIn);
        // Each key comes once the sentence, sent again, has begun to sound.
        for (int key = 0; key < 11; ++key) {
            QTRY_VERIFY_WITH_TIMEOUT(parlavoxEvents(m_server->log()).count(begun) == key + 1, 20000);
            QProcess other;
            startOtherClient(other, QStringList{QStringLiteral("key")});
            QVERIFY(other.waitForFinished(30000));
        }

        QTRY_VERIFY_WITH_TIMEOUT(parlavoxEvents(m_server->log()).endsWith(QStringLiteral("end")), 30000);
        const QStringList events = parlavoxEvents(m_server->log());
        const QString all = events.join(QLatin1Char(','));
        const QStringList sent = events.filter(QStringLiteral("sent "));
        QVERIFY2(sent.size() >= 12, qPrintable(all));
        QCOMPARE(sent.count(QStringLiteral("sent %1").arg(cutIn)), 10);
        QCOMPARE(sent.at(11), QStringLiteral("sent %1").arg(cutIn + 1));
        QCOMPARE(debugLines.count(), 1);
        QVERIFY(events.contains(QStringLiteral("mark %1").arg(kStorySentences - 1)));
        QVERIFY(allAtTextPriority(m_server->log()));
        QVERIFY(builtIn.texts().isEmpty());
    }

    // Parlavox's own cut-offs (a new text with finish-sentence off, the stop key) cancel only its
    // own speech, and the text it cut off is never resumed.
    void ownCutOffIsNotResumed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("flags");
        QTest::newRow("finish sentence off") << QStringLiteral("Anna says hello there") << 11;
        QTest::newRow("stop key") << QString() << int(SpeechEngine::PurgeBeforeSpeak);
    }
    void ownCutOffIsNotResumed()
    {
        QFETCH(QString, text);
        QFETCH(int, flags);
        RecordingEngine builtIn;
        SpeechdSpeechEngine engine(builtIn);
        engine.setRate(5);
        engine.speak(kStory, 9);
        QVERIFY(m_server->waitForLog(kSecondSentenceReported));
        engine.speak(text, flags);
        QVERIFY(m_server->waitForLog(QStringLiteral("CANCEL SELF")));
        // The cancel is reported once, before or after the new text is queued.
        QStringList expected{QStringLiteral("sent 0"), QStringLiteral("mark 0"), QStringLiteral("mark 1")};
        if (!text.isEmpty()) {
            QVERIFY(m_server->waitForLog(queued(text)));
            QTRY_VERIFY_WITH_TIMEOUT(parlavoxEvents(m_server->log()).endsWith(QStringLiteral("end")), 10000);
            expected << QStringLiteral("sent 0") << QStringLiteral("mark 0") << QStringLiteral("end");
        }
        QTest::qWait(1500);
        QStringList events = parlavoxEvents(m_server->log());
        QCOMPARE(events.removeAll(QStringLiteral("cancel")), 1);
        QCOMPARE(events, expected);
        QVERIFY(!m_server->log().contains(QStringLiteral("CANCEL ALL")));
    }

    // With finish-sentence off a new text cuts off Parlavox's own speech, never a screen
    // reader's: its texts wait while the screen reader speaks, and the ones it cut off are not
    // resumed afterwards.
    void cutInCancelsOnlyItsOwnSpeech()
    {
        QProcess other;
        startOtherClient(other, {kLongText});
        QByteArray output;
        QVERIFY(otherClientBegins(other, output) >= 0);

        RecordingEngine builtIn;
        SpeechdSpeechEngine engine(builtIn);
        engine.speak(QStringLiteral("Anna says hello there"), 9);
        QVERIFY(m_server->waitForLog(queued(QStringLiteral("Anna says hello there"))));
        engine.speak(QStringLiteral("Bob is online"), 11);
        QVERIFY(m_server->waitForLog(queued(QStringLiteral("Bob is online"))));
        engine.speak(QString(), SpeechEngine::PurgeBeforeSpeak); // the stop key

        QVERIFY(other.waitForFinished(60000));
        const QString result = QString::fromUtf8(output + other.readAllStandardOutput()).trimmed();
        QCOMPARE(result, QStringLiteral("end"));
        QTest::qWait(1000);
        const QString log = m_server->log();
        QVERIFY2(m_server->countInLog(QStringLiteral("CANCEL SELF")) >= 2, qPrintable(log));
        QVERIFY2(!log.contains(QStringLiteral("CANCEL ALL")), qPrintable(log));
        QVERIFY2(!log.contains(QStringLiteral("STOP")), qPrintable(log));
        QCOMPARE(parlavoxEvents(log).filter(QStringLiteral("sent ")).size(), 2);
        QVERIFY(builtIn.texts().isEmpty());
    }

    // The service killed while it reads a text, and started again: that text and the ones after
    // are spoken by the built-in engine, it says so once, and the service speaks again once back.
    void serviceKilledAndRestartedIsFollowed()
    {
        RecordingEngine builtIn;
        SpeechdSpeechEngine engine(builtIn);
        engine.setFallbackVoice(1);
        QSignalSpy lost(&engine, &SpeechdSpeechEngine::serviceLost);
        QSignalSpy back(&engine, &SpeechdSpeechEngine::serviceBack);
        engine.speak(kLongText, 9);
        QVERIFY(m_server->waitForLog(queued(kLongText)));

        m_server->kill();
        QTRY_COMPARE_WITH_TIMEOUT(builtIn.texts(), QStringList{kLongText}, 10000);
        QCOMPARE(builtIn.calls.constLast().voice, 1);
        QCOMPARE(lost.count(), 1);
        engine.speak(QStringLiteral("Anna says hello there"), 9);
        engine.speak(QStringLiteral("Bob is online"), 9);
        QTRY_COMPARE_WITH_TIMEOUT(builtIn.texts().size(), 3, 10000);
        QCOMPARE(builtIn.texts().mid(1),
                 (QStringList{QStringLiteral("Anna says hello there"), QStringLiteral("Bob is online")}));
        QCOMPARE(lost.count(), 1);

        QVERIFY(m_server->start());
        engine.speak(QStringLiteral("Carol is away"), 9);
        QVERIFY2(m_server->waitForLog(queued(QStringLiteral("Carol is away"))), qPrintable(m_server->log()));
        QVERIFY(m_server->log().contains(QStringLiteral(":parlavox:main\"")));
        QTRY_COMPARE(back.count(), 1);
        QCOMPARE(builtIn.texts().size(), 3);
    }

    // The service killed in the middle of a story: the built-in engine reads on from the sentence
    // the service had reached, then the texts that were waiting.
    void serviceKilledMidStoryHandsOverTheRest()
    {
        RecordingEngine builtIn;
        SpeechdSpeechEngine engine(builtIn);
        engine.setRate(5);
        engine.speak(kStory, 9);
        engine.speak(QStringLiteral("Anna says hello there"), 9);
        QVERIFY(m_server->waitForLog(kSecondSentenceReported));
        m_server->kill();
        const qsizetype second = kStory.indexOf(QStringLiteral("Then he met"));
        QTRY_COMPARE_WITH_TIMEOUT(builtIn.texts(),
                                  (QStringList{kStory.mid(second), QStringLiteral("Anna says hello there")}), 10000);
    }

    // A service that is stopped (SIGSTOP) and stays so does not hold the engine's end: it
    // waits a second for the service, then goes on.
    void stoppedServiceDoesNotHoldTheEnd_data()
    {
        QTest::addColumn<bool>("textWaiting");
        QTest::newRow("idle") << false;
        QTest::newRow("a text on its way to the service") << true;
    }
    void stoppedServiceDoesNotHoldTheEnd()
    {
        QFETCH(bool, textWaiting);
        RecordingEngine builtIn;
        auto engine = std::make_unique<SpeechdSpeechEngine>(builtIn);
        engine->speak(QStringLiteral("Anna says hello there"), 9);
        QVERIFY(m_server->waitForLog(queued(QStringLiteral("Anna says hello there"))));
        const pid_t server = parlavox::test::listenerOf(m_server->address().section(QLatin1Char(':'), 1));
        QVERIFY(server > 0);
        parlavox::test::StoppedProcess stopped(server);
        if (textWaiting) {
            engine->speak(QStringLiteral("Bob is online"), 11);
            engine->speak(QStringLiteral("Carol is away"), 9);
            QTest::qWait(200); // the engine's thread now waits for the stopped service
        }
        QElapsedTimer ending;
        ending.start();
        engine.reset();
        QVERIFY2(ending.elapsed() < 5000, qPrintable(QString::number(ending.elapsed())));
    }

    // No service: the built-in engine speaks at once, and the next text tries the service again.
    void noServiceSpeaksWithTheBuiltInEngine()
    {
        m_server->kill();
        RecordingEngine builtIn;
        SpeechdSpeechEngine engine(builtIn);
        QSignalSpy lost(&engine, &SpeechdSpeechEngine::serviceLost);
        engine.speak(QStringLiteral("Anna says hello there"), 11);
        QTRY_COMPARE(builtIn.texts(), QStringList{QStringLiteral("Anna says hello there")});
        QCOMPARE(builtIn.calls.constLast().flags, 11);
        QCOMPARE(lost.count(), 1);
        QVERIFY(!lost.first().first().toString().isEmpty());

        QVERIFY(m_server->start());
        engine.speak(QStringLiteral("Bob is online"), 9);
        QVERIFY(m_server->waitForLog(queued(QStringLiteral("Bob is online"))));
        QCOMPARE(builtIn.texts().size(), 1);
    }
};

QTEST_MAIN(TestSpeechdEngine)
#include "TestSpeechdEngine.moc"
