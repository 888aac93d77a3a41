#pragma once

#include "platform/MessageBoxes.h"

#include <QList>
#include <QQueue>

namespace parlavox {

// Test double: records every box it is asked for and answers from a queue,
// falling back to the box's default button when the queue is empty.
class RecordingMessageBoxes : public MessageBoxes
{
public:
    struct Call
    {
        QString text;
        int style = 0;
        QString title;
    };

    int show(const QString& text, int style, const QString& title = {}) override
    {
        m_calls.append({text, style, title});
        return m_answers.isEmpty() ? MsgBox::defaultAnswer(style) : m_answers.dequeue();
    }

    // The next show returns this answer (answers are used in the order queued).
    void queueAnswer(int answer) { m_answers.enqueue(answer); }
    const QList<Call>& calls() const { return m_calls; }
    void clear()
    {
        m_calls.clear();
        m_answers.clear();
    }

private:
    QList<Call> m_calls;
    QQueue<int> m_answers;
};

} // namespace parlavox
