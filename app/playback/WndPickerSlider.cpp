/*
 * Converts between an integer position in a range and pixels along a track. Mouse input goes
 * through PosFromPoint into SetPos, which clamps and repaints, and the handler then posts the
 * result with NotifySet or NotifyDrag. Painting runs the other way, from PosRatio and GetThumbSize
 * through GetThumbRect to the two virtual drawing methods. Both directions share the range, the
 * position and the thumb ratio.
 */
#include "WndPickerSlider.h"
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include "MessageEvent.h"
#include "UITool.h"

CWndPickerSlider::CWndPickerSlider(QWidget* parent, int controlId) : QWidget(parent), controlId_(controlId)
{
    setObjectName(QString::number(controlId));
    // Move events must arrive with no button held too, so that the cursor also changes on hover.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
}

void CWndPickerSlider::SetVertical(bool vertical)
{
    if (vertical == vertical_)
        return;
    vertical_ = vertical;
    update();
}

void CWndPickerSlider::SetRange(int minimum, int maximum)
{
    // Refusing empty and reversed ranges keeps the divisor in PosRatio from being zero.
    if (minimum >= maximum)
        return;
    rangeMin_ = minimum;
    rangeMax_ = maximum;
}

void CWndPickerSlider::SetPos(int pos)
{
    if (pos == pos_)
        return;
    pos_ = std::clamp(pos, rangeMin_, rangeMax_);
    update();
}

void CWndPickerSlider::SetThumbRatio(double ratio)
{
    // Keeps the thumb shorter than the track yet present: 1.0 becomes 0.99 and 0 becomes 0.01. The
    // limits come before the comparison below, so repeating 1.0 causes no second repaint.
    if (ratio > 0.99)
        ratio = 0.99;
    else if (ratio <= 0.00001)
        ratio = 0.01;
    if (ratio == thumbRatio_)
        return;
    thumbRatio_ = ratio;
    update();
}

void CWndPickerSlider::SetNotify(QObject* receiver, unsigned setMsg, unsigned dragMsg)
{
    notifyWnd_ = receiver;
    setMsg_ = setMsg;
    dragMsg_ = dragMsg;
}

void CWndPickerSlider::NotifySet() const
{
    // A message number of 0 turns this notification off.
    if (notifyWnd_ && setMsg_)
        PostMessage(notifyWnd_, setMsg_, WPARAM(controlId_), LPARAM(pos_));
}

void CWndPickerSlider::NotifyDrag() const
{
    if (notifyWnd_ && dragMsg_)
        PostMessage(notifyWnd_, dragMsg_, WPARAM(controlId_), LPARAM(pos_));
}

double CWndPickerSlider::PosRatio() const { return double(pos_ - rangeMin_) / double(rangeMax_ - rangeMin_); }

// The length follows the ratio down to a minimum that can still be grabbed. A vertical track of
// 400 at ratio 0.25 gives 98, while ratio 0.05 is raised to 50.
QSize CWndPickerSlider::GetThumbSize() const
{
    const int W = width(), H = height();
    if (vertical_)
        return {W, std::max(int(H * thumbRatio_ - 2), 50)};
    return {std::max(int(W * thumbRatio_ - 2), 20), H};
}

