#pragma once

#include <QObject>

#include <array>

class QLineEdit;

namespace parlavox {

class SpokenHistory;

// The four boxes of the Repeat page that show the last spoken texts. Setting a
// line edit's text lays the text out, which is most of what a spoken message
// costs the window; while the boxes cannot be seen (the window in the tray)
// they are filled when they are shown instead, from the history as it is then.
class HistoryBoxes : public QObject
{
public:
    HistoryBoxes(const std::array<QLineEdit*, 4>& boxes, const SpokenHistory& history);

    // The history changed.
    void historyChanged();
    // Empties the boxes, as the history is emptied or the window is reset.
    void clear();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill();

    std::array<QLineEdit*, 4> m_boxes;
    const SpokenHistory& m_history;
    bool m_stale = false;
};

} // namespace parlavox
