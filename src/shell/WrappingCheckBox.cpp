/*
 * Draws a check box with a wrapping caption and tells the layout how high it gets at a given
 * width. Measuring and painting both start the caption at captionLeft and use kCaptionFlags, so
 * the text breaks at the same places in both. The layout asks heightForWidth, which adds the extra
 * caption lines to the one-line size of QCheckBox; paintEvent then draws indicator, caption and
 * focus frame itself.
 */
#include "shell/WrappingCheckBox.h"

#include <QFontMetrics>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>

namespace parlavox {

namespace {

constexpr int kCaptionFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic;

} // namespace

WrappingCheckBox::WrappingCheckBox(QWidget* parent) : QCheckBox(parent)
{
    // Free to be narrower than one line, and as high as the wrapped caption needs.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred, QSizePolicy::CheckBox);
    // Without this flag a layout would not ask heightForWidth, and the further lines would be cut
    // off.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int WrappingCheckBox::captionLeft() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    return style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, this) +
           style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, this);
}

int WrappingCheckBox::captionHeight(int width) const
{
    const QFontMetrics metrics = fontMetrics();
    // The height of 1 << 20 leaves the text room to wrap freely; a zero or negative width is
    // measured as 1.
    return metrics.boundingRect(QRect(0, 0, std::max(1, width), 1 << 20), kCaptionFlags, text()).height();
}

QSize WrappingCheckBox::sizeHint() const
{
    return QCheckBox::sizeHint();
}

QSize WrappingCheckBox::minimumSizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    int longestWord = 0;
    for (const QString& word : text().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        longestWord = std::max(longestWord, metrics.horizontalAdvance(word));
    }
    const QSize oneLine = QCheckBox::sizeHint();
    // What the style adds beyond indicator, spacing and text: a 120 wide hint with captionLeft 20
    // and text 96 leaves 4, so a longest word of 40 gives a minimum of 64.
    const int extra = oneLine.width() - captionLeft() - metrics.horizontalAdvance(text());
    return {std::min(oneLine.width(), captionLeft() + longestWord + std::max(0, extra)), oneLine.height()};
}

bool WrappingCheckBox::hasHeightForWidth() const
{
    return true;
}

int WrappingCheckBox::heightForWidth(int width) const
{
    // The one-line box grows by the caption's further lines.
    const int oneLineHeight = QCheckBox::sizeHint().height();
    const int lineHeight = fontMetrics().height();
    // With a one-line box of 22, a line of 16 and a caption of 48, the result is 22 + 32 = 54.
    return oneLineHeight + std::max(0, captionHeight(width - captionLeft()) - lineHeight);
}

void WrappingCheckBox::paintEvent(QPaintEvent* /*event*/)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    option.text.clear();

    // The indicator beside the first line.
    const int oneLineHeight = QCheckBox::sizeHint().height();
    QStyleOptionButton indicator = option;
    indicator.rect = QRect(0, 0, width(), std::min(height(), oneLineHeight));
    indicator.rect = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &indicator, this);
    painter.drawPrimitive(QStyle::PE_IndicatorCheckBox, indicator);

    // Centres the first line on the one-line box, level with the indicator: (22 - 16) / 2 puts it
    // 3 pixels down.
    const int top = std::max(0, (oneLineHeight - fontMetrics().height()) / 2);
    const QRect captionRect(captionLeft(), top, width() - captionLeft(), height() - top);
    painter.drawItemText(captionRect, kCaptionFlags, option.palette, isEnabled(), caption, QPalette::WindowText);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = fontMetrics().boundingRect(captionRect, kCaptionFlags, caption).adjusted(-1, 0, 1, 0);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

bool WrappingCheckBox::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

} // namespace parlavox
