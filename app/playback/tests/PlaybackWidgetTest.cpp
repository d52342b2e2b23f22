// The playback widgets on the offscreen platform: the layout of the panes,
// the pane's picture fit, zoom drag and menu, the seek bar, the control bar
// and its rate labels.
#include <QMenu>
#include <QTest>
#include <memory>
#include "DlgCtrlBar.h"
#include "IniFile.h"
#include "Language.h"
#include "PlayRate.h"
#include "PlaybackTestSupport.h"
#include "StaticProgress.h"
#include "VideoLayout.h"
#include "WndVideo.h"

namespace {

// Records what the panes ask of their video area.
class FakeVideoArea : public IVideoPaneOwner {
public:
    // Kept in call order, so a test can ask for the first or last request, or search for one that
    // must be absent.
    std::vector<std::string> calls;
    // Rectangle of the latest ToggleZoom request. The entry in calls holds only the pane index, so
    // the coordinates are checked here.
    AvShowRect zoom{};
    // The answer of IsPlayerOpen. The menu test flips it between two builds of the same pane's
    // menu.
    bool open = false;

    void SelectPane(int index) override { calls.push_back("select " + std::to_string(index)); }
    void ToggleMaximize(int index) override { calls.push_back("maximize " + std::to_string(index)); }
    void ShowOneWindow() override { calls.push_back("one"); }
    void ShowFourWindows() override { calls.push_back("four"); }
    void ShowNineWindows() override { calls.push_back("nine"); }
    void ShowConfigDialog() override { calls.push_back("settings"); }
    void RecalcPanes() override { calls.push_back("recalc"); }
    void ToggleMirror(int index) override { calls.push_back("mirror " + std::to_string(index)); }
    void ToggleMirrorAll() override { calls.push_back("mirror all"); }
    void ToggleFullScreen() override { calls.push_back("full screen"); }
    void ToggleZoom(int index, const AvShowRect& rect) override
    {
        calls.push_back("zoom " + std::to_string(index));
        zoom = rect;
    }
    bool IsPlayerOpen() const override { return open; }
    bool IsMirrored(int) const override { return false; }
    bool AreAllMirrored() const override { return false; }
    bool IsFullScreen() const override { return false; }
};

}  // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase before the
// others and cleanupTestCase after them; a slot ending in _data supplies the rows of the test it
// is named after. The tests share one settings store, so those that change the film mode or
// ShowAlarmType end by writing 1 back.
class PlaybackWidgetTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void layoutCodeFromCount();
    void layoutPlacesGridsAndMergedCells();
    void layoutKeepsItsPlaceForTheSameCallAndRefusesEmptyAreas();
    void layoutToggleMaximizeAlternatesWithTheGrid();
    void channelCountsLayOutTheNinePanes_data();
    void channelCountsLayOutTheNinePanes();
    void paneFitsThePictureBySetting_data();
    void paneFitsThePictureBySetting();
    void paneDragZoomsOnlyFromFivePixels();
    void paneMenuOffersMirrorOnlyWithAGroupOpen();
    void viewImplementsTheWindowTable();
    void seekBarRangeAndPosition();
    void seekBarPressAndReleasePostOnce();
    void seekBarThumbStaysInsideTheBar();
    void controlBarLayout_data();
    void controlBarLayout();
    void controlBarTexts();
    void controlBarRateLabelsFollowTheEngineSpeed();
    void controlBarPostsButtonCommandsAndStartsAtThePlayersVolume();

private:
    // Path of the scratch folder with its trailing slash, or empty when the folder could not be
    // made. It is set once in initTestCase and the tree is deleted in cleanupTestCase.
    std::string scratch_;
};

// The settings and language stores must be ready before a widget is built. A failed check here
// makes Qt Test skip the test functions instead of running them against an empty store.
void PlaybackWidgetTest::initTestCase()
{
    scratch_ = SetUpScratchSettings("playback-widgets");
    QVERIFY(!scratch_.empty());
    // Proves that the language texts were loaded. Without this, a later comparison of a tooltip
    // with GetString could pass with both sides empty.
    QVERIFY(!CLanguage::GetInstance()->GetString(10609).isEmpty());
}

void PlaybackWidgetTest::cleanupTestCase()
{
    // Both singletons go before the folder that holds the settings, so neither outlives its files.
    CSetting::ReleaseInstance();
    CLanguage::ReleaseInstance();
    DeleteFolderTree(scratch_);
}

