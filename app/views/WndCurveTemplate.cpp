/*
 * Draws one view at a time in the base window's plot: a value curve picked by view id, or event
 * markers over a numbered grid. SetView only stores the id, and DrawData looks up the series at
 * each paint. SetEvents takes the event list and then either fills the curves with random demo
 * points, if the ini file asks for them, or empties them, which brings up a notice. SetFileInfo
 * gives the day that filters the markers and dates the demo events, so it belongs before
 * SetEvents.
 */
#include "WndCurveTemplate.h"
#include <QPainter>
#include <cstdlib>
#include <ctime>
#include "IniFile.h"
#include "Language.h"
#include "Setting.h"
#include "UITool.h"
#include "XImg.h"

namespace {
struct SeriesSetup {
    int viewId;
    double min;
    double max;
    int steps;
};
// The position in this table is the index into series_, and GenerateDemoData fills the series by
// fixed index, so rows cannot be reordered here alone.
constexpr SeriesSetup kSeries[CWndCurveTemplate::kSeriesCount] = {
    {2004, 0, 9, 8},     {3001, -10, 50, 10}, {3002, 0, 400, 5},  {4001, 0, 10, 5},
    {4002, 0, 10000, 10}, {4003, 0, 80, 8},   {4004, 0, 5000, 5}, {4005, 0, 10000, 5},
};

int SecondOfDay(const SYSTEMTIME& t) { return t.wHour * 3600 + t.wMinute * 60 + t.wSecond; }
}

CWndCurveTemplate::CWndCurveTemplate(QWidget* parent, std::function<int()> random)
    : CWndCurveBase(parent), random_(std::move(random))
{
    // Calling an empty std::function throws, so rand is used when no source is passed.
    if (!random_)
        random_ = [] { return rand(); };
    fileStart_ = TimeToSystemTime(static_cast<int64_t>(time(nullptr)));
    for (int s = 0; s < kSeriesCount; ++s) {
        const SeriesSetup& setup = kSeries[s];
        CDrawCurve& series = series_[s];
        series.SetYRange(setup.min, setup.max);
        series.SetYSteps(setup.steps);
        for (int i = 0; i < setup.steps; ++i) {
            // Labels name the lower end of each step, so the maximum has none: -10 to 50 in 10
            // steps gives -10, -4, 2 and so on up to 44. The first series counts from 1 to 8
            // instead.
            const int value = s == 0 ? i + 1
                                     : static_cast<int>((setup.max - setup.min) / setup.steps * i) +
                                           static_cast<int>(setup.min);
            const QString label = QString::number(value);
            series.SetYLabel(i, &label);
        }
    }
}

CWndCurveTemplate::~CWndCurveTemplate() = default;

int CWndCurveTemplate::SeriesViewId(int index)
{
    return index >= 0 && index < kSeriesCount ? kSeries[index].viewId : -1;
}

int CWndCurveTemplate::SeriesOfView(int viewId)
{
    for (int s = 0; s < kSeriesCount; ++s)
        if (kSeries[s].viewId == viewId)
            return s;
    return -1;
}

void CWndCurveTemplate::SetEvents(const std::vector<EventRecord>* events)
{
    // The events are copied, and a null pointer counts as an empty list. They must be in place
    // before GenerateDemoData, which adds demo events only when there are none.
    events_ = events ? *events : std::vector<EventRecord>();
    if (IsDemoDataOn()) {
        GenerateDemoData();
    } else {
        for (CDrawCurve& series : series_)
            series.RemoveAllPoints();
    }
    update();
}

void CWndCurveTemplate::SetFileInfo(const FileInfo* info)
{
    if (info) {
        fileStart_ = info->start;
        // Until this is set DrawEvents shows events of all dates, since fileStart_ then holds just
        // the time of construction.
        dayKnown_ = true;
    }
}

void CWndCurveTemplate::SetView(int id)
{
    viewId_ = id;
    update();
}

bool CWndCurveTemplate::IsDemoDataOn()
{
    const std::string& ini = CSetting::GetInstance()->GetIniPath();
    return !ini.empty() && IniGetInt(ini, "VIDEO", "DemoCurveData", 0) != 0;
}

void CWndCurveTemplate::GenerateDemoData()
{
    for (CDrawCurve& series : series_)
        series.RemoveAllPoints();
    int falling = 4500;
    int rising = 2000;
    for (int i = 0; i < kPointCount; ++i) {
        const int x = static_cast<int>(i * 864.0);
        series_[0].AddPoint(x, random_() % 9);
        series_[1].AddPoint(x, random_() % 15 + 16);
        series_[2].AddPoint(x, random_() % 40 + 200);
        series_[3].AddPoint(x, random_() % 10);
        series_[4].AddPoint(x, random_() % 8000);
        series_[5].AddPoint(x, random_() % 40);
        // The last two series are running values: one loses 0 to 39 at each point from 4500 down,
        // the other gains 0 to 19 from 2000 up.
        falling -= random_() % 40;
        series_[6].AddPoint(x, falling);
        rising += random_() % 20;
        series_[7].AddPoint(x, rising);
    }
    if (!events_.empty())
        return;
    for (int i = 0; i < kPointCount; ++i) {
        EventRecord event{};
        // The date comes from fileStart_, so that demo events pass the day filter; only the time
        // of day is random.
        event.time = fileStart_;
        event.time.wHour = static_cast<uint16_t>(random_() % 24);
        event.time.wMinute = static_cast<uint16_t>(random_() % 60);
        event.time.wSecond = static_cast<uint16_t>(random_() % 60);
        events_.push_back(event);
    }
}

