// The vehicle's speed as a curve over the time of day, in km/h or mph. The
// y range grows above 150 in steps of 50 with the latest fast sample.
#pragma once
#include "DrawCurve.h"
#include "SampleTime.h"
#include "WndCurveBase.h"

class CWndSpeedCurve : public CWndCurveBase {
    Q_OBJECT
public:
    static constexpr int kWindowId = 201;

    explicit CWndSpeedCurve(QWidget* parent = nullptr);
    ~CWndSpeedCurve() override = default;

    // speed in whole units; frame time in microseconds.
    void AddSample(int64_t frameTime, uint32_t speed);
    void SetSpeedUnit(int unit);
    void SetSpeedRange(double min, double max);
    void Clear();
    void SetFileInfo(const FileInfo* info);
    void UpdateTimeAxis();
    void RemovePointsAfter(int32_t seconds);

    CDrawCurve& GetCurve() { return curve_; }
    const SampleClock& GetClock() const { return clock_; }
    QString CursorTextFor(double second) const;

protected:
    void DrawData(QPainter* dc, const ViewRect& plot, double start, double end) override;
    void OnRangeChanged(double start, double end) override;
    QString GetCursorText(double second, QPoint point) override;

private:
    CDrawCurve curve_;
    SYSTEMTIME fileStart_{};
    SampleClock clock_;
};

// The upper end of the speed axis after a sample: 150, or the next multiple of
// 50 above the sample (151..200 give 200, 201..250 give 250).
uint32_t SpeedRangeFor(uint32_t speed);
// The date of fileStart at 00:00:00 advanced by the second, as "2012-03-04 01:01:01".
QString DayCursorText(const SYSTEMTIME& fileStart, double second);
