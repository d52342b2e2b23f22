// The search views' plain logic: the calendar's dates and cells, the filter
// panel's choices and layout, and the timeline's bands.
#include <gtest/gtest.h>
#include <cstring>
#include "CalendarDays.h"
#include "FileTypeFilter.h"
#include "MountWatcher.h"
#include "WndChannelRecord.h"
#include "WndCurveTemplate.h"

namespace {
// Zeroes the record first and then sets just the date, so the other fields of a day record read as
// 0 in these tests.
DayRecord Day(int y, int m, int d)
{
    DayRecord r{};
    r.year = y;
    r.month = m;
    r.day = d;
    return r;
}

// Sets just the date and hour of the start, which is where the calendar takes a file's date from.
// The casts narrow int to the 16-bit time fields, so the arguments must fit them.
FileRecord FileOn(int y, int m, int d, int hour)
{
    FileRecord r{};
    r.start.wYear = static_cast<uint16_t>(y);
    r.start.wMonth = static_cast<uint16_t>(m);
    r.start.wDay = static_cast<uint16_t>(d);
    r.start.wHour = static_cast<uint16_t>(hour);
    return r;
}

// Item 0 is "All" with code -1 and item i has code 1000 + i, so an expected code tells its button:
// 1004 is button 4. The last value is the button's width, 40 for "All" and 30 + i for the rest,
// which the layout tests rely on.
std::vector<AlarmTypeItem> Items(int types)
{
    std::vector<AlarmTypeItem> items{{-1, "All", 40}};
    for (int i = 1; i <= types; ++i)
        items.push_back({1000 + i, QStringLiteral("T%1").arg(i), 30 + i});
    return items;
}
}

// The day area is 172 - 2 * 10 = 152 wide. Seven columns give a step of 152 / 7 = 21, rounded
// down, and a cell takes 19 of it, which leaves a gap of 2. The title keeps the left margin but
// runs to the right edge.
TEST(CalendarDays, CellsOfANarrowCalendarStepBy21Pixels)
{
    CalendarDays days;
    days.SetFromDayList({Day(2024, 3, 1), Day(2024, 3, 2), Day(2024, 3, 3), Day(2024, 3, 4),
                         Day(2024, 3, 5), Day(2024, 3, 6), Day(2024, 3, 7)});
    days.Layout(MakeViewRect(0, 0, 172, 400));
    EXPECT_EQ(days.DayArea(), MakeViewRect(10, 37, 162, 390));
    EXPECT_EQ(days.TitleRect(), MakeViewRect(10, 10, 172, 35));
    const int lefts[] = {10, 31, 52, 73, 94, 115, 136};
    ASSERT_EQ(days.DayRects().size(), 7u);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(days.DayRects()[i].left, lefts[i]) << "cell " << i;
        EXPECT_EQ(days.DayRects()[i].Width(), 19) << "cell " << i;
    }
}

// A header and a row of cells each take 27 pixels. March has its header at 0 and its cells at 27,
// and April follows with its header at 54 and its cells at 81.
TEST(CalendarDays, MonthGroupsStackHeadersAndRows)
{
    CalendarDays days;
    days.SetFromDayList({Day(2024, 3, 1), Day(2024, 3, 9), Day(2024, 3, 30), Day(2024, 4, 2), Day(2024, 4, 3)});
    days.Layout(MakeViewRect(0, 0, 300, 400));
    const int top = days.DayArea().top;
    ASSERT_EQ(days.HeaderRects().size(), 2u);
    EXPECT_EQ(days.HeaderRects()[0].top, top);
    EXPECT_EQ(days.HeaderRects()[1].top, top + 54);
    // A header carries the first listed date of its month, here the 2nd, not the 1st of the month.
    EXPECT_EQ(days.MonthHeaders()[1], (CalendarDate{2024, 4, 2}));
    EXPECT_EQ(days.DayRects()[0].top, top + 27);
    // Cells are filled in list order without regard to weekdays, so the 1st, 9th and 30th stand
    // side by side in one row.
    EXPECT_EQ(days.DayRects()[2].top, top + 27);
    EXPECT_EQ(days.DayRects()[3].top, top + 81);
    EXPECT_EQ(days.DayRects()[3].left, days.DayArea().left);    // a new month starts in the first column

    CalendarDays eight;
    std::vector<DayRecord> list;
    for (int d = 1; d <= 8; ++d)
        list.push_back(Day(2024, 5, d));
    eight.SetFromDayList(list);
    eight.Layout(MakeViewRect(0, 0, 300, 400));
    // Seven cells fill a row, so the one with index 7 goes back to the first column, one row of 27
    // pixels lower.
    EXPECT_EQ(eight.DayRects()[7].left, eight.DayRects()[0].left);
    EXPECT_EQ(eight.DayRects()[7].top, eight.DayRects()[0].top + 27);
}

