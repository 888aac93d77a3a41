/*
 * Checks the main window's controls and the status window: names, classes and pages, starting
 * values, conversion from twips to pixels, and whether each caption fits at two font sizes and in
 * each installed language. controlTable() is the shared list that the naming tests and
 * checkPageFits() work from. Windows are built on first use by fixtureForFont() and
 * fixtureForLanguage() and then kept, so a change one test makes is still there for the next.
 * initTestCase() has to come first, because it saves the default font and fills the language list
 * from which later rows are made.
 */
#include "localisation/LanguageFile.h"
#include "logging/DebugLog.h"
#include "platform/LineListView.h"
#include "shell/MainWindowControls.h"
#include "shell/SpokenWordsList.h"
#include "shell/PageMenu.h"
#include "shell/TwipsGeometry.h"
#include "shell/WindowTexts.h"
#include "shell/WrappingCheckBox.h"
#include "ui_frmStatus.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>
#include <map>
#include <memory>

using parlavox::LanguageFile;
using parlavox::MainWindowControls;
using parlavox::TwipsGeometry;

namespace {

// One expected control. The widget pointer is borrowed from a fixture and is valid as long as that
// window exists; className is the name Qt's meta object reports, namespace included.
struct Control
{
    // Not copied, so the text must outlive the table: string literals do, and so do the static
    // arrays used for the pages.
    const char* name;
    QWidget* member;
    const char* className;
    // Index into MainWindowControls::Frame, which need not match the number at the end of a
    // control's name.
    int page;
};

// Every named control with the page it sits on; objectName, member and class
// must all agree.
std::vector<Control> controlTable(const MainWindowControls& c)
{
    // Array index and page differ in places: cmdDefaults[2] sits on page 1 and cmdDefaults[1] on
    // page 2, just as lblPX[1] is on page 13 and lblPX[0] on page 14. A control missing from this
    // list is not looked at by checkPageFits().
    std::vector<Control> t = {
        {"chkUseSapi5", c.chkUseSapi5, "QCheckBox", 0},
        {"lblLanguage", c.lblLanguage, "QLabel", 0},
        {"cmbLanguage", c.cmbLanguage, "QComboBox", 0},
        {"cmdLanguage", c.cmdLanguage, "QPushButton", 0},
        {"cmbOrgLanguage", c.cmbOrgLanguage, "QComboBox", 0},
        {"cmdOrgLanguage", c.cmdOrgLanguage, "QPushButton", 0},
        {"chkStartWithWindows", c.chkStartWithWindows, "parlavox::WrappingCheckBox", 0},
        {"chkShowStartupScreen", c.chkShowStartupScreen, "parlavox::WrappingCheckBox", 0},
        {"chkIntroduce", c.chkIntroduce, "parlavox::WrappingCheckBox", 0},
        {"txtIntroductionText", c.txtIntroductionText, "QLineEdit", 0},
        {"cmdDefaults_0", c.cmdDefaults[0], "QPushButton", 0},
        {"chkIntroduceUser", c.chkIntroduceUser, "parlavox::WrappingCheckBox", 1},
        {"chkFirstName", c.chkFirstName, "parlavox::WrappingCheckBox", 1},
        {"chkUseMyNamesInsteadOfBuddyNames", c.chkUseMyNamesInsteadOfBuddyNames, "parlavox::WrappingCheckBox", 1},
        {"chkNotifyUserState", c.chkNotifyUserState, "parlavox::WrappingCheckBox", 1},
        {"chkDoNotSpeakMessage", c.chkDoNotSpeakMessage, "parlavox::WrappingCheckBox", 1},
        {"chkNotifyNewEmail", c.chkNotifyNewEmail, "parlavox::WrappingCheckBox", 1},
        {"chkFinishSentence", c.chkFinishSentence, "parlavox::WrappingCheckBox", 1},
        {"chkScrollLock", c.chkScrollLock, "parlavox::WrappingCheckBox", 1},
        {"chkMute", c.chkMute, "parlavox::WrappingCheckBox", 1},
        {"cmdDefaults_2", c.cmdDefaults[2], "QPushButton", 1},
        {"lblUserState", c.lblUserState, "QLabel", 2},
        {"lblWhenConnected", c.lblWhenConnected, "QLabel", 2},
        {"lblOnline", c.lblOnline, "QLabel", 2},
        {"txtOnline", c.txtOnline, "QLineEdit", 2},
        {"lblOffline", c.lblOffline, "QLabel", 2},
        {"txtOffline", c.txtOffline, "QLineEdit", 2},
        {"lblAway", c.lblAway, "QLabel", 2},
        {"txtAway", c.txtAway, "QLineEdit", 2},
        {"lblBusy", c.lblBusy, "QLabel", 2},
        {"txtBusy", c.txtBusy, "QLineEdit", 2},
        {"lblSays", c.lblSays, "QLabel", 2},
        {"txtSays", c.txtSays, "QLineEdit", 2},
        {"cmdEmoticons", c.cmdEmoticons, "QPushButton", 2},
        {"cmdDefaults_1", c.cmdDefaults[1], "QPushButton", 2},
        {"fraDefaultVoice", c.fraDefaultVoice, "QGroupBox", 3},
        {"optMale", c.optMale, "QRadioButton", 3},
        {"optFemale", c.optFemale, "QRadioButton", 3},
        {"fraVoiceMale", c.fraVoiceMale, "QGroupBox", 3},
        {"cmbVoiceMale", c.cmbVoiceMale, "QComboBox", 3},
        {"lblSpeedMale", c.lblSpeedMale, "QLabel", 3},
        {"txtTalkSpeedMale", c.txtTalkSpeedMale, "QLineEdit", 3},
        {"lblVolumeMale", c.lblVolumeMale, "QLabel", 3},
        {"txtTalkVolumeMale", c.txtTalkVolumeMale, "QLineEdit", 3},
        {"cmdSpeedTestMale", c.cmdSpeedTestMale, "QPushButton", 3},
        {"fraVoiceFemale", c.fraVoiceFemale, "QGroupBox", 3},
        {"cmbVoiceFemale", c.cmbVoiceFemale, "QComboBox", 3},
        {"lblSpeedFemale", c.lblSpeedFemale, "QLabel", 3},
        {"txtTalkSpeedFemale", c.txtTalkSpeedFemale, "QLineEdit", 3},
        {"lblVolumeFemale", c.lblVolumeFemale, "QLabel", 3},
        {"txtTalkVolumeFemale", c.txtTalkVolumeFemale, "QLineEdit", 3},
        {"cmdSpeedTestFemale", c.cmdSpeedTestFemale, "QPushButton", 3},
        {"optBuddyNamesSortContact", c.optBuddyNamesSortContact, "QRadioButton", 4},
        {"optBuddyNamesSortEmail", c.optBuddyNamesSortEmail, "QRadioButton", 4},
        {"optBuddyNamesSortName", c.optBuddyNamesSortName, "QRadioButton", 4},
        {"lstBuddyNames", c.lstBuddyNames, "parlavox::LineListView", 4},
        {"optIgnoreSortContact", c.optIgnoreSortContact, "QRadioButton", 5},
        {"optIgnoreSortEmail", c.optIgnoreSortEmail, "QRadioButton", 5},
        {"optIgnoreSortName", c.optIgnoreSortName, "QRadioButton", 5},
        {"lstIgnore", c.lstIgnore, "parlavox::LineListView", 5},
        {"cmdSelectAll", c.cmdSelectAll, "QPushButton", 5},
        {"cmdClearAll", c.cmdClearAll, "QPushButton", 5},
        {"optGenderSortContact", c.optGenderSortContact, "QRadioButton", 6},
        {"optGenderSortEmail", c.optGenderSortEmail, "QRadioButton", 6},
        {"optGenderSortName", c.optGenderSortName, "QRadioButton", 6},
        {"lstGender", c.lstGender, "parlavox::LineListView", 6},
        {"lstMessages", c.lstMessages, "parlavox::SpokenWordsList", 8},
        {"cmdSaveSettings", c.cmdSaveSettings, "QPushButton", 9},
        {"cmdRemoveSettings", c.cmdRemoveSettings, "QPushButton", 9},
        {"txtDocumentsAndSettings", c.txtDocumentsAndSettings, "QLineEdit", 9},
        {"chkNewVersionParlavox", c.chkNewVersionParlavox, "parlavox::WrappingCheckBox", 10},
        {"chkNewVersionMessenger", c.chkNewVersionMessenger, "parlavox::WrappingCheckBox", 10},
        {"cmdUpdate", c.cmdUpdate, "QPushButton", 10},
        {"txtWebVersion", c.txtWebVersion, "QLineEdit", 10},
        {"txtWinSockStatus", c.txtWinSockStatus, "QLineEdit", 10},
        {"txtWebSite", c.txtWebSite, "QLineEdit", 10},
        {"cmdWebSite", c.cmdWebSite, "QPushButton", 10},
        {"fraLogConversations", c.fraLogConversations, "QGroupBox", 11},
        {"chkSaveConversations", c.chkSaveConversations, "parlavox::WrappingCheckBox", 11},
        {"chkLogConversationsCleanUp", c.chkLogConversationsCleanUp, "parlavox::WrappingCheckBox", 11},
        {"lblLogConversationsDaysToKeep", c.lblLogConversationsDaysToKeep, "QLabel", 11},
        {"txtLogConversationsDaysToKeep", c.txtLogConversationsDaysToKeep, "QLineEdit", 11},
        {"fraLogDebug", c.fraLogDebug, "QGroupBox", 11},
        {"chkDebug", c.chkDebug, "parlavox::WrappingCheckBox", 11},
        {"chkLogDebugCleanUp", c.chkLogDebugCleanUp, "parlavox::WrappingCheckBox", 11},
        {"lblLogDebugDaysToKeep", c.lblLogDebugDaysToKeep, "QLabel", 11},
        {"txtLogDebugDaysToKeep", c.txtLogDebugDaysToKeep, "QLineEdit", 11},
        {"chkUseRepeat", c.chkUseRepeat, "parlavox::WrappingCheckBox", 12},
        {"txtSpokenMessages_0", c.txtSpokenMessages[0], "QLineEdit", 12},
        {"txtSpokenMessages_1", c.txtSpokenMessages[1], "QLineEdit", 12},
        {"txtSpokenMessages_2", c.txtSpokenMessages[2], "QLineEdit", 12},
        {"txtSpokenMessages_3", c.txtSpokenMessages[3], "QLineEdit", 12},
        {"lblPX_1", c.lblPX[1], "QLabel", 13},
        {"txtDisclaimer", c.txtDisclaimer, "QPlainTextEdit", 13},
        {"cmdOK", c.cmdOK, "QPushButton", 13},
        {"lblPX_0", c.lblPX[0], "QLabel", 14},
        {"txtAbout", c.txtAbout, "QPlainTextEdit", 14},
        {"lblBuddyNamesEmail", c.lblBuddyNamesEmail, "QLabel", 15},
        {"txtBuddyNamesEmail", c.txtBuddyNamesEmail, "QLineEdit", 15},
        {"lblBuddyNamesName", c.lblBuddyNamesName, "QLabel", 15},
        {"txtBuddyNamesName", c.txtBuddyNamesName, "QLineEdit", 15},
        {"lblBuddyNamesFriendlyName", c.lblBuddyNamesFriendlyName, "QLabel", 15},
        {"txtBuddyNamesFriendlyName", c.txtBuddyNamesFriendlyName, "QLineEdit", 15},
        {"lblBuddyNamesStatus", c.lblBuddyNamesStatus, "QLabel", 15},
        {"txtBuddyNamesStatus", c.txtBuddyNamesStatus, "QLineEdit", 15},
        {"optBuddyNamesMale", c.optBuddyNamesMale, "QRadioButton", 15},
        {"optBuddyNamesFemale", c.optBuddyNamesFemale, "QRadioButton", 15},
        {"chkBuddyNamesIgnore", c.chkBuddyNamesIgnore, "parlavox::WrappingCheckBox", 15},
        {"cmdBuddyNamesOK", c.cmdBuddyNamesOK, "QPushButton", 15},
        {"cmdBuddyNamesDelete", c.cmdBuddyNamesDelete, "QPushButton", 15},
        {"cmdBuddyNamesCancel", c.cmdBuddyNamesCancel, "QPushButton", 15},
    };
    for (int page = 0; page < MainWindowControls::PageCount; ++page) {
        // There is no group box for page 7: its Frame entry is null, and a row for it would hand a
        // null widget to the tests.
        if (page != 7) {
            // Static, because the table stores pointers to these characters and is used after this
            // function has returned. The unused name for 7 keeps each index equal to its page.
            static const QByteArray names[16] = {"Frame_0",  "Frame_1",  "Frame_2",  "Frame_3", "Frame_4",  "Frame_5",
                                                 "Frame_6",  "Frame_7",  "Frame_8",  "Frame_9", "Frame_10", "Frame_11",
                                                 "Frame_12", "Frame_13", "Frame_14", "Frame_15"};
            t.push_back({names[page].constData(), c.Frame[page], "QGroupBox", page});
        }
    }
    return t;
}

// A window with its controls, built with the application font of the moment.
struct Fixture
{
    QWidget window;
    // Declared after the window because it is built on it. Members are destroyed in reverse order,
    // so this one goes while the window is still there.
    MainWindowControls controls{&window};
};

// Climbs from the widget through its parents until one of them is a page, so a control inside a
// nested group box is found too. A page is its own answer, and a widget outside the pages gives
// null.
QGroupBox* pageOf(const MainWindowControls& c, QWidget* widget)
{
    for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        for (QGroupBox* page : c.Frame) {
            if (page != nullptr && w == page) {
                return page;
            }
        }
    }
    return nullptr;
}

