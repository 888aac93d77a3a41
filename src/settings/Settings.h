#pragma once

#include "core/GetText.h"
#include "settings/RegistryDatabase.h"

#include <QString>

#include <functional>

class QWidget;

namespace parlavox {

class DebugLog;

// What moving the settings between the window and the store needs from the window.
class SettingsHost
{
public:
    virtual ~SettingsHost() = default;
    virtual QWidget* settingsControls() const = 0; // the window whose children hold the settings
    virtual void showStatusText(const QString& text) = 0; // into the open status window
    virtual void openStatus(const QString& text) = 0;
    virtual void closeStatus() = 0;
    virtual void SetLogCleanTimer() = 0;
    virtual void UseRepeatHotKeys() = 0;
    virtual void readContactList() = 0;
    virtual void writeContactList() = 0;
    // The voice to store under a Voices value name ("Male Voice", "Service Male Voice" ...),
    // the choice of the engine it belongs to; empty leaves the stored value.
    virtual QString voiceChoice(const QString& valueName) const = 0;
};

// Copies the settings between the window's controls and the store.
class Settings
{
public:
    Settings(RegistryDatabase database, SettingsHost& host, const DebugLog& log, TextSource loadText);

    // Loads every setting into its control; on the first start stores the
    // factory defaults first. Throws ProgramError.
    void GetAllSettings();
    // Stores every setting in one transaction: a save that fails part way
    // leaves what was saved before. The contact list is written too unless
    // told otherwise. Throws ProgramError.
    void SaveAllSettings(bool withContactList = true);
    // Puts the factory values of one group (0 General, 1 Text, 2 Spoken) into the controls.
    void Application_Defaults(int group);

private:
    RegistryDatabase m_database;
    SettingsHost& m_host;
    const DebugLog& m_log;
    TextSource m_loadText;
};

} // namespace parlavox