TEST(CalendarDays, FillingKeepsEachDateOnceInListOrderAndSelectsTheFirst)
{
    CalendarDays days;
    // A selection made before the fill must not survive it: index 5 would lie past the two dates
    // that remain.
    days.SetSelectedIndex(5);
    days.SetFromDayList({Day(2024, 5, 2), Day(2024, 5, 1), Day(2024, 5, 2)});
    // The second 2 May is dropped, and 2 May stays ahead of 1 May because a fill does not sort.
    // AddDate does.
    EXPECT_EQ(days.Days(), (std::vector<CalendarDate>{{2024, 5, 2}, {2024, 5, 1}}));
    EXPECT_EQ(days.GetSelectedIndex(), 0);

    std::vector<FileRecord> files;
    // Hours 0 to 5 fall on the 7th and hours 6 to 9 on the 8th, so ten files come down to two
    // dates.
    for (int i = 0; i < 10; ++i)
        files.push_back(FileOn(2024, 6, i < 6 ? 7 : 8, i));
    days.SetFromFileList(files);
    EXPECT_EQ(days.Days(), (std::vector<CalendarDate>{{2024, 6, 7}, {2024, 6, 8}}));

    // An empty list leaves no dates and the old selection, which now reads as today.
    days.SetSelectedIndex(1);
    days.SetFromDayList({});
    EXPECT_TRUE(days.Days().empty());
    EXPECT_EQ(days.GetSelectedIndex(), 1);
    EXPECT_EQ(days.GetSelectedDate(), CalendarDays::Today());
}

// Unlike a fill, AddDate puts each date in its sorted place, whatever the order of the calls, and
// drops one that is already there.
TEST(CalendarDays, AddDateKeepsDateOrderWithoutDuplicates)
{
    CalendarDays days;
    // Naming the type of the first element fixes the element type of the list, so the others can
    // be bare braces.
    for (CalendarDate d : {CalendarDate{2024, 5, 3}, {2023, 12, 31}, {2024, 5, 1}, {2024, 5, 3}})
        days.AddDate(d);
    EXPECT_EQ(days.Days(), (std::vector<CalendarDate>{{2023, 12, 31}, {2024, 5, 1}, {2024, 5, 3}}));
    // The year outranks month and day: 31 December 2023 comes before 1 January 2024 although its
    // month and day are the larger ones.
    EXPECT_LT(CalendarDays::CompareDates({2023, 12, 31}, {2024, 1, 1}), 0);
    EXPECT_EQ(CalendarDays::CompareDates({2024, 1, 1}, {2024, 1, 1}), 0);
}