// Makes one page the visible one and brings its layout to rest, so that positions and sizes can be
// measured right after the call. The index must not be 7, as that entry is null.
void showPage(Fixture& f, int index)
{
    for (QGroupBox* page : f.controls.Frame) {
        if (page != nullptr) {
            page->setVisible(page == f.controls.Frame[index]);
        }
    }
    f.window.show();
    // In a helper this returns from the helper alone. Callers that go on to measure have to ask
    // whether the test has failed already, as checkPageFits() does.
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QGroupBox* page = f.controls.Frame[index];
    page->raise();
    // Laying out a page resizes its controls, and that can post new layout requests, for instance
    // from captions whose height depends on their width. The second round works those off.
    for (int round = 0; round < 2; ++round) {
        page->layout()->activate();
        // Reaches the layouts inside nested group boxes as well, which the page's own layout does
        // not include as its direct content.
        for (QLayout* layout : page->findChildren<QLayout*>()) {
            layout->activate();
        }
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Every control of the page lies inside the page, shows its whole caption (a
// wrapping caption as many lines as it needs) and touches no other control beside it.
void checkPageFits(Fixture& f, int page)
{
    showPage(f, page);
    // showPage() may have returned early because the window did not appear; measuring an unshown
    // page would just add misleading failures.
    if (QTest::currentTestFailed()) {
        return;
    }
    QGroupBox* frame = f.controls.Frame[page];
    QVERIFY(frame->isVisible());
    // Asks the layout itself first. If its minimum is larger than the page, controls get squeezed,
    // and this message names the real cause before the single controls are checked.
    QVERIFY2(frame->layout()->totalMinimumSize().width() <= frame->width() &&
                 frame->layout()->totalMinimumSize().height() <= frame->height(),
             qPrintable(QStringLiteral("layout needs %1x%2, page is %3x%4")
                            .arg(frame->layout()->totalMinimumSize().width())
                            .arg(frame->layout()->totalMinimumSize().height())
                            .arg(frame->width())
                            .arg(frame->height())));
    // The layout does not know about the group box's title. The size hint does, so a translated
    // title that is too wide is caught here.
    QVERIFY2(frame->minimumSizeHint().width() <= frame->width(),
             qPrintable(QStringLiteral("the title \"%1\" needs %2 pixels of %3")
                            .arg(frame->title())
                            .arg(frame->minimumSizeHint().width())
                            .arg(frame->width())));

    std::vector<QWidget*> onPage;
    for (const Control& control : controlTable(f.controls)) {
        // The page has a row of its own in the table. It is left out because it is the area the
        // others are measured against.
        if (control.page == page && control.member != frame) {
            onPage.push_back(control.member);
        }
    }
    // With no controls found the loop below would check nothing and the test would pass.
    QVERIFY(!onPage.empty());
    for (QWidget* w : onPage) {
        const QString name = w->objectName();
        QVERIFY2(w->isVisible(), qPrintable(name));
        // Positions are relative to the direct parent, which may be a nested group box, so the
        // control is mapped into the page's coordinates before the comparison.
        const QRect inPage(w->mapTo(frame, QPoint(0, 0)), w->size());
        QVERIFY2(frame->rect().contains(inPage), qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 leaves the page %6x%7")
                                                                .arg(name)
                                                                .arg(inPage.x())
                                                                .arg(inPage.y())
                                                                .arg(inPage.width())
                                                                .arg(inPage.height())
                                                                .arg(frame->width())
                                                                .arg(frame->height())));
        // A widget without a hint reports -1 for both measures, which any real size satisfies.
        const QSize minimum = w->minimumSizeHint();
        QVERIFY2(w->width() >= minimum.width() && w->height() >= minimum.height(),
                 qPrintable(QStringLiteral("%1 is %2x%3, needs %4x%5")
                                .arg(name)
                                .arg(w->width())
                                .arg(w->height())
                                .arg(minimum.width())
                                .arg(minimum.height())));
        if (qobject_cast<QAbstractButton*>(w) != nullptr || qobject_cast<QLabel*>(w) != nullptr) {
            const auto* label = qobject_cast<QLabel*>(w);
            // A label says by its own property whether it wraps. Buttons have no such property, so
            // having a height that depends on the width marks a wrapping check box.
            const bool wraps = label != nullptr ? label->wordWrap() : w->hasHeightForWidth();
            if (wraps) {
                // For a wrapping caption the width may be small as long as the height follows: if
                // the text needs 34 pixels at the present width, a control 30 pixels high cuts its
                // last line.
                QVERIFY2(w->height() >= w->heightForWidth(w->width()),
                         qPrintable(QStringLiteral("%1 cuts its wrapped caption: %2 of %3 pixels high")
                                        .arg(name)
                                        .arg(w->height())
                                        .arg(w->heightForWidth(w->width()))));
            } else {
                // A caption on one line cannot grow downwards, so the full preferred width has to
                // be there.
                QVERIFY2(w->width() >= w->sizeHint().width(),
                         qPrintable(QStringLiteral("%1 cuts its caption: %2 of %3 pixels")
                                        .arg(name)
                                        .arg(w->width())
                                        .arg(w->sizeHint().width())));
            }
        }
        // Compares controls with the same parent. geometry() is relative to the parent, so
        // rectangles from different parents cannot be compared, and a group box naturally overlaps
        // its own contents.
        for (QWidget* other : onPage) {
            if (other != w && other->parentWidget() == w->parentWidget()) {
                QVERIFY2(!w->geometry().intersects(other->geometry()),
                         qPrintable(name + QStringLiteral(" overlaps ") + other->objectName()));
            }
        }
    }
}

} // namespace

class TestForms : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void controlsAreNamed_data();
    void controlsAreNamed();
    void pageTitlesAsDesigned_data();
    void pageTitlesAsDesigned();
    void optionGroupsAreExclusiveAndUnchecked_data();
    void optionGroupsAreExclusiveAndUnchecked();
    void initialValues();
    void trayMenuOrder();
    void statusWindow();
    void mainWindowHost();

    void twipsConversion_data();
    void twipsConversion();
    void windowKeepsDesignedProportions();

    void pageContentFits_data();
    void pageContentFits();
    void pageFitsInLanguage_data();
    void pageFitsInLanguage();
    void pageMenuFitsInLanguage_data();
    void pageMenuFitsInLanguage();
    void wrappingCheckBox();

    void screenshots();

private:
    Fixture& fixtureForFont(int pointSize);
    Fixture* fixtureForLanguage(const QString& language);

    // Keyed by point size, with 0 for the default font. The windows are held by pointer, so
    // references handed out stay valid when further ones are added.
    std::map<int, std::unique_ptr<Fixture>> m_fixtures;
    std::map<QString, std::unique_ptr<Fixture>> m_languageFixtures;
    // The application font as it was before any test changed it; fixtureForFont() derives its
    // fonts from it and puts it back afterwards.
    QFont m_defaultFont;
    QString m_programFolder;
    QStringList m_languages;
    // Gives each DebugLog a folder of its own, away from the user's files; logging is switched off
    // on those objects as well.
    QTemporaryDir m_dataFolder;
};

