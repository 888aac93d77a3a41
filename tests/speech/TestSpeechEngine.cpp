/*
 * Checks the speech engine and its backlog without a sound card. WavAudioSink writes each
 * utterance to a numbered wave file and a line to spoken.tsv, and the tests speak, wait for the
 * expected number of lines and then measure the files. Tests about content let the sink run as
 * fast as it can; those about queueing, cutting off and memory use real-time pacing, so that texts
 * are still waiting when they act. Speaking goes on in the background, so results are polled with
 * a time limit. The folder is fresh for each run, and the engine must be gone before its folder.
 */
#include "core/ProgramError.h"
#include "speech/EspeakSpeechEngine.h"
#include "speech/SpeechBacklog.h"
#include "speech/WavAudioSink.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <thread>
#include <unistd.h>

using namespace parlavox;

namespace {
constexpr int queue = SpeechEngine::Async | SpeechEngine::IsXml; // 9
constexpr int cutOff = queue | SpeechEngine::PurgeBeforeSpeak;   // 11
constexpr int stopAll = SpeechEngine::PurgeBeforeSpeak;          // 2
// Mono 16-bit samples, so a second of sound is 22050 samples or 44100 bytes of wave data.
constexpr int sampleRate = 22050;

// Long enough to last well over the five seconds that the cut-off tests allow, so a shorter
// recording proves that the text was cut.
const QString longText =
    QStringLiteral("This is a long announcement that goes on and on, so that there is plenty of time to cut it off. "
                   "It has several sentences, each of them with quite a few words in it, and none of them is short. "
                   "When it is cut off, the recording of it stops long before this last sentence could be reached.");

// Gives the samples behind a 44-byte wave header, or none when the file is missing, too short or
// not RIFF. A file of 44144 bytes gives 22050 samples. Callers check the length first, so an
// unreadable file shows up as a duration of zero.
QVector<qint16> readWave(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 44 || !bytes.startsWith("RIFF"))
        return {};
    QVector<qint16> samples((bytes.size() - 44) / 2);
    qFromLittleEndian<qint16>(bytes.constData() + 44, samples.size(), samples.data());
    return samples;
}

// The second field of statm is the resident set in pages, so it is multiplied by the page size:
// 5000 pages of 4096 bytes are 20480000 bytes. Gives 0 when it can't be read.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

double seconds(const QVector<qint16>& samples)
{
    return double(samples.size()) / sampleRate;
}
} // namespace

class TestSpeechEngine : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init and cleanup around each test function, and around each row of those with a
    // data table.
    void init();
    void cleanup();
    void voiceListIsStableAndUnique();
    void factoryWritesWaveAndTextAsHandedOver_data();
    void factoryWritesWaveAndTextAsHandedOver();
    void markupCharactersAreSpoken();
    void unknownAudioSettingThrows();
    void rateScalesDuration();
    void volumeZeroIsSilent();
    void leadingSilenceIsDropped_data();
    void leadingSilenceIsDropped();
    void backlogKeepsOrderAndSettingsJustInTime();
    void purgeCutsAndNextPlays();
    void stopAllWithEmptyText();
    void purgeGivesBackTheBacklogsMemory();
    void backlogEntriesComeBackAsQueued_data();
    void backlogEntriesComeBackAsQueued();
    void outOfRangeThrows_data();
    void outOfRangeThrows();

private:
    // An engine writing into the temporary folder.
    void makeEngine(WavAudioSink::Pacing pacing);
    // The lines of spoken.tsv without empty ones. The file is read anew on each call, so this can
    // be polled; the tests take a line as the sign that the wave file of that utterance can be
    // measured.
    QStringList spokenLines() const;
    QString wave(int number) const
    {
        // The number is padded to six digits, so 1 becomes 000001.wav.
        return m_dir->filePath(QStringLiteral("%1.wav").arg(number, 6, 10, QLatin1Char('0')));
    }

    // Declared before the engine and so destroyed after it, which keeps the folder in place while
    // a sink may still write to it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Points into the engine, which owns the sink: valid from makeEngine until m_engine is reset
    // or replaced. Null in tests that do without makeEngine.
    AudioSink* m_sink = nullptr;
    std::unique_ptr<EspeakSpeechEngine> m_engine;
};

