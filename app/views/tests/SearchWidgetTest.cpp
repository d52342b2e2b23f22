// The search views as windows on the offscreen platform: the messages they
// post, their buttons and lists, and what they paint.
#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QTest>
#include <cstdlib>
#include <set>
#include <thread>
#include "ButtonSTEX.h"
#include "DlgFileList.h"
#include "DlgFileType.h"
#include "FakeMountSource.h"
#include "IniFile.h"
#include "Language.h"
#include "MessageEvent.h"
#include "Setting.h"
#include "TramvueButton.h"
#include "UIStyle.h"
#include "XImg.h"
#include "UITool.h"
#include "WndCalendar.h"
#include "WndChannelRecord.h"
#include "WndCurveTemplate.h"

namespace {
// One recorded message, copied out of its event because Qt deletes a posted event once it has been
// delivered.
struct Posted {
    unsigned message;
    WPARAM wParam;
    LPARAM lParam;
};

// Stands in for the main window, the file panel and the video area: keeps
// every private message it receives and counts layout requests.
class Recorder : public QWidget {
public:
    // In order of arrival, so tests can check which message came first.
    std::vector<Posted> messages;
    int layoutRequests = 0;
    // Private messages end here with true. A layout request is counted and then still passed on,
    // so the widget handles it as usual.
    bool event(QEvent* event) override
    {
        if (event->type() == CMessageEvent::EventType()) {
            auto* m = static_cast<CMessageEvent*>(event);
            messages.push_back({m->Message(), m->WParam(), m->LParam()});
            return true;
        }
        if (event->type() == QEvent::LayoutRequest)
            ++layoutRequests;
        return QWidget::event(event);
    }
    // A posted message waits in Qt's queue until an event loop runs. This hands over what is
    // queued for this widget, so a test must call it before looking at posted messages. Messages
    // that are sent directly arrive without it.
    void Deliver() { QCoreApplication::sendPostedEvents(this); }
};

// Zeroes the record and sets just the date, which is what the calendar reads.
DayRecord Day(int y, int m, int d)
{
    DayRecord r{};
    r.year = y;
    r.month = m;
    r.day = d;
    return r;
}

// A group of the channel numbers given (channel 0 alone by default); a
// recorder files at most four in one group.
FileRecord Group(int hour, int minute, int durationMs, int special, std::vector<int> channels = {0})
{
    FileRecord r{};
    // Every group lies on 17 May 2024; the 0 after the month is the weekday. The casts are needed
    // because braces do not allow narrowing.
    r.start = {2024, 5, 0, 17, static_cast<uint16_t>(hour), static_cast<uint16_t>(minute), 0, 0};
    r.durationMs = durationMs;
    r.special = special;
    // The count serves as the write position and ends up as the number of channels. Unused entries
    // stay 0, which is also a valid channel number, so just the first "count" entries mean
    // anything.
    for (int channel : channels)
        r.channels[r.count++] = channel;
    return r;
}

// Compares red, green and blue separately. The wanted colour goes through ToQColor first, because
// a COLORREF and a QRgb keep their bytes in a different order.
bool Near(QRgb pixel, COLORREF color, int tolerance = 6)
{
    const QColor want = ToQColor(color);
    return std::abs(qRed(pixel) - want.red()) <= tolerance && std::abs(qGreen(pixel) - want.green()) <= tolerance &&
           std::abs(qBlue(pixel) - want.blue()) <= tolerance;
}

// Counts the pixels close to a colour, for text whose exact place depends on the font. The wide
// default tolerance takes in smoothed glyph edges. QRect's bottom and right are the last pixels
// inside, hence the <=, and the area must lie within the image.
int CountNear(const QImage& image, const QRect& area, COLORREF color, int tolerance = 40)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += Near(image.pixel(x, y), color, tolerance);
    return count;
}

// Writes a picture just when the environment variable names a folder. An ordinary run grabs
// nothing here.
void SaveShot(QWidget& window, const char* name)
{
    const QByteArray folder = qgetenv("TRAMVUE_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        window.grab().save(QString::fromUtf8(folder) + "/" + name);
}
}

// Qt Test runs the private slots in the order they are declared, between initTestCase and
// cleanupTestCase. They share one settings object and one ini file, so a test that changes a
// setting has to put it back for those after it.
class SearchWidgetTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void calendarShowsTheSearchDatesAndSelectsTheFirst();
    void calendarClickPostsOnceAndNotWhileLoading();
    void calendarPaintsTitleHeadersAndSelection();
    void fileListHasItsColumnsAndStaysEmpty();
    void fileListDoubleClickPostsBeforeSwitchingPanel();
    void filterPanelBuildsItsRows();
    void filterPanelAlarmTypesFromASearch();
    void filterPanelDrivesSearchOnlyWithDayFolders();
    void filterPanelRebuildsDrivesOnceAfterDeviceBurst();
    void filterPanelQueryAndHeight();
    void filterPanelWithoutAlarmTypeRow();
    void timelineRowsHoldTheGroupsOfTheirChannels();
    void timelineHasARowForEveryChannelOfTheCard();
    void timelineDoubleClickPlaysAtTheTime();
    void timelinePaintsBars();
    void timelineShowsEveryGroupAtEveryZoom();
    void curveTemplateGeneratesItsSeries();
    void curveTemplatePaintsEventsAndSeries();
    void curveTemplateShowsOnlyRecordedData();
    void filterPanelRebuildsDrivesAfterMountEvents();
    void filterPanelAsksForRoomOncePerSize();
    void timelineDayIsPostedFromThePreviewThread();

private:
    // Temporary folder of this run, with a slash at the end so that names can be appended
    // directly.
    QString scratch_;
};

void SearchWidgetTest::initTestCase()
{
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/tramvue-search-views-XXXXXX";
    QVERIFY(mkdtemp(pattern));
    scratch_ = QString::fromLatin1(pattern) + QLatin1Char('/');
    // Both variables are set before the settings are loaded, so that configuration and home lie in
    // the temporary folder and not in the user's own.
    qputenv("XDG_CONFIG_HOME", (scratch_ + "config").toUtf8());
    qputenv("HOME", (scratch_ + "home").toUtf8());
    const std::string bin = TRAMVUE_BIN_DIR "/";
    InitUIStyle(bin);
    CSetting* setting = CSetting::GetInstance();
    // The folders have to be known before Load. The ini file goes to the temporary folder, while
    // the program's own files are taken from the binary folder.
    setting->SetFolders(bin + "tramvue", bin, scratch_.toStdString() + "config/");
    setting->Load({"tramvue"});
    // Shows that the language file was found. Without it, comparisons with GetString could pass
    // with an empty text on both sides.
    QVERIFY(!CLanguage::GetInstance()->GetString(11160).isEmpty());
}

void SearchWidgetTest::cleanupTestCase()
{
    // The shared objects go first, while the folder with their ini file still exists.
    CSetting::ReleaseInstance();
    CLanguage::ReleaseInstance();
    QDir(scratch_).removeRecursively();
}

