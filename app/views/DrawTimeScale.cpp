// The day's time axis: zoom levels, scrolling within the day, the cursor and
// the ruler's ticks and labels.
#include "DrawTimeScale.h"
#include <QPainter>
#include <algorithm>
#include <cmath>
#include "UITool.h"

namespace {

constexpr double kDay = CDrawTimeScale::kDaySeconds;
constexpr double kEpsilon = 0.000001;
constexpr COLORREF kRulerColor = 0x7B7B7B;

// Seconds as an unsigned count, clamped so the conversion is always defined.
unsigned ToSeconds(double value)
{
    // Written as a negation so that NaN, which fails every comparison, also gives 0.
    if (!(value > 0))
        return 0;
    if (value >= 4294967295.0)
        return 4294967295u;
    return static_cast<unsigned>(value);
}

}  // namespace

// Levels run from the narrowest to the widest span, in seconds, followed by the labelled divisions
// and the parts of each division. For 3H, 10800 / 9 puts a label every 1200 seconds and 10 parts
// put a tick every 120. LevelForSpan repeats these spans, so both must change together.
CDrawTimeScale::CDrawTimeScale()
    : levels_{{300, 5, 6, QStringLiteral("5M")},     {600, 10, 6, QStringLiteral("10M")},
              {1800, 10, 6, QStringLiteral("30M")},  {3600, 10, 6, QStringLiteral("1H")},
              {10800, 9, 10, QStringLiteral("3H")},  {21600, 6, 6, QStringLiteral("6H")},
              {43200, 12, 6, QStringLiteral("12H")}, {86400, 12, 2, QStringLiteral("24H")}}
{
}

void CDrawTimeScale::ZoomIn()
{
    if (level_ > 0) {
        --level_;
        Recentre();
    }
}

void CDrawTimeScale::ZoomOut()
{
    if (level_ < kLevelCount - 1) {
        ++level_;
        Recentre();
    }
}

// Keeps the time under x in place. Zooming in from 0..21600 at a quarter of the width holds 5400
// and gives 2700..13500. Before Layout has set area_ there is no pixel to hold, so the plain zoom
// is used.
void CDrawTimeScale::ZoomAt(bool in, int x)
{
    if (area_.IsEmpty()) {
        in ? ZoomIn() : ZoomOut();
        return;
    }
    const int level = level_ + (in ? -1 : 1);
    if (level < 0 || level >= kLevelCount)
        return;
    const double fraction = std::clamp(double(x - area_.left) / area_.Width(), 0.0, 1.0);
    const double anchor = start_ + fraction * (end_ - start_);
    const double span = levels_[level].span;
    level_ = level;
    // Near the ends of the day the window is pushed back inside, and the time under x then moves.
    start_ = std::clamp(anchor - fraction * span, 0.0, kDay - span);
    end_ = start_ + span;
}

// Runs after level_ has changed but while start_ and end_ still hold the old window, which decides
// whether the cursor was visible. A visible cursor becomes the centre, otherwise the old middle
// does. At the 6H level a cursor at 82800 would give 72000..93600, which is moved back to
// 64800..86400.
void CDrawTimeScale::Recentre()
{
    if (level_ == kLevelCount - 1) {
        start_ = 0;
        end_ = kDay;
        return;
    }
    const double half = levels_[level_].span / 2.0;
    double centre = (start_ + end_) / 2;
    const bool cursorVisible = start_ <= cursor_ && cursor_ <= end_;
    if (cursorVisible)
        centre = cursor_ < half ? half : cursor_;
    start_ = centre - half;
    end_ = centre + half;
    if (end_ > kDay) {
        start_ = kDay - 2 * half;
        end_ = kDay;
    } else if (start_ < 0) {
        start_ = 0;
        end_ = 2 * half;
    }
}

// Moves the window without changing its width: at either end of the day it stops flush with the
// limit.
void CDrawTimeScale::Shift(int delta)
{
    const double width = end_ - start_;
    double newStart = start_ + delta, newEnd = end_ + delta;
    if (newStart < kEpsilon) {
        newStart = 0;
        newEnd = width;
    } else if (newEnd > kDay) {
        newStart = kDay - width;
        newEnd = kDay;
    }
    if (std::fabs(newStart - start_) <= kEpsilon && std::fabs(newEnd - end_) <= kEpsilon)
        return;
    start_ = newStart;
    end_ = newEnd;
}

