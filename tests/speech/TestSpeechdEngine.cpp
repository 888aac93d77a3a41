// The speech-service engine against a real, private speech-dispatcher: what reaches the service,
// cutting in beside another client, the service dying and coming back, no service at all.
#include "SpeechServer.h"
#include "speech/SpeechdSpeechEngine.h"

#include <QProcess>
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

QString queued(const QString& text)
{
    return QStringLiteral("Queueing message |%1| with priority 2").arg(text);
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

    // Parlavox is a client of its own at message priority, with its voice, speed, volume and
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

    // With finish-sentence off a new text cuts off Parlavox's own speech, never a screen
    // reader's: both speak at message priority and queue behind each other.
    void cutInCancelsOnlyItsOwnSpeech()
    {
        QProcess other;
        other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        other.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral(PARLAVOX_SOURCE_DIR "/tests/speech/other_client.py"), kLongText});
        QVERIFY(QTest::qWaitFor([&] { return other.readAllStandardOutput().contains("begin"); }, 15000));

        RecordingEngine builtIn;
        SpeechdSpeechEngine engine(builtIn);
        engine.speak(QStringLiteral("Anna says hello there"), 9);
        QVERIFY(m_server->waitForLog(queued(QStringLiteral("Anna says hello there"))));
        engine.speak(QStringLiteral("Bob is online"), 11);
        QVERIFY(m_server->waitForLog(queued(QStringLiteral("Bob is online"))));
        engine.speak(QString(), SpeechEngine::PurgeBeforeSpeak); // the stop key

        QVERIFY(other.waitForFinished(60000));
        const QString result = QString::fromUtf8(other.readAllStandardOutput()).trimmed();
        QCOMPARE(result, QStringLiteral("end"));
        const QString log = m_server->log();
        QVERIFY2(m_server->countInLog(QStringLiteral("CANCEL SELF")) >= 2, qPrintable(log));
        QVERIFY2(!log.contains(QStringLiteral("CANCEL ALL")), qPrintable(log));
        QVERIFY2(!log.contains(QStringLiteral("STOP")), qPrintable(log));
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
