// The thumbnail strip, the generic slider and the picker container on the
// offscreen platform: cell sizes and pitch, wheel scrolling, selection and
// activation, the slider's thumb and wheel steps, and a fill from a worker.
#include <QTest>
#include <thread>
#include "PlaybackTestSupport.h"
#include "WndPickerManager.h"

namespace {

// Delivers one wheel turn to the middle of the target. sendEvent returns after the widget's
// handler has run, so callers can check positions on the next line. The pixel delta stays empty
// and only the angle delta is set; 120 is Qt's value for one notch, and a negative value turns
// towards the end.
void Wheel(QWidget* target, int delta)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
}

// Item i carries 100 + i and 7. The container tests look for this pair again in the owner's
// message, so item 4 must come back as 104 and 7.
std::vector<PickerItem> Items(int n)
{
    std::vector<PickerItem> items;
    for (int i = 0; i < n; ++i)
        items.push_back({QString(), QString::asprintf("%02d:00:00", i), 100 + i, 7});
    return items;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase first and
// cleanupTestCase last.
class PickerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cellSizesAndPitchFollowTheStrip();
    void wheelScrollsFortyPixelsAndAlwaysReportsTheRange();
    void stripThatFitsDoesNotScroll();
    void selectionAndActivationPostToTheOwner();
    void sliderThumbAndWheelSteps();
    void containerKeepsStripAndSliderInStep();
    void workerFillsTheContainerOnlyByPosting();

private:
    std::string scratch_;
};

void PickerTest::initTestCase()
{
    scratch_ = SetUpScratchSettings("playback-picker");
    // A failure here makes Qt Test skip the test functions, so none of them runs without its
    // scratch settings.
    QVERIFY(!scratch_.empty());
}

void PickerTest::cleanupTestCase()
{
    // The settings object is released before the folder it was set up with is deleted.
    CSetting::ReleaseInstance();
    DeleteFolderTree(scratch_);
}

// The strip's short side fixes the cell. At 100 high the caption takes 16 and the image 84; a 16:9
// image is then 149 wide, the cell 151 and the pitch 152. In both directions the items begin 24
// pixels in, and the horizontal strip also gives up 24 at its far end, so 600 - 48 = 552 remain.
void PickerTest::cellSizesAndPitchFollowTheStrip()
{
    CWndPicker horizontal;
    horizontal.resize(600, 100);
    horizontal.show();
    QCOMPARE(horizontal.GetCellSize(), QSize(151, 100));
    QCOMPARE(horizontal.GetPitch(), 152);
    QCOMPARE(horizontal.GetImageRect().size(), QSize(149, 84));
    QCOMPARE(horizontal.GetCaptionRect().height(), 16);
    QCOMPARE(horizontal.GetItemsRect(), QRect(24, 0, 552, 100));

    CWndPicker vertical;
    vertical.SetVertical(true);
    vertical.resize(108, 400);
    vertical.show();
    QCOMPARE(vertical.GetCellSize(), QSize(108, 75));
    QCOMPARE(vertical.GetImageRect().height(), 59);
    QCOMPARE(vertical.GetPitch(), 77);
    // Item 1 starts at 24 + 77. The pixel before it lies in the two-pixel gap after the 75-pixel
    // cell, and the gap counts as part of the item before it.
    QCOMPARE(vertical.HitTest(QPoint(10, 24 + 77)), 1);
    QCOMPARE(vertical.HitTest(QPoint(10, 24 + 76)), 0);
}

void PickerTest::wheelScrollsFortyPixelsAndAlwaysReportsTheRange()
{
    MessageSink sink;
    CWndPicker strip;
    strip.SetVertical(true);
    strip.SetNotify(&sink, WM_PICKER_ACTIVATE, WM_PICKER_SELCHANGE, WM_PICKER_RANGE);
    strip.resize(108, 348);   // item area 300 high
    strip.show();
    for (const PickerItem& item : Items(10))
        strip.AddItem(item);
    strip.Recalc();
    // One notch towards the end moves the strip 40 pixels, and the opposite notch brings it back
    // to 0.
    Wheel(&strip, -120);
    QCOMPARE(strip.GetScrollPos(), 40);
    Wheel(&strip, 120);
    QCOMPARE(strip.GetScrollPos(), 0);
    // At the end of the content (10 x 77 - 2 = 768, less 300) it moves no further.
    strip.ScrollTo(10000);
    QCOMPARE(strip.GetScrollPos(), 468);
    // Range messages posted by the earlier scrolling are delivered now, so that clear() removes
    // them. Otherwise they would arrive later and spoil the count of exactly one.
    QCoreApplication::processEvents();
    sink.received.clear();
    Wheel(&strip, -120);
    QCOMPARE(strip.GetScrollPos(), 468);
    QTRY_COMPARE(sink.Count(WM_PICKER_RANGE), 1);
    // The range is counted in whole cells of 75, not in pitches of 77: 468 / 75 gives 6 and 768 /
    // 75 gives 10.
    QCOMPARE(sink.received[0].wParam, WPARAM(468 / 75));
    QCOMPARE(sink.received[0].lParam, LPARAM((300 + 468) / 75));
    // Four cells of 75 fit in the 300 pixels, so the visible fraction is 4 / 10 = 0.4.
    QCOMPARE(strip.GetVisibleFraction(), (300.0 / 75) / 10);
}

