/*
 * Paints a push button from prepared bitmaps, a colour table and a caption. The setters store
 * state and ask for a repaint, the event handlers keep mouseOver_ up to date, and paintEvent reads
 * it all to draw background, border, bitmap and caption in that order. Masking and greying are
 * done when bitmaps are set, so a paint only has to choose one. The hover bitmap is the base of
 * the set: it stands in for others that are absent, and without it no bitmap is drawn.
 */
#include "ButtonSTEX.h"
#include <QEnterEvent>
#include <QFontMetrics>
#include <QPainter>

namespace {
COLORREF ButtonFace() { return 0xF0F0F0; }
}

CButtonSTEX::CButtonSTEX(QWidget* parent) : QPushButton(parent)
{
    const COLORREF face = ButtonFace();
    // In the order of ColorIndex. A COLORREF has red in its lowest byte, so 0xEFDFCF is a light
    // blue: red 0xCF, green 0xDF, blue 0xEF.
    const COLORREF defaults[8] = {face, 0xEFDFCF, face, 0xFFFFFF, face, 0xFFFFFF, 0xEFDFCF, 0xFFFFFF};
    std::copy(std::begin(defaults), std::end(defaults), colors_);
    setMouseTracking(true);
}

int CButtonSTEX::SetColor(int index, COLORREF color)
{
    // A bad index changes no colour and causes no repaint.
    if (index < 0 || index > 7)
        return kBadIndex;
    colors_[index] = color;
    update();
    return kOk;
}

// Only exact matches of the key become transparent; a shade one step away stays. The comparison
// leaves alpha out, and the conversion to ARGB32 comes first because the loop reads each pixel as
// a 32-bit QRgb.
QImage CButtonSTEX::MakeMasked(const QImage& bitmap, COLORREF key)
{
    QImage masked = bitmap.convertToFormat(QImage::Format_ARGB32);
    const QRgb transparent = qRgb(GetRValue(key), GetGValue(key), GetBValue(key));
    for (int y = 0; y < masked.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(masked.scanLine(y));
        for (int x = 0; x < masked.width(); ++x) {
            if ((row[x] & 0xFFFFFF) == (transparent & 0xFFFFFF))
                row[x] = 0;
        }
    }
    return masked;
}

QImage CButtonSTEX::MakeGrey(const QImage& masked)
{
    // The copy shares its pixels with masked until scanLine is called, which detaches it, so the
    // source keeps its colours.
    QImage grey = masked;
    for (int y = 0; y < grey.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            // qRgb makes a pixel opaque, so without this the masked background would turn solid
            // black.
            if (qAlpha(row[x]) == 0)
                continue;
            // The weights add up to 1, so white stays white; pure red gives 0.299 * 255, cut to
            // 76.
            const int g = static_cast<int>(0.299 * qRed(row[x]) + 0.587 * qGreen(row[x]) + 0.114 * qBlue(row[x]));
            row[x] = qRgb(g, g, g);
        }
    }
    return grey;
}

int CButtonSTEX::SetBitmapFiles(const QString& hover, const QString& normal, const QString& pressed,
                                const QString& disabled)
{
    const auto load = [](const QString& path) { return path.isEmpty() ? QImage() : QImage(path); };
    // A file that does not load is left out like one not named: the others
    // stay (without the hover image the button has none at all).
    const QImage images[4] = {load(hover), load(normal), load(pressed), load(disabled)};
    return SetBitmaps(images[0], 0, images[1], 0, images[2], 0, images[3], 0);
}

int CButtonSTEX::SetBitmaps(const QImage& hover, COLORREF hoverKey, const QImage& normal, COLORREF normalKey,
                            const QImage& pressed, COLORREF pressedKey, const QImage& disabled,
                            COLORREF disabledKey)
{
    // The old set goes first, so bitmaps of two calls are never mixed, even when the new set has
    // fewer.
    for (auto& bitmap : bitmaps_)
        bitmap = QImage();
    greyCopy_ = QImage();
    if (hover.isNull()) {
        update();
        return kOk;
    }
    bitmaps_[kHoverBitmap] = MakeMasked(hover, hoverKey);
    autoGrey_ = disabled.isNull();
    // Made from the masked image, so the grey copy has the same transparent parts.
    if (autoGrey_)
        greyCopy_ = MakeGrey(bitmaps_[kHoverBitmap]);
    if (!normal.isNull())
        bitmaps_[kNormalBitmap] = MakeMasked(normal, normalKey);
    if (!pressed.isNull())
        bitmaps_[kPressedBitmap] = MakeMasked(pressed, pressedKey);
    if (!disabled.isNull())
        bitmaps_[kDisabledBitmap] = MakeMasked(disabled, disabledKey);
    update();
    return kOk;
}