void SearchWidgetTest::calendarShowsTheSearchDatesAndSelectsTheFirst()
{
    // Declared before the calendar and so destroyed after it, which keeps the pointer given to the
    // calendar valid for its whole life.
    Recorder main;
    CWndCalendar calendar;
    calendar.SetMainWindow(&main);
    // Before any search: this month, today selected.
    const CalendarDate today = CalendarDays::Today();
    QCOMPARE(calendar.GetSelectedDate(), today);
    // One date for each day of the current month, so its length gives the number.
    QCOMPARE(int(calendar.GetDays().Days().size()), GetDaysInMonth(today.year, today.month));

    calendar.resize(172, 300);
    // The second list holds file records, which are used when there are no day records.
    calendar.SetDays({Day(2024, 3, 30), Day(2024, 3, 31), Day(2024, 4, 2)}, {});
    QCOMPARE(calendar.GetSelectedIndex(), 0);
    const SYSTEMTIME start = calendar.GetSelectedDayStart();
    const SYSTEMTIME end = calendar.GetSelectedDayEnd();
    QCOMPARE(FormatSystemTime(start), QStringLiteral("2024-03-30 00:00:00"));
    // The end is the last second of the day, so a range from start to end includes both of its
    // ends.
    QCOMPARE(FormatSystemTime(end), QStringLiteral("2024-03-30 23:59:59"));
    // The weekday is left at 0 and not worked out: 30 March 2024 was a Saturday, which would be 6.
    QCOMPARE(int(start.wDayOfWeek), 0);
    // Filling the calendar selects a day without telling the main window; a message is left to the
    // user's click.
    main.Deliver();
    QVERIFY(main.messages.empty());

    // No day records: the dates of the file records.
    calendar.SetDays({}, {Group(8, 0, 1000, 0), Group(9, 0, 1000, 0)});
    // Both groups lie on 17 May, so they give one date.
    QCOMPARE(int(calendar.GetDays().Days().size()), 1);
    QCOMPARE(calendar.GetSelectedDate(), (CalendarDate{2024, 5, 17}));
    calendar.SetDays({}, {});
    // After two empty lists the calendar has no dates at all. It does not return to the current
    // month it showed at the start.
    QVERIFY(calendar.GetDays().Days().empty());
    QCOMPARE(calendar.GetSelectedDate(), today);

    // Months count from 1 to 12, and a number on either side gives an empty text.
    QCOMPARE(CWndCalendar::GetMonthHeaderName(0), QString());
    QCOMPARE(CWndCalendar::GetMonthHeaderName(13), QString());
    // Header names and plain month names are separate sets of strings, so each function is checked
    // against its own.
    QCOMPARE(CWndCalendar::GetMonthHeaderName(3), CLanguage::GetInstance()->GetString(11143));
    QCOMPARE(CWndCalendar::GetMonthName(12), CLanguage::GetInstance()->GetString(11132));
}

void SearchWidgetTest::calendarClickPostsOnceAndNotWhileLoading()
{
    Recorder main;
    CWndCalendar calendar;
    // Captured by reference below, so changing it later changes what the calendar's check returns.
    bool loading = true;
    calendar.SetMainWindow(&main);
    calendar.SetBusyCheck([&] { return loading; });
    calendar.resize(172, 300);
    calendar.show();
    calendar.SetDays({Day(2024, 3, 30), Day(2024, 3, 31)}, {});
    // The size and the days are set by now, so the cells exist. The click goes to the middle of
    // the second one.
    const QPoint second = calendar.GetDays().DayRects()[1].ToQRect().center();

    // While loading, the click is dropped altogether: the selection stays and nothing is kept for
    // later.
    QTest::mouseClick(&calendar, Qt::LeftButton, {}, second);
    main.Deliver();
    QCOMPARE(calendar.GetSelectedIndex(), 0);
    QVERIFY(main.messages.empty());

    loading = false;
    QTest::mouseClick(&calendar, Qt::LeftButton, {}, second);
    QTest::mouseClick(&calendar, Qt::LeftButton, {}, second);    // already selected
    const QPoint header = calendar.GetDays().HeaderRects()[0].ToQRect().center();
    QTest::mouseClick(&calendar, Qt::LeftButton, {}, header);
    main.Deliver();
    QCOMPARE(calendar.GetSelectedIndex(), 1);
    // Of the three clicks after loading, one counts. The repeated one changes nothing and the one
    // on the header hits no day.
    QCOMPARE(int(main.messages.size()), 1);
    QCOMPARE(main.messages[0].message, unsigned(WM_DAY_SELECTED));
    QCOMPARE(main.messages[0].wParam, WPARAM(CALENDAR_DAY_PICKED));
    QCOMPARE(FormatSystemTime(calendar.GetSelectedDayStart()), QStringLiteral("2024-03-31 00:00:00"));
}

void SearchWidgetTest::calendarPaintsTitleHeadersAndSelection()
{
    CWndCalendar calendar;
    calendar.resize(172, 260);
    std::vector<DayRecord> days;
    // Nine dates of March fill one row and start a second, and three of April follow under a
    // header of their own.
    for (int d : {3, 4, 5, 9, 10, 11, 12, 16, 20})
        days.push_back(Day(2024, 3, d));
    for (int d : {1, 2, 8})
        days.push_back(Day(2024, 4, d));
    calendar.SetDays(days, {});
    // Converting to one fixed format keeps the pixel tests independent of what the platform's grab
    // returns.
    const QImage image = calendar.grab().toImage().convertToFormat(QImage::Format_RGB32);
    SaveShot(calendar, "calendar.png");

    const auto& cells = calendar.GetDays().DayRects();
    // The selected cell's gradient against the plain background of the others.
    QVERIFY(Near(image.pixel(cells[0].left + 2, cells[0].top + 1), 0xE1E1E1, 10));
    // The gradient runs from light at the top to darker at the bottom, so it is sampled near both
    // edges, 2 pixels in from the left to miss the number.
    QVERIFY(Near(image.pixel(cells[0].left + 2, cells[0].bottom - 2), 0xBBBBBB, 10));
    QVERIFY(Near(image.pixel(cells[1].left + 2, cells[1].top + 2), 0xFBFDFE, 2));
    // Day numbers in grey, month headers in the header colour, the title in black.
    QVERIFY(CountNear(image, cells[1].ToQRect(), 0x525252) > 5);
    QVERIFY(CountNear(image, calendar.GetDays().HeaderRects()[1].ToQRect(), 0xFF6300) > 10);
    QVERIFY(CountNear(image, calendar.GetDays().TitleRect().ToQRect(), 0x000000) > 10);
    // The line under the title.
    const int lineY = calendar.GetDays().TitleRect().bottom;
    // x = 86 is the middle of the width of 172.
    QVERIFY(Near(image.pixel(86, lineY), 0x7F7F7F, 10));
}

void SearchWidgetTest::fileListHasItsColumnsAndStaysEmpty()
{
    CDlgFileList list;
    list.resize(700, 300);
    list.show();
    QTreeWidget* files = list.GetFileList();
    const int headings[] = {10152, 10153, 10156, 10157, 10154};
    // A width of 0 stands for a hidden column, here the fourth. Its heading is still set.
    const int widths[] = {68, 68, 55, 0, 68};
    QCOMPARE(files->columnCount(), 5);
    for (int c = 0; c < 5; ++c) {
        QCOMPARE(files->headerItem()->text(c), CLanguage::GetInstance()->GetString(headings[c]));
        QCOMPARE(files->isColumnHidden(c), widths[c] == 0);
        if (widths[c])
            QCOMPARE(files->columnWidth(c), widths[c]);
    }
    QTreeWidget* alarms = list.GetAlarmList();
    QCOMPARE(alarms->columnCount(), 2);
    QCOMPARE(alarms->headerItem()->text(0), CLanguage::GetInstance()->GetString(10022));
    QCOMPARE(alarms->columnWidth(0), 130);
    QCOMPARE(alarms->columnWidth(1), 68);
    QCOMPARE(list.GetFileTab()->GetText(), CLanguage::GetInstance()->GetString(10151));
    QCOMPARE(list.GetAlarmTab()->GetText(), CLanguage::GetInstance()->GetString(10020));

    // Handing over groups adds no rows to either list; the checks pin that down.
    list.SetFileList({Group(8, 0, 60000, 0), Group(9, 0, 60000, 1)});
    QCOMPARE(files->topLevelItemCount(), 0);
    QCOMPARE(alarms->topLevelItemCount(), 0);

    // The two lists share one place and take turns in it. The geometry is remembered here to show
    // that a switch does not move them.
    const QRect place = files->geometry();
    QVERIFY(files->isVisible() && !alarms->isVisible());
    QTest::mouseClick(list.GetAlarmTab(), Qt::LeftButton);
    QVERIFY(!files->isVisible() && alarms->isVisible());
    QCOMPARE(alarms->geometry(), place);
    QTest::mouseClick(list.GetFileTab(), Qt::LeftButton);
    QVERIFY(files->isVisible() && !alarms->isVisible());
    QCOMPARE(files->geometry(), place);

    const QImage image = list.grab().toImage();
    SaveShot(list, "filelist.png");
    // Sampled a little below the centre, in the empty part of the list, where its dark background
    // shows.
    const QPoint inside = place.center() + QPoint(0, 20);
    QVERIFY(Near(image.pixel(inside), 0x464646, 4));
}