QRect CWndPickerSlider::GetThumbRect() const
{
    const int L = 0, T = 0, W = width(), H = height(), R = W, B = H;
    const QSize size = GetThumbSize();
    const int tw = size.width(), th = size.height();
    int left, right, top, bottom;
    if (!vertical_) {
        // The horizontal thumb is centred on the position, then pushed back inside the track. With
        // width 200 and a thumb of 48, the middle gives 76 to 124, the start 0 to 48 and the end
        // 152 to 200.
        const int x = int(W * PosRatio() + L);
        left = x - tw / 2;
        right = x + tw / 2;
        if (left < 0) {
            left = 0;
            right = tw;
        }
        if (right > R) {
            right = R;
            left = R - tw;
        }
        top = th < H ? (H - th) / 2 : 0;
        bottom = top + th;
    } else {
        left = L - tw / 2;
        right = L + tw / 2;
        if (left < 0) {
            left = 0;
            right = tw;
        }
        if (right > R) {
            right = R;
            left = R - tw;
        }
        if (tw < W)
            left = (W - tw) / 2;
        // The vertical thumb hangs down from the position instead: with height 400 and a thumb of
        // 98, the middle gives 200 to 298 and the end is pulled up to 302.
        top = int(H * PosRatio() + T);
        if (top + th > B)
            top = B - th;
        bottom = top + th;
    }
    // QRect's corner constructor includes the second point, hence the -1 on the exclusive edges.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

int CWndPickerSlider::PosFromPoint(int x, int y) const
{
    const int W = width(), H = height(), R = W, B = H;
    const QSize thumb = GetThumbSize();
    double p;
    if (!vertical_) {
        if (W <= 0)
            return 0;
        // Within half a thumb of the far end counts as the maximum. With width 200, a thumb of 48
        // and range 0 to 100, x 176 gives 100 and x 175 gives 87.
        if (x > R || x + thumb.width() / 2 >= R)
            return rangeMax_;
        p = double(x) / W * (rangeMax_ - rangeMin_) + rangeMin_;
    } else {
        if (H <= 0)
            return 0;
        if (y + thumb.height() / 2 >= B)
            return rangeMax_;
        p = double(y) / H * (rangeMax_ - rangeMin_) + rangeMin_;
    }
    // A drag can leave the widget and yield negative coordinates, which end up at the minimum.
    return std::clamp(int(p), rangeMin_, rangeMax_);
}

void CWndPickerSlider::DrawBackground(QPainter& dc, const QRect& client, bool)
{
    FillSolidRect(&dc, client, 0xF2F2F2);
}

void CWndPickerSlider::DrawThumb(QPainter& dc, const QRect& thumb, bool vertical)
{
    const int corner = vertical ? 6 : 8;
    // Exclusive edges are built from the size, since QRect's right() and bottom() are one less.
    const int l = thumb.left(), t = thumb.top(), r = thumb.left() + thumb.width(), b = thumb.top() + thumb.height();
    dc.setPen(Qt::NoPen);
    FillRoundRect(&dc, l, t, r, b, corner, corner, 0xE9DAC3);
    DrawRoundRect(&dc, l, t, r, b, corner, corner, 0xDACAB0);
}

void CWndPickerSlider::paintEvent(QPaintEvent*)
{
    if (rect().isEmpty())
        return;
    QPainter dc(this);
    DrawBackground(dc, rect(), vertical_);
    DrawThumb(dc, GetThumbRect(), vertical_);
}

void CWndPickerSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        setFocus();
        // cursorId_ acts only as a switch here; the shape is the pointing hand for any nonzero
        // value.
        if (cursorId_)
            setCursor(Qt::PointingHandCursor);
        dragging_ = true;
        SetPosFromPoint(event->position().toPoint().x(), event->position().toPoint().y());
        NotifySet();
    }
    QWidget::mousePressEvent(event);
}

void CWndPickerSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (cursorId_)
        setCursor(Qt::PointingHandCursor);
    if (dragging_) {
        SetPosFromPoint(event->position().toPoint().x(), event->position().toPoint().y());
        NotifyDrag();
    }
    QWidget::mouseMoveEvent(event);
}

void CWndPickerSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        dragging_ = false;
        if (cursorId_)
            unsetCursor();
    }
    QWidget::mouseReleaseEvent(event);
}

void CWndPickerSlider::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    // One notch moves 2 percent of the maximum plus 1, so short ranges still move: a maximum of
    // 200 gives 5, and wheel up takes 50 to 45.
    const double step = rangeMax_ * 0.02 + 1;
    if (delta != 0) {
        const int p = delta > 0 ? int(pos_ - step) : int(pos_ + step);
        if (p >= rangeMin_ && p <= rangeMax_) {
            SetPos(p);
            NotifySet();
        }
    }
    // Accepting the event keeps the wheel from also scrolling a parent.
    event->accept();
}
