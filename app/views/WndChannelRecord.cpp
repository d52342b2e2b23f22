/*
 * Turns the play list into coloured bars and draws them as bands under the base window's ruler.
 * LoadSegments hands each group to AddSegmentAll, which stores a cell in the summary row and in
 * the row of each channel the group holds. Cells are added to those already there, so
 * ClearSegments has to run before another list is loaded. On a paint the base calls DrawData,
 * which asks LayoutBands where the rows stand. The loaded bars hold only seconds of the day; day_
 * supplies the date for the cursor text and the play request.
 */
#include "WndChannelRecord.h"
#include <QDebug>
#include <QPainter>
#include <algorithm>
#include <ctime>
#include "Language.h"
#include "MessageEvent.h"
#include "Setting.h"
#include "UITool.h"

namespace {
CWndChannelRecord* g_instance = nullptr;

SYSTEMTIME LocalNow()
{
    const time_t now = time(nullptr);
    return TimeToSystemTime(static_cast<int64_t>(now));
}
}

CWndChannelRecord::CWndChannelRecord(QWidget* parent) : CWndCurveBase(parent)
{
    g_instance = this;
    day_ = LocalNow();
    // An alarm recording sharing a pixel with a normal one shows red.
    for (CDrawColorCell& row : channelRows_) {
        row.SetRange(0, 86400);
        row.SetTopColor(kSpecialColor);
    }
    summaryRow_.SetRange(0, 86400);
    summaryRow_.SetTopColor(kSpecialColor);
    SetRowNames();
    if (CSetting::GetInstance()->GetLanguage() == 2)
        SetLeftMargin(80);
}

CWndChannelRecord::~CWndChannelRecord()
{
    Stop();
    // A newer timeline may have taken over the pointer in its constructor, so only the one still
    // registered clears it.
    if (g_instance == this)
        g_instance = nullptr;
}

CWndChannelRecord* CWndChannelRecord::GetInstance()
{
    return g_instance;
}

SYSTEMTIME CWndChannelRecord::GetDay() const
{
    return day_;
}

void CWndChannelRecord::SetDay(const SYSTEMTIME& day)
{
    day_ = day;
    UpdateCursorText();
    update();
}

SYSTEMTIME CWndChannelRecord::DayStart() const
{
    SYSTEMTIME start = GetDay();
    start.wHour = start.wMinute = start.wSecond = start.wMilliseconds = 0;
    return start;
}

void CWndChannelRecord::ClearSegments()
{
    Stop();
    ClearAll();
}

int CWndChannelRecord::LoadSegments()
{
    if (!fileList_ || fileList_->empty())
        return 0;
    const std::vector<FileRecord> list = *fileList_;
    // Posted, so that the day is only ever touched on the interface thread;
    // the call is dropped if the timeline is gone by then.
    const SYSTEMTIME day = list.front().start;
    QMetaObject::invokeMethod(this, [this, day] { SetDay(day); }, Qt::QueuedConnection);
    for (const FileRecord& group : list)
        AddSegmentAll(group.start, group.durationMs / 1000, group.special == 0, false, group.channels, group.count);
    return 0;
}

void CWndChannelRecord::AddSegment(CDrawColorCell& row, const SYSTEMTIME& start, int seconds, bool normal,
                                   bool calendar)
{
    // With calendar set the bar starts at the absolute time, otherwise at the second of the day:
    // 01:02:03 gives 3600 + 120 + 3 = 3723.
    const int startSecond = calendar ? static_cast<int>(SystemTimeToTime(start))
                                     : start.wHour * 3600 + start.wMinute * 60 + start.wSecond;
    const int end = startSecond + seconds;
    // A recording that runs past midnight is logged and still stored at its full length: 23:50:00
    // plus 900 s ends at 86700.
    if (end > kLastSecondOfDay)
        qDebug().noquote() << QStringLiteral("lEndTime=%1").arg(end);
    row.AddCell(ColorCell{startSecond, end, normal ? kNormalColor : kSpecialColor});
}

void CWndChannelRecord::AddSegmentAll(const SYSTEMTIME& start, int seconds, bool normal, bool calendar,
                                      const int32_t* channels, int count)
{
    // A recorder files at most four channels in one group: a card of nine has
    // three groups at each time, and each shows on the rows of its own
    // channels. Every row is filled, shown or not: which rows are in use is
    // the interface thread's affair.
    AddSegment(summaryRow_, start, seconds, normal, calendar);
    for (int i = 0; i < std::clamp(count, 0, int(MAX_GROUP_CHANNELS)); ++i) {
        if (channels[i] >= 0 && channels[i] < kMaxRows)
            AddSegment(channelRows_[channels[i]], start, seconds, normal, calendar);
    }
}

// Channel numbers start at 0, so the highest one plus 1 is the row count: a highest number of 8
// needs 9 rows. Numbers above 15 count as 15 and negative ones add nothing. No groups give 0,
// which InitChannelRows raises to 1.
int CWndChannelRecord::ChannelRowsFor(const std::vector<FileRecord>& groups)
{
    int rows = 0;
    for (const FileRecord& group : groups)
        for (int i = 0; i < std::clamp(group.count, 0, int(MAX_GROUP_CHANNELS)); ++i)
            rows = std::max(rows, std::min(group.channels[i], kMaxRows - 1) + 1);
    return rows;
}

