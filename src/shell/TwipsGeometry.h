#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QFont;

namespace parlavox {

// Converts the window's designed measures (twips, 1440 to the inch, laid out for
// 8 pt MS Sans Serif) to pixels and back. Two kinds of conversion exist:
// layout measures (sizes and places of controls) are multiplied by one uniform
// scale factor so that today's larger default fonts fit and all proportions
// stay; screen coordinates (the stored window position) are not scaled.
class TwipsGeometry
{
public:
    static constexpr int TwipsPerInch = 1440;

    // The designed window: outer size, the page menu, the option pages and the
    // wide Disclaimer page, all in twips relative to the window's client area.
    static constexpr int WindowWidth = 5829;
    static constexpr int WindowHeight = 4200;
    static constexpr QRect PageMenuRect{120, 120, 1575, 3375};
    static constexpr QPoint PagePosition{1800, 120};
    static constexpr QSize PageSize{3855, 3375};
    static constexpr QPoint DisclaimerPosition{120, 120};
    static constexpr QSize DisclaimerSize{5535, 3375};
    // The part of the designed outer size taken by the borders and the caption
    // bar, chosen so the client area keeps the page menu's 120-twip margin on all
    // sides; the window manager adds its own frame around the client area.
    static constexpr QSize WindowFrame{54, 585};
    static constexpr QSize StatusWindowSize{4815, 1095};

    // Reference font metrics of 8 pt MS Sans Serif at 96 dots per inch: line
    // height and average character width (the dialog base units).
    static constexpr double ReferenceLineHeight = 13.0;
    static constexpr double ReferenceCharWidth = 6.0;
    static constexpr double ReferenceDotsPerInch = 96.0;

    TwipsGeometry(double dotsPerInch, double scale);

    // The primary screen's logical resolution and the factor for the font.
    static TwipsGeometry forScreen(const QFont& font);
    // How much larger than the reference font the given font is at that
    // resolution (never below 1).
    static double scaleForFont(const QFont& font, double dotsPerInch);

    double dotsPerInch() const { return m_dotsPerInch; }
    double scale() const { return m_scale; }

    int toPixels(int twips) const;
    QPoint toPixels(const QPoint& twips) const;
    QSize toPixels(const QSize& twips) const;
    QRect toPixels(const QRect& twips) const;

    int toTwips(int pixels) const;
    QPoint toTwips(const QPoint& pixels) const;
    QSize toTwips(const QSize& pixels) const;
    QRect toTwips(const QRect& pixels) const;

    // Unscaled conversions for screen coordinates such as the window position.
    int screenToPixels(int twips) const;
    int screenToTwips(int pixels) const;
    QPoint screenToPixels(const QPoint& twips) const;
    QPoint screenToTwips(const QPoint& pixels) const;

    // The client-area size in pixels of a window designed with this outer size.
    QSize windowClientPixels(int widthTwips, int heightTwips) const;

private:
    double m_dotsPerInch;
    double m_scale;
};

} // namespace parlavox
