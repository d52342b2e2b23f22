/*
 * Paints a slider's track and thumb from sets of three images: two end pieces of fixed length and
 * a middle piece that takes up the rest. The two setters load the sets, and the drawing methods
 * place them in the rectangle they are given. A part without its images is left unpainted.
 */
#include "WndSliderEx.h"

void CWndSliderEx::SetBackgroundImages(const QString& left, const QString& middle, const QString& right)
{
    bgLeft_.Load(left);
    bgMid_.Load(middle);
    bgRight_.Load(right);
}

void CWndSliderEx::SetThumbImages(const QString& left, const QString& middle, const QString& right)
{
    thumbLeft_.Load(left);
    thumbMid_.Load(middle);
    thumbRight_.Load(right);
}

namespace {
// Right and bottom are computed from the size because QRect::right() is one less: x 10 and width
// 20 give 30 here, not 29.
ViewRect ToViewRect(const QRect& r) { return MakeViewRect(r.x(), r.y(), r.x() + r.width(), r.y() + r.height()); }
}  // namespace

void CWndSliderEx::DrawBackground(QPainter& painter, const QRect& track, bool vertical)
{
    QPainter* dc = &painter;
    const ViewRect r = ToViewRect(track);
    if (!HasBackgroundImages())
        return;
    // A track from 0 to 200 is split into 0..5, 5..195 and 195..200. When vertical, the left image
    // becomes the top end and the right image the bottom end.
    if (!vertical) {
        bgLeft_.DrawToRect(dc, MakeViewRect(r.left, r.top, r.left + 5, r.bottom).ToQRect());
        bgRight_.DrawToRect(dc, MakeViewRect(r.right - 5, r.top, r.right, r.bottom).ToQRect());
        bgMid_.DrawToRect(dc, MakeViewRect(r.left + 5, r.top, r.right - 5, r.bottom).ToQRect());
    } else {
        bgLeft_.DrawToRect(dc, MakeViewRect(r.left, r.top, r.right, r.top + 5).ToQRect());
        bgRight_.DrawToRect(dc, MakeViewRect(r.left, r.bottom - 5, r.right, r.bottom).ToQRect());
        bgMid_.DrawToRect(dc, MakeViewRect(r.left, r.top + 5, r.right, r.bottom - 5).ToQRect());
    }
}

void CWndSliderEx::DrawThumb(QPainter& painter, const QRect& thumb, bool vertical)
{
    QPainter* dc = &painter;
    const ViewRect r = ToViewRect(thumb);
    if (!HasThumbImages())
        return;
    // The thumb's far end is 6 pixels long, not 5, and the middle piece must stop at the same
    // place.
    if (!vertical) {
        thumbLeft_.DrawToRect(dc, MakeViewRect(r.left, r.top, r.left + 5, r.bottom).ToQRect());
        thumbRight_.DrawToRect(dc, MakeViewRect(r.right - 6, r.top, r.right, r.bottom).ToQRect());
        thumbMid_.DrawToRect(dc, MakeViewRect(r.left + 5, r.top, r.right - 6, r.bottom).ToQRect());
    } else {   // never made; laid out like the track
        thumbLeft_.DrawToRect(dc, MakeViewRect(r.left, r.top, r.right, r.top + 5).ToQRect());
        thumbRight_.DrawToRect(dc, MakeViewRect(r.left, r.bottom - 6, r.right, r.bottom).ToQRect());
        thumbMid_.DrawToRect(dc, MakeViewRect(r.left, r.top + 5, r.right, r.bottom - 6).ToQRect());
    }
}