void SearchWidgetTest::fileListDoubleClickPostsBeforeSwitchingPanel()
{
    Recorder main;
    CDlgFileList list;
    list.SetMainWindow(&main);
    int shownPanel = -1;
    size_t postedBeforeSwitch = 0;
    // The main window's messages are delivered at the moment of the switch. The count taken here
    // is 1 just when the list posted before it switched; posting afterwards would leave it at 0.
    list.SetShowPanel([&](int panel) {
        main.Deliver();
        postedBeforeSwitch = main.messages.size();
        shownPanel = panel;
    });
    // Calls the handler directly, since the list has no rows to click. The row number comes back
    // as lParam.
    list.OnFileItemDoubleClick(3);
    QCOMPARE(shownPanel, 1);
    QCOMPARE(postedBeforeSwitch, size_t(1));
    QCOMPARE(main.messages[0].message, unsigned(WM_FILELIST_NOTIFY));
    QCOMPARE(main.messages[0].wParam, WPARAM(FILELIST_ITEM_DBLCLK));
    QCOMPARE(main.messages[0].lParam, LPARAM(3));

    QTest::mouseClick(list.GetFindFolderButton(), Qt::LeftButton);
    QTest::mouseClick(list.GetFindFileButton(), Qt::LeftButton);
    main.Deliver();
    // The double-click's message plus one command from each button.
    QCOMPARE(int(main.messages.size()), 3);
    QCOMPARE(main.messages[1].message, unsigned(WM_COMMAND));
    QCOMPARE(main.messages[1].wParam, WPARAM(CMD_OPEN_FOLDER));
    QCOMPARE(main.messages[2].wParam, WPARAM(CMD_SEARCH_DIALOG));
}

void SearchWidgetTest::filterPanelBuildsItsRows()
{
    Recorder parent;
    // The parent owns the panel and deletes it. The function stands in for reading the mount
    // table, so the drives are the same on every machine.
    auto* panel = new CDlgFileType(&parent, [] { return std::vector<QString>{"/", "/media/card"}; });
    parent.resize(820, 114);
    panel->setGeometry(0, 0, 820, 114);
    parent.show();

    // Drive buttons: one per mount point, then the browse button; the first is chosen.
    const auto& drives = panel->GetDriveButtons();
    QCOMPARE(int(drives.size()), 3);
    // The caption is the last part of the path, and the tooltip has the whole of it.
    QCOMPARE(drives[1]->GetText(), QStringLiteral("card"));
    QCOMPARE(drives[1]->toolTip(), QStringLiteral("/media/card"));
    QCOMPARE(drives[2]->GetText(), CLanguage::GetInstance()->GetString(10101));
    QVERIFY(drives[0]->GetCheck() && !drives[1]->GetCheck());
    QCOMPARE(panel->GetSearchFolder(), QStringLiteral("/"));

    // Hour row: all first, then the twelve slots.
    const auto& hours = panel->GetHourButtons();
    QCOMPARE(int(hours.size()), 13);
    QCOMPARE(hours[0]->GetCaption(), CLanguage::GetInstance()->GetString(11160));
    // Slot k covers the hours from 2k - 2 to 2k, so slot 12 reads 22-24.
    QCOMPARE(hours[1]->GetCaption(), QStringLiteral("0-2"));
    QCOMPARE(hours[12]->GetCaption(), QStringLiteral("22-24"));
    QVERIFY(hours[0]->IsSelected());

    // Alarm-type row: 26 check boxes, the default thirteen items shown, all first.
    const auto& types = panel->GetAlarmTypeButtons();
    // "All" plus 25 possible types. With thirteen items, boxes 0 to 12 are shown and 13 to 25
    // exist but stay hidden.
    QCOMPARE(int(types.size()), 26);
    QCOMPARE(int(panel->GetAlarmTypeItems().size()), 13);
    QCOMPARE(types[0]->text(), CLanguage::GetInstance()->GetString(11160));
    QCOMPARE(types[1]->text(), QStringLiteral("I/O_1"));
    // Codes are not numbered along with the buttons: item 2 is 1002 but item 9 is 1017, so the
    // filter has to look them up.
    QCOMPARE(panel->GetAlarmTypeItems()[9].code, 1017);
    QVERIFY(types[12]->isVisible() && !types[13]->isVisible());
    QVERIFY(types[0]->isChecked());
    QCOMPARE(panel->GetAlarmTypeFilter(), std::vector<int>{-1});
    QCOMPARE(panel->GetHourFilter(), std::vector<int>{-1});

    QTest::mouseClick(hours[1], Qt::LeftButton);
    QTest::mouseClick(hours[12], Qt::LeftButton);
    // Slots 1 and 12 give the hours 1, 2 and 23, 24. Choosing them took the mark off "All".
    QCOMPARE(panel->GetHourFilter(), (std::vector<int>{1, 2, 23, 24}));
    QVERIFY(!hours[0]->IsSelected() && hours[1]->IsSelected());
    QTest::mouseClick(types[2], Qt::LeftButton);
    QVERIFY(types[2]->isChecked() && !types[0]->isChecked());
    QCOMPARE(panel->GetAlarmTypeFilter(), std::vector<int>{1002});
    // The pointer form writes into the caller's array. 25 entries are enough for every type box
    // without "All".
    int codes[25];
    int count = 0;
    panel->GetAlarmTypeFilter(codes, &count);
    QCOMPARE(count, 1);
    QCOMPARE(codes[0], 1002);

    // The removal message clears a slot; an index past the row is ignored.
    PostMessage(panel, WM_FILTER_ITEM_REMOVED, 1, 12);
    // wParam is the row, 1 for hours and 0 for alarm types, and lParam the button in it. The
    // removals are posted, so they take effect with the next call and not here.
    PostMessage(panel, WM_FILTER_ITEM_REMOVED, 0, 40);
    QCoreApplication::sendPostedEvents(panel);
    QCOMPARE(panel->GetHourFilter(), (std::vector<int>{1, 2}));
    QVERIFY(!hours[12]->IsSelected());
    QCOMPARE(panel->GetAlarmTypeFilter(), std::vector<int>{1002});

    const QImage image = parent.grab().toImage();
    SaveShot(parent, "filterpanel.png");
    // Row labels in their colour, the white ground, the grey outline.
    QVERIFY(CountNear(image, QRect(10, 10, 80, 22), 0xFF6900) > 5);
    QVERIFY(Near(image.pixel(5, 100), 0xFFFFFF, 2));
    // The top edge belongs to the outline, while the point checked above lies well inside the
    // panel.
    QVERIFY(Near(image.pixel(400, 0), 0x7F7F7F, 10));
}

void SearchWidgetTest::filterPanelAlarmTypesFromASearch()
{
    Recorder parent;
    auto* panel = new CDlgFileType(&parent, [] { return std::vector<QString>{"/"}; });
    panel->setGeometry(0, 0, 1400, 114);
    parent.resize(1400, 114);
    parent.show();
    panel->GetAlarmTypeFilter();
    // Narrows the hours first, so that the reset by SetAlarmTypes below can be seen.
    QTest::mouseClick(panel->GetHourButtons()[3], Qt::LeftButton);

    std::map<int, QString> names;
    // Thirty codes are more than the 25 type boxes can show.
    for (int code = 1; code <= 30; ++code)
        names[code] = QStringLiteral("Event %1").arg(code);
    panel->SetAlarmTypes(names);
    // A reference to the panel's own list, so the size read after later calls is the new one.
    const auto& items = panel->GetAlarmTypeItems();
    // All first, then the 25 lowest codes: one per button, none past the row.
    QCOMPARE(int(items.size()), 26);
    QCOMPARE(items[0].code, -1);
    QCOMPARE(items[1].code, 1);
    QCOMPARE(items[25].code, 25);
    for (CAlarmTypeCheck* button : panel->GetAlarmTypeButtons())
        QVERIFY(button->isVisible());
    // The last box shows code 25. Codes 26 to 30 have no button.
    QCOMPARE(panel->GetAlarmTypeButtons()[25]->text(), QStringLiteral("Event 25"));
    QCOMPARE(panel->GetHourFilter(), std::vector<int>{-1});      // both rows back to all
    QVERIFY(panel->GetHourButtons()[0]->IsSelected());

    // Three types: the rest hidden; checking all three returns to all.
    panel->SetAlarmTypes({{1017, "Left"}, {1018, "Right"}, {1019, "Brake"}});
    QVERIFY(panel->GetAlarmTypeButtons()[3]->isVisible() && !panel->GetAlarmTypeButtons()[4]->isVisible());
    // The third click completes the visible types, and the choice turns back into "All". The
    // hidden boxes do not count.
    for (int j = 1; j <= 3; ++j)
        QTest::mouseClick(panel->GetAlarmTypeButtons()[j], Qt::LeftButton);
    QVERIFY(panel->GetAlarmTypeButtons()[0]->isChecked());
    QCOMPARE(panel->GetAlarmTypeFilter(), std::vector<int>{-1});

    // An empty map keeps the items and still resets both rows.
    QTest::mouseClick(panel->GetAlarmTypeButtons()[2], Qt::LeftButton);
    panel->SetAlarmTypes({});
    // Still "All" and the three types from before.
    QCOMPARE(int(items.size()), 4);
    QCOMPARE(panel->GetAlarmTypeFilter(), std::vector<int>{-1});
    SaveShot(parent, "filterpanel-types.png");
}