void CButtonSTEX::SetButtonText(const QString& text, bool centreHorizontally, bool centreVertically,
                                int x, int y, int, int, COLORREF normalColor, COLORREF activeColor)
{
    captionFont_ = font();
    captionFont_.setPixelSize(12);
    // Null and empty differ here: an empty text that is not null gives an empty caption. The
    // window text has to be read before the next line clears it.
    caption_ = text.isNull() ? QPushButton::text() : text;
    setText(QString());
    const QFontMetrics metrics(captionFont_);
    const int cx = metrics.horizontalAdvance(caption_);
    const int cy = metrics.height();
    // Uses the size at the time of the call: a 40-pixel text on a 100-pixel button starts at 30. A
    // later resize does not update the rectangle.
    const int left = centreHorizontally ? (width() - cx) / 2 : x;
    const int top = centreVertically ? (height() - cy) / 2 : y;
    captionRect_ = QRect(left, top, cx, cy);
    colors_[kForeNormal] = normalColor;
    colors_[kForeActive] = activeColor;
    update();
}

void CButtonSTEX::SetSelected(bool selected)
{
    selected_ = selected;
    update();
}

// Whatever index comes back names a bitmap that is set, because each absent one falls back to the
// hover bitmap, checked first.
int CButtonSTEX::GetBitmapIndex() const
{
    if (bitmaps_[kHoverBitmap].isNull())
        return -1;
    int index;
    if (!isEnabled())
        index = bitmaps_[kDisabledBitmap].isNull() ? kHoverBitmap : kDisabledBitmap;
    else if (mouseOver_)
        index = IsPressed() && !bitmaps_[kPressedBitmap].isNull() ? kPressedBitmap : kHoverBitmap;
    else
        index = bitmaps_[kNormalBitmap].isNull() ? kHoverBitmap : kNormalBitmap;
    // Comes last so that selection wins over the hover, normal and disabled choices.
    if (selected_)
        index = bitmaps_[kPressedBitmap].isNull() ? kHoverBitmap : kPressedBitmap;
    return index;
}

// paintEvent asks this after the index is chosen, so a disabled button without its own disabled
// bitmap shows the grey copy even when selected.
bool CButtonSTEX::DrawsGreyCopy() const
{
    return !isEnabled() && autoGrey_ && !greyCopy_.isNull();
}

void CButtonSTEX::OnDrawBackground(QPainter& dc, const QRect& rect)
{
    COLORREF color = colors_[kBackNormal];
    // Hover or press comes before focus, so a focused button still lights up under the pointer.
    if (mouseOver_ || IsPressed())
        color = colors_[kBackActive];
    else if (hasFocus())
        color = colors_[kBackFocus];
    dc.fillRect(rect, ToQColor(color));
}

void CButtonSTEX::OnDrawBorder(QPainter& dc, const QRect& rect)
{
    if (!flat_ || !border_)
        return;
    const QColor light = palette().color(QPalette::Light);
    const QColor shadow = palette().color(QPalette::Mid);
    QColor topLeft, bottomRight;
    // Dark above and light below looks sunken; the reverse looks raised. A button at rest gets no
    // border.
    if (IsPressed()) {
        topLeft = shadow;
        bottomRight = light;
    } else if (mouseOver_) {
        topLeft = light;
        bottomRight = shadow;
    } else {
        return;
    }
    const QRect r = rect.adjusted(0, 0, -1, -1);
    dc.setPen(topLeft);
    dc.drawLine(r.topLeft(), r.topRight());
    dc.drawLine(r.topLeft(), r.bottomLeft());
    dc.setPen(bottomRight);
    dc.drawLine(r.bottomLeft(), r.bottomRight());
    dc.drawLine(r.topRight(), r.bottomRight());
}

// The base class's paintEvent is not called, so the style draws nothing of its own. The background
// fills the whole button and must come before the rest.
void CButtonSTEX::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    const QRect item = rect();
    OnDrawBackground(dc, item);
    OnDrawBorder(dc, item);

    const int index = GetBitmapIndex();
    if (index >= 0) {
        const QImage& bitmap = DrawsGreyCopy() ? greyCopy_ : bitmaps_[index];
        // Image left of the caption; with no window text it is centred.
        const bool hasTitle = !QPushButton::text().isEmpty();
        QPoint at((item.width() - bitmap.width()) / 2, (item.height() - bitmap.height()) / 2);
        if (hasTitle)
            at.setX(imageOrigin_.x());
        dc.drawImage(at, bitmap);
    }
    if (!caption_.isEmpty()) {
        dc.setFont(captionFont_);
        dc.setPen(ToQColor(mouseOver_ || IsPressed() ? colors_[kForeActive] : colors_[kForeNormal]));
        dc.drawText(item, Qt::AlignCenter | Qt::TextSingleLine, caption_);
    }
}

void CButtonSTEX::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    // Entering with the left button held does not start the hover, as when a drag from elsewhere
    // passes over.
    if (flat_ && !mouseOver_ && !(event->buttons() & Qt::LeftButton)) {
        mouseOver_ = true;
        update();
    }
}

void CButtonSTEX::EndHover()
{
    if (flat_ && mouseOver_) {
        mouseOver_ = false;
        update();
    }
}

void CButtonSTEX::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    EndHover();
}

void CButtonSTEX::focusOutEvent(QFocusEvent* event)
{
    QPushButton::focusOutEvent(event);
    // The hover ends even if the pointer is still on the button, and returns only when it enters
    // again.
    EndHover();
}

void CButtonSTEX::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    // GetBitmapIndex looks at the enabled state first, but background, border and caption colour
    // go by mouseOver_, so a button disabled under the pointer would stay lit without this.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        EndHover();
}
