// Fonts, drawing, text measuring and window placement of the shared
// interface functions.
#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QWidget>
#include <cmath>
#include "UITool.h"
#include "UIStyle.h"

namespace {

// Saves the painter on construction and restores it when the scope ends, so a drawing function can
// change pen, brush and hints and still leave the caller's as they were. It uses the pointer at
// once, so create it only after the null check.
class PainterState {
public:
    explicit PainterState(QPainter* dc) : dc_(dc) { dc_->save(); }
    ~PainterState() { dc_->restore(); }

private:
    QPainter* dc_;
};

QPen HairPen(COLORREF color)
{
    QPen pen(ToQColor(color));
    // Width 0 makes a cosmetic pen, one device pixel wide whatever the painter's scale.
    pen.setWidth(0);
    return pen;
}

// The round rectangle's outline as the window system draws it: the pen runs
// inside (l, t, r, b) along a rectangle one pixel smaller.
QPainterPath RoundRectPath(int l, int t, int r, int b, int cornerWidth, int cornerHeight)
{
    QPainterPath path;
    // The half pixel puts a 1-pixel pen on pixel centres: l = 0 and r = 100 give a line from 0.5
    // to 99.5 that covers exactly 0 to 100. Corner sizes are full ellipse diameters, so they are
    // halved to radii.
    path.addRoundedRect(QRectF(l + 0.5, t + 0.5, r - l - 1, b - t - 1), cornerWidth / 2.0, cornerHeight / 2.0);
    return path;
}

}  // namespace

QFont CreateUIFont(int pixelSize, int weight)
{
    QFont font = QApplication::font();
    font.setPixelSize(std::max(1, pixelSize));
    // Qt accepts weights from 1 to 1000 and pixel sizes above 0, so both are forced into range.
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
    return font;
}

QFont CreateNamedFont(int height, const QString& face, int weight)
{
    if (face.isEmpty())
        return QFont();
    QFont font;
    // The face is cut to 31 characters; the other two families are fallbacks for when it is absent
    // or lacks a character.
    font.setFamilies({face.left(31), QStringLiteral("DejaVu Serif"), QStringLiteral("WenQuanYi Zen Hei")});
    // The sign is dropped, so -12 and 12 both give a 12-pixel font, and 0 becomes 1.
    font.setPixelSize(std::max(1, std::abs(height)));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
    return font;
}

void FillSolidRect(QPainter* dc, const QRect& rect, COLORREF color)
{
    if (dc && !rect.isEmpty())
        dc->fillRect(rect, ToQColor(color));
}

void DrawFrameRect(QPainter* dc, int l, int t, int r, int b, COLORREF color)
{
    if (!dc || r <= l || b <= t)
        return;
    PainterState state(dc);
    dc->setRenderHint(QPainter::Antialiasing, false);
    dc->setPen(HairPen(color));
    dc->setBrush(Qt::NoBrush);
    // An outline covers one pixel more than the size passed to drawRect: l = 0 and r = 10 pass 9
    // and paint columns 0 to 9, which keeps r and b outside.
    dc->drawRect(l, t, r - l - 1, b - t - 1);
}

void FillRoundRect(QPainter* dc, int l, int t, int r, int b, int cornerWidth, int cornerHeight, COLORREF color)
{
    if (!dc || r <= l || b <= t)
        return;
    PainterState state(dc);
    dc->setRenderHint(QPainter::Antialiasing, true);
    // Only the brush is set; the pen stays the caller's and draws the outline.
    dc->setBrush(ToQColor(color));
    dc->drawPath(RoundRectPath(l, t, r, b, cornerWidth, cornerHeight));
}

void DrawRoundRect(QPainter* dc, int l, int t, int r, int b, int cornerWidth, int cornerHeight, COLORREF color)
{
    if (!dc || r <= l || b <= t)
        return;
    PainterState state(dc);
    dc->setRenderHint(QPainter::Antialiasing, true);
    dc->setPen(QPen(ToQColor(color), 1));
    dc->setBrush(Qt::NoBrush);
    dc->drawPath(RoundRectPath(l, t, r, b, cornerWidth, cornerHeight));
}