void TestForms::initTestCase()
{
    // Must come before the first fixtureForFont(), which would otherwise build its window with an
    // empty QFont and then set that as the application's font.
    m_defaultFont = QApplication::font();
    fixtureForFont(0);
    // The language files the build generated from the sources.
    m_programFolder = QStringLiteral(PARLAVOX_BINARY_DIR "/data");
    QVERIFY(m_dataFolder.isValid());
    parlavox::DebugLog log(m_dataFolder.path());
    log.setEnabled(false);
    m_languages = LanguageFile::listLanguages(m_programFolder, log);
    QVERIFY2(m_languages.contains(QStringLiteral("English")), qPrintable(m_programFolder));
    // A name with a letter outside ASCII shows that the names of the language files are decoded
    // properly and not just listed.
    QVERIFY2(m_languages.contains(QStringLiteral("Espa\u00f1ol")), qPrintable(m_languages.join(QLatin1Char(' '))));
}

void TestForms::cleanupTestCase()
{
    // The windows live until here, so the widget, button and group pointers carried in data rows
    // stay valid through all tests.
    m_fixtures.clear();
    m_languageFixtures.clear();
}

// A window at the default font with the texts of the language on its controls
// and in its page menu.
Fixture* TestForms::fixtureForLanguage(const QString& language)
{
    // Looking up a new language creates an empty entry. It stays empty when the file cannot be
    // read, so the next call tries again and each test of that language gets a null pointer.
    auto& fixture = m_languageFixtures[language];
    if (!fixture) {
        parlavox::DebugLog log(m_dataFolder.path());
        log.setEnabled(false);
        LanguageFile file;
        if (file.ReadLanguage(m_programFolder, language, log) != LanguageFile::ReadResult::Ok) {
            qWarning("The language file of %s is damaged", qPrintable(language));
            return nullptr;
        }
        const auto loadText = [&file](int n) { return file.LoadText(static_cast<qint16>(n)); };
        // Built after the file has been read successfully, so no window with missing texts gets
        // into the map.
        fixture = std::make_unique<Fixture>();
        parlavox::applyWindowTexts(&fixture->window, loadText);
        // Adds one entry per item of kPageMenu in the same order, which is why
        // pageMenuFitsInLanguage() can compare the counts.
        for (const parlavox::PageMenuEntry& entry : parlavox::kPageMenu)
            fixture->controls.lstMenu->addItem(loadText(entry.text));
        fixture->controls.lstMenu->setCurrentRow(0);
    }
    return fixture.get();
}

