// The main window's two pages on the offscreen platform: their layouts from
// the examples as tables, the picker's items from a play list, the picker
// toggle, Esc, and the file page's view switch.
#include <QTest>
#include <cstring>
#include "DlgPanelFile.h"
#include "DlgPanelVideo.h"
#include "MessageEvent.h"
#include "PanelLayout.h"
#include "PlaybackTestSupport.h"
#include "WndFrame.h"

namespace {

QString Text(const LayoutRect& r)
{
    return QString::asprintf("(%d, %d, %d, %d)", r.left, r.top, r.right, r.bottom);
}

// A macro and not a function, because QVERIFY2 returns from the function it stands in: a failed
// rectangle ends the test slot itself. The arguments are used more than once, so they must have no
// side effects, and a braced rectangle needs parentheses around it, or its commas would split it
// into several arguments.
#define COMPARE_RECT(actual, expected, name) \
    QVERIFY2((actual) == (expected), qPrintable(QString(name) + ": " + Text(actual) + " != " + Text(expected)))

// Takes the place of the main window: it keeps the number and WPARAM of each CMessageEvent it
// receives, in order of arrival, and drops the LPARAM.
class MessageRecorder : public QObject {
public:
    std::vector<std::pair<unsigned, WPARAM>> messages;
    bool event(QEvent* event) override
    {
        // The type check is what makes the static_cast below valid; other events keep QObject's
        // own handling.
        if (event->type() != CMessageEvent::EventType())
            return QObject::event(event);
        const auto* message = static_cast<CMessageEvent*>(event);
        messages.emplace_back(message->Message(), message->WParam());
        return true;
    }
};

}  // namespace

// Qt Test runs initTestCase first, then the test slots in the order declared, and cleanupTestCase
// last. The slots share the one CSetting instance, so a setting changed by one is seen by the
// next.
class PanelsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void videoPanelLayoutFollowsTheViewSettings();
    void filePanelLayoutFollowsTheFilterHeight();
    void pickerItemsComeFromThePlayList();
    void pickerToggleMovesOnlyTheMapFrameAndIsKept();
    void escapeOutsideFullScreenStaysInThePanel();
    void filePanelSwitchesViewsOnlyForKnownRequests();

private:
    std::string scratch_;
};

void PanelsTest::initTestCase()
{
    scratch_ = SetUpScratchSettings("panels");
    QVERIFY(!scratch_.empty());
}

void PanelsTest::cleanupTestCase()
{
    // The settings instance is released while its scratch folder still exists.
    CSetting::ReleaseInstance();
    DeleteFolderTree(scratch_);
}

void PanelsTest::videoPanelLayoutFollowsTheViewSettings()
{
    struct Case {
        const char* name;
        VideoPanelOptions options;
        LayoutRect video, curves, pickerArea, picker, mapFrame, toggle;
    };
    // Right and bottom are exclusive. With all shown, the video ends at 599, the picker area takes
    // the next 120 pixels to 719, and the map starts 5 further on, at 724. Toggled off, the picker
    // area keeps its rectangle but the map starts at 599 + 12 = 611; hidden by setting, the area
    // has no width and the map starts at 604. The toggle starts one pixel right of the video and
    // is centred on its height: (5 + 488) / 2 = 246, so 242 to 250. Parts with no room come out
    // inverted, such as a map from 1000 to 995.
    const Case cases[] = {
        {"all shown", {false, true, true, false, true},
         {5, 5, 599, 488}, {5, 492, 995, 695}, {599, 5, 719, 488}, {619, 8, 711, 485}, {724, 5, 995, 488},
         {600, 242, 609, 250}},
        {"picker hidden", {false, true, true, false, false},
         {5, 5, 599, 488}, {5, 492, 995, 695}, {599, 5, 719, 488}, {619, 8, 711, 485}, {611, 5, 995, 488},
         {600, 242, 609, 250}},
        {"no map, picker shown", {false, true, false, false, true},
         {5, 5, 875, 488}, {5, 492, 995, 695}, {875, 5, 995, 488}, {895, 8, 987, 485}, {1000, 5, 995, 488},
         {876, 242, 885, 250}},
        {"no map, picker hidden", {false, true, false, false, false},
         {5, 5, 995, 488}, {5, 492, 995, 695}, {995, 5, 1115, 488}, {1015, 8, 1107, 485}, {1007, 5, 995, 488},
         {996, 242, 1005, 250}},
        {"no curves", {false, false, true, false, true},
         {5, 5, 599, 695}, {5, 699, 995, 695}, {599, 5, 719, 695}, {619, 8, 711, 692}, {724, 5, 995, 695},
         {600, 346, 609, 354}},
        {"picker hidden by setting", {false, true, true, true, true},
         {5, 5, 599, 488}, {5, 492, 995, 695}, {599, 5, 599, 488}, {619, 8, 591, 485}, {604, 5, 995, 488},
         {600, 242, 609, 250}},
    };
    for (const Case& c : cases) {
        const VideoPanelLayout layout = VideoPanelLayout::Compute(1000, 700, c.options);
        COMPARE_RECT(layout.video, c.video, c.name);
        COMPARE_RECT(layout.curves, c.curves, c.name);
        COMPARE_RECT(layout.pickerArea, c.pickerArea, c.name);
        COMPARE_RECT(layout.picker, c.picker, c.name);
        COMPARE_RECT(layout.mapFrame, c.mapFrame, c.name);
        COMPARE_RECT(layout.toggle, c.toggle, c.name);
    }
    // Only the full-screen flag is set, the rest keep their defaults: the video then takes the
    // whole page, without the 5 pixel margins.
    VideoPanelOptions full;
    full.fullScreen = true;
    COMPARE_RECT(VideoPanelLayout::Compute(1000, 700, full).video, (LayoutRect{0, 0, 1000, 700}), "full screen");
    QVERIFY(VideoPanelLayout::Compute(0, 700, {}).video.IsEmpty());
}