void FillCorners(QPainter* dc, int l, int t, int r, int b, COLORREF color,
                 bool topLeft, bool topRight, bool bottomLeft, bool bottomRight)
{
    if (!dc)
        return;
    const QColor c = ToQColor(color);
    if (topLeft) {
        // Each corner is a flat and an upright strip that share the corner pixel, five pixels in
        // all. As r and b are exclusive, r = 20 puts the right-hand strip on columns 17 to 19.
        // fillRect uses neither pen nor brush, so no state is saved.
        dc->fillRect(RectLTRB(l, t, l + 3, t + 1), c);
        dc->fillRect(RectLTRB(l, t, l + 1, t + 3), c);
    }
    if (topRight) {
        dc->fillRect(RectLTRB(r - 3, t, r, t + 1), c);
        dc->fillRect(RectLTRB(r - 1, t, r, t + 3), c);
    }
    if (bottomLeft) {
        dc->fillRect(RectLTRB(l, b - 1, l + 3, b), c);
        dc->fillRect(RectLTRB(l, b - 3, l + 1, b), c);
    }
    if (bottomRight) {
        dc->fillRect(RectLTRB(r - 3, b - 1, r, b), c);
        dc->fillRect(RectLTRB(r - 1, b - 3, r, b), c);
    }
}

void DrawArc(QPainter* dc, COLORREF color, int x, int y, int radius, float startAngle, float sweepAngle,
             QPoint* currentPosition)
{
    if (!dc || radius < 0)
        return;
    PainterState state(dc);
    dc->setRenderHint(QPainter::Antialiasing, true);
    dc->setPen(QPen(ToQColor(color), 1));
    dc->setBrush(Qt::NoBrush);
    const double pi = 3.14159265358979323846;
    const double a0 = startAngle * pi / 180.0, a1 = (startAngle + sweepAngle) * pi / 180.0;
    // Screen y grows downwards, so counter-clockwise angles subtract.
    const QPointF start(x + radius * std::cos(a0), y - radius * std::sin(a0));
    const QPointF end(x + radius * std::cos(a1), y - radius * std::sin(a1));
    if (currentPosition)
        dc->drawLine(QPointF(*currentPosition), start);
    QPainterPath path(start);
    // arcTo takes degrees counter-clockwise from 3 o'clock as well, so the angles pass unchanged.
    // The path already begins at the arc's start, so arcTo adds no joining line.
    path.arcTo(QRectF(x - radius, y - radius, 2.0 * radius, 2.0 * radius), startAngle, sweepAngle);
    dc->drawPath(path);
    if (currentPosition)
        *currentPosition = end.toPoint();
}

QImage LoadBitmapFile(const QString& path)
{
    if (path.isEmpty())
        return QImage();
    return QImage(path);
}

BitmapInfo GetBitmapInfo(const QImage& bitmap)
{
    return BitmapInfo{bitmap.width(), bitmap.height()};
}

void DrawBitmapFile(QPainter* dc, const QString& path, const QRect& rect)
{
    if (!dc)
        return;
    const QImage bitmap = LoadBitmapFile(path);
    if (bitmap.isNull())
        return;
    PainterState state(dc);
    dc->setRenderHint(QPainter::SmoothPixmapTransform, true);
    dc->drawImage(rect, bitmap);
}

int GetTextWidth(QPainter* dc, const QString& text, int length, int* height)
{
    // These tests come before height is written, so a caller that needs it for an empty text must
    // set it beforehand.
    if (!dc || text.isEmpty() || length <= 0)
        return 0;
    const QFontMetrics metrics = dc->fontMetrics();
    if (height)
        *height = metrics.height();
    // left() returns the whole text when length exceeds it, so a length that is too large does no
    // harm.
    return metrics.horizontalAdvance(text.left(length));
}