// pointSize 0 is the default font.
Fixture& TestForms::fixtureForFont(int pointSize)
{
    auto& fixture = m_fixtures[pointSize];
    if (!fixture) {
        QFont font = m_defaultFont;
        // Size 0 keeps the saved font as it is; setPointSize() accepts sizes above 0 only.
        if (pointSize > 0) {
            font.setPointSize(pointSize);
        }
        // The controls take their scale from the font while they are being built, so the
        // application font has to be in place before the constructor runs. It is restored at once,
        // so that other windows are not affected.
        QApplication::setFont(font);
        fixture = std::make_unique<Fixture>();
        QApplication::setFont(m_defaultFont);
        // Fixes the font on the window itself. Its children would otherwise follow the restored
        // application font and no longer match the geometry they were built with.
        fixture->window.setFont(font);
    }
    return *fixture;
}

void TestForms::controlsAreNamed_data()
{
    QTest::addColumn<QString>("name");
    // The rows carry pointers into the shared default window, which is why the test can look the
    // control up again in the same fixture.
    QTest::addColumn<QWidget*>("member");
    QTest::addColumn<QString>("className");
    QTest::addColumn<int>("page");
    for (const Control& control : controlTable(fixtureForFont(0).controls)) {
        QTest::newRow(control.name) << QString::fromLatin1(control.name) << control.member
                                    << QString::fromLatin1(control.className) << control.page;
    }
}