void PlaybackWidgetTest::layoutCodeFromCount()
{
    // The counts sit on both sides of each step: 4 still gives 20 and 5 gives 30, 32 gives 71 and
    // 33 gives 80. Counts outside 1 to 64, such as -3, 0 and 65, fall back to 10.
    const std::pair<int, int> cases[] = {{1, 10}, {0, 10}, {-3, 10}, {2, 20}, {4, 20},  {5, 30},  {9, 30},
                                         {10, 40}, {16, 40}, {17, 50}, {25, 50}, {26, 71}, {32, 71}, {33, 80},
                                         {64, 80}, {65, 10}};
    for (auto [count, code] : cases)
        QVERIFY2(CVideoLayout::CodeFromCount(count) == code, qPrintable(QString("count %1").arg(count)));
}

void PlaybackWidgetTest::layoutPlacesGridsAndMergedCells()
{
    // The parent is declared before its children here and in the tests below. Locals are destroyed
    // in reverse order, so the children detach themselves first; the other way round, the parent
    // would delete widgets it does not own.
    QWidget parent;
    parent.resize(400, 400);
    std::vector<std::unique_ptr<QWidget>> windows;
    CVideoLayout layout;
    for (int i = 0; i < 5; ++i) {
        windows.push_back(std::make_unique<QWidget>(&parent));
        QCOMPARE(layout.AddWindow(windows.back().get(), true), i);
    }
    // Adding a window a second time answers the index it already has, 2, and not a new index 5.
    QCOMPARE(layout.AddWindow(windows[2].get(), true), 2);
    parent.show();

    // The area is given as left, top, right, bottom. Code 20 is a 2 x 2 grid, so a cell is 201 / 2
    // = 100 by 101 / 2 = 50, with the odd pixel left over. One pixel is kept free on each side of
    // a window, which gives 98 x 48, and the second column starts at 100 + 1.
    layout.SetLayout({0, 0, 201, 101}, 20, true, true, false, 0, 0);
    const QRect expected[] = {{1, 1, 98, 48}, {101, 1, 98, 48}, {1, 51, 98, 48}, {101, 51, 98, 48}};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(windows[size_t(i)]->geometry(), expected[i]);
        QVERIFY(windows[size_t(i)]->isVisible());
    }
    // The fifth window has no place in a grid of four, so it is hidden, not left where it was.
    QVERIFY(!windows[4]->isVisible());
    QCOMPARE(layout.GetVisibleCount(), 4);

    // Code 31: window 0 spans the top-left 2 x 2 cells.
    layout.SetLayout({0, 0, 300, 300}, 31, true, true, false, 0, 0);
    // Nine cells of 100 pixels, four of them merged into one place, leave 9 - 4 + 1 = 6 places.
    QCOMPARE(layout.GetCells().size(), size_t(6));
    // GetCellRect answers edges, not a size: the merged cell runs from 0 to 200 and loses one
    // pixel at each edge.
    QCOMPARE(layout.GetCellRect(0), (LayoutRect{1, 1, 199, 199}));
    QCOMPARE(layout.GetCellRect(1), (LayoutRect{201, 1, 299, 99}));
    QCOMPARE(layout.GetCellRect(2), (LayoutRect{201, 101, 299, 199}));
    QCOMPARE(layout.GetCellRect(3), (LayoutRect{1, 201, 99, 299}));
    QCOMPARE(layout.GetCellRect(5), (LayoutRect{201, 201, 299, 299}));
    // An index past the last place gives an empty rectangle.
    QCOMPARE(layout.GetCellRect(6), LayoutRect{});
    QVERIFY(windows[4]->isVisible());

    // Every merged code's places cover its map; window 3 of code 71 spans 3 x 3.
    layout.SetLayout({0, 0, 700, 700}, 71, true, true, false, 0, 0);
    QCOMPARE(layout.GetCells().size(), size_t(32));
    // The merged place runs from 200 to 500 both ways, less the one-pixel margin.
    QCOMPARE(layout.GetCellRect(3), (LayoutRect{201, 201, 499, 499}));
    const int merged[] = {31, 41, 42, 51, 52, 53, 54, 55, 56, 57, 71};
    for (int code : merged) {
        LayoutInfo info;
        const int count = CVideoLayout::GetLayoutInfo(code, &info);
        QVERIFY(info.cellMap);
        // Marks the place numbers that occur in the map. One that never occurs would be a place
        // without cells, so its window could not be positioned.
        std::vector<int> seen(size_t(count), 0);
        for (int k = 0; k < info.columns * info.rows; ++k) {
            // The bound is checked before the number is used as an index into seen; a failed
            // QVERIFY2 returns from the test at once.
            QVERIFY2(info.cellMap[k] < count, qPrintable(QString("code %1").arg(code)));
            seen[info.cellMap[k]] = 1;
        }
        QVERIFY2(std::count(seen.begin(), seen.end(), 1) == count, qPrintable(QString("code %1").arg(code)));
    }

    // A custom grid is limited to 8 columns.
    layout.SetLayout({0, 0, 800, 300}, 40, true, true, true, 10, 3);
    QCOMPARE(layout.GetCells().size(), size_t(24));
    QCOMPARE(layout.GetCellRect(0), (LayoutRect{1, 1, 99, 99}));
}

