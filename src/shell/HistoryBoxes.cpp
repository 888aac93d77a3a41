/*
 * Copies the last spoken texts into four line edits, at once while the first box is visible,
 * otherwise on the next Show event, which m_stale makes fill them.
 */
#include "shell/HistoryBoxes.h"

#include "speech/SpokenHistory.h"

#include <QEvent>
#include <QLineEdit>

namespace parlavox {

// fill() uses one index for box and history entry, so both sizes must agree.
static_assert(SpokenHistory::kSize == 4);

HistoryBoxes::HistoryBoxes(const std::array<QLineEdit*, 4>& boxes, const SpokenHistory& history)
    : m_boxes(boxes), m_history(history)
{
    for (QLineEdit* box : m_boxes)
        box->installEventFilter(this);
}

void HistoryBoxes::historyChanged()
{
    m_stale = true;
    if (m_boxes.front()->isVisible())
        fill();
}

void HistoryBoxes::clear()
{
    // Otherwise the next Show event would fill the emptied boxes again.
    m_stale = false;
    for (QLineEdit* box : m_boxes)
        box->clear();
}

bool HistoryBoxes::eventFilter(QObject* watched, QEvent* event)
{
    // Every box is shown with its page and window; the first one shown fills all four.
    if (m_stale && event->type() == QEvent::Show)
        fill();
    return QObject::eventFilter(watched, event);
}

void HistoryBoxes::fill()
{
    m_stale = false;
    for (int i = SpokenHistory::kSize - 1; i >= 0; --i)
        m_boxes[static_cast<size_t>(i)]->setText(m_history.entry(i).text);
}

} // namespace parlavox