void TestForms::controlsAreNamed()
{
    QFETCH(QString, name);
    QFETCH(QWidget*, member);
    QFETCH(QString, className);
    QFETCH(int, page);
    Fixture& f = fixtureForFont(0);

    QVERIFY(member != nullptr);
    QCOMPARE(member->objectName(), name);
    QCOMPARE(QString::fromLatin1(member->metaObject()->className()), className);
    // The search covers all levels below the window, so a single hit proves that the name is
    // unique and that a lookup by name is unambiguous.
    const QList<QWidget*> found = f.window.findChildren<QWidget*>(name);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first(), member);
    // Rows for the pages themselves pass as well, because pageOf() starts with the widget it is
    // given.
    QCOMPARE(pageOf(f.controls, member), f.controls.Frame[page]);
    QCOMPARE(f.controls.Frame[page]->parentWidget(), f.controls.pageContainer);
}

void TestForms::pageTitlesAsDesigned_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("title");
    // The blanks are part of each title and are compared exactly: " Voices  " has two at the end
    // and " Gender" has none.
    const std::pair<int, const char*> titles[] = {
        {0, " General "},     {1, " Spoken "},  {2, " Text "},         {3, " Voices  "},       {4, " Buddynames "},
        {5, "  Ignore "},     {6, " Gender"},   {8, " Spoken words "}, {9, " Save settings "}, {10, " Website"},
        {11, " Log options"}, {12, " Repeat "}, {13, " Disclaimer "},  {14, " About "},        {15, " Contact info "},
    };
    for (const auto& [page, title] : titles) {
        QTest::addRow("page %d", page) << page << QString::fromLatin1(title);
    }
}

void TestForms::pageTitlesAsDesigned()
{
    QFETCH(int, page);
    QFETCH(QString, title);
    const MainWindowControls& c = fixtureForFont(0).controls;
    QCOMPARE(c.Frame[page]->title(), title);
    QVERIFY(c.Frame[7] == nullptr);
    // isHidden() reports a page that was hidden explicitly, whereas isVisible() would be false for
    // everything in an unshown window. Qt Test runs slots in the order of their declaration, so
    // this must stay ahead of the tests that call showPage() on the same window.
    QVERIFY(c.Frame[page]->isHidden());
    // Pages paint their own background: the Disclaimer page covers the page menu.
    QVERIFY(c.Frame[page]->autoFillBackground());
}

void TestForms::optionGroupsAreExclusiveAndUnchecked_data()
{
    QTest::addColumn<QButtonGroup*>("group");
    QTest::addColumn<QList<QRadioButton*>>("buttons");
    const MainWindowControls& c = fixtureForFont(0).controls;
    QTest::newRow("default voice") << c.grpDefaultVoice << QList<QRadioButton*>{c.optMale, c.optFemale};
    QTest::newRow("own names sort") << c.grpBuddyNamesSort
                                    << QList<QRadioButton*>{c.optBuddyNamesSortContact, c.optBuddyNamesSortEmail,
                                                            c.optBuddyNamesSortName};
    QTest::newRow("ignore sort") << c.grpIgnoreSort
                                 << QList<QRadioButton*>{c.optIgnoreSortContact, c.optIgnoreSortEmail,
                                                         c.optIgnoreSortName};
    QTest::newRow("gender sort") << c.grpGenderSort
                                 << QList<QRadioButton*>{c.optGenderSortContact, c.optGenderSortEmail,
                                                         c.optGenderSortName};
    QTest::newRow("contact gender") << c.grpBuddyNamesGender
                                    << QList<QRadioButton*>{c.optBuddyNamesMale, c.optBuddyNamesFemale};
}

void TestForms::optionGroupsAreExclusiveAndUnchecked()
{
    QFETCH(QButtonGroup*, group);
    QFETCH(QList<QRadioButton*>, buttons);
    QVERIFY(group != nullptr);
    QVERIFY(group->exclusive());
    // Equal counts together with the membership check in the loop mean that the group holds
    // exactly these buttons.
    QCOMPARE(group->buttons().size(), buttons.size());
    for (QRadioButton* button : buttons) {
        QVERIFY(group->buttons().contains(button));
        QVERIFY(!button->isChecked());
    }
    QVERIFY(group->checkedButton() == nullptr);

    // Choosing one deselects the others; the group then goes back to none, as
    // the window starts.
    buttons.first()->setChecked(true);
    // Checking the last button has to clear the first without any help, which is what the group is
    // there for.
    buttons.last()->setChecked(true);
    QVERIFY(!buttons.first()->isChecked());
    QCOMPARE(group->checkedButton(), buttons.last());
    // An exclusive group does not let its checked button be unchecked. Exclusivity is lifted for
    // one step so that the shared window returns to having no choice.
    group->setExclusive(false);
    buttons.last()->setChecked(false);
    group->setExclusive(true);
    QVERIFY(group->checkedButton() == nullptr);
}

