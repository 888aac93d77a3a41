/*
 * Tests the contact list with a fake context, view and message box, so no window is needed. Before
 * each test function and data row, init() builds a fresh BuddyList over the same five slots; the
 * test then changes or queries it and compares records, look-ups or the logged calls. Positions
 * count from 1, and find() answers 0 for an address it does not know. lookupsFollowChanges goes
 * further and replays scripts of changes, checking find() against a plain walk of the table.
 */
#include "contacts/BuddyList.h"
#include "contacts/BuddyListContext.h"
#include "contacts/BuddyListView.h"
#include "core/ProgramError.h"
#include "platform/MessageBoxes.h"

#include <QtTest>

using namespace parlavox;

namespace {

// The answers carry the number they were asked for, so an expected value such as "box10" or
// "text52" shows which text the list chose.
class FakeContext : public BuddyListContext
{
public:
    bool useMyNames() const override { return m_useMyNames; }
    bool defaultVoiceFemale() const override { return m_female; }
    // The blanks on both sides show whether the list trims the text: state 10 is expected as
    // "box10", but state 1 as " box12 " with the blanks kept.
    QString stateBoxText(int code) const override { return QStringLiteral(" box%1 ").arg(code); }
    QString loadText(int number) const override { return QStringLiteral("text%1").arg(number); }

    bool m_useMyNames = true;
    bool m_female = true;
};

// Writes each call as one line in call order. Comparing the whole of m_calls therefore also fails
// on an extra call, a missing one or a wrong order.
class RecordingView : public BuddyListView
{
public:
    void lineChanged(const QString& email, int position) override
    {
        m_calls << QStringLiteral("line %1 %2").arg(email).arg(position);
    }
    void fillAll() override { m_calls << QStringLiteral("fill"); }
    void fillEditor(const BuddyRecord& record, const QString& stateText) override
    {
        m_calls << QStringLiteral("editor %1 %2").arg(record.Email, stateText);
    }
    void selectNewLine(const QString& listCode) override { m_calls << QStringLiteral("select ") + listCode; }

    QStringList m_calls;
};

// Logs style, title and text and answers OK at once, so a test does not wait for a user.
class RecordingBoxes : public MessageBoxes
{
public:
    int show(const QString& text, int style, const QString& title) override
    {
        m_shown << QStringLiteral("%1|%2|%3").arg(style).arg(title, text);
        return MsgBox::AnswerOk;
    }
    QStringList m_shown;
};

// The values are matched to the members of BuddyRecord by position, so a change to the order of
// its members must be followed here.
BuddyRecord rec(const QString& email, const QString& friendly, const QString& myName, const QString& gender,
                const QString& ignore, const QString& state, const QString& useMyName)
{
    return {email, friendly, myName, gender, ignore, state, useMyName};
}

} // namespace

class TestBuddyList : public QObject
{
    Q_OBJECT

    FakeContext m_context;
    RecordingView m_view;
    RecordingBoxes m_boxes;
    // Declared after the context, view and boxes it is given, so it is destroyed before them.
    // listGet changes m_context after the list is built, so the list has to read the options live.
    std::unique_ptr<BuddyList> m_list;

private slots:
    // Qt Test runs this before each test function and again before each data row, so a row does
    // not see changes made by another.
    void init()
    {
        m_context = FakeContext();
        m_view.m_calls.clear();
        m_boxes.m_shown.clear();
        m_list = std::make_unique<BuddyList>(m_context, m_boxes, &m_view);
        // Positions 1 to 5 hold ann, bob, a free slot, cy and a second ann. bob has an own name
        // that is switched off, the gender "?" and no state; cy has no own name and a state that
        // is not a number.
        m_list->setRecords({
            rec("ann@x", "Ann A", "Annie", "F", "True", "10", "True"),
            rec("bob@x", "Bob B", "Bobby", "?", "False", "", "False"), rec("", "", "", "", "", "", ""), // free slot
            rec("cy@x", "Cy", "", "M", "", "abc", ""),
            rec("ann@x", "Second Ann", "", "M", "", "11", ""), // duplicate: the first wins
        });
    }