TEST(CalendarDays, HitTestCountsLeftAndTopInsideRightAndBottomOutside)
{
    CalendarDays days;
    days.SetFromDayList({Day(2024, 3, 1), Day(2024, 3, 2)});
    days.Layout(MakeViewRect(0, 0, 172, 400));
    const ViewRect first = days.DayRects()[0];
    // The first cell spans x from 10 up to but not including 29. So 28 still hits it, 29 and 30
    // fall in the gap, and 31, which is right + 2, starts the second cell.
    struct Case { int x, y, index; } cases[] = {
        {first.left, first.top, 0},
        {first.right - 1, first.bottom - 1, 0},
        {first.right, first.top, -1},           // the 2-pixel gap
        {first.left, first.bottom, -1},
        {first.right + 2, first.top + 5, 1},
        {first.left + 5, days.HeaderRects()[0].top + 5, -1},    // a header
    };
    for (const Case& c : cases)
        EXPECT_EQ(days.HitTest(c.x, c.y), c.index) << c.x << "," << c.y;

    // SelectDay returns whether the selection changed. The fill has already selected index 0, so
    // choosing it again gives false, and a miss from HitTest (-1) can be passed straight in.
    EXPECT_FALSE(days.SelectDay(-1));
    EXPECT_FALSE(days.SelectDay(0));        // already selected
    EXPECT_TRUE(days.SelectDay(1));
}

TEST(CalendarDays, TooSmallAreaKeepsTheOldCells)
{
    CalendarDays days;
    days.SetFromDayList({Day(2024, 3, 1)});
    days.Layout(MakeViewRect(0, 0, 172, 400));
    const auto before = days.DayRects();
    // The day area starts at 37 and ends 10 above the bottom, so a height of 47 leaves it 47 - 10
    // - 37 = 0 pixels. The layout then gives up and the earlier cells stay.
    days.Layout(MakeViewRect(0, 0, 172, 47));
    EXPECT_EQ(days.DayRects(), before);
    // A new list on a too-small window has no cells to draw or hit.
    days.SetFromDayList({Day(2024, 3, 1), Day(2024, 3, 2)});
    // A width of 20 is used up by the two margins of 10. The single cell of the earlier list must
    // not remain, since it belongs to dates that were replaced.
    days.Layout(MakeViewRect(0, 0, 20, 400));
    EXPECT_TRUE(days.DayRects().empty());
    // The point lies just inside the corner of the cell from the 172-pixel layout, at left 10 and
    // top 37 + 27 = 64, so a leftover cell would be hit here.
    EXPECT_EQ(days.HitTest(12, 70), -1);
}

// Slot k stands for the hours 2k - 1 and 2k, so slot 12 gives 23 and 24. A filter of {-1} means no
// restriction, and it is returned both when all slots are on and when none is.
TEST(FileTypeSelection, HourSlotsGiveTheirTwoHourValues)
{
    struct Case { std::vector<int> clicks; std::vector<int> hours; } cases[] = {
        {{}, {-1}},
        {{1}, {1, 2}},
        {{1, 12}, {1, 2, 23, 24}},
        {{1, 1}, {-1}},                 // on then off: nothing chosen
        {{0}, {-1}},                    // all turned off: nothing chosen
    };
    for (const Case& c : cases) {
        FileTypeSelection s;
        // The reset leaves everything chosen. The first click on a single slot narrows the choice
        // to that slot instead of switching it off.
        s.ResetHours();
        for (int k : c.clicks)
            s.ClickHour(k);
        EXPECT_EQ(s.GetHourFilter(), c.hours) << "clicks " << c.clicks.size();
    }
}

// Button 0 drives the whole row. From a partial choice it turns all 13 buttons on, itself
// included, and from all on it turns all 13 off.
TEST(FileTypeSelection, AllHourButtonTwiceLeavesEverySlotOff)
{
    FileTypeSelection s;
    s.ResetHours();
    s.ClickHour(3);
    s.ClickHour(0);
    for (int k = 0; k < 13; ++k)
        EXPECT_TRUE(s.IsHourSelected(k)) << k;
    s.ClickHour(0);
    for (int k = 0; k < 13; ++k)
        EXPECT_FALSE(s.IsHourSelected(k)) << k;
    // With every slot off the filter still reads as no restriction, so a query never ends up with
    // an empty list of hours.
    EXPECT_EQ(s.GetHourFilter(), std::vector<int>{-1});

    // Every slot on one by one turns all on again.
    for (int k = 1; k <= 12; ++k)
        s.ClickHour(k);
    // Button 0 follows the twelve slots: the click that completes them switches it on as well.
    EXPECT_TRUE(s.IsHourSelected(0));
    EXPECT_EQ(s.GetHourFilter(), std::vector<int>{-1});
}