void TestSpeechEngine::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestSpeechEngine::cleanup()
{
    // The engine goes first, as its sink writes into the folder that the next init replaces.
    // Clearing the variable keeps one test's audio setting from reaching the next.
    m_engine.reset();
    m_sink = nullptr;
    qunsetenv("PARLAVOX_AUDIO");
}

void TestSpeechEngine::makeEngine(WavAudioSink::Pacing pacing)
{
    auto sink = std::make_unique<WavAudioSink>(m_dir->path(), pacing);
    m_sink = sink.get();
    m_engine = std::make_unique<EspeakSpeechEngine>(std::move(sink));
}

QStringList TestSpeechEngine::spokenLines() const
{
    QFile file(m_dir->filePath(QStringLiteral("spoken.tsv")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    lines.removeAll(QString());
    return lines;
}

void TestSpeechEngine::voiceListIsStableAndUnique()
{
    // The program starts espeak-ng on a thread of its own while the window is
    // built; the first engine may be made while that is still going on.
    std::thread preparing(&EspeakSpeechEngine::prepare);
    makeEngine(WavAudioSink::Pacing::AsFastAsPossible);
    // Joined before anything can fail and return, because destroying a std::thread that is still
    // joinable ends the program.
    preparing.join();
    const QStringList first = m_engine->voiceDescriptions();
    m_engine->speak(QStringLiteral("ready"), queue);
    QTRY_COMPARE_WITH_TIMEOUT(spokenLines().size(), 1, 20000);
    // Without this the old engine would live until the new one had been built, and both would use
    // the same folder.
    m_engine.reset();
    makeEngine(WavAudioSink::Pacing::AsFastAsPossible);
    const QStringList second = m_engine->voiceDescriptions();

    QCOMPARE(second, first);
    QVERIFY(first.size() > 20);
    // A set drops duplicates, so equal sizes mean that no description occurs twice.
    QCOMPARE(QSet<QString>(first.begin(), first.end()).size(), first.size());
    QCOMPARE(first.at(0), QStringLiteral("English (America) male"));
    QCOMPARE(first.at(1), QStringLiteral("English (America) female"));
    for (const QString& description : first)
        QVERIFY2(description == description.trimmed() && !description.contains(QLatin1String("  ")),
                 qPrintable(description));
    // The female list's first choice relies on the engine knowing its female voices.
    for (int index = 0; index < second.size(); ++index)
        QCOMPARE(m_engine->isFemaleVoice(index), second.at(index).endsWith(QLatin1String(" female")));
    // Asking about an index outside the list, at either end, is answered with false, whereas
    // setting such a voice is an error.
    QVERIFY(!m_engine->isFemaleVoice(-1));
    QVERIFY(!m_engine->isFemaleVoice(second.size()));
}

// Tabs, line ends and backslashes are escaped in spoken.tsv, so one utterance stays one line with
// a fixed number of columns. The percent row would come out changed if the text were ever used as
// a pattern for QString::arg.
void TestSpeechEngine::factoryWritesWaveAndTextAsHandedOver_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");
    QTest::newRow("ampersand, quotes, apostrophe")
        << QStringLiteral("Tom & Jerry say \"hi\" it's") << QStringLiteral("Tom & Jerry say \"hi\" it's");
    QTest::newRow("tab, line ends, backslash")
        << QStringLiteral("one\ttwo\r\nthree\\four") << QStringLiteral("one\\ttwo\\r\\nthree\\\\four");
    QTest::newRow("percent markers") << QStringLiteral("50% off %1 %2") << QStringLiteral("50% off %1 %2");
}

void TestSpeechEngine::factoryWritesWaveAndTextAsHandedOver()
{
    QFETCH(QString, text);
    QFETCH(QString, field);
    // The factory picks the sink from this variable; "wav:" and a folder selects the wave files.
    qputenv("PARLAVOX_AUDIO", ("wav:" + m_dir->path()).toUtf8());
    const std::unique_ptr<SpeechEngine> engine = createSpeechEngine();
    engine->setRate(3);
    engine->setVolume(80);
    engine->setVoice(1);
    engine->speak(text, queue);

    QTRY_COMPARE_WITH_TIMEOUT(spokenLines().size(), 1, 20000);
    // The columns are number, voice, rate, volume and text. Values other than the defaults show
    // that the three setters took effect.
    QCOMPARE(spokenLines().at(0), QStringLiteral("000001\tEnglish (America) female\t3\t80\t") + field);
    const QVector<qint16> samples = readWave(wave(1));
    QVERIFY(seconds(samples) > 0.3);
    QVERIFY(std::any_of(samples.begin(), samples.end(), [](qint16 s) { return s != 0; }));
}

void TestSpeechEngine::markupCharactersAreSpoken()
{
    // A bare "<" before a letter would make the markup reader drop the rest of the text.
    makeEngine(WavAudioSink::Pacing::AsFastAsPossible);
    m_engine->speak(QStringLiteral("one"), queue);
    m_engine->speak(QStringLiteral("one <two three four five six"), queue);
    QTRY_COMPARE_WITH_TIMEOUT(spokenLines().size(), 2, 20000);
    // If the reader dropped everything from the "<" on, the second file would hold just "one" and
    // last about as long as the first. Six words have to last more than twice as long as one.
    QVERIFY(seconds(readWave(wave(2))) > 2 * seconds(readWave(wave(1))));
}

void TestSpeechEngine::unknownAudioSettingThrows()
{
    // A value the factory does not know must be an error and not fall back silently to some other
    // output.
    qputenv("PARLAVOX_AUDIO", "speakers");
    QVERIFY_THROWS_EXCEPTION(ProgramError, createSpeechEngine());
}

void TestSpeechEngine::rateScalesDuration()
{
    makeEngine(WavAudioSink::Pacing::AsFastAsPossible);
    const QString text = QStringLiteral("The quick brown fox jumps over the lazy dog near the river bank.");
    // The three texts are queued without waiting, so each must keep the rate that was set when it
    // was queued.
    m_engine->setRate(0);
    m_engine->speak(text, queue);
    m_engine->setRate(10);
    m_engine->speak(text, queue);
    m_engine->setRate(-10);
    m_engine->speak(text, queue);
    QTRY_COMPARE_WITH_TIMEOUT(spokenLines().size(), 3, 30000);

    QCOMPARE(spokenLines().at(1).section(QLatin1Char('\t'), 2, 2), QStringLiteral("10"));
    const double normal = seconds(readWave(wave(1)));
    const double fast = seconds(readWave(wave(2)));
    const double slow = seconds(readWave(wave(3)));
    qInfo("normal %.2f s, fast %.2f s, slow %.2f s", normal, fast, slow);
    // A factor of 2 to 4.5 each way: a text of 4 seconds at rate 0 must last between about 0.9 and
    // 2 seconds at 10, and between 8 and 18 seconds at -10.
    QVERIFY2(normal / fast > 2.0 && normal / fast < 4.5, qPrintable(QString::number(normal / fast)));
    QVERIFY2(slow / normal > 2.0 && slow / normal < 4.5, qPrintable(QString::number(slow / normal)));
}

void TestSpeechEngine::volumeZeroIsSilent()
{
    makeEngine(WavAudioSink::Pacing::AsFastAsPossible);
    m_engine->setVolume(0);
    m_engine->speak(QStringLiteral("Nobody hears this."), queue);
    QTRY_COMPARE_WITH_TIMEOUT(spokenLines().size(), 1, 20000);
    const QVector<qint16> samples = readWave(wave(1));
    // Needed before the next check, since all_of is true for an empty list and a missing file
    // would pass as silence. It also shows that a silent text keeps its duration.
    QVERIFY(seconds(samples) > 0.3);
    QVERIFY(std::all_of(samples.begin(), samples.end(), [](qint16 s) { return s == 0; }));
}

// The same words at both ends of the rate range, and a text that opens with punctuation, where a
// pause before the first word is likely.
void TestSpeechEngine::leadingSilenceIsDropped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("rate");
    QTest::newRow("Anna") << QStringLiteral("Anna says hello there") << 0;
    QTest::newRow("Bob") << QStringLiteral("Bob is online") << 0;
    QTest::newRow("Bob, stretched below espeak's floor") << QStringLiteral("Bob is online") << -10;
    QTest::newRow("Bob, fast") << QStringLiteral("Bob is online") << 10;
    QTest::newRow("punctuation first") << QStringLiteral("... (pause) then words") << 0;
}

