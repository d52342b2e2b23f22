// The curve drawer: series, ranges, labels and the plot's geometry.
#include "DrawCurve.h"
#include <QPainter>
#include <algorithm>
#include "UITool.h"

namespace {
constexpr COLORREF kGridColor = 0xAEAEAE;
constexpr COLORREF kCurveColor = 0xFF5705;
constexpr COLORREF kMarkerColor = 0xFA8C64;
}  // namespace

// An empty or reversed range is ignored and the old one stays, so the width Layout divides by is
// above zero.
void CDrawCurve::SetXRange(double min, double max)
{
    if (min < max) {
        xMin_ = min;
        xMax_ = max;
    }
}

void CDrawCurve::SetYRange(double min, double max)
{
    if (min < max) {
        yMin_ = min;
        yMax_ = max;
    }
}

void CDrawCurve::SetYSteps(int steps)
{
    if (steps > 0)
        ySteps_ = steps;
}

void CDrawCurve::SetXLabel(int step, const QString* text)
{
    if (text)
        xLabels_[step] = *text;
}

void CDrawCurve::SetYLabel(int step, const QString* text)
{
    if (text)
        yLabels_[step] = *text;
}

QString CDrawCurve::GetXLabel(int step) const
{
    const auto it = xLabels_.find(step);
    return it == xLabels_.end() ? QString() : it->second;
}

QString CDrawCurve::GetYLabel(int step) const
{
    const auto it = yLabels_.find(step);
    return it == yLabels_.end() ? QString() : it->second;
}

void CDrawCurve::SetUnit(const QString* text)
{
    if (text)
        unit_ = *text;
}

// A point with an x already stored goes in behind the others of that x. The search relies on
// points_ being in x order.
void CDrawCurve::AddPoint(int x, int y)
{
    CScopedLock guard(&lock_);
    const auto at = std::upper_bound(points_.begin(), points_.end(), x,
                                     [](int value, const CurvePoint& p) { return value < p.x; });
    points_.insert(at, CurvePoint{x, y});
}

// The caller must append in ascending x: nothing is sorted here, and Layout stops at the first
// point beyond its window.
void CDrawCurve::AppendPoint(const CurvePoint& point)
{
    CScopedLock guard(&lock_);
    points_.push_back(point);
}

void CDrawCurve::RemoveAllPoints()
{
    CScopedLock guard(&lock_);
    points_.clear();
}

void CDrawCurve::RemovePointsAfter(int x)
{
    CScopedLock guard(&lock_);
    std::erase_if(points_, [x](const CurvePoint& p) { return p.x > x; });
}

// The clamp comes before the cast because converting a double outside the int32_t range is
// undefined. Scaling back does not restore the old values: 7 times 0.5 is stored as 3, and 3 times
// 2 gives 6.
void CDrawCurve::ScaleY(double factor)
{
    CScopedLock guard(&lock_);
    for (CurvePoint& p : points_)
        p.y = static_cast<int32_t>(std::clamp(p.y * factor, double(INT32_MIN), double(INT32_MAX)));
}

std::vector<CurvePoint> CDrawCurve::GetPoints()
{
    CScopedLock guard(&lock_);
    return points_;
}

void CDrawCurve::SetTipText(const QString* text)
{
    if (text)
        tipText_ = *text;
}

// The tip's box is 90 x 16, centred on x with its bottom at y. The box it replaces is returned, so
// the caller still knows where the tip stood.
ViewRect CDrawCurve::SetTipAnchor(int x, int y)
{
    const ViewRect previous = tipRect_;
    tipRect_ = MakeViewRect(x - 45, y - 16, x + 45, y);
    return previous;
}

QPointF CDrawCurve::PointToValue(QPoint pixel) const
{
    if (plotRect_.IsEmpty() || !plotRect_.Contains(pixel))
        return QPointF(0, 0);
    return QPointF(xMin_ + (pixel.x() - plotRect_.left) * (xMax_ - xMin_) / plotRect_.Width(),
                   yMin_ + (plotRect_.bottom - pixel.y()) * (yMax_ - yMin_) / plotRect_.Height());
}