void PickerTest::stripThatFitsDoesNotScroll()
{
    CWndPicker strip;
    strip.resize(600, 100);
    strip.show();
    for (const PickerItem& item : Items(2))
        strip.AddItem(item);
    strip.Recalc();
    // Two cells end at 2 x 152 - 1 = 303, well inside the 552 available, so the scroll request is
    // held at 0 and the visible fraction stops at 1.0.
    QCOMPARE(strip.ScrollTo(50), 0);
    QCOMPARE(strip.GetScrollPos(), 0);
    QCOMPARE(strip.GetVisibleFraction(), 1.0);
    QVERIFY(strip.HasCache());
    strip.RemoveAll();
    QVERIFY(!strip.HasCache());   // paints its background only
}

void PickerTest::selectionAndActivationPostToTheOwner()
{
    MessageSink sink;
    CWndPicker strip;
    strip.SetNotify(&sink, WM_PICKER_ACTIVATE, WM_PICKER_SELCHANGE, WM_PICKER_RANGE);
    strip.SelectItem(1);   // empty: nothing
    strip.resize(600, 100);
    strip.show();
    for (const PickerItem& item : Items(3))
        strip.AddItem(item);
    strip.Recalc();
    strip.SelectItem(0);   // already selected: nothing
    // x = 24 + 152 + 10 lies ten pixels into item 1, which moves the selection from item 0.
    QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(24 + 152 + 10, 50));
    QCOMPARE(strip.GetSelected(), 1);
    // A double-click after the last item activates the item selected before.
    QTest::mouseDClick(&strip, Qt::LeftButton, {}, QPoint(24 + 3 * 152 + 20, 50));
    QCOMPARE(strip.GetSelected(), 1);
    QTRY_COMPARE(sink.Count(WM_PICKER_ACTIVATE), 1);
    // One selection message in total shows that neither the call on the empty strip nor the
    // repeated selection of item 0 posted anything.
    QCOMPARE(sink.Count(WM_PICKER_SELCHANGE), 1);
    for (const MessageSink::Received& r : sink.received)
        if (r.message == WM_PICKER_ACTIVATE)
            QCOMPARE(r.wParam, WPARAM(1));
    // An index past the last item yields an item whose data is 0, not an invalid access.
    QCOMPARE(strip.GetItem(5).data, 0);
}

void PickerTest::sliderThumbAndWheelSteps()
{
    MessageSink sink;
    CWndPickerSlider slider(nullptr, 601);
    slider.SetNotify(&sink, WM_SLIDER_SET, WM_SLIDER_DRAG);
    slider.resize(200, 8);
    slider.SetPos(50);
    // A notch moves the slider three positions, upwards towards the minimum: 50, 47, 50, 53.
    Wheel(&slider, 120);
    QCOMPARE(slider.GetPos(), 47);
    Wheel(&slider, -120);
    QCOMPARE(slider.GetPos(), 50);
    Wheel(&slider, -120);
    QCOMPARE(slider.GetPos(), 53);
    // A step that would leave the range is dropped, not shortened: 2 - 3 is below 0, so the
    // position stays at 2.
    slider.SetPos(2);
    Wheel(&slider, 120);
    QCOMPARE(slider.GetPos(), 2);
    // Just the three steps that moved the slider are reported. SetPos and the dropped step post
    // nothing, which keeps an owner that sets the position from hearing its own change.
    QTRY_COMPARE(sink.Count(WM_SLIDER_SET), 3);

    slider.SetThumbRatio(0.25);
    QCOMPARE(slider.GetThumbSize().width(), 48);
    slider.SetPos(0);
    // The thumb travels over the length left beside it, 200 - 48 = 152, so position 100 puts its
    // left edge at 152. QRect::right() is one less than left plus width, hence the + 1 below.
    QCOMPARE(slider.GetThumbRect().left(), 0);
    QCOMPARE(slider.GetThumbRect().right() + 1, 48);
    slider.SetPos(100);
    QCOMPARE(slider.GetThumbRect().left(), 152);
    QCOMPARE(slider.PosFromPoint(200 - 20, 4), 100);   // within half a thumb of the end
    // The point is taken as the middle of the thumb: (100 - 24) / 152 is one half, so position 50.
    QCOMPARE(slider.PosFromPoint(100, 4), 50);
    // The ratio is held between 0.01 and 0.99, so requests for 1.0 and 0 end at those limits.
    slider.SetThumbRatio(1.0);
    QCOMPARE(slider.GetThumbRatio(), 0.99);
    slider.SetThumbRatio(0);
    QCOMPARE(slider.GetThumbRatio(), 0.01);
    slider.SetRange(5, 5);   // ignored
    QCOMPARE(slider.GetRangeMin(), 0);

    CWndPickerSlider vertical(nullptr, 601);
    vertical.SetVertical(true);
    vertical.resize(8, 300);
    vertical.SetThumbRatio(0.1);
    // A tenth of 300 would be 30, yet the thumb is 50 high. The travel is therefore 300 - 50 =
    // 250, the top edge at position 100.
    QCOMPARE(vertical.GetThumbSize().height(), 50);
    vertical.SetPos(100);
    QCOMPARE(vertical.GetThumbRect().top(), 250);
}