void TestForms::initialValues()
{
    Fixture& f = fixtureForFont(0);
    const MainWindowControls& c = f.controls;
    // Finds the wrapping boxes too, since they derive from QCheckBox; runs before any test has
    // ticked one in this window.
    for (QCheckBox* box : f.window.findChildren<QCheckBox*>()) {
        QVERIFY2(!box->isChecked(), qPrintable(box->objectName()));
    }
    QCOMPARE(c.txtTalkSpeedMale->text(), QStringLiteral("0"));
    QCOMPARE(c.txtTalkSpeedFemale->text(), QStringLiteral("0"));
    QCOMPARE(c.txtTalkVolumeMale->text(), QStringLiteral("100"));
    QCOMPARE(c.txtTalkVolumeFemale->text(), QStringLiteral("100"));
    QVERIFY(c.txtLogConversationsDaysToKeep->text().isEmpty());
    QVERIFY(c.txtLogDebugDaysToKeep->text().isEmpty());
    // The lists start out empty. With NoInsert, text typed by the user and confirmed with Enter
    // does not become a new entry.
    for (QComboBox* box : {c.cmbVoiceMale, c.cmbVoiceFemale, c.cmbLanguage, c.cmbOrgLanguage}) {
        QVERIFY2(box->isEditable(), qPrintable(box->objectName()));
        QCOMPARE(box->count(), 0);
        QCOMPARE(box->insertPolicy(), QComboBox::NoInsert);
    }
    QVERIFY(c.txtAbout->isReadOnly());
    QVERIFY(c.txtDisclaimer->isReadOnly());
    for (QLineEdit* box : c.txtSpokenMessages) {
        QVERIFY(box->text().isEmpty());
    }
    QCOMPARE(c.cmdUpdate->text(), QStringLiteral("Check for update"));
    QCOMPARE(c.cmdRemoveSettings->text(), QStringLiteral("Remove"));
    QCOMPARE(c.chkUseSapi5->text(), QStringLiteral("Speech Dispatcher"));
    QCOMPARE(c.lstMenu->parentWidget(), c.pageContainer);
}

void TestForms::trayMenuOrder()
{
    const MainWindowControls& c = fixtureForFont(0).controls;
    const QList<QAction*> actions = c.mPopupSys->actions();
    QCOMPARE(actions.size(), 5);
    QCOMPARE(actions[0], c.mnuMute);
    QCOMPARE(actions[1], c.mnuSeparator);
    QVERIFY(c.mnuSeparator->isSeparator());
    // A submenu appears in its parent's list through the action that opens it, so that action is
    // compared and not the menu.
    QCOMPARE(actions[2], c.mnuBuddies->menuAction());
    QCOMPARE(actions[3], c.mPopRestore);
    QCOMPARE(actions[4], c.mPopExit);
    for (QObject* item :
         std::initializer_list<QObject*>{c.mPopupSys, c.mnuMute, c.mnuBuddies, c.mPopRestore, c.mPopExit}) {
        // The separator is left out of this list; the menu, its submenu and the remaining actions
        // all need a name.
        QVERIFY(!item->objectName().isEmpty());
    }
}

