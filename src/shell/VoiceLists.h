#pragma once

#include "speech/SpeakingOptions.h"

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <map>
#include <optional>

class QComboBox;
class QLineEdit;

namespace parlavox {

class DebugLog;
class SpeechEngine;
class SpeechEngineChoice;

// The controls of one of the two voices.
struct VoiceControls
{
    QComboBox* voiceList = nullptr;
    QLineEdit* speed = nullptr;
    QLineEdit* volume = nullptr;
};

// Fills both voice lists with the engine's voices in engine order and selects
// the stored ones; a stored description that matches no voice leaves the voice
// for the language of the texts selected (selectVoicesForLanguage). readStored
// gets "Male Voice" or "Female Voice". Throws ProgramError when the engine has
// no voice at all.
void FillVoiceLists(const SpeechEngine& engine, QComboBox* male, QComboBox* female, const DebugLog& log,
                    const std::function<QString(const QString&)>& readStored);

// The two voice lists of the Voices page for whichever engine speaks. Each engine has choices
// of its own, stored under value names of their own ("Male Voice" and "Female Voice" for the
// built-in engine, "Service Male Voice" and "Service Female Voice" for the speech service), so
// switching engines loses neither.
class VoiceLists : public QObject
{
    Q_OBJECT
public:
    using ReadStored = std::function<QString(const QString& valueName)>;

    VoiceLists(SpeechEngineChoice& engine, VoiceControls male, VoiceControls female, const DebugLog& log,
               ReadStored readStored);

    // Fills both lists with the voices of the engine in use and selects its choices: those made
    // since the start, else the stored ones (FillVoiceLists). Throws ProgramError as that does.
    void fill();
    // The male or female voice as the controls hold it; for the service, with the built-in
    // voice of that gender that stands ready for when it is away.
    VoiceSetting setting(bool male) const;
    // The description to store under one of the four value names; empty when there is none.
    QString choice(const QString& valueName) const;

signals:
    // A voice, its speed or its volume changed in the controls, or the lists were filled again.
    void settingsChanged();

private:
    static QString valueName(bool service, bool male);
    QString keptOrStored(const QString& valueName) const;

    SpeechEngineChoice& m_engine;
    VoiceControls m_male;
    VoiceControls m_female;
    const DebugLog& m_log;
    ReadStored m_readStored;
    std::optional<bool> m_showsService;  // whose voices the lists hold
    std::map<QString, QString> m_kept;   // choices of the engine not shown, by value name
    std::array<int, 2> m_fallbackVoice{}; // the built-in voice per gender: female, male
};

// Speed -10..10 and volume 0..100 as the boxes check them on losing the focus. A
// text whose number lies beyond the 16-bit range is a bad entry like any other.
bool isValidSpeed(const QString& text);
bool isValidVolume(const QString& text);

} // namespace parlavox
