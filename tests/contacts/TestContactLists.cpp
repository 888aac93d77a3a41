/*
 * Drives the three contact lists and the contact editor through real widgets, with a contact table
 * behind them and no other part of the program. A change to the table reaches the showing list
 * through the view set in the fixture, either as an update of one line or as a full fill. Many
 * tests make a change, note what the list shows, then force a full fill and expect the same lines,
 * tab stops and extent. Pages are numbered: 6 is the gender list, 5 the ignore list, 4 the own
 * names list, and 2 has none of them. A page has to be visible before it is filled.
 */
#include "contacts/BuddyList.h"
#include "contacts/BuddyListContext.h"
#include "contacts/ContactListFiller.h"
#include "contacts/ContactLists.h"
#include "contacts/TabStopDelegate.h"
#include "platform/LineListView.h"
#include "contacts/WinTabstops.h"
#include "platform/MessageBoxes.h"
#include "shell/MainWindowControls.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <memory>

using namespace parlavox;

namespace {

// Reads the two options from the real controls, as the main window does.
class WindowContext : public BuddyListContext
{
public:
    // Keeps a reference and asks the controls at each call, so a test can change an option at any
    // time and the next fill sees it.
    explicit WindowContext(const MainWindowControls& ui) : m_ui(ui) {}
    bool useMyNames() const override { return m_ui.chkUseMyNamesInsteadOfBuddyNames->isChecked(); }
    bool defaultVoiceFemale() const override { return m_ui.optFemale->isChecked(); }
    // The blanks around the text are deliberate: the editor test expects "box10" and so proves
    // that they are trimmed.
    QString stateBoxText(int code) const override { return QStringLiteral(" box%1 ").arg(code); }
    // Returns the number inside the text, so an expected line shows which text was chosen, such as
    // text116 for male.
    QString loadText(int number) const override { return QStringLiteral("text%1").arg(number); }

private:
    const MainWindowControls& m_ui;
};

// Keeps the messages in order and answers OK, so a test can check which messages came up, or that
// none did, without a dialog blocking it.
class RecordingBoxes : public MessageBoxes
{
public:
    int show(const QString& text, int, const QString&) override
    {
        m_shown << text;
        return MsgBox::AnswerOk;
    }
    QStringList m_shown;
};

int rows(const LineListView* list)
{
    return list->model()->rowCount();
}

// The model has one column. A line is a single string whose cells are separated by tabs.
QString text(const LineListView* list, int row)
{
    return list->model()->index(row, 0).data().toString();
}

bool isSelected(const LineListView* list, int row)
{
    return list->selectionModel()->isSelected(list->model()->index(row, 0));
}

void setCurrentRow(LineListView* list, int row)
{
    list->setCurrentIndex(list->model()->index(row, 0));
}

// Gives -1 when no line is current, as after a list was emptied.
int currentRow(const LineListView* list)
{
    return list->currentIndex().isValid() ? list->currentIndex().row() : -1;
}

// The main window's controls with a contact table and the lists, without the rest of the program.
struct Fixture
{
    // Connects the table to the lists here because the lists are built last. From then on a change
    // to the table reaches the showing list. The options start with a male default voice and the
    // contact name as sort key on the three lists.
    Fixture()
    {
        buddies.setView(&lists);
        ui.optMale->setChecked(true);
        ui.optGenderSortContact->setChecked(true);
        ui.optIgnoreSortContact->setChecked(true);
        ui.optBuddyNamesSortContact->setChecked(true);
    }

    // Shows one page the way the tests need it. The frames change first and the fill comes last,
    // because a fill goes by the page that is visible.
    void showPage(int page)
    {
        for (QWidget* frame : ui.Frame) {
            // Some entries of the frame array can be null.
            if (frame)
                frame->setVisible(false);
        }
        ui.Frame[page]->show();
        lists.fillAll();
    }

    QStringList lines(LineListView* list) const { return ContactListFiller::lines(list); }
    // Finds a line by the address in its last cell. With two contacts of one address it gives the
    // upper line, which need not be the record a test means.
    int rowOf(LineListView* list, const QString& email) const
    {
        for (int row = 0; row < rows(list); ++row) {
            if (BuddyList::GetEmailFromString(text(list, row)) == email)
                return row;
        }
        return -1;
    }

    // The order of these members matters: the controls need the window, the context needs the
    // controls, the table needs context and boxes, and the lists need all of them. Destruction
    // runs the other way, so the lists go before the table they refer to.
    QWidget window;
    MainWindowControls ui{&window};
    WindowContext context{ui};
    RecordingBoxes boxes;
    BuddyList buddies{context, boxes};
    // Declared before the lists, whose callback writes here.
    QStringList errors;
    // The lists run their handlers through this callback. It catches exceptions, which must not
    // travel through Qt's event handling, and notes them with the procedure's name for cleanup to
    // check.
    ContactLists lists{
        ui.contactListControls(), buddies, context, [this](const char* procedure, const std::function<void()>& body) {
            try {
                body();
            } catch (const std::exception& e) {
                errors << QString::fromLatin1(procedure) + QStringLiteral(": ") + QString::fromUtf8(e.what());
            }
        }};
};

// Builds a record with state code 10. The last argument says whether the own name is in use and
// stays null unless a test needs it.
BuddyRecord rec(const QString& email, const QString& friendly, const QString& myName, const QString& gender,
                const QString& ignore, const QString& useMyName = QString())
{
    return {email, friendly, myName, gender, ignore, QStringLiteral("10"), useMyName};
}

// Needs a visible list, because the position comes from the line's rectangle as laid out. The
// events go to the viewport, where item views take their mouse input.
void doubleClickRow(LineListView* list, int row)
{
    // The events of a real double-click: the view acts only on the line the press hit.
    const QPoint centre = list->visualRect(list->model()->index(row, 0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
}

} // namespace

class TestContactLists : public QObject
{
    Q_OBJECT

    std::unique_ptr<Fixture> f;

private slots:
    // Waits until the window is exposed, so that the lists have a layout and mouse positions hit
    // the right lines.
    void init()
    {
        f = std::make_unique<Fixture>();
        f->window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f->window));
    }
    // Runs after each test and each data row. An exception caught in a handler would otherwise
    // pass unnoticed, since the handler just ends early.
    void cleanup()
    {
        if (f)
            QCOMPARE(f->errors, QStringList());
        f.reset();
    }

