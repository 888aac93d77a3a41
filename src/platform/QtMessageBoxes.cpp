/*
 * Shows a modal QMessageBox and translates between the program's numeric styles and answers and
 * Qt's own enums. The button set decoded from the style is used twice: to add the buttons, then to
 * turn the clicked one back into an answer.
 */
#include "platform/QtMessageBoxes.h"

#include <QMessageBox>
#include <utility>

namespace parlavox {

namespace {

QMessageBox::StandardButton buttonFor(int answer)
{
    switch (answer) {
    case MsgBox::AnswerCancel:
        return QMessageBox::Cancel;
    case MsgBox::AnswerAbort:
        return QMessageBox::Abort;
    case MsgBox::AnswerRetry:
        return QMessageBox::Retry;
    case MsgBox::AnswerIgnore:
        return QMessageBox::Ignore;
    case MsgBox::AnswerYes:
        return QMessageBox::Yes;
    case MsgBox::AnswerNo:
        return QMessageBox::No;
    default:
        return QMessageBox::Ok;
    }
}

QMessageBox::Icon iconFor(int style)
{
    // The icon numbers are values, not separate flags: 48 contains the bits of both 16 and 32, so
    // the masked number is compared whole.
    switch (style & MsgBox::IconMask) {
    case MsgBox::Critical:
        return QMessageBox::Critical;
    case MsgBox::Question:
        return QMessageBox::Question;
    case MsgBox::Exclamation:
        return QMessageBox::Warning;
    case MsgBox::Information:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

QtMessageBoxes::QtMessageBoxes(QWidget* parent) : m_parent(parent) {}

int QtMessageBoxes::show(const QString& text, int style, const QString& title)
{
    // The box simply has no parent if the window has been destroyed since.
    QMessageBox box(m_parent);
    box.setWindowTitle(title.isEmpty() ? QStringLiteral("Parlavox") : title);
    // Texts carry names and messages from other people: never read them as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setIcon(iconFor(style));
    const QList<int> answers = MsgBox::buttonAnswers(style);
    for (const int answer : answers)
        box.addButton(buttonFor(answer));
    // Must follow the addButton calls: Qt ignores a default button that the box does not contain.
    box.setDefaultButton(buttonFor(MsgBox::defaultAnswer(style)));
    // Runs a nested event loop, so other program code can run before this returns.
    const int clicked = box.exec();
    for (const int answer : answers) {
        if (clicked == buttonFor(answer))
            return answer;
    }
    // Closed some other way (window manager): the box's escape answer, else its default.
    if (answers.contains(MsgBox::AnswerCancel))
        return MsgBox::AnswerCancel;
    // For AbortRetryIgnore with DefaultButton2, for example, this is AnswerRetry.
    return MsgBox::defaultAnswer(style);
}

} // namespace parlavox
