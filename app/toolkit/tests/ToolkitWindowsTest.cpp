// The skinned base dialog, the colour lists and the strips, on the offscreen
// platform with the build's theme.
#include <QHeaderView>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include "DlgCommon.h"
#include "GPSTool.h"
#include "Language.h"
#include "ListColor.h"
#include "MessageEvent.h"
#include "RecordTypes.h"
#include "Setting.h"
#include "TramvueButton.h"
#include "UITool.h"
#include "WndChoice.h"
#include "WndStatus.h"
#include "WndTickText.h"

namespace {

// Keeps the private messages that reach it.
class CMessageSink : public QWidget {
public:
    // Each entry holds the message number, WPARAM and LPARAM in order of arrival, so a test can
    // check how many came and what each one carried.
    std::vector<std::tuple<unsigned, WPARAM, LPARAM>> messages;
    // Tests compare this count before and after a change, because showing the window can raise it
    // too.
    int layoutRequests = 0;

protected:
    // Private messages are recorded and end here. A layout request is counted and still handed to
    // QWidget, so the parent goes on behaving like an ordinary widget.
    bool event(QEvent* event) override
    {
        // The type has to be checked first, because the static_cast below is valid only for a
        // CMessageEvent.
        if (event->type() == CMessageEvent::EventType()) {
            auto* message = static_cast<CMessageEvent*>(event);
            messages.emplace_back(message->Message(), message->WParam(), message->LParam());
            return true;
        }
        if (event->type() == QEvent::LayoutRequest)
            ++layoutRequests;
        return QWidget::event(event);
    }
};

// grab() paints the widget at once, so tests also call this before reading state that goes with
// painting, such as title or item rectangles. RGB32 pixels read back with full alpha and therefore
// compare equal to qRgb values.
QImage Render(QWidget& widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The date is fixed at 2024-05-06, and the weekday and milliseconds stay zero, so segments differ
// only in their time of day.
SYSTEMTIME TimeOfDay(int hour, int minute, int second)
{
    SYSTEMTIME t{};
    t.wYear = 2024;
    t.wMonth = 5;
    t.wDay = 6;
    t.wHour = uint16_t(hour);
    t.wMinute = uint16_t(minute);
    t.wSecond = uint16_t(second);
    return t;
}

ChoiceItem Item(const char* text, int kind, int index)
{
    ChoiceItem item;
    item.text = QString::fromLatin1(text);
    item.kind = kind;
    item.index = index;
    return item;
}

}  // namespace

class ToolkitWindowsTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once before the other slots, so the folders and the language are in place
    // for all of them.
    void initTestCase();
    void commonDialogFrameAndCloseButton();
    void commonDialogDragsOnlyByAPaintedTitle();
    void colourListRowsAndHighlight();
    void colourListRowHeight();
    void channelRecordBarsShowTheDay();
    void choiceStripAddsAndWraps();
    void choiceStripClickRemovesAndNotifies();
    // Qt Test runs this slot first and then calls statusStripTexts once for each row it added.
    void statusStripTexts_data();
    void statusStripTexts();
    void statusStripNarrowAndSensor();
    void tickStripSpacing();

private:
    // Holds the config folder given to CSetting. The directory is removed with the test object, so
    // what is written there does not outlive the run.
    QTemporaryDir scratch_;
};

void ToolkitWindowsTest::initTestCase()
{
    const std::string bin = TRAMVUE_BIN_DIR "/";
    // Program files come from the build folder while the config path points into the scratch
    // directory, which keeps the run away from a user's own settings.
    CSetting::GetInstance()->SetFolders(bin + "Tramvue", bin, scratch_.path().toStdString() + "/config/");
    QCOMPARE(CLanguage::GetInstance()->Load(bin + "language/english"), 1);
}

