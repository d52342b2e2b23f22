/*
 * Lends a widget to the playback engine as a drawing surface. The engine's threads enter through
 * static functions in a table that carries the view as context. A presented frame is copied,
 * stored under pictureLock_, and a repaint is queued to the interface thread, which stretches the
 * last picture over the background. The size crosses threads as atomics. A left-button drag builds
 * a rectangle under selectionLock_, which the drawing thread reads to outline it on frames; the
 * release hands it to the pane as a zoom.
 */
#include "WndView.h"
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include "AVPlay.h"
#include "MessageEvent.h"
#include "TimeUtil.h"
#include "UITool.h"
#include "WndVideo.h"
#include "XImg.h"

CWndView::CWndView(CWndVideo* pane) : QWidget(pane), pane_(pane)
{
    setObjectName(QString::number(kChildId));
    setMouseTracking(false);
    handle_.context = this;
    handle_.postMessage = &CWndView::PostFromEngine;
    handle_.clientSize = &CWndView::SizeForEngine;
    handle_.present = &CWndView::PresentFromEngine;
    // Registered last, so the table is complete before the engine learns of it.
    AVPLAY_RegisterWindow(&handle_);
}

CWndView::~CWndView()
{
    // The owner closes its player before its panes go, so no engine thread
    // still draws here; the registration goes with the window.
    AVPLAY_UnregisterWindow(&handle_);
}

int CWndView::PostFromEngine(void* context, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // Loaded once, so the null test and the post use the same pointer even if SetMessageTarget
    // changes it in between.
    QObject* target = static_cast<CWndView*>(context)->messageTarget_.load();
    return target && PostMessage(target, message, wParam, lParam) ? 1 : 0;
}

void CWndView::SizeForEngine(void* context, int32_t* width, int32_t* height)
{
    auto* view = static_cast<CWndView*>(context);
    *width = view->width_.load();
    *height = view->height_.load();
}

void CWndView::PresentFromEngine(void* context, const uint8_t* pixels, int32_t width, int32_t height,
                                 int32_t stride)
{
    auto* view = static_cast<CWndView*>(context);
    // RGB32 takes four bytes a pixel: a picture 352 wide needs a stride of at least 1408.
    if (!pixels || width <= 0 || height <= 0 || stride < width * 4)
        return;
    // A QImage built on pixels only borrows them; copy() gives the view memory of its own that
    // outlasts this call. It runs before the lock is taken, so painting does not wait for it.
    QImage copy = QImage(pixels, width, height, stride, QImage::Format_RGB32).copy();
    {
        std::lock_guard<std::mutex> hold(view->pictureLock_);
        view->picture_ = std::move(copy);
    }
    // Taking the noted time resets it to 0, so each note counts for one present. For noted times
    // 40, 0, 40, 80 the signal goes out at the first 40 and at 80; the second 40 only renews the
    // arrival, and the 0 changes neither.
    if (const int64_t time = view->drawingTime_.exchange(0); time != 0) {
        const int64_t before = view->pictureTime_.exchange(time);
        view->pictureArrival_ = GetTickCount();
        if (time != before)
            emit view->PictureShown();
    }
    // Queued to the view's own thread; dropped by Qt if the view is gone by then.
    QMetaObject::invokeMethod(view, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

void CWndView::StoreSize()
{
    // A hidden view reports 0 by 0 to the engine. A resize while hidden therefore stores 0 again,
    // and showEvent brings in the real size.
    width_ = isVisible() ? width() : 0;
    height_ = isVisible() ? height() : 0;
}

void CWndView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    StoreSize();
    SetWindowRoundRegion(this, 5, 5);
}

void CWndView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    StoreSize();
}

void CWndView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    StoreSize();
}

void CWndView::ClearPicture()
{
    {
        std::lock_guard<std::mutex> hold(pictureLock_);
        picture_ = QImage();
    }
    // With the time back at 0, the next picture with a time emits PictureShown even if it has the
    // same time as the one cleared.
    pictureTime_ = 0;
    update();
}

bool CWndView::HasPicture() const
{
    std::lock_guard<std::mutex> hold(pictureLock_);
    return !picture_.isNull();
}

QImage CWndView::GetPicture() const
{
    // The returned QImage shares its pixels, so the lock is held only briefly. PresentFromEngine
    // replaces picture_ and does not write into it, so a caller's picture stays as it was.
    std::lock_guard<std::mutex> hold(pictureLock_);
    return picture_;
}

void CWndView::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    if (background_)
        background_->DrawToRect(&dc, rect());
    QImage picture = GetPicture();
    if (!picture.isNull())
        dc.drawImage(rect(), picture);
}

void CWndView::EnableSelection(bool enable)
{
    // Only DrawSelection consults this flag; the mouse handlers do not.
    std::lock_guard<std::mutex> hold(selectionLock_);
    selectionEnabled_ = enable;
}

bool CWndView::IsSelectionMade() const
{
    std::lock_guard<std::mutex> hold(selectionLock_);
    return selectionMade_;
}

LayoutRect CWndView::GetSelection() const
{
    std::lock_guard<std::mutex> hold(selectionLock_);
    return selection_;
}