void PickerTest::containerKeepsStripAndSliderInStep()
{
    MessageSink mainWnd;
    CWndPickerManager manager;
    manager.SetNotify(&mainWnd, WM_PICKER_SELECT);
    manager.SetVertical(true);
    manager.resize(120, 348);
    manager.show();
    manager.Clear();
    for (const PickerItem& item : Items(10))
        manager.AddItem(item);
    manager.Refresh();
    QVERIFY(manager.GetShowSlider());
    // The slider's range ends at the number of items, so its positions match item indexes.
    QCOMPARE(manager.GetSlider()->GetRangeMax(), 10);
    // A slider position past 97% scrolls to the last thumbnail.
    PostMessage(&manager, WM_SLIDER_SET, 601, 10);
    QTRY_VERIFY(manager.GetPicker()->GetScrollPos() > 0);
    const CWndPicker* strip = manager.GetPicker();
    // The pitch is read from the strip because the cell size depends on the width the container
    // leaves it. The last cell has no gap after it, hence the - 2.
    QCOMPARE(strip->GetScrollPos() + strip->GetItemsRect().height(), 10 * strip->GetPitch() - 2);

    // Selecting moves the slider; activating relays the item's data.
    manager.SelectItem(4);
    QTRY_COMPARE(manager.GetSlider()->GetPos(), 4);
    // The message names item 4 by index; the owner receives that item's own two values instead of
    // the index.
    PostMessage(&manager, WM_PICKER_ACTIVATE, 4, 0);
    QTRY_COMPARE(mainWnd.Count(WM_PICKER_SELECT), 1);
    QCOMPARE(mainWnd.received[0].wParam, WPARAM(104));
    QCOMPARE(mainWnd.received[0].lParam, LPARAM(7));

    // Thumbnails that all fit hide the slider band.
    manager.Clear();
    for (const PickerItem& item : Items(2))
        manager.AddItem(item);
    manager.Refresh();
    QVERIFY(!manager.GetShowSlider());
    // With the slider band gone, the strip takes the container's width of 120 less 2.
    QCOMPARE(manager.GetPicker()->width(), 118);
}

void PickerTest::workerFillsTheContainerOnlyByPosting()
{
    MessageSink mainWnd;
    CWndPickerManager manager;
    manager.SetNotify(&mainWnd, WM_PICKER_SELECT);
    manager.SetVertical(true);
    manager.resize(120, 348);
    manager.show();
    std::thread worker([&] { CWndPickerManager::PostItems(&manager, Items(12)); });
    // After the join the fill has been posted, but no events have been processed here yet. The
    // count must still be 0, and the QTRY check below then runs the event loop that carries it
    // out.
    worker.join();
    // Nothing changed until the interface thread runs the posted fill.
    QCOMPARE(manager.GetPicker()->GetCount(), 0);
    QTRY_COMPARE(manager.GetPicker()->GetCount(), 12);
    QVERIFY(manager.GetPicker()->HasCache());
    QCOMPARE(manager.GetSlider()->GetRangeMax(), 12);
    // A double-click on a thumbnail plays its group.
    CWndPicker* strip = manager.GetPicker();
    // The single click selects item 1, the double-click activates it. One message with 101 shows
    // that the first click alone did not reach the owner.
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(20, 24 + 77 + 10));
    QTest::mouseDClick(strip, Qt::LeftButton, {}, QPoint(20, 24 + 77 + 10));
    QTRY_COMPARE(mainWnd.Count(WM_PICKER_SELECT), 1);
    QCOMPARE(mainWnd.received[0].wParam, WPARAM(101));
}

// QTEST_MAIN supplies the application object the widgets need. The .moc include is required
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(PickerTest)
#include "PickerTest.moc"