// The 5 given to each click is the number of types on show, which decides when the choice is
// complete. The 26 given to the filter is the number of buttons in the row.
TEST(FileTypeSelection, CheckingEveryVisibleTypeReturnsToAll)
{
    const auto items = Items(5);
    FileTypeSelection s;
    s.ResetAlarmTypes();
    s.ClickAlarmType(2, 5);
    s.ClickAlarmType(4, 5);
    EXPECT_FALSE(s.IsAlarmChecked(0));
    EXPECT_EQ(s.GetAlarmTypeFilter(items, 26), (std::vector<int>{1002, 1004}));
    // Types 2 and 4 are already checked, so 1, 3 and 5 complete the five, and the choice collapses
    // to "All" with a filter of {-1} instead of five codes.
    for (int j : {1, 3, 5})
        s.ClickAlarmType(j, 5);
    EXPECT_TRUE(s.IsAlarmChecked(0));
    for (int j = 1; j <= 5; ++j)
        EXPECT_TRUE(s.IsAlarmChecked(j)) << j;
    EXPECT_EQ(s.GetAlarmTypeFilter(items, 26), std::vector<int>{-1});
}

// A type's shown state and its own flag are different things. With "All" on, button 3 shows as
// checked without a click of its own, while the flag of button 1 has been cleared.
TEST(FileTypeSelection, AllTypeButtonFlipsTheOthersShownState)
{
    FileTypeSelection s;
    s.ResetAlarmTypes();
    s.ClickAlarmType(1, 5);         // partial choice
    s.ClickAlarmType(0, 5);
    EXPECT_TRUE(s.IsAlarmChecked(3));
    EXPECT_FALSE(s.AlarmFlag(1));
    // The second click on "All" takes the check marks off the types but leaves "All" itself
    // checked, unlike the hour row, where button 0 goes off too.
    s.ClickAlarmType(0, 5);
    EXPECT_FALSE(s.IsAlarmChecked(3));
    EXPECT_TRUE(s.IsAlarmChecked(0));
    EXPECT_TRUE(s.AlarmFlag(0));
}

TEST(FileTypeSelection, FilterReadsOnlyTypesThatHaveAnItem)
{
    // A flag left on a button whose item is gone must not read past the items.
    FileTypeSelection s;
    s.ResetAlarmTypes();
    s.ClickAlarmType(2, 25);
    s.ClickAlarmType(20, 25);
    // Items(3) has entries 0 to 3. Flag 2 gives 1002, and flag 20 is passed over although the
    // count of 26 buttons covers it.
    EXPECT_EQ(s.GetAlarmTypeFilter(Items(3), 26), std::vector<int>{1002});
    EXPECT_EQ(s.GetAlarmTypeFilter(Items(3), 0), std::vector<int>{-1});   // no buttons
}

// RemoveItem returns true for a row and index that exist. Removing a single slot leaves the others
// alone, while removing item 0 clears the whole row.
TEST(FileTypeSelection, RemovedItemsClearTheirFlagsAndUnknownOnesAreIgnored)
{
    FileTypeSelection s;
    s.ResetHours();
    s.ClickHour(2);
    s.ClickHour(3);
    EXPECT_TRUE(s.RemoveItem(FileTypeSelection::kRowHour, 2));
    // Slot 2 is gone and slot 3 remains, which stands for the hours 5 and 6.
    EXPECT_EQ(s.GetHourFilter(), (std::vector<int>{5, 6}));
    EXPECT_TRUE(s.RemoveItem(FileTypeSelection::kRowHour, 0));
    EXPECT_FALSE(s.IsHourSelected(3));
    EXPECT_EQ(s.GetHourFilter(), std::vector<int>{-1});
    // Hour indices run from 0 to 12 and alarm types from 0 to 25, so 13 and 26 are the first
    // values past each row. There are rows 0 and 1 but no row 2.
    EXPECT_FALSE(s.RemoveItem(FileTypeSelection::kRowHour, 13));
    EXPECT_FALSE(s.RemoveItem(FileTypeSelection::kRowAlarmType, 26));
    EXPECT_FALSE(s.RemoveItem(FileTypeSelection::kRowAlarmType, -1));
    EXPECT_FALSE(s.RemoveItem(2, 0));
}