void TestSpeechEngine::leadingSilenceIsDropped()
{
    QFETCH(QString, text);
    QFETCH(int, rate);
    makeEngine(WavAudioSink::Pacing::AsFastAsPossible);
    m_engine->setRate(rate);
    // Twice: the second text follows another, as in a conversation.
    m_engine->speak(text, queue);
    m_engine->speak(text, queue);
    QTRY_COMPARE_WITH_TIMEOUT(spokenLines().size(), 2, 20000);
    for (int number : {1, 2}) {
        const QVector<qint16> samples = readWave(wave(number));
        // Also makes sure there are enough samples for the reads by index below.
        QVERIFY(seconds(samples) > 0.3);
        // Sound within the first 2 ms: a sample a listener would hear, not just one off zero.
        const int twoMilliseconds = sampleRate / 500;
        // The 2 ms are 22050 / 500 = 44 samples. The very first one must differ from zero, and the
        // loudest of them must reach 100, so a single stray sample before a pause does not pass.
        int loudest = 0;
        for (int i = 0; i < twoMilliseconds; ++i)
            loudest = std::max(loudest, std::abs(int(samples.at(i))));
        QVERIFY(samples.at(0) != 0);
        QVERIFY2(loudest >= 100, qPrintable(QString::number(loudest)));
    }
}

