/*
 * Draws all items once into an off-screen strip and shows the part of it that starts at
 * scrollPos_. A resize sets the areas and cell sizes and rebuilds the strip; after items are added
 * the owner has to call Recalc for that. Hover and selection are only framed on a copy at paint
 * time, so changing them needs no rebuild. Clicks, double-clicks and wheel turns are mapped to
 * item indexes and posted to the receiver.
 */
#include "WndPicker.h"
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include "MessageEvent.h"
#include "UITool.h"
#include "XImg.h"

namespace {

constexpr double kSixteenNinths = 16.0 / 9.0;
// Red is in the lowest byte, so 0x0000FF is pure red.
QColor Colour(unsigned c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }
constexpr unsigned kBackground = 0xF2F2F2;

}  // namespace

CWndPicker::CWndPicker(QWidget* parent) : QWidget(parent)
{
    // Without tracking Qt would report moves only while a button is held, and hovering would not
    // work.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
}

CWndPicker::~CWndPicker() { Clear(); }

void CWndPicker::SetNotify(QObject* receiver, unsigned activateMsg, unsigned selChangeMsg, unsigned rangeMsg)
{
    notifyWnd_ = receiver;
    activateMsg_ = activateMsg;
    selChangeMsg_ = selChangeMsg;
    rangeMsg_ = rangeMsg;
}

void CWndPicker::Notify(unsigned message, int wParam, int lParam) const
{
    // A message number of 0 turns that one notification off.
    if (notifyWnd_ && message)
        PostMessage(notifyWnd_, message, WPARAM(wParam), LPARAM(lParam));
}

void CWndPicker::RemoveAll()
{
    items_.clear();
    // Until the next Recalc only the background is painted. Scroll position and selection stay,
    // unlike in Clear.
    cacheValid_ = false;
    update();
}

void CWndPicker::Clear()
{
    RemoveAll();
    cache_ = QImage();
    scrollPos_ = 0;
    selected_ = 0;
    hover_ = 0;
}

void CWndPicker::Recalc()
{
    BuildCache();
    cacheValid_ = true;
    update();
}

PickerItem CWndPicker::GetItem(int index) const
{
    if (index < 0 || index >= GetCount())
        return {};
    return items_[size_t(index)];
}

void CWndPicker::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

void CWndPicker::Layout()
{
    const int L = 0, T = 0, R = width(), B = height();
    if (vertical_) {
        // R and B lie one past the edge, while a QRect made from two points includes both, hence
        // the - 1.
        prevZone_ = QRect(QPoint(L, T), QPoint(R - 1, T + kZone - 1));
        nextZone_ = QRect(QPoint(L, B - kZone), QPoint(R - 1, B - 1));
        itemsRect_ = QRect(L, T + 24, R - L, std::max(B - 24 - (T + 24), 0));
    } else {
        prevZone_ = QRect(QPoint(L, T), QPoint(L + kZone - 1, B - 1));
        nextZone_ = QRect(QPoint(R - kZone, T), QPoint(R - 1, B - 1));
        itemsRect_ = QRect(L + 24, T, std::max(R - 24 - (L + 24), 0), B - T);
    }
    CalcCellMetrics();
    Recalc();
}

void CWndPicker::CalcCellMetrics()
{
    // With no room for items the last cell sizes are kept.
    if (itemsRect_.isEmpty())
        return;
    if (vertical_) {
        const int w = itemsRect_.width();
        // The picture's size follows from the side that is fixed. A column 202 wide has pictures
        // 200 by 112 and cells 128 high; a row 116 high has pictures 177 by 100 and cells 179
        // wide.
        const int a = int((w - 2) / kSixteenNinths);
        cellW_ = w;
        cellH_ = a + kCaptionHeight;
        imageRect_ = QRect(1, 0, w - 2, a);
        captionRect_ = QRect(1, a, w - 2, kCaptionHeight);
    } else {
        const int h = itemsRect_.height();
        const int r = int((h - kCaptionHeight) * kSixteenNinths);
        cellW_ = r + 2;
        cellH_ = h;
        imageRect_ = QRect(1, 0, r, h - kCaptionHeight);
        captionRect_ = QRect(1, h - kCaptionHeight, r, kCaptionHeight);
    }
}

void CWndPicker::BuildCache()
{
    const int n = GetCount();
    if (n == 0)
        return;
    // There is no gap after the last cell: 3 cells of 128 with gaps of 2 take 388.
    contentSize_ = vertical_ ? QSize(cellW_, n * (cellH_ + 2) - 2) : QSize(n * (cellW_ + 1) - 1, cellH_);
    cache_ = QImage(contentSize_, QImage::Format_RGB32);
    cache_.fill(Colour(kBackground));
    QPainter dc(&cache_);
    dc.setFont(CreateUIFont(10, 400));
    dc.setPen(Colour(0x282828));
    for (int i = 0; i < n; ++i) {
        const QRect cell = vertical_ ? QRect(0, i * (cellH_ + 2), cellW_, cellH_)
                                     : QRect(i * (cellW_ + 1), 0, cellW_, cellH_);
        const QPoint shift = cell.topLeft() + (vertical_ ? QPoint(1, 0) : QPoint(0, 2));
        CxImg image;
        // An item whose picture does not load still gets its caption and frame.
        if (image.Load(items_[size_t(i)].imagePath))
            image.DrawToRect(&dc, imageRect_.translated(shift));
        dc.setPen(Colour(0x282828));
        dc.drawText(captionRect_.translated(shift), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    items_[size_t(i)].caption);
        DrawFrameRect(&dc, cell.left(), cell.top(), cell.left() + cell.width(), cell.top() + cell.height(),
                      0x8C8B8B);
    }
}

