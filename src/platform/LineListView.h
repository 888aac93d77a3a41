#pragma once

#include <QTableView>

namespace parlavox {

// A list of one-line rows, all one height: a table view of one column without
// headers. A QListView lays out all its rows again whenever a row is added or
// changed; this view takes a new or changed row without touching the others,
// so a long list costs no more per change than a short one.
//
// Where a row is follows from its number, as every row has the same height: the
// view finds rows, paints them and scrolls to them without asking its row header,
// which works out the place of every row again after each row added.
class LineListView : public QTableView
{
    Q_OBJECT
public:
    explicit LineListView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    void setSelectionModel(QItemSelectionModel* selectionModel) override;

    // How wide the lines are, in pixels; the column is at least as wide as the view,
    // and the list scrolls sideways as far as the lines need.
    void setContentWidth(int pixels);
    int contentWidth() const { return m_contentWidth; }

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;

private:
    int lineHeight() const;
    // The row at a height of the viewport, unclamped.
    int rowAtHeight(int y) const;
    void fitRowHeight();
    void applyColumnWidth();

    int m_contentWidth = 0;
};

} // namespace parlavox