void TestSpeechEngine::backlogKeepsOrderAndSettingsJustInTime()
{
    // Played at a sound card's pace, so the backlog is real while the texts play.
    makeEngine(WavAudioSink::Pacing::RealTime);
    const QStringList voices = m_engine->voiceDescriptions();
    QStringList expected;
    for (int i = 0; i < 8; ++i) {
        // The voices run 0, 3, 2, 1 and again, the rates alternate between 5 and 10 and the
        // volumes rise from 50 to 57. Neighbouring texts thus differ in all three settings, and a
        // setting applied one text too early or too late shows up.
        const int voice = (i * 3) % 4;
        const int rate = i % 2 ? 10 : 5;
        const int volume = 50 + i;
        m_engine->setVoice(voice);
        m_engine->setRate(rate);
        m_engine->setVolume(volume);
        const QString text = QStringLiteral("Text %1 & <%2>").arg(i + 1).arg(QChar(0x00e9 + i));
        m_engine->speak(text, queue);
        // For i = 1 this is 000002, the description of voice 3, then 10, 51 and the text, joined
        // by tabs.
        expected.append(QStringList{QStringLiteral("%1").arg(i + 1, 6, 10, QLatin1Char('0')), voices.at(voice),
                                    QString::number(rate), QString::number(volume), text}
                            .join(QLatin1Char('\t')));
    }
    // Later settings do not reach what is already queued.
    m_engine->setVoice(5);
    m_engine->setRate(-3);

    int mostWaiting = 0;
    // With the time limit, an engine that gets stuck ends in the comparison below, which shows how
    // far it came.
    QDeadlineTimer deadline(30000);
    while (spokenLines().size() < expected.size() && !deadline.hasExpired()) {
        mostWaiting = std::max(mostWaiting, m_sink->utterancesWaiting());
        // Short steps, so that a moment with several utterances waiting is unlikely to slip by
        // between two looks.
        QTest::qWait(2);
    }
    QCOMPARE(spokenLines(), expected);
    // Synthesized just in time: never more than the next utterance ready behind the one playing.
    QVERIFY2(mostWaiting <= 1, qPrintable(QString::number(mostWaiting)));
    QTRY_VERIFY(m_sink->idle());
}

