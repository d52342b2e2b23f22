// The three acceleration axes as a strip chart in G, the newest sample at the
// right edge and each older one 5 pixels further left. Only what a plot can
// show is kept: each series holds at most kMaxSamples of the newest samples.
#pragma once
#include <QFont>
#include <deque>
#include "RecordTypes.h"
#include "WndCurveBase.h"

struct SensorSample {
    int64_t frameTime;
    int32_t value;   // 0..255, 127.5 on the middle line
};

class CWndSensor : public CWndCurveBase {
    Q_OBJECT
public:
    static constexpr int kWindowId = 203;
    static constexpr int kSampleSpacing = 5;
    // Enough for a plot 20 000 pixels wide.
    static constexpr size_t kMaxSamples = 4096;

    explicit CWndSensor(QWidget* parent = nullptr);
    ~CWndSensor() override = default;

    void AddRawSample(int64_t frameTime, const SensorRecord* record);
    void AddSample(int64_t frameTime, int32_t x, int32_t y, int32_t z);
    void SetDuration(int32_t milliseconds) { duration_ = milliseconds; }
    int32_t GetDuration() const { return duration_; }
    void Clear();
    const std::deque<SensorSample>& GetSeries(int axis) const { return series_[axis]; }

    // The strip's y of a value in a plot from top to bottom.
    static int ValueToY(int top, int bottom, double value);
    // The points of a series in the plot, newest at the right edge, at most
    // width div 5 + 1 of them.
    static std::vector<QPoint> SeriesLine(const std::deque<SensorSample>& series, const ViewRect& plot);

protected:
    void DrawData(QPainter* dc, const ViewRect& plot, double start, double end) override;
    void OnRangeChanged(double, double) override {}
    QString GetCursorText(double second, QPoint point) override { return CWndCurveBase::GetCursorText(second, point); }

private:
    int minG_ = -2;
    int maxG_ = 2;
    QFont labelFont_;
    int32_t duration_ = 0;
    std::deque<SensorSample> series_[3];
};