// Rows start at 10, 36 and 62, each 22 high with 4 between. Buttons start at 94 and follow each
// other 4 pixels apart, so hour button i, being 40 wide, starts at 94 + 44 * i.
TEST(FileTypeLayout, RowsFollowTheirFixedGrid)
{
    const auto layout = FileTypeLayout::Compute(1000, 114, {40, 40, 90}, Items(2));
    EXPECT_EQ(layout.driveButtons[0], MakeViewRect(94, 10, 134, 32));
    EXPECT_EQ(layout.driveButtons[1], MakeViewRect(138, 10, 178, 32));
    EXPECT_EQ(layout.driveButtons[2], MakeViewRect(182, 10, 272, 32));
    EXPECT_EQ(layout.hourButtons[0], MakeViewRect(94, 36, 134, 58));
    EXPECT_EQ(layout.hourButtons[12], MakeViewRect(94 + 12 * 44, 36, 134 + 12 * 44, 58));
    EXPECT_EQ(layout.alarmButtons[0], MakeViewRect(94, 62, 134, 84));
    EXPECT_EQ(layout.alarmButtons[1], MakeViewRect(138, 62, 169, 84));
    // The query and list buttons are placed from the right: both end 20 pixels short of the width
    // of 1000. The preview button ends 4 pixels left of the list button.
    EXPECT_EQ(layout.query, MakeViewRect(900, 20, 980, 58));
    EXPECT_EQ(layout.viewList, MakeViewRect(910, 50, 980, 72));
    EXPECT_EQ(layout.viewPreview, MakeViewRect(836, 50, 906, 72));
    EXPECT_EQ(layout.neededHeight, 62);
}

TEST(FileTypeLayout, OnlyTheHourRowWraps)
{
    // 94 + 5 * 44 = 314: the sixth button would reach the edge at 354.
    const auto layout = FileTypeLayout::Compute(354, 114, {40, 40, 90, 90, 90, 90}, Items(8));
    EXPECT_EQ(layout.hourButtons[4].top, 36);
    // Five hour buttons fit in a row, so the sixth starts a new one at 36 + 26 = 62. The last,
    // index 12, lands in row 12 / 5 = 2 at 88, which pushes the alarm row down to 114.
    EXPECT_EQ(layout.hourButtons[5], MakeViewRect(94, 62, 134, 84));
    EXPECT_EQ(layout.hourButtons[12].top, 88);
    EXPECT_EQ(layout.alarmLabel.top, 114);
    // The drive and alarm rows stay on one line and run past the right edge instead of wrapping.
    EXPECT_GT(layout.driveButtons.back().right, 354);
    EXPECT_GT(layout.alarmButtons.back().right, 354);
    // A text of 60 gives 60 + 12 = 72, and a text of 12 gets the minimum of 40. With the flag set
    // the same short text gives 90.
    EXPECT_EQ(FileTypeLayout::DriveButtonWidth(false, 12), 40);
    EXPECT_EQ(FileTypeLayout::DriveButtonWidth(true, 12), 90);
    EXPECT_EQ(FileTypeLayout::DriveButtonWidth(false, 60), 72);
}