void TestSpeechEngine::purgeCutsAndNextPlays()
{
    makeEngine(WavAudioSink::Pacing::RealTime);
    m_engine->speak(longText, queue);
    // Must leave no trace: the two lines expected below are the cut text and the one that replaced
    // it.
    m_engine->speak(QStringLiteral("This one is queued and dropped."), queue);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(wave(1)).size() > 44 + sampleRate, 10000); // half a second played
    m_engine->speak(QStringLiteral("Next one."), cutOff);

    QTRY_COMPARE_WITH_TIMEOUT(spokenLines().size(), 2, 20000);
    // A text that was cut off is still listed in full; only its recording is short.
    QVERIFY(spokenLines().at(0).endsWith(longText));
    QVERIFY(spokenLines().at(1).endsWith(QStringLiteral("\tNext one.")));
    QVERIFY2(seconds(readWave(wave(1))) < 5.0, qPrintable(QString::number(seconds(readWave(wave(1))))));
    QVERIFY(seconds(readWave(wave(2))) > 0.3);
    QTRY_VERIFY(m_sink->idle());
    // Counted again once the sink is idle, in case the dropped text were to turn up late.
    QCOMPARE(spokenLines().size(), 2);
}

void TestSpeechEngine::stopAllWithEmptyText()
{
    makeEngine(WavAudioSink::Pacing::RealTime);
    m_engine->speak(longText, queue);
    m_engine->speak(QStringLiteral("Queued behind it."), queue);
    // 22050 bytes behind the header are half a second of sound, so the stop comes while the first
    // text plays and the second still waits.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(wave(1)).size() > 44 + sampleRate, 10000);
    m_engine->speak(QString(), stopAll);

    QTRY_COMPARE_WITH_TIMEOUT(spokenLines().size(), 1, 5000);
    QTRY_VERIFY(m_sink->idle());
    QCOMPARE(spokenLines().size(), 1);
    QVERIFY(seconds(readWave(wave(1))) < 5.0);
    // The dropped text must not even have had a file started for it.
    QVERIFY(!QFile::exists(wave(2)));

    // The engine still speaks afterwards.
    m_engine->speak(QStringLiteral("Again."), queue);
    QTRY_COMPARE_WITH_TIMEOUT(spokenLines().size(), 2, 10000);
}

void TestSpeechEngine::purgeGivesBackTheBacklogsMemory()
{
    makeEngine(WavAudioSink::Pacing::RealTime);
    m_engine->speak(longText, queue);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(wave(1)).size() > 44, 10000);
    // Measured after the first text has begun to play, so the memory that synthesis itself needs
    // is already counted and the difference is the backlog's.
    const qint64 before = residentBytes();
    // A backlog of 50 000 messages while the first one plays.
    for (int i = 0; i < 50000; ++i)
        m_engine->speak(QStringLiteral("Friend number %1 says: ").arg(i) + longText.left(200 + i % 50), queue);
    const qint64 queued = residentBytes();
    // Makes sure there is something to give back. The 50000 texts have over 200 characters each,
    // more than 10 million in total, well above this limit of 8 MiB.
    QVERIFY2(queued - before > 8 * 1024 * 1024, qPrintable(QString::number(queued - before)));
    // If the process grew from 100 to 120 MB, it must fall below 105 MB after this stop. Freeing
    // the entries is not enough if the allocator keeps the pages; they have to go back to the
    // system.
    m_engine->speak(QString(), stopAll);
    // Most of what the backlog took is the process's no longer.
    QTRY_VERIFY2_WITH_TIMEOUT(residentBytes() - before < (queued - before) / 4,
                              qPrintable(QStringLiteral("before %1, queued %2, after the stop %3")
                                             .arg(before)
                                             .arg(queued)
                                             .arg(residentBytes())),
                              5000);
    QTRY_VERIFY(m_sink->idle());
}

void TestSpeechEngine::backlogEntriesComeBackAsQueued_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("short") << QStringLiteral("Anna says hi");
    QTest::newRow("not Latin") << QStringLiteral("Анна говорит: привет 👋");
    // One byte per character in UTF-8, so the text ends up exactly one byte under the threshold.
    QTest::newRow("just below the compressed length") << QString(SpeechBacklog::kCompressBytes - 1, QLatin1Char('x'));
    QTest::newRow("long, compressed") << QStringLiteral("Bob says ") + QString(1000000, QLatin1Char('a'));
    QString varied;
    for (int i = 0; varied.size() < 200000; ++i)
        varied += QString::number(i * 7919) + QChar(0x4e00 + i % 500);
    QTest::newRow("long and varied") << varied;
}