void TestForms::statusWindow()
{
    QWidget window;
    Ui::frmStatus form;
    form.setupUi(&window);
    QCOMPARE(window.objectName(), QStringLiteral("frmStatus"));
    QVERIFY(form.lblStatus != nullptr);
    QCOMPARE(form.lblStatus->objectName(), QStringLiteral("lblStatus"));
    const TwipsGeometry geometry = TwipsGeometry::forScreen(window.font());
    // The size is fixed to the designed one, so the label has to make do with it and cannot widen
    // the window.
    window.setFixedSize(geometry.toPixels(TwipsGeometry::StatusWindowSize));
    form.lblStatus->setText(QStringLiteral("Reading the settings and the contact list"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.rect().contains(form.lblStatus->geometry()));
    // At the width it was given the label needs this height for all its lines; a lower one would
    // cut off the text.
    QVERIFY(form.lblStatus->height() >= form.lblStatus->heightForWidth(form.lblStatus->width()));
}

// A QMainWindow gets the forms on its central widget; the window itself keeps
// the designed size.
void TestForms::mainWindowHost()
{
    QMainWindow window;
    MainWindowControls controls(&window);
    // Nothing here sets a central widget, so it must come from building the controls on a
    // QMainWindow.
    QVERIFY(window.centralWidget() != nullptr);
    QCOMPARE(controls.pageContainer->window(), &window);
    QCOMPARE(controls.Frame[3]->parentWidget(), controls.pageContainer);
    QCOMPARE(window.findChild<QCheckBox*>(QStringLiteral("chkMute")), controls.chkMute);
    // The central widget must not change the outer size: the window has the same client size as a
    // plain QWidget gets in windowKeepsDesignedProportions().
    QCOMPARE(window.size(),
             controls.geometry().windowClientPixels(TwipsGeometry::WindowWidth, TwipsGeometry::WindowHeight));
}

void TestForms::twipsConversion_data()
{
    QTest::addColumn<double>("dpi");
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("twips");
    QTest::addColumn<int>("pixels");
    // The result without the font's scale: the resolution alone decides it, so it differs from the
    // column before it when the scale is not 1.
    QTest::addColumn<int>("screenPixels");
    QTest::newRow("one inch at 96 dpi") << 96.0 << 1.0 << 1440 << 96 << 96;
    QTest::newRow("page width at 96 dpi") << 96.0 << 1.0 << 3855 << 257 << 257;
    // An inch has 1440 twips, so 3855 twips at 96 dpi are 3855 * 96 / 1440 = 257 pixels. Times
    // 1.25 that is 321.25, rounded to 321, while the unscaled result stays at 257.
    QTest::newRow("page width scaled 1.25") << 96.0 << 1.25 << 3855 << 321 << 257;
    QTest::newRow("one inch at 144 dpi scaled 1.5") << 144.0 << 1.5 << 1440 << 216 << 144;
    QTest::newRow("zero") << 96.0 << 1.3 << 0 << 0 << 0;
    // Positions can lie left of or above the origin: -300 * 96 / 1440 = -20, with the sign kept.
    QTest::newRow("negative position") << 96.0 << 1.0 << -300 << -20 << -20;
}

void TestForms::twipsConversion()
{
    QFETCH(double, dpi);
    QFETCH(double, scale);
    QFETCH(int, twips);
    QFETCH(int, pixels);
    QFETCH(int, screenPixels);
    const TwipsGeometry geometry(dpi, scale);
    QCOMPARE(geometry.toPixels(twips), pixels);
    QCOMPARE(geometry.screenToPixels(twips), screenPixels);
    // Back to twips within one pixel's worth.
    QVERIFY(qAbs(geometry.toTwips(pixels) - twips) <= qCeil(1440 / (dpi * scale)));
    // Without the scale a pixel at 96 dpi is worth 1440 / 96 = 15 twips. With the scale of 1.25 in
    // the check above it is 12, so 321 pixels come back as 3852 twips, 3 away from 3855 and within
    // the limit.
    QVERIFY(qAbs(geometry.screenToTwips(screenPixels) - twips) <= qCeil(1440 / dpi));
    // A rectangle's size must convert like a bare size wherever the rectangle lies, so that
    // rounding its position does not add or take a pixel.
    QCOMPARE(geometry.toTwips(geometry.toPixels(QRect(twips, twips, 1440, 720))).size(),
             geometry.toTwips(geometry.toPixels(QSize(1440, 720))));
}

void TestForms::windowKeepsDesignedProportions()
{
    Fixture& f = fixtureForFont(0);
    MainWindowControls& c = f.controls;
    const TwipsGeometry& g = c.geometry();
    QCOMPARE(g.dotsPerInch(), QGuiApplication::primaryScreen()->logicalDotsPerInch());
    // A small font does not shrink the window below its designed size; the scale can only enlarge
    // it.
    QVERIFY(g.scale() >= 1.0);
    QCOMPARE(g.scale(), TwipsGeometry::scaleForFont(f.window.font(), g.dotsPerInch()));

    // Lays the window out first, so that the rectangles compared below are the ones in use.
    showPage(f, 0);
    QCOMPARE(c.lstMenu->geometry(), g.toPixels(TwipsGeometry::PageMenuRect));
    QCOMPARE(c.Frame[0]->geometry(), g.toPixels(QRect(TwipsGeometry::PagePosition, TwipsGeometry::PageSize)));
    // The Disclaimer page has a rectangle of its own, unlike the ordinary pages, which share one
    // position and size.
    QCOMPARE(c.Frame[13]->geometry(),
             g.toPixels(QRect(TwipsGeometry::DisclaimerPosition, TwipsGeometry::DisclaimerSize)));
    QCOMPARE(f.window.size(), g.windowClientPixels(TwipsGeometry::WindowWidth, TwipsGeometry::WindowHeight));
    for (QGroupBox* page : c.Frame) {
        if (page != nullptr) {
            QVERIFY2(c.pageContainer->rect().contains(page->geometry()), qPrintable(page->objectName()));
        }
    }
    // Margins around the pages are alike on every side (within rounding).
    const QRect page = c.Frame[0]->geometry();
    const QRect menu = c.lstMenu->geometry();
    // QRect::right() is the last pixel inside, so the difference is one more than the real margin:
    // a page from 10 to 89 in a container 100 wide gives 11, not 10. The tolerance of 2 takes in
    // this pixel and one of rounding.
    QVERIFY(qAbs((c.pageContainer->width() - page.right()) - menu.left()) <= 2);
    QVERIFY(qAbs((c.pageContainer->height() - page.bottom()) - menu.top()) <= 2);

    // Positions are passed in twips and come out in pixels through the same conversion as the rest
    // of the geometry.
    c.placeFrame(15, 1800, 120);
    QCOMPARE(c.Frame[15]->pos(), g.toPixels(QPoint(1800, 120)));
    c.placeFrame(7, 0, 0); // no page: nothing happens
}

void TestForms::pageContentFits_data()
{
    QTest::addColumn<int>("pointSize");
    QTest::addColumn<int>("page");
    // Covers the default font and a fixed size of 12 points; each combination of font and page is
    // a row of its own, so one failure does not hide the others.
    for (int pointSize : {0, 12}) {
        for (int page = 0; page < MainWindowControls::PageCount; ++page) {
            if (page != 7) {
                QTest::addRow("page %d at %s", page, pointSize == 0 ? "default font" : "12 pt") << pointSize << page;
            }
        }
    }
}

void TestForms::pageContentFits()
{
    QFETCH(int, pointSize);
    QFETCH(int, page);
    // The window is built for the first page at this size and reused for the rest; showPage()
    // swaps the visible page.
    checkPageFits(fixtureForFont(pointSize), page);
}

void TestForms::pageFitsInLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("page");
    // Filled by initTestCase(), which Qt Test runs before it asks for any rows. With an empty list
    // there would be no rows at all, hence the checks made there.
    for (const QString& language : m_languages) {
        for (int page = 0; page < MainWindowControls::PageCount; ++page) {
            if (page != 7) {
                QTest::addRow("%s page %d", qPrintable(language), page) << language << page;
            }
        }
    }
}

// The same with the texts of each language file on the controls, as the
// program shows them.
void TestForms::pageFitsInLanguage()
{
    QFETCH(QString, language);
    QFETCH(int, page);
    Fixture* f = fixtureForLanguage(language);
    // Null means the language file could not be read; stopping here keeps the next line from using
    // it.
    QVERIFY(f != nullptr);
    checkPageFits(*f, page);
}

void TestForms::pageMenuFitsInLanguage_data()
{
    QTest::addColumn<QString>("language");
    for (const QString& language : m_languages) {
        QTest::newRow(qPrintable(language)) << language;
    }
}