int GetStringWidth(QPainter* dc, const QString& text, int* height)
{
    return GetTextWidth(dc, text, static_cast<int>(text.size()), height);
}

int GetTextWidthForSize(QPainter* dc, int pixelSize, const QString& text, int length, int* height)
{
    if (!dc || text.isEmpty() || length <= 0)
        return 0;
    // The metrics come from the font made here and not from the painter, which is only checked for
    // null and keeps its own font.
    const QFontMetrics metrics(CreateUIFont(pixelSize, 400));
    if (height)
        *height = metrics.height();
    return metrics.horizontalAdvance(text.left(length));
}

int GetStringWidth(const QWidget* widget, const QString& text, int* height)
{
    if (!widget || text.isEmpty())
        return 0;
    const QFontMetrics metrics(widget->font());
    if (height)
        *height = metrics.height();
    return metrics.horizontalAdvance(text);
}

QString PlainToolTip(const QString& text)
{
    // A text the tooltip would not take for markup is left as it is.
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

void SetRoundRectRegion(QWidget* window, int l, int t, int r, int b, int cornerWidth, int cornerHeight)
{
    if (!window)
        return;
    window->setMask(MakeRoundRectRegion(l, t, r, b, cornerWidth, cornerHeight));
    window->update();
}

void SetWindowRoundRegion(QWidget* window, int cornerWidth, int cornerHeight)
{
    if (!window)
        return;
    // The mask is made for the present size and does not follow the window, so call this again
    // after a resize.
    SetRoundRectRegion(window, 0, 0, window->width(), window->height(), cornerWidth, cornerHeight);
}

void FitWindowToAspect(QWidget* window, int l, int t, int r, int b, int mode)
{
    if (!window || l >= r || t >= b)
        return;
    if (mode == 1) {
        window->setGeometry(l, t, r - l, b - t);
        return;
    }
    const double boxWidth = r - l, boxHeight = b - t;
    const double boxRatio = boxHeight / boxWidth;
    // Ratios are height over width: 9 / 16 = 0.5625 and 3 / 4 = 0.75. Any other mode takes the
    // box's own ratio and so fills it.
    const double ratio = mode == 3 ? 0.75 : mode == 2 ? 0.5625 : boxRatio;
    double width, height;
    // A box taller than the ratio is limited by its width: 400 x 400 in mode 2 gives 400 x 225.
    // Otherwise the height limits: 800 x 300 in mode 3 gives 400 x 300, moved 200 to the right.
    if (boxRatio > ratio) {
        width = boxWidth;
        height = boxWidth * ratio;
    } else {
        height = boxHeight;
        width = boxHeight / ratio;
    }
    window->setGeometry(static_cast<int>(l + (boxWidth - width) / 2), static_cast<int>(t + (boxHeight - height) / 2),
                        static_cast<int>(width), static_cast<int>(height));
}

int FindSortedInt(const int* values, int count, int key)
{
    if (!values)
        return -1;
    // Both ends are inclusive, so a count of 0 gives high = -1 and the loop never runs. With equal
    // values the index found need not be the first of them.
    int low = 0, high = count - 1;
    while (low <= high) {
        // Written this way because low + high could overflow an int.
        const int middle = low + (high - low) / 2;
        if (values[middle] == key)
            return middle;
        if (values[middle] < key)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return -1;
}

int ValueToX(const QRect& rect, double value, double minimum, double maximum)
{
    if (maximum <= minimum || rect.isEmpty())
        return 0;
    // With left 10, width 200 and a range of 0 to 100, one pixel stands for 0.5, so the value 25
    // lands on 10 + 50 = 60. Values outside the range are not clamped: 150 gives 310, beyond the
    // rectangle.
    return static_cast<int>(rect.left() + (value - minimum) / ((maximum - minimum) / rect.width()));
}
