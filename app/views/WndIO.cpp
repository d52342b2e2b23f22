/*
 * Splits timed input bytes into one pulse row per input and draws the rows that the row slider has
 * scrolled to. A sample enters through AddSample, where the clock set by SetFileInfo turns its
 * frame time into a second, so the file info has to be set before its samples. SetFirstRow chooses
 * the top row, VisibleRowRects places the rows from there, and DrawData pairs each rectangle with
 * its row.
 */
#include "WndIO.h"
#include <algorithm>
#include "TimeUtil.h"
#include "WndSpeedCurve.h"

CWndIO::CWndIO(QWidget* parent) : CWndCurveBase(parent)
{
    GetLocalTime(fileStart_);
    for (uint32_t i = 0; i < kRowLimit; ++i) {
        const QString title = QString::asprintf("I/O_%u", i + 1);
        rows_[i].SetTitle(&title);
    }
}

// Bit n goes to row n: inputs 5 sets rows 0 and 2 on and the other six off. Rows from 8 up get no
// samples here. A time the clock cannot place drops the whole sample.
void CWndIO::AddSample(int64_t frameTime, uint8_t inputs, int32_t value)
{
    int32_t second = 0;
    if (!clock_.SecondOf(frameTime, second))
        return;
    for (int bit = 0; bit < kInputBits; ++bit)
        rows_[bit].AddSample(PulseSample{(inputs >> bit) & 1, static_cast<uint32_t>(second), value});
    InvalidatePlot();
}

void CWndIO::SetIoNames(const IoNames* names)
{
    if (!names || names->count <= 0)
        return;
    // The record holds sixteen names: a larger count cannot name more rows.
    const uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(names->count), kRowLimit);
    SetRowCount(count);
    for (uint32_t i = 0; i < count; ++i)
        rows_[i].SetTitleA(names->names[i], sizeof(names->names[i]));
    // A new folder shows its inputs from the top: a first row kept from a
    // larger folder would lie past the new rows and draw none of them.
    firstRow_ = 0;
    CWndPickerSlider* slider = GetRowSlider();
    // SetRange does not move the position, so it is put to 0, which lies in the new range as well.
    slider->SetPos(0);
    // The slider runs past the last useful row: 16 inputs give 0 to 24, and SetFirstRow turns
    // positions above 12 into 12.
    slider->SetRange(0, static_cast<int>(count * 1.5));
    slider->SetThumbRatio(double(visibleRows_) / count);
    ShowRowSlider(count > 4);
    InvalidateAxes();
}

void CWndIO::SetRowCount(uint32_t n)
{
    if (n <= kRowLimit)
        rowCount_ = n;
}

// Only the samples go; titles, row count and scroll position stay.
void CWndIO::ClearAll()
{
    for (CDrawPulse& row : rows_)
        row.RemoveAll();
    InvalidatePlot();
}

void CWndIO::SetFileInfo(const FileInfo* info)
{
    if (!info)
        return;
    fileStart_ = info->start;
    clock_.SetFileInfo(*info);
    UpdateCursorText();
}

void CWndIO::SetRowsRange(int32_t min, int32_t max)
{
    for (CDrawPulse& row : rows_)
        row.SetRange(static_cast<uint32_t>(min), static_cast<uint32_t>(max));
}

void CWndIO::RemoveAllAfter(int32_t seconds)
{
    // The argument counts from the clock's start second: start 36000 and 90 give 36090. The sum is
    // made in 64 bits so that it cannot overflow, then limited to what a row's unsigned second can
    // hold.
    const int64_t t = int64_t(clock_.startSecond) + seconds;
    const uint32_t limit = static_cast<uint32_t>(std::clamp<int64_t>(t, 0, UINT32_MAX));
    for (CDrawPulse& row : rows_)
        row.RemoveAfter(limit);
    InvalidatePlot();
}

void CWndIO::SetFirstRow(uint32_t row)
{
    const uint32_t visible = static_cast<uint32_t>(visibleRows_);
    if (row + visible > rowCount_)
        row = rowCount_ - visible;   // wraps below zero with four rows or fewer
    // The signed test catches the wrapped value, for example 3 - 4 with three rows, as well as a
    // negative slider position cast to unsigned.
    if (static_cast<int32_t>(row) < 0 || row >= rowCount_ || row == firstRow_)
        return;
    firstRow_ = row;
    InvalidateAxes();
}

std::vector<ViewRect> CWndIO::VisibleRowRects(const ViewRect& plot) const
{
    std::vector<ViewRect> rects;
    if (rowCount_ == 0)
        return rects;
    const double rowHeight = double(plot.bottom - plot.top) / visibleRows_;
    const uint32_t last = std::min<uint32_t>(firstRow_ + visibleRows_, rowCount_);
    for (uint32_t i = firstRow_, j = 0; i < last; ++i, ++j) {
        // Each top is computed afresh from the plot's top, so rounding errors do not add up down
        // the rows.
        const double top = plot.top + j * rowHeight;
        rects.push_back(MakeViewRect(plot.left, ToPixel(top), plot.right, ToPixel(ToPixel(top) + rowHeight)));
    }
    return rects;
}

void CWndIO::DrawData(QPainter* dc, const ViewRect& plot, double start, double end)
{
    const std::vector<ViewRect> rects = VisibleRowRects(plot);
    for (size_t j = 0; j < rects.size(); ++j)
        rows_[firstRow_ + j].Draw(dc, rects[j], static_cast<int>(start), static_cast<int>(end));
}

void CWndIO::OnRangeChanged(double start, double end)
{
    SetRowsRange(static_cast<int32_t>(start), static_cast<int32_t>(end));
}

QString CWndIO::GetCursorText(double second, QPoint) { return DayCursorText(fileStart_, second); }

void CWndIO::OnRowSliderMoved(int position) { SetFirstRow(static_cast<uint32_t>(position)); }
