/*
 * Answers message boxes without a window: each box is written to stderr as one line, then the
 * answer comes from the environment or from the box's default.
 */
#include "platform/AutoMessageBoxes.h"

#include <QList>
#include <cstdio>

namespace parlavox {

namespace {

QString escapeLineBreaks(QString text)
{
    return text.replace(QLatin1Char('\n'), QLatin1String("\\n")).replace(QLatin1Char('\r'), QLatin1String("\\r"));
}

// Gives 0 for an empty or unknown name, which show() takes as no wish.
int answerByName(const QString& name)
{
    static constexpr struct
    {
        const char* name;
        int answer;
    } names[] = {{"ok", MsgBox::AnswerOk},       {"cancel", MsgBox::AnswerCancel}, {"abort", MsgBox::AnswerAbort},
                 {"retry", MsgBox::AnswerRetry}, {"ignore", MsgBox::AnswerIgnore}, {"yes", MsgBox::AnswerYes},
                 {"no", MsgBox::AnswerNo}};
    for (const auto& entry : names) {
        if (name.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return entry.answer;
    }
    return 0;
}

} // namespace

QString AutoMessageBoxes::describe(const QString& text, int style, const QString& title)
{
    const QString shownTitle = title.isEmpty() ? QStringLiteral("Parlavox") : title;
    // Title and text are filled in by one call, so a %3 inside the title is not replaced.
    return QStringLiteral("parlavox: message box: style=%1 title=%2 text=%3")
        .arg(style)
        .arg(escapeLineBreaks(shownTitle), escapeLineBreaks(text));
}

int AutoMessageBoxes::show(const QString& text, int style, const QString& title)
{
    const QByteArray line = describe(text, style, title).toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);

    const int asked = answerByName(qEnvironmentVariable("PARLAVOX_MSGBOX_ANSWER").trimmed());
    // A wish counts only if the box has that button: yes on a box with only OK falls through to
    // the default.
    if (asked != 0 && MsgBox::buttonAnswers(style).contains(asked))
        return asked;
    return MsgBox::defaultAnswer(style);
}

} // namespace parlavox