void SearchWidgetTest::filterPanelDrivesSearchOnlyWithDayFolders()
{
    const QString withDays = scratch_ + "card/";
    const QString plain = scratch_ + "plain/";
    // A folder named after a date marks a drive as holding recordings. "music" is no such name.
    QVERIFY(QDir().mkpath(withDays + "2024-05-17"));
    QVERIFY(QDir().mkpath(plain + "music"));
    Recorder parent;
    Recorder main;
    auto* panel = new CDlgFileType(&parent, [&] { return std::vector<QString>{plain, withDays}; });
    panel->SetMainWindow(&main);

    // The first drive was chosen when the panel was built, so this asks for no search.
    panel->OnFolderButton(CDlgFileType::kFirstDriveId);         // already chosen
    panel->OnFolderButton(CDlgFileType::kFirstDriveId + 1);
    // The parent's list is read without Deliver: the panel sends this message directly. The one to
    // the main window further down is posted and has to be delivered first.
    QCOMPARE(int(parent.messages.size()), 1);
    QCOMPARE(parent.messages[0].message, unsigned(WM_FILTER_NOTIFY));
    QCOMPARE(parent.messages[0].wParam, WPARAM(FILTER_SEARCH));
    QCOMPARE(panel->GetSearchFolder(), withDays);
    panel->OnFolderButton(CDlgFileType::kFirstDriveId);         // no day folders: chosen, no search
    QCOMPARE(int(parent.messages.size()), 1);
    QCOMPARE(panel->GetSearchFolder(), plain);
    QVERIFY(panel->GetDriveButtons()[0]->GetCheck() && !panel->GetDriveButtons()[1]->GetCheck());

    // Browse: checked, the folder kept, the main window asked to pick one.
    panel->OnFolderButton(CDlgFileType::kBrowseId);
    main.Deliver();
    // The browse button comes after the two drives, at index 2. Choosing it takes the mark off the
    // drives but leaves the search folder alone.
    QVERIFY(panel->GetDriveButtons()[2]->GetCheck() && !panel->GetDriveButtons()[0]->GetCheck());
    QCOMPARE(panel->GetSearchFolder(), plain);
    QCOMPARE(int(main.messages.size()), 1);
    QCOMPARE(main.messages[0].wParam, WPARAM(CMD_OPEN_FOLDER));
    panel->OnFolderButton(CDlgFileType::kFirstDriveId + 7);     // no such drive
    // An id past the buttons changes nothing, so browse stays chosen.
    QCOMPARE(panel->GetSelectedDriveIndex(), 2);
}

void SearchWidgetTest::filterPanelRebuildsDrivesOnceAfterDeviceBurst()
{
    // Counts how often the drives are read, which shows how many rebuilds took place.
    int reads = 0;
    std::vector<QString> mounted{"/"};
    Recorder parent;
    auto* panel = new CDlgFileType(&parent, [&] {
        ++reads;
        return mounted;
    });
    // Building the panel reads the drives once.
    QCOMPARE(reads, 1);
    // With 0 as the second value the change is refused and no timer starts. The last value is the
    // tick count in milliseconds.
    QVERIFY(!panel->OnDeviceChange(CDlgFileType::kDeviceArrival, 0, 1000));
    QVERIFY(!panel->IsRefreshTimerActive());
    // This event is accepted, yet it is not an arrival, so it starts no timer either.
    QVERIFY(panel->OnDeviceChange(0x0007, 1, 1000));
    QVERIFY(!panel->IsRefreshTimerActive());

    mounted = {"/", "/media/usb"};
    const uint32_t t = 0xFFFFF000u;      // the burst crosses the tick count's wrap
    // Each arrival starts the wait again. The last one comes at t + 2000, so the rebuild is due
    // 3000 ms later, at t + 5000.
    for (uint32_t i = 0; i < 3; ++i)
        QVERIFY(panel->OnDeviceChange(CDlgFileType::kDeviceArrival, 1, t + 1000 * i));
    QVERIFY(panel->IsRefreshTimerActive());
    panel->OnRefreshTimer(t + 3000);
    // The tick count wraps 4096 ms after t, so this call passes 4999 - 4096 = 903, a smaller
    // number than before. Counted without sign, 2999 ms have passed since the last arrival, 1
    // short of the wait.
    panel->OnRefreshTimer(t + 4999);
    QCOMPARE(reads, 1);
    panel->OnRefreshTimer(t + 5000);
    QCOMPARE(reads, 2);
    QVERIFY(!panel->IsRefreshTimerActive());
    // Two drives and the browse button. The first drive is chosen in the new set.
    QCOMPARE(int(panel->GetDriveButtons().size()), 3);
    QVERIFY(panel->GetDriveButtons()[0]->GetCheck());
    QCOMPARE(panel->GetSelectedDriveIndex(), 0);

    // No drives at all: the old buttons stay.
    mounted.clear();
    panel->RefreshFolders();
    QCOMPARE(int(panel->GetDriveButtons().size()), 3);
    // An empty answer leaves the panel as it was, so there is still a folder to search.
    QCOMPARE(panel->GetSearchFolder(), QStringLiteral("/"));
}

void SearchWidgetTest::filterPanelQueryAndHeight()
{
    Recorder parent;
    Recorder main;
    auto* panel = new CDlgFileType(&parent, [] { return std::vector<QString>{"/"}; });
    panel->SetMainWindow(&main);
    parent.resize(900, 200);
    parent.show();
    panel->setGeometry(0, 0, 900, 61);
    // The panel was just given 61, one pixel less than it needs.
    QCOMPARE(panel->GetRequiredHeight(), 62);
    // Delivers the layout requests from showing and sizing so far, so that the count below starts
    // from a known point.
    QCoreApplication::sendPostedEvents(&parent, QEvent::LayoutRequest);
    const int before = parent.layoutRequests;
    // A new height that is still too small makes the panel ask its parent for room once.
    panel->setGeometry(0, 0, 900, 60);
    QCoreApplication::sendPostedEvents(&parent, QEvent::LayoutRequest);
    QCOMPARE(parent.layoutRequests, before + 1);

    QTest::mouseClick(panel->GetQueryButton(), Qt::LeftButton);
    main.Deliver();
    QCOMPARE(int(main.messages.size()), 1);
    QCOMPARE(main.messages[0].message, unsigned(WM_PANEL_COMMAND));
    QCOMPARE(main.messages[0].wParam, WPARAM(SEARCH_BY_CONDITIONS));
    // The panel disables all its rows as soon as it posts the query, so a second click cannot
    // start another. It stays that way until EnableSearch(true) is called.
    QVERIFY(!panel->IsSearchEnabled());
    QVERIFY(!panel->GetQueryButton()->isEnabled());
    QVERIFY(!panel->GetHourButtons()[4]->isEnabled());
    QVERIFY(!panel->GetDriveButtons()[0]->isEnabled());
    panel->EnableSearch(true);
    QVERIFY(panel->GetAlarmTypeButtons()[1]->isEnabled());
}

