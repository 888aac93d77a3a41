/*
 * Types into two combo boxes in a shown window and checks which item the text is completed to,
 * which part of it ends up marked, and which item is current. Both boxes carry a filter on the
 * same ComboKeyState, so the tests can read the last key through m_keys. init() builds a new
 * window for each test row and waits for focus before any key is sent, and cleanup() drops it
 * again. The case tests skip the keyboard and call ComboTypeAhead directly.
 */
#include "localisation/ComboKeyState.h"
#include "localisation/ComboTypeAhead.h"
#include "localisation/TypeAheadComboFilter.h"

#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

using namespace parlavox;

class TestTypeAhead : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_window.get());
        m_box = new QComboBox(m_window.get());
        m_box->addItems({"English", QString::fromUtf8("Español"), "Deutsch"});
        m_other = new QComboBox(m_window.get());
        m_other->addItems({"Anna", "Bert"});
        layout->addWidget(m_box);
        layout->addWidget(m_other);
        // Both filters work on this one object, which outlives the window, so a key left by the
        // previous row has to be cleared here.
        m_keys = ComboKeyState();
        m_filter = new TypeAheadComboFilter(m_box, m_keys);
        new TypeAheadComboFilter(m_other, m_keys);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->activateWindow();
        m_box->setFocus();
        QTRY_VERIFY(m_box->hasFocus());
        // Adding the items made the first one current. Clearing the text leaves that index at 0,
        // which is why rows that match nothing still expect 0.
        m_box->setEditText(QString());
    }
    void cleanup() { m_window.reset(); }

    void typing_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<int>("index");
        // After "e" the edit holds "English" with "nglish" marked. The "n" replaces the marked
        // part, giving "En", which is completed again with the last five letters marked.
        QTest::newRow("en completes English") << "en"
                                              << "English"
                                              << "glish" << 0;
        QTest::newRow("upper case typed") << "ES" << QString::fromUtf8("Español") << QString::fromUtf8("pañol") << 1;
        QTest::newRow("one letter") << "d"
                                    << "Deutsch"
                                    << "eutsch" << 2;
        // "x" replaces the marked "glish" and gives "Enx". No item starts like that, so only the
        // "x" goes and "En" stays, with nothing marked.
        QTest::newRow("a letter that continues no item is taken back") << "enx"
                                                                       << "En"
                                                                       << "" << 0;
        QTest::newRow("no item at all") << "q"
                                        << ""
                                        << "" << 0;
        QTest::newRow("whole item") << "english"
                                    << "English"
                                    << "" << 0;
    }
    void typing()
    {
        QFETCH(QString, keys);
        QFETCH(QString, text);
        QFETCH(QString, selected);
        QFETCH(int, index);
        QTest::keyClicks(m_box, keys);
        QCOMPARE(m_box->currentText(), text);
        QCOMPARE(m_box->lineEdit()->selectedText(), selected);
        QCOMPARE(m_box->currentIndex(), index);
        QCOMPARE(m_box->count(), 3); // typed texts never become items
    }

    void backspaceAndDeleteDoNotComplete_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Backspace") << int(Qt::Key_Backspace);
        QTest::newRow("Delete") << int(Qt::Key_Delete);
    }
    void backspaceAndDeleteDoNotComplete()
    {
        QFETCH(int, key);
        QTest::keyClicks(m_box, "en");
        QCOMPARE(m_box->lineEdit()->selectedText(), QStringLiteral("glish"));
        QTest::keyClick(m_box, Qt::Key(key)); // removes the marked completion
        QCOMPARE(m_box->currentText(), QStringLiteral("En"));
        QCOMPARE(m_keys.lastKeyAscii(), qint16(8));
        // With "En" and the cursor at its end, a plain Delete would remove nothing. The expected
        // "E" means Delete has to act like Backspace here, and "E" must not grow back to
        // "English".
        QTest::keyClick(m_box, Qt::Key(key));
        QCOMPARE(m_box->currentText(), QStringLiteral("E"));
        QCOMPARE(m_box->lineEdit()->selectedText(), QString());
    }

    void keyStateSharedAndClearedOnFocusLoss()
    {
        QSignalSpy lost(m_filter, &TypeAheadComboFilter::focusLost);
        QTest::keyClicks(m_box, "e");
        QCOMPARE(m_keys.lastKeyAscii(), qint16('e'));
        m_other->setFocus();
        QTRY_VERIFY(m_other->hasFocus());
        // Losing the focus resets the shared key to 0, so the second box does not take the "e"
        // typed in the first for its own.
        QCOMPARE(m_keys.lastKeyAscii(), qint16(0));
        QCOMPARE(lost.count(), 1);
        // Text set by the program, not typed, is not completed.
        m_other->setEditText("b");
        QCOMPARE(m_other->currentText(), QStringLiteral("b"));
        QTest::keyClicks(m_other, "e");
        QCOMPARE(m_other->currentText(), QStringLiteral("Bert"));
        QCOMPARE(m_other->lineEdit()->selectedText(), QStringLiteral("rt"));
    }

    void caseSensitive_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("caseSensitive");
        QTest::addColumn<QString>("result");
        QTest::newRow("insensitive") << "eng" << false << "English";
        // Only one letter is taken back per call: "en" stays, although no item starts with a small
        // "en" either.
        QTest::newRow("sensitive, wrong case taken back") << "eng" << true << "en";
        QTest::newRow("sensitive, right case") << "Eng" << true << "English";
        QTest::newRow("empty text") << "" << false << "";
    }
    void caseSensitive()
    {
        QFETCH(QString, text);
        QFETCH(bool, caseSensitive);
        QFETCH(QString, result);
        m_keys.setLastKeyAscii(0); // program-set text: the filter stays out of it
        m_box->setEditText(text);
        ComboTypeAhead(m_box, caseSensitive);
        QCOMPARE(m_box->currentText(), result);
    }

private:
    std::unique_ptr<QWidget> m_window;
    QComboBox* m_box = nullptr;
    QComboBox* m_other = nullptr;
    // Kept for the signal spy on focusLost; the filter of the second box is not stored.
    TypeAheadComboFilter* m_filter = nullptr;
    ComboKeyState m_keys;
};

QTEST_MAIN(TestTypeAhead)
#include "TestTypeAhead.moc"