// The summary takes the first band under row number -1, so channel row j is found at index j + 1.
// Five bands share the height of 100, which makes 20 each.
TEST(ChannelRowBands, SummaryAndFourRowsShareThePlot)
{
    const auto bands = CWndChannelRecord::LayoutBands(MakeViewRect(50, 20, 450, 120), 0, 4, 4);
    ASSERT_EQ(bands.size(), 5u);
    EXPECT_EQ(bands[0].row, -1);
    EXPECT_EQ(bands[0].rect, MakeViewRect(50, 20, 450, 40));
    EXPECT_EQ(bands[0].background, 0xEAE4DDu);
    const COLORREF shades[] = {0xFAFAFA, 0xE3E3E3, 0xFAFAFA, 0xE3E3E3};
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(bands[j + 1].row, j);
        EXPECT_EQ(bands[j + 1].rect.top, 40 + 20 * j);
        EXPECT_EQ(bands[j + 1].background, shades[j]);
    }
    // Scrolled to the second of eight rows: rows 1 to 4.
    const auto scrolled = CWndChannelRecord::LayoutBands(MakeViewRect(0, 0, 100, 100), 1, 4, 8);
    ASSERT_EQ(scrolled.size(), 5u);
    EXPECT_EQ(scrolled[1].row, 1);
    EXPECT_EQ(scrolled[4].row, 4);
}

namespace {
// The braces follow the order of SYSTEMTIME, where the weekday stands between month and day; it is
// left 0. The casts are required, because braces do not allow int to narrow to 16 bits.
EventRecord EventAt(int day, int hour, int minute, int second)
{
    EventRecord e{};
    e.time = {2024, 5, 0, static_cast<uint16_t>(day), static_cast<uint16_t>(hour), static_cast<uint16_t>(minute),
              static_cast<uint16_t>(second), 0};
    return e;
}
}

TEST(EventChart, MarkersAlternateAroundTheCentreLine)
{
    const ViewRect plot = MakeViewRect(50, 10, 50 + 864, 10 + 222);    // one pixel per 100 seconds
    std::vector<EventRecord> events;
    // Without a day to match, the date is ignored: events of the 17th, 18th and 19th at one
    // o'clock all get the same x, 3600 / 100 = 36 pixels into the plot.
    for (int j = 0; j < 8; ++j)
        events.push_back(EventAt(17 + j % 3, 1, 0, 0));       // several days, one time of day
    const auto rects = CWndCurveTemplate::EventMarkerRects(events, plot, 0, 86400);
    ASSERT_EQ(rects.size(), 8u);
    const int centre = (10 + 232) / 2;
    // The bottoms spread around the centre so that markers at one time can be told apart. Index 6
    // returns to the centre like index 0, but index 7 lies at +10 where index 1 lies at -10.
    const int bottoms[] = {centre, centre - 10, centre + 20, centre + 30, centre + 40, centre + 50, centre,
                           centre + 10};
    for (int j = 0; j < 8; ++j) {
        EXPECT_EQ(rects[j].bottom, bottoms[j]) << "event " << j;
        EXPECT_EQ(rects[j].Height(), 22) << "event " << j;
        EXPECT_EQ(rects[j].left, 50 + 36) << "event " << j;
    }
}

// The chart of an opened recording's day places that day's events only: an
// alarm of another day has no time on it.
TEST(EventChart, OnADaysChartOnlyThatDaysEventsArePlaced)
{
    const ViewRect plot = MakeViewRect(0, 0, 864, 100);
    const std::vector<EventRecord> events{EventAt(17, 9, 0, 0), EventAt(18, 10, 0, 0), EventAt(17, 11, 0, 0),
                                          EventAt(16, 12, 0, 0)};
    // Just the date of this value counts. Its time of 8:30 does not move the origin, so 9:00 is
    // still placed at 9 * 36 pixels from midnight.
    const SYSTEMTIME day = {2024, 5, 0, 17, 8, 30, 0, 0};
    const auto rects = CWndCurveTemplate::EventMarkerRects(events, plot, 0, 86400, &day);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].left, 9 * 36);
    EXPECT_EQ(rects[1].left, 11 * 36);
    // Leaving out the day places the events of all three dates.
    EXPECT_EQ(CWndCurveTemplate::EventMarkerRects(events, plot, 0, 86400).size(), 4u);
}

