/*
 * Moves settings between the window's controls and the registry by walking settingsTable(), with
 * one branch per SettingKind for loading and one for saving. Stores turns a table entry into a key
 * path and value name and reads or writes it as text. A load that finds no stored Online value
 * first fills the controls with the factory defaults and saves them, then reads the values back.
 * Load and save each work through a RegistryTransaction, but only the save commits.
 */
#include "settings/Settings.h"

#include "core/ProgramError.h"
#include "core/TextNumbers.h"
#include "core/Version.h"
#include "logging/DebugLog.h"
#include "settings/Registry.h"
#include "settings/RegistryConstants.h"
#include "settings/RegistryTransaction.h"
#include "settings/SettingsTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QWidget>
#include <algorithm>
#include <map>

namespace parlavox {

namespace {

constexpr int kAsText = 1;

// The start-up entry lives under a fixed key and its key field is not used; for the others, a key
// of User gives Software\Parlavox\User.
QString sectionOf(const SettingEntry& entry)
{
    if (entry.kind == SettingKind::RunEntry)
        return QLatin1String(kRunKey);
    return QLatin1String(kSettingsRoot) + QLatin1Char('\\') + QLatin1String(entry.key);
}

// Searches by type as well as object name, through all levels of child widgets, so a control of
// another widget class counts as missing. Throws instead of returning null, which lets the callers
// use the result unchecked.
template <typename Widget> Widget* control(const SettingsHost& host, const char* name)
{
    auto* widget = host.settingsControls()->findChild<Widget*>(QLatin1String(name));
    if (!widget)
        throw ProgramError(RuntimeError::SubscriptOutOfRange,
                           QStringLiteral("The control %1 is missing").arg(QLatin1String(name)));
    return widget;
}

// Opens one store per key path and keeps it for the rest of a load or save.
class Stores
{
public:
    explicit Stores(RegistryDatabase database) : m_database(std::move(database)) {}

    // The reference stays valid while further sections are opened, because a std::map does not
    // move its elements.
    cRegistry& forSection(const QString& section)
    {
        auto it = m_stores.find(section);
        if (it == m_stores.end())
            it = m_stores.emplace(section, OpenRegistrySection(m_database, section)).first;
        return it->second;
    }

    QString read(const SettingEntry& entry)
    {
        return GetRegistryValue(forSection(sectionOf(entry)), QLatin1String(entry.valueName), kAsText, REG_SZ)
            .toString();
    }