void TestSpeechEngine::backlogEntriesComeBackAsQueued()
{
    QFETCH(QString, text);
    SpeechBacklog backlog;
    // The entries before and after have other settings and lengths, so a wrong boundary between
    // entries would spoil one of them. The values lie at the ends of their ranges, negative rate
    // included.
    backlog.push({QStringLiteral("before"), false, 3, -10, 0});
    backlog.push({text, true, 65535, 10, 100});
    backlog.push({QStringLiteral("after"), true, 0, 0, 55});
    // Holds just for the row of a million equal letters, whose 1000009 characters must shrink so
    // far that the whole backlog stays below 10000 bytes.
    if (text.toUtf8().size() >= SpeechBacklog::kCompressBytes && text.contains(QLatin1String("aaaa")))
        QVERIFY2(backlog.bytes() < size_t(text.size()) / 100, qPrintable(QString::number(backlog.bytes())));
    const SpeechBacklog::Entry before = backlog.pop();
    QCOMPARE(before.text, QStringLiteral("before"));
    QCOMPARE(before.markup, false);
    QCOMPARE(before.voice, 3);
    QCOMPARE(before.rate, -10);
    QCOMPARE(before.volume, 0);
    const SpeechBacklog::Entry entry = backlog.pop();
    QCOMPARE(entry.text, text);
    QCOMPARE(entry.markup, true);
    QCOMPARE(entry.voice, 65535);
    QCOMPARE(entry.rate, 10);
    QCOMPARE(entry.volume, 100);
    QCOMPARE(backlog.pop().text, QStringLiteral("after"));
    // Three pushes and three pops must leave nothing behind.
    QVERIFY(backlog.empty());
}

// Both ends of the rate and volume ranges are valid and the next value beyond each is not. The
// highest valid voice depends on the installed list, so a number far past it is used.
void TestSpeechEngine::outOfRangeThrows_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("valid");
    QTest::newRow("rate -10") << "rate" << -10 << true;
    QTest::newRow("rate 10") << "rate" << 10 << true;
    QTest::newRow("rate -11") << "rate" << -11 << false;
    QTest::newRow("rate 11") << "rate" << 11 << false;
    QTest::newRow("volume 0") << "volume" << 0 << true;
    QTest::newRow("volume 100") << "volume" << 100 << true;
    QTest::newRow("volume -1") << "volume" << -1 << false;
    QTest::newRow("volume 101") << "volume" << 101 << false;
    QTest::newRow("voice 0") << "voice" << 0 << true;
    QTest::newRow("voice -1") << "voice" << -1 << false;
    QTest::newRow("voice past the end") << "voice" << 100000 << false;
}

void TestSpeechEngine::outOfRangeThrows()
{
    QFETCH(QString, setting);
    QFETCH(int, value);
    QFETCH(bool, valid);
    makeEngine(WavAudioSink::Pacing::AsFastAsPossible);
    // Any name other than rate and volume sets the voice.
    auto apply = [&] {
        if (setting == QLatin1String("rate"))
            m_engine->setRate(value);
        else if (setting == QLatin1String("volume"))
            m_engine->setVolume(value);
        else
            m_engine->setVoice(value);
    };
    if (valid) {
        // Passes by not throwing, as an exception that leaves a test function fails it.
        apply();
        return;
    }
    try {
        apply();
        QFAIL("no error");
    } catch (const ProgramError& error) {
        // The error must carry number 5 and name the rejected value, so that the message tells
        // which setting was wrong.
        QCOMPARE(error.number(), 5);
        QVERIFY(error.description().contains(QString::number(value)));
    }
    // A rejected value must leave the settings alone, so a new engine still has its defaults: rate
    // 0, volume 100, voice 0.
    QCOMPARE(m_engine->rate(), 0);
    QCOMPARE(m_engine->volume(), 100);
    QCOMPARE(m_engine->voice(), 0);
}

QTEST_GUILESS_MAIN(TestSpeechEngine)
#include "TestSpeechEngine.moc"