    void listGet_data()
    {
        QTest::addColumn<bool>("useMyNames");
        QTest::addColumn<bool>("female");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("E found") << true << true << "ann@x"
                                 << "E"
                                 << "ann@x";
        QTest::newRow("N found, first of duplicates") << true << true << "ann@x"
                                                      << "N"
                                                      << "Ann A";
        QTest::newRow("A own name in use") << true << true << "ann@x"
                                           << "A"
                                           << "Annie";
        // The own name needs both the context option and the record's UseMyName. Here the option
        // is off, next bob's UseMyName is "False", and cy has neither name nor flag; all three
        // fall back to the friendly name.
        QTest::newRow("A option off") << false << true << "ann@x"
                                      << "A"
                                      << "Ann A";
        QTest::newRow("A UseMyName False") << true << true << "bob@x"
                                           << "A"
                                           << "Bob B";
        QTest::newRow("A own name empty") << true << true << "cy@x"
                                          << "A"
                                          << "Cy";
        // The gender "?" is answered from the context's default. The rows after these two show
        // that a stored F or M wins over the opposite default.
        QTest::newRow("G ? default female") << true << true << "bob@x"
                                            << "G"
                                            << "F";
        QTest::newRow("G ? default male") << true << false << "bob@x"
                                          << "G"
                                          << "M";
        QTest::newRow("G F") << true << false << "ann@x"
                             << "G"
                             << "F";
        QTest::newRow("G M") << true << true << "cy@x"
                             << "G"
                             << "M";
        QTest::newRow("I True") << true << true << "ann@x"
                                << "I"
                                << "True";
        QTest::newRow("I False") << true << true << "bob@x"
                                 << "I"
                                 << "False";
        QTest::newRow("I empty") << true << true << "cy@x"
                                 << "I"
                                 << "False";
        QTest::newRow("S online trimmed") << true << true << "ann@x"
                                          << "S"
                                          << "box10";
        // An empty state counts as code 11, so bob shows "box11"; the word "abc" in the next row
        // counts as 0, which gives "text52".
        QTest::newRow("S empty is offline") << true << true << "bob@x"
                                            << "S"
                                            << "box11";
        QTest::newRow("S word is code 0") << true << true << "cy@x"
                                          << "S"
                                          << "text52";
        QTest::newRow("other code") << true << true << "ann@x"
                                    << "Z"
                                    << "";
        QTest::newRow("missing E") << true << true << "nobody@x"
                                   << "E"
                                   << "";
        QTest::newRow("missing N") << true << true << "nobody@x"
                                   << "N"
                                   << "";
        QTest::newRow("missing A") << true << true << "nobody@x"
                                   << "A"
                                   << "";
        QTest::newRow("missing G") << true << true << "nobody@x"
                                   << "G"
                                   << "Unknown";
        QTest::newRow("missing I") << true << true << "nobody@x"
                                   << "I"
                                   << "Unknown";
        QTest::newRow("missing S") << true << true << "nobody@x"
                                   << "S"
                                   << "Unknown";
        QTest::newRow("missing other") << true << true << "nobody@x"
                                       << "Z"
                                       << "";
        QTest::newRow("case-sensitive key") << true << true << "ANN@x"
                                            << "N"
                                            << "";
        // Slot 3 has an empty address too. If the look-up matched it, the answer would be a gender
        // and not "Unknown".
        QTest::newRow("empty address is no free slot") << true << true << ""
                                                       << "G"
                                                       << "Unknown";
    }
    void listGet()
    {
        QFETCH(bool, useMyNames);
        QFETCH(bool, female);
        QFETCH(QString, email);
        QFETCH(QString, code);
        QFETCH(QString, expected);
        m_context.m_useMyNames = useMyNames;
        m_context.m_female = female;
        QCOMPARE(m_list->ListGet(email, code), expected);
    }