TEST(EventChart, RangeEndsAreIncludedAndOutsideIsSkipped)
{
    const ViewRect plot = MakeViewRect(0, 0, 600, 100);
    const std::vector<EventRecord> events{EventAt(1, 8, 0, 0), EventAt(1, 9, 0, 0), EventAt(1, 7, 59, 59),
                                          EventAt(1, 9, 0, 1)};
    // One hour over 600 pixels is 6 seconds per pixel. The events at 8:00 and 9:00 land on the two
    // edges, and those a second outside are skipped.
    const auto rects = CWndCurveTemplate::EventMarkerRects(events, plot, 8 * 3600, 9 * 3600);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].left, 0);
    EXPECT_EQ(rects[1].left, 600);
    // A marker hangs to the right of its time, so one at the end of the range reaches 22 pixels
    // past the plot.
    EXPECT_EQ(rects[1].right, 622);
    // An empty range and a plot without width have no scale, so both give no markers instead of a
    // division by zero.
    EXPECT_TRUE(CWndCurveTemplate::EventMarkerRects(events, plot, 9 * 3600, 9 * 3600).empty());
    EXPECT_TRUE(CWndCurveTemplate::EventMarkerRects(events, MakeViewRect(0, 0, 0, 100), 0, 86400).empty());

    const auto lines = CWndCurveTemplate::EventGridLines(MakeViewRect(0, 10, 100, 100));
    // Lines rise from the bottom in steps of 10 and stop before the top edge: 100 down to 20, with
    // none at 10.
    EXPECT_EQ(lines, (std::vector<int>{100, 90, 80, 70, 60, 50, 40, 30, 20}));
}

// The ids are not one run, since series 0 has 2004 and series 1 starts at 3001, so the mapping is
// checked in both directions.
TEST(EventChart, ViewIdsNameTheirSeries)
{
    const int ids[] = {2004, 3001, 3002, 4001, 4002, 4003, 4004, 4005};
    for (int s = 0; s < 8; ++s) {
        EXPECT_EQ(CWndCurveTemplate::SeriesViewId(s), ids[s]);
        EXPECT_EQ(CWndCurveTemplate::SeriesOfView(ids[s]), s);
    }
    EXPECT_EQ(CWndCurveTemplate::SeriesOfView(2001), -1);
    EXPECT_EQ(CWndCurveTemplate::SeriesOfView(5000), -1);
}

TEST(FileTypeSelection, AlarmTypeClicksGiveTheirCodes)
{
    const auto items = Items(4);
    struct Case { const char* name; std::vector<int> clicks; std::vector<int> codes; } cases[] = {
        {"nothing clicked", {}, {-1}},
        {"one type", {3}, {1003}},
        {"two types in code order", {4, 1}, {1001, 1004}},
        {"a type on and off", {2, 2}, {-1}},
        {"all after a partial choice", {2, 0}, {-1}},
        {"a type after all again", {0, 2}, {1002}},         // all again clears every type flag
        {"every type", {1, 2, 3, 4}, {-1}},
        {"a button past the items", {9}, {-1}},
    };
    for (const Case& c : cases) {
        FileTypeSelection s;
        s.ResetAlarmTypes();
        for (int j : c.clicks)
            s.ClickAlarmType(j, 4);
        // Codes come out in item order, not click order. The 26 buttons outnumber the five items,
        // so the filter must also stop at the items.
        EXPECT_EQ(s.GetAlarmTypeFilter(items, 26), c.codes) << c.name;
    }
}

