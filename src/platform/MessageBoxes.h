#pragma once

#include <QString>

#include <memory>

class QWidget;

namespace parlavox {

// Message box styles and answers by their numbers: buttons + icon + default button.
namespace MsgBox {
inline constexpr int OkOnly = 0;
inline constexpr int OkCancel = 1;
inline constexpr int YesNoCancel = 3;
inline constexpr int YesNo = 4;
inline constexpr int Critical = 16;
inline constexpr int Question = 32;
inline constexpr int Exclamation = 48;
inline constexpr int Information = 64;
inline constexpr int DefaultButton2 = 256;

inline constexpr int AnswerOk = 1;
inline constexpr int AnswerCancel = 2;
inline constexpr int AnswerYes = 6;
inline constexpr int AnswerNo = 7;
} // namespace MsgBox

// Every message box and question of the program goes through this.
class MessageBoxes
{
public:
    virtual ~MessageBoxes() = default;
    // Shows the text and waits; returns the answer. An empty title shows the program title.
    virtual int show(const QString& text, int style, const QString& title = {}) = 0;
};

// PARLAVOX_MSGBOX=auto: nothing is shown; one line with style, title and text
// goes to stderr and PARLAVOX_MSGBOX_ANSWER (yes, no, ok) answers, else the
// box's default button. Otherwise real Qt message boxes over the parent.
std::unique_ptr<MessageBoxes> createMessageBoxes(QWidget* parent = nullptr);

} // namespace parlavox
