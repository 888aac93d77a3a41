#pragma once

#include <QCheckBox>

namespace parlavox {

// A check box whose caption wraps onto further lines when the layout gives it
// less width than one line needs, as a word-wrapping label does; the indicator
// stays beside the first line and a click on any line toggles it.
class WrappingCheckBox : public QCheckBox
{
    Q_OBJECT

public:
    explicit WrappingCheckBox(QWidget* parent = nullptr);

    // The one-line size, as a plain check box.
    QSize sizeHint() const override;
    // As wide as the indicator and the longest word, one line high.
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    // Where the caption starts: the indicator and its spacing.
    int captionLeft() const;
    // The caption's height when laid out in the given width.
    int captionHeight(int width) const;
};

} // namespace parlavox
