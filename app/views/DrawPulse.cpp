// The pulse row: samples and the square wave's geometry.
#include "DrawPulse.h"
#include <QPainter>
#include <algorithm>
#include "TextEncoding.h"
#include "UITool.h"

namespace {
constexpr COLORREF kLineColor = 0xAEAEAE;
constexpr COLORREF kPulseColor = 0xFF5705;
constexpr COLORREF kMarkerColor = 0xFA8C64;
}  // namespace

void CDrawPulse::SetRange(uint32_t min, uint32_t max)
{
    if (min < max) {
        min_ = min;
        max_ = max;
    }
}

// Tests each sample, so it needs no time order; a sample at t itself stays.
void CDrawPulse::RemoveAfter(uint32_t t)
{
    std::erase_if(samples_, [t](const PulseSample& s) { return s.time > t; });
}

void CDrawPulse::SetTitle(const QString* title)
{
    if (title)
        title_ = *title;
}

void CDrawPulse::SetTitleA(const char* title, size_t maxBytes)
{
    if (title)
        title_ = AnsiToWide(title, maxBytes);
}

// Samples must have been added in ascending time, as AddSample only appends and the loop ends at
// the first one past the window. The middle line and title are set before the check for samples,
// so an idle input still shows both.
PulseGeometry CDrawPulse::Layout(const ViewRect& row, int from, int to) const
{
    PulseGeometry g;
    if (max_ <= min_ || row.IsEmpty())
        return g;
    g.mid = (row.top + row.bottom) / 2;
    if (!title_.isEmpty())
        g.titleRect = MakeViewRect(row.left - 46, row.top, row.left - 2, row.bottom);
    if (samples_.empty())
        return g;
    const double secondsPerPixel = double(max_ - min_) / row.Width();
    // The wave stays clear of the row's edges: a height of 30 gives 9 pixels up and down from the
    // middle.
    const int amplitude = static_cast<int>(0.33 * row.Height());
    const uint32_t fromT = from == -1 ? min_ : static_cast<uint32_t>(from);
    const uint32_t toT = to == -1 ? max_ : static_cast<uint32_t>(to);
    bool first = true;
    int previousY = 0;
    for (const PulseSample& s : samples_) {
        if (s.time < fromT)
            continue;
        if (s.time > toT)
            break;
        // The time is made a double before min_ is taken off, as an unsigned difference would wrap
        // for a sample earlier than min_.
        const int x = ToPixel(row.left + (double(s.time) - min_) / secondsPerPixel);
        const int y = (s.level & 0xFF) ? g.mid - amplitude : g.mid + amplitude;
        // The first sample's level is drawn back to the row's left edge, so the wave has no gap
        // there.
        if (first) {
            g.line.emplace_back(row.left, y);
        } else if (y != previousY) {
            // The stretch leading up to a sample carries that sample's level: low at x 10 and then
            // high at x 20 gives (10, low), (10, high), (20, high).
            g.line.emplace_back(g.line.back().x(), y);   // the step at the previous sample
        }
        g.line.emplace_back(x, y);
        previousY = y;
        first = false;
    }
    if (!first) {
        const QPoint last = g.line.back();
        g.hasMarker = true;
        g.marker = MakeViewRect(last.x() - 4, last.y() - 4, last.x() + 4, last.y() + 4);
    }
    return g;
}

void CDrawPulse::Draw(QPainter* dc, const ViewRect& row, int from, int to) const
{
    if (!dc)
        return;
    const PulseGeometry g = Layout(row, from, to);
    // Repeats the test in Layout, which then leaves mid at 0; without it the dotted line would be
    // drawn at y 0.
    if (max_ <= min_ || row.IsEmpty())
        return;
    dc->save();
    QPen dotted(ToQColor(kLineColor), 1, Qt::DotLine);
    dc->setPen(dotted);
    dc->drawLine(row.left, g.mid, row.right, g.mid);
    if (!g.titleRect.IsEmpty()) {
        dc->setFont(CreateUIFont(12, 700));
        dc->setPen(Qt::black);
        // A name wider than the box ends in an ellipsis instead of losing its start.
        const QString shown = dc->fontMetrics().elidedText(title_, Qt::ElideRight, g.titleRect.Width());
        dc->drawText(g.titleRect.ToQRect(), Qt::TextSingleLine | Qt::AlignVCenter | Qt::AlignRight, shown);
    }
    dc->setPen(QPen(ToQColor(kPulseColor), 1));
    if (g.line.size() > 1)
        dc->drawPolyline(g.line.data(), static_cast<int>(g.line.size()));
    if (g.hasMarker)
        FillRoundRect(dc, g.marker.left, g.marker.top, g.marker.right, g.marker.bottom, 6, 6, kMarkerColor);
    dc->restore();
}