void CDrawTimeScale::SetCursorFromX(QPoint point) { cursor_ = ToPixel(XToTime(point.x())); }

// x is not limited to the ruler, so a pixel left of it gives a time before start_.
double CDrawTimeScale::XToTime(int x) const
{
    if (area_.IsEmpty())
        return 0.0;
    return start_ + (x - area_.left) * (end_ - start_) / area_.Width();
}

int CDrawTimeScale::TimeToX(double second) const
{
    return ToPixel(area_.left + area_.Width() * (second - start_) / (end_ - start_));
}

int CDrawTimeScale::CursorX() const
{
    if (end_ < start_ || area_.IsEmpty())
        return 0;
    return TimeToX(cursor_);
}

// Rounds to the nearest second first and then drops the seconds: 3599.6 reads 01:00 rather than
// 00:59.
QString CDrawTimeScale::FormatHourMinute(double seconds)
{
    const unsigned s = ToSeconds(seconds + 0.5);
    return QString::asprintf("%02u:%02u", s / 3600, s % 3600 / 60);
}

QString CDrawTimeScale::FormatTime(unsigned seconds)
{
    return QString::asprintf("%02u:%02u:%02u", seconds / 3600, seconds % 3600 / 60, seconds % 60);
}

void CDrawTimeScale::ScrollLater()
{
    if (level_ != kLevelCount - 1)
        Shift(static_cast<int>((end_ - start_) * 0.1));
}

void CDrawTimeScale::ScrollEarlier()
{
    if (level_ != kLevelCount - 1)
        Shift(-static_cast<int>((end_ - start_) * 0.1));
}

// Makes the window end at t while keeping its width: 0..3600 with t = 7200 becomes 3600..7200. A t
// smaller than the width leaves the window at the start of the day.
void CDrawTimeScale::ScrollToEnd(int t) { Shift(static_cast<int>(t - end_)); }

// Finds the narrowest level whose span holds the width. 4000 exceeds the limit 3600 and gives
// level 4 (3H), while exactly 3600 gives level 3 (1H).
int CDrawTimeScale::LevelForSpan(double width)
{
    static const int kLimits[] = {43200, 21600, 10800, 3600, 1800, 600, 300};
    int level = kLevelCount - 1;
    for (int limit : kLimits) {
        if (width > limit)
            return level;
        --level;
    }
    return 0;
}

// The level's span may be wider than the window set here, so code that maps pixels has to use end_
// - start_ and not the span.
void CDrawTimeScale::SetRange(double start, double end)
{
    if (!(start >= 0 && end <= kDay && start < end))
        return;
    start_ = start;
    end_ = end;
    level_ = LevelForSpan(end - start);
}

int CDrawTimeScale::GetTickInterval() const
{
    if (level_ < 0 || level_ >= kLevelCount)
        return 1;
    return levels_[level_].span / levels_[level_].divisions;
}

int CDrawTimeScale::GetFirstTick(int* second, double* pixelsPerInterval, int* interval) const
{
    const int step = GetTickInterval();
    int s = static_cast<int>(start_);
    // Steps up to the next multiple of the interval: from 1000 with a step of 1200 it reaches
    // 1200. If the window holds no multiple, s stops just past its end.
    while (s % step != 0 && s <= end_)
        ++s;
    const int x = TimeToX(s);
    if (second)
        *second = s;
    if (interval)
        *interval = step;
    // Measured over three intervals, which cuts the effect of pixel rounding to a third.
    if (pixelsPerInterval)
        *pixelsPerInterval = (TimeToX(s + 3.0 * step) - x) / 3.0;
    return x;
}

void CDrawTimeScale::GetRangeSeconds(int* start, int* end) const
{
    if (start)
        *start = static_cast<int>(start_);
    if (end)
        *end = static_cast<int>(end_);
}

