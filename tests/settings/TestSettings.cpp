// Loading odd stored values into the main window's controls, saving blanks and
// empty boxes, and check-box handlers that run only on a change of state.
#include "core/Version.h"
#include "logging/DebugLog.h"
#include "settings/Registry.h"
#include "settings/RegistryConstants.h"
#include "settings/Settings.h"
#include "shell/MainWindowControls.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

using namespace parlavox;

namespace {

// Runs Settings against a registry database in a temporary folder and compares what the controls
// show with what the database holds. Host plays the main window's part: it carries the controls,
// counts reads and writes of the contact list and answers with the voice choices a test gives it.
// init() makes a new database before each test. A test then seeds stored values, builds a Host and
// a Settings that takes it by reference, and calls GetAllSettings(). The saving tests go on to
// change controls, call SaveAllSettings() and read the values back.
class Host : public SettingsHost
{
public:
    Host() : m_controls(&m_window) {}

    // The window is const inside this const method, while the interface hands out a pointer that
    // can be written through, hence the cast.
    QWidget* settingsControls() const override { return const_cast<QWidget*>(&m_window); }
    // Keeps the number in the text, so a check can tell which language text was asked for:
    // loadText(29) gives "text 29".
    static QString loadText(int number) { return QStringLiteral("text %1").arg(number); }
    void showStatusText(const QString&) override {}
    void openStatus(const QString&) override {}
    void closeStatus() override {}
    void SetLogCleanTimer() override {}
    void UseRepeatHotKeys() override {}
    void readContactList() override { ++contactReads; }
    void writeContactList() override { ++contactWrites; }
    // A name the test did not put in the map gives an empty string, which stands for an engine no
    // voice was chosen from.
    QString voiceChoice(const QString& valueName) const override { return voiceChoices.value(valueName); }

    // Searches all levels below the window by object name and gives null when no child has both
    // that name and the type asked for. loadsOddValues() relies on the null to tell boxes from
    // buttons.
    template <typename Widget> Widget* find(const QString& name) const { return m_window.findChild<Widget*>(name); }

    int contactReads = 0;
    int contactWrites = 0;
    QMap<QString, QString> voiceChoices;

private:
    // Must stay declared before m_controls: members are constructed in this order, and m_controls
    // is given a pointer to this window.
    QWidget m_window;
    MainWindowControls m_controls;
};

// Ends in a backslash, so a section name can be appended directly.
const QString kRoot = QStringLiteral("Software\\Parlavox\\");

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Declared after m_dir, so when the test object is destroyed the database goes before the
    // folder that holds its file.
    std::unique_ptr<RegistryDatabase> m_database;
    std::unique_ptr<DebugLog> m_log;