void PanelsTest::filePanelLayoutFollowsTheFilterHeight()
{
    struct Case {
        const char* name;
        int width, height;
        bool showAlarmType;
        int need;
        LayoutRect calendar, filter, views, timeline;
    };
    // The filter is as high as it needs, but at least 114 with alarm types and 80 without: a need
    // of 100 gives 5 + 114 = 119, a need of 150 gives 155. The views start where the filter ends.
    // The timeline is 120 high on a page of 600 and 20 on one of 100, where the filter's minimum
    // pushes the top of the views (85) below their bottom (74); the layout doesn't clamp this.
    const Case cases[] = {
        {"example", 1000, 600, true, 100,
         {3, 5, 175, 474}, {175, 5, 997, 119}, {175, 119, 997, 474}, {3, 476, 997, 596}},
        {"no alarm types, small need", 1000, 600, false, 60,
         {3, 5, 175, 474}, {175, 5, 997, 85}, {175, 85, 997, 474}, {3, 476, 997, 596}},
        {"alarm types, larger need", 1000, 600, true, 150,
         {3, 5, 175, 474}, {175, 5, 997, 155}, {175, 155, 997, 474}, {3, 476, 997, 596}},
        {"100 pixels high", 1000, 100, false, 0,
         {3, 5, 175, 74}, {175, 5, 997, 85}, {175, 85, 997, 74}, {3, 76, 997, 96}},
    };
    for (const Case& c : cases) {
        const FilePanelLayout layout = FilePanelLayout::Compute(c.width, c.height, c.showAlarmType, c.need);
        COMPARE_RECT(layout.calendar, c.calendar, c.name);
        COMPARE_RECT(layout.filter, c.filter, c.name);
        COMPARE_RECT(layout.views, c.views, c.name);
        COMPARE_RECT(layout.timeline, c.timeline, c.name);
    }
}

void PanelsTest::pickerItemsComeFromThePlayList()
{
    // More records than the 200 items the picker takes, so the cut-off shows.
    std::vector<FileRecord> list(250);
    std::memset(list.data(), 0, list.size() * sizeof(FileRecord));
    for (size_t i = 0; i < list.size(); ++i) {
        list[i].start = SYSTEMTIME{2023, 1, 0, 15, 7, 5, 9, 0};
        std::snprintf(list[i].previewPath, sizeof(list[i].previewPath), "/tmp/preview%zu.bmp", i);
    }
    // A preview path without a terminator stops within its field.
    std::memset(list[1].previewPath, 'a', sizeof(list[1].previewPath));
    const std::vector<PickerItem> items = CDlgPanelVideo::BuildPickerItems(list);
    QCOMPARE(items.size(), size_t(200));
    // Each item carries its play-list index, which ties a picked item back to its group.
    for (size_t i = 0; i < items.size(); ++i)
        QCOMPARE(items[i].data, int(i));
    QCOMPARE(items[0].caption, QString("07:05:09"));
    QCOMPARE(items[0].imagePath, QString("/tmp/preview0.bmp"));
    QCOMPARE(items[1].imagePath.size(), qsizetype(sizeof(list[1].previewPath)));

    // An empty play list leaves the placeholders.
    CDlgPanelVideo panel;
    std::vector<FileRecord> empty;
    panel.SetPlayList(&empty);
    QCOMPARE(panel.FillPicker(), 0);
    // Pending events are run first, so that posted work is done before the items are counted.
    QCoreApplication::processEvents();
    QCOMPARE(panel.GetPicker()->GetPicker()->GetCount(), CDlgPanelVideo::kPlaceholderCount);
    // The first three records stay, including the one with the unterminated path; their items
    // replace the placeholders and aren't added to them.
    list.resize(3);
    panel.SetPlayList(&list);
    panel.FillPicker();
    QCoreApplication::processEvents();
    QCOMPARE(panel.GetPicker()->GetPicker()->GetCount(), 3);
}