void PlaybackWidgetTest::layoutKeepsItsPlaceForTheSameCallAndRefusesEmptyAreas()
{
    QWidget parent;
    QWidget a(&parent), b(&parent);
    CVideoLayout layout;
    // No windows: with hideFirst nothing changes, not even the code.
    layout.SetLayout({0, 0, 100, 100}, 30, true, true, false, 0, 0);
    // 20 is the code a new layout starts with; the refused call for 30 has not replaced it.
    QCOMPARE(layout.GetCode(), 20);
    layout.AddWindow(&a, false);
    layout.AddWindow(&b, false);
    // An area of zero width is refused even now that there are windows, and the code stays as it
    // was.
    layout.SetLayout({0, 0, 0, 100}, 30, true, true, false, 0, 0);
    QCOMPARE(layout.GetCode(), 20);
    layout.SetLayout({0, 0, 200, 200}, 30, true, true, false, 0, 0);
    // Moving the window behind the layout's back makes a second placing visible: if the repeated
    // call placed the windows again, a would jump back to its cell.
    a.move(50, 50);
    layout.SetLayout({0, 0, 200, 200}, 30, true, true, false, 0, 0);
    QCOMPARE(a.pos(), QPoint(50, 50));
    // The area and code are the same, but the custom arguments differ, so this counts as a new
    // call and the window returns to (1, 1).
    layout.SetLayout({0, 0, 200, 200}, 30, true, true, true, 3, 3);
    QCOMPARE(a.pos(), QPoint(1, 1));
}

void PlaybackWidgetTest::layoutToggleMaximizeAlternatesWithTheGrid()
{
    QWidget parent;
    parent.resize(201, 101);
    QWidget w[4] = {QWidget(&parent), QWidget(&parent), QWidget(&parent), QWidget(&parent)};
    CVideoLayout layout;
    for (QWidget& x : w)
        layout.AddWindow(&x, false);
    parent.show();
    layout.SetLayout({0, 0, 201, 101}, 20, true, true, false, 0, 0);
    // Maximizing switches to code 10 and gives the window the whole area less the margin: 201 - 2
    // = 199 by 101 - 2 = 99.
    layout.ToggleMaximize(2);
    QCOMPARE(layout.GetCode(), 10);
    QVERIFY(w[2].isVisible() && !w[0].isVisible() && !w[1].isVisible() && !w[3].isVisible());
    QCOMPARE(w[2].geometry(), QRect(1, 1, 199, 99));
    // Resize keeps the one window alone.
    layout.Resize({0, 0, 301, 201}, true);
    QCOMPARE(w[2].geometry(), QRect(1, 1, 299, 199));
    // While one window is maximized, the call goes back to the grid whatever index it gets: window
    // 0 is not maximized in turn.
    layout.ToggleMaximize(0);
    QCOMPARE(layout.GetCode(), 20);
    for (QWidget& x : w)
        QVERIFY(x.isVisible());
    // The restored grid uses the area given to Resize, not the one before it: 301 / 2 = 150 and
    // 201 / 2 = 100, so the fourth window starts at (151, 101).
    QCOMPARE(w[3].geometry(), QRect(151, 101, 148, 98));
}

void PlaybackWidgetTest::channelCountsLayOutTheNinePanes_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("shown");
    QTest::newRow("1 channel: one pane") << 1 << 10 << 1;
    QTest::newRow("3 channels: four panes") << 3 << 20 << 4;
    QTest::newRow("5 channels: nine panes") << 5 << 30 << 9;
    // The grid has 16 places but only nine windows were added, so the count shown is limited by
    // the windows, not by the code.
    QTest::newRow("12 channels: a 4 x 4 grid, nine panes placed") << 12 << 40 << 9;
}

