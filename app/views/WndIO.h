// The recorder's digital inputs as on/off rows over the time of day, titled
// with the input names of the opened folder; four rows show at a time and
// the row slider scrolls through up to sixteen.
#pragma once
#include "DrawPulse.h"
#include "SampleTime.h"
#include "WndCurveBase.h"

class CWndIO : public CWndCurveBase {
    Q_OBJECT
public:
    static constexpr int kWindowId = 202;
    static constexpr uint32_t kRowLimit = MAX_IO_NAMES;
    static constexpr int kInputBits = 8;

    explicit CWndIO(QWidget* parent = nullptr);
    ~CWndIO() override = default;

    void AddSample(int64_t frameTime, uint8_t inputs, int32_t value);
    void SetIoNames(const IoNames* names);
    void SetRowCount(uint32_t n);
    void ClearAll();
    void SetFileInfo(const FileInfo* info);
    void ResetRange() { SetRowsRange(0, CDrawTimeScale::kDaySeconds); }
    void SetRowsRange(int32_t min, int32_t max);
    void RemoveAllAfter(int32_t seconds);
    void SetFirstRow(uint32_t row);

    uint32_t GetRowCount() const { return rowCount_; }
    uint32_t GetFirstRow() const { return firstRow_; }
    int GetVisibleRows() const { return visibleRows_; }
    const CDrawPulse& GetRow(uint32_t i) const { return rows_[i]; }
    // The rectangles of the rows shown, top to bottom, in a plot.
    std::vector<ViewRect> VisibleRowRects(const ViewRect& plot) const;

protected:
    void DrawData(QPainter* dc, const ViewRect& plot, double start, double end) override;
    void OnRangeChanged(double start, double end) override;
    QString GetCursorText(double second, QPoint point) override;
    void OnRowSliderMoved(int position) override;

private:
    CDrawPulse rows_[kRowLimit];
    uint32_t rowCount_ = 4;
    int visibleRows_ = 4;
    uint32_t firstRow_ = 0;
    SYSTEMTIME fileStart_{};
    SampleClock clock_;
};