void SearchWidgetTest::filterPanelWithoutAlarmTypeRow()
{
    const std::string ini = CSetting::GetInstance()->GetIniPath();
    // Must be written before the panel is built, since that is when the row of boxes is made or
    // left out.
    IniWriteInt(ini, "VIDEO", "ShowAlarmType", 0);
    Recorder parent;
    auto* panel = new CDlgFileType(&parent, [] { return std::vector<QString>{"/"}; });
    panel->setGeometry(0, 0, 900, 80);
    QVERIFY(panel->GetAlarmTypeButtons().empty());
    QVERIFY(panel->GetAlarmTypeItems().empty());
    // Switched on after creation: the names are kept, but there is no row to show them.
    IniWriteInt(ini, "VIDEO", "ShowAlarmType", 1);
    panel->SetAlarmTypes({{1017, "Left"}, {1018, "Right"}});
    // "All" and the two types. The list of names can be longer than the row of buttons, which has
    // none here.
    QCOMPARE(int(panel->GetAlarmTypeItems().size()), 3);
    QVERIFY(panel->GetAlarmTypeButtons().empty());
    QCOMPARE(panel->GetAlarmTypeFilter(), std::vector<int>{-1});
    // The handlers have to cope with a row that does not exist: a click selects nothing, and a
    // removal returns 0.
    panel->OnAlarmTypeButton(CDlgFileType::kFirstAlarmTypeId + 1);
    QCOMPARE(panel->GetAlarmTypeFilter(), std::vector<int>{-1});
    QCOMPARE(panel->OnFilterItemRemoved(0, 1), 0);
}

void SearchWidgetTest::timelineRowsHoldTheGroupsOfTheirChannels()
{
    // The instance exists just as long as a timeline does. The constructor sets it and the
    // destructor clears it, which the inner block shows.
    QCOMPARE(CWndChannelRecord::GetInstance(), nullptr);
    {
        CWndChannelRecord timeline;
        QCOMPARE(CWndChannelRecord::GetInstance(), &timeline);
        // The return value is 0 without a list and also with one, so it does not tell whether
        // anything was loaded.
        QCOMPARE(timeline.LoadSegments(), 0);       // no list yet
        // A channel's row holds the groups that recorded it, by channel number.
        std::vector<FileRecord> list{Group(8, 0, 600000, 0, {0, 1, 2, 3}), Group(9, 0, 300999, 1, {4, 5, 6, 8}),
                                     Group(23, 50, 1200000, 0, {1, 15, 16, -1})};
        // The timeline gets a pointer, so the list is declared outside the calls that load from
        // it.
        timeline.SetFileList(&list);
        timeline.ClearSegments();
        QCOMPARE(timeline.LoadSegments(), 0);
        // Cells are in seconds of the day. 8:00 is 28800 and lasts 600. 9:00 is 32400, and its
        // 300999 ms count as 300 whole seconds. 23:50 plus 1200 seconds ends at 87000, past
        // midnight, and is not cut off.
        const ColorCell cells[] = {{28800, 29400, CWndChannelRecord::kNormalColor},
                                   {32400, 32700, CWndChannelRecord::kSpecialColor},
                                   {85800, 87000, CWndChannelRecord::kNormalColor}};
        // Two rows match when they have the same number of cells and each cell agrees in start,
        // end and colour. The size is compared first so that the loop stays within both lists.
        auto same = [](CDrawColorCell& row, const std::vector<ColorCell>& want) {
            const auto got = row.GetCells();
            if (got.size() != want.size())
                return false;
            for (size_t i = 0; i < got.size(); ++i)
                if (got[i].start != want[i].start || got[i].end != want[i].end || got[i].color != want[i].color)
                    return false;
            return true;
        };
        // The summary gets each group once, whatever channels it has.
        QVERIFY(same(timeline.GetSummaryRow(), {cells[0], cells[1], cells[2]}));
        // Numbers past the sixteen rows, or below 0, have no row.
        const std::vector<std::vector<ColorCell>> rows{
            {cells[0]}, {cells[0], cells[2]}, {cells[0]}, {cells[0]}, {cells[1]}, {cells[1]}, {cells[1]}, {},
            {cells[1]}, {},         {},       {},       {},       {},       {},       {cells[2]}};
        // Row 1 has two cells because channel 1 is in the first and the third group. Row 7 is
        // empty, since channel 7 is in none. Channels 16 and -1 of the third group fall outside
        // the rows and are left out.
        for (int row = 0; row < CWndChannelRecord::kMaxRows; ++row)
            QVERIFY2(same(timeline.GetChannelRow(row), rows[size_t(row)]), qPrintable(QString::number(row)));
        QCOMPARE(CWndChannelRecord::ChannelRowsFor(list), 16);
        QCOMPARE(CWndChannelRecord::ChannelRowsFor({list[0]}), 4);
        // The highest channel number plus one decides, not how many channels there are: 8 + 1 = 9
        // although channel 7 is missing. The full list has channel 16, and 17 is cut to 16 rows.
        QCOMPARE(CWndChannelRecord::ChannelRowsFor({list[0], list[1]}), 9);
        QCoreApplication::sendPostedEvents(&timeline);      // the day arrives as a posted call
        QCOMPARE(FormatSystemTime(timeline.GetDay()), QStringLiteral("2024-05-17 08:00:00"));
        // The seconds count from midnight, not from the first group at 8:00: 30600 is 8:30.
        // Fractions round to the nearest second, so .4 stays and .5 goes up.
        QCOMPARE(timeline.GetCursorText(30600.4, {}), QStringLiteral("2024-05-17 08:30:00"));
        QCOMPARE(timeline.GetCursorText(30600.5, {}), QStringLiteral("2024-05-17 08:30:01"));

        // Clearing empties the summary and the channel rows alike.
        timeline.ClearSegments();
        QVERIFY(timeline.GetSummaryRow().IsEmpty());
        QVERIFY(timeline.GetChannelRow(0).IsEmpty());
        QVERIFY(timeline.GetChannelRow(8).IsEmpty());
    }
    QCOMPARE(CWndChannelRecord::GetInstance(), nullptr);
}

