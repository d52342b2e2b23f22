/*
 * Collects acceleration samples in three series and draws them as lines over a labelled G grid.
 * AddRawSample scales a record's axes and passes them to AddSample, which extends all three series
 * together, so they stay equally long. DrawData turns each series into points through SeriesLine
 * and ValueToY. The lines appear only while the duration is above zero, and Clear resets it, so
 * SetDuration has to be called again before new samples show.
 */
#include "WndSensor.h"
#include <QPainter>
#include "GPSTool.h"
#include "UITool.h"

namespace {
const COLORREF kSeriesColors[3] = {0xE61414, 0x201AEB, 0x327C1C};
constexpr COLORREF kGridColor = 0xAEAEAE;
}  // namespace

CWndSensor::CWndSensor(QWidget* parent) : CWndCurveBase(parent)
{
    labelFont_ = CreateUIFont(12, 700);
}

void CWndSensor::AddRawSample(int64_t frameTime, const SensorRecord* record)
{
    if (!record)
        return;
    // ScaleAcceleration stays within 0..255, so the truncation is defined.
    const auto v = [record](int16_t axis) {
        return static_cast<int32_t>(CGPSTool::ScaleAcceleration(axis, record->scale));
    };
    AddSample(frameTime, v(record->x), v(record->y), v(record->z));
}

void CWndSensor::AddSample(int64_t frameTime, int32_t x, int32_t y, int32_t z)
{
    const int32_t values[3] = {x, y, z};
    for (int axis = 0; axis < 3; ++axis) {
        series_[axis].push_back({frameTime, values[axis]});
        if (series_[axis].size() > kMaxSamples)
            series_[axis].pop_front();
    }
    InvalidatePlot();
}

void CWndSensor::Clear()
{
    duration_ = 0;
    for (auto& series : series_)
        series.clear();
    InvalidatePlot();
}

int CWndSensor::ValueToY(int top, int bottom, double value)
{
    // The value is scaled to 0..10000, of which 7000 falls on the top and 3000 on the bottom. So
    // 127.5 becomes 5000, the middle, and 178.5 becomes 7000, the top; larger values land above
    // the plot.
    return ToPixel(top + (bottom - top) * (7000 - ToPixel(value * 10000 / 255)) / 4000.0);
}

std::vector<QPoint> CWndSensor::SeriesLine(const std::deque<SensorSample>& series, const ViewRect& plot)
{
    std::vector<QPoint> line;
    int x = plot.right;
    // Runs backwards from the newest sample and stops left of the plot: a plot from 100 to 112
    // gets points at 112, 107 and 102.
    for (auto it = series.rbegin(); it != series.rend() && x >= plot.left; ++it, x -= kSampleSpacing)
        line.emplace_back(x, ValueToY(plot.top, plot.bottom, it->value));
    return line;
}

void CWndSensor::DrawData(QPainter* dc, const ViewRect& plot, double, double)
{
    dc->save();
    dc->setFont(labelFont_);
    const QFontMetrics metrics(labelFont_);
    const int step = (maxG_ - minG_) / 4;
    for (int i = 0; i <= 4; ++i) {
        const int g = maxG_ - i * step;
        const QString text = g > 0 ? QString::asprintf("+%dG", g) : QString::asprintf("%dG", g);
        // The integer division keeps the grid lines evenly spaced, so the lowest may lie up to 3
        // pixels above the plot's bottom.
        const int y = plot.top + i * ((plot.bottom - plot.top) / 4);
        const int h = metrics.height();
        dc->setPen(Qt::black);
        dc->drawText(QRect(plot.left - 42, y - h / 2, 40, h), Qt::TextSingleLine | Qt::AlignRight | Qt::AlignVCenter,
                     text);
        dc->setPen(QPen(ToQColor(kGridColor), 1, Qt::DotLine));
        dc->drawLine(plot.left - 2, y, plot.right, y);
    }
    if (duration_ > 0) {
        dc->setRenderHint(QPainter::Antialiasing, true);
        // Beyond 2 G a line runs out of the strip only as far as a repaint of it reaches.
        dc->setClipRect(PlotDataRect(plot).ToQRect(), Qt::IntersectClip);
        for (int axis = 0; axis < 3; ++axis) {
            const std::vector<QPoint> line = SeriesLine(series_[axis], plot);
            dc->setPen(QPen(ToQColor(kSeriesColors[axis]), 2));
            if (line.size() > 1)
                dc->drawPolyline(line.data(), static_cast<int>(line.size()));
        }
    }
    dc->restore();
}
