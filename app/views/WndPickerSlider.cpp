// The generic slider: thumb geometry, position from a point, mouse and wheel.
#include "WndPickerSlider.h"
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include "MessageEvent.h"
#include "UITool.h"

CWndPickerSlider::CWndPickerSlider(QWidget* parent, int controlId) : QWidget(parent), controlId_(controlId)
{
    setFocusPolicy(Qt::ClickFocus);
}

void CWndPickerSlider::SetVertical(bool vertical)
{
    if (vertical == vertical_)
        return;
    vertical_ = vertical;
    update();
}

// An empty or reversed range is refused, which keeps the divisor in PosRatio from being zero. The
// position is not fitted to the new range and no repaint is requested, so callers set the position
// themselves.
void CWndPickerSlider::SetRange(int min, int max)
{
    if (min >= max)
        return;
    rangeMin_ = min;
    rangeMax_ = max;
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
    // The second test is written negated so that NaN also ends up as 0.01, like zero and negative
    // ratios.
    if (ratio > 0.99)
        ratio = 0.99;
    else if (!(ratio > 0.00001))
        ratio = 0.01;
    if (ratio == thumbRatio_)
        return;
    thumbRatio_ = ratio;
    update();
}

// The receiver is kept as a plain pointer and must stay alive while it is registered. A null
// receiver turns off both messages, a message number of zero just that one.
void CWndPickerSlider::SetNotify(QObject* receiver, unsigned setMessage, unsigned dragMessage)
{
    notify_ = receiver;
    setMessage_ = setMessage;
    dragMessage_ = dragMessage;
}

void CWndPickerSlider::SetDragCursor(unsigned cursorId)
{
    cursorId_ = cursorId;
    if (cursorId_)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

double CWndPickerSlider::PosRatio() const
{
    return double(pos_ - rangeMin_) / (rangeMax_ - rangeMin_);
}

// The thumb fills the slider across its direction. Along it, the ratio sets the length, with a
// minimum that keeps it easy to grab: a width of 200 at ratio 0.25 gives 48, while a height of 300
// at 0.1 gives 50 instead of 28.
QSize CWndPickerSlider::GetThumbSize() const
{
    const int w = width(), h = height();
    if (vertical_)
        return QSize(w, std::max(50, static_cast<int>(h * thumbRatio_ - 2)));
    return QSize(std::max(20, static_cast<int>(w * thumbRatio_ - 2)), h);
}

ViewRect CWndPickerSlider::GetThumbRect() const
{
    const int W = width(), H = height(), L = 0, T = 0, R = W, B = H;
    const QSize size = GetThumbSize();
    const int tw = size.width(), th = size.height();
    ViewRect r;
    if (!vertical_) {
        // Horizontally the thumb is centred on the position, then pushed back inside the track.
        // With width 200, thumb 48 and range 0 to 100, position 50 gives 76 to 124, and position 0
        // gives 0 to 48 instead of -24 to 24.
        const int x = static_cast<int>(W * PosRatio() + L);
        r.left = x - tw / 2;
        r.right = x + tw / 2;
        if (r.left < 0) {
            r.left = 0;
            r.right = tw;
        }
        if (r.right > R) {
            r.right = R;
            r.left = R - tw;
        }
        r.top = th < H ? (H - th) / 2 : 0;
        r.bottom = r.top + th;
        return r;
    }
    r.left = L - tw / 2;
    r.right = L + tw / 2;
    if (r.left < 0) {
        r.left = 0;
        r.right = tw;
    }
    if (r.right > R) {
        r.right = R;
        r.left = R - tw;
    }
    if (tw < W)
        r.left = (W - tw) / 2;
    // Vertically the position marks the thumb's top edge, not its centre; near the end the thumb
    // is moved up so that it stays inside.
    r.top = static_cast<int>(H * PosRatio() + T);
    if (r.top + th > B)
        r.top = B - th;
    r.bottom = r.top + th;
    return r;
}

// Maps a point to a position by its share of the track. Once the point is within half a thumb of
// the far end, the result is the maximum: with width 200 and thumb 48, x = 50 gives 25 in a range
// of 0 to 100, and every x from 176 gives 100. Points before the start are clamped to the minimum.
int CWndPickerSlider::PosFromPoint(QPoint point) const
{
    const int W = width(), H = height();
    const QSize size = GetThumbSize();
    double p;
    if (!vertical_) {
        if (W <= 0)
            return 0;
        if (point.x() > W || point.x() + size.width() / 2 >= W)
            return rangeMax_;
        p = double(point.x()) / W * (rangeMax_ - rangeMin_) + rangeMin_;
    } else {
        if (H <= 0)
            return 0;
        if (point.y() + size.height() / 2 >= H)
            return rangeMax_;
        p = double(point.y()) / H * (rangeMax_ - rangeMin_) + rangeMin_;
    }
    return std::clamp(ToPixel(p), rangeMin_, rangeMax_);
}

void CWndPickerSlider::NotifySet()
{
    if (notify_ && setMessage_)
        PostMessage(notify_, setMessage_, static_cast<WPARAM>(controlId_), pos_);
}

void CWndPickerSlider::NotifyDrag()
{
    if (notify_ && dragMessage_)
        PostMessage(notify_, dragMessage_, static_cast<WPARAM>(controlId_), pos_);
}

void CWndPickerSlider::DrawBackground(QPainter* dc, const ViewRect& client, bool vertical)
{
    FillSolidRect(dc, client.ToQRect(), 0xF2F2F2);
}

void CWndPickerSlider::DrawThumb(QPainter* dc, const ViewRect& thumb, bool vertical)
{
    const int corner = vertical ? 6 : 8;
    FillRoundRect(dc, thumb.left, thumb.top, thumb.right, thumb.bottom, corner, corner, 0xE9DAC3);
    DrawRoundRect(dc, thumb.left, thumb.top, thumb.right, thumb.bottom, corner, corner, 0xDACAB0);
}

void CWndPickerSlider::paintEvent(QPaintEvent*)
{
    if (width() <= 0 || height() <= 0)
        return;
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    DrawBackground(&painter, MakeViewRect(0, 0, width(), height()), vertical_);
    DrawThumb(&painter, GetThumbRect(), vertical_);
}

void CWndPickerSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);   // so that the wheel reaches the slider
    dragging_ = true;
    // The position is set before the message is posted, since the message carries it. A press is
    // reported even if the position stays the same.
    SetPosFromPoint(event->position().toPoint());
    NotifySet();
}

void CWndPickerSlider::mouseMoveEvent(QMouseEvent* event)
{
    // Qt keeps sending moves to the pressed widget when the pointer leaves it; PosFromPoint limits
    // such points to the range. The release posts nothing, so the last drag message holds the
    // final position.
    if (dragging_) {
        SetPosFromPoint(event->position().toPoint());
        NotifyDrag();
    }
}

void CWndPickerSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        dragging_ = false;
}

void CWndPickerSlider::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    // A wheel event moves by 2 percent of the maximum plus one, so 3 for a maximum of 100,
    // whatever the size of the delta.
    const double step = rangeMax_ * 0.02 + 1;
    if (delta != 0) {
        const int p = ToPixel(delta > 0 ? pos_ - step : pos_ + step);
        // A step that would leave the range is dropped, not shortened: with range 0 to 100,
        // wheeling up from 2 would give -1, so the slider stays at 2.
        if (p >= rangeMin_ && p <= rangeMax_) {
            SetPos(p);
            NotifySet();
        }
    }
    event->ignore();   // the owner sees the wheel too
}
