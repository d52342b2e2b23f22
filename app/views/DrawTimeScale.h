// The model and the ruler of one day's time axis: the visible window of the
// day (seconds 0 to 86400) in one of eight zoom levels, a cursor second, the
// mapping between x positions and seconds, and the ruler with its ticks and
// hour:minute labels. The ruler's geometry is computed apart from painting.
#pragma once
#include <QString>
#include <functional>
#include <vector>
#include "ViewRect.h"

class QPainter;

struct TimeScaleLevel {
    int span;
    int divisions;
    int subdivisions;
    QString name;
};

// What Draw paints: tick lines from the baseline up, and label texts with
// their rectangles and alignment.
struct RulerTick {
    int x;
    int length;   // 10 for a major tick, 5 for a minor one
};
struct RulerLabel {
    ViewRect rect;
    QString text;
    bool alignRight;
};
struct RulerLayout {
    ViewRect area;   // the ruler with its right edge reduced by one
    std::vector<RulerTick> ticks;
    std::vector<RulerLabel> labels;
};

class CDrawTimeScale {
public:
    static constexpr int kLevelCount = 8;
    static constexpr int kDaySeconds = 86400;

    CDrawTimeScale();
    virtual ~CDrawTimeScale() = default;

    void ZoomIn();
    void ZoomOut();
    // One level in (or out) about the second under x: that second stays under
    // x, as far as the day allows. Before the first Draw, as ZoomIn/ZoomOut.
    void ZoomAt(bool in, int x);
    void SetCursorFromX(QPoint point);
    void SetCursor(int seconds) { cursor_ = seconds; }
    int GetCursor() const { return cursor_; }
    double XToTime(int x) const;
    int CursorX() const;
    QString GetLevelName() const { return levels_[level_].name; }
    int GetLevel() const { return level_; }

    // Paints the ruler into the rectangle and keeps it for the conversions.
    void Draw(QPainter* dc, const ViewRect& ruler);
    // The ruler's geometry for the rectangle, texts measured with textWidth;
    // also keeps the rectangle as Draw does (nothing kept for an empty one).
    RulerLayout Layout(const ViewRect& ruler, const std::function<int(const QString&)>& textWidth);

    static QString FormatHourMinute(double seconds);
    static QString FormatTime(unsigned seconds);
    QString GetCursorText() const { return FormatTime(static_cast<unsigned>(cursor_)); }

    void ScrollLater();
    void ScrollEarlier();
    void ScrollToEnd(int t);
    bool IsAtEdge(bool atStart) const { return atStart ? start_ <= 0 : end_ >= kDaySeconds; }
    double GetStart() const { return start_; }
    double GetEnd() const { return end_; }
    double GetSpanRatio() const { return levels_[level_].span / double(kDaySeconds); }
    void SetRange(double start, double end);
    int GetTickInterval() const;
    int GetFirstTick(int* second, double* pixelsPerInterval, int* interval) const;
    void GetRangeSeconds(int* start, int* end) const;
    bool IsLongestLevel() const { return level_ == kLevelCount - 1; }
    bool IsShortestLevel() const { return level_ == 0; }
    const ViewRect& GetArea() const { return area_; }

    static int LevelForSpan(double width);

private:
    void Recentre();
    void Shift(int delta);
    int TimeToX(double second) const;

    TimeScaleLevel levels_[kLevelCount];
    int level_ = kLevelCount - 1;
    int cursor_ = 0;
    double start_ = 0.0;
    double end_ = kDaySeconds;
    ViewRect area_;
};