void ToolkitWindowsTest::commonDialogFrameAndCloseButton()
{
    CDlgCommon dialog;
    dialog.resize(300, 200);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // A QRect built from two points includes both. In a 300 by 200 dialog this leaves 2 pixels at
    // the left and right, 25 rows for the title and 10 rows (190 to 199) at the bottom.
    QCOMPARE(dialog.GetContentRect(), QRect(QPoint(2, 25), QPoint(297, 189)));
    CxTramvueButton* close = dialog.GetCloseButton();
    QVERIFY(close);
    QCOMPARE(close->property("controlId").toInt(), CDlgCommon::kCloseButtonId);
    // The button is tied to the right edge: it covers x 280 to 293 here, and the resize to 420
    // below must move it to x 400 without any further call.
    QCOMPARE(close->geometry(), QRect(300 - 20, 4, 14, 14));
    dialog.resize(420, 260);
    QCOMPARE(close->geometry(), QRect(420 - 20, 4, 14, 14));
    QVERIFY(!dialog.mask().isEmpty());
    QVERIFY(!dialog.mask().contains(QPoint(0, 0)));     // rounded corner
    QVERIFY(dialog.mask().contains(QPoint(210, 130)));

    // The frame: gradient title, dark borders, white inside, gradient bottom.
    close->hide();
    const QImage image = Render(dialog);
    // Accepts each channel within 4 of the wanted grey, which leaves room for gradient rounding.
    // For 0xE6, which is 230, that means 226 to 234.
    const auto near = [&](int x, int y, int grey) {
        const QRgb pixel = image.pixel(x, y);
        return std::abs(qRed(pixel) - grey) <= 4 && std::abs(qGreen(pixel) - grey) <= 4 &&
               std::abs(qBlue(pixel) - grey) <= 4;
    };
    QVERIFY(near(100, 1, 0xE6));
    QVERIFY(near(100, 24, 0xB1));
    QVERIFY(near(1, 100, 0xB1));
    QVERIFY(near(419, 100, 0xB1));
    QVERIFY(near(200, 100, 0xFF));
    QVERIFY(near(100, 250, 0xB1));
    QVERIFY(near(100, 259, 0xE6));
    // The outline runs inside the right and bottom edges, as (l, t, r - 1, b - 1) asks.
    QVERIFY(near(100, 0, 0x7F));
    // The dialog is 420 by 260, so its last column is 419 and its last row 259; the outline lies
    // one pixel further in, at 418 and 258.
    QVERIFY(near(418, 100, 0x7F));
    QVERIFY(near(100, 258, 0x7F));
    // The 25 title rows are 0 to 24, so the title ends exactly where the content rectangle begins.
    QCOMPARE(dialog.GetTitleRect(), QRect(0, 0, 420, 25));
    close->show();

    // With an empty caption the title bar is the gradient alone; a caption
    // adds dark text from x 20.
    const auto darkPixels = [](const QImage& picture) {
        // Counts pixels darker than grey 100 in the title. The area starts at x 20, where caption
        // text begins, and stops at 380, short of the close button at x 400, so the button that is
        // shown again cannot add to the count.
        int count = 0;
        for (int y = 2; y < 23; ++y)
            for (int x = 20; x < 380; ++x)
                count += qGray(picture.pixel(x, y)) < 100;
        return count;
    };
    QCOMPARE(darkPixels(Render(dialog)), 0);
    // StoreCaption changes only the caption the dialog paints; the window title stays empty until
    // SetCaption sets both.
    dialog.StoreCaption(QStringLiteral("Settings"));
    QCOMPARE(dialog.windowTitle(), QString());
    dialog.SetCaption(QString());               // null: ignored
    QCOMPARE(dialog.GetCaption(), QStringLiteral("Settings"));
    dialog.SetCaption(QStringLiteral("Export"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Export"));
    QVERIFY(darkPixels(Render(dialog)) > 10);

    // The close button ends a modal dialog with Cancel.
    QTimer::singleShot(0, close, [close] { QTest::mouseClick(close, Qt::LeftButton); });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
}

void ToolkitWindowsTest::commonDialogDragsOnlyByAPaintedTitle()
{
    CDlgCommon dialog;
    dialog.resize(300, 200);
    // The drag area is the title rectangle, which is not there before the first paint, so a press
    // at a title position has no effect yet.
    QTest::mousePress(&dialog, Qt::LeftButton, {}, QPoint(100, 10));
    QVERIFY(!dialog.IsDragging());              // nothing painted yet
    QTest::mouseRelease(&dialog, Qt::LeftButton, {}, QPoint(100, 10));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Forces a paint, after which the title rectangle is known and a press inside it can start a
    // drag.
    Render(dialog);
    QVERIFY(!dialog.GetTitleRect().isEmpty());
    QTest::mousePress(&dialog, Qt::LeftButton, {}, QPoint(100, 100));
    QVERIFY(!dialog.IsDragging());              // client area
    QTest::mouseRelease(&dialog, Qt::LeftButton, {}, QPoint(100, 100));
    const QPoint before = dialog.pos();
    QTest::mousePress(&dialog, Qt::LeftButton, {}, QPoint(100, 10));
    QVERIFY(dialog.IsDragging());               // offscreen has no system move
    // Built by hand so that the event says the left button is held: no button changed, but
    // LeftButton is among those down. The pointer goes from (100, 10) to (130, 25), so the dialog
    // must move by (30, 15).
    QMouseEvent move(QEvent::MouseMove, QPointF(130, 25), dialog.mapToGlobal(QPointF(130, 25)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &move);
    QCOMPARE(dialog.pos(), before + QPoint(30, 15));
}

void ToolkitWindowsTest::colourListRowsAndHighlight()
{
    CListColor list;
    list.setColumnCount(2);
    list.header()->resizeSection(0, 80);
    list.header()->resizeSection(1, 150);
    list.resize(260, 120);
    // These colours hold red in the lowest byte. 0x203040 is therefore red 0x40, green 0x30, blue
    // 0x20, and 0x0000FF is pure red, which is why the checks below name the parts in reverse.
    list.SetBackColors(0x203040, 0x0000FF);
    list.SetTextColors(0x000000, 0xFFFFFF);
    auto* first = new QTreeWidgetItem(&list, {QStringLiteral("One")});
    new QTreeWidgetItem(&list, {QStringLiteral("Two")});
    list.SetRowHeight(30);
    const QRect rowRect = list.visualItemRect(first);

    // Drawn straight: background, two separator rows, the centred text and
    // the base cell text.
    QImage image(260, 30, QImage::Format_RGB32);
    image.fill(Qt::black);
    // The image is blacked out before every draw, so pixels left by an earlier call cannot satisfy
    // a later check. The painter ends with the lambda, before the image is read.
    const auto draw = [&](const ListDrawRequest& request) {
        image.fill(Qt::black);
        QPainter dc(&image);
        list.DrawItem(&dc, request);
    };
    // Counts the pixels that differ from the given colour: 0 means the area is evenly filled, and
    // more than 0 means something was drawn on it.
    const auto countColour = [&](QRect area, QRgb colour) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                count += image.pixel(x, y) != colour;
        return count;
    };
    ListDrawRequest request;
    request.row = 0;
    request.rect = QRect(0, 0, 260, 30);
    request.selected = true;
    draw(request);      // selected without focus: drawn like any other row
    QCOMPARE(QColor(image.pixel(5, 5)), QColor(0x40, 0x30, 0x20));
    // A row of height 30 has its background in rows 0 to 27 and the separator in the last two, 28
    // and 29.
    QCOMPARE(QColor(image.pixel(5, 28)), QColor(0xC7, 0xC7, 0xC7));
    QCOMPARE(QColor(image.pixel(5, 29)), QColor(0xC7, 0xC7, 0xC7));
    QCOMPARE(QColor(image.pixel(5, 27)), QColor(0x40, 0x30, 0x20));
    QVERIFY(countColour(QRect(0, 0, 80, 27), qRgb(0x40, 0x30, 0x20)) > 0);     // "One"
    // The first section is 80 wide and the second 150, so this area is the second column, x 80 to
    // 229.
    QVERIFY(countColour(QRect(80, 0, 150, 27), qRgb(0x40, 0x30, 0x20)) > 0);   // the base cell text

    // With this set, a selected row takes the highlight colour even though the list has no focus.
    list.SetShowSelectionAlways(true);
    draw(request);
    QCOMPARE(QColor(image.pixel(5, 5)), QColor(0xFF, 0, 0));
    // Only the selection changed: background and separator, no texts.
    request.drawEntire = false;
    draw(request);
    QCOMPARE(countColour(QRect(0, 0, 260, 28), qRgb(0xFF, 0, 0)), 0);
    QCOMPARE(QColor(image.pixel(100, 29)), QColor(0xC7, 0xC7, 0xC7));

    // Through the list's own painting the rows look the same.
    list.setCurrentItem(first);
    const QImage shown = list.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(QColor(shown.pixel(3, rowRect.top() + 3)), QColor(0xFF, 0, 0));
    QCOMPARE(QColor(shown.pixel(3, rowRect.bottom())), QColor(0xC7, 0xC7, 0xC7));
    // Four pixels below the first row's last line lies inside the second row, which is not
    // selected and keeps the plain background.
    QCOMPARE(QColor(shown.pixel(3, rowRect.bottom() + 4)), QColor(0x40, 0x30, 0x20));
}

void ToolkitWindowsTest::colourListRowHeight()
{
    CListColor list;
    list.setColumnCount(1);
    auto* item = new QTreeWidgetItem(&list, {QStringLiteral("Row")});
    list.resize(200, 200);
    // The natural height is read before any SetRowHeight call, because zero and negative heights
    // must both lead back to it.
    const int own = list.visualItemRect(item).height();
    list.SetRowHeight(0);
    QCOMPARE(list.visualItemRect(item).height(), own);
    list.SetRowHeight(41);
    QCOMPARE(list.visualItemRect(item).height(), 41);
    list.SetRowHeight(-3);
    QCOMPARE(list.visualItemRect(item).height(), own);
    int measured = 17;
    // After the negative height no fixed height is in force, so MeasureItem leaves the caller's
    // value as it was.
    list.MeasureItem(&measured);
    QCOMPARE(measured, 17);
}

void ToolkitWindowsTest::channelRecordBarsShowTheDay()
{
    CListChannelRecord list;
    list.setColumnCount(3);
    list.header()->resizeSection(0, 60);
    list.header()->resizeSection(1, 240);
    list.header()->resizeSection(2, 240);
    list.resize(560, 100);
    list.SetBackColors(0xFFFFFF, 0xFFFFFF);
    new QTreeWidgetItem(&list, {QStringLiteral("CH1")});
    new QTreeWidgetItem(&list, {QStringLiteral("CH2")});
    list.SetRowHeight(20);

    // 23:50:00 is second 85800, and 1200 more gives 87000, past the 86400 of a day. The third
    // argument picks the colour, normal for true and alarm for false; the last one switches the
    // start from seconds of the day to calendar seconds.
    list.AddSegment(TimeOfDay(23, 50, 0), 1200, true, false);   // to 87000: up to the right edge
    list.AddSegment(TimeOfDay(0, 0, 0), 6 * 3600, false, false);
    list.AddSegment(TimeOfDay(12, 0, 0), 3600, true, true);     // calendar seconds: far past the day
    const std::vector<ColorCell> cells = list.GetSegments();
    // Segments come back ordered by start and not in the order they were added: the one from
    // midnight, added second, is first.
    QCOMPARE(cells.size(), size_t(3));
    QCOMPARE(cells[0].start, 0);
    QCOMPARE(cells[0].end, 6 * 3600);
    QCOMPARE(cells[0].color, CListChannelRecord::kAlarmSegment);
    QCOMPARE(cells[1].start, 85800);
    QCOMPARE(cells[1].end, 87000);
    QCOMPARE(cells[1].color, CListChannelRecord::kNormalSegment);
    // More than a year of seconds shows that the start counts the date and not just the time of
    // day.
    QVERIFY(cells[2].start > 86400 * 365);

    const QImage shown = list.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb green = qRgb(10, 255, 10), red = qRgb(255, 10, 10);
    for (int row = 0; row < 2; ++row) {
        QRect cell;
        // Both bar columns show the same whole day, and so do both rows.
        for (int column : {1, 2}) {
            QVERIFY(list.GetCellRect(row, column, &cell));
            const int y = cell.top() + 5;
            QCOMPARE(shown.pixel(cell.left() + 2, y), red);                 // midnight to 06:00
            // The middle of the cell stands for noon. The third segment starts at 12:00 on its
            // date, but its calendar seconds lie beyond the day, so nothing of it may appear here.
            QCOMPARE(shown.pixel(cell.left() + cell.width() / 2, y), qRgb(255, 255, 255));
            // In a column 240 wide, second 85800 falls at about pixel 238, so this bar is only a
            // sliver at the right edge.
            QCOMPARE(shown.pixel(cell.right() - 1, y), green);              // 23:50 to the edge
        }
    }
    // The ends are 21600, 87000 and a calendar time. Only the first is not after 86400, so one
    // segment stays.
    list.RemoveSegmentsEndingAfter(86400);
    QCOMPARE(list.GetSegments().size(), size_t(1));
    list.ClearSegments();
    QVERIFY(list.GetSegments().empty());
}

void ToolkitWindowsTest::choiceStripAddsAndWraps()
{
    CMessageSink parent;
    parent.resize(400, 100);
    auto* strip = new CWndChoice(&parent);
    strip->setGeometry(0, 0, 300, 90);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    // The title takes x 10 to 87, and the items get the rest of the strip from x 88.
    QCOMPARE(strip->GetTitleArea(), QRect(QPoint(10, 0), QPoint(87, 89)));
    QCOMPARE(strip->GetItemsArea(), QRect(QPoint(88, 0), QPoint(299, 89)));

    strip->AddItem(Item("Overspeed", 0, 3), true);
    // The flag set to true refuses an item that is already there; the same item with false is
    // added a second time.
    strip->AddItem(Item("Overspeed", 0, 3), true);
    QCOMPARE(strip->GetItems().size(), size_t(1));
    strip->AddItem(Item("Overspeed", 0, 3), false);
    QCOMPARE(strip->GetItems().size(), size_t(2));
    strip->AddItem(Item("08:00", 1, 8), true);
    strip->AddItem(Item("Panic button", 0, 5), true);
    strip->AddItem(Item("Hard braking", 0, 6), true);
    // The item rectangles are read after a paint, which lays the boxes out for the current items.
    Render(*strip);
    const auto& rects = strip->GetItemRects();
    QCOMPARE(rects.size(), size_t(5));
    QCOMPARE(rects[0].first.topLeft(), QPoint(88, 8));
    QCOMPARE(rects[0].first.height(), 24);
    // Box and mark: the mark is 11 x 11, 17 pixels from the box's right end.
    QCOMPARE(rects[0].second, QRect(rects[0].first.right() + 1 - 17, 8 + 6, 11, 11));
    int rows = 1;
    for (size_t i = 1; i < rects.size(); ++i) {
        QVERIFY2(rects[i].first.right() < 300, qPrintable(QString::number(i)));
        if (rects[i].first.top() != rects[i - 1].first.top()) {
            // A new row starts 30 pixels lower, the box height of 24 plus a gap of 6, and goes
            // back to the left end of the items area.
            QCOMPARE(rects[i].first.top(), rects[i - 1].first.top() + 30);
            QCOMPARE(rects[i].first.left(), 88);
            ++rows;
        } else {
            // right() is the last pixel inside a box, so one more is the first free pixel and
            // another 6 are the gap.
            QCOMPARE(rects[i].first.left(), rects[i - 1].first.right() + 1 + 6);
        }
    }
    // Makes sure the texts really were too long for one row of 212 pixels, or the wrapping checks
    // above would not have run.
    QVERIFY(rows >= 2);
    QCOMPARE(strip->HitTest(rects[2].first.center()), 2);
    QCOMPARE(strip->HitTest(QPoint(5, 5)), -1);

    // Removing by kind asks the parent for a new layout.
    QCoreApplication::sendPostedEvents(&parent, QEvent::LayoutRequest);
    const int before = parent.layoutRequests;
    strip->RemoveByKind(0);
    QCoreApplication::sendPostedEvents(&parent, QEvent::LayoutRequest);
    // Four of the five items are of kind 0; only the 08:00 entry, kind 1 and index 8, remains for
    // RemoveItem.
    QCOMPARE(strip->GetItems().size(), size_t(1));
    QVERIFY(parent.layoutRequests > before);
    strip->RemoveItem(Item("", 1, 8));
    QVERIFY(strip->GetItems().empty());
}

void ToolkitWindowsTest::choiceStripClickRemovesAndNotifies()
{
    CMessageSink parent;
    parent.resize(500, 100);
    auto* strip = new CWndChoice(&parent);
    strip->setGeometry(0, 0, 500, 60);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    strip->AddItem(Item("Alpha", 0, 1), true);
    strip->AddItem(Item("Beta", 1, 7), true);
    strip->AddItem(Item("Gamma", 0, 2), true);
    Render(*strip);
    const QRect first = strip->GetItemRects()[0].first;

    // Anywhere in the box, not only on the mark.
    const QPoint point(first.left() + 3, first.top() + 3);
    // A move with no button held is what gives the item under the pointer its hover look.
    QMouseEvent move(QEvent::MouseMove, QPointF(point), strip->mapToGlobal(QPointF(point)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(strip, &move);
    QCOMPARE(strip->GetHovered(), 0);
    QCOMPARE(strip->GetItems()[0].hover, 1);
    QTest::mouseClick(strip, Qt::LeftButton, {}, point);
    // Delivers a notification still waiting in the parent's queue, so the checks need no running
    // event loop.
    QCoreApplication::sendPostedEvents(&parent, CMessageEvent::EventType());
    QCOMPARE(strip->GetItems().size(), size_t(2));
    QCOMPARE(parent.messages.size(), size_t(1));
    QCOMPARE(std::get<0>(parent.messages[0]), unsigned(WM_FILTER_ITEM_REMOVED));
    // The message carries the removed item's kind as WPARAM and its index as LPARAM: Alpha was 0
    // and 1, and Beta below is 1 and 7.
    QCOMPARE(std::get<1>(parent.messages[0]), WPARAM(0));
    QCOMPARE(std::get<2>(parent.messages[0]), LPARAM(1));

    // A second click without moving removes the item now in that place,
    // which had not taken the hover look.
    QCOMPARE(strip->GetItems()[0].text, QStringLiteral("Beta"));
    QCOMPARE(strip->GetItems()[0].hover, 0);
    // Boxes start at the same left end, so after Alpha is gone the same point lies in Beta's box.
    QTest::mouseClick(strip, Qt::LeftButton, {}, point);
    QCoreApplication::sendPostedEvents(&parent, CMessageEvent::EventType());
    QCOMPARE(parent.messages.size(), size_t(2));
    QCOMPARE(std::get<1>(parent.messages[1]), WPARAM(1));
    QCOMPARE(std::get<2>(parent.messages[1]), LPARAM(7));
    QCOMPARE(strip->GetItems().size(), size_t(1));
    // A click on the title area removes nothing.
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(strip->GetItems().size(), size_t(1));
}

void ToolkitWindowsTest::statusStripTexts_data()
{
    // The rows below stream their values in exactly this column order, and QFETCH finds them again
    // by name.
    QTest::addColumn<bool>("scaled");
    QTest::addColumn<int>("axis");
    QTest::addColumn<int>("speed");
    QTest::addColumn<bool>("mph");
    QTest::addColumn<QString>("xText");
    QTest::addColumn<QString>("kmh");
    QTest::addColumn<QString>("mphText");
    QTest::newRow("labels only") << false << 0 << 0 << false << "X: " << "0.0" << "0.0";
    // Scaled mode prints the axis value, with 0 giving -5000 and 255 giving 5000. Without it the
    // label stands alone.
    QTest::newRow("scaled 0") << true << 0 << 0 << false << "X:  -5000" << "0.0" << "0.0";
    QTest::newRow("scaled 255") << true << 255 << 0 << false << "X:  5000" << "0.0" << "0.0";
    // The speed is given in tenths, so 1234 reads 123.4. The mph flag chooses which of the two
    // numbers shows it, and the other stays at 0.0.
    QTest::newRow("km/h") << false << 0 << 1234 << false << "X: " << "123.4" << "0.0";
    QTest::newRow("mp/h") << false << 0 << 1234 << true << "X: " << "0.0" << "123.4";
    QTest::newRow("negative") << false << 0 << -15 << false << "X: " << "-1.5" << "0.0";
}

void ToolkitWindowsTest::statusStripTexts()
{
    QFETCH(bool, scaled);
    QFETCH(int, axis);
    QFETCH(int, speed);
    QFETCH(bool, mph);
    CWndStatus strip;
    strip.SetX(axis);
    strip.SetScaled(scaled);
    strip.SetSpeed(speed, mph);
    const QRect client(0, 0, 640, 20);
    const std::vector<StripText> texts = strip.LayoutTexts(client);
    QCOMPARE(texts.size(), size_t(8));
    // The width less 20 pixels at each side is split into six columns: (640 - 40) / 6 = 100, so
    // the axis labels start at 20, 120 and 220.
    const int step = (640 - 40) / 6;
    QFETCH(QString, xText);
    QFETCH(QString, kmh);
    QFETCH(QString, mphText);
    QCOMPARE(texts[0].text, xText);
    QCOMPARE(texts[0].x, 20);
    QCOMPARE(texts[1].x, 20 + step);
    QCOMPARE(texts[2].x, 20 + 2 * step);
    QCOMPARE(texts[1].color, CWndStatus::kYColor);
    QCOMPARE(texts[3].text, kmh);
    QCOMPARE(texts[4].text, QStringLiteral("km/h"));
    // With a step of 100 this is x 400, which is 20 pixels after the end of the number at 380.
    QCOMPARE(texts[4].x, 20 + 3 * step + 40 + 40);
    QCOMPARE(texts[5].text, mphText);
    QCOMPARE(texts[6].text, QStringLiteral("mp/h"));
    QCOMPARE(texts[7].text, QStringLiteral("0"));
    // Right-aligned numbers end 20 pixels after their column start.
    const QFontMetrics metrics(CreateUIFont(14, 400));
    QCOMPARE(texts[3].x + metrics.horizontalAdvance(texts[3].text), 20 + 3 * step + 40 + 20);
    // The last number ends at 620, 20 pixels short of the right edge of the 640 client.
    QCOMPARE(texts[7].x + metrics.horizontalAdvance(QStringLiteral("0")), 20 + 5 * step + 40 + 60);
    for (const StripText& text : texts)
        QCOMPARE(text.y, 2);
}

void ToolkitWindowsTest::statusStripNarrowAndSensor()
{
    CWndStatus strip;
    strip.resize(40, 20);
    // At width 40 the two side margins use up everything and no text is laid out; one pixel more,
    // as below, is enough for all eight.
    QVERIFY(strip.LayoutTexts(strip.rect()).empty());
    const QImage image = Render(strip);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            QCOMPARE(image.pixel(x, y), qRgb(0x11, 0x11, 0x11));
    strip.resize(41, 20);
    QCOMPARE(strip.LayoutTexts(strip.rect()).size(), size_t(8));

    SensorRecord record{};
    record.x = 100;
    record.y = -100;
    record.z = 50;
    record.scale = 10;
    strip.SetSensor(0, 0, &record);
    // Each raw axis value is scaled with the record's own scale before it is stored.
    QCOMPARE(strip.GetX(), int(CGPSTool::ScaleAcceleration(100, 10)));
    QCOMPARE(strip.GetY(), int(CGPSTool::ScaleAcceleration(-100, 10)));
    QCOMPARE(strip.GetZ(), int(CGPSTool::ScaleAcceleration(50, 10)));
    // A null record leaves the last readings in place.
    strip.SetSensor(0, 0, nullptr);
    QCOMPARE(strip.GetZ(), int(CGPSTool::ScaleAcceleration(50, 10)));
    strip.SetSpeed(77, true);
    strip.SetScaled(true);
    strip.Clear();
    QCOMPARE(strip.GetX(), 0);
    // Clear also switches scaled mode off, so the bare label returns, and it sets the speed back
    // to zero.
    QCOMPARE(strip.LayoutTexts(QRect(0, 0, 640, 20))[0].text, QStringLiteral("X: "));
    QCOMPARE(strip.LayoutTexts(QRect(0, 0, 640, 20))[5].text, QStringLiteral("0.0"));
    QCOMPARE(strip.GetCounter(), 0);
    QVERIFY(!strip.LoadImage(QStringLiteral("/nonexistent.png")));
    QVERIFY(strip.LoadImage(QStringLiteral(TRAMVUE_BIN_DIR "/Theme/logo.png")));
}

void ToolkitWindowsTest::tickStripSpacing()
{
    CWndTickText strip;
    const std::vector<int> centres = strip.CaptionCentres(400);
    QCOMPARE(centres.size(), size_t(9));
    // The outer captions are centred 40 pixels from each edge. Nine captions have eight gaps, so
    // at width 400 each gap is 320 / 8 = 40.
    QCOMPARE(centres.front(), 40);
    QCOMPARE(centres.back(), 400 - 40);
    QCOMPARE(centres[1], 40 + 40);
    // The gap keeps its fraction until the end: 253 / 8 is 31.625, three of them plus 40 make
    // 134.875, and the result is 134. A gap cut to 31 first would give 133.
    QCOMPARE(strip.CaptionCentres(333)[3], int(40 + 3 * (253.0 / 8)));
    // At width 80 nothing is left between the two margins, so there are no centres.
    QVERIFY(strip.CaptionCentres(80).empty());
    QVERIFY(strip.GetCaption(0).isEmpty());
    // An index past the last caption gives an empty text.
    QVERIFY(strip.GetCaption(99).isEmpty());
    strip.resize(80, 12);
    const QImage image = Render(strip);
    QCOMPARE(image.pixel(40, 6), qRgb(0x2C, 0x2C, 0x2C));
}

// Creates the application object and runs the slots. The moc output is included below because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(ToolkitWindowsTest)
#include "ToolkitWindowsTest.moc"
