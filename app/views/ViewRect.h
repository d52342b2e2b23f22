// Rectangles as the views lay them out: (left, top, right, bottom) with the
// right column and bottom row outside, and the conversion of computed
// positions to pixels, clamped so that a wild value never overflows an int.
#pragma once
#include <QPoint>
#include <QRect>
#include <cmath>

struct ViewRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(QPoint p) const { return p.x() >= left && p.x() < right && p.y() >= top && p.y() < bottom; }
    QRect ToQRect() const { return QRect(left, top, right - left, bottom - top); }
    bool operator==(const ViewRect&) const = default;
};

inline ViewRect MakeViewRect(int l, int t, int r, int b) { return ViewRect{l, t, r, b}; }

// How far the data drawn over a curve window's plot may reach past its edges:
// the marker on the last point (4 pixels and its smoothed edge). A plot's
// repaint covers that much around it, and no data is drawn farther out, so
// that nothing drawn is left behind when the data change.
constexpr int kPlotDataReach = 6;
inline ViewRect PlotDataRect(const ViewRect& plot)
{
    return {plot.left - kPlotDataReach, plot.top - kPlotDataReach, plot.right + kPlotDataReach,
            plot.bottom + kPlotDataReach};
}

// Far outside any screen, yet far from the int limits.
constexpr double kPixelLimit = 1 << 24;

// A computed position truncated toward zero; NaN counts as 0 and values
// beyond the limit stop at it, so a huge sample still lands off the plot.
inline int ToPixel(double value)
{
    if (std::isnan(value))
        return 0;
    if (value > kPixelLimit)
        return static_cast<int>(kPixelLimit);
    if (value < -kPixelLimit)
        return static_cast<int>(-kPixelLimit);
    return static_cast<int>(value);
}