// Every entry of the page menu shows whole, without a horizontal scroll bar.
void TestForms::pageMenuFitsInLanguage()
{
    QFETCH(QString, language);
    Fixture* f = fixtureForLanguage(language);
    QVERIFY(f != nullptr);
    // An ordinary page has to be up, as the Disclaimer page would cover the menu. The call also
    // settles the layout before the entries are measured.
    showPage(*f, 0);
    QListWidget* menu = f->controls.lstMenu;
    QCOMPARE(menu->count(), int(parlavox::kPageMenu.size()));
    for (int row = 0; row < menu->count(); ++row) {
        const QRect item = menu->visualItemRect(menu->item(row));
        const int textWidth = menu->fontMetrics().horizontalAdvance(menu->item(row)->text());
        // An entry needs its text plus a margin on either side: 90 pixels of text with a margin of
        // 3 need 96 in the viewport. Anything less would be shortened when drawn.
        QVERIFY2(textWidth + 2 * menu->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) <= menu->viewport()->width(),
                 qPrintable(QStringLiteral("\"%1\" needs %2 pixels of %3")
                                .arg(menu->item(row)->text())
                                .arg(textWidth)
                                .arg(menu->viewport()->width())));
        // Catches entries that lie below the visible area, as happens when a larger font or more
        // entries make the list too tall.
        QVERIFY2(menu->viewport()->rect().contains(item), qPrintable(QStringLiteral("\"%1\" at %2,%3 %4x%5 in %6x%7")
                                                                         .arg(menu->item(row)->text())
                                                                         .arg(item.x())
                                                                         .arg(item.y())
                                                                         .arg(item.width())
                                                                         .arg(item.height())
                                                                         .arg(menu->viewport()->width())
                                                                         .arg(menu->viewport()->height())));
    }
    QVERIFY(!menu->horizontalScrollBar()->isVisible());
    // A maximum of 0 means there is nothing to scroll to. That holds even if the bar itself is
    // kept from showing, so both are checked.
    QCOMPARE(menu->horizontalScrollBar()->maximum(), 0);
    QVERIFY(!menu->verticalScrollBar()->isVisible());
}

// A long caption in a narrow box takes further lines; a click on any of them
// toggles the box, and the caption is kept as set.
void TestForms::wrappingCheckBox()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* box = new parlavox::WrappingCheckBox(&window);
    const QString caption = QStringLiteral("Decir el nombre del remitente antes de cada mensaje");
    box->setText(caption);
    layout->addWidget(box);
    // The stretch takes up the spare height. Without it the box could be given more than it needs,
    // and the comparison with heightForWidth() would fail.
    layout->addStretch();
    // Half the preferred width cannot hold the caption on one line, so the box is forced to wrap.
    window.setFixedWidth(box->sizeHint().width() / 2);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(box->text(), caption);
    // The layout respects the minimum hint, so it has to be below the preferred width or the box
    // could not become narrow enough to wrap.
    QVERIFY(box->minimumSizeHint().width() < box->sizeHint().width());
    const int oneLine = box->sizeHint().height();
    // One line's height plus the height of the font means at least a second line of text.
    QVERIFY(box->heightForWidth(box->width()) >= oneLine + box->fontMetrics().height());
    // The layout may adjust the height shortly after the window appears, hence the polling.
    QTRY_COMPARE(box->height(), box->heightForWidth(box->width()));
    // Aims 3 pixels above the bottom edge, at the last line of the caption, far from the tick
    // mark. The next click takes the right end of the first line; together with the space key the
    // box goes on, off and on again.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() - 3));
    QVERIFY(box->isChecked());
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 3, oneLine / 2));
    QVERIFY(!box->isChecked());
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    QVERIFY(box->isChecked());
}

// With PARLAVOX_FORMS_SCREENSHOTS set to a folder, writes one picture of the
// window per page there.
void TestForms::screenshots()
{
    // An unset variable and an empty one both read as an empty string, and both skip the test.
    const QString folder = qEnvironmentVariable("PARLAVOX_FORMS_SCREENSHOTS");
    if (folder.isEmpty()) {
        QSKIP("PARLAVOX_FORMS_SCREENSHOTS not set");
    }
    QVERIFY(QDir().mkpath(folder));
    for (int pointSize : {0, 12}) {
        Fixture& f = fixtureForFont(pointSize);
        // The windows made per font have no menu entries, so sample labels are put in for the
        // pictures. These windows are shared, which does no harm as long as this stays the last
        // test.
        f.controls.lstMenu->clear();
        f.controls.lstMenu->addItems({"General", "Spoken", "Text", "Voices", "Own names", "Ignore", "Gender",
                                      "Spoken words", "Save settings", "Website", "Log options", "Repeat", "Disclaimer",
                                      "About"});
        f.controls.txtAbout->setPlainText("Parlavox, 3.1.0200\r\n\r\nReads your instant messages aloud.");
        f.controls.txtDisclaimer->setPlainText(
            "This program is provided as is, without warranty of any kind. Use it at your own risk.");
        for (int page = 0; page < MainWindowControls::PageCount; ++page) {
            if (page == 7) {
                continue;
            }
            showPage(f, page);
            // The page number is padded to two digits so that the files sort in page order: page 3
            // at the default font becomes page03-default.png.
            const QString file = QStringLiteral("%1/page%2-%3.png")
                                     .arg(folder)
                                     .arg(page, 2, 10, QLatin1Char('0'))
                                     .arg(pointSize == 0 ? QStringLiteral("default") : QStringLiteral("12pt"));
            // The file type follows from the suffix; a folder that cannot be written to makes the
            // test fail here.
            QVERIFY(f.window.grab().save(file));
        }
    }
    QWidget status;
    Ui::frmStatus form;
    form.setupUi(&status);
    // Uses the same size and text as statusWindow(), so the picture shows what that test measures.
    status.setFixedSize(TwipsGeometry::forScreen(status.font()).toPixels(TwipsGeometry::StatusWindowSize));
    form.lblStatus->setText(QStringLiteral("Reading the settings and the contact list"));
    status.show();
    QVERIFY(QTest::qWaitForWindowExposed(&status));
    QVERIFY(status.grab().save(folder + QStringLiteral("/status.png")));
}

// Starts a full QApplication, which widgets and their fonts need before the first window is built.
QTEST_MAIN(TestForms)
#include "TestForms.moc"