// Lines run from the bottom up, so index i is also the number DrawEvents writes beside the line.
// The top edge gets none.
std::vector<int> CWndCurveTemplate::EventGridLines(const ViewRect& plot)
{
    std::vector<int> lines;
    const double rowHeight = plot.Height() / double(kGridRows);
    for (int i = 0; i < kGridRows; ++i)
        lines.push_back(static_cast<int>(plot.bottom - i * rowHeight));
    return lines;
}

// A null day lets every date through, and both ends of the range are included. An empty plot or
// range gives no markers.
std::vector<ViewRect> CWndCurveTemplate::EventMarkerRects(const std::vector<EventRecord>& events,
                                                          const ViewRect& plot, double start, double end,
                                                          const SYSTEMTIME* day)
{
    std::vector<ViewRect> rects;
    if (plot.IsEmpty() || end <= start)
        return rects;
    const int step = (plot.Height() - kMarkerSize) / 20;
    const int centre = (plot.top + plot.bottom) / 2;
    const QRect area = plot.ToQRect();
    for (size_t j = 0; j < events.size(); ++j) {
        const SYSTEMTIME& t = events[j].time;
        if (day && (t.wYear != day->wYear || t.wMonth != day->wMonth || t.wDay != day->wDay))
            continue;
        const int s = SecondOfDay(t);
        if (s < start || s > end)
            continue;
        int offset = static_cast<int>(j % 6) * step;
        if (j / 2 == 0)
            offset = -offset;
        const int x = ValueToX(area, s, start, end);
        rects.push_back({x, centre + offset - kMarkerSize, x + kMarkerSize, centre + offset});
    }
    return rects;
}

void CWndCurveTemplate::DrawData(QPainter* dc, const ViewRect& plot, double start, double end)
{
    for (CDrawCurve& series : series_)
        series.SetXRange(start, end);
    if (viewId_ == kEventView) {
        DrawEvents(dc, plot, start, end);
        return;
    }
    // An id without a series leaves the plot blank, while a known series without points is still
    // drawn and then gets the notice.
    const int s = SeriesOfView(viewId_);
    if (s < 0)
        return;
    series_[s].Draw(dc, plot, static_cast<int>(start), static_cast<int>(end));
    if (series_[s].GetPoints().empty())
        DrawNoData(dc, plot);
}

void CWndCurveTemplate::DrawNoData(QPainter* dc, const ViewRect& plot)
{
    if (plot.IsEmpty())
        return;
    // The painter is shared by the whole paintEvent, so font and pen are put back for what is
    // drawn afterwards.
    dc->save();
    dc->setFont(CreateUIFont(12, 400));
    dc->setPen(ToQColor(0x7F7F7F));
    dc->drawText(plot.ToQRect(), Qt::AlignCenter | Qt::TextSingleLine, CLanguage::GetInstance()->GetString(10330));
    dc->restore();
}

void CWndCurveTemplate::DrawEvents(QPainter* dc, const ViewRect& plot, double start, double end)
{
    if (plot.IsEmpty() || end <= start)
        return;
    dc->save();
    dc->setFont(CreateUIFont(12, 700));
    int textHeight = 0;
    GetStringWidth(dc, QString::fromUtf8("ABC中文"), &textHeight);
    const std::vector<int> lines = EventGridLines(plot);
    for (int i = 0; i < kGridRows; ++i) {
        const int y = lines[i];
        dc->setPen(Qt::black);
        dc->drawText(QRect(plot.left - 40, y - textHeight / 2, 38, textHeight),
                     Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, QString::number(i));
        dc->setPen(QPen(ToQColor(0xAEAEAE), 1));
        dc->drawLine(plot.left, y, plot.right, y);
    }
    dc->restore();

    // The grid is already drawn at this point, so a view without events shows its numbered lines
    // under the notice.
    if (events_.empty()) {
        DrawNoData(dc, plot);
        return;
    }
    CxImg marker;
    if (!marker.Load(QString::fromStdString(CSetting::GetInstance()->GetThemeFolder() + "curve/round_point.png")))
        return;
    for (const ViewRect& rect : EventMarkerRects(events_, plot, start, end, dayKnown_ ? &fileStart_ : nullptr))
        marker.DrawToRect(dc, rect.ToQRect());
    marker.Release();
}
