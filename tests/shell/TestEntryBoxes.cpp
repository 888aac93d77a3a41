// The days, speed and volume boxes of the running main window when the focus
// leaves them with a good or a bad entry.
#include "NewUserHome.h"
#include "program/Program.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QtTest>

using namespace parlavox;

// One running program serves all tests. Each test therefore has to leave good entries behind, or a
// bad box would pull the focus back during the next one.
class TestEntryBoxes : public QObject
{
    Q_OBJECT

    test::NewUserHome m_home;
    std::unique_ptr<Program> m_program;
    // Points into m_program, which owns the window, and is cleared when the program is destroyed.
    frmMain* m_window = nullptr;

    // Shows the page that holds the box and gives the box the focus.
    bool focusBox(QLineEdit* box)
    {
        QListWidget* menu = m_window->controls().lstMenu;
        // A box on a page that is not showing is not visible, so stepping through the menu ends at
        // the page that holds it. If no page does, the loop runs out and the function returns
        // false.
        for (int row = 0; row < menu->count() && !box->isVisible(); ++row)
            menu->setCurrentRow(row);
        if (!box->isVisible() || !box->isEnabled())
            return false;
        box->setFocus(Qt::MouseFocusReason);
        // hasFocus() needs an active window and may become true a little later, hence the wait of
        // up to 5 seconds.
        return QTest::qWaitFor([box] { return box->hasFocus(); }, 5000);
    }

private slots:
    void initTestCase()
    {
        m_home.applyToThisProcess();

        m_program = std::make_unique<Program>(StartOptions{true});
        QVERIFY(m_program->start());
        m_window = &m_program->window();
        MainWindowControls& ui = m_window->controls();
        // focusBox() gives up on a disabled box, so both conversation log options are switched on
        // before the days rows run.
        ui.chkSaveConversations->setChecked(true);
        ui.chkLogConversationsCleanUp->setChecked(true);
        // Clears a minimised state first; the window has to be shown and active before a box in it
        // can hold the keyboard focus.
        m_window->setWindowState(Qt::WindowNoState);
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
    }

    void cleanupTestCase()
    {
        // The order matters: shutdown() needs the live object, and the window goes when the object
        // is reset.
        if (m_program)
            m_program->shutdown();
        m_program.reset();
        m_window = nullptr;
    }

    void leavingTheBox_data()
    {
        // The rows show two kinds of bad entry. In the days box 0, 400, an empty text and "x" are
        // replaced by 7, while 1 and 365 are accepted. A bad speed or volume such as 11 or 1e10
        // keeps its text.
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("after"); // empty: a good entry, the focus moves on
        QTest::newRow("days 1") << "txtLogConversationsDaysToKeep"
                                << "1"
                                << "";
        QTest::newRow("days 365") << "txtLogConversationsDaysToKeep"
                                  << "365"
                                  << "";
        QTest::newRow("days 0") << "txtLogConversationsDaysToKeep"
                                << "0"
                                << "7";
        QTest::newRow("days 400") << "txtLogConversationsDaysToKeep"
                                  << "400"
                                  << "7";
        QTest::newRow("days empty") << "txtLogConversationsDaysToKeep"
                                    << ""
                                    << "7";
        QTest::newRow("days x") << "txtLogConversationsDaysToKeep"
                                << "x"
                                << "7";
        QTest::newRow("days 99999") << "txtLogConversationsDaysToKeep"
                                    << "99999"
                                    << "7";
        QTest::newRow("speed -10") << "txtTalkSpeedMale"
                                   << "-10"
                                   << "";
        QTest::newRow("speed 11 stays") << "txtTalkSpeedMale"
                                        << "11"
                                        << "11";
        QTest::newRow("speed 99999 stays") << "txtTalkSpeedFemale"
                                           << "99999"
                                           << "99999";
        QTest::newRow("volume 1e10 stays") << "txtTalkVolumeMale"
                                           << "1e10"
                                           << "1e10";
        QTest::newRow("volume 100") << "txtTalkVolumeFemale"
                                    << "100"
                                    << "";
    }
    void leavingTheBox()
    {
        QFETCH(QString, box);
        QFETCH(QString, entry);
        QFETCH(QString, after);
        auto* edit = m_window->findChild<QLineEdit*>(box);
        QVERIFY(edit);
        QVERIFY(focusBox(edit));
        // The old text is selected and deleted by key, so the entry is typed into an empty box.
        // The comparison after it shows that the box accepts every character, even in a bad entry,
        // and leaves the judgement to the moment the focus goes.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, entry);
        QCOMPARE(edit->text(), entry);
        QTest::keyClick(edit, Qt::Key_Tab);
        if (after.isEmpty()) {
            // The focus change may be handled through later events, so the condition is polled
            // rather than tested once.
            QTRY_VERIFY(!edit->hasFocus());
            QVERIFY(!edit->hasFocus());
            QCOMPARE(edit->text(), entry);
        } else {
            // Back in the box with its whole text selected.
            QTRY_VERIFY(edit->hasFocus() && edit->selectedText() == after);
            QCOMPARE(edit->text(), after);
        }
        // Good again before the next row, so the box does not call the focus back.
        edit->setText(box.startsWith(QLatin1String("txtLog")) ? QStringLiteral("7") : QStringLiteral("0"));
    }

    void twoBadBoxesDoNotTakeTheFocusFromEachOther()
    {
        MainWindowControls& ui = m_window->controls();
        // Set without the focus, so this box is already bad before any focus change can check it.
        ui.txtTalkVolumeMale->setText(QStringLiteral("101"));
        QVERIFY(focusBox(ui.txtTalkSpeedMale));
        ui.txtTalkSpeedMale->setText(QStringLiteral("11"));
        // The speed box is found bad and takes the focus back from the bad volume box, once.
        ui.txtTalkVolumeMale->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(ui.txtTalkSpeedMale->hasFocus());
        // Lets queued focus changes play out. Were the two boxes to call the focus back in turn,
        // it could have moved on by the check below.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        QVERIFY(ui.txtTalkSpeedMale->hasFocus());
        // Both boxes get good values again, so that the focus can leave them freely.
        ui.txtTalkSpeedMale->setText(QStringLiteral("0"));
        ui.txtTalkVolumeMale->setText(QStringLiteral("100"));
    }
};

QTEST_MAIN(TestEntryBoxes)
#include "TestEntryBoxes.moc"