    // Seeds a value as a string, through the registry functions and not a control, so a test can
    // store text that no control would produce.
    void store(const QString& key, const QString& name, const QString& value)
    {
        cRegistry section = OpenRegistrySection(*m_database, kRoot + key);
        SetRegistryValue(value, section, name, 1, REG_SZ);
    }
    // Opens the section anew on every call, so a check sees what the database holds and not what a
    // control shows.
    QString stored(const QString& key, const QString& name)
    {
        cRegistry section = OpenRegistrySection(*m_database, kRoot + key);
        return GetRegistryValue(section, name, 1, REG_SZ).toString();
    }

private slots:
    // Qt Test calls this before every test function and again before every data row, so a value
    // stored for one row can't reach the next.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_database = std::make_unique<RegistryDatabase>(m_dir->filePath(QStringLiteral("registry.sqlite3")),
                                                        m_dir->filePath(QStringLiteral("autostart")));
        m_log = std::make_unique<DebugLog>(QString());
        m_log->setEnabled(false);
        // The first-start test builds a database of its own without this value to take the other
        // path.
        store(QStringLiteral("Text"), QStringLiteral("Online"), QStringLiteral("is online")); // not a first start
    }

    // Each row stores one value and names the one control that must show it. The key is the
    // section below kRoot.
    void loadsOddValues_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value"); // stored; "<none>" leaves it missing
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("shows"); // "checked", "unchecked" or the box's text

        QTest::newRow("check box 1") << "User"
                                     << "Mute"
                                     << "1"
                                     << "chkMute"
                                     << "checked";
        // Only "1" checks the box. Another number, a word and an empty value all leave it
        // unchecked.
        QTest::newRow("check box 2") << "User"
                                     << "Mute"
                                     << "2"
                                     << "chkMute"
                                     << "unchecked";
        QTest::newRow("check box word") << "User"
                                        << "Mute"
                                        << "yes"
                                        << "chkMute"
                                        << "unchecked";
        QTest::newRow("check box empty") << "User"
                                         << "Mute"
                                         << ""
                                         << "chkMute"
                                         << "unchecked";
        QTest::newRow("check box missing") << "General"
                                           << "Introduce"
                                           << "<none>"
                                           << "chkIntroduce"
                                           << "unchecked";
        QTest::newRow("speech service 1") << "General"
                                          << "UseSpeechService"
                                          << "1"
                                          << "chkUseSapi5"
                                          << "checked";
        QTest::newRow("speech service missing") << "General"
                                                << "UseSpeechService"
                                                << "<none>"
                                                << "chkUseSapi5"
                                                << "unchecked";
        // "E" picks the e-mail order and "M" the name order. Anything else falls back to the
        // contact order, and the letter's case counts, so "e" does too.
        QTest::newRow("sort E") << "Grids"
                                << "GenderSort"
                                << "E"
                                << "optGenderSortEmail"
                                << "checked";
        QTest::newRow("sort M") << "Grids"
                                << "IgnoreSort"
                                << "M"
                                << "optIgnoreSortName"
                                << "checked";
        QTest::newRow("sort X") << "Grids"
                                << "GenderSort"
                                << "X"
                                << "optGenderSortContact"
                                << "checked";
        QTest::newRow("sort e") << "Grids"
                                << "BuddyNamesSort"
                                << "e"
                                << "optBuddyNamesSortContact"
                                << "checked";
        // Only a capital "F" picks the female voice; "f" and a missing value both give the male
        // one.
        QTest::newRow("default voice F") << "Voices"
                                         << "Default Voice"
                                         << "F"
                                         << "optFemale"
                                         << "checked";
        QTest::newRow("default voice f") << "Voices"
                                         << "Default Voice"
                                         << "f"
                                         << "optMale"
                                         << "checked";
        QTest::newRow("default voice missing") << "Voices"
                                               << "Default Voice"
                                               << "<none>"
                                               << "optMale"
                                               << "checked";
        // A single blank is a value of its own and is kept, while an empty string in the next row
        // is replaced by language text 29.
        QTest::newRow("says blank") << "Text"
                                    << "Says"
                                    << " "
                                    << "txtSays"
                                    << " ";
        QTest::newRow("says empty") << "Text"
                                    << "Says"
                                    << ""
                                    << "txtSays"
                                    << "text 29";
        QTest::newRow("introduction missing") << "General"
                                              << "IntroductionText"
                                              << "<none>"
                                              << "txtIntroductionText"
                                              << "text 11";
        // Number boxes fall back to a default of their own, whether the value is empty or missing:
        // 100 for volume, 0 for speed, 7 for days.
        QTest::newRow("volume empty") << "Voices"
                                      << "Male Volume"
                                      << ""
                                      << "txtTalkVolumeMale"
                                      << "100";
        QTest::newRow("speed missing") << "Voices"
                                       << "Female Speed"
                                       << "<none>"
                                       << "txtTalkSpeedFemale"
                                       << "0";
        QTest::newRow("days empty") << "User"
                                    << "DebugDaysToKeep"
                                    << ""
                                    << "txtLogDebugDaysToKeep"
                                    << "7";
    }

    void loadsOddValues()
    {
        QFETCH(QString, key);
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(QString, control);
        QFETCH(QString, shows);

        // The marker is never written, so the value stays absent from the new database, which is a
        // different case from storing an empty string.
        if (value != QLatin1String("<none>"))
            store(key, name, value);
        Host host;
        Settings settings(*m_database, host, *m_log, &Host::loadText);
        settings.GetAllSettings();

        // A line edit is compared by its text. For any other control this lookup gives null, and
        // the check falls through to the button's state.
        if (auto* box = host.find<QLineEdit>(control)) {
            QCOMPARE(box->text(), shows);
        } else {
            // QAbstractButton covers both check boxes and radio buttons, so one lookup serves both
            // kinds of row.
            auto* button = host.find<QAbstractButton>(control);
            QVERIFY(button);
            QCOMPARE(button->isChecked(), shows == QLatin1String("checked"));
        }
        // One load reads the contact list exactly once, whatever the stored value was.
        QCOMPARE(host.contactReads, 1);
    }

    void checkBoxHandlerRunsOnlyOnChange()
    {
        store(QStringLiteral("General"), QStringLiteral("Debug"), QStringLiteral("1"));
        store(QStringLiteral("User"), QStringLiteral("Mute"), QStringLiteral("0"));
        Host host;
        // The spies are attached before the first load, so they also count a change made by it.
        // Both boxes start unchecked: loading "1" toggles the debug box once, and loading "0"
        // leaves the mute box as it was.
        QSignalSpy debug(host.find<QCheckBox>(QStringLiteral("chkDebug")), &QCheckBox::toggled);
        QSignalSpy mute(host.find<QCheckBox>(QStringLiteral("chkMute")), &QCheckBox::toggled);
        Settings settings(*m_database, host, *m_log, &Host::loadText);
        settings.GetAllSettings();
        QCOMPARE(debug.count(), 1);
        QCOMPARE(mute.count(), 0);
        settings.GetAllSettings(); // the same values again change nothing
        QCOMPARE(debug.count(), 1);
        QCOMPARE(mute.count(), 0);
    }

    void savesBlanksAndDefaultsOfEmptyBoxes()
    {
        Host host;
        Settings settings(*m_database, host, *m_log, &Host::loadText);
        // Fills the boxes first, so the clearing below is a real change from loaded values.
        settings.GetAllSettings();
        auto* says = host.find<QLineEdit>(QStringLiteral("txtSays"));
        auto* volume = host.find<QLineEdit>(QStringLiteral("txtTalkVolumeFemale"));
        auto* days = host.find<QLineEdit>(QStringLiteral("txtLogConversationsDaysToKeep"));
        says->clear();
        volume->clear();
        days->clear();
        host.find<QLineEdit>(QStringLiteral("txtIntroductionText"))->clear();
        settings.SaveAllSettings();

        // An empty text box is saved as one blank, since a stored empty string would load as the
        // language's text again.
        QCOMPARE(stored(QStringLiteral("Text"), QStringLiteral("Says")), QStringLiteral(" "));
        // Saving also puts the replacement into the box, so the window and the database agree
        // afterwards.
        QCOMPARE(says->text(), QStringLiteral(" "));
        QCOMPARE(stored(QStringLiteral("Voices"), QStringLiteral("Female Volume")), QStringLiteral("100"));
        QCOMPARE(volume->text(), QStringLiteral("100"));
        QCOMPARE(stored(QStringLiteral("User"), QStringLiteral("ConversationsDaysToKeep")), QStringLiteral("7"));
        QCOMPARE(stored(QStringLiteral("General"), QStringLiteral("IntroductionText")), QStringLiteral(" "));
        // The count covers the load as well: loading wrote no contact list, and saving wrote it
        // once.
        QCOMPARE(host.contactWrites, 1);

        // A saved blank loads as that blank, not as the language's word.
        Host next;
        // A second Host starts with untouched controls, so the blank can only have come from the
        // database. The unnamed Settings lives until the end of this statement, which is long
        // enough for the load.
        Settings(*m_database, next, *m_log, &Host::loadText).GetAllSettings();
        QCOMPARE(next.find<QLineEdit>(QStringLiteral("txtSays"))->text(), QStringLiteral(" "));
    }

    void firstStartStoresDefaultsWithoutTheContactFile()
    {
        QTemporaryDir fresh;
        // This database lacks the "Online" text that init() stores in the shared one, and that
        // makes the load a first start.
        RegistryDatabase database(fresh.filePath(QStringLiteral("registry.sqlite3")),
                                  fresh.filePath(QStringLiteral("autostart")));
        Host host;
        Settings settings(database, host, *m_log, &Host::loadText);
        settings.GetAllSettings();
        QCOMPARE(host.contactWrites, 0); // the list file has not been read yet: it is left alone
        QCOMPARE(host.contactReads, 1);
        cRegistry text = OpenRegistrySection(database, kRoot + QStringLiteral("Text"));
        // The default comes from loadText(30) and is already in the database after loading,
        // without a call to SaveAllSettings().
        QCOMPARE(GetRegistryValue(text, QStringLiteral("Online"), 1, REG_SZ).toString(), QStringLiteral("text 30"));
        // The built-in engine is the default.
        cRegistry general = OpenRegistrySection(database, kRoot + QStringLiteral("General"));
        // The default is written out as "0" and not left missing.
        QCOMPARE(GetRegistryValue(general, QStringLiteral("UseSpeechService"), 1, REG_SZ).toString(),
                 QStringLiteral("0"));
        QVERIFY(!host.find<QCheckBox>(QStringLiteral("chkUseSapi5"))->isChecked());
    }

    void speechServiceBoxIsSavedAndItsDefaultIsOff()
    {
        Host host;
        Settings settings(*m_database, host, *m_log, &Host::loadText);
        settings.GetAllSettings();
        auto* box = host.find<QCheckBox>(QStringLiteral("chkUseSapi5"));
        box->setChecked(true);
        settings.SaveAllSettings();
        QCOMPARE(stored(QStringLiteral("General"), QStringLiteral("UseSpeechService")), QStringLiteral("1"));
        // The box is checked at this point, so finding it unchecked shows that the defaults
        // reached the control.
        settings.Application_Defaults(0);
        QVERIFY(!box->isChecked());
    }

    // Each engine's voices are stored under names of their own; an engine whose lists are not
    // shown and that was not chosen from leaves its stored voices alone.
    void voiceChoicesOfEachEngineAreStoredApart()
    {
        // Both voices of one engine are stored beforehand, so the test can tell a kept value from
        // an overwritten one.
        store(QStringLiteral("Voices"), QStringLiteral("Male Voice"), QStringLiteral("English male"));
        store(QStringLiteral("Voices"), QStringLiteral("Female Voice"), QStringLiteral("English female"));
        Host host;
        // "Male Voice" is left out on purpose: voiceChoice() returns an empty string for it, and
        // the save must then keep "English male". "Female Voice" has a choice, so "English female"
        // gives way to "Deutsch female".
        host.voiceChoices = {{QStringLiteral("Service Male Voice"), QStringLiteral("MALE1")},
                             {QStringLiteral("Service Female Voice"), QStringLiteral("Spanish+Alicia")},
                             {QStringLiteral("Female Voice"), QStringLiteral("Deutsch female")}};
        Settings settings(*m_database, host, *m_log, &Host::loadText);
        settings.GetAllSettings();
        settings.SaveAllSettings();
        QCOMPARE(stored(QStringLiteral("Voices"), QStringLiteral("Male Voice")), QStringLiteral("English male"));
        QCOMPARE(stored(QStringLiteral("Voices"), QStringLiteral("Female Voice")), QStringLiteral("Deutsch female"));
        // The service voices had no stored value before, so these two can only come from the
        // choices above.
        QCOMPARE(stored(QStringLiteral("Voices"), QStringLiteral("Service Male Voice")), QStringLiteral("MALE1"));
        QCOMPARE(stored(QStringLiteral("Voices"), QStringLiteral("Service Female Voice")),
                 QStringLiteral("Spanish+Alicia"));
    }
};

// Creates the QApplication that the widgets in Host need, then runs the private slots as tests.
QTEST_MAIN(TestSettings)
#include "TestSettings.moc"
