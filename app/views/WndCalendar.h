// The file panel's day list: the dates on which the opened folder holds
// recordings, grouped by month, seven to a row, the selected one
// highlighted. A click on another date tells the main window, which opens
// that day's recordings.
#pragma once
#include <QWidget>
#include <functional>
#include "CalendarDays.h"

class CWndCalendar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kControlId = 401;

    explicit CWndCalendar(QWidget* parent = nullptr);
    ~CWndCalendar() override;

    // Who hears of a picked day, and how the calendar learns that the main
    // window is busy (its loading popup is up); the file panel wires both.
    void SetMainWindow(QObject* mainWindow) { mainWindow_ = mainWindow; }
    void SetBusyCheck(std::function<bool()> isLoading) { isLoading_ = std::move(isLoading); }

    void SetDays(const std::vector<DayRecord>& days, const std::vector<FileRecord>& files);
    void SetDaysFromDayList(const std::vector<DayRecord>& days);
    void SetDaysFromFileList(const std::vector<FileRecord>& files);
    CalendarDate GetSelectedDate() const { return days_.GetSelectedDate(); }
    SYSTEMTIME GetSelectedDayStart() const;
    SYSTEMTIME GetSelectedDayEnd() const;
    int GetSelectedIndex() const { return days_.GetSelectedIndex(); }
    void AddDate(const CalendarDate& date) { days_.AddDate(date); }
    static int CompareDates(const CalendarDate& a, const CalendarDate& b) { return CalendarDays::CompareDates(a, b); }
    void Clear() { days_.Clear(); }
    static QString GetMonthHeaderName(int month);
    static QString GetMonthName(int month);

    int HitTest(int x, int y) const { return days_.HitTest(x, y); }
    void SelectDay(int index);
    void OnDayClick(int x, int y);
    void NotifyDayPicked();

    const CalendarDays& GetDays() const { return days_; }
    void Draw(QPainter* dc, const ViewRect& client);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void Layout();
    void AfterFill();

    CalendarDays days_;
    QObject* mainWindow_ = nullptr;
    std::function<bool()> isLoading_;
};
