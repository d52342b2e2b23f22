// The curve panel's vehicle-data view: over the time of day, either the
// event chart (each event of the searched folder a round marker at its time)
// or one of eight value series. Nothing records such values yet, so the
// series stay empty and say so; the [VIDEO] DemoCurveData setting fills them
// (and an event-less folder) with made-up demonstration values instead.
#pragma once
#include <functional>
#include <vector>
#include "DrawCurve.h"
#include "RecordTypes.h"
#include "SystemTime.h"
#include "WndCurveBase.h"

class CWndCurveTemplate : public CWndCurveBase {
    Q_OBJECT
public:
    static constexpr int kControlId = 204;
    static constexpr int kEventView = 2001;
    static constexpr int kSeriesCount = 8;
    static constexpr int kPointCount = 100;
    static constexpr int kMarkerSize = 22;
    static constexpr int kGridRows = 9;

    // random stands for the C library's rand(); tests pass their own.
    explicit CWndCurveTemplate(QWidget* parent = nullptr, std::function<int()> random = {});
    ~CWndCurveTemplate() override;

    void SetEvents(const std::vector<EventRecord>* events);
    void SetFileInfo(const FileInfo* info);
    void SetView(int id);
    void GenerateDemoData();
    // The setting that turns the demonstration values on; off by default.
    static bool IsDemoDataOn();

    int GetView() const { return viewId_; }
    const std::vector<EventRecord>& GetEvents() const { return events_; }
    CDrawCurve& GetSeries(int index) { return series_[index]; }
    static int SeriesViewId(int index);
    // The series shown by a view id, -1 for none.
    static int SeriesOfView(int viewId);

    // The event chart's geometry: grid lines from the bottom up, and one
    // marker rectangle per event in the visible range. The range is seconds
    // of a day: given the day, the events of other days have no place on it
    // (without it, each event stands at its time of day).
    static std::vector<int> EventGridLines(const ViewRect& plot);
    static std::vector<ViewRect> EventMarkerRects(const std::vector<EventRecord>& events, const ViewRect& plot,
                                                  double start, double end, const SYSTEMTIME* day = nullptr);

    void DrawData(QPainter* dc, const ViewRect& plot, double start, double end) override;

private:
    void DrawNoData(QPainter* dc, const ViewRect& plot);
    void DrawEvents(QPainter* dc, const ViewRect& plot, double start, double end);

    SYSTEMTIME fileStart_{};
    bool dayKnown_ = false;     // a recording was opened: the chart is its day's
    int viewId_ = kEventView;
    std::vector<EventRecord> events_;
    CDrawCurve series_[kSeriesCount];
    std::function<int()> random_;
};
