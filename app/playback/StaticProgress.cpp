/*
 * Draws a bar for a position within a range and lets the left mouse button move it. SetPos and
 * OffsetPos store the position and ask for a repaint; paintEvent then derives the fill width and
 * the thumb's place from it. The mouse handlers turn an x coordinate into a position through
 * PosFromPoint and SetPos, and the release posts the result to the notify window.
 */
#include "StaticProgress.h"
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include "MessageEvent.h"

CStaticProgress::CStaticProgress(QWidget* parent, int controlId) : QWidget(parent), controlId_(controlId)
{
    setObjectName(QString::number(controlId));
    // Without tracking, Qt sends moves only while a button is held, and the hand cursor would not
    // appear on hovering.
    setMouseTracking(true);
}

void CStaticProgress::SetBitmapFiles(const QString& background, const QString& fill)
{
    if (background.isNull() || fill.isNull())
        return;
    background_ = QImage(background);
    fill_ = QImage(fill);
}

void CStaticProgress::SetThumbFile(const QString& path)
{
    if (path.isEmpty())
        return;
    QImage thumb(path);
    if (!thumb.isNull())
        thumb_ = thumb;
}

void CStaticProgress::SetRange(int lo, int hi)
{
    // Equal ends would make paintEvent divide by zero, so 5 and 5 become 1 and 100. The position
    // is not adjusted to the new range.
    if (lo == hi) {
        lo = 1;
        hi = 100;
    }
    minimum_ = std::min(lo, hi);
    maximum_ = std::max(lo, hi);
}

void CStaticProgress::GetRange(int& lo, int& hi) const
{
    lo = minimum_;
    hi = maximum_;
}

bool CStaticProgress::SetPos(int pos)
{
    // A position outside the range is refused, not clamped, and the old one stays.
    if (pos < minimum_ || pos > maximum_)
        return false;
    position_ = pos;
    update();
    return true;
}

bool CStaticProgress::SetStep(int step)
{
    if (step <= 0)
        return false;
    step_ = step;
    return true;
}

bool CStaticProgress::OffsetPos(int n)
{
    QRect dirty = lastClient_;
    dirty.setLeft(int(lastClient_.width() * fraction_));
    position_ += n;
    // In the range 1 to 100, 98 + 5 stops at 100 and returns false, while 98 + 2 reaches 100 and
    // returns true.
    const bool inRange = position_ <= maximum_;
    if (!inRange)
        position_ = maximum_;
    update(dirty);
    return inRange;
}

void CStaticProgress::SetToolTipText(const QString& text)
{
    if (!text.isNull())
        setToolTip(text);
}

void CStaticProgress::Notify(unsigned message)
{
    // The QPointer reads null once the receiver is destroyed, and then nothing is posted.
    if (notifyWnd_)
        PostMessage(notifyWnd_, message, WPARAM(controlId_), LPARAM(position_));
}

void CStaticProgress::NotifyChanged() { Notify(WM_PROGRESS_CHANGED); }

int CStaticProgress::PosFromPoint(int x, int) const
{
    const int width = this->width();
    if (width <= 0)
        return 0;
    x = std::min(x, width);
    const double ratio = double(x) / width;
    // The subtraction is done in double so that a very wide range cannot overflow int. In the
    // range 1 to 100, x 50 on a 200-pixel bar gives 99 * 0.25 + 1 = 25.75, so 25.
    int pos = int((double(maximum_) - minimum_) * ratio + minimum_);
    if (pos > maximum_)
        pos = maximum_;
    // During a drag x can be negative, left of the bar; that ends at the minimum.
    if (pos < minimum_)
        pos = minimum_;
    return pos;
}

void CStaticProgress::paintEvent(QPaintEvent*)
{
    // The range is never empty (SetRange refuses equal ends); a position left
    // outside the range by a new range is drawn clamped to the bar.
    fraction_ = float(position_ - minimum_) / float(maximum_ - minimum_);
    // A new bar has position 0 in the range 1 to 100, so the fraction is slightly negative and is
    // drawn as empty.
    const float shown = std::clamp(fraction_, 0.0f, 1.0f);
    lastClient_ = rect();
    const int w = width(), h = height();
    QPainter dc(this);
    if (!background_.isNull())
        dc.drawImage(QRect(0, 0, w, h), background_);
    fillWidth_ = int(w * shown);
    if (!fill_.isNull()) {
        // The image is cropped by the same share as the bar, so the fill is uncovered as it grows,
        // not squeezed.
        const int sourceWidth = int(fill_.width() * shown);
        if (sourceWidth > 0 && fillWidth_ > 0)
            dc.drawImage(QRect(0, 0, fillWidth_, h), fill_, QRect(0, 0, sourceWidth, fill_.height()));
    }
    thumbRect_ = QRect();
    if (!thumb_.isNull()) {
        const int tw = thumb_.width(), th = thumb_.height();
        const int centre = int(w * shown);
        int left = centre - tw / 2;
        const int right = centre + tw / 2;
        if (left < 0)
            left = 0;
        // On a 200-pixel bar a 20-pixel thumb at the maximum would span 190 to 210; it is moved
        // back to start at 180.
        if (right > w)
            left = w - tw;
        const int top = th < h ? (h - th) / 2 : 0;
        const int height = th < h ? th : h;
        thumbRect_ = QRect(left, top, tw, height);
        dc.drawImage(thumbRect_, thumb_);
    }
}

void CStaticProgress::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Qt keeps the mouse with the pressed widget until the release.
        SetPosFromPoint(event->position().toPoint().x(), event->position().toPoint().y());
        dragging_ = true;
        if (cursorId_)
            setCursor(Qt::PointingHandCursor);
    }
    QWidget::mousePressEvent(event);
}

void CStaticProgress::mouseMoveEvent(QMouseEvent* event)
{
    if (cursorId_)
        setCursor(Qt::PointingHandCursor);
    if (dragging_)
        SetPosFromPoint(event->position().toPoint().x(), event->position().toPoint().y());
    QWidget::mouseMoveEvent(event);
}

void CStaticProgress::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Cleared before the message is posted, so a receiver that asks IsDragging finds the drag
        // ended.
        dragging_ = false;
        Notify(WM_PROGRESS_RELEASED);
        unsetCursor();
    }
    QWidget::mouseReleaseEvent(event);
}