void CWndPicker::DrawItemFrame(QPainter& dc, int index, unsigned colour) const
{
    if (index < 0 || index >= GetCount())
        return;
    const int start = index * GetPitch();
    // Cells wholly outside the visible stretch are skipped.
    if (start + CellLength() <= scrollPos_ || start >= scrollPos_ + AreaLength())
        return;
    const QRect cell = vertical_ ? QRect(0, start, cellW_, cellH_) : QRect(start, 0, cellW_, cellH_);
    DrawFrameRect(&dc, cell.left(), cell.top(), cell.left() + cell.width(), cell.top() + cell.height(), colour);
}

void CWndPicker::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    dc.fillRect(rect(), Colour(kBackground));
    if (!cacheValid_ || cache_.isNull())
        return;
    // The frames go on a copy, or old ones would stay in the cache. The selection comes last and
    // so covers the hover frame on the same item.
    QImage frame = cache_.copy();
    {
        QPainter fp(&frame);
        DrawItemFrame(fp, hover_, 0x282828);
        DrawItemFrame(fp, selected_, 0x0000FF);
    }
    const QRect source = vertical_ ? QRect(0, scrollPos_, itemsRect_.width(), itemsRect_.height())
                                   : QRect(scrollPos_, 0, itemsRect_.width(), itemsRect_.height());
    dc.drawImage(itemsRect_.topLeft(), frame, source);
}

int CWndPicker::HitTest(const QPoint& point) const
{
    // A gap counts to the item before it. With a pitch of 130, scrolled by 100, a point 50 below
    // the top gives 150 / 130 = 1. The result may lie past the last item, so callers must check
    // it.
    return vertical_ ? (point.y() - itemsRect_.top() + scrollPos_) / (cellH_ + 2)
                     : (point.x() - itemsRect_.left() + scrollPos_) / (cellW_ + 1);
}

void CWndPicker::SetHover(int index)
{
    if (index == hover_)
        return;
    hover_ = index;
    update(itemsRect_);
}

void CWndPicker::SelectItem(int index)
{
    // Selecting the current item again posts nothing, and an index out of range is ignored.
    if (index == selected_ || index < 0 || index >= GetCount())
        return;
    selected_ = index;
    update(itemsRect_);
    Notify(selChangeMsg_, selected_, 0);
}

void CWndPicker::ClickAt(const QPoint& point)
{
    // Taken before EnsureVisible, which may scroll and so put another item under the same point.
    const int i = HitTest(point);
    EnsureVisible(i);
    SelectItem(i);
}

int CWndPicker::ScrollTo(int offset)
{
    const int area = AreaLength(), content = ContentLength();
    if (area >= content)
        return 0;
    // The last allowed offset puts the strip's end at the area's end.
    offset = std::clamp(offset, 0, content - area);
    if (offset != scrollPos_) {
        scrollPos_ = offset;
        update(itemsRect_);
    }
    return offset;
}

void CWndPicker::EnsureVisible(int index)
{
    const int n = GetCount();
    if (n == 0)
        return;
    index = std::clamp(index, 0, n - 1);
    const int s = index * GetPitch();
    const int e = s + CellLength();
    // Scrolls no further than needed. In an area of 300, item 2 with pitch 130 and length 128 ends
    // at 388, so an unscrolled strip moves to 88.
    int target = scrollPos_;
    if (s < scrollPos_)
        target = s;
    else if (e > scrollPos_ + AreaLength())
        target = e - AreaLength();
    ScrollTo(target);
}

double CWndPicker::GetVisibleFraction() const
{
    const int n = GetCount();
    if (n == 0 || CellLength() <= 0 || AreaLength() >= ContentLength())
        return 1.0;
    // Whole and partial cells that fit, as a share of all items: 300 / 128 / 3 is about 0.78.
    return (double(AreaLength()) / CellLength()) / n;
}

void CWndPicker::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        setFocus();
        const QPoint p = event->position().toPoint();
        if (itemsRect_.contains(p))
            ClickAt(p);
    }
    QWidget::mousePressEvent(event);
}

void CWndPicker::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && itemsRect_.contains(event->position().toPoint()))
        Notify(activateMsg_, selected_, 0);
    QWidget::mouseDoubleClickEvent(event);
}

void CWndPicker::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    // Outside the items the last hovered item keeps its frame.
    if (itemsRect_.contains(p))
        SetHover(HitTest(p));
    QWidget::mouseMoveEvent(event);
}

void CWndPicker::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    if (delta != 0) {
        const int step = delta < 0 ? kWheelStep : -kWheelStep;
        // One wheel event moves 40 pixels in two steps, however large its delta.
        ScrollBy(step);
        ScrollBy(step);
        const int c = std::max(CellLength(), 1);
        // Posts the first and last index in view, worked out from the cell length without the gap:
        // at offset 40 with cells of 128 in an area of 300 these are 0 and 2. It is sent even when
        // the strip was already at its end.
        Notify(rangeMsg_, scrollPos_ / c, (AreaLength() + scrollPos_) / c);
    }
    event->accept();
}
