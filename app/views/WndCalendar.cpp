/*
 * Shows the days that have recordings and turns a click into a day selection. days_ holds the
 * dates, the selection and the rectangles; a fill or a resize lays them out again, and painting
 * and the click test read the same rectangles. A click that changes the selection is posted to the
 * main window, while SelectDay alone only repaints.
 */
#include "WndCalendar.h"
#include <QMouseEvent>
#include <QPainter>
#include "Language.h"
#include "MessageEvent.h"
#include "UIStyle.h"
#include "UITool.h"

namespace {
// Members not set here, such as the milliseconds, stay 0.
SYSTEMTIME DateAt(const CalendarDate& date, int hour, int minute, int second)
{
    SYSTEMTIME time{};
    time.wYear = static_cast<uint16_t>(date.year);
    time.wMonth = static_cast<uint16_t>(date.month);
    time.wDay = static_cast<uint16_t>(date.day);
    time.wHour = static_cast<uint16_t>(hour);
    time.wMinute = static_cast<uint16_t>(minute);
    time.wSecond = static_cast<uint16_t>(second);
    return time;
}

// The twelve texts have consecutive ids, so March from 11141 is 11143. A month outside 1 to 12
// gives an empty text instead of a neighbouring string.
QString MonthText(int firstId, int month)
{
    if (month < 1 || month > 12)
        return QString();
    return CLanguage::GetInstance()->GetString(firstId + month - 1);
}
}

CWndCalendar::CWndCalendar(QWidget* parent) : QWidget(parent)
{
    const CalendarDate today = CalendarDays::Today();
    // Until SetDays is called the calendar shows the whole current month. Its list starts at day
    // 1, so the index is one less than the day: the 15th is index 14.
    days_.SetSelectedIndex(today.day - 1);
    const int last = GetDaysInMonth(today.year, today.month);
    for (int day = 1; day <= last; ++day)
        days_.AddDate({today.year, today.month, day});
}

CWndCalendar::~CWndCalendar() = default;

void CWndCalendar::SetDays(const std::vector<DayRecord>& days, const std::vector<FileRecord>& files)
{
    // The day list wins whenever it has entries; the files are consulted only when it is empty.
    if (!days.empty())
        SetDaysFromDayList(days);
    else
        SetDaysFromFileList(files);
}

void CWndCalendar::SetDaysFromDayList(const std::vector<DayRecord>& days)
{
    days_.SetFromDayList(days);
    AfterFill();
}

void CWndCalendar::SetDaysFromFileList(const std::vector<FileRecord>& files)
{
    days_.SetFromFileList(files);
    AfterFill();
}

// The rectangles belong to the old dates until Layout has run, so each fill must end here before
// the next paint or click.
void CWndCalendar::AfterFill()
{
    Layout();
    update();
}

SYSTEMTIME CWndCalendar::GetSelectedDayStart() const
{
    return DateAt(GetSelectedDate(), 0, 0, 0);
}

// The last whole second of the day, so that together with GetSelectedDayStart it spans a single
// date.
SYSTEMTIME CWndCalendar::GetSelectedDayEnd() const
{
    return DateAt(GetSelectedDate(), 23, 59, 59);
}

QString CWndCalendar::GetMonthHeaderName(int month)
{
    return MonthText(11141, month);
}

QString CWndCalendar::GetMonthName(int month)
{
    return MonthText(11121, month);
}

void CWndCalendar::SelectDay(int index)
{
    if (days_.SelectDay(index))
        update(days_.DayArea().ToQRect());
}

void CWndCalendar::OnDayClick(int x, int y)
{
    // Clicks are ignored while loading; an unset isLoading_ counts as not loading.
    if (isLoading_ && isLoading_())
        return;
    // The index is compared before and after, so clicking the day already selected posts nothing.
    const int old = days_.GetSelectedIndex();
    SelectDay(HitTest(x, y));
    if (days_.GetSelectedIndex() != old)
        NotifyDayPicked();
}

void CWndCalendar::NotifyDayPicked()
{
    // The message carries no date, only that a day was picked.
    PostMessage(mainWindow_, WM_DAY_SELECTED, CALENDAR_DAY_PICKED, 0);
}

void CWndCalendar::Layout()
{
    // Laid out from the widget's own origin, the same coordinates that mouse events and painting
    // use.
    days_.Layout(MakeViewRect(0, 0, width(), height()));
}

void CWndCalendar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

void CWndCalendar::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton && days_.DayArea().Contains(p))
        OnDayClick(p.x(), p.y());
    // The base class gets every press, including those already handled as a day click.
    QWidget::mousePressEvent(event);
}

void CWndCalendar::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    Draw(&dc, MakeViewRect(0, 0, width(), height()));
}

void CWndCalendar::Draw(QPainter* dc, const ViewRect& r)
{
    if (r.IsEmpty())
        return;
    // Paired with the restore at the end, so the caller's painter keeps its own font and pen.
    dc->save();
    FillSolidRect(dc, r.ToQRect(), 0xFBFDFE);
    DrawRoundRect(dc, r.left, r.top, r.right, r.bottom, 7, 7, 0x7F7F7F);
    FillCorners(dc, r.left, r.top, r.right, r.bottom, 0xE6E6E6, true, true, true, true);

    const ViewRect& title = days_.TitleRect();
    dc->setFont(CreateUIFont(14, 400));
    dc->setPen(ToQColor(0));
    dc->drawText(title.ToQRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                 CLanguage::GetInstance()->GetString(11101));
    dc->setPen(ToQColor(0x7F7F7F));
    dc->drawLine(r.left, title.bottom, r.right, title.bottom);

    dc->setFont(CreateUIFont(12, 400));
    dc->setPen(ToQColor(0xFF6300));
    const auto& headers = days_.MonthHeaders();
    const auto& headerRects = days_.HeaderRects();
    // Stops at the shorter list, so a header without a rectangle is not drawn; the days below
    // follow the same rule.
    for (size_t i = 0; i < headerRects.size() && i < headers.size(); ++i)
        dc->drawText(headerRects[i].ToQRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QStringLiteral("%1 %2").arg(headers[i].year).arg(GetMonthHeaderName(headers[i].month)));

    const auto& dates = days_.Days();
    const auto& cells = days_.DayRects();
    for (size_t i = 0; i < cells.size() && i < dates.size(); ++i) {
        const ViewRect& cell = cells[i];
        // The highlight is painted before the number, which would otherwise be covered by the
        // gradient.
        if (static_cast<int>(i) == days_.GetSelectedIndex()) {
            DrawVerticalGradient(dc, cell.ToQRect(), 0xE1E1E1, 0xBBBBBB);
            DrawRoundRect(dc, cell.left, cell.top, cell.right, cell.bottom, 2, 2, 0x7F7F7F);
        }
        dc->setPen(ToQColor(0x525252));
        dc->drawText(cell.ToQRect(), Qt::AlignCenter | Qt::TextSingleLine, QString::number(dates[i].day));
    }
    dc->restore();
}