void PanelsTest::pickerToggleMovesOnlyTheMapFrameAndIsKept()
{
    // Set before the panel is built, so the test starts with the picker shown whatever an earlier
    // slot left behind.
    CSetting::GetInstance()->SetShowPicker(1);
    CDlgPanelVideo panel;
    panel.resize(1000, 700);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    const QRect video = panel.GetVideoArea()->geometry();
    const QRect map = panel.GetMapFrame()->geometry();
    // QRect's corner points are inclusive, so the layout's 995 and 488 appear here as 994 and 487.
    QCOMPARE(map, QRect(QPoint(724, 5), QPoint(994, 487)));
    panel.GetToggleButton()->click();
    QVERIFY(!panel.IsPickerShown());
    QVERIFY(!panel.GetPicker()->isVisible());
    QCOMPARE(CSetting::GetInstance()->GetShowPicker(), 0);
    QCOMPARE(panel.GetMapFrame()->geometry().left(), 611);
    QCOMPARE(panel.GetVideoArea()->geometry(), video);
    panel.GetToggleButton()->click();
    QCOMPARE(panel.GetMapFrame()->geometry(), map);
    QCOMPARE(CSetting::GetInstance()->GetShowPicker(), 1);

    // Full screen: the video area fills the page, the side windows hide and come back.
    panel.SetFullScreen(true);
    // One pixel more than before, because Qt sends no resize event for an unchanged size.
    panel.resize(1000, 701);
    QCOMPARE(panel.GetVideoArea()->geometry(), QRect(0, 0, 1000, 701));
    QVERIFY(!panel.GetMapFrame()->isVisible() && !panel.GetPicker()->isVisible());
    panel.SetFullScreen(false);
    panel.resize(1000, 700);
    QVERIFY(panel.GetMapFrame()->isVisible() && panel.GetPicker()->isVisible());
    QCOMPARE(panel.GetVideoArea()->geometry(), video);
}

void PanelsTest::escapeOutsideFullScreenStaysInThePanel()
{
    CDlgPanelVideo panel;
    int escapes = 0;
    panel.SetEscapeHandler([&] { ++escapes; });
    panel.resize(800, 600);
    panel.show();
    QTest::keyClick(&panel, Qt::Key_Escape);
    QCOMPARE(escapes, 0);
    panel.SetFullScreen(true);
    QTest::keyClick(&panel, Qt::Key_Escape);
    QCOMPARE(escapes, 1);
    // The handler only counts, so it's the panel itself that left full screen.
    QVERIFY(!panel.IsFullScreen());
}

void PanelsTest::filePanelSwitchesViewsOnlyForKnownRequests()
{
    MessageRecorder mainWindow;
    CDlgPanelFile panel(nullptr, [] { return std::vector<QString>{}; });
    panel.SetMainWindow(&mainWindow);
    panel.resize(1000, 600);
    panel.show();
    QVERIFY(!panel.GetFileList()->isVisible());
    QVERIFY(panel.GetPreviewPage()->isVisible());
    // A value that is neither the list nor the preview request leaves the shown view as it was.
    SendMessage(&panel, WM_FILTER_NOTIFY, FILTER_VIEW_CHANGE, 1178);
    QCOMPARE(panel.GetShownView(), int(CDlgPanelFile::VIEW_PREVIEW));
    // Sent twice because the request names a view: a repeat must not toggle back to the preview.
    for (int twice = 0; twice < 2; ++twice) {
        SendMessage(&panel, WM_FILTER_NOTIFY, FILTER_VIEW_CHANGE, FILTER_VIEW_LIST);
        QVERIFY(panel.GetFileList()->isVisible());
        QVERIFY(!panel.GetPreviewPage()->isVisible());
    }
    SendMessage(&panel, WM_FILTER_NOTIFY, FILTER_VIEW_CHANGE, FILTER_VIEW_PREVIEW);
    QVERIFY(!panel.GetFileList()->isVisible());
    QVERIFY(panel.GetPreviewPage()->isVisible());
    // Both views occupy the same rectangle, and a switch only changes which one is visible.
    QCOMPARE(panel.GetPreviewPage()->geometry(), panel.GetFileList()->geometry());

    // The filter panel's request to search its drive goes on to the main window.
    SendMessage(&panel, WM_FILTER_NOTIFY, FILTER_SEARCH, 0);
    QCoreApplication::processEvents();
    // Exactly one message: the view changes above were handled in the panel and never reached the
    // main window.
    QCOMPARE(mainWindow.messages.size(), size_t(1));
    QCOMPARE(mainWindow.messages[0].first, unsigned(WM_PANEL_COMMAND));
    QCOMPARE(mainWindow.messages[0].second, WPARAM(PANEL_OPEN_FOLDER));
    QCOMPARE(panel.GetFilterPanel()->geometry().top(), 5);
    // The "example" row of the layout table on real widgets, again with inclusive corners: 175 and
    // 474 become 174 and 473.
    QCOMPARE(panel.GetCalendar()->geometry(), QRect(QPoint(3, 5), QPoint(174, 473)));
    QCOMPARE(panel.GetChannelTimeline()->geometry(), QRect(QPoint(3, 476), QPoint(996, 595)));
}

QTEST_MAIN(PanelsTest)
#include "PanelsTest.moc"
