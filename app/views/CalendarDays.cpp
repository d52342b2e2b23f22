/*
 * Holds a list of distinct days, lays them out in rows of seven cells under month headings and
 * turns mouse points back into days. The days come from day records, file records or single
 * AddDate calls. Layout has to run after the days change, because only it creates the rectangles
 * that HitTest searches. A day and its rectangle share one index, which HitTest returns and
 * SelectDay takes.
 */
#include "CalendarDays.h"
#include <algorithm>
#include <ctime>
#include <unordered_set>

namespace {
// Packs a date into one number that sorts like the date: 6 May 2024 becomes 20240506.
int DateKey(const CalendarDate& d) { return d.year * 10000 + d.month * 100 + d.day; }
}

// Only the sign and zero matter; the difference is not a number of days.
int CalendarDays::CompareDates(const CalendarDate& a, const CalendarDate& b)
{
    return DateKey(a) - DateKey(b);
}

CalendarDate CalendarDays::Today()
{
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

// Inserts before the first later day, which keeps a sorted list sorted; a day already present is
// ignored.
void CalendarDays::AddDate(const CalendarDate& date)
{
    auto at = days_.begin();
    for (; at != days_.end(); ++at) {
        const int order = CompareDates(*at, date);
        if (order == 0)
            return;
        if (order > 0)
            break;
    }
    days_.insert(at, date);
}

void CalendarDays::Clear()
{
    days_.clear();
    monthHeaders_.clear();
    dayRects_.clear();
    headerRects_.clear();
}

template <class Record, class DateOf>
void CalendarDays::SetFromList(const std::vector<Record>& list, DateOf dateOf)
{
    Clear();
    std::unordered_set<int> seen;
    for (const Record& record : list) {
        const CalendarDate date = dateOf(record);
        // Only the first record of each day is kept, in the order of the source list, without
        // sorting.
        if (seen.insert(DateKey(date)).second)
            days_.push_back(date);
    }
    if (!days_.empty())
        selected_ = 0;
}

void CalendarDays::SetFromDayList(const std::vector<DayRecord>& days)
{
    SetFromList(days, [](const DayRecord& r) { return CalendarDate{r.year, r.month, r.day}; });
}

void CalendarDays::SetFromFileList(const std::vector<FileRecord>& files)
{
    SetFromList(files, [](const FileRecord& r) {
        return CalendarDate{r.start.wYear, r.start.wMonth, r.start.wDay};
    });
}

void CalendarDays::Layout(const ViewRect& client)
{
    // An empty client area leaves the previous rectangles in place.
    if (client.IsEmpty())
        return;
    titleRect_ = {client.left + 10, client.top + 10, client.right, client.top + 35};
    dayArea_ = {client.left + 10, client.top + 37, client.right - 10, client.bottom - 10};
    LayoutDays(dayArea_);
}

void CalendarDays::LayoutDays(const ViewRect& area)
{
    if (area.IsEmpty())
        return;
    // A width of 352 gives 352 / 7 - 2 = 48 after truncation, and cells then start every 50
    // pixels.
    const int cellWidth = static_cast<int>(area.Width() * 1.0 / 7 - 2);
    dayRects_.clear();
    headerRects_.clear();
    monthHeaders_.clear();
    int y = area.top;
    int lastMonth = -1;
    int count = 0;
    for (const CalendarDate& date : days_) {
        const int month = date.year * 100 + date.month;
        if (month != lastMonth) {
            if (lastMonth != -1)
                y += kRowPitch;
            lastMonth = month;
            count = 0;
            headerRects_.push_back({area.left, y, area.right, y + kCellHeight});
            monthHeaders_.push_back(date);
        }
        // True for the first day of a month too, which moves it below its heading; the eighth day
        // opens the next row.
        if (count % 7 == 0)
            y += kRowPitch;
        const int x = area.left + (count % 7) * (cellWidth + 2);
        dayRects_.push_back({x, y, x + cellWidth, y + kCellHeight});
        ++count;
    }
}

int CalendarDays::HitTest(int x, int y) const
{
    // Days may have been added since the last layout, so only indexes present in both lists are
    // tried.
    const size_t count = std::min(dayRects_.size(), days_.size());
    for (size_t i = 0; i < count; ++i)
        if (dayRects_[i].Contains(QPoint(x, y)))
            return static_cast<int>(i);
    return -1;
}

bool CalendarDays::SelectDay(int index)
{
    if (index == selected_ || index < 0)
        return false;
    selected_ = index;
    return true;
}

CalendarDate CalendarDays::GetSelectedDate() const
{
    if (selected_ >= 0 && selected_ < static_cast<int>(days_.size()))
        return days_[selected_];
    return Today();
}
