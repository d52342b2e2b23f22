// The colour-cell bar: cells kept in start order and their fill rectangles.
#include "DrawColorCell.h"
#include <QPainter>
#include <algorithm>
#include "UITool.h"

void CDrawColorCell::SetRange(double min, double max)
{
    CScopedLock guard(&lock_);
    if (max > min) {
        min_ = min;
        max_ = max;
    }
}

// A cell whose start equals that of stored ones goes in behind them, so the later one is painted
// later. The binary search needs cells_ to be in start order already.
void CDrawColorCell::AddCell(const ColorCell& cell)
{
    CScopedLock guard(&lock_);
    const auto at = std::upper_bound(cells_.begin(), cells_.end(), cell.start,
                                     [](int start, const ColorCell& c) { return start < c.start; });
    cells_.insert(at, cell);
}

// Skips the search AddCell does, so the caller must append in start order: Layout stops at the
// first cell that starts beyond the window and would miss earlier ones stored behind it.
void CDrawColorCell::AppendCell(const ColorCell& cell)
{
    CScopedLock guard(&lock_);
    cells_.push_back(cell);
}

void CDrawColorCell::RemoveAll()
{
    CScopedLock guard(&lock_);
    cells_.clear();
}

// A cell that reaches past t goes as a whole and is not cut: with t = 100, 90..110 is removed and
// 90..100 stays.
void CDrawColorCell::RemoveCellsEndingAfter(int t)
{
    CScopedLock guard(&lock_);
    std::erase_if(cells_, [t](const ColorCell& c) { return c.end > t; });
}

void CDrawColorCell::RemoveCellsStartingBefore(int t)
{
    CScopedLock guard(&lock_);
    std::erase_if(cells_, [t](const ColorCell& c) { return c.start < t; });
}

bool CDrawColorCell::IsEmpty()
{
    CScopedLock guard(&lock_);
    return cells_.empty();
}

std::vector<ColorCell> CDrawColorCell::GetCells()
{
    CScopedLock guard(&lock_);
    return cells_;
}

void CDrawColorCell::SetTitle(const QString* title)
{
    CScopedLock guard(&lock_);
    if (title)
        title_ = *title;
}

QString CDrawColorCell::GetTitle()
{
    CScopedLock guard(&lock_);
    return title_;
}

void CDrawColorCell::SetTopColor(COLORREF color)
{
    CScopedLock guard(&lock_);
    hasTopColor_ = true;
    topColor_ = color;
}

ColorCellGeometry CDrawColorCell::Layout(int left, int top, int right, int bottom, int from, int to)
{
    ColorCellGeometry g;
    CScopedLock guard(&lock_);
    // Set before the check for cells, so a bar without cells still shows its title.
    if (!title_.isEmpty())
        g.titleRect = MakeViewRect(left - 102, top - 3, left - 2, bottom + 3);
    if (cells_.empty() || max_ <= min_ || right <= left || bottom <= top)
        return g;
    const double secondsPerPixel = (max_ - min_) / (right - left);
    const double fromV = from == -1 ? ToPixel(min_) : from;
    const double toV = to == -1 ? ToPixel(max_) : to;
    for (const ColorCell& cell : cells_) {
        if (cell.end < fromV)
            continue;
        if (cell.start > toV)
            break;
        const double partStart = std::max<double>(cell.start, fromV);
        const double partEnd = std::min<double>(cell.end, toV);
        // A cell shorter than a pixel that crosses no pixel boundary still
        // takes the pixel it lies in: no recording vanishes from the day.
        const int x1 = std::clamp(ToPixel(left + (partStart - min_) / secondsPerPixel), left, right - 1);
        // x1 stops at right - 1 so that x1 + 1 never exceeds right, since clamp needs its bounds
        // in order. At 864 seconds a pixel, a cell of 1000..1010 covers about 0.01 pixel and is
        // widened to one.
        const int x2 = std::clamp(ToPixel(left + (partEnd - min_) / secondsPerPixel), x1 + 1, right);
        g.fills.push_back({MakeViewRect(x1, top, x2, bottom), cell.color});
    }
    // Fills are painted in list order, so moving this colour to the end puts it on top; the stable
    // form keeps the start order within both groups.
    if (hasTopColor_)
        std::stable_partition(g.fills.begin(), g.fills.end(),
                              [this](const ColorCellFill& f) { return f.color != topColor_; });
    return g;
}

void CDrawColorCell::Draw(QPainter* dc, int left, int top, int right, int bottom, int from, int to)
{
    if (!dc)
        return;
    // Both calls take the lock themselves and return copies, so it is not held while painting.
    const ColorCellGeometry g = Layout(left, top, right, bottom, from, to);
    const QString title = GetTitle();
    dc->save();
    if (!g.titleRect.IsEmpty()) {
        dc->setFont(CreateUIFont(12, 700));
        dc->setPen(Qt::black);
        dc->drawText(g.titleRect.ToQRect(), Qt::TextSingleLine | Qt::AlignVCenter | Qt::AlignRight, title);
    }
    for (const ColorCellFill& fill : g.fills)
        FillSolidRect(dc, fill.rect.ToQRect(), fill.color);
    dc->restore();
}
