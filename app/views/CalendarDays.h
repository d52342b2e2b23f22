// The calendar's dates and their geometry as plain logic: the distinct dates
// of a search in list order, grouped by month under header lines, seven
// cells to a row, and the selected date. The window only paints and clicks.
#pragma once
#include <cstdint>
#include <vector>
#include "FileRecord.h"
#include "SystemTime.h"
#include "ViewRect.h"

struct CalendarDate {
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    bool operator==(const CalendarDate&) const = default;
};

class CalendarDays {
public:
    static constexpr int kRowPitch = 27;
    static constexpr int kCellHeight = 25;

    // key(a) - key(b), key = year * 10000 + month * 100 + day.
    static int CompareDates(const CalendarDate& a, const CalendarDate& b);
    static CalendarDate Today();

    // Inserted in date order; a date already present is not inserted again.
    void AddDate(const CalendarDate& date);
    void Clear();
    // Replace the dates by the distinct dates of the list in its order;
    // the first becomes selected when there is one.
    void SetFromDayList(const std::vector<DayRecord>& days);
    void SetFromFileList(const std::vector<FileRecord>& files);

    // Nothing for an empty client rectangle.
    void Layout(const ViewRect& client);
    // Nothing for an empty area: the rectangles keep their old values.
    void LayoutDays(const ViewRect& area);
    int HitTest(int x, int y) const;
    // True when the selection changed.
    bool SelectDay(int index);

    CalendarDate GetSelectedDate() const;
    int GetSelectedIndex() const { return selected_; }
    void SetSelectedIndex(int index) { selected_ = index; }

    const std::vector<CalendarDate>& Days() const { return days_; }
    const std::vector<CalendarDate>& MonthHeaders() const { return monthHeaders_; }
    const std::vector<ViewRect>& DayRects() const { return dayRects_; }
    const std::vector<ViewRect>& HeaderRects() const { return headerRects_; }
    const ViewRect& DayArea() const { return dayArea_; }
    const ViewRect& TitleRect() const { return titleRect_; }

private:
    template <class Record, class DateOf>
    void SetFromList(const std::vector<Record>& list, DateOf dateOf);

    std::vector<CalendarDate> days_;
    std::vector<CalendarDate> monthHeaders_;
    std::vector<ViewRect> dayRects_;
    std::vector<ViewRect> headerRects_;
    ViewRect dayArea_;
    ViewRect titleRect_;
    int selected_ = -1;
};