    void workedExample()
    {
        // The gap is twice the average character width, rounded: 12.4 gives 12.
        QCOMPARE(WinTabstops::gap(6.2), 12);
        // 50.4 plus the gap of 12 is 62.4, rounded to 62. Divided by a whole average of 6 that is
        // 10 characters, at 4 units each 40.
        QCOMPARE(WinTabstops::columnUnits(50.4, 6.2), 40);
        WinTabstops tabs;
        tabs.beginFill(6.2);
        for (int cell = 0; cell < WinTabstops::Columns; ++cell)
            QCOMPARE(tabs.TabColumn(QStringLiteral("cell"), 50.4, cell), QStringLiteral("cell\t"));
        // Stops are running sums of the column widths, so four columns of 40 end at 160.
        QCOMPARE(tabs.tabStops(), (WinTabstops::TabStops{40, 80, 120, 160}));
        // The extent is in pixels: 160 units at a quarter of 6.2 pixels each make 248.
        QCOMPARE(tabs.horizontalExtent(), 248);
        // A narrower text does not shrink a column.
        tabs.TabColumn(QStringLiteral("x"), 3.0, 0);
        QCOMPARE(tabs.columnWidths()[0], 40);
    }

    void columnArithmetic_data()
    {
        QTest::addColumn<double>("textWidth");
        QTest::addColumn<double>("average");
        QTest::addColumn<int>("units");
        QTest::newRow("worked example") << 50.4 << 6.2 << 40;
        // An empty cell still takes the gap: 12 divided by 6 is 2 characters, or 8 units.
        QTest::newRow("empty text is the gap") << 0.0 << 6.2 << 8;
        QTest::newRow("rounding before the division") << 47.6 << 6.2 << 40; // 59.6 -> 60 -> 10
        // The gap is 0.6 rounded to 1, so 11 pixels divided by 1 give 11 characters, or 44 units.
        QTest::newRow("below a whole pixel average") << 10.0 << 0.3 << 44;  // divides by 1, not 0
    }
    void columnArithmetic()
    {
        QFETCH(double, textWidth);
        QFETCH(double, average);
        QFETCH(int, units);
        QCOMPARE(WinTabstops::columnUnits(textWidth, average), units);
    }

    // The second sum would be 60000, beyond a signed 16-bit value. It is held at 32767, and the
    // later stops stay there instead of wrapping to a negative number.
    void tabStopsStayIn16Bits()
    {
        QCOMPARE(WinTabstops::tabStopsFor({30000, 30000, 5, 5}), (WinTabstops::TabStops{30000, 32767, 32767, 32767}));
    }

    // With no line there is nothing to measure, so the stops and the extent must be 0 and not keep
    // the bare gap.
    void emptyTable()
    {
        f->showPage(6);
        auto* delegate = qobject_cast<TabStopDelegate*>(f->ui.lstGender->itemDelegate());
        QVERIFY(delegate);
        QCOMPARE(rows(f->ui.lstGender), 0);
        QCOMPARE(delegate->tabStops(), (WinTabstops::TabStops{0, 0, 0, 0}));
        QCOMPARE(delegate->horizontalExtent(), 0);
    }

    // Repeats the measurement with the list's own font and compares it with what the filler used
    // and handed to the delegate. Measuring in another font would put the columns in the wrong
    // place.
    void measuredInListFont()
    {
        f->buddies.setRecords({rec("ann@x", "Ann", "Annie", "F", "")});
        f->showPage(6);
        const WinTabstops& tabs = f->lists.filler().tabstops();
        const QFontMetricsF metrics(f->ui.lstGender->font());
        const double average = metrics.horizontalAdvance(WinTabstops::measureText()) / 52.0;
        QCOMPARE(tabs.averageCharWidth(), average);
        // The last column holds the address in brackets, and the brackets count towards its width.
        QCOMPARE(tabs.columnWidths()[3], WinTabstops::columnUnits(metrics.horizontalAdvance("(ann@x)"), average));
        auto* delegate = qobject_cast<TabStopDelegate*>(f->ui.lstGender->itemDelegate());
        QCOMPARE(delegate->tabStops(), tabs.tabStops());
        QCOMPARE(delegate->horizontalExtent(), tabs.horizontalExtent());
        QVERIFY(delegate->horizontalExtent() > 0);
        // Cells sit at the stops: dialog units times a quarter of the average width.
        const QList<double> x = delegate->cellPositions(text(f->ui.lstGender, 0), f->ui.lstGender->font());
        // The line ends with a tab, but that tab must not open a fifth cell.
        QCOMPARE(x.size(), 4);
        for (int cell = 1; cell < 4; ++cell)
            QCOMPARE(x[cell], tabs.tabStops()[cell - 1] * average / 4.0);
    }