void PlaybackWidgetTest::channelCountsLayOutTheNinePanes()
{
    QFETCH(int, channels);
    QFETCH(int, code);
    QFETCH(int, shown);
    QWidget area;
    area.resize(900, 600);
    CWndVideo panes[9];
    CVideoLayout layout;
    for (int i = 0; i < 9; ++i) {
        panes[i].setParent(&area);
        panes[i].SetIndex(i);
        layout.AddWindow(&panes[i], false);
    }
    area.show();
    const int c = CVideoLayout::CodeFromCount(channels);
    QCOMPARE(c, code);
    layout.SetLayout({0, 0, 900, 600}, c, true, true, false, 0, 0);
    int visible = 0;
    for (CWndVideo& pane : panes)
        visible += pane.isVisible();
    QCOMPARE(visible, shown);
    LayoutInfo info;
    CVideoLayout::GetLayoutInfo(c, &info);
    // Whole-number division, as in the layout itself. For 12 channels, 900 / 4 = 225 and 600 / 4 =
    // 150, so the first pane measures 223 x 148.
    const int cellW = 900 / info.columns, cellH = 600 / info.rows;
    QCOMPARE(panes[0].geometry(), QRect(1, 1, cellW - 2, cellH - 2));
    // Every shown pane's view is what the engine is told to draw into.
    for (int i = 0; i < shown; ++i) {
        int32_t w = 0, h = 0;
        WindowClientSize(panes[i].GetViewHwnd(), &w, &h);
        QVERIFY(w > 0 && h > 0);
    }
    if (shown < 9) {
        // Starts at 1 so that a zero afterwards must have been written by the call: the view of a
        // hidden pane reports no width.
        int32_t w = 1, h = 1;
        WindowClientSize(panes[8].GetViewHwnd(), &w, &h);
        QCOMPARE(w, 0);
    }
}

void PlaybackWidgetTest::paneFitsThePictureBySetting_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("videoWidth");
    QTest::addColumn<int>("videoHeight");
    QTest::addColumn<QRect>("view");
    // The pane is 402 x 302: its box is (1, 1, 401, 301), 400 x 300.
    QTest::newRow("fill") << 1 << 352 << 288 << QRect(1, 1, 400, 300);
    // Height decides: 300 x 352 / 288 is 366.7, cut to 366, and the 34 columns left over are split
    // into 17 on each side.
    QTest::newRow("own ratio, narrow picture") << 0 << 352 << 288 << QRect(1 + 17, 1, 366, 300);
    // Width decides: 400 x 288 / 704 is 163.6, cut to 163, and (300 - 163) / 2 gives 68 rows
    // above.
    QTest::newRow("own ratio, wide picture") << 0 << 704 << 288 << QRect(1, 1 + 68, 400, 163);
    // The picture's own size plays no part: 400 x 9 / 16 = 225 rows, with (300 - 225) / 2 = 37
    // above.
    QTest::newRow("16:9") << 2 << 352 << 288 << QRect(1, 1 + 37, 400, 225);
    // The box is itself 4:3, so the result is the same as filling it.
    QTest::newRow("4:3") << 3 << 352 << 288 << QRect(1, 1, 400, 300);
}

void PlaybackWidgetTest::paneFitsThePictureBySetting()
{
    QFETCH(int, mode);
    QFETCH(int, videoWidth);
    QFETCH(int, videoHeight);
    QFETCH(QRect, view);
    // The mode is set before the pane exists, and the geometry is compared straight after
    // SetVideoSize without running the event loop, so the fit may not depend on a later event.
    CSetting::GetInstance()->SetFilmMode(mode);
    CWndVideo pane;
    pane.resize(402, 302);
    pane.show();
    pane.SetVideoSize(videoWidth, videoHeight);
    QCOMPARE(pane.GetView()->geometry(), view);
    // The drag test that follows counts on the picture filling its pane.
    CSetting::GetInstance()->SetFilmMode(1);
}