RulerLayout CDrawTimeScale::Layout(const ViewRect& ruler, const std::function<int(const QString&)>& textWidth)
{
    RulerLayout out;
    ViewRect r = ruler;
    r.right -= 1;
    if (r.IsEmpty())
        return out;
    // Must be set before GetFirstTick, which maps through area_. XToTime, CursorX and ZoomAt use
    // it later too, so they follow the last ruler laid out.
    area_ = r;
    out.area = r;
    const TimeScaleLevel& level = levels_[level_];
    int firstSecond = 0, interval = 1;
    const int x0 = GetFirstTick(&firstSecond, nullptr, &interval);
    // The pixels of one label interval in this window. At the level's own
    // span that is width / divisions; a window set narrower (SetRange) has
    // wider intervals, else the labels would not stand at their seconds.
    const double pxPerDivision = double(r.Width()) * interval / (end_ - start_);
    const double pxPerSub = pxPerDivision / level.subdivisions;
    const int labelTop = ruler.top - 8, labelBottom = r.bottom - 10;

    bool stop = false;
    for (int c = 0; c <= level.divisions && !stop; ++c) {
        // Computed from x0 each time and rounded only on output, so rounding errors do not add up
        // along the ruler.
        const double x = x0 + c * pxPerDivision;
        if (x > r.right)
            break;
        out.ticks.push_back({ToPixel(x), 10});
        out.labels.push_back({MakeViewRect(ToPixel(x + 1), labelTop, ToPixel(x + pxPerDivision), labelBottom),
                              FormatHourMinute(firstSecond + double(c) * interval), false});
        if (c == level.divisions)
            break;
        for (int b = 1; b < level.subdivisions; ++b) {
            const double minor = x + b * pxPerSub;
            if (minor > r.right) {
                stop = true;
                break;
            }
            out.ticks.push_back({ToPixel(minor), 5});
        }
    }
    // Fills the part left of the first labelled tick, walking backwards: with 1200 first, 120 a
    // part and a window from 1000, only 1080 fits.
    for (int b = 1; b < level.subdivisions; ++b) {
        const double minor = x0 - b * pxPerSub;
        if (minor < r.left)
            break;
        out.ticks.push_back({ToPixel(minor), 5});
    }
    if (out.labels.empty())
        return out;
    // Copies, because the push_back calls below may move the labels and leave references dangling.
    const RulerLabel first = out.labels.front(), last = out.labels.back();
    if (first.rect.left > r.left) {
        out.ticks.push_back({r.left, 10});
        if (first.rect.left > r.left + 3)
            out.labels.push_back({MakeViewRect(r.left - 40, labelTop, r.left, labelBottom),
                                  FormatHourMinute(start_), true});
    }
    // The end label starts 10 pixels before the right edge, so it is added only if the last
    // label's text ends by there.
    if (r.right - (last.rect.left + textWidth(last.text)) >= 10) {
        out.ticks.push_back({r.right, 10});
        // Adding 59 raises the end to the next full minute: 3601 reads 01:01, while 3600 stays
        // 01:00.
        out.labels.push_back({MakeViewRect(r.right - 10, labelTop, r.right + 50, labelBottom),
                              FormatHourMinute(end_ + 59), false});
    }
    return out;
}

void CDrawTimeScale::Draw(QPainter* dc, const ViewRect& ruler)
{
    if (!dc)
        return;
    dc->save();
    // The font is set before the layout, since the label widths are measured with it.
    dc->setFont(CreateUIFont(12, 400));
    const QFontMetrics metrics(dc->font());
    const RulerLayout layout = Layout(ruler, [&](const QString& text) { return metrics.horizontalAdvance(text); });
    if (!layout.area.IsEmpty()) {
        const QColor rulerColor = ToQColor(kRulerColor);
        const int bottom = layout.area.bottom;
        dc->fillRect(QRect(layout.area.left, bottom, layout.area.Width(), 1), rulerColor);
        for (const RulerTick& tick : layout.ticks)
            dc->fillRect(QRect(tick.x, bottom - tick.length + 1, 1, tick.length), rulerColor);
        dc->setPen(Qt::black);
        for (const RulerLabel& label : layout.labels)
            dc->drawText(label.rect.ToQRect(),
                         Qt::TextSingleLine | Qt::AlignBottom | (label.alignRight ? Qt::AlignRight : Qt::AlignLeft),
                         label.text);
    }
    dc->restore();
}