TEST(CalendarDays, SelectedDayOfTheList)
{
    const std::vector<FileRecord> files = {FileOn(2024, 5, 17, 8), FileOn(2024, 5, 17, 9), FileOn(2024, 6, 1, 0),
                                           FileOn(2023, 12, 31, 23)};
    // The four files give three dates in list order, so index 1 is 1 June and index 2 the older 31
    // December. Here -1 means that no day is picked after the fill.
    struct Case { int select; CalendarDate date; } cases[] = {
        {-1, {2024, 5, 17}},        // after filling: the first
        {1, {2024, 6, 1}},
        {2, {2023, 12, 31}},
        {3, CalendarDays::Today()}, // past the dates
    };
    for (const Case& c : cases) {
        CalendarDays days;
        days.SetFromFileList(files);
        if (c.select >= 0)
            days.SelectDay(c.select);
        EXPECT_EQ(days.GetSelectedDate(), c.date) << c.select;
    }
}

TEST(CalendarDays, DatesWithoutACellAreNeitherHitNorCounted)
{
    CalendarDays days;
    for (int d = 1; d <= 10; ++d)
        days.AddDate({2024, 5, d});
    days.Layout({0, 0, 210, 300});
    ASSERT_EQ(days.DayRects().size(), 10u);
    // Three more dates arrive before the next layout: only cells are hit.
    for (int d = 11; d <= 13; ++d)
        days.AddDate({2024, 5, d});
    const ViewRect last = days.DayRects().back();
    // The tenth cell has index 9. A point 3 pixels right of it is where an eleventh would stand,
    // and it misses although 13 dates are held by now.
    EXPECT_EQ(days.HitTest(last.left + 1, last.top + 1), 9);
    EXPECT_EQ(days.HitTest(last.right + 3, last.top + 1), -1);
    // A layout in an area too small keeps the old cells; they still name only existing dates.
    days.SetFromDayList({Day(2024, 7, 1), Day(2024, 7, 2)});
    days.LayoutDays({0, 0, 0, 0});
    EXPECT_TRUE(days.DayRects().empty());
    EXPECT_EQ(days.HitTest(5, 70), -1);
}

TEST(MountedVolumes, LocalVolumesRemovableFirst)
{
    // Entries without a local /dev device are dropped: sysfs, proc, tmpfs, nfs and overlay. So is
    // /boot/efi. The doubled backslash puts a literal \040 into the text, which is how the mount
    // table writes a space.
    const std::string table =
        "sysfs /sys sysfs rw 0 0\n"
        "proc /proc proc rw 0 0\n"
        "/dev/sda2 / ext4 rw 0 0\n"
        "tmpfs /run tmpfs rw 0 0\n"
        "/dev/sda1 /boot/efi vfat rw 0 0\n"
        "/dev/sda3 /home ext4 rw 0 0\n"
        "/dev/sdb1 /mnt/card\\040one vfat rw 0 0\n"
        "/dev/sdc1 /media/user/USB exfat rw 0 0\n"
        "server:/x /net nfs rw 0 0\n"
        "overlay /var/lib/docker/overlay2/x overlay rw 0 0\n";
    const auto removable = [](const std::string& device) { return device == "/dev/sdb1"; };
    // The callback names just sdb1, yet the volume under /media also moves ahead of "/", so its
    // mount place is enough. Within each of the two groups the order of the table is kept.
    EXPECT_EQ(ListMountedVolumes(table, removable),
              (std::vector<QString>{"/mnt/card one", "/media/user/USB", "/", "/home"}));
    // Without a callback, sdb1 counts as a fixed disk and stays in its table position after /home.
    EXPECT_EQ(ListMountedVolumes(table, {}), (std::vector<QString>{"/media/user/USB", "/", "/home", "/mnt/card one"}));
    EXPECT_TRUE(ListMountedVolumes("", removable).empty());
    // Lines with too few fields and a lone backslash must be passed over without reading past
    // their end.
    EXPECT_TRUE(ListMountedVolumes("garbage\n\\\n/dev/x\n", removable).empty());
    // A path that climbs out of /dev, or a name that is no device path at all, is not removable.
    EXPECT_FALSE(IsRemovableDevice("/dev/../etc/passwd"));
    EXPECT_FALSE(IsRemovableDevice("server:/x"));
}