void SearchWidgetTest::timelineHasARowForEveryChannelOfTheCard()
{
    const QString channel = CLanguage::GetInstance()->GetString(10004);
    // Rows are held between 1 and 16, at most four are visible, and the slider appears when there
    // are more rows than that. No channel at all still gives one row.
    const struct {
        int channels;
        int rows, visible;
        bool slider;
    } cases[] = {{9, 9, 4, true}, {16, 16, 4, true}, {40, 16, 4, true}, {4, 4, 4, false}, {2, 2, 2, false},
                 {1, 1, 1, false}, {0, 1, 1, false}};
    for (const auto& c : cases) {
        CWndChannelRecord timeline;
        timeline.InitChannelRows(c.channels);
        const QString what = QStringLiteral("%1 channels").arg(c.channels);
        QVERIFY2(timeline.GetRowCount() == c.rows, qPrintable(what));
        QVERIFY2(timeline.GetVisibleRows() == c.visible, qPrintable(what));
        QVERIFY2(timeline.IsRowSliderShown() == c.slider, qPrintable(what));
        // Titles count from 1, channel numbers from 0.
        for (int row = 0; row < c.rows; ++row)
            QVERIFY2(timeline.GetChannelRow(row).GetTitle() == channel + QString::number(row + 1), qPrintable(what));
    }

    // Nine channels: the row slider brings each row into view, dragged or pressed.
    CWndChannelRecord timeline;
    timeline.resize(900, 160);
    timeline.show();
    // The slider and the plot get their places once the window is laid out, so the test waits for
    // that.
    QVERIFY(QTest::qWaitForWindowExposed(&timeline));
    // Nine channels at one time, as a recorder files them: three groups.
    std::vector<FileRecord> list{Group(10, 0, 600000, 0, {0, 1, 2, 3}), Group(10, 0, 600000, 0, {4, 5, 6, 7}),
                                 Group(10, 0, 600000, 0, {8})};
    timeline.SetFileList(&list);
    timeline.ClearSegments();
    // The rows are set up to match the list before LoadSegments fills them.
    timeline.InitChannelRows(CWndChannelRecord::ChannelRowsFor(list));
    QCOMPARE(timeline.GetRowCount(), 9);
    timeline.LoadSegments();
    CWndPickerSlider* slider = timeline.GetRowSlider();
    QVERIFY(slider->isVisible() && !slider->geometry().isEmpty());
    QVERIFY(timeline.rect().contains(slider->geometry()));
    const ViewRect plot = timeline.GetLayout().plotRect;
    // 10.05 hours is 10:03, three minutes into the ten-minute groups, so the rounded-down pixel
    // still falls on the bars.
    const int x = plot.left + int(10.05 * 3600 * plot.Width() / 86400.0);
    // Collects the rows that were found painted, to show in the end that each one can be reached.
    std::set<int> seen;
    // Pressed and dragged in turn; from 3 short of the end on, the last four rows.
    const struct {
        unsigned message;
        int position, first;
    } moves[] = {{WM_SLIDER_SET, 0, 0}, {WM_SLIDER_DRAG, 1, 1}, {WM_SLIDER_SET, 2, 2}, {WM_SLIDER_DRAG, 3, 3},
                 {WM_SLIDER_SET, 4, 4}, {WM_SLIDER_DRAG, 5, 5}, {WM_SLIDER_SET, 0, 0}, {WM_SLIDER_DRAG, 6, 5},
                 {WM_SLIDER_DRAG, 9, 5}};
    for (const auto& move : moves) {
        // Sends what the slider itself would: its id in wParam and the position in lParam.
        // Pressing and dragging use different messages, and both must move the rows.
        PostMessage(&timeline, move.message, CWndCurveBase::kRowSliderId, move.position);
        QCoreApplication::processEvents();
        const QString what = QStringLiteral("%1 to %2").arg(move.message == WM_SLIDER_SET ? "pressed" : "dragged")
                                 .arg(move.position);
        // Nine rows with four visible leave 9 - 4 = 5 as the last first row, so positions 6 and 9
        // both end there.
        QVERIFY2(timeline.GetFirstRow() == move.first, qPrintable(what));
        const QImage image = timeline.grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (const ChannelRowBand& band : CWndChannelRecord::LayoutBands(plot, timeline.GetFirstRow(),
                                                                         timeline.GetVisibleRows(), 9)) {
            // With four rows and the summary in this window, a band must stay high enough to be
            // seen.
            QVERIFY2(band.rect.Height() >= 12, qPrintable(QString::number(band.rect.Height())));
            // One colour fits every band: all three groups cover the same ten minutes, so each
            // channel and the summary have a bar here.
            QVERIFY2(Near(image.pixel(x, (band.rect.top + band.rect.bottom) / 2), CWndChannelRecord::kNormalColor),
                     qPrintable(QStringLiteral("row %1, slider %2").arg(band.row).arg(what)));
            seen.insert(band.row);
        }
    }
    QCOMPARE(timeline.GetFirstRow(), 5);     // the last four: rows 6 to 9
    QCOMPARE(int(seen.size()), 10);          // the summary and all nine channels
    SaveShot(timeline, "timeline-nine-channels.png");
}

void SearchWidgetTest::timelineDoubleClickPlaysAtTheTime()
{
    Recorder video;
    CWndChannelRecord timeline;
    timeline.SetVideoArea(&video);
    timeline.OnDoubleClickTime(30600, {});
    video.Deliver();
    QVERIFY(video.messages.empty());        // nothing loaded

    std::vector<FileRecord> list{Group(8, 0, 3600000, 0)};
    timeline.SetFileList(&list);
    timeline.LoadSegments();
    // LoadSegments posts the day instead of setting it. The play time is worked out from that day,
    // so it has to arrive before the double-click.
    QCoreApplication::sendPostedEvents(&timeline);
    timeline.OnDoubleClickTime(30600, {});
    video.Deliver();
    QCOMPARE(int(video.messages.size()), 1);
    QCOMPARE(video.messages[0].message, unsigned(WM_PLAY_REQUEST));
    QCOMPARE(video.messages[0].wParam, WPARAM(PLAY_REQUEST_TIME));
    const SYSTEMTIME midnight{2024, 5, 0, 17, 0, 0, 0, 0};
    // The request carries an absolute time: midnight of the day plus the seconds of the position.
    // The group's own start at 8:00 plays no part.
    QCOMPARE(video.messages[0].lParam, LPARAM(SystemTimeToTime(midnight) + 30600));
}

void SearchWidgetTest::timelinePaintsBars()
{
    CWndChannelRecord timeline;
    timeline.resize(900, 160);
    std::vector<FileRecord> list{Group(8, 0, 600000, 0, {0, 1, 2, 3}), Group(9, 0, 300000, 1, {0, 1, 2, 3}),
                                 Group(14, 0, 7200000, 0, {0, 1, 2, 3})};
    timeline.SetFileList(&list);
    timeline.ClearSegments();
    // Channels 0 to 3 give four rows, which fit without scrolling.
    timeline.InitChannelRows(CWndChannelRecord::ChannelRowsFor(list));
    timeline.LoadSegments();
    const QImage image = timeline.grab().toImage().convertToFormat(QImage::Format_RGB32);
    SaveShot(timeline, "timeline.png");

    const ViewRect plot = timeline.GetLayout().plotRect;
    QVERIFY(!plot.IsEmpty());
    const auto bands = CWndChannelRecord::LayoutBands(plot, 0, 4, 4);
    // Turns a second of the day into a pixel column, rounded down.
    auto xAt = [&](int second) { return plot.left + int(double(second) * plot.Width() / 86400.0); };
    // The bands include the summary as row -1, so it is checked with the same colours as the
    // channels.
    for (const ChannelRowBand& band : bands) {
        const int y = (band.rect.top + band.rect.bottom) / 2;
        // Taken from the middle of each recording, 8:05 and 9:02:30, to stay away from the edges.
        // Noon lies between two recordings, so there the band's own background must show.
        QVERIFY2(Near(image.pixel(xAt(8 * 3600 + 300), y), CWndChannelRecord::kNormalColor),
                 qPrintable(QString("green in row %1").arg(band.row)));
        QVERIFY2(Near(image.pixel(xAt(9 * 3600 + 150), y), CWndChannelRecord::kSpecialColor),
                 qPrintable(QString("red in row %1").arg(band.row)));
        QVERIFY2(Near(image.pixel(xAt(12 * 3600), y), band.background, 2),
                 qPrintable(QString("ground in row %1").arg(band.row)));
    }
}

// A day of 90 recordings of 30 seconds, every third an alarm, far shorter
// than a pixel of the whole day: each shows in its colour on every row, at
// the whole day and zoomed in; an alarm sharing a pixel with a normal
// recording shows red.
void SearchWidgetTest::timelineShowsEveryGroupAtEveryZoom()
{
    CWndChannelRecord timeline;
    timeline.resize(900, 160);
    timeline.show();
    QVERIFY(QTest::qWaitForWindowExposed(&timeline));
    const ViewRect plot = timeline.GetLayout().plotRect;
    QVERIFY(!plot.IsEmpty());
    // Seconds per pixel at the whole day. Above 60, a 30-second recording covers less than half a
    // pixel and would vanish if its width were simply rounded down.
    const double dayPixel = 86400.0 / plot.Width();
    QVERIFY(dayPixel > 60);
    struct Span {
        int start, seconds;
        COLORREF color;
    };
    std::vector<Span> spans;
    std::vector<FileRecord> list;
    // Adds the same recording to the list for the timeline and to the expected spans. Group takes
    // hour and minute, so 1260 seconds become 0 and 21, and the rest goes into the start's
    // seconds.
    const auto add = [&](int start, int seconds, bool alarm) {
        FileRecord r = Group(start / 3600, start / 60 % 60, seconds * 1000, alarm ? 1 : 0, {0, 1, 2, 3});
        r.start.wSecond = static_cast<uint16_t>(start % 60);
        list.push_back(r);
        spans.push_back({start, seconds, alarm ? CWndChannelRecord::kSpecialColor : CWndChannelRecord::kNormalColor});
    };
    // Starts lie 16 minutes apart. The last one, 89 * 960 + 300 = 85740, still ends within the
    // day.
    for (int k = 0; k < 90; ++k)
        add(k * 960 + 300, 30, k % 3 == 0);
    // An alarm and then a normal recording of 15 s each within the whole
    // day's pixel 370 (their own 30 s apart): the pixel is red.
    const int shared = int(std::ceil(370 * dayPixel));
    add(shared + 1, 15, true);
    add(shared + 31, 15, false);
    // The two extra recordings were appended at the end, so the list is put back in order of
    // start. The spans keep their order, where 90 and 91 are still the extra pair.
    std::sort(list.begin(), list.end(), [](const FileRecord& a, const FileRecord& b) {
        return SystemTimeToTime(a.start) < SystemTimeToTime(b.start);
    });
    timeline.SetFileList(&list);
    timeline.ClearSegments();
    timeline.InitChannelRows(CWndChannelRecord::ChannelRowsFor(list));
    timeline.LoadSegments();

    // The whole day, "12H" and "1H" windows.
    const std::pair<double, double> windows[] = {{0, 86400}, {43200, 86400}, {36000, 39600}};
    for (const auto& [from, to] : windows) {
        timeline.SetVisibleRange(from, to);
        const QImage image = timeline.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const double pixel = (to - from) / plot.Width();
        const auto bands = CWndChannelRecord::LayoutBands(plot, 0, 4, 4);
        for (size_t i = 0; i < spans.size(); ++i) {
            const Span& span = spans[i];
            // Takes just the recordings that lie wholly in the window.
            if (span.start < from || span.start + span.seconds > to)
                continue;
            const int x = plot.left + int((span.start - from) / pixel);
            // The pair shares a pixel at the whole day, which is the one window that starts at 0.
            // Zoomed in, each of the two must show its own colour.
            const bool inShared = from == 0 && i >= 90;
            const COLORREF want = inShared ? CWndChannelRecord::kSpecialColor : span.color;
            for (const ChannelRowBand& band : bands) {
                const int y = (band.rect.top + band.rect.bottom) / 2;
                QVERIFY2(Near(image.pixel(x, y), want),
                         qPrintable(QStringLiteral("%1 s at %2 in row %3 of %4..%5")
                                        .arg(span.seconds).arg(span.start).arg(band.row).arg(from).arg(to)));
            }
        }
    }
    SaveShot(timeline, "timeline-short-groups.png");
}

