/*
 * Drives HistoryBoxes over four line edits with scripted steps and compares the texts that the
 * edits hold. Each data row is a list of steps, which the test splits into a verb and an argument
 * and applies in order to a SpokenHistory, to the boxes or to the window around them. The texts
 * are read from the edits themselves, so an expectation can also be checked while the window is
 * hidden.
 */
#include "shell/HistoryBoxes.h"
#include "speech/SpokenHistory.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

using namespace parlavox;

// The history boxes show what a box showed before when they are seen, whether
// they were filled at once or when they came into view.
class TestHistoryBoxes : public QObject
{
    Q_OBJECT

private slots:
    // Steps: "push TEXT" (a text spoken), "clear" (history and boxes), "empty" (the boxes only), "show", "hide", "expect A|B|C|D" (the boxes' texts).
    void boxesShowTheHistory_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("showing: filled at once")
            << QStringList{"show", "push one", "expect one|||", "push two", "expect two|one||"};
        // Four empty texts joined by three bars give "|||", so the boxes must still be blank after
        // the first push.
        QTest::newRow("hidden: filled when shown")
            << QStringList{"push one", "expect |||", "push two", "show", "expect two|one||"};
        QTest::newRow("hidden again: the latest history when shown")
            << QStringList{"show",        "push one", "hide", "push two", "push three",
                           "expect one|||", "show",   "expect three|two|one|"};
        QTest::newRow("history cleared while hidden")
            << QStringList{"push one", "clear", "show", "expect |||", "push two", "expect two|||"};
        // Only the boxes are emptied here; "one" stays in the history and comes back with the next
        // push.
        QTest::newRow("boxes emptied while hidden stay empty")
            << QStringList{"push one", "empty", "show", "expect |||", "push two", "expect two|one||"};
        QTest::newRow("older entries fall out")
            << QStringList{"push a", "push b", "push c", "push d", "push e", "show", "expect e|d|c|b"};
    }
    void boxesShowTheHistory()
    {
        QFETCH(QStringList, steps);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        std::array<QLineEdit*, 4> boxes{};
        // The reference is needed so that the new edit is stored in the array.
        for (QLineEdit*& box : boxes) {
            box = new QLineEdit(&window);
            layout->addWidget(box);
        }
        SpokenHistory history;
        HistoryBoxes historyBoxes(boxes, history);
        for (const QString& step : steps) {
            const QString verb = step.section(QLatin1Char(' '), 0, 0);
            const QString argument = step.section(QLatin1Char(' '), 1);
            if (verb == QLatin1String("push")) {
                history.push(argument, QStringLiteral("M"));
                // The history is changed first, then the boxes are told of it.
                historyBoxes.historyChanged();
            } else if (verb == QLatin1String("clear")) {
                history.clear();
                historyBoxes.clear();
            } else if (verb == QLatin1String("empty")) {
                historyBoxes.clear();
            } else if (verb == QLatin1String("show")) {
                window.show();
            } else if (verb == QLatin1String("hide")) {
                window.hide();
            } else {
                // Any other verb lands here as well, not only "expect".
                QStringList texts;
                for (QLineEdit* box : boxes)
                    texts << box->text();
                QCOMPARE(texts.join(QLatin1Char('|')), argument);
            }
        }
    }
};

// Widgets need the QApplication that this macro creates.
QTEST_MAIN(TestHistoryBoxes)
#include "TestHistoryBoxes.moc"