void PlaybackWidgetTest::paneDragZoomsOnlyFromFivePixels()
{
    FakeVideoArea area;
    QWidget mainWnd;
    CWndVideo pane;
    pane.SetOwner(&area);
    pane.SetIndex(4);
    pane.resize(354, 290);   // the view is 352 x 288, as the picture
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    CWndView* view = pane.GetView();

    // The move event is built by hand so that it carries the left button as held down. Its own
    // button is NoButton, because a Qt move event is not caused by a button.
    auto drag = [&](QPoint from, QPoint to) {
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, to, view->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(view, &move);
        QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    };
    // No main-window link yet: nothing zooms.
    drag({10, 10}, {60, 60});
    QVERIFY(std::find(area.calls.begin(), area.calls.end(), "zoom 4") == area.calls.end());
    // The press selects the pane even when the drag leads to no zoom.
    QCOMPARE(area.calls.front(), std::string("select 4"));

    pane.SetMainWnd(&mainWnd);
    drag({10, 10}, {14, 50});   // 4 across: too small
    QVERIFY(std::find(area.calls.begin(), area.calls.end(), "zoom 4") == area.calls.end());
    // Exactly 5 x 5 pixels is enough. View and picture have the same size here, so the coordinates
    // arrive unchanged.
    drag({10, 10}, {15, 15});
    QCOMPARE(area.calls.back(), std::string("zoom 4"));
    QCOMPARE(area.zoom.left, 10);
    QCOMPARE(area.zoom.right, 15);
    // The selection is used up by the request, so no rectangle is left behind on the view.
    QVERIFY(!view->IsSelectionMade());

    // A wider picture scales the rectangle into picture pixels.
    pane.SetVideoSize(704, 576);
    drag({100, 50}, {200, 100});
    QCOMPARE(area.zoom.left, 200);
    QCOMPARE(area.zoom.top, 100);
    QCOMPARE(area.zoom.right, 400);
    QCOMPARE(area.zoom.bottom, 200);
}

void PlaybackWidgetTest::paneMenuOffersMirrorOnlyWithAGroupOpen()
{
    FakeVideoArea area;
    CWndVideo pane;
    pane.SetOwner(&area);
    pane.SetIndex(1);
    // Builds the menu afresh on each call, because its entries depend on what the owner answers at
    // that moment. Separators carry no command and are left out.
    auto ids = [&] {
        QMenu menu;
        pane.BuildContextMenu(menu);
        std::vector<int> out;
        for (QAction* a : menu.actions())
            if (!a->isSeparator())
                out.push_back(a->data().toInt());
        return out;
    };
    std::vector<int> closed = ids();
    QCOMPARE(closed.size(), size_t(9));
    QVERIFY(std::find(closed.begin(), closed.end(), int(CWndVideo::ID_MIRROR)) == closed.end());
    area.open = true;
    std::vector<int> open = ids();
    // Two commands more than with no group open, the mirror command among them.
    QCOMPARE(open.size(), size_t(11));
    QVERIFY(std::find(open.begin(), open.end(), int(CWndVideo::ID_MIRROR)) != open.end());

    // Mirror needs the main-window link; the fit is stored and every pane re-fitted.
    pane.OnCommand(CWndVideo::ID_MIRROR);
    QVERIFY(std::find(area.calls.begin(), area.calls.end(), "mirror 1") == area.calls.end());
    pane.OnCommand(CWndVideo::ID_FIT_16_9);
    QCOMPARE(area.calls.back(), std::string("recalc"));
    // Read from the file itself, so the choice must already be written when OnCommand returns. The
    // default of -1 would show a missing entry.
    QCOMPARE(IniGetInt(CSetting::GetInstance()->GetIniPath(), "VIDEO", "FILMMODE", -1), 2);
    CSetting::GetInstance()->SetFilmMode(1);
}

