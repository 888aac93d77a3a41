#pragma once

#include <QString>

#include <functional>

class QComboBox;
class QLineEdit;

namespace parlavox {

class DebugLog;
class SpeechEngine;

// The controls of one of the two voices.
struct VoiceControls
{
    QComboBox* voiceList = nullptr;
    QLineEdit* speed = nullptr;
    QLineEdit* volume = nullptr;
};

// Fills both voice lists with the engine's voices in engine order and selects
// the stored ones; a stored description that matches no voice leaves the first
// selected. readStored gets "Male Voice" or "Female Voice". Throws ProgramError
// when the engine has no voice at all.
void FillVoiceLists(const SpeechEngine& engine, QComboBox* male, QComboBox* female, const DebugLog& log,
                    const std::function<QString(const QString&)>& readStored);

// Puts one voice's settings into the engine. A failing engine call leaves that
// setting as it was; nothing is reported.
void SetVoice(SpeechEngine* engine, bool male, const VoiceControls& controls, const DebugLog& log);

// Speed -10..10 and volume 0..100 as the boxes check them on losing the focus. A
// text whose number lies beyond the 16-bit range is a bad entry like any other.
bool isValidSpeed(const QString& text);
bool isValidVolume(const QString& text);

} // namespace parlavox
