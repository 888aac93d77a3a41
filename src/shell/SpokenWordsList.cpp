#include "shell/SpokenWordsList.h"

#include <QAbstractListModel>
#include <QEvent>
#include <QShowEvent>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionViewItem>

namespace parlavox {

// The lines in full, in order; the view asks only for the rows it draws.
class SpokenLines : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_lines.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_lines.size())
            return {};
        if (role == Qt::DisplayRole)
            return SpokenWordsList::shownText(m_lines.at(index.row()));
        return {};
    }
    void append(const QString& line)
    {
        const int row = static_cast<int>(m_lines.size());
        beginInsertRows({}, row, row);
        m_lines.append(line);
        endInsertRows();
    }
    const QString& at(int row) const { return m_lines.at(row); }
    const QStringList& lines() const { return m_lines; }

private:
    QStringList m_lines;
};

SpokenWordsList::SpokenWordsList(QWidget* parent) : LineListView(parent), m_lines(new SpokenLines(this))
{
    setModel(m_lines);
    m_measureLater.setSingleShot(true);
    m_measureLater.setInterval(1000);
    connect(&m_measureLater, &QTimer::timeout, this, &SpokenWordsList::measureWaitingLines);
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit lineDoubleClicked(m_lines->at(index.row()));
    });
}

SpokenWordsList::~SpokenWordsList() = default;

QString SpokenWordsList::shownText(const QString& line)
{
    QString shown = line.size() > shownLength ? line.left(shownLength) + QChar(0x2026) : line;
    // One row per line: breaks inside a text would be cut off by the row height.
    for (QChar& c : shown) {
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return shown;
}

void SpokenWordsList::addLine(const QString& line)
{
    m_lines->append(line);
    if (isVisible()) {
        widenFor(shownText(line));
        return;
    }
    // Hidden (the window in the tray, or another page showing), the line is measured a
    // little later with the others that came meanwhile, or when the list is shown.
    ++m_unmeasured;
    if (!m_measureLater.isActive())
        m_measureLater.start();
}

void SpokenWordsList::appendLine(const QString& line)
{
    addLine(line);
    if (isVisible())
        selectLast();
    else
        m_selectLastWhenShown = true;
}

void SpokenWordsList::selectLast()
{
    m_selectLastWhenShown = false;
    setCurrentIndex(m_lines->index(m_lines->rowCount() - 1));
    scrollToBottom();
}

void SpokenWordsList::measureWaitingLines()
{
    const QStringList& lines = m_lines->lines();
    for (qsizetype row = lines.size() - m_unmeasured; row < lines.size(); ++row)
        widenFor(shownText(lines.at(row)));
    m_unmeasured = 0;
    m_measureLater.stop();
}

int SpokenWordsList::count() const
{
    return m_lines->rowCount();
}

QString SpokenWordsList::line(int row) const
{
    return m_lines->at(row);
}

QString SpokenWordsList::shownLine(int row) const
{
    return m_lines->index(row).data(Qt::DisplayRole).toString();
}

int SpokenWordsList::currentRow() const
{
    if (m_selectLastWhenShown)
        return count() - 1;
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

void SpokenWordsList::widenFor(const QString& shown)
{
    // Each line is measured once, when it is added; the column is as wide as the widest.
    const int margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    const int width = fontMetrics().horizontalAdvance(shown) + margin + 1;
    if (width > contentWidth())
        setContentWidth(width);
}

void SpokenWordsList::changeEvent(QEvent* event)
{
    LineListView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // A new font measures every line once more; fonts change seldom.
        setContentWidth(0);
        for (const QString& line : m_lines->lines())
            widenFor(shownText(line));
        m_unmeasured = 0;
    }
}

void SpokenWordsList::showEvent(QShowEvent* event)
{
    measureWaitingLines();
    LineListView::showEvent(event);
    if (m_selectLastWhenShown)
        selectLast();
}

} // namespace parlavox