CurveGeometry CDrawCurve::Layout(const ViewRect& plot, int from, int to)
{
    CurveGeometry g;
    g.plot = plot;
    const int width = plot.Width(), height = plot.Height();
    if (width <= 0 || height <= 0)
        return g;   // no pixel to map onto
    const double stepHeight = double(height) / ySteps_;
    // The top edge gets no line: a height of 100 with 5 steps puts lines at 0, 20, 40, 60 and 80
    // above the bottom. Label i takes the band above line i.
    for (int i = 0; i < ySteps_; ++i) {
        const int y = ToPixel(plot.bottom - i * stepHeight);
        g.gridYs.push_back(y);
        g.yLabels.push_back({MakeViewRect(plot.left - 42, ToPixel(y - stepHeight), plot.left - 2, y), GetYLabel(i)});
    }
    if (!unit_.isEmpty())
        g.unitRect = MakeViewRect(plot.left - 40, plot.top - 8, plot.left, ToPixel(plot.top + stepHeight));
    // Kept for GetUnitRect, which therefore answers for the last plot that had an area; without a
    // unit it becomes empty.
    unitRect_ = g.unitRect;

    const int fromX = from == -1 ? ToPixel(xMin_) : from;
    const int toX = to == -1 ? ToPixel(xMax_) : to;
    const double xPerPixel = (xMax_ - xMin_) / width, yPerPixel = (yMax_ - yMin_) / height;
    CScopedLock guard(&lock_);
    // Points outside the window are left out and nothing is interpolated at its edges, so the
    // curve starts at the first point inside. y is not limited: with 0..100 over 200 pixels, 30
    // lies 60 above the bottom and 110 lies 20 above the top.
    for (const CurvePoint& p : points_) {
        if (p.x < fromX)
            continue;
        if (p.x > toX)
            break;
        g.line.emplace_back(ToPixel(plot.left + (p.x - xMin_) / xPerPixel),
                            ToPixel(plot.bottom - (p.y - yMin_) / yPerPixel));
    }
    // Marks the last point inside the window, which need not be the last one stored.
    if (!g.line.empty()) {
        const QPoint last = g.line.back();
        g.hasMarker = true;
        g.marker = MakeViewRect(last.x() - 4, last.y() - 4, last.x() + 4, last.y() + 4);
    }
    return g;
}

void CDrawCurve::Draw(QPainter* dc, const ViewRect& plot, int from, int to)
{
    if (!dc)
        return;
    const CurveGeometry g = Layout(plot, from, to);
    // ySteps_ is at least 1, so a missing grid means that the plot has no area.
    if (g.gridYs.empty())
        return;
    dc->save();
    const QColor grid = ToQColor(kGridColor);
    // One pixel taller than the plot, so the axis meets the lowest grid line, which is drawn at
    // plot.bottom itself.
    dc->fillRect(QRect(plot.left, plot.top, 1, plot.Height() + 1), grid);   // the y axis
    for (int y : g.gridYs)
        dc->fillRect(QRect(plot.left, y, plot.Width(), 1), grid);
    dc->setFont(CreateUIFont(12, 700));
    dc->setPen(Qt::black);
    for (const CurveLabel& label : g.yLabels)
        dc->drawText(label.rect.ToQRect(), Qt::TextSingleLine | Qt::AlignBottom | Qt::AlignRight, label.text);
    if (!g.unitRect.IsEmpty())
        dc->drawText(g.unitRect.ToQRect(), Qt::AlignTop | Qt::AlignRight, unit_);
    const QPen curvePen(ToQColor(kCurveColor), 1);
    dc->setPen(curvePen);
    // A value beyond the range runs out of the plot only as far as a repaint of it reaches.
    dc->setClipRect(PlotDataRect(plot).ToQRect(), Qt::IntersectClip);
    dc->setRenderHint(QPainter::Antialiasing, true);
    // A single point makes no line and shows only as the marker.
    if (g.line.size() > 1)
        dc->drawPolyline(g.line.data(), static_cast<int>(g.line.size()));
    if (g.hasMarker)
        FillRoundRect(dc, g.marker.left, g.marker.top, g.marker.right, g.marker.bottom, 6, 6, kMarkerColor);
    dc->restore();
}
