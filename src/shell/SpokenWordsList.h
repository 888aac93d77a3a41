#pragma once

#include "platform/LineListView.h"

#include <QTimer>

namespace parlavox {

class SpokenLines;

// The "Spoken words" list: one line per spoken text, kept for the life of the
// process. Adding a line costs the same whether it is the tenth or the
// hundred-thousandth: rows are all one height, each line is measured once, and
// the view takes a new row without laying out the others again. While the list
// is hidden, a new line is measured a second later with the others that came
// meanwhile, and the last line is selected when the list is shown. A long line is shown
// shortened so that it costs no more to draw than any other.
//
// Lines are kept packed as UTF-8, one after the other, a few bytes apiece beside
// their text. A long line keeps what the list shows of it; its full text is kept
// too while the full texts of the latest long lines stay within fullTextBudget
// bytes (the conversation log keeps every text whole).
class SpokenWordsList : public LineListView
{
    Q_OBJECT
public:
    // How many characters of a line the list shows; a longer line ends in "…".
    static constexpr qsizetype shownLength = 400;
    // Bytes (UTF-8) for the full texts of long lines; older ones give way to newer ones.
    static constexpr qsizetype fullTextBudget = 4 * 1024 * 1024;

    explicit SpokenWordsList(QWidget* parent = nullptr);
    ~SpokenWordsList() override;

    // Adds the line at the end.
    void addLine(const QString& line);
    // Adds the line at the end, selects it and scrolls it into view.
    void appendLine(const QString& line);
    int count() const;
    // Line `row` as it was added, or, for a long line whose full text gave way to later
    // ones, as it is shown.
    QString line(int row) const;
    // Whether line `row` is kept as it was added.
    bool keptWhole(int row) const;
    // Line `row` as the list shows it: line breaks as blanks, shortened when long.
    QString shownLine(int row) const;
    int currentRow() const;

    // The text shown for `line`.
    static QString shownText(const QString& line);

signals:
    // A line was double-clicked; `line` is its text as line() gives it.
    void lineDoubleClicked(const QString& line);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void widenFor(const QString& shown);
    void measureWaitingLines();
    void selectLast();

    SpokenLines* m_lines;
    QTimer m_measureLater;
    qsizetype m_unmeasured = 0;      // lines at the end not measured yet
    bool m_selectLastWhenShown = false;
};

} // namespace parlavox
