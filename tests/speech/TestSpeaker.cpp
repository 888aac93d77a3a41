// Speak's paths: mute, overrule, offline, the voice choice and the history.
#include "TestDoubles.h"
#include "logging/ConversationLog.h"
#include "logging/DebugLog.h"
#include "speech/Speaker.h"
#include "speech/SpeechEngine.h"
#include "speech/SpokenHistory.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace parlavox;

namespace {

} // namespace

// One test function run over a table: each row gives the inputs of a single Speak call and what
// must be seen in the window, the engine, the history, the conversation log and the debug log.
class TestSpeaker : public QObject
{
    Q_OBJECT

private slots:
    void speak_data();
    void speak();
};

// The values of a row are matched to the columns by position, while speak() fetches them by name.
// A new column therefore needs a value at the same place in each row.
void TestSpeaker::speak_data()
{
    QTest::addColumn<bool>("muted");
    QTest::addColumn<bool>("overrule");
    QTest::addColumn<bool>("online");
    QTest::addColumn<QString>("voice");
    QTest::addColumn<bool>("repeat");
    QTest::addColumn<bool>("defaultFemale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QString>("spoken");       // empty: the engine gets nothing
    QTest::addColumn<QString>("applied");      // the voice put into the engine, empty for none
    QTest::addColumn<QString>("history");      // newest history entry "text/voice", empty for none
    QTest::addColumn<QString>("conversation"); // the conversation log line, empty for none
    // This text has to occur somewhere in the debug log; the other expectations are compared as a
    // whole.
    QTest::addColumn<QString>("logLine");

    // Mute stops the voice and the history, but the text is still shown with its prefix and still
    // goes to the conversation log.
    QTest::newRow("muted") << true << false << true << "" << false << false << "hello"
                           << "Mute: hello"
                           << ""
                           << ""
                           << ""
                           << "hello"
                           << "Speak Mute is on, nothing is spoken";
    // Overrule wins over both mute and being offline: the text is spoken and kept in the history,
    // yet the conversation log stays empty.
    QTest::newRow("muted, overruled, offline") << true << true << false << "M" << false << false << "hello"
                                               << "Mute overruled: hello"
                                               << "hello"
                                               << "M"
                                               << "hello/M"
                                               << ""
                                               << "Speak Mute is on but overruled by /talk";
    // Without overrule, being offline leaves just the line in the window and the debug entry.
    QTest::newRow("offline") << false << false << false << "M" << false << false << "hello"
                             << "hello"
                             << ""
                             << ""
                             << ""
                             << ""
                             << "Speak Not online, nothing spoken";
    // Doubled angle brackets become round ones, and the changed text is what the window, the
    // engine, the history and the log all get.
    QTest::newRow("markup collapsed") << false << false << true << "F" << false << false << "x << y >> z"
                                      << "x ( y ) z"
                                      << "x ( y ) z"
                                      << "F"
                                      << "x ( y ) z/F"
                                      << "x ( y ) z"
                                      << "Speak Speaking text: x ( y ) z";
    // A voice that is neither M nor F is spoken by the female voice, while the history keeps the X
    // it was asked for.
    QTest::newRow("other voice is female") << false << false << true << "X" << false << false << "hi"
                                           << "hi"
                                           << "hi"
                                           << "F"
                                           << "hi/X"
                                           << "hi"
                                           << "Speak Setting the voice to X";
    // With no voice given, the default decides, and the history records the M or F that was
    // chosen, not the empty request.
    QTest::newRow("default male") << false << false << true << "" << false << false << "hi"
                                  << "hi"
                                  << "hi"
                                  << "M"
                                  << "hi/M"
                                  << "hi"
                                  << "Speak Setting the voice to default";
    QTest::newRow("default female") << false << false << true << "" << false << true << "hi"
                                    << "hi"
                                    << "hi"
                                    << "F"
                                    << "hi/F"
                                    << "hi"
                                    << "Speak Setting the voice to default";
    // A repeated text is spoken and logged but adds no history entry, so repeating does not fill
    // the history with copies.
    QTest::newRow("repeat keeps the history") << false << false << true << "M" << true << false << "again"
                                              << "again"
                                              << "again"
                                              << "M"
                                              << ""
                                              << "again"
                                              << "Speak Speaking text: again";
}

void TestSpeaker::speak()
{
    QFETCH(bool, muted);
    QFETCH(bool, overrule);
    QFETCH(bool, online);
    QFETCH(QString, voice);
    QFETCH(bool, repeat);
    QFETCH(bool, defaultFemale);
    QFETCH(QString, text);
    QFETCH(QString, listed);
    QFETCH(QString, spoken);
    QFETCH(QString, applied);
    QFETCH(QString, history);
    QFETCH(QString, conversation);
    QFETCH(QString, logLine);

    QTemporaryDir folder;
    // The fixed clock decides the log file names: 4 March 2026 gives 20260304.log, which the
    // checks below open by that name.
    DebugLog log(folder.path(), [] { return QDateTime(QDate(2026, 3, 4), QTime(12, 0)); });
    QDir().mkpath(log.folder());
    QDir().mkpath(folder.path() + QStringLiteral("/Conversations"));
    doubles::RecordingEngine engine;
    doubles::SpeakerWindow view;
    const ConversationLog conversations(folder.path(), log);
    SpokenHistory spokenHistory;
    SpeakingState state;
    // The state is filled in before the Speaker is made. The flags value 11 must reach the engine
    // unchanged, which is checked below.
    state.online = online;
    state.saveConversations = true;
    state.speakFlags = 11;
    // Stands in for the program's text table. A number other than the two known here comes back as
    // digits, so an unexpected text shows up in the compared line.
    Speaker speaker(&engine, spokenHistory, state, view, conversations, log, [](int n) {
        return n == 13 ? QStringLiteral("Mute") : n == 114 ? QStringLiteral("Mute overruled") : QString::number(n);
    });
    SpeakingOptions options = doubles::twoVoices();
    options.muted = muted;
    options.defaultVoiceFemale = defaultFemale;
    speaker.setOptions(options);

    speaker.Speak(text, overrule, voice, repeat);

    // Exactly one line in the window, in the silent rows too.
    QCOMPARE(view.lines, QStringList{listed});
    if (spoken.isEmpty()) {
        QVERIFY(engine.calls.isEmpty());
    } else {
        QCOMPARE(engine.calls.size(), 1);
        QCOMPARE(engine.calls[0].first, spoken);
        QCOMPARE(engine.calls[0].second, 11);
    }
    // A row without a voice expects an empty list, meaning the engine's voice was not touched.
    // Otherwise M is voice 0 and F is voice 1 of the two voices offered.
    QList<int> appliedVoices;
    if (!applied.isEmpty())
        appliedVoices.append(applied == QLatin1String("M") ? 0 : 1);
    QCOMPARE(engine.voices, appliedVoices);
    const SpokenHistory::Entry& newest = spokenHistory.entry(0);
    // A row that expects no history compares two empty strings here; the proof that nothing was
    // added is the count of 0 in the next check.
    QCOMPARE(history.isEmpty() ? QString() : newest.text + QLatin1Char('/') + newest.voice, history);
    QCOMPARE(view.historyShown, history.isEmpty() ? 0 : 1);
    QCOMPARE(doubles::logMessages(folder.path() + QStringLiteral("/Conversations/20260304.log")), conversation.isEmpty() ? QStringList() : QStringList{conversation});
    // Each busy mark set during Speak has to be taken back by the time it returns, on the paths
    // that speak nothing as well.
    QCOMPARE(view.busyDepth, 0);

    // The log object still exists here, so its entries must be on disk without waiting for it to
    // be destroyed. The folder is joined to the name without a slash, so it has to end in one.
    QFile file(log.folder() + QStringLiteral("20260304.log"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY2(QString::fromUtf8(file.readAll()).contains(logLine), qPrintable(logLine));
}

QTEST_GUILESS_MAIN(TestSpeaker)
#include "TestSpeaker.moc"
