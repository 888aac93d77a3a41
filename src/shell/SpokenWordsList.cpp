#include "shell/SpokenWordsList.h"

#include <QAbstractListModel>
#include <QEvent>
#include <QShowEvent>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <algorithm>
#include <deque>
#include <vector>

namespace parlavox {

namespace {

// Texts one after the other in blocks of UTF-8; a text never spans two blocks, and
// blocks are only ever appended to, so none is copied as the list grows.
class PackedTexts
{
public:
    void append(const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        if (m_blocks.empty() || m_blocks.back().size() + utf8.size() > m_blocks.back().capacity()) {
            m_blocks.emplace_back();
            m_blocks.back().reserve(std::max<qsizetype>(blockBytes, utf8.size()));
        }
        QByteArray& block = m_blocks.back();
        m_places.push_back({quint32(m_blocks.size() - 1), quint32(block.size()), quint32(utf8.size())});
        block.append(utf8);
    }
    QString at(qsizetype index) const
    {
        const Place& place = m_places[size_t(index)];
        return QString::fromUtf8(m_blocks[place.block].constData() + place.offset, place.length);
    }
    qsizetype size() const { return qsizetype(m_places.size()); }

private:
    static constexpr qsizetype blockBytes = 256 * 1024;
    struct Place
    {
        quint32 block, offset, length;
    };
    std::vector<QByteArray> m_blocks;
    std::vector<Place> m_places;
};

} // namespace

// The lines in order, packed; the view asks only for the rows it draws.
class SpokenLines : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_texts.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_texts.size())
            return {};
        if (role == Qt::DisplayRole)
            return SpokenWordsList::shownText(m_texts.at(index.row()));
        return {};
    }
    void append(const QString& line)
    {
        const int row = static_cast<int>(m_texts.size());
        beginInsertRows({}, row, row);
        if (line.size() <= SpokenWordsList::shownLength) {
            m_texts.append(line);
        } else {
            // What the list shows (the breaks it turns into blanks kept as they were), then the whole.
            m_texts.append(line.left(SpokenWordsList::shownLength + 1));
            keepWhole(row, line);
        }
        endInsertRows();
    }
    // The line as it was added when that is kept, else as kept for the list.
    QString at(int row) const
    {
        if (const QByteArray* whole = wholeText(row))
            return QString::fromUtf8(*whole);
        return m_texts.at(row);
    }
    bool keptWhole(int row) const
    {
        return m_texts.at(row).size() <= SpokenWordsList::shownLength || wholeText(row) != nullptr;
    }
    // The text of each line as the list shows it is made from this.
    QString shownSource(int row) const { return m_texts.at(row); }

private:
    void keepWhole(int row, const QString& line)
    {
        QByteArray utf8 = line.toUtf8();
        if (utf8.size() > SpokenWordsList::fullTextBudget)
            return;
        // The conversion leaves room for three bytes a character.
        utf8.squeeze();
        m_wholeBytes += utf8.size();
        m_whole.push_back({row, std::move(utf8)});
        while (m_wholeBytes > SpokenWordsList::fullTextBudget) {
            m_wholeBytes -= m_whole.front().second.size();
            m_whole.pop_front();
        }
    }
    const QByteArray* wholeText(int row) const
    {
        const auto found = std::lower_bound(m_whole.begin(), m_whole.end(), row,
                                            [](const auto& kept, int wanted) { return kept.first < wanted; });
        return found != m_whole.end() && found->first == row ? &found->second : nullptr;
    }

    PackedTexts m_texts;
    std::deque<std::pair<int, QByteArray>> m_whole; // by row
    qsizetype m_wholeBytes = 0;
};

SpokenWordsList::SpokenWordsList(QWidget* parent) : LineListView(parent), m_lines(new SpokenLines(this))
{
    setModel(m_lines);
    m_measureLater.setSingleShot(true);
    m_measureLater.setInterval(1000);
    connect(&m_measureLater, &QTimer::timeout, this, &SpokenWordsList::measureWaitingLines);
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit lineDoubleClicked(line(index.row()));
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
    const int rows = m_lines->rowCount();
    for (int row = rows - int(m_unmeasured); row < rows; ++row)
        widenFor(shownText(m_lines->shownSource(row)));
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

bool SpokenWordsList::keptWhole(int row) const
{
    return m_lines->keptWhole(row);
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
        for (int row = 0; row < m_lines->rowCount(); ++row)
            widenFor(shownText(m_lines->shownSource(row)));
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