// Only the size of reference counts, not its position, so both rectangles must share an origin, as
// viewRect_ does by starting at 0,0. From 400x300 to 800x600, the rectangle 100,60,200,150 becomes
// 200,120,400,300. Fractions are cut off, and an empty reference returns rect unchanged.
LayoutRect CWndView::ScaleRect(const LayoutRect& reference, const LayoutRect& rect, int width, int height)
{
    LayoutRect out = rect;
    const int rw = reference.Width();
    const int rh = reference.Height();
    if (rw > 0 && rh > 0) {
        const double sx = double(width) / rw;
        const double sy = double(height) / rh;
        out.left = int(rect.left * sx);
        out.right = int(rect.right * sx);
        out.top = int(rect.top * sy);
        out.bottom = int(rect.bottom * sy);
    }
    return out;
}

// Orders the corners, so a drag may go in either direction: from 200,150 to 100,60 gives
// 100,60,200,150.
LayoutRect CWndView::MakeRect(const QPoint& a, const QPoint& b)
{
    return {std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::max(a.x(), b.x()), std::max(a.y(), b.y())};
}

void CWndView::DrawSelection(AvShowDC* dc, int pictureWidth, int pictureHeight, int mirror)
{
    LayoutRect selection, viewRect;
    {
        // Copied out together, so the rectangle matches its view size and the painting below does
        // not hold up the mouse handlers.
        std::lock_guard<std::mutex> hold(selectionLock_);
        if (!selectionMade_ || !selectionEnabled_)
            return;
        selection = selection_;
        viewRect = viewRect_;
    }
    if (!dc || !dc->pixels || dc->width <= 0 || dc->height <= 0)
        return;
    const LayoutRect s = ScaleRect(viewRect, selection, pictureWidth, pictureHeight);
    double x1 = s.left, x2 = s.right;
    // Mirrored left to right: in a picture 800 wide, 200 to 400 becomes 600 to 400. The edges are
    // now reversed, which normalized() below puts right.
    if (mirror == 1) {
        x1 = pictureWidth - s.left;
        x2 = pictureWidth - s.right;
    }
    // The frame's pixels are in window space: map picture pixels through the DC's matrix.
    const QPointF a(dc->scaleX * x1 + dc->offsetX, dc->scaleY * s.top + dc->offsetY);
    const QPointF b(dc->scaleX * x2 + dc->offsetX, dc->scaleY * s.bottom + dc->offsetY);
    QImage frame(dc->pixels, dc->width, dc->height, dc->stride, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&frame);
    painter.setPen(QPen(QColor(255, 0, 0), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(a, b).normalized());
}

void CWndView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Called before the lock is taken: the mutex is not recursive, so a call back into
        // IsSelectionMade or GetSelection under it would deadlock.
        pane_->Select();
        std::lock_guard<std::mutex> hold(selectionLock_);
        dragging_ = true;
        dragStart_ = event->position().toPoint();
    } else if (event->button() == Qt::RightButton) {
        pane_->ShowContextMenu();
    }
    // Handled here: passed on, the pane would select again and open its menu a second time.
    event->accept();
}

void CWndView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        pane_->ToggleMaximize();
    // Passed on, the pane would toggle back at once.
    event->accept();
}

void CWndView::mouseMoveEvent(QMouseEvent* event)
{
    {
        std::lock_guard<std::mutex> hold(selectionLock_);
        if (dragging_) {
            const LayoutRect r{0, 0, width(), height()};
            // Kept with the selection, because its coordinates mean something only against the
            // view size they were dragged in.
            viewRect_ = r;
            const QPoint p = event->position().toPoint();
            // Qt keeps sending moves to the pressed widget outside its bounds; those leave the
            // last rectangle as it was.
            if (p.x() >= r.left && p.x() < r.right && p.y() >= r.top && p.y() < r.bottom) {
                // Both directions must reach kMinDrag: 40 by 3 pixels is no selection, and
                // dragging back near the start withdraws one already made.
                if (std::abs(p.x() - dragStart_.x()) >= kMinDrag && std::abs(p.y() - dragStart_.y()) >= kMinDrag) {
                    selection_ = MakeRect(dragStart_, p);
                    selectionMade_ = true;
                } else {
                    selectionMade_ = false;
                }
            }
        }
    }
    // The base handler ignores the event, so Qt offers it to the pane as well, unlike a press.
    QWidget::mouseMoveEvent(event);
}

void CWndView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        bool made;
        LayoutRect selection, viewRect;
        {
            std::lock_guard<std::mutex> hold(selectionLock_);
            dragging_ = false;
            made = selectionMade_;
            selection = selection_;
            viewRect = viewRect_;
        }
        // Works on copies with the lock released, so the pane may query the selection. It still
        // counts as made during this call and is cleared only afterwards, so a later plain click
        // does not zoom again.
        if (made)
            pane_->ZoomToSelection(selection, viewRect);
        std::lock_guard<std::mutex> hold(selectionLock_);
        selectionMade_ = false;
    }
    QWidget::mouseReleaseEvent(event);
}