    void write(const SettingEntry& entry, const QString& value)
    {
        SetRegistryValue(value, forSection(sectionOf(entry)), QLatin1String(entry.valueName), kAsText, REG_SZ);
    }

private:
    RegistryDatabase m_database;
    std::map<QString, cRegistry> m_stores;
};

bool storedChecked(const QString& stored)
{
    // Compared as a number, not as text: only exactly 1 counts as checked, so a stored 0 or 2
    // loads as unchecked.
    const auto value = strictNumber(stored);
    return value && *value == 1.0;
}

} // namespace

Settings::Settings(RegistryDatabase database, SettingsHost& host, const DebugLog& log, TextSource loadText)
    : m_database(std::move(database)), m_host(host), m_log(log), m_loadText(std::move(loadText))
{}

void Settings::GetAllSettings()
{
    const QString proc = QStringLiteral("GetAllSettings");
    m_log.DebugWrite(proc, QStringLiteral("Start"));
    m_host.showStatusText(m_loadText(84));

    Stores stores(m_database);
    const auto table = settingsTable();
    const auto online = std::find_if(table.begin(), table.end(), [](const SettingEntry& e) {
        return QLatin1String(e.valueName) == QLatin1String("Online");
    });
    // An empty Online value stands for the first start. The save below commits its values
    // together, so when it fails nothing is stored, Online stays empty and the next load tries
    // again.
    if (stores.read(*online).isEmpty()) {
        Application_Defaults(0);
        Application_Defaults(1);
        Application_Defaults(2);
        // The contact list has not been read yet: this save must not replace
        // an existing list file by the still empty table.
        SaveAllSettings(false);
    }

    // One connection for the whole load instead of one per value; the
    // transaction is never committed, it only reads.
    RegistryTransaction snapshot(m_database);
    // Bound to the snapshot, which begins after the first-start save and therefore reads the
    // defaults just committed.
    Stores values(snapshot.database());
    // Holds the key of the entry before, to notice the step from User to another key. The User
    // entries must stand together and not at the end of the table: in two separate runs they would
    // set the timer twice, at the end not at all.
    QString previousKey;
    for (const SettingEntry& entry : table) {
        // The clean-up timer follows the User settings, before the grids load.
        if (previousKey == QLatin1String("User") && QLatin1String(entry.key) != QLatin1String("User"))
            m_host.SetLogCleanTimer();
        previousKey = QLatin1String(entry.key);

        switch (entry.kind) {
        case SettingKind::CheckBox:
            control<QCheckBox>(m_host, entry.control)->setChecked(storedChecked(values.read(entry)));
            break;
        case SettingKind::RunEntry:
            // Any stored text counts as switched on; what it says is not compared.
            control<QCheckBox>(m_host, entry.control)->setChecked(!values.read(entry).isEmpty());
            break;
        case SettingKind::Text: {
            const QString stored = values.read(entry);
            control<QLineEdit>(m_host, entry.control)
                ->setText(stored.isEmpty() ? m_loadText(entry.defaultText) : stored);
            break;
        }
        case SettingKind::NumberBox: {
            const QString stored = values.read(entry);
            control<QLineEdit>(m_host, entry.control)
                ->setText(stored.isEmpty() ? QLatin1String(entry.emptyValue) : stored);
            break;
        }
        case SettingKind::Address: {
            // Trimmed before the test, so a stored blank gives the default too, unlike the list
            // text below.
            const QString stored = values.read(entry).trimmed();
            control<QLineEdit>(m_host, entry.control)
                ->setText(stored.isEmpty() ? QLatin1String(entry.emptyValue) : stored);
            break;
        }
        case SettingKind::ListText: {
            // Tested before trimming: a stored blank means an emptied list and shows an empty box,
            // while an empty result means nothing was stored and shows emptyValue.
            const QString stored = values.read(entry);
            control<QLineEdit>(m_host, entry.control)
                ->setText(stored.isEmpty() ? QLatin1String(entry.emptyValue) : stored.trimmed());
            break;
        }
        case SettingKind::OptionGroup: {
            const QString stored = values.read(entry);
            // Anything but an exact E or M, a missing value included, selects the contact option.
            const char* chosen = stored == QLatin1String("E")   ? entry.control
                                 : stored == QLatin1String("M") ? entry.nameOption
                                                                : entry.contactOption;
            control<QRadioButton>(m_host, chosen)->setChecked(true);
            break;
        }
        case SettingKind::DefaultVoice: {
            const bool female = values.read(entry) == QLatin1String("F");
            control<QRadioButton>(m_host, female ? "optFemale" : "optMale")->setChecked(true);
            break;
        }
        case SettingKind::SavedOnly:
        case SettingKind::VoiceChoice:
            break;
        }
    }

    m_host.readContactList();
    m_host.UseRepeatHotKeys();
    m_log.DebugWrite(proc, QStringLiteral("Finish"));
}

void Settings::SaveAllSettings(bool withContactList)
{
    const QString proc = QStringLiteral("SaveAllSettings");
    m_log.DebugWrite(proc, QStringLiteral("Start"));
    m_host.openStatus(m_loadText(83));

    // Destroyed without a commit when something below throws, which rolls back the values written
    // so far. Boxes filled in on the way keep their new text.
    RegistryTransaction transaction(m_database);
    Stores stores(transaction.database());
    for (const SettingEntry& entry : settingsTable()) {
        switch (entry.kind) {
        case SettingKind::CheckBox:
            stores.write(entry, control<QCheckBox>(m_host, entry.control)->isChecked() ? QStringLiteral("1")
                                                                                       : QStringLiteral("0"));
            break;
        case SettingKind::RunEntry:
            break; // written by the check box's own handler
        case SettingKind::Text: {
            // An empty value would load as the language text. The blank prevents that, and it goes
            // into the box too, so the window shows what the next load gives.
            auto* box = control<QLineEdit>(m_host, entry.control);
            if (box->text().isEmpty())
                box->setText(QStringLiteral(" "));
            stores.write(entry, box->text());
            break;
        }
        case SettingKind::NumberBox: {
            auto* box = control<QLineEdit>(m_host, entry.control);
            if (box->text().isEmpty())
                box->setText(QLatin1String(entry.emptyValue));
            stores.write(entry, box->text());
            break;
        }
        case SettingKind::Address: {
            // A box holding only blanks counts as empty. Otherwise only the stored copy is
            // trimmed, and the box keeps the blanks typed around the address.
            auto* box = control<QLineEdit>(m_host, entry.control);
            if (box->text().trimmed().isEmpty())
                box->setText(QLatin1String(entry.emptyValue));
            stores.write(entry, box->text().trimmed());
            break;
        }
        case SettingKind::ListText: {
            // A blank, so that an emptied list is not taken for one never stored.
            const QString text = control<QLineEdit>(m_host, entry.control)->text().trimmed();
            stores.write(entry, text.isEmpty() ? QStringLiteral(" ") : text);
            break;
        }
        case SettingKind::OptionGroup: {
            // C is what remains when neither of the first two is checked, so a group without a
            // choice is stored as C.
            const QString letter = control<QRadioButton>(m_host, entry.control)->isChecked()      ? QStringLiteral("E")
                                   : control<QRadioButton>(m_host, entry.nameOption)->isChecked() ? QStringLiteral("M")
                                                                                                  : QStringLiteral("C");
            stores.write(entry, letter);
            break;
        }
        case SettingKind::DefaultVoice:
            stores.write(entry, control<QRadioButton>(m_host, "optFemale")->isChecked() ? QStringLiteral("F")
                                                                                        : QStringLiteral("M"));
            break;
        case SettingKind::SavedOnly: {
            // An empty combo box leaves the stored text alone instead of wiping it.
            const QString text = control<QComboBox>(m_host, entry.control)->currentText();
            if (!text.isEmpty())
                stores.write(entry, text);
            break;
        }
        case SettingKind::VoiceChoice: {
            const QString text = m_host.voiceChoice(QLatin1String(entry.valueName));
            if (!text.isEmpty())
                stores.write(entry, text);
            break;
        }
        }
    }
    // Done before the commit, so that an exception while writing the list also drops the registry
    // changes.
    if (withContactList)
        m_host.writeContactList();
    transaction.commit();

    m_host.closeStatus();
    m_log.DebugWrite(proc, QStringLiteral("Finish"));
}

void Settings::Application_Defaults(int group)
{
    for (const DefaultValue& value : factoryDefaults()) {
        if (value.group != group)
            continue;
        // A text number wins over value, and an entry with neither is taken for a check box. A
        // text box therefore needs one of the two, or the QCheckBox lookup throws. An empty string
        // in value is still a non-null pointer and clears the box.
        if (value.text != 0)
            control<QLineEdit>(m_host, value.control)->setText(m_loadText(value.text));
        else if (value.value)
            control<QLineEdit>(m_host, value.control)->setText(QLatin1String(value.value));
        else
            control<QCheckBox>(m_host, value.control)->setChecked(value.checked);
    }
}

} // namespace parlavox
