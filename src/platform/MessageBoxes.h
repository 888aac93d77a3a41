#pragma once

#include <QList>
#include <QString>
#include <memory>

class QWidget;

namespace parlavox {

// Message box styles and answers by their numbers: buttons + icon + default button.
namespace MsgBox {
inline constexpr int OkOnly = 0;
inline constexpr int OkCancel = 1;
inline constexpr int AbortRetryIgnore = 2;
inline constexpr int YesNoCancel = 3;
inline constexpr int YesNo = 4;
inline constexpr int RetryCancel = 5;
inline constexpr int Critical = 16;
inline constexpr int Question = 32;
inline constexpr int Exclamation = 48;
inline constexpr int Information = 64;
inline constexpr int DefaultButton1 = 0;
inline constexpr int DefaultButton2 = 256;
inline constexpr int DefaultButton3 = 512;

inline constexpr int ButtonsMask = 0x0F;
inline constexpr int IconMask = 0x70;
inline constexpr int DefaultMask = 0xF00;

inline constexpr int AnswerOk = 1;
inline constexpr int AnswerCancel = 2;
inline constexpr int AnswerAbort = 3;
inline constexpr int AnswerRetry = 4;
inline constexpr int AnswerIgnore = 5;
inline constexpr int AnswerYes = 6;
inline constexpr int AnswerNo = 7;

// The answers of the style's buttons, left to right; an unknown button set counts as OkOnly.
QList<int> buttonAnswers(int style);
// The answer of the default button: the first, or the second / third with DefaultButton2 / 3
// when the box has that many.
int defaultAnswer(int style);
} // namespace MsgBox

// Every message box and question of the program goes through this.
class MessageBoxes
{
public:
    virtual ~MessageBoxes() = default;
    // Shows the text and waits; returns the answer. An empty title shows the program title.
    virtual int show(const QString& text, int style, const QString& title = {}) = 0;
    // The window the boxes show over, once it exists; boxes that show nothing ignore it.
    virtual void setParentWindow(QWidget* parent) { (void)parent; }
};

// PARLAVOX_MSGBOX=auto: nothing is shown; one line
//   parlavox: message box: style=N title=TITLE text=TEXT
// (the title as it would be shown, line breaks in title and text written as \n and \r)
// goes to stderr, and PARLAVOX_MSGBOX_ANSWER (yes, no, ok, cancel, abort, retry, ignore),
// read at each box, answers when the box has that button; else the box's default button.
// Otherwise real Qt message boxes over the parent.
std::unique_ptr<MessageBoxes> createMessageBoxes(QWidget* parent = nullptr);

} // namespace parlavox
