/*
 * Converts between twips and pixels with two values fixed at construction, the resolution and the
 * scale. The int overloads do the rounding, and the point, size and rectangle overloads call them
 * for each part. The screen functions leave the scale out, so a value must go back through the
 * same family it came from.
 */
#include "shell/TwipsGeometry.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace parlavox {

// Zero, negative and NaN arguments fall back to 96 and 1.0, so the divisions in toTwips never meet
// a zero.
TwipsGeometry::TwipsGeometry(double dotsPerInch, double scale)
    : m_dotsPerInch(dotsPerInch > 0 ? dotsPerInch : ReferenceDotsPerInch), m_scale(scale > 0 ? scale : 1.0)
{}

TwipsGeometry TwipsGeometry::forScreen(const QFont& font)
{
    double dpi = ReferenceDotsPerInch;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        dpi = screen->logicalDotsPerInch();
    }
    return TwipsGeometry(dpi, scaleForFont(font, dpi));
}

double TwipsGeometry::scaleForFont(const QFont& font, double dotsPerInch)
{
    // Metrics of the font as it renders on the screen; the reference metrics
    // grow with the resolution the same way.
    const QFontMetricsF metrics(font);
    const double resolution = dotsPerInch / ReferenceDotsPerInch;
    const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    const double charWidth = metrics.horizontalAdvance(alphabet) / alphabet.size();
    const double byHeight = metrics.height() / (ReferenceLineHeight * resolution);
    const double byWidth = charWidth / (ReferenceCharWidth * resolution);
    // At 96 dpi a line height of 16 and a mean width of 6.6 give 16/13 = 1.23 and 1.1; the larger
    // wins, so that text fits both ways.
    return std::max({1.0, byHeight, byWidth});
}

int TwipsGeometry::toPixels(int twips) const
{
    // At 96 dpi and scale 1 a pixel is 15 twips: 5829 gives 388.6, rounded to 389, and
    // toTwips(389) gives 5835, so a round trip can shift a value.
    return static_cast<int>(std::lround(twips * m_dotsPerInch * m_scale / TwipsPerInch));
}

QPoint TwipsGeometry::toPixels(const QPoint& twips) const
{
    return {toPixels(twips.x()), toPixels(twips.y())};
}

QSize TwipsGeometry::toPixels(const QSize& twips) const
{
    return {toPixels(twips.width()), toPixels(twips.height())};
}

QRect TwipsGeometry::toPixels(const QRect& twips) const
{
    return {toPixels(twips.topLeft()), toPixels(twips.size())};
}

int TwipsGeometry::toTwips(int pixels) const
{
    return static_cast<int>(std::lround(pixels * TwipsPerInch / (m_dotsPerInch * m_scale)));
}

QPoint TwipsGeometry::toTwips(const QPoint& pixels) const
{
    return {toTwips(pixels.x()), toTwips(pixels.y())};
}

QSize TwipsGeometry::toTwips(const QSize& pixels) const
{
    return {toTwips(pixels.width()), toTwips(pixels.height())};
}

QRect TwipsGeometry::toTwips(const QRect& pixels) const
{
    return {toTwips(pixels.topLeft()), toTwips(pixels.size())};
}

int TwipsGeometry::screenToPixels(int twips) const
{
    return static_cast<int>(std::lround(twips * m_dotsPerInch / TwipsPerInch));
}

int TwipsGeometry::screenToTwips(int pixels) const
{
    return static_cast<int>(std::lround(pixels * TwipsPerInch / m_dotsPerInch));
}

QPoint TwipsGeometry::screenToPixels(const QPoint& twips) const
{
    return {screenToPixels(twips.x()), screenToPixels(twips.y())};
}

QPoint TwipsGeometry::screenToTwips(const QPoint& pixels) const
{
    return {screenToTwips(pixels.x()), screenToTwips(pixels.y())};
}

QSize TwipsGeometry::windowClientPixels(int widthTwips, int heightTwips) const
{
    // 5829 by 4200 less the frame is 5775 by 3615, or 385 by 241 pixels at 96 dpi and scale 1.
    return toPixels(QSize(widthTwips - WindowFrame.width(), heightTwips - WindowFrame.height()));
}

} // namespace parlavox