    // Spells out the line for each list, sort key and own-name setting. The sort key comes first,
    // then on the gender and ignore lists the state word, then a name, then the address in
    // brackets. The name cell stays empty where it would repeat the first.
    void lineTables_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("useMyNames");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QString>("line");
        // Bob: own name Bobby, gender "?" (male default: text 116), ignored (text 167).
        const QString g = QStringLiteral("text116"), i = QStringLiteral("text167");
        const QString mail = QStringLiteral("(bob@x)\t");
        // The gender and ignore lists build their lines alike and differ in the second cell, so
        // one set of rows serves both.
        for (const auto& [page, word] : {std::pair{6, g}, std::pair{5, i}}) {
            const QString name = page == 6 ? QStringLiteral("gender") : QStringLiteral("ignore");
            QTest::addRow("%s own email", qPrintable(name)) << page << true << "E"
                                                            << "bob@x\t" + word + "\tBobby\t" + mail;
            QTest::addRow("%s own contact", qPrintable(name)) << page << true << "C"
                                                              << "Bob B\t" + word + "\tBobby\t" + mail;
            QTest::addRow("%s own name", qPrintable(name)) << page << true << "M"
                                                           << "Bobby\t" + word + "\t\t" + mail;
            QTest::addRow("%s email", qPrintable(name)) << page << false << "E"
                                                        << "bob@x\t" + word + "\tBob B\t" + mail;
            QTest::addRow("%s contact", qPrintable(name)) << page << false << "C"
                                                          << "Bob B\t" + word + "\t\t" + mail;
            QTest::addRow("%s name", qPrintable(name)) << page << false << "M"
                                                       << "Bobby\t" + word + "\t\t" + mail;
        }
        // The own names list shows both names whatever the option says, so the expected line is
        // the same with the option on and off.
        for (const bool own : {true, false}) {
            const char* on = own ? "on" : "off";
            QTest::addRow("own names email %s", on) << 4 << own << "E"
                                                    << "bob@x\tBob B\tBobby\t" + mail;
            QTest::addRow("own names contact %s", on) << 4 << own << "C"
                                                      << "Bob B\tBobby\t\t" + mail;
            QTest::addRow("own names name %s", on) << 4 << own << "M"
                                                   << "Bobby\tBob B\t\t" + mail;
        }
    }
    void lineTables()
    {
        QFETCH(int, page);
        QFETCH(bool, useMyNames);
        QFETCH(QString, sort);
        QFETCH(QString, line);
        f->buddies.setRecords({rec("bob@x", "Bob B", "Bobby", "?", "True", "True")});
        f->ui.chkUseMyNamesInsteadOfBuddyNames->setChecked(useMyNames);
        // The buttons stand in the order E, C, M, so the position of the letter in "ECM" picks
        // one.
        const std::map<int, std::array<QRadioButton*, 3>> options = {
            {6, {f->ui.optGenderSortEmail, f->ui.optGenderSortContact, f->ui.optGenderSortName}},
            {5, {f->ui.optIgnoreSortEmail, f->ui.optIgnoreSortContact, f->ui.optIgnoreSortName}},
            {4, {f->ui.optBuddyNamesSortEmail, f->ui.optBuddyNamesSortContact, f->ui.optBuddyNamesSortName}}};
        // Has to come before the page is shown, because setting an option from code does not fill
        // the list again.
        options.at(page)[QStringLiteral("ECM").indexOf(sort)]->setChecked(true);
        f->showPage(page);
        LineListView* list = page == 6 ? f->ui.lstGender : page == 5 ? f->ui.lstIgnore : f->ui.lstBuddyNames;
        // Compares a list of one, which also proves that one contact gives exactly one line.
        QCOMPARE(f->lines(list), QStringList{line});
    }

    void sortedWithoutRegardToCase()
    {
        // The third record has a state code but neither address nor name, so a code alone must not
        // produce a line.
        f->buddies.setRecords({rec("c@x", "carl", "", "M", ""), rec("b2@x", "Bob", "", "M", ""),
                               rec("", "", "", "", ""), rec("a@x", "Alice", "", "M", ""),
                               rec("b1@x", "bob", "", "M", "")});
        f->showPage(6);
        QStringList first;
        for (const QString& line : f->lines(f->ui.lstGender))
            first << line.section(QLatin1Char('\t'), 0, 0);
        // Whole lines decide, so "(b1@x)" puts bob before Bob; the free slot gives no line.
        QCOMPARE(first, (QStringList{"Alice", "bob", "Bob", "carl"}));
    }

    // Names in the user's alphabet: the language's own order, case ignored,
    // equal lines in table order; on every list.
    void sortedInTheLanguagesAlphabet_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("names"); // in table order; "zoe" and "Zoe" share an address
        QTest::addColumn<QStringList>("sorted");
        const QStringList names{"Zoe", "Ödön", "Émile", "Ángel", "zoe"};
        // Upper and lower case of Zoe count as equal, so these two lines keep the order they have
        // in the table.
        QTest::newRow("English, gender list")
            << "en" << 6 << names << QStringList{"Ángel", "Émile", "Ödön", "Zoe", "zoe"};
        QTest::newRow("English, ignore list")
            << "en" << 5 << names << QStringList{"Ángel", "Émile", "Ödön", "Zoe", "zoe"};
        QTest::newRow("English, own names list")
            << "en" << 4 << names << QStringList{"Ángel", "Émile", "Ödön", "Zoe", "zoe"};
        // The same names with zoe first in the table: now zoe has to come first in the list.
        QTest::newRow("equal lines keep table order")
            << "en" << 6 << QStringList{"zoe", "Ödön", "Zoe", "Ángel", "Émile"}
            << QStringList{"Ángel", "Émile", "Ödön", "zoe", "Zoe"};
        QTest::newRow("English puts Ñ with N") << "en" << 6 << QStringList{"Nube", "Ñandú", "Zoe", "Ángel"}
                                               << QStringList{"Ángel", "Ñandú", "Nube", "Zoe"};
        QTest::newRow("Spanish puts Ñ after N") << "es" << 6 << QStringList{"Ñandú", "Nube", "Zoe", "Ángel"}
                                                << QStringList{"Ángel", "Nube", "Ñandú", "Zoe"};
        QTest::newRow("Swedish puts Ö after Z")
            << "sv" << 6 << names << QStringList{"Ángel", "Émile", "Zoe", "zoe", "Ödön"};
    }
    // Checks the order of a full fill, then that a single new contact is placed by the same rule.
    // If the two ways of sorting differed, a line would jump at the next fill.
    void sortedInTheLanguagesAlphabet()
    {
        QFETCH(QString, locale);
        QFETCH(int, page);
        QFETCH(QStringList, names);
        QFETCH(QStringList, sorted);
        QList<BuddyRecord> records;
        for (const QString& name : names) {
            // One address for both spellings makes the whole lines equal but for case. With
            // different addresses the address would decide, and table order would go untested.
            const QString email = name.toLower() == "zoe" ? QStringLiteral("zoe@x") : name + QStringLiteral("@x");
            records.append(rec(email, name, name, "M", ""));
        }
        f->buddies.setRecords(records);
        // Set before any list shows, and again while one does: the showing one is sorted anew.
        f->lists.setSortLocale(QLocale(locale == "sv" ? "en" : "sv"));
        f->showPage(page);
        // The lines are read straight after this call with no event loop between, so the sorting
        // has to happen at once.
        f->lists.setSortLocale(QLocale(locale));
        LineListView* list = page == 6 ? f->ui.lstGender : page == 5 ? f->ui.lstIgnore : f->ui.lstBuddyNames;
        QStringList first;
        for (const QString& line : f->lines(list))
            first << line.section(QLatin1Char('\t'), 0, 0);
        QCOMPARE(first, sorted);

        // A contact that comes while the list shows goes to its place in the same order.
        f->buddies.ListAdd("ob@x", "Öb", 10);
        const QStringList shown = f->lines(list);
        // Shows that the contact went in as a single line, so the comparison below sets that way
        // against a full fill.
        QCOMPARE(f->lists.lineRefreshCount(), 1);
        f->lists.FillList(page == 6 ? u"G" : page == 5 ? u"I" : u"A", 0);
        QCOMPARE(f->lines(list), shown);
    }

    // The words are those expected after the first and the second toggle. For gender, "?" shows as
    // male under the male default, so the first toggle gives female, text117.
    void toggle_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("bySpace");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("gender double-click") << 6 << false << QStringList{"text117", "text116"};
        QTest::newRow("gender space") << 6 << true << QStringList{"text117", "text116"};
        QTest::newRow("ignore double-click") << 5 << false << QStringList{"text167", "text168"};
        QTest::newRow("ignore space") << 5 << true << QStringList{"text167", "text168"};
    }
    // Toggles the same contact twice, by mouse or by keyboard, and checks that the line stays
    // current and selected after its text was replaced.
    void toggle()
    {
        QFETCH(int, page);
        QFETCH(bool, bySpace);
        QFETCH(QStringList, words);
        f->buddies.setRecords(
            {rec("a@x", "Alice", "", "M", "True"), rec("b@x", "Bob", "", "?", ""), rec("c@x", "Cy", "", "F", "True")});
        f->showPage(page);
        LineListView* list = page == 6 ? f->ui.lstGender : f->ui.lstIgnore;
        for (const QString& word : words) {
            const int row = f->rowOf(list, "b@x");
            setCurrentRow(list, row);
            // Space acts when the key is released, so sending the release alone is enough.
            if (bySpace)
                QTest::keyRelease(list, Qt::Key_Space);
            else
                doubleClickRow(list, row);
            // Looked up again instead of reusing the old row, because a changed line may move.
            const int newRow = f->rowOf(list, "b@x");
            QCOMPARE(text(list, newRow).section(QLatin1Char('\t'), 1, 1), word);
            QCOMPARE(currentRow(list), newRow);
            QVERIFY(isSelected(list, newRow));
            QCOMPARE(rows(list), 3);
        }
        // Two toggles do not lead back to the start: "?" ends as M and an empty ignore flag as
        // False. The field of the other list stays as it was.
        QCOMPARE(f->buddies.record(2).Gender, page == 6 ? QStringLiteral("M") : QStringLiteral("?"));
        QCOMPARE(f->buddies.record(2).Ignore, page == 5 ? QStringLiteral("False") : QString());
        QVERIFY(f->boxes.m_shown.isEmpty());
    }

    void otherKeysDoNothing()
    {
        f->buddies.setRecords({rec("a@x", "Alice", "", "?", ""), rec("b@x", "Bob", "", "?", "")});
        f->showPage(6);
        setCurrentRow(f->ui.lstGender, 0);
        const QList<BuddyRecord> before = f->buddies.records();
        for (const Qt::Key key : {Qt::Key_A, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Down, Qt::Key_Up, Qt::Key_Delete})
            QTest::keyClick(f->ui.lstGender, key);
        // Leaves the key down on purpose. The release below then has to make the change, which
        // tells the two events apart.
        QTest::keyPress(f->ui.lstGender, Qt::Key_Space); // the press alone does nothing either
        QCOMPARE(f->buddies.records(), before);
        QTest::keyRelease(f->ui.lstGender, Qt::Key_Space);
        QVERIFY(f->buddies.records() != before);
    }

    // Without a selected line the address is empty, so the message ends after "finding " and no
    // record changes.
    void toggleWithoutSelection()
    {
        f->buddies.setRecords({rec("a@x", "Alice", "", "?", "")});
        f->showPage(5);
        f->ui.lstIgnore->clearSelection();
        QTest::keyRelease(f->ui.lstIgnore, Qt::Key_Space);
        QCOMPARE(f->boxes.m_shown, QStringList{"Problem finding "});
        QCOMPARE(f->buddies.record(1).Ignore, QString());
    }

    void oneLineFillKeepsTabStops()
    {
        f->buddies.setRecords({rec("a@x", "Alice", "", "?", ""), rec("b@x", "Bob", "", "?", "")});
        f->showPage(6);
        auto* delegate = qobject_cast<TabStopDelegate*>(f->ui.lstGender->itemDelegate());
        const auto stops = delegate->tabStops();
        const int extent = delegate->horizontalExtent();
        // Changing a name with ListMod replaces the one line and keeps the columns, even though
        // 200 letters are far wider than they are.
        f->buddies.ListMod(u"N", "b@x", QString(200, QLatin1Char('W')));
        QCOMPARE(delegate->tabStops(), stops);
        QCOMPARE(delegate->horizontalExtent(), extent);
        QCOMPARE(f->lines(f->ui.lstGender).size(), 2);
        // W sorts after Alice, so the changed line is the last.
        QVERIFY(f->lines(f->ui.lstGender).last().startsWith(QString(200, QLatin1Char('W'))));
        f->lists.fillAll();
        // Runs a fill that may still be waiting, after which the columns are measured again and
        // the wide name counts.
        f->lists.flushPendingFill();
        QTRY_VERIFY(delegate->horizontalExtent() > extent);
    }

    // Begins with an empty, a False and a True flag, so each starting value passes through both
    // buttons.
    void selectAllAndClearAll()
    {
        f->buddies.setRecords(
            {rec("a@x", "Alice", "", "?", ""), rec("b@x", "Bob", "", "?", "False"), rec("c@x", "Cy", "", "?", "True")});
        f->showPage(5);
        QTest::mouseClick(f->ui.cmdSelectAll, Qt::LeftButton);
        for (const QString& line : f->lines(f->ui.lstIgnore))
            QCOMPARE(line.section(QLatin1Char('\t'), 1, 1), QStringLiteral("text167"));
        // Looks at the records as well as the lines, since the buttons have to change the table
        // and not just the display.
        for (const BuddyRecord& record : f->buddies.records())
            QCOMPARE(record.Ignore, QStringLiteral("True"));
        QTest::mouseClick(f->ui.cmdClearAll, Qt::LeftButton);
        for (const QString& line : f->lines(f->ui.lstIgnore))
            QCOMPARE(line.section(QLatin1Char('\t'), 1, 1), QStringLiteral("text168"));
        QCOMPARE(f->lines(f->ui.lstIgnore).size(), 3);
    }

    void sortOptionsFillOnMouseReleaseOnly()
    {
        // The order by contact is the reverse of the order by address, so the first line tells
        // which key the last fill used.
        f->buddies.setRecords({rec("z@x", "Alice", "", "?", ""), rec("a@x", "Zed", "", "?", "")});
        f->showPage(6);
        const QStringList byContact = f->lines(f->ui.lstGender);
        QVERIFY(byContact.first().startsWith("Alice"));

        // From code, and from the keyboard: the option changes, the list stays.
        f->ui.optGenderSortEmail->setChecked(true);
        f->ui.optGenderSortContact->setFocus();
        QTest::keyClick(f->ui.optGenderSortContact, Qt::Key_Space);
        QVERIFY(f->ui.optGenderSortContact->isChecked());
        // Leaves the option on address while the list still shows contact order, so a fill by
        // mistake would be visible.
        f->ui.optGenderSortEmail->setChecked(true);
        // Gives a queued fill the chance to run, otherwise the check could pass too early.
        QCoreApplication::processEvents();
        QCOMPARE(f->lines(f->ui.lstGender), byContact);

        // A mouse click fills with the option it chose. The click lands on the
        // option's indicator: a stretched option takes no click beside its caption.
        const auto onIndicator = [](QWidget* option) { return QPoint(6, option->height() / 2); };
        // This option is already checked, so the click changes no state. The list must fill all
        // the same, because the fill depends on the mouse release and not on a change of the
        // option.
        QTest::mouseClick(f->ui.optGenderSortEmail, Qt::LeftButton, {}, onIndicator(f->ui.optGenderSortEmail));
        QTRY_VERIFY(f->lines(f->ui.lstGender).first().startsWith("a@x"));
        QTest::mouseClick(f->ui.optGenderSortContact, Qt::LeftButton, {}, onIndicator(f->ui.optGenderSortContact));
        QTRY_COMPARE(f->lines(f->ui.lstGender), byContact);
    }

    void useMyNamesClickIsTheWindowsOwn()
    {
        // The check box only decides the cells; the lists show it at their next fill.
        f->buddies.setRecords({rec("a@x", "Alice", "Al", "?", "", "True")});
        f->ui.chkUseMyNamesInsteadOfBuddyNames->setChecked(false);
        f->ui.optGenderSortEmail->setChecked(true);
        f->showPage(6);
        // The third cell shows the messenger name here and the own name after the option is on and
        // the list was filled again.
        QCOMPARE(f->lines(f->ui.lstGender).first().section('\t', 2, 2), QStringLiteral("Alice"));
        f->ui.chkUseMyNamesInsteadOfBuddyNames->setChecked(true);
        f->lists.FillList(u"G", 0);
        QCOMPARE(f->lines(f->ui.lstGender).first().section('\t', 2, 2), QStringLiteral("Al"));
    }

    void editorOk_data()
    {
        QTest::addColumn<QString>("gender");
        QTest::addColumn<bool>("femaleDefault");
        QTest::addColumn<QString>("typed"); // "-" types nothing
        QTest::addColumn<bool>("femaleOption");
        QTest::addColumn<QString>("myName");
        QTest::addColumn<QString>("useMyName");
        QTest::addColumn<QString>("storedGender");
        // The later columns give the expected outcome: whether the editor opens with female
        // chosen, then the own name, its in-use flag and the gender stored by OK.
        QTest::newRow("empty own name stays empty") << "M" << false << "-" << false << ""
                                                    << "False"
                                                    << "M";
        // An own name equal to the messenger name says nothing new, so it is stored as empty and
        // marked not in use.
        QTest::newRow("messenger name is cleared") << "M" << false << "Bob B" << false << ""
                                                   << "False"
                                                   << "M";
        QTest::newRow("messenger name with blanks is cleared") << "M" << false << " Bob B " << false << ""
                                                               << "False"
                                                               << "M";
        QTest::newRow("own name is stored") << "M" << false << "  Robert " << false << "Robert"
                                            << "True"
                                            << "M";
        // The editor has no choice for an unknown gender. It opens with the default voice, and OK
        // then stores that as a definite F or M.
        QTest::newRow("? opens with female default") << "?" << true << "-" << true << ""
                                                     << "False"
                                                     << "F";
        QTest::newRow("? opens with male default") << "?" << false << "-" << false << ""
                                                   << "False"
                                                   << "M";
        QTest::newRow("F opens female") << "F" << false << "-" << true << ""
                                        << "False"
                                        << "F";
    }
    // Follows one edit from double-click to OK: how the editor opens, what it shows, what is
    // stored, and that the list comes back with the same contact current.
    void editorOk()
    {
        QFETCH(QString, gender);
        QFETCH(bool, femaleDefault);
        QFETCH(QString, typed);
        QFETCH(bool, femaleOption);
        QFETCH(QString, myName);
        QFETCH(QString, useMyName);
        QFETCH(QString, storedGender);
        (femaleDefault ? f->ui.optFemale : f->ui.optMale)->setChecked(true);
        f->buddies.setRecords(
            {rec("a@x", "Alice", "", "M", ""), rec("b@x", "Bob B", "", gender, "True"), rec("c@x", "Cy", "", "M", "")});
        f->ui.chkUseMyNamesInsteadOfBuddyNames->setChecked(true);
        f->window.activateWindow();
        // Keyboard focus can be checked only in an active window.
        QVERIFY(QTest::qWaitForWindowActive(&f->window));
        f->showPage(4);
        LineListView* list = f->ui.lstBuddyNames;
        doubleClickRow(list, f->rowOf(list, "b@x"));

        QWidget* editor = f->ui.Frame[MainWindowControls::ContactEditorPage];
        QVERIFY(editor->isVisible());
        QVERIFY(editor->isEnabled());
        // The editor takes the list's place and the menu is locked, so the user cannot move to
        // another page during an edit.
        QVERIFY(f->ui.Frame[4]->isHidden());
        QVERIFY(!f->ui.lstMenu->isEnabled());
        // The editor's place is given in the window geometry's own units and converted to pixels.
        QCOMPARE(editor->pos(), f->ui.geometry().toPixels(QPoint(1800, 120)));
        QCOMPARE(f->ui.txtBuddyNamesEmail->text(), QStringLiteral("b@x"));
        QCOMPARE(f->ui.txtBuddyNamesName->text(), QStringLiteral("Bob B"));
        QCOMPARE(f->ui.txtBuddyNamesStatus->text(), QStringLiteral("box10"));
        QVERIFY(f->ui.txtBuddyNamesEmail->isReadOnly());
        QVERIFY(f->ui.txtBuddyNamesName->isReadOnly());
        QVERIFY(f->ui.txtBuddyNamesStatus->isReadOnly());
        QVERIFY(!f->ui.txtBuddyNamesFriendlyName->isReadOnly());
        // Waits, because the focus may arrive only when events are handled.
        QTRY_VERIFY(f->ui.txtBuddyNamesFriendlyName->hasFocus());
        QCOMPARE(f->ui.optBuddyNamesFemale->isChecked(), femaleOption);
        QVERIFY(f->ui.chkBuddyNamesIgnore->isChecked());

        // The own name of this contact is empty, so the typed text is all that the box holds.
        if (typed != "-")
            QTest::keyClicks(f->ui.txtBuddyNamesFriendlyName, typed);
        QTest::mouseClick(f->ui.cmdBuddyNamesOK, Qt::LeftButton);

        const BuddyRecord& b = f->buddies.record(2);
        QCOMPARE(b.MyName, myName);
        QCOMPARE(b.UseMyName, useMyName);
        QCOMPARE(b.Gender, storedGender);
        // OK writes the ignore box back too. It was not touched, so the flag must keep its value.
        QCOMPARE(b.Ignore, QStringLiteral("True"));
        QVERIFY(editor->isHidden());
        QVERIFY(f->ui.lstMenu->isEnabled());
        QVERIFY(!f->ui.Frame[4]->isHidden());
        QVERIFY(f->ui.Frame[4]->isEnabled());
        const int row = f->rowOf(list, "b@x");
        QCOMPARE(rows(list), 3);
        QCOMPARE(text(list, row), "Bob B\t" + myName + "\t\t(b@x)\t");
        QCOMPARE(currentRow(list), row);
    }

    // With its text selected on opening, the old own name is replaced by the first key typed.
    // Space opens the editor just as a double-click does.
    void editorSelectsOwnName()
    {
        f->buddies.setRecords({rec("b@x", "Bob", "Bobby", "M", "")});
        f->window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f->window));
        f->showPage(4);
        setCurrentRow(f->ui.lstBuddyNames, 0);
        QTest::keyRelease(f->ui.lstBuddyNames, Qt::Key_Space);
        QTRY_VERIFY(f->ui.txtBuddyNamesFriendlyName->hasFocus());
        QCOMPARE(f->ui.txtBuddyNamesFriendlyName->selectedText(), QStringLiteral("Bobby"));
    }

    // Deleting empties the record and leaves its slot, so the count stays at 3 and the contacts
    // behind it keep their numbers, while the list loses a line.
    void editorDelete()
    {
        f->buddies.setRecords({rec("a@x", "Alice", "", "M", ""), rec("b@x", "Bob", "Bobby", "F", "", "True"),
                               rec("c@x", "Cy", "", "M", "")});
        f->showPage(4);
        setCurrentRow(f->ui.lstBuddyNames, f->rowOf(f->ui.lstBuddyNames, "b@x"));
        // Called directly, this opens the editor for the selected line, as the mouse and the space
        // bar do through the list's events.
        f->lists.BuddyNamesSelectListBox();
        QTest::mouseClick(f->ui.cmdBuddyNamesDelete, Qt::LeftButton);
        QVERIFY(f->buddies.record(2).isFree());
        QCOMPARE(f->buddies.BuddyCount(), 3);
        QCOMPARE(f->rowOf(f->ui.lstBuddyNames, "b@x"), -1);
        QCOMPARE(f->lines(f->ui.lstBuddyNames).size(), 2);
        QVERIFY(f->ui.lstMenu->isEnabled());
        // The free slot gives no line on the other lists either.
        f->showPage(6);
        QCOMPARE(f->lines(f->ui.lstGender).size(), 2);
    }

    // Three ways to leave the editor that have to end alike. Return is tried on the Cancel button
    // itself.
    void editorCancel_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel clicked") << "click";
        QTest::newRow("Escape in a text box") << "escape";
        QTest::newRow("Return on the focused Cancel button") << "return";
    }
    void editorCancel()
    {
        QFETCH(QString, how);
        f->window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f->window));
        f->buddies.setRecords({rec("a@x", "Alice", "", "M", ""), rec("b@x", "Bob", "Bobby", "F", "", "True")});
        f->showPage(4);
        const int row = f->rowOf(f->ui.lstBuddyNames, "b@x");
        setCurrentRow(f->ui.lstBuddyNames, row);
        const QList<BuddyRecord> before = f->buddies.records();
        const QStringList lines = f->lines(f->ui.lstBuddyNames);
        f->lists.BuddyNamesSelectListBox();
        // Changes name, gender and ignore flag, so the comparison with the earlier records would
        // show any of them leaking into the table.
        f->ui.txtBuddyNamesFriendlyName->setText("Other");
        f->ui.optBuddyNamesMale->setChecked(true);
        f->ui.chkBuddyNamesIgnore->setChecked(true);
        if (how == "click") {
            QTest::mouseClick(f->ui.cmdBuddyNamesCancel, Qt::LeftButton);
        } else if (how == "escape") {
            f->ui.txtBuddyNamesFriendlyName->setFocus();
            QTRY_VERIFY(f->ui.txtBuddyNamesFriendlyName->hasFocus());
            QTest::keyClick(f->ui.txtBuddyNamesFriendlyName, Qt::Key_Escape);
        } else {
            f->ui.cmdBuddyNamesCancel->setFocus();
            QTRY_VERIFY(f->ui.cmdBuddyNamesCancel->hasFocus());
            QTest::keyClick(f->ui.cmdBuddyNamesCancel, Qt::Key_Return);
        }
        // A key press may close the editor a moment later, so this waits before comparing.
        QTRY_VERIFY(f->ui.Frame[MainWindowControls::ContactEditorPage]->isHidden());
        QCOMPARE(f->buddies.records(), before);
        QCOMPARE(f->lines(f->ui.lstBuddyNames), lines);
        QCOMPARE(currentRow(f->ui.lstBuddyNames), row);
        QVERIFY(f->ui.Frame[MainWindowControls::ContactEditorPage]->isHidden());
        QVERIFY(f->ui.lstMenu->isEnabled());
    }

    // Two records of one address (an edited contact file): the editor edits
    // the first, and its buttons act on that record's own line.
    void editorActsOnTheRecordsOwnLine_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("current"); // the current line after the action; empty: none expected
        // Zoe and Abe share an address. Sorted by contact, Abe stands above Zoe, although Zoe
        // comes first in the table.
        const QString abe = "Abe Anna\t\t\t(anna@x)\t";
        const QString bob = "Bob\t\t\t(b@x)\t";
        const QString zoe = "Zoe Anna\t\t\t(anna@x)\t";
        QTest::newRow("Delete") << "delete" << QStringList{abe, bob} << QString();
        QTest::newRow("OK with an own name")
            << "ok" << QStringList{abe, bob, "Zoe Anna\tZed\t\t(anna@x)\t"} << "Zoe Anna\tZed\t\t(anna@x)\t";
        QTest::newRow("OK without a change") << "ok-unchanged" << QStringList{abe, bob, zoe} << zoe;
        QTest::newRow("Cancel") << "cancel" << QStringList{abe, bob, zoe} << zoe;
        // A messenger event while the editor showed reaches the list on its return.
        QTest::newRow("Cancel after a contact came")
            << "cancel-after-event" << QStringList{abe, bob, "Cy\t\t\t(c@x)\t", zoe} << zoe;
        QTest::newRow("OK after a contact came")
            << "ok-after-event" << QStringList{abe, bob, "Cy\t\t\t(c@x)\t", "Zoe Anna\tZed\t\t(anna@x)\t"}
            << "Zoe Anna\tZed\t\t(anna@x)\t";
    }
    // A search of the list by address alone would hit Abe's line at row 0. Each action must change
    // or select Zoe's line at row 2 and leave Abe's record as it was.
    void editorActsOnTheRecordsOwnLine()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, lines);
        QFETCH(QString, current);
        f->buddies.setRecords({rec("anna@x", "Zoe Anna", "", "M", ""), rec("b@x", "Bob", "", "M", ""),
                               rec("anna@x", "Abe Anna", "", "F", "")});
        f->window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f->window));
        f->showPage(4);
        LineListView* list = f->ui.lstBuddyNames;
        const int zoeRow = f->lines(list).indexOf("Zoe Anna\t\t\t(anna@x)\t");
        QCOMPARE(zoeRow, 2);
        doubleClickRow(list, zoeRow);
        QCOMPARE(f->ui.txtBuddyNamesName->text(), QStringLiteral("Zoe Anna"));
        // The table changes while the list is hidden behind the editor. Cy has to be there once
        // the list is back.
        if (action.endsWith("-after-event"))
            f->buddies.ListAdd("c@x", "Cy", 10);
        if (action.startsWith("ok") && action != "ok-unchanged")
            f->ui.txtBuddyNamesFriendlyName->setText("Zed");
        QPushButton* button = action == "delete"            ? f->ui.cmdBuddyNamesDelete
                              : action.startsWith("cancel") ? f->ui.cmdBuddyNamesCancel
                                                            : f->ui.cmdBuddyNamesOK;
        QTest::mouseClick(button, Qt::LeftButton);

        QVERIFY(f->ui.Frame[MainWindowControls::ContactEditorPage]->isHidden());
        QCOMPARE(f->lines(list), lines);
        if (!current.isEmpty())
            QCOMPARE(text(list, currentRow(list)), current);
        // The other record of the address is untouched.
        QCOMPARE(f->buddies.record(3), rec("anna@x", "Abe Anna", "", "F", ""));
        // Delete is the one action that frees the record.
        QCOMPARE(f->buddies.record(1).isFree(), action == "delete");
    }

    // The editor opens even though no contact was found, as the locked menu shows. OK then has no
    // address to store under, and the list stays as it was.
    void editorUnknownAddress()
    {
        f->buddies.setRecords({rec("a@x", "Alice", "", "M", "")});
        f->showPage(4);
        f->ui.lstBuddyNames->clearSelection();
        f->lists.BuddyNamesSelectListBox();
        QCOMPARE(f->boxes.m_shown, QStringList{"Problem finding "});
        QVERIFY(!f->ui.lstMenu->isEnabled());
        QTest::mouseClick(f->ui.cmdBuddyNamesOK, Qt::LeftButton); // an empty address changes nothing
        QCOMPARE(f->buddies.record(1), rec("a@x", "Alice", "", "M", ""));
        QCOMPARE(f->lines(f->ui.lstBuddyNames).size(), 1);
    }

    // Filling is costly, so further requests within one pass of the event loop are gathered into a
    // single later fill.
    void fullFillsAreCoalesced()
    {
        f->buddies.setRecords({rec("keep@x", "Keep", "", "F", "")});
        f->showPage(6);
        const int fillsBefore = f->lists.fullFillCount();
        for (int i = 0; i < 5; ++i)
            f->lists.fillAll();
        // Five calls have returned and a fill is still waiting, so the requests were put off.
        QVERIFY(f->lists.fillPending());
        QTRY_VERIFY(!f->lists.fillPending());
        // The page's own fill ran in this pass already, so the burst adds one more.
        QCOMPARE(f->lists.fullFillCount() - fillsBefore, 1);
    }

    // Checks that many single changes cost one line update each and no full fill, and still end
    // with exactly the lines and columns a full fill gives.
    void burstOfStateChangesGivesTheLinesOfAFullFill()
    {
        f->buddies.setRecords({rec("keep@x", "Keep", "", "F", "")});
        f->showPage(6);
        const int fillsBefore = f->lists.fullFillCount();
        // The names count down while the addresses count up, so the sorted order is the reverse of
        // the table order and each new line has to find its place.
        for (int i = 0; i < 300; ++i)
            f->buddies.ListAdd(QStringLiteral("c%1@x").arg(i, 3, 10, QLatin1Char('0')),
                               QStringLiteral("Contact %1").arg(299 - i), i % 14);
        // Known contacts again, half of them with a new name that moves their line.
        for (int i = 0; i < 300; i += 3)
            f->buddies.ListAdd(QStringLiteral("c%1@x").arg(i, 3, 10, QLatin1Char('0')),
                               i % 2 ? QStringLiteral("Contact %1").arg(299 - i) : QStringLiteral("Renamed %1").arg(i),
                               10);
        QVERIFY(!f->lists.fillPending());
        QCOMPARE(f->lists.fullFillCount(), fillsBefore);
        // 300 new contacts plus every third of them again, which is 100, make 400 updates.
        QCOMPARE(f->lists.lineRefreshCount(), 400);
        const QStringList shown = f->lines(f->ui.lstGender);
        auto* delegate = qobject_cast<TabStopDelegate*>(f->ui.lstGender->itemDelegate());
        const auto stops = delegate->tabStops();
        const int extent = delegate->horizontalExtent();
        // The 300 contacts and the one that was there before. A known contact must not get a
        // second line.
        QCOMPARE(shown.size(), 301);

        f->lists.FillList(u"G", 0);
        QCOMPARE(f->lines(f->ui.lstGender), shown);
        QCOMPARE(delegate->tabStops(), stops);
        QCOMPARE(delegate->horizontalExtent(), extent);
    }

    // One state change, the way the lists show it, against a full fill of the same table.
    void stateChangeShowsWhatAFullFillShows_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("sort"); // E, C or M
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("before"); // what happens first: "", "long", "replace", "hidden"
        QTest::addColumn<bool>("oneLine");    // shown by updating one line
        const QString wide(60, QLatin1Char('W'));
        // Here only the state code changes, from 10 to 12.
        QTest::newRow("known, same name") << 6 << "C" << "b@x" << "Bob" << "" << true;
        QTest::newRow("known, moves down") << 6 << "C" << "a@x" << "Zora" << "" << true;
        QTest::newRow("known, moves up") << 6 << "C" << "d@x" << "Aaron" << "" << true;
        QTest::newRow("known, widest name") << 6 << "C" << "b@x" << wide << "" << true;
        // The widest line becomes short, so the columns have to shrink. A width that could only
        // grow would differ from a full fill.
        QTest::newRow("widest name gets shorter") << 6 << "C" << "w@x" << "Wim" << "" << true;
        QTest::newRow("same line but for case") << 6 << "C" << "c@x" << "BOB" << "" << true;
        QTest::newRow("new contact") << 6 << "C" << "n@x" << "Nina" << "" << true;
        QTest::newRow("new contact, free slot") << 6 << "C" << "n@x" << "Nina" << "free" << true;
        QTest::newRow("after a one-line fill") << 6 << "C" << "b@x" << "Bob" << "long" << true;
        // The lines in the list belong to the earlier table, so updating one of them would leave
        // the others out of date. The list has to be filled in full.
        QTest::newRow("table replaced") << 6 << "C" << "b@x" << "Bert" << "replace" << false;
        QTest::newRow("changed while hidden") << 6 << "C" << "b@x" << "Bert" << "hidden" << false;
        QTest::newRow("ignore by email") << 5 << "E" << "a@x" << "Zora" << "" << true;
        QTest::newRow("own names by name") << 4 << "M" << "d@x" << "Aaron" << "" << true;
        QTest::newRow("new contact with an accent") << 6 << "C" << "n@x" << "Ángel" << "" << true;
        QTest::newRow("known, renamed with an accent") << 6 << "C" << "d@x" << "Émile" << "" << true;
    }
    // Applies one ListAdd to a prepared list, notes lines, stops and extent, then fills in full
    // and compares. The counter of line updates shows which of the two ways was taken.
    void stateChangeShowsWhatAFullFillShows()
    {
        QFETCH(int, page);
        QFETCH(QString, sort);
        QFETCH(QString, email);
        QFETCH(QString, name);
        QFETCH(QString, before);
        QFETCH(bool, oneLine);
        f->ui.chkUseMyNamesInsteadOfBuddyNames->setChecked(true);
        const std::map<int, std::array<QRadioButton*, 3>> options = {
            {6, {f->ui.optGenderSortEmail, f->ui.optGenderSortContact, f->ui.optGenderSortName}},
            {5, {f->ui.optIgnoreSortEmail, f->ui.optIgnoreSortContact, f->ui.optIgnoreSortName}},
            {4, {f->ui.optBuddyNamesSortEmail, f->ui.optBuddyNamesSortContact, f->ui.optBuddyNamesSortName}}};
        options.at(page)[QStringLiteral("ECM").indexOf(sort)]->setChecked(true);
        const QList<BuddyRecord> table{rec("a@x", "Alice", "Al", "F", ""),
                                       rec("b@x", "Bob", "", "?", "True"),
                                       rec("c@x", "bob", "Bobby", "M", "", "True"),
                                       rec("d@x", "Dan", "Danny", "?", ""),
                                       rec("w@x", QString(40, QLatin1Char('W')), "", "M", ""),
                                       rec("", "", "", "", "")};
        // The sixth record is a free slot and takes part in one case only.
        f->buddies.setRecords(before == "free" ? table : table.mid(0, 5));
        f->showPage(page);
        LineListView* list = page == 6 ? f->ui.lstGender : page == 5 ? f->ui.lstIgnore : f->ui.lstBuddyNames;
        if (before == "long")
            f->buddies.ListMod(u"N", "d@x", QString(80, QLatin1Char('M'))); // keeps the tab stops
        // Drops the first contact and the free slot, which leaves four contacts.
        if (before == "replace")
            f->buddies.setRecords(table.mid(1, 4));
        // The contact changes while another page shows, so the hidden list misses it. Showing the
        // frame directly, without showPage, leaves the old lines in place for the next change to
        // find.
        if (before == "hidden") {
            f->showPage(2);
            f->buddies.ListAdd("a@x", "Ann", 10);
            f->ui.Frame[2]->hide();
            f->ui.Frame[page]->show(); // shown again without a fill
        }
        // The user's line: it stays with its contact.
        const QString selectedEmail = QStringLiteral("c@x");
        setCurrentRow(list, f->rowOf(list, selectedEmail));
        const int refreshes = f->lists.lineRefreshCount();

        // Given a known address this renames the contact, otherwise it adds one. The state code 12
        // differs from the 10 set by rec.
        f->buddies.ListAdd(email, name, 12);

        QCOMPARE(f->lists.lineRefreshCount() - refreshes, oneLine ? 1 : 0);
        // Even where one line is not enough, the full fill has to be done already and not merely
        // be waiting.
        QVERIFY(!f->lists.fillPending());
        const QStringList shown = f->lines(list);
        auto* delegate = qobject_cast<TabStopDelegate*>(list->itemDelegate());
        const auto stops = delegate->tabStops();
        // Stops and extent are copied before the refill, which sets the delegate anew.
        const int extent = delegate->horizontalExtent();
        if (oneLine && before != "replace")
            QCOMPARE(BuddyList::GetEmailFromString(text(list, currentRow(list))), selectedEmail);

        // A fresh list filled in full from the same table.
        f->lists.FillList(page == 6 ? u"G" : page == 5 ? u"I" : u"A", 0);
        QCOMPARE(shown, f->lines(list));
        QCOMPARE(stops, delegate->tabStops());
        QCOMPARE(extent, delegate->horizontalExtent());
        // Sorted by address with own names on, a line can show the own name in place of the
        // messenger name, so the new name need not appear there.
        if (sort != "E")
            QVERIFY(shown.join(QString()).contains(name));
    }

    // With no contact list showing, a change to the table must cause no fill, neither at once nor
    // later. The list gets its lines when its page is shown.
    void noFillWithNoListPage()
    {
        f->showPage(2);
        f->buddies.ListAdd("a@x", "Alice", 10);
        QTRY_VERIFY(!f->lists.fillPending());
        QCOMPARE(f->lists.fullFillCount(), 0);
        QCOMPARE(rows(f->ui.lstGender), 0);
    }
};

// Starts a full widget application, which the controls, the fonts and the focus checks need.
QTEST_MAIN(TestContactLists)
#include "TestContactLists.moc"
