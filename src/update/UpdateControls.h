#pragma once

#include <QString>
#include <functional>

class QLineEdit;
class QPushButton;

namespace parlavox {

class ProgramError;

// The controls of the Website page the version check works with.
struct UpdateControls
{
    QPushButton* cmdUpdate = nullptr;
    QLineEdit* txtWebVersion = nullptr;         // the version file's body, or the failure text
    QLineEdit* txtWinSockStatus = nullptr;      // the socket's state by name
    QLineEdit* txtVersionFileAddress = nullptr; // the setting that holds the version file's address
};

// What the version check needs from the main window.
struct UpdateServices
{
    // Speak(text, overruleMute, voice, isRepeat): the one way to speak.
    std::function<void(const QString&, bool, const QString&, bool)> speak;
    // Text N of the current language file.
    std::function<QString(int)> loadText;
    // Raises (true) or lowers (false) the busy pointer.
    std::function<void(bool)> setBusy;
    // The common error report for errors raised inside socket events, which
    // run outside any handler of the window: module, procedure, the error.
    std::function<void(const QString&, const QString&, const ProgramError&)> reportError;
};

} // namespace parlavox
