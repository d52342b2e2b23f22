// The day timeline of recordings at the bottom of the file panel: over the
// hours of the shown day, one summary bar of every recording and one bar
// per channel row. It zooms and scrolls like every curve window, and a
// double-click asks the video area to play the recording at that time.
#pragma once
#include <vector>
#include "DrawColorCell.h"
#include "FileRecord.h"
#include "SystemTime.h"
#include "WndCurveBase.h"

// One band of the plot: the summary row (row -1) or a channel row.
struct ChannelRowBand {
    int row = -1;
    ViewRect rect;
    COLORREF background = 0;
};

class CWndChannelRecord : public CWndCurveBase {
    Q_OBJECT
public:
    static constexpr int kControlId = 402;
    static constexpr int kMaxRows = 16;
    static constexpr int kVisibleRows = 4;   // at most; the row slider reaches the others
    static constexpr COLORREF kNormalColor = 0x42C97B;
    static constexpr COLORREF kSpecialColor = 0x0A14FB;
    static constexpr int kLastSecondOfDay = 86399;

    explicit CWndChannelRecord(QWidget* parent = nullptr);
    ~CWndChannelRecord() override;

    static CWndChannelRecord* GetInstance();

    // Where a double-click sends its play request.
    void SetVideoArea(QObject* videoArea) { videoArea_ = videoArea; }

    void SetFileList(std::vector<FileRecord>* list) { fileList_ = list; }
    void ClearSegments();
    void Stop() {}
    // On the shell's preview thread: the bars from the play list. The day
    // shown follows once the interface thread handles the posted change.
    int LoadSegments();
    void SetDay(const SYSTEMTIME& day);
    void InitChannelRows(int channelCount);

    void SetRangeAll(double min, double max);
    void ClearAll();
    void SetRowNames();
    void AddSegment(CDrawColorCell& row, const SYSTEMTIME& start, int seconds, bool normal, bool calendar);
    // Into the summary row and the rows of the channels the group holds (row
    // n is channel number n; numbers outside the rows are left out).
    void AddSegmentAll(const SYSTEMTIME& start, int seconds, bool normal, bool calendar, const int32_t* channels,
                       int count);
    // The rows a card needs: one up to its highest channel number.
    static int ChannelRowsFor(const std::vector<FileRecord>& groups);
    void ScrollRowsTo(int first);
    void ScrollRowsUp() { ScrollRowsTo(firstRow_ - 1); }
    void ScrollRowsDown() { ScrollRowsTo(firstRow_ + 1); }

    // The summary band on top, then the shown channel rows, sharing the plot's height.
    static std::vector<ChannelRowBand> LayoutBands(const ViewRect& plot, int firstRow, int visibleRows, int rowCount);

    CDrawColorCell& GetSummaryRow() { return summaryRow_; }
    CDrawColorCell& GetChannelRow(int index) { return channelRows_[index]; }
    int GetRowCount() const { return rowCount_; }
    int GetFirstRow() const { return firstRow_; }
    int GetVisibleRows() const { return visibleRows_; }
    SYSTEMTIME GetDay() const;

    // The base's operations, public so that tests reach them as the base does.
    void DrawData(QPainter* dc, const ViewRect& plot, double start, double end) override;
    void OnRangeChanged(double start, double end) override { SetRangeAll(start, end); }
    QString GetCursorText(double second, QPoint point) override;
    void DrawBackground(QPainter* dc, const ViewRect& client) override;
    void OnDoubleClickTime(double second, QPoint point) override;
    void OnRowSliderMoved(int position) override;

private:
    SYSTEMTIME DayStart() const;

    std::vector<FileRecord>* fileList_ = nullptr;
    SYSTEMTIME day_{};      // read and written on the interface thread only
    CDrawColorCell channelRows_[kMaxRows];
    CDrawColorCell summaryRow_;
    int rowCount_ = 4;
    int firstRow_ = 0;
    int visibleRows_ = kVisibleRows;
    QObject* videoArea_ = nullptr;
    QString rowTitles_[kMaxRows];
    QString summaryTitle_;
};
