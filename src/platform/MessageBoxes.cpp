/*
 * Decodes a box's style number and chooses which kind of message boxes the program gets. The low
 * bits select a list of answers, and the default-button bits become an index into that list.
 */
#include "platform/MessageBoxes.h"

#include "platform/AutoMessageBoxes.h"
#include "platform/QtMessageBoxes.h"

#include <QList>

namespace parlavox {

QList<int> MsgBox::buttonAnswers(int style)
{
    switch (style & ButtonsMask) {
    case OkCancel:
        return {AnswerOk, AnswerCancel};
    case AbortRetryIgnore:
        return {AnswerAbort, AnswerRetry, AnswerIgnore};
    case YesNoCancel:
        return {AnswerYes, AnswerNo, AnswerCancel};
    case YesNo:
        return {AnswerYes, AnswerNo};
    case RetryCancel:
        return {AnswerRetry, AnswerCancel};
    default:
        return {AnswerOk};
    }
}

int MsgBox::defaultAnswer(int style)
{
    const QList<int> answers = buttonAnswers(style);
    qsizetype index = 0;
    if ((style & DefaultMask) == DefaultButton2)
        index = 1;
    else if ((style & DefaultMask) == DefaultButton3)
        index = 2;
    // Style 260 (YesNo + DefaultButton2) gives index 1, AnswerNo; style 516 gives index 2, past
    // the two answers, so AnswerYes.
    return index < answers.size() ? answers[index] : answers.first();
}

std::unique_ptr<MessageBoxes> createMessageBoxes(QWidget* parent)
{
    // The match is exact and case-sensitive; other values give real boxes.
    if (qEnvironmentVariable("PARLAVOX_MSGBOX") == QLatin1String("auto"))
        return std::make_unique<AutoMessageBoxes>();
    return std::make_unique<QtMessageBoxes>(parent);
}

} // namespace parlavox