void PlaybackWidgetTest::viewImplementsTheWindowTable()
{
    MessageSink sink;
    CWndVideo pane;
    pane.resize(202, 102);
    pane.show();
    CWndView* view = pane.GetView();
    WindowHandle* handle = pane.GetViewHwnd();
    int32_t w = 0, h = 0;
    WindowClientSize(handle, &w, &h);
    // The view is the pane less one pixel on each side.
    QCOMPARE(QSize(w, h), QSize(200, 100));

    // Without a target the engine's message is refused; with one it arrives.
    QCOMPARE(WindowPostMessage(handle, WM_INIT_DRAW, 3, 0), 0);
    view->SetMessageTarget(&sink);
    QCOMPARE(WindowPostMessage(handle, WM_INIT_DRAW, 3, 0), 1);
    // The return value of 1 says only that the message was accepted. It travels through the event
    // queue, so the check runs the event loop until it arrives.
    QTRY_COMPARE(sink.Count(WM_INIT_DRAW), 1);
    QCOMPARE(sink.received[0].wParam, WPARAM(3));

    // A picture presented from another thread is copied and shown; clearing drops it.
    std::vector<uint8_t> pixels(size_t(200 * 100 * 4), 0);
    for (size_t i = 0; i < pixels.size(); i += 4)
        pixels[i + 2] = 255, pixels[i + 3] = 255;   // red
    std::thread worker([&] { WindowPresent(handle, pixels.data(), 200, 100, 200 * 4); });
    worker.join();
    // Overwrites the source once it has been presented. A view that kept the pointer instead of a
    // copy would now show black and fail the colour checks.
    pixels.assign(pixels.size(), 0);
    QVERIFY(view->HasPicture());
    QCOMPARE(QColor(view->GetPicture().pixel(5, 5)), QColor(255, 0, 0));
    QTRY_COMPARE(QColor(view->grab().toImage().pixel(100, 50)), QColor(255, 0, 0));

    // Another picture is told once the view gives its time, not as it is
    // drawn: the video area looks at the time when told (the map's vehicle
    // follows the paused picture), and a notice sent before the present
    // could be taken before the time had changed. Neither a repeat of the
    // last picture (time 0) nor the same time again tells anything.
    std::vector<int64_t> toldAt;
    // The lambda has no context object, so it runs in whichever thread emits the signal. present
    // joins its thread before returning, so toldAt is never touched by two threads at once.
    const QMetaObject::Connection told =
        QObject::connect(view, &CWndView::PictureShown, [&] { toldAt.push_back(view->GetPictureTime()); });
    const auto present = [&] { std::thread([&] { WindowPresent(handle, pixels.data(), 200, 100, 200 * 4); }).join(); };
    view->NotePictureTime(5000000);
    QVERIFY(toldAt.empty());        // drawn, not yet on screen
    present();
    // Together with the 5000000 noted before the loop, the times run 5000000, 0, 5000000, 5040000.
    // The 0 and the repeat are skipped, which leaves two notices.
    for (const int64_t time : {int64_t(0), int64_t(5000000), int64_t(5040000)}) {
        view->NotePictureTime(time);
        present();
    }
    QCOMPARE(toldAt, (std::vector<int64_t>{5000000, 5040000}));
    // toldAt is destroyed before the pane, so the connection that writes to it is cut here while
    // the vector still exists.
    QObject::disconnect(told);
    view->ClearPicture();
    QVERIFY(!view->HasPicture());
}

void PlaybackWidgetTest::seekBarRangeAndPosition()
{
    CStaticProgress bar(nullptr, 507);
    int lo, hi;
    // A range whose ends are equal is replaced by 1 to 100, which avoids a span of zero; reversed
    // ends, as in the next call, are swapped.
    bar.SetRange(0, 0);
    bar.GetRange(lo, hi);
    QCOMPARE(QPoint(lo, hi), QPoint(1, 100));
    bar.SetRange(200, 100);
    bar.GetRange(lo, hi);
    QCOMPARE(QPoint(lo, hi), QPoint(100, 200));
    bar.SetRange(0, 1000);
    // The upper end itself is a valid position. The refused values after it leave the position at
    // 1000.
    QVERIFY(bar.SetPos(1000));
    QVERIFY(!bar.SetPos(1001));
    QVERIFY(!bar.SetPos(-1));
    QCOMPARE(bar.GetPos(), 1000);
    QVERIFY(!bar.SetStep(0));

    bar.SetRange(0, 100);
    bar.resize(200, 7);
    // The bar is 200 pixels wide for 100 steps: x 101 gives 50.5, cut to 50. Points beyond either
    // end are held at the nearest end, so a drag may leave the bar.
    const std::pair<int, int> points[] = {{101, 50}, {0, 0}, {-40, 0}, {200, 100}, {500, 100}};
    for (auto [x, pos] : points)
        QVERIFY2(bar.PosFromPoint(x, 3) == pos, qPrintable(QString("x %1").arg(x)));
}

void PlaybackWidgetTest::seekBarPressAndReleasePostOnce()
{
    MessageSink sink;
    QWidget parent;
    CStaticProgress bar(&parent, 507);
    bar.SetRange(0, 100);
    bar.SetNotifyWnd(&sink);
    bar.setGeometry(0, 0, 200, 7);
    parent.show();
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(101, 3));
    QCOMPARE(bar.GetPos(), 50);
    QMouseEvent move(QEvent::MouseMove, QPointF(150, 3), bar.mapToGlobal(QPointF(150, 3)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(&bar, &move);
    QCOMPARE(bar.GetPos(), 75);
    // Delivers whatever was posted so far. Without it, an empty list would not prove that the
    // press and the move stayed silent.
    QCoreApplication::processEvents();
    QCOMPARE(sink.received.size(), size_t(0));
    // The owner's timer moves the bar during the drag; the release reports that.
    QVERIFY(bar.SetPos(80));
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(150, 3));
    QTRY_COMPARE(sink.received.size(), size_t(1));
    QCOMPARE(sink.received[0].message, unsigned(WM_PROGRESS_RELEASED));
    QCOMPARE(sink.received[0].wParam, WPARAM(507));
    QCOMPARE(sink.received[0].lParam, LPARAM(80));
    // Gives a second message the chance to arrive before the count is checked again.
    QCoreApplication::processEvents();
    QCOMPARE(sink.received.size(), size_t(1));
}

