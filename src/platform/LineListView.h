#pragma once

#include <QTableView>

namespace parlavox {

// A list of one-line rows, all one height: a table view of one column without
// headers. A QListView lays out all its rows again whenever a row is added or
// changed; this view takes a new or changed row without touching the others,
// so a long list costs no more per change than a short one.
class LineListView : public QTableView
{
    Q_OBJECT
public:
    explicit LineListView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;

    // How wide the lines are, in pixels; the column is at least as wide as the view,
    // and the list scrolls sideways as far as the lines need.
    void setContentWidth(int pixels);
    int contentWidth() const { return m_contentWidth; }

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitRowHeight();
    void applyColumnWidth();

    int m_contentWidth = 0;
};

} // namespace parlavox