void SearchWidgetTest::curveTemplateGeneratesItsSeries()
{
    const std::string ini = CSetting::GetInstance()->GetIniPath();
    IniWriteInt(ini, "VIDEO", "DemoCurveData", 1);
    // A failed check leaves the function early, so a guard puts the setting back. The later test
    // of recorded data needs it off.
    auto restore = qScopeGuard([&] { IniWriteInt(ini, "VIDEO", "DemoCurveData", 0); });
    int calls = 0;
    // The source of random numbers is replaced by a counter that returns 0, 1, 2 and so on, so
    // each made-up value can be worked out from the number of calls before it.
    CWndCurveTemplate view(nullptr, [&] { return calls++; });
    QCOMPARE(view.GetView(), CWndCurveTemplate::kEventView);
    QVERIFY(view.GetEvents().empty());
    QCOMPARE(view.GetSeries(0).GetYLabel(0), QStringLiteral("1"));
    QCOMPARE(view.GetSeries(0).GetYLabel(7), QStringLiteral("8"));
    // Labels 1 and 9 are -4 and 44, which is a step of 48 / 8 = 6.
    QCOMPARE(view.GetSeries(1).GetYLabel(1), QStringLiteral("-4"));
    QCOMPARE(view.GetSeries(1).GetYLabel(9), QStringLiteral("44"));
    QCOMPARE(view.GetSeries(4).GetYLabel(9), QStringLiteral("9000"));
    QCOMPARE(view.GetSeries(2).GetYLabel(5), QString());        // no label at the top

    FileInfo info{};
    info.start = {2023, 11, 3, 8, 10, 0, 0, 0};
    // Made-up events take their date from this recording, so it is set before SetEvents.
    view.SetFileInfo(&info);
    const std::vector<EventRecord> none;
    // An empty list of events makes the view invent some while the demo setting is on.
    view.SetEvents(&none);
    // 8 values per point, then 3 per made-up event.
    QCOMPARE(calls, 100 * 8 + 100 * 3);
    QCOMPARE(int(view.GetEvents().size()), 100);
    QCOMPARE(int(view.GetEvents()[0].time.wYear), 2023);
    QCOMPARE(int(view.GetEvents()[0].time.wDay), 8);
    // The points used the calls 0 to 799, so the first event's first value is 800, and 800 % 24
    // gives hour 8.
    QCOMPARE(int(view.GetEvents()[0].time.wHour), 800 % 24);
    const auto points = view.GetSeries(0).GetPoints();
    QCOMPARE(int(points.size()), 100);
    // 100 points over 86400 seconds are 864 seconds apart, so the last lies one step before
    // midnight.
    QCOMPARE(points[1].x, 864);
    QCOMPARE(points[99].x, 99 * 864);
    const auto falling = view.GetSeries(6).GetPoints();
    const auto rising = view.GetSeries(7).GetPoints();
    // Series 6 starts at no more than 4500 and falls, and series 7 starts at no less than 2000 and
    // rises.
    QVERIFY(falling.front().y <= 4500 && falling.back().y < falling.front().y);
    QVERIFY(rising.front().y >= 2000 && rising.back().y > rising.front().y);

    // Real events are kept as they are and regeneration starts the series anew.
    std::vector<EventRecord> events(3);
    events[1].time.wHour = 7;
    // With three real events none are invented, so the new round draws just the values of the
    // points.
    view.SetEvents(&events);
    QCOMPARE(int(view.GetEvents().size()), 3);
    QCOMPARE(int(view.GetEvents()[1].time.wHour), 7);
    // The first round used 1100 calls, so the first value of series 6 now comes from call 1106.
    // 1106 % 40 is 26, which makes 4474, counted from 4500 again and not from where the series
    // ended.
    QCOMPARE(int(view.GetSeries(6).GetPoints().front().y), 4500 - (1100 + 6) % 40);
}

void SearchWidgetTest::curveTemplatePaintsEventsAndSeries()
{
    const std::string ini = CSetting::GetInstance()->GetIniPath();
    IniWriteInt(ini, "VIDEO", "DemoCurveData", 1);
    auto restore = qScopeGuard([&] { IniWriteInt(ini, "VIDEO", "DemoCurveData", 0); });
    CWndCurveTemplate view;
    view.resize(900, 300);
    std::vector<EventRecord> events(8);
    // Hours 2, 5, 8 and on to 23, far enough apart for each marker to be checked by itself.
    for (int j = 0; j < 8; ++j)
        events[j].time = {2024, 5, 0, 17, static_cast<uint16_t>(2 + 3 * j), 0, 0, 0};
    view.SetEvents(&events);
    QImage image = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    SaveShot(view, "curve-events.png");
    const ViewRect plot = view.GetLayout().plotRect;
    QVERIFY(!plot.IsEmpty());
    // Grid lines in their grey, and a marker where each event lies.
    const auto lines = CWndCurveTemplate::EventGridLines(plot);
    // The fourth line from the bottom, sampled near the left edge, before the first event at 2
    // o'clock.
    QVERIFY(Near(image.pixel(plot.left + 5, lines[3]), 0xAEAEAE, 8));
    CxImg marker;
    // The expected colour comes from the marker picture of the current theme, so another picture
    // does not break the test.
    QVERIFY(marker.Load(QString::fromStdString(CSetting::GetInstance()->GetThemeFolder() + "curve/round_point.png")));
    const QColor markerCentre = marker.GetImage().pixelColor(marker.GetWidth() / 2, marker.GetHeight() / 2);
    // The same function gives the places for painting, so this checks that a marker is really
    // drawn at each of them.
    for (const ViewRect& rect : CWndCurveTemplate::EventMarkerRects(events, plot, 0, 86400)) {
        const QPoint centre = rect.ToQRect().center();
        QVERIFY2(Near(image.pixel(centre), ToColorRef(markerCentre), 30), qPrintable(QString::number(centre.x())));
    }

    // A series view draws its curve; an unknown id draws only the base.
    view.SetView(3002);
    image = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    SaveShot(view, "curve-series.png");
    view.SetView(9999);
    const QImage bare = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QVERIFY(image != bare);
    // The grid of the events goes too, which shows that the unknown id did not fall back to the
    // event view.
    QVERIFY(!Near(bare.pixel(plot.left + 5, lines[3]), 0xAEAEAE, 8));
}