void PlaybackWidgetTest::seekBarThumbStaysInsideTheBar()
{
    const QString folder = QString::fromStdString(CSetting::GetInstance()->GetThemeFolder()) + "play_ctrl_bar/";
    CStaticProgress bar(nullptr, 507);
    bar.SetBitmapFiles(folder + "progress.bmp", folder + "progress_sel.bmp");
    bar.SetThumbFile(folder + "progress_thumb.bmp");
    bar.SetThumbFile(folder + "missing.bmp");   // keeps the thumb it has
    bar.SetRange(0, 100);
    bar.resize(200, 7);
    bar.SetPos(100);
    // Paints the bar at once, though it was never shown, so the fill and thumb read next belong to
    // the position just set.
    bar.grab();
    QCOMPARE(bar.GetFillWidth(), 200);
    QVERIFY(!bar.GetThumbRect().isNull());
    // QRect::right() is the last column inside the rectangle, so adding one gives the edge: at the
    // end of the range the thumb stops at the bar's width.
    QCOMPARE(bar.GetThumbRect().right() + 1, 200);
    QCOMPARE(bar.GetThumbRect().height(), std::min(7, QImage(folder + "progress_thumb.bmp").height()));
    bar.SetPos(0);
    bar.grab();
    QCOMPARE(bar.GetThumbRect().left(), 0);
}

void PlaybackWidgetTest::controlBarLayout_data()
{
    QTest::addColumn<int>("showAlarmType");
    QTest::addColumn<QList<int>>("rowX");
    QTest::addColumn<int>("separator2");
    // The positions follow the order of the row array in the test, and -1 marks a button that is
    // not visible. Neighbours are 32 pixels apart, 37 across a separator: 166 to 203, and 267 to
    // 304. Without button 1120, what comes after it moves 32 to the left, the second separator
    // included, from 299 to 267.
    QTest::newRow("with Report") << 1 << QList<int>{6, 38, 70, 102, 134, 166, 203, 235, 267, 304, 336, 368, 400}
                                 << 299;
    QTest::newRow("without Report") << 0 << QList<int>{6, 38, 70, 102, 134, 166, 203, 235, -1, 272, 304, 336, 368}
                                    << 267;
}

void PlaybackWidgetTest::controlBarLayout()
{
    QFETCH(int, showAlarmType);
    QFETCH(QList<int>, rowX);
    QFETCH(int, separator2);
    // Written before the bar is built, so that the new bar already finds the value when it lays
    // itself out.
    IniWriteInt(CSetting::GetInstance()->GetIniPath(), "VIDEO", "ShowAlarmType", showAlarmType);
    CDlgCtrlBar bar;
    bar.resize(600, 70);
    bar.show();
    const int row[] = {1115, 1116, 1145, 1144, 1149, 1148, 1119, 1118, 1120, 1122, 1123, 1124, 1117};
    for (int i = 0; i < 13; ++i) {
        if (rowX[i] < 0) {
            QVERIFY(!bar.GetButton(row[i])->isVisible());
            continue;
        }
        // The row hangs from the bottom edge: with a height of 70, the buttons start at 33.
        QVERIFY2(bar.GetButton(row[i])->geometry() == QRect(rowX[i], 70 - 37, 30, 30),
                 qPrintable(QString("button %1").arg(row[i])));
    }
    QCOMPARE(bar.GetSeparator1(), QRect(198, 70 - 42, 3, 40));
    QCOMPARE(bar.GetSeparator2(), QRect(separator2, 70 - 42, 3, 40));
    QCOMPARE(bar.GetSeekBar()->geometry(), QRect(10, 18, 476, 7));
    QCOMPARE(bar.GetButton(1125)->geometry(), QRect(502, 15, 15, 14));
    QCOMPARE(bar.GetVolumeBar()->geometry(), QRect(523, 17, 61, 9));
    for (int hidden : {1146, 1147, 1150, 1151})
        QVERIFY(!bar.GetButton(hidden)->isVisible());
    QCOMPARE(bar.GetButton(1144)->toolTip(), CLanguage::GetInstance()->GetString(10012));
    // A bar narrower than the strip still lays out.
    bar.resize(100, 70);
    // At a width of 600, 124 pixels lie outside the seek bar. A bar of 100 is narrower than that,
    // so the width has to stop at 0 instead of turning negative.
    QCOMPARE(bar.GetSeekBar()->width(), 0);
    IniWriteInt(CSetting::GetInstance()->GetIniPath(), "VIDEO", "ShowAlarmType", 1);
}

