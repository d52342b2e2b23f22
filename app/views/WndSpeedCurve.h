// The vehicle's speed as a curve over the time of day, in one unit, km/h or
// mp/h: a recorder may write its readings in both, and each is converted to
// the curve's. The y range grows above 150 in steps of 50 with the latest
// fast sample.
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

    enum SpeedUnit : int { UNIT_KMH = 0, UNIT_MPH = 1 };

    // speed in whole units of the curve's unit; frame time in microseconds.
    void AddSample(int64_t frameTime, uint32_t speed);
    // A GPS record's speed: hundredths of its own unit (1 miles per hour,
    // anything else km/h). The first after Clear gives the curve its unit.
    void AddGpsSample(int64_t frameTime, uint32_t hundredths, int unit);
    // The curve's unit; the points it holds are converted to it.
    void SetSpeedUnit(int unit);
    int GetSpeedUnit() const { return unit_; }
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
    int unit_ = UNIT_KMH;
    bool unitChosen_ = false;    // by the first GPS sample since Clear
    SYSTEMTIME fileStart_{};
    SampleClock clock_;
};

// The upper end of the speed axis after a sample: 150, or the next multiple of
// 50 above the sample (151..200 give 200, 201..250 give 250).
uint32_t SpeedRangeFor(uint32_t speed);
// The date of fileStart at 00:00:00 advanced by the second, as "2012-03-04 01:01:01".
QString DayCursorText(const SYSTEMTIME& fileStart, double second);