    // Expected text by state code: 0, 2, 7 and 8 have texts of their own, 3 to 6 and 9 share
    // "text9", and 10 to 13 use the state boxes. Numbers outside 0 to 13 give "text9" behind
    // "Error: ".
    void stateText_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << ""
                               << "box11";
        QTest::newRow("word") << "abc"
                              << "text52";
        QTest::newRow("0") << "0"
                           << "text52";
        QTest::newRow("1 idle, untrimmed away") << "1"
                                                << " box12 ";
        QTest::newRow("2") << "2"
                           << "text54";
        for (int code = 3; code <= 6; ++code)
            QTest::addRow("%d", code) << QString::number(code) << "text9";
        QTest::newRow("7") << "7"
                           << "text55";
        QTest::newRow("8") << "8"
                           << "text58";
        QTest::newRow("9") << "9"
                           << "text9";
        QTest::newRow("10") << "10"
                            << "box10";
        QTest::newRow("11") << "11"
                            << "box11";
        QTest::newRow("12") << "12"
                            << "box12";
        QTest::newRow("13") << "13"
                            << "box13";
        QTest::newRow("14") << "14"
                            << "Error: text9";
        QTest::newRow("negative") << "-1"
                                  << "Error: text9";
        QTest::newRow("large") << "99999"
                               << "Error: text9";
        // A value too large for a 32-bit integer must end in the error text like the other numbers
        // out of range, and not wrap round into a valid code.
        QTest::newRow("beyond 32 bits") << "1e40"
                                        << "Error: text9";
        // Fractions are rounded, not cut: 9.6 becomes 10. Cutting would give 9 and "text9".
        QTest::newRow("rounded") << "9.6"
                                 << "box10";
        // The number at the start counts and the rest is ignored; read as a word, the text would
        // count as 0 and give "text52".
        QTest::newRow("leading number") << "12 away"
                                        << "box12";
    }
    void stateText()
    {
        QFETCH(QString, state);
        QFETCH(QString, expected);
        m_list->ListMod(u"S", QStringLiteral("ann@x"), state);
        QCOMPARE(m_list->ListGet(QStringLiteral("ann@x"), u"S"), expected);
    }

    // Apart from the X row, the expected record is bob with just the changed fields set. The test
    // compares whole records, so a side effect on another field fails too.
    void listMod_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("value");
        QTest::addColumn<BuddyRecord>("expected");
        const BuddyRecord bob = rec("bob@x", "Bob B", "Bobby", "?", "False", "", "False");
        BuddyRecord r = bob;
        r.FriendlyName = "Robert";
        QTest::newRow("N") << "N"
                           << "Robert" << r;
        // Setting an own name also switches it on: UseMyName turns from "False" to "True". The
        // empty name in the next row leaves it at "False".
        r = bob;
        r.MyName = "Rob";
        r.UseMyName = "True";
        QTest::newRow("A") << "A"
                           << "Rob" << r;
        r = bob;
        r.MyName = "";
        r.UseMyName = "False";
        QTest::newRow("A empty") << "A"
                                 << "" << r;
        r = bob;
        r.Gender = "M";
        QTest::newRow("G") << "G"
                           << "M" << r;
        r = bob;
        r.Ignore = "True";
        QTest::newRow("I") << "I"
                           << "True" << r;
        r = bob;
        r.State = "12";
        QTest::newRow("S") << "S"
                           << "12" << r;
        QTest::newRow("X") << "X"
                           << "ignored" << BuddyRecord();
        QTest::newRow("other") << "Q"
                               << "x" << bob;
    }
    void listMod()
    {
        QFETCH(QString, code);
        QFETCH(QString, value);
        QFETCH(BuddyRecord, expected);
        m_list->ListMod(code, QStringLiteral("bob@x"), value);
        QCOMPARE(m_list->record(2), expected);
        // One line update is expected for all rows, even for the code Q that changes nothing and
        // for X, where the record no longer holds the address the view is told.
        QCOMPARE(m_view.m_calls, QStringList{"line bob@x 2"});
        // A deletion leaves its slot in the table, so the positions after it do not move.
        QCOMPARE(m_list->BuddyCount(), 5);
    }

    void listModUnknownRefillsInFull()
    {
        const auto before = m_list->records();
        // With no position to report, the view is told to fill itself again, although the table
        // has not changed.
        m_list->ListMod(u"N", QStringLiteral("nobody@x"), QStringLiteral("x"));
        QCOMPARE(m_list->records(), before);
        QCOMPARE(m_view.m_calls, QStringList{"fill"});
    }

    void listModUsesFirstDuplicate()
    {
        m_list->ListMod(u"N", QStringLiteral("ann@x"), QStringLiteral("Changed"));
        QCOMPARE(m_list->record(1).FriendlyName, QStringLiteral("Changed"));
        QCOMPARE(m_list->record(5).FriendlyName, QStringLiteral("Second Ann"));
    }

    void listAdd()
    {
        // A known contact keeps its place and its settings, even with a free slot before it.
        m_list->ListAdd(QStringLiteral("cy@x"), QStringLiteral("Cyrus"), 12);
        // Only the friendly name and the state are replaced, the number 12 being stored as "12";
        // the gender M stays.
        QCOMPARE(m_list->record(4), rec("cy@x", "Cyrus", "", "M", "", "12", ""));
        QVERIFY(m_list->record(3).isFree());
        // A new contact takes the free slot.
        m_list->ListAdd(QStringLiteral("dee@x"), QStringLiteral("Dee"), 10);
        QCOMPARE(m_list->record(3), rec("dee@x", "Dee", "", "?", "", "10", ""));
        QCOMPARE(m_list->BuddyCount(), 5);
        // Without free slot the table grows by one.
        m_list->ListAdd(QStringLiteral("eve@x"), QStringLiteral("Eve"), 3);
        QCOMPARE(m_list->BuddyCount(), 6);
        QCOMPARE(m_list->record(6), rec("eve@x", "Eve", "", "?", "", "3", ""));
        // One full refill per addition, whether it updated a record, reused a slot or grew the
        // table.
        QCOMPARE(m_view.m_calls, (QStringList{"fill", "fill", "fill"}));
    }

    void lookupsFollowDeletesAndReuse()
    {
        // Deleting the first of two records with one address makes the second the one found.
        m_list->ListMod(u"X", QStringLiteral("ann@x"), QString());
        QCOMPARE(m_list->find(QStringLiteral("ann@x")), 5);
        QCOMPARE(m_list->ListGet(QStringLiteral("ann@x"), u"N"), QStringLiteral("Second Ann"));
        m_list->ListMod(u"X", QStringLiteral("ann@x"), QString());
        QCOMPARE(m_list->find(QStringLiteral("ann@x")), 0);
        QCOMPARE(m_list->ListGet(QStringLiteral("ann@x"), u"G"), QStringLiteral("Unknown"));
        // New contacts take the free slots lowest first (1, 3, 5), then the table grows.
        for (const char* email : {"p@x", "q@x", "r@x", "s@x"})
            m_list->ListAdd(QString::fromLatin1(email), QStringLiteral("P"), 10);
        QCOMPARE(m_list->find(QStringLiteral("p@x")), 1);
        QCOMPARE(m_list->find(QStringLiteral("q@x")), 3);
        QCOMPARE(m_list->find(QStringLiteral("r@x")), 5);
        QCOMPARE(m_list->find(QStringLiteral("s@x")), 6);
        QCOMPARE(m_list->BuddyCount(), 6);
        // The same after the table is replaced.
        QList<BuddyRecord> records = m_list->records();
        // List indexes count from 0, so this exchanges positions 1 and 6. Look-up data kept from
        // before setRecords would still answer 6 for s@x and 1 for p@x.
        records.swapItemsAt(0, 5);
        m_list->setRecords(records);
        QCOMPARE(m_list->find(QStringLiteral("s@x")), 1);
        QCOMPARE(m_list->find(QStringLiteral("p@x")), 6);
    }

    void listAddStopsAtTheLimit()
    {
        // Fills the table with one address repeated, so there is no free slot and a@x is known.
        // Updating it needs no room, but a new address is turned away with TableFull.
        QList<BuddyRecord> full(BuddyList::kMaxCount, rec("a@x", "A", "", "?", "", "", ""));
        m_list->setRecords(full);
        m_list->ListAdd(QStringLiteral("a@x"), QStringLiteral("A"), 10); // known: fine
        QCOMPARE(m_list->ListAdd(QStringLiteral("new@x"), QStringLiteral("N"), 10), BuddyList::Added::TableFull);
        QCOMPARE(m_list->BuddyCount(), BuddyList::kMaxCount);
        QCOMPARE(m_list->find(QStringLiteral("new@x")), 0);
        // A freed slot takes the next new contact.
        m_list->ListMod(u"X", QStringLiteral("a@x"), {});
        // The deletion cleared just the first of the records with a@x, so position 1 is the single
        // free slot.
        QCOMPARE(m_list->ListAdd(QStringLiteral("new@x"), QStringLiteral("N"), 10), BuddyList::Added::Recorded);
        QCOMPARE(m_list->find(QStringLiteral("new@x")), 1);
    }

    void listAddLeavesOutLineBreaks_data()
    {
        QTest::addColumn<QString>("email");
        QTest::newRow("line feed") << "e\nmail@b";
        QTest::newRow("carriage return") << "e\rmail@b";
    }
    void listAddLeavesOutLineBreaks()
    {
        QFETCH(QString, email);
        const int before = m_list->BuddyCount();
        QCOMPARE(m_list->ListAdd(email, QStringLiteral("E"), 10), BuddyList::Added::AddressUnfit);
        QCOMPARE(m_list->BuddyCount(), before);
        // The table has a free slot at 3, so an accepted contact would not raise the count; the
        // look-up shows that nothing was stored under this address.
        QCOMPARE(m_list->find(email), 0);
    }

    // For I, "True" becomes "False", while "False" and an empty field become "True". For G, "?"
    // and M become F, while F and the unlisted "x" become M.
    void setModRecordToggles_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("I True") << "I"
                                << "True"
                                << "False";
        QTest::newRow("I False") << "I"
                                 << "False"
                                 << "True";
        QTest::newRow("I empty") << "I"
                                 << ""
                                 << "True";
        QTest::newRow("G ?") << "G"
                             << "?"
                             << "F";
        QTest::newRow("G M") << "G"
                             << "M"
                             << "F";
        QTest::newRow("G F") << "G"
                             << "F"
                             << "M";
        QTest::newRow("G other") << "G"
                                 << "x"
                                 << "M";
    }
    void setModRecordToggles()
    {
        QFETCH(QString, code);
        QFETCH(QString, before);
        QFETCH(QString, after);
        // Brings bob to the starting value by way of ListMod, whose own view call is then cleared
        // so that just those of SetModRecord are compared.
        m_list->ListMod(code, QStringLiteral("bob@x"), before);
        m_view.m_calls.clear();
        m_list->SetModRecord(QStringLiteral("bob@x"), code);
        const BuddyRecord& bob = m_list->record(2);
        QCOMPARE(code == "I" ? bob.Ignore : bob.Gender, after);
        QCOMPARE(m_view.m_calls, (QStringList{"line bob@x 2", "select " + code}));
        QVERIFY(m_boxes.m_shown.isEmpty());
    }

    void setModRecordEditorAndOthers()
    {
        // A hands the record to the editor, with its state 10 as trimmed text, and Z does nothing,
        // so a single call is logged for both.
        m_list->SetModRecord(QStringLiteral("ann@x"), u"A");
        m_list->SetModRecord(QStringLiteral("ann@x"), u"Z");
        QCOMPARE(m_view.m_calls, QStringList{"editor ann@x box10"});
    }

    void setModRecordUnknown()
    {
        // An unknown address leads to a message box here and the view is left alone, whereas
        // ListMod in the same case asks for a refill.
        m_list->SetModRecord(QStringLiteral("nobody@x"), u"I");
        QCOMPARE(m_boxes.m_shown, QStringList{"16|Parlavox|Problem finding nobody@x"});
        QVERIFY(m_view.m_calls.isEmpty());
    }

    void getEmailFromString_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("list line") << "Ann A\tFemale\tAnnie\t(ann@x)\t"
                                   << "ann@x";
        QTest::newRow("last pair wins") << "Bob (work)\t(bob@x)\t"
                                        << "bob@x";
        QTest::newRow("parentheses in name") << "(x) y\t(a@b)"
                                             << "a@b";
        QTest::newRow("no closing") << "no parentheses"
                                    << "";
        QTest::newRow("empty") << ""
                               << "";
        // With no opening parenthesis, the text from the start up to the closing one is returned.
        QTest::newRow("closing without opening") << "abc)def"
                                                 << "abc";
        // The last opening parenthesis stands after the last closing one, so the result is empty
        // and not "a".
        QTest::newRow("opening after closing") << "(a) (b"
                                               << "";
        QTest::newRow("empty pair") << "x ()"
                                    << "";
    }
    void getEmailFromString()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(BuddyList::GetEmailFromString(text), expected);
    }

    // Look-ups answer what a walk of the table from the first position would,
    // whatever loads, additions and deletions came before. Steps: "load a,,b"
    // (empty: a free slot), "add a", "del a".
    void lookupsFollowChanges_data()
    {
        QTest::addColumn<QStringList>("steps");
        // The load gives a, free, b, free, so c goes to 2, d to 4 and e to a new position 5.
        QTest::newRow("add into free slots in order") << QStringList{"load a,,b,", "add c", "add d", "add e"};
        QTest::newRow("delete then add takes the freed slot")
            << QStringList{"load a,b,c", "del b", "add d", "del a", "add e", "add f"};
        // a is found at 1, then 3, then 5. Adding it updates 5 in place, the next deletion removes
        // that last one, and the final two have nothing to delete.
        QTest::newRow("duplicates: the next one takes over")
            << QStringList{"load a,b,a,c,a", "del a", "del a", "add a", "del a", "del a", "del a"};
        QTest::newRow("a deleted address added again")
            << QStringList{"load a,b", "del a", "del b", "add b", "add a", "add c"};
        // After the second load c must be found at 1 and not at 3, where it was added before; a
        // then fills the free slot 2.
        QTest::newRow("load replaces the index") << QStringList{"load a,b", "add c", "load c,,d", "add a", "del d"};
        // Adding the empty address writes the name "Added" into slot 2 but must leave it free, so
        // b goes there next, and c later takes the place of a.
        QTest::newRow("empty address stays a free slot")
            << QStringList{"load a,", "add ", "add b", "del a", "add c"};
        QTest::newRow("unknown delete changes nothing") << QStringList{"load a", "del z", "add z"};
    }
    void lookupsFollowChanges()
    {
        QFETCH(QStringList, steps);
        // The addresses used in the scripts, plus the empty one. A new letter in a script must be
        // added here, or its look-up goes unchecked.
        const QStringList addresses{"a", "b", "c", "d", "e", "f", "z", ""};
        // The reference answer: the first record with the address, or 0. The empty address is
        // answered up front, since a free slot would match it otherwise.
        const auto walk = [this](const QString& email) {
            if (email.isEmpty())
                return 0;
            for (int i = 1; i <= m_list->BuddyCount(); ++i) {
                if (m_list->record(i).Email == email)
                    return i;
            }
            return 0;
        };
        for (const QString& step : steps) {
            const QString verb = step.section(QLatin1Char(' '), 0, 0);
            const QString argument = step.section(QLatin1Char(' '), 1);
            if (verb == QLatin1String("load")) {
                QList<BuddyRecord> records;
                // split() keeps empty parts, so "a,,b," gives four records, the second and fourth
                // free. Loaded names are the address in capitals, which tells them from "Added".
                for (const QString& email : argument.split(QLatin1Char(',')))
                    records.append(rec(email, email.isEmpty() ? "" : email.toUpper(), "", "?", "", "9", ""));
                m_list->setRecords(records);
            } else if (verb == QLatin1String("add")) {
                const bool known = walk(argument) != 0;
                // The expected position is worked out before the call. Starting one past the end
                // and walking down, the last match left is the lowest free slot; a known address
                // overrides it with its own position.
                int expected = m_list->BuddyCount() + 1;
                for (int i = m_list->BuddyCount(); i >= 1; --i) {
                    if (m_list->record(i).isFree())
                        expected = i;
                }
                if (known)
                    expected = walk(argument);
                const int before = m_list->BuddyCount();
                QCOMPARE(m_list->ListAdd(argument, QStringLiteral("Added"), 10), BuddyList::Added::Recorded);
                QCOMPARE(m_list->record(expected).FriendlyName, QStringLiteral("Added"));
                QCOMPARE(m_list->BuddyCount(), expected > before ? before + 1 : before);
            } else {
                m_list->ListMod(u"X", argument, {});
            }
            // All the addresses are checked after each step, not just the one it touched, so a
            // failure names the first step after which a look-up went wrong.
            for (const QString& email : addresses)
                QVERIFY2(m_list->find(email) == walk(email),
                         qPrintable(QStringLiteral("%1 after \"%2\"").arg(email, step)));
        }
    }

    void setAllStates()
    {
        m_list->setAllStates(QStringLiteral("9"));
        // The loop takes in the free slot and the second ann too, so their states have to change
        // as well.
        for (const BuddyRecord& r : m_list->records())
            QCOMPARE(r.State, QStringLiteral("9"));
        QCOMPARE(m_list->ListGet(QStringLiteral("ann@x"), u"S"), QStringLiteral("text9"));
    }
};

// Runs with a QCoreApplication, as no widgets are used. The moc output is included below because
// the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestBuddyList)
#include "TestBuddyList.moc"