void PlaybackWidgetTest::controlBarTexts()
{
    CDlgCtrlBar bar;
    QCOMPARE(bar.GetPositionText(), QString("00:00/00:00"));
    // Before a group opens the bar names no span (not today's clock to midnight).
    QCOMPARE(bar.GetSpanText(), QString());
    QCOMPARE(bar.GetClockText(), QString());
    QCOMPARE(bar.GetRateText(), QString("1X"));
    // The third field of SYSTEMTIME is the day of the week, so the date is 5 March. The 1200
    // seconds cross midnight, and the end is shown as a time without a date.
    SYSTEMTIME start{2014, 3, 0, 5, 23, 50, 0, 0};
    bar.SetTimeText(start, 1200);
    QCOMPARE(bar.GetSpanText(), QString("2014-03-05 23:50:00--00:10:00"));
    QCOMPARE(bar.GetClockText(), QString("2014-03-05 23:50:00"));
    bar.SetPosition(65);
    QCOMPARE(bar.GetPositionText(), QString("01:05/20:00"));
    QCOMPARE(bar.GetClockText(), QString("2014-03-05 23:51:05"));
    SYSTEMTIME morning{2014, 3, 0, 5, 9, 0, 0, 0};
    bar.SetTimeText(morning, 7200);
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds. With a length of two hours, both parts
    // show hours.
    bar.SetPosition(3725);
    QCOMPARE(bar.GetPositionText(), QString("01:02:05/02:00:00"));
    // A shorter group afterwards drops the hours again, so the format follows the current group
    // and keeps nothing of the last one.
    bar.SetTimeText(morning, 300);
    bar.SetPosition(65);
    QCOMPARE(bar.GetPositionText(), QString("01:05/05:00"));
}

void PlaybackWidgetTest::controlBarRateLabelsFollowTheEngineSpeed()
{
    // The engine's clock: 2 x rate above 0, 1 / -rate below (its header says so).
    const struct {
        int rate;
        const char* label;
        int numerator, denominator;
    } cases[] = {{-4, "1/4X", 1, 4}, {-3, "1/3X", 1, 3}, {-2, "1/2X", 1, 2}, {-1, "1X", 1, 1}, {0, "1X", 1, 1},
                 {1, "2X", 2, 1},    {2, "4X", 4, 1},    {3, "6X", 6, 1},    {4, "8X", 8, 1}};
    // The source reads this variable by reference, so it is declared before the bar and each round
    // changes it without setting the source again.
    int rate = 0;
    CDlgCtrlBar bar;
    bar.SetRateSource([&] { return rate; });
    for (const auto& c : cases) {
        rate = c.rate;
        bar.UpdateRateText();
        QVERIFY2(bar.GetRateText() == QString(c.label), qPrintable(QString("rate %1").arg(c.rate)));
        // The fraction is checked beside the label, so the text and the speed used for calculation
        // cannot drift apart.
        QCOMPARE(PlayRateSpeed(c.rate).numerator, c.numerator);
        QCOMPARE(PlayRateSpeed(c.rate).denominator, c.denominator);
    }
}

void PlaybackWidgetTest::controlBarPostsButtonCommandsAndStartsAtThePlayersVolume()
{
    MessageSink sink;
    CDlgCtrlBar bar;
    bar.resize(600, 70);
    bar.show();
    bar.GetButton(1144)->click();   // no notify window: nothing
    bar.SetNotifyWnd(&sink);
    bar.GetButton(1115)->click();
    bar.GetButton(1118)->click();
    // Exactly two messages: the click made before a receiver was set is dropped, not kept for
    // later delivery.
    QTRY_COMPARE(sink.received.size(), size_t(2));
    QCOMPARE(sink.received[0].message, unsigned(WM_CTRLBAR_COMMAND));
    // A command carries the button's number in wParam and 0 in lParam.
    QCOMPARE(sink.received[0].wParam, WPARAM(1115));
    QCOMPARE(sink.received[1].wParam, WPARAM(1118));
    QCOMPARE(sink.received[1].lParam, LPARAM(0));
    QCOMPARE(bar.GetVolumeBar()->GetPos(), kStartVolume);
    // Enter and Esc do not close the bar.
    QTest::keyClick(&bar, Qt::Key_Escape);
    QTest::keyClick(&bar, Qt::Key_Return);
    QVERIFY(bar.isVisible());
}

// Creates the application object and runs the test class. The .moc include after it is needed
// because a class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(PlaybackWidgetTest)
#include "PlaybackWidgetTest.moc"
