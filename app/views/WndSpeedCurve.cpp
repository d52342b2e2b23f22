/*
 * Turns timed speed samples into the points of one curve and keeps its y axis, unit label and
 * cursor text in step. A frame time goes through clock_, which SetFileInfo feeds, to a second on
 * the time axis. AddGpsSample settles the unit and converts the reading, then AddSample fits the
 * axis to a fast sample and appends the point. Drawing is left to curve_.
 */
#include "WndSpeedCurve.h"
#include <QDebug>
#include "GPSTool.h"
#include "TimeUtil.h"
#include "UITool.h"

namespace {
constexpr double kDefaultTop = 150;
constexpr int kYSteps = 5;
}  // namespace

// For 230 this is 129 / 50 = 2 steps, so 2 * 50 + 150 = 250. Taking off 101 and not 100 keeps an
// exact multiple such as 200 at 200.
uint32_t SpeedRangeFor(uint32_t speed)
{
    if (speed <= 150)
        return 150;
    // In 64 bits: the steps of 50 must not wrap for the largest speeds.
    const uint64_t top = (uint64_t(speed) - 101) / 50 * 50 + 150;
    return top > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(top);
}

QString DayCursorText(const SYSTEMTIME& fileStart, double second)
{
    SYSTEMTIME day = fileStart;
    day.wHour = day.wMinute = day.wSecond = day.wMilliseconds = 0;
    return FormatSystemTime(AddSecondsToSystemTime(day, ToPixel(second)));
}

CWndSpeedCurve::CWndSpeedCurve(QWidget* parent) : CWndCurveBase(parent)
{
    // Gives the cursor text today's date until SetFileInfo brings the file's own.
    GetLocalTime(fileStart_);
    const QString unit = CGPSTool::SpeedUnitText(unit_);
    curve_.SetUnit(&unit);
    curve_.SetYSteps(kYSteps);
    SetSpeedRange(0, kDefaultTop);
}

void CWndSpeedCurve::AddSample(int64_t frameTime, uint32_t speed)
{
    int32_t second = 0;
    if (!clock_.SecondOf(frameTime, second))
        return;
    if (speed > 150) {
        SetSpeedRange(0, SpeedRangeFor(speed));
        InvalidateAxes();
    }
    // A speed above INT32_MAX would turn negative in the signed y.
    curve_.AppendPoint(CurvePoint{second, static_cast<int32_t>(std::min<uint32_t>(speed, INT32_MAX))});
    InvalidatePlot();
}

void CWndSpeedCurve::AddGpsSample(int64_t frameTime, uint32_t hundredths, int unit)
{
    // The unit must be settled before the conversion below, which reads unit_.
    if (!unitChosen_) {
        SetSpeedUnit(unit);
        unitChosen_ = true;
    }
    AddSample(frameTime, CGPSTool::ConvertSpeed(hundredths, unit, unit_));
}

void CWndSpeedCurve::SetSpeedUnit(int unit)
{
    const int next = unit == UNIT_MPH ? UNIT_MPH : UNIT_KMH;
    if (next != unit_) {
        // The points held so far go over to the new unit: one axis, one unit.
        const double factor = next == UNIT_MPH ? 1 / CGPSTool::kKilometresPerMile : CGPSTool::kKilometresPerMile;
        curve_.ScaleY(factor);
        unit_ = next;
        InvalidatePlot();
    }
    const QString text = CGPSTool::SpeedUnitText(unit_);
    curve_.SetUnit(&text);
    const ViewRect r = curve_.GetUnitRect();
    if (!r.IsEmpty())
        update(r.ToQRect());
}

void CWndSpeedCurve::SetSpeedRange(double min, double max)
{
    curve_.SetYRange(min, max);
    // Also taken for NaN; the labels then keep their old text.
    if (!(max > min))
        return;
    for (int i = 0; i < kYSteps; ++i) {
        // A range of 0 to 200 is labelled 0, 40, 80, 120 and 160; the top value gets no label.
        const QString label = QString::number(ToPixel(i * (max - min) / kYSteps));
        curve_.SetYLabel(i, &label);
    }
}

void CWndSpeedCurve::Clear()
{
    curve_.RemoveAllPoints();
    // unit_ itself stays as it is until the next GPS sample chooses again.
    unitChosen_ = false;
    // The labels go back to the range's with the points.
    SetSpeedRange(0, kDefaultTop);
    InvalidateAxes();
}

void CWndSpeedCurve::SetFileInfo(const FileInfo* info)
{
    if (!info)
        return;
    fileStart_ = info->start;
    clock_.SetFileInfo(*info);
    UpdateCursorText();
}

void CWndSpeedCurve::UpdateTimeAxis()
{
    curve_.SetXRange(GetTimeScale().GetStart(), GetTimeScale().GetEnd());
    InvalidatePlot();
}

void CWndSpeedCurve::RemovePointsAfter(int32_t seconds)
{
    // The argument counts from the file's start, the points' x from midnight: with startSecond
    // 36000, 60 keeps the points up to 36060. The 64-bit sum cannot wrap before it is clamped.
    curve_.RemovePointsAfter(static_cast<int32_t>(std::clamp<int64_t>(int64_t(clock_.startSecond) + seconds,
                                                                       INT32_MIN, INT32_MAX)));
    InvalidatePlot();
}

void CWndSpeedCurve::DrawData(QPainter* dc, const ViewRect& plot, double start, double end)
{
    curve_.Draw(dc, plot, static_cast<int>(start), static_cast<int>(end));
}

void CWndSpeedCurve::OnRangeChanged(double start, double end)
{
    curve_.SetXRange(start, end);
    InvalidatePlot();
}

QString CWndSpeedCurve::CursorTextFor(double second) const { return DayCursorText(fileStart_, second); }

QString CWndSpeedCurve::GetCursorText(double second, QPoint)
{
    const QString text = CursorTextFor(second);
    qDebug().noquote() << text;
    return text;
}