void CWndChannelRecord::InitChannelRows(int channelCount)
{
    // One row for each channel of the card, up to its highest channel number;
    // four at a time, the rest within the row slider's reach.
    rowCount_ = std::clamp(channelCount, 1, kMaxRows);
    visibleRows_ = std::min(kVisibleRows, rowCount_);
    firstRow_ = 0;
    const QString channel = CLanguage::GetInstance()->GetString(10004);
    for (int i = 0; i < rowCount_; ++i) {
        rowTitles_[i] = channel + QString::number(i + 1);
        channelRows_[i].SetTitle(&rowTitles_[i]);
    }
    // The thumb covers the share of rows on show, 4 of 9 for a nine-channel card, while the range
    // counts whole rows.
    GetRowSlider()->SetThumbRatio(double(visibleRows_) / rowCount_);
    GetRowSlider()->SetRange(0, rowCount_);
    GetRowSlider()->SetPos(0);
    ShowRowSlider(rowCount_ > visibleRows_);
    InvalidateAxes();
}

void CWndChannelRecord::SetRangeAll(double min, double max)
{
    for (CDrawColorCell& row : channelRows_)
        row.SetRange(min, max);
    summaryRow_.SetRange(min, max);
    InvalidatePlot();
}

void CWndChannelRecord::ClearAll()
{
    for (CDrawColorCell& row : channelRows_)
        row.RemoveAll();
    summaryRow_.RemoveAll();
    InvalidateAxes();
}

void CWndChannelRecord::SetRowNames()
{
    summaryTitle_ = CLanguage::GetInstance()->GetString(11160);
    summaryRow_.SetTitle(&summaryTitle_);
    for (int i = 0; i < visibleRows_; ++i) {
        rowTitles_[i] = QString::number(i + 1);
        channelRows_[i].SetTitle(&rowTitles_[i]);
    }
}

void CWndChannelRecord::ScrollRowsTo(int first)
{
    // Past the end the last full page is shown: with 9 rows and 4 visible, a request for 7 becomes
    // 5. A negative request is ignored, so ScrollRowsUp at the first row changes nothing.
    if (rowCount_ < first + visibleRows_)
        first = rowCount_ - visibleRows_;
    if (first < 0 || first >= rowCount_)
        return;
    firstRow_ = first;
    InvalidateAxes();
}

std::vector<ChannelRowBand> CWndChannelRecord::LayoutBands(const ViewRect& plot, int firstRow, int visibleRows,
                                                           int rowCount)
{
    std::vector<ChannelRowBand> bands;
    int last = firstRow + visibleRows;
    if (last >= rowCount)
        last = rowCount - 1;
    // The summary band takes one share beside the channel rows, hence the + 1: a plot 100 high
    // with 4 visible rows gives bands of 20.
    const double rowHeight = plot.Height() / double(visibleRows + 1);
    double bottom = plot.top + rowHeight;
    bands.push_back({-1, {plot.left, plot.top, plot.right, static_cast<int>(bottom)}, 0xEAE4DD});
    int drawn = 0;
    for (int j = firstRow; drawn < visibleRows && j <= last && j < kMaxRows; ++j, ++drawn) {
        // Each band starts at the bottom of the one before, so cutting to whole pixels leaves no
        // gap or overlap. The drawn count ends the loop, since last can lie one row beyond the
        // visible ones.
        const int top = bands.back().rect.bottom;
        const int next = static_cast<int>(top + rowHeight);
        bands.push_back({j, {plot.left, top, plot.right, next}, (j % 2) ? 0xE3E3E3u : 0xFAFAFAu});
    }
    return bands;
}

void CWndChannelRecord::DrawData(QPainter* dc, const ViewRect& plot, double start, double end)
{
    for (const ChannelRowBand& band : LayoutBands(plot, firstRow_, visibleRows_, rowCount_)) {
        FillSolidRect(dc, band.rect.ToQRect(), band.background);
        CDrawColorCell& row = band.row < 0 ? summaryRow_ : channelRows_[band.row];
        row.Draw(dc, band.rect.left, band.rect.top, band.rect.right, band.rect.bottom, static_cast<int>(start),
                 static_cast<int>(end));
    }
}

QString CWndChannelRecord::GetCursorText(double second, QPoint)
{
    // Adding 0.5 before the cast rounds to the nearest second, so 3599.6 becomes 3600.
    return FormatSystemTime(AddSecondsToSystemTime(DayStart(), static_cast<int>(second + 0.5)));
}

void CWndChannelRecord::DrawBackground(QPainter* dc, const ViewRect& client)
{
    CWndCurveBase::DrawBackground(dc, client);
    DrawRoundRect(dc, client.left, client.top, client.right, client.bottom, 7, 7, 0x7F7F7F);
}

void CWndChannelRecord::OnDoubleClickTime(double second, QPoint)
{
    // The summary row gets a cell for every group, so when it is empty there is nothing to play
    // and no request goes out.
    if (summaryRow_.IsEmpty())
        return;
    const int64_t time = SystemTimeToTime(DayStart()) + static_cast<int64_t>(second);
    PostMessage(videoArea_, WM_PLAY_REQUEST, PLAY_REQUEST_TIME, static_cast<int32_t>(time));
}

void CWndChannelRecord::OnRowSliderMoved(int position)
{
    const int max = GetRowSlider()->GetRangeMax();
    // Near the end the position jumps to the maximum, and ScrollRowsTo pulls it back to the last
    // full page: with 9 rows and 4 visible, 6 becomes 9 and then 5.
    if (position + 3 >= max)
        position = max;
    ScrollRowsTo(position);
}