void SearchWidgetTest::curveTemplateShowsOnlyRecordedData()
{
    // The ini file is shared, so this also checks that the tests above have switched the demo data
    // off again.
    QVERIFY(!CWndCurveTemplate::IsDemoDataOn());
    int calls = 0;
    CWndCurveTemplate view(nullptr, [&] { return calls++; });
    view.resize(900, 300);
    FileInfo info{};
    info.start = {2023, 11, 3, 8, 10, 0, 0, 0};
    view.SetFileInfo(&info);
    const std::vector<EventRecord> none;
    view.SetEvents(&none);
    // No random value was asked for, so nothing was invented and then merely hidden.
    QCOMPARE(calls, 0);
    QVERIFY(view.GetEvents().empty());
    for (int i = 0; i < CWndCurveTemplate::kSeriesCount; ++i)
        QVERIFY2(view.GetSeries(i).GetPoints().empty(), qPrintable(QString::number(i)));
    // The folder's own events are still shown as they are.
    std::vector<EventRecord> events(2);
    events[0].time.wHour = 9;
    view.SetEvents(&events);
    QCOMPARE(int(view.GetEvents().size()), 2);
    QCOMPARE(calls, 0);

    // An empty chart says so: text in the middle of the plot, no markers.
    view.SetEvents(&none);
    // A widget that has not been shown gets its pending resize when it is grabbed, so the plot is
    // read after that.
    view.grab();
    const ViewRect plot = view.GetLayout().plotRect;
    // A box of 120 by 16 around the centre of the plot, where the text is expected.
    const QRect middle(plot.left + plot.Width() / 2 - 60, plot.top + plot.Height() / 2 - 8, 120, 16);
    // One event view and one series view, since both have to show the text.
    for (int id : {CWndCurveTemplate::kEventView, 4004}) {
        view.SetView(id);
        const QImage image = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        SaveShot(view, qPrintable(QStringLiteral("curve-no-data-%1.png").arg(id)));
        int ink = 0;
        // Counts pixels darker than the ground instead of comparing text, so the language and the
        // font do not matter.
        for (int y = middle.top(); y <= middle.bottom(); ++y)
            for (int x = middle.left(); x <= middle.right(); ++x)
                ink += qGray(image.pixel(x, y)) < 200;
        QVERIFY2(ink > 10, qPrintable(QString::number(id)));
    }
}

void SearchWidgetTest::filterPanelRebuildsDrivesAfterMountEvents()
{
    // A folder that holds a day folder stands for a newly mounted card.
    const QString card = scratch_ + "card";
    QVERIFY(QDir().mkpath(card + "/2024-05-17"));
    auto* source = new FakeMountSource;
    // This path does not exist and so has no day folders, which keeps the first drive from asking
    // for a search.
    source->drives = {"/nonexistent-root"};
    Recorder parent;
    auto* panel = new CDlgFileType(&parent, source);
    QCOMPARE(panel->GetMountSource(), source);
    QCOMPARE(source->reads, 1);
    // One drive and the browse button.
    QCOMPARE(int(panel->GetDriveButtons().size()), 2);
    parent.resize(900, 120);
    panel->setGeometry(0, 0, 900, 100);
    parent.show();

    source->drives = {"/nonexistent-root", card};
    // Three changes within about 600 ms form one burst. The timer is running afterwards, but the
    // drives have not been read again.
    for (int i = 0; i < 3; ++i) {
        source->Change();
        QTest::qWait(200);
    }
    QVERIFY(panel->IsRefreshTimerActive());
    QCOMPARE(source->reads, 1);
    // Waits on the real timer, with a limit well above the delay so that a slow machine does not
    // fail.
    QTRY_COMPARE_WITH_TIMEOUT(source->reads, 2, 15000);
    QVERIFY(!panel->IsRefreshTimerActive());
    // Stays a little longer, so that a second rebuild from the same burst would show up in the
    // count.
    QTest::qWait(1500);
    QCOMPARE(source->reads, 2);     // once for the whole burst
    QCOMPARE(int(panel->GetDriveButtons().size()), 3);
    QCOMPARE(panel->GetSelectedDriveIndex(), 0);

    // The new drive holds recordings: picking it asks the file panel to search it.
    QTest::mouseClick(panel->GetDriveButtons()[1], Qt::LeftButton);
    QCOMPARE(int(parent.messages.size()), 1);
    QCOMPARE(parent.messages[0].message, unsigned(WM_FILTER_NOTIFY));
    QCOMPARE(parent.messages[0].wParam, WPARAM(FILTER_SEARCH));
    // Pins the number itself, so that a change of the constant is noticed.
    QCOMPARE(int(FILTER_SEARCH), 1023);
    QCOMPARE(panel->GetSearchFolder(), card);
}

void SearchWidgetTest::filterPanelAsksForRoomOncePerSize()
{
    Recorder parent;
    auto* panel = new CDlgFileType(&parent, [] { return std::vector<QString>{"/"}; });
    parent.resize(900, 200);
    parent.show();
    // 40 is less than the 62 the panel needs in one row of hours.
    panel->setGeometry(0, 0, 900, 40);
    QCoreApplication::sendPostedEvents(&parent, QEvent::LayoutRequest);
    const int first = parent.layoutRequests;
    // Showing the windows can add requests of its own, so the exact number is left open and later
    // counts are compared with it.
    QVERIFY(first >= 1);
    // A parent that keeps the size does not hear again, however often the panel lays out.
    for (int i = 0; i < 5; ++i) {
        // Both calls lay the panel out again at the same size. Asking each time would let parent
        // and panel keep each other busy without end.
        panel->RecalcLayout();
        panel->SetAlarmTypes({});
    }
    QCoreApplication::sendPostedEvents(&parent, QEvent::LayoutRequest);
    QCOMPARE(parent.layoutRequests, first);
    // A new size that is still too low asks once more; enough room asks nothing.
    panel->setGeometry(0, 0, 900, 50);
    panel->RecalcLayout();
    QCoreApplication::sendPostedEvents(&parent, QEvent::LayoutRequest);
    QCOMPARE(parent.layoutRequests, first + 1);
    // The height of 50 has asked before, but 70 was enough in between, so coming back to 50 counts
    // as a new shortage.
    panel->setGeometry(0, 0, 900, 70);
    panel->setGeometry(0, 0, 900, 50);
    QCoreApplication::sendPostedEvents(&parent, QEvent::LayoutRequest);
    QCOMPARE(parent.layoutRequests, first + 2);
}

void SearchWidgetTest::timelineDayIsPostedFromThePreviewThread()
{
    CWndChannelRecord timeline;
    const SYSTEMTIME before = timeline.GetDay();
    std::vector<FileRecord> list{Group(6, 30, 60000, 0)};
    // A year that differs from the other tests, so the new day cannot be mistaken for an old one.
    list[0].start.wYear = 2021;
    timeline.SetFileList(&list);
    std::thread preview([&] { timeline.LoadSegments(); });
    // The thread is joined before the checks, so they do not race with it. Its lambda uses locals
    // by reference, which also requires them to outlive it.
    preview.join();
    // The cells are in; the day waits for the interface thread.
    QCOMPARE(int(timeline.GetSummaryRow().GetCells().size()), 1);
    QCOMPARE(FormatSystemTime(timeline.GetDay()), FormatSystemTime(before));
    QCoreApplication::sendPostedEvents(&timeline);
    QCOMPARE(FormatSystemTime(timeline.GetDay()), QStringLiteral("2021-05-17 06:30:00"));
    // The cursor uses the new day as soon as it has arrived: 60 seconds after midnight is
    // 00:01:00.
    QCOMPARE(timeline.GetCursorText(60, {}), QStringLiteral("2021-05-17 00:01:00"));

    // A timeline gone before the posted day arrives drops it.
    auto* gone = new CWndChannelRecord;
    gone->SetFileList(&list);
    std::thread late([&] { gone->LoadSegments(); });
    late.join();
    // The posted day is still waiting when the timeline is deleted. Qt removes events queued for a
    // deleted object, so processing the queue afterwards must not reach it.
    delete gone;
    QCoreApplication::processEvents();
}

// Supplies main with a QApplication. The class with Q_OBJECT is defined in a .cpp, so its moc code
// has to be included after it.
QTEST_MAIN(SearchWidgetTest)
#include "SearchWidgetTest.moc"
