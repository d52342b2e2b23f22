// Draws the skin: every image named in images.txt, at its size and by its
// recipe, into <out>/Theme/, and copies the theme's INI files beside them.
// Usage: tramvue_themegen <source folder> <program folder>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRegularExpression>
#include <QTextStream>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include "GifWriter.h"
#include "ThemeGlyphs.h"
#include "ThemePalette.h"

using namespace palette;

namespace {

// One line of images.txt, split at white space: target path below Theme/, width, height, recipe
// name, then the recipe's own arguments. The arguments are positional, so a later one can be given
// only when those before it are there too.
struct ImageSpec {
    QString path;
    int width = 0, height = 0;
    QString recipe;
    QStringList args;
};

// Linear blend per channel: t = 0 gives a, t = 1 gives b. It does not clamp t, so callers keep it
// within 0..1, and the result is opaque whatever alpha a and b have.
QColor Mix(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}

// The colour of a vertical gradient of `total` pixels at row y.
QColor GradientAt(const QColor& top, const QColor& bottom, double y, double total)
{
    // Rows run from 0 to total - 1, so the last row gets exactly the bottom colour: row 33 of 70
    // is 33 / 69, about 0.48 of the way. The max keeps a total of 1 from dividing by zero.
    return Mix(top, bottom, std::clamp(y / std::max(1.0, total - 1), 0.0, 1.0));
}

// Fills the image with the part of a window's gradient it sits on.
void FillGradientSection(QPainter& p, const QSize& size, const QColor& top, const QColor& bottom,
                         double offsetY, double total)
{
    // Since the window's gradient is linear, blending between the colours of the first and last
    // covered rows reproduces its section. A 30-pixel image at offset 33 of 70 runs from row 33 to
    // row 62, so it blends into the bar when placed there.
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, GradientAt(top, bottom, offsetY, total));
    g.setColorAt(1, GradientAt(top, bottom, offsetY + size.height() - 1, total));
    p.fillRect(QRect(QPoint(0, 0), size), g);
}

QColor NamedColor(const QString& name)
{
    // The names that images.txt may use for a background. An unknown name is not reported as an
    // error; it falls back to white.
    static const std::map<QString, QColor> colors = {
        {"white", kWhite}, {"panel", kPanel}, {"black", QColor(0, 0, 0)}, {"slate50", kSlate50},
        {"navy", kNavy800}, {"slate", kSlate600},
    };
    auto it = colors.find(name);
    return it == colors.end() ? kWhite : it->second;
}

// A rounded button face. Styles: light, hover, disabled, accent, pale, slate.
void DrawChip(QPainter& p, const QRectF& r, const QString& style, double radius)
{
    // Styles are matched in turn, and a name that matches none of them gets the slate colours. The
    // painter's pen, brush and antialiasing stay changed afterwards, so callers set their own
    // before they draw more.
    QColor top, bottom, border;
    if (style == "light") { top = kWhite; bottom = QColor(0xE6, 0xEB, 0xF0); border = kSlate200; }
    else if (style == "hover") { top = QColor(0xEE, 0xF6, 0xFE); bottom = kAccentPale; border = kAccent; }
    else if (style == "pale") { top = QColor(0xE9, 0xF3, 0xFD); bottom = QColor(0xC9, 0xE1, 0xF8); border = kAccent; }
    else if (style == "disabled") { top = QColor(0xF2, 0xF2, 0xF2); bottom = QColor(0xE8, 0xE8, 0xE8); border = QColor(0xCC, 0xCC, 0xCC); }
    else if (style == "accent") { top = kAccentLight; bottom = kAccentDark; border = QColor(0x1A, 0x5E, 0x9E); }
    else if (style == "accentsoft") { top = QColor(0x9C, 0xCD, 0xF6); bottom = QColor(0x6D, 0xB2, 0xEE); border = kAccent; }
    else { top = kSlate500; bottom = kSlate700; border = kNavy800; }
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(border, 1));
    p.setBrush(g);
    // A one-pixel pen is centred on the path. Moving the edge in by half a pixel puts the border
    // on whole pixels and keeps it inside r.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    // A one-pixel highlight under the top edge gives the face some depth.
    if (style != "disabled") {
        // Dark faces take a weaker highlight (alpha 70) than light ones (160), where a faint white
        // would hardly show.
        p.setPen(QPen(QColor(255, 255, 255, style == "accent" || style == "slate" ? 70 : 160), 1));
        p.drawLine(QPointF(r.left() + radius, r.top() + 1.5), QPointF(r.right() - radius, r.top() + 1.5));
    }
}

// The fill is needed because a new QImage holds uninitialised pixels. A width or height of 0,
// which is also what a non-numeric field parses to, gives a null image; Save then fails on it and
// main reports the line.
QImage NewImage(const ImageSpec& s, bool alpha)
{
    QImage image(s.width, s.height, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    image.fill(alpha ? QColor(0, 0, 0, 0) : kWhite);
    return image;
}

// Returns the default when the line has too few arguments, which is how recipes make their
// trailing arguments optional.
QString Arg(const ImageSpec& s, int i, const QString& def = {})
{
    return i < s.args.size() ? s.args[i] : def;
}

// Control bar: 70 pixels high; its buttons sit at rows 33..63, the sound button at 15..29.
constexpr double kCtrlBarHeight = 70;

// Arguments: glyph, state, and the button's top row in the bar (33 when omitted). The row selects
// the part of the bar's gradient painted behind the button; the image is opaque, so a wrong row
// shows as a visible patch.
QImage BarButton(const ImageSpec& s)
{
    QImage image = NewImage(s, false);
    QPainter p(&image);
    const double barY = Arg(s, 2, "33").toDouble();
    FillGradientSection(p, image.size(), kCtrlBarTop, kCtrlBarBottom, barY, kCtrlBarHeight);
    const bool active = Arg(s, 1) == "active";
    const QRectF face = QRectF(0, 0, s.width, s.height).adjusted(1, 1, -1, -1);
    if (active)
        DrawChip(p, face, "accent", 5);
    // Small buttons give more of their area to the glyph. At 30 x 30 the inset is 9 and the glyph
    // 12 pixels wide; at 16 x 16 the inset is 2.56 and the glyph about 10.9.
    const double inset = s.width >= 24 ? s.width * 0.3 : s.width * 0.16;
    const QRectF glyph = QRectF(0, 0, s.width, s.height).adjusted(inset, inset, -inset, -inset);
    DrawGlyph(p, Arg(s, 0), glyph, active ? kWhite : kSlate700);
    return image;
}

// Draws the bar's full-height background, with a light double line on top and a darker one at the
// bottom. The argument "left" or "right" adds that end's side edge; with anything else the piece
// has none and can sit between the two.
QImage BarBackground(const ImageSpec& s)
{
    QImage image = NewImage(s, false);
    QPainter p(&image);
    FillGradientSection(p, image.size(), kCtrlBarTop, kCtrlBarBottom, 0, kCtrlBarHeight);
    p.setPen(kSlate200);
    p.drawLine(0, 0, s.width, 0);
    p.setPen(kWhite);
    p.drawLine(0, 1, s.width, 1);
    p.setPen(kSlate300);
    p.drawLine(0, s.height - 1, s.width, s.height - 1);
    const QString part = Arg(s, 0);
    if (part == "left") {
        p.setPen(kSlate300);
        p.drawLine(0, 0, 0, s.height);
        p.setPen(kWhite);
        // Runs from row 1 to height - 2, so the white inner line leaves the top and bottom edge
        // lines intact.
        p.drawLine(1, 1, 1, s.height - 2);
    } else if (part == "right") {
        p.setPen(kSlate300);
        p.drawLine(s.width - 1, 0, s.width - 1, s.height);
    }
    return image;
}

// An engraved groove: a dark column next to a light one, both fading to transparent at the ends so
// that the bar's gradient shows through. The image must be at least 2 pixels wide for the dark
// column at x - 1 to fall inside it.
QImage Separator(const ImageSpec& s)
{
    QImage image = NewImage(s, false);
    QPainter p(&image);
    FillGradientSection(p, image.size(), kCtrlBarTop, kCtrlBarBottom, 28, kCtrlBarHeight);
    const int x = s.width / 2;
    QLinearGradient fade(0, 0, 0, s.height);
    fade.setColorAt(0, QColor(0x8F, 0xA3, 0xB8, 0));
    fade.setColorAt(0.5, kSlate300);
    fade.setColorAt(1, QColor(0x8F, 0xA3, 0xB8, 0));
    p.fillRect(QRect(x - 1, 0, 1, s.height), fade);
    QLinearGradient glow(0, 0, 0, s.height);
    glow.setColorAt(0, QColor(255, 255, 255, 0));
    glow.setColorAt(0.5, kWhite);
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(QRect(x, 0, 1, s.height), glow);
    return image;
}

// Arguments: "fill" for the accent-coloured version, anything else for the empty groove, then the
// top row in the bar (18 when omitted). Both versions share one outline, so they line up when one
// is laid over the other at the same size.
QImage Track(const ImageSpec& s)
{
    QImage image = NewImage(s, false);
    QPainter p(&image);
    const double barY = Arg(s, 1, "18").toDouble();
    FillGradientSection(p, image.size(), kCtrlBarTop, kCtrlBarBottom, barY, kCtrlBarHeight);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF r(0.5, 0.5, s.width - 1, s.height - 1);
    // Half the outline's height makes the ends semicircles: an image 9 pixels high has an outline
    // 8 high and a radius of 4.
    const double radius = (s.height - 1) / 2.0;
    if (Arg(s, 0) == "fill") {
        QLinearGradient g(0, 0, 0, s.height);
        g.setColorAt(0, kAccentLight);
        g.setColorAt(1, kAccentDark);
        p.setPen(QPen(QColor(0x1A, 0x5E, 0x9E), 1));
        p.setBrush(g);
    } else {
        QLinearGradient g(0, 0, 0, s.height);
        g.setColorAt(0, kSlate300);
        g.setColorAt(1, kSlate100);
        p.setPen(QPen(kSlate400, 1));
        p.setBrush(g);
    }
    p.drawRoundedRect(r, radius, radius);
    return image;
}

// The row in the bar is the first argument here, not the second as in Track. Both default to 18,
// and the bar gradient fills the corners around the round knob.
QImage Thumb(const ImageSpec& s)
{
    QImage image = NewImage(s, false);
    QPainter p(&image);
    const double barY = Arg(s, 0, "18").toDouble();
    FillGradientSection(p, image.size(), kCtrlBarTop, kCtrlBarBottom, barY, kCtrlBarHeight);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The gradient's centre lies up and left of the middle, which makes the knob look lit from
    // that side.
    QRadialGradient g(QPointF(s.width * 0.4, s.height * 0.35), s.width * 0.7);
    g.setColorAt(0, kWhite);
    g.setColorAt(1, kSlate100);
    p.setPen(QPen(kAccentDark, 1.2));
    p.setBrush(g);
    // The inset of 0.6 is half the pen width of 1.2, so the whole outline stays inside the image.
    p.drawEllipse(QRectF(0.6, 0.6, s.width - 1.2, s.height - 1.2));
    return image;
}

// Top bar: a gradient of 230 to 183 grey over 60 pixels.
constexpr double kTopBarHeight = 60;

// Arguments: glyph, state. The tab's background is cut from row 16 of the 60-pixel top bar, so the
// tab has to be placed at that row to blend in.
QImage TopTab(const ImageSpec& s)
{
    QImage image = NewImage(s, false);
    QPainter p(&image);
    FillGradientSection(p, image.size(), kTopBarTop, kTopBarBottom, 16, kTopBarHeight);
    p.setRenderHint(QPainter::Antialiasing, true);
    const bool active = Arg(s, 1) == "active";
    QPainterPath tab;
    const double r = 7;
    // The path is left open at the bottom: the brush still fills it as if closed, but no outline
    // is drawn there, so the tab runs into whatever lies below it.
    tab.moveTo(0.5, s.height);
    tab.lineTo(0.5, r);
    tab.quadTo(0.5, 0.5, r, 0.5);
    tab.lineTo(s.width - r, 0.5);
    tab.quadTo(s.width - 0.5, 0.5, s.width - 0.5, r);
    tab.lineTo(s.width - 0.5, s.height);
    QLinearGradient g(0, 0, 0, s.height);
    if (active) {
        g.setColorAt(0, kWhite);
        g.setColorAt(1, kSlate50);
        p.setPen(QPen(kSlate300, 1));
    } else {
        // Translucent white lets the bar's gradient show through an inactive tab; the active one
        // is opaque.
        g.setColorAt(0, QColor(255, 255, 255, 90));
        g.setColorAt(1, QColor(255, 255, 255, 20));
        p.setPen(QPen(QColor(0x8F, 0xA3, 0xB8, 120), 1));
    }
    p.setBrush(g);
    p.drawPath(tab);
    if (active) {
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        p.drawRoundedRect(QRectF(4, 0.5, s.width - 8, 3), 1.5, 1.5);
    }
    // A 22-pixel icon, centred in height and then lowered by one pixel: in a tab 44 high it starts
    // at row 12.
    const QRectF icon(14, (s.height - 22) / 2.0 + 1, 22, 22);
    DrawGlyph(p, Arg(s, 0), icon, active ? kAccent : kSlate500);
    return image;
}

// Arguments: glyph, state. These small buttons sit at row 5 of the top bar and get a filled plate
// only in the "over" state; the plate is red for "close" and slate for other glyphs.
QImage TopTag(const ImageSpec& s)
{
    QImage image = NewImage(s, false);
    QPainter p(&image);
    FillGradientSection(p, image.size(), kTopBarTop, kTopBarBottom, 5, kTopBarHeight);
    const bool over = Arg(s, 1) == "over";
    const QString glyph = Arg(s, 0);
    if (over) {
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(glyph == "close" ? kRed : kSlate600);
        p.drawRoundedRect(QRectF(0, 0, s.width, s.height), 3, 3);
    }
    DrawGlyph(p, glyph, QRectF(0, 0, s.width, s.height).adjusted(2.5, 2.5, -2.5, -2.5), over ? kWhite : kSlate700);
    return image;
}

// The popup caption bar's close button: 4 pixels down a 30-pixel caption gradient.
QImage CaptionClose(const ImageSpec& s)
{
    QImage image = NewImage(s, false);
    QPainter p(&image);
    FillGradientSection(p, image.size(), kCaptionTop, kCaptionBottom, 4, 30);
    // The glyph is fixed, so the state is argument 0 here, while TopTag has it at 1.
    const bool over = Arg(s, 0) == "over";
    if (over) {
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        p.drawRoundedRect(QRectF(0, 0, s.width, s.height), 4, 4);
    }
    DrawGlyph(p, "close", QRectF(0, 0, s.width, s.height).adjusted(4, 4, -4, -4), over ? kWhite : kSlate600);
    return image;
}

// A button face on a plain background: chip <style> <background> [glyph].
QImage Chip(const ImageSpec& s)
{
    QImage image = NewImage(s, false);
    QPainter p(&image);
    // The background is painted first because it shows in the corners that the rounded face leaves
    // uncovered.
    p.fillRect(image.rect(), NamedColor(Arg(s, 1, "white")));
    // The radius shrinks with low buttons so that the corners stay in proportion: 4 at a height of
    // 16, and 5 from a height of 20 up.
    DrawChip(p, QRectF(0, 0, s.width, s.height), Arg(s, 0), std::min(5.0, s.height / 4.0));
    const QString glyph = Arg(s, 2);
    if (!glyph.isEmpty()) {
        const QString style = Arg(s, 0);
        const QColor color = style == "accent" || style == "slate" ? kWhite : kSlate600;
        // The glyph is a square half as large as the shorter side, centred: on a 60 x 24 button it
        // is 12 pixels wide at (24, 6).
        const double side = std::min(s.width, s.height) * 0.5;
        DrawGlyph(p, glyph, QRectF((s.width - side) / 2, (s.height - side) / 2, side, side), color);
    }
    return image;
}

QImage VideoBackground(const ImageSpec& s)
{
    QImage image = NewImage(s, false);
    QPainter p(&image);
    // The light centre lies slightly above the middle. The radius follows the longer side, so the
    // darkening spans wide and tall images alike.
    QRadialGradient g(QPointF(s.width / 2.0, s.height * 0.45), std::max(s.width, s.height) * 0.75);
    g.setColorAt(0, kSlate700);
    g.setColorAt(1, kNavy900);
    p.fillRect(image.rect(), g);
    // A faint grid, as on an operations screen.
    p.setPen(QColor(255, 255, 255, 10));
    // Sixteen columns across, but no closer than 8 pixels: 640 wide gives a step of 40. The same
    // step is used downwards, which keeps the cells square. Starting at step instead of 0 leaves
    // the top and left edges free of lines.
    const int step = std::max(8, s.width / 16);
    for (int x = step; x < s.width; x += step)
        p.drawLine(x, 0, x, s.height);
    for (int y = step; y < s.height; y += step)
        p.drawLine(0, y, s.width, y);
    const double side = std::min(s.width, s.height) * 0.22;
    DrawGlyph(p, "camera", QRectF((s.width - side) / 2, (s.height - side) / 2, side, side), QColor(0x8F, 0xA3, 0xB8, 110));
    return image;
}

// Draws the mark into any box. Its coordinates are fractions of the box, so Logo and
// LoginBackground can share it at different sizes; pen widths scale too but stop at 1 pixel. The
// save and restore keep the caller's pen, brush and hints as they were.
void DrawLogoMark(QPainter& p, const QRectF& box)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const double w = box.width(), h = box.height();
    QPainterPath shield;
    // The outline goes from the top centre to the right shoulder at 20% of the height, curves to
    // the bottom point, then mirrors back up the left side. The two curves' control points must
    // stay symmetric about the centre.
    shield.moveTo(box.center().x(), box.top());
    shield.lineTo(box.right(), box.top() + h * 0.2);
    shield.cubicTo(box.right(), box.top() + h * 0.65, box.center().x() + w * 0.2, box.bottom() - h * 0.08,
                   box.center().x(), box.bottom());
    shield.cubicTo(box.center().x() - w * 0.2, box.bottom() - h * 0.08, box.left(), box.top() + h * 0.65,
                   box.left(), box.top() + h * 0.2);
    shield.closeSubpath();
    QLinearGradient g(box.topLeft(), box.bottomRight());
    g.setColorAt(0, kSlate600);
    g.setColorAt(1, kNavy900);
    p.setPen(QPen(kAccent, std::max(1.0, w / 22)));
    p.setBrush(g);
    p.drawPath(shield);
    // A road running into the distance, with a lens at its end.
    QPainterPath road;
    road.moveTo(box.left() + w * 0.3, box.bottom() - h * 0.18);
    road.lineTo(box.center().x() - w * 0.04, box.top() + h * 0.42);
    road.lineTo(box.center().x() + w * 0.04, box.top() + h * 0.42);
    road.lineTo(box.right() - w * 0.3, box.bottom() - h * 0.18);
    road.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kAccentLight);
    p.drawPath(road);
    p.setPen(QPen(kNavy900, std::max(1.0, w / 30), Qt::DashLine));
    p.drawLine(QPointF(box.center().x(), box.bottom() - h * 0.2), QPointF(box.center().x(), box.top() + h * 0.45));
    p.setPen(QPen(kWhite, std::max(1.0, w / 26)));
    p.setBrush(kAccent);
    // Drawn last so that the lens covers the far end of the road and of its dashed centre line.
    p.drawEllipse(QPointF(box.center().x(), box.top() + h * 0.3), w * 0.11, w * 0.11);
    p.restore();
}

QImage Logo(const ImageSpec& s)
{
    QImage image = NewImage(s, true);
    QPainter p(&image);
    // The one-pixel margin makes room for the half of the outline that falls outside the box.
    DrawLogoMark(p, QRectF(1, 1, s.width - 2, s.height - 2));
    return image;
}

// The banner is a fixed 96 pixels high and the mark has a fixed place and size, while the route's
// points scale with the width. The image has an alpha channel, but the first fill covers it with
// an opaque colour.
QImage LoginBackground(const ImageSpec& s)
{
    QImage image = NewImage(s, true);
    QPainter p(&image);
    p.fillRect(image.rect(), kSlate50);
    const int band = 96;
    QLinearGradient g(0, 0, s.width, band);
    g.setColorAt(0, kNavy900);
    g.setColorAt(1, kSlate600);
    p.fillRect(QRect(0, 0, s.width, band), g);
    // Route lines and way points over a faint map grid.
    p.setPen(QColor(255, 255, 255, 14));
    for (int x = 0; x < s.width; x += 24)
        p.drawLine(x, 0, x, band);
    for (int y = 0; y < band; y += 24)
        p.drawLine(0, y, s.width, y);
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath route;
    route.moveTo(s.width * 0.35, band * 0.85);
    route.cubicTo(s.width * 0.5, band * 0.2, s.width * 0.62, band * 1.0, s.width * 0.78, band * 0.35);
    route.lineTo(s.width * 0.95, band * 0.25);
    p.setPen(QPen(QColor(0x5A, 0xB0, 0xF5, 150), 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(route);
    // pointAtPercent measures along the path's length, so the points lie at the start, 45% of the
    // way and the end, and they follow the route if its shape changes. The end point is amber.
    for (double t : {0.0, 0.45, 1.0}) {
        const QPointF at = route.pointAtPercent(t);
        p.setPen(QPen(kWhite, 1.5));
        p.setBrush(t == 1.0 ? kAmber : kAccent);
        p.drawEllipse(at, 4, 4);
    }
    DrawLogoMark(p, QRectF(22, 18, 52, 60));
    p.fillRect(QRect(0, band, s.width, 2), kAccent);
    p.setPen(kSlate200);
    // The brush must be cleared here: the way points leave it amber, DrawLogoMark restores it to
    // that, and the frame would otherwise fill the whole image.
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, s.width - 1, s.height - 1));
    return image;
}

// Message icons: info, warning, error, question; "bg" names the background.
QImage MessageIcon(const ImageSpec& s)
{
    // With "none" the image keeps a transparent background, which survives only in a format with
    // alpha; Save drops it for jpg and bmp targets.
    const QString bg = Arg(s, 1, "white");
    QImage image = NewImage(s, bg == "none");
    QPainter p(&image);
    if (bg != "none")
        p.fillRect(image.rect(), NamedColor(bg));
    p.setRenderHint(QPainter::Antialiasing, true);
    const QString kind = Arg(s, 0);
    const QRectF box = QRectF(0, 0, s.width, s.height).adjusted(1, 1, -1, -1);
    // These defaults draw the info icon, which is also what an unknown kind gets.
    QString mark = "i";
    QColor color = kAccent;
    if (kind == "warning") {
        QPainterPath t;
        t.moveTo(box.center().x(), box.top() + 1);
        t.lineTo(box.right(), box.bottom() - 1);
        t.lineTo(box.left(), box.bottom() - 1);
        t.closeSubpath();
        p.setPen(QPen(QColor(0xC9, 0x82, 0x0A), 1));
        p.setBrush(kAmber);
        p.drawPath(t);
        mark = "!";
    } else {
        // The error cross is drawn as a glyph further down rather than as text, so its mark stays
        // empty.
        if (kind == "error") { color = kRed; mark = QString(); }
        if (kind == "question") { color = kSlate500; mark = "?"; }
        QLinearGradient g(box.topLeft(), box.bottomLeft());
        g.setColorAt(0, color.lighter(120));
        g.setColorAt(1, color.darker(115));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(box);
    }
    if (kind == "error") {
        DrawGlyph(p, "close", box.adjusted(box.width() * 0.18, box.height() * 0.18, -box.width() * 0.18, -box.height() * 0.18), kWhite);
    } else {
        QFont font;
        font.setFamilies({"DejaVu Sans", "Sans"});
        font.setBold(true);
        // The mark's size follows the image: 32 pixels high gives a 19-pixel font. Its exact shape
        // depends on which of the listed fonts the machine has.
        font.setPixelSize(static_cast<int>(s.height * 0.62));
        p.setFont(font);
        p.setPen(kind == "warning" ? kNavy800 : kWhite);
        // A triangle is widest near its base, so the exclamation mark is lowered. Moving the top
        // edge by 16% shifts the centred text by half of that: 2.4 pixels in a box 30 high.
        p.drawText(box.adjusted(0, kind == "warning" ? box.height() * 0.16 : 0, 0, 0), Qt::AlignCenter, mark);
    }
    return image;
}

// Three-piece selection bar of the tree: left, mid, right.
QImage SelectionPiece(const ImageSpec& s)
{
    QImage image = NewImage(s, false);
    QPainter p(&image);
    p.fillRect(image.rect(), kWhite);
    const QString part = Arg(s, 0);
    // Each piece draws a rectangle that runs past the image on its open sides, where the image
    // edge cuts it off. The overhang of 8 exceeds the corner radius of 3, so neither the rounding
    // nor the end border shows at a joint.
    const double extend = 8;
    QRectF r(0.5, 0.5, s.width - 1, s.height - 1);
    // setRight and setLeft move one edge and keep the opposite one, so the closed end stays at its
    // half-pixel inset.
    if (part == "left") r.setRight(s.width + extend);
    else if (part == "right") r.setLeft(-extend);
    else r.adjust(-extend, 0, extend, 0);
    QLinearGradient g(0, 0, 0, s.height);
    g.setColorAt(0, QColor(0xEA, 0xF3, 0xFD));
    g.setColorAt(1, kAccentPale);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(kAccentLight, 1));
    p.setBrush(g);
    p.drawRoundedRect(r, 3, 3);
    if (part == "left") {
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        p.drawRoundedRect(QRectF(0, 3, 3, s.height - 6), 1.5, 1.5);
    }
    return image;
}

// The box is white, with transparency outside its rounded corners. Any argument other than "open"
// draws the closed state.
QImage Expander(const ImageSpec& s)
{
    QImage image = NewImage(s, true);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF box(0.5, 0.5, s.width - 1, s.height - 1);
    p.setPen(QPen(kSlate400, 1));
    p.setBrush(kWhite);
    p.drawRoundedRect(box, 2.5, 2.5);
    DrawGlyph(p, Arg(s, 0) == "open" ? "chevron_down" : "chevron_right", box.adjusted(1, 1, -1, -1), kSlate700);
    return image;
}

// A strip of 18 x 18 tree icons on white (the mask colour).
QImage TreeIcons(const ImageSpec& s)
{
    QImage image = NewImage(s, false);
    QPainter p(&image);
    p.fillRect(image.rect(), kWhite);
    // The arguments are the glyph names in strip order, so their position is the icon's index.
    // Each glyph is 12 pixels in an 18-pixel cell: the third starts at 2 * 18 + 3 = 39. The width
    // in images.txt has to be 18 times the number of names, or the last icons are cut off.
    for (int i = 0; i < s.args.size(); ++i)
        DrawGlyph(p, s.args[i], QRectF(i * 18 + 3, 3, 12, 12), i == 0 ? kAccent : kSlate600);
    return image;
}

QImage EventPoint(const ImageSpec& s)
{
    QImage image = NewImage(s, true);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(kWhite, 1.5));
    p.setBrush(kAmber);
    p.drawEllipse(QRectF(1, 1, s.width - 2, s.height - 2));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xC9, 0x82, 0x0A));
    // Offset and size add up to a centred dot: 0.36 + 0.28 + 0.36 = 1.
    p.drawEllipse(QRectF(s.width * 0.36, s.height * 0.36, s.width * 0.28, s.height * 0.28));
    return image;
}

// A marker with a flat top whose sides narrow from 62% of the height to a point at the bottom
// centre, so the tip marks the position.
QImage ScaleThumb(const ImageSpec& s)
{
    QImage image = NewImage(s, true);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath pin;
    pin.moveTo(0.5, 0.5);
    pin.lineTo(s.width - 0.5, 0.5);
    pin.lineTo(s.width - 0.5, s.height * 0.62);
    pin.lineTo(s.width / 2.0, s.height - 0.5);
    pin.lineTo(0.5, s.height * 0.62);
    pin.closeSubpath();
    QLinearGradient g(0, 0, 0, s.height);
    g.setColorAt(0, kAccentLight);
    g.setColorAt(1, kAccentDark);
    p.setPen(QPen(QColor(0x1A, 0x5E, 0x9E), 1));
    p.setBrush(g);
    p.drawPath(pin);
    p.setPen(QColor(255, 255, 255, 160));
    for (int i = 0; i < 3; ++i) {
        // The three grip lines are 2.5 pixels apart whatever the size: at a height of 20 they lie
        // at 4, 6.5 and 9, above the taper at 12.4. Below a height of about 12 the last one would
        // reach into the tip.
        const double y = s.height * 0.2 + i * 2.5;
        p.drawLine(QPointF(3, y), QPointF(s.width - 3, y));
    }
    return image;
}

// Slider pieces: slider <bk|thumb> <left|mid|right>.
QImage SliderPiece(const ImageSpec& s)
{
    const bool thumb = Arg(s, 0) == "thumb";
    // The thumb pieces are translucent and keep their alpha channel so that what lies beneath
    // shows through; the track pieces are opaque on the panel colour.
    QImage image = NewImage(s, thumb);
    QPainter p(&image);
    if (!thumb)
        p.fillRect(image.rect(), kPanel);
    const QString part = Arg(s, 1);
    // As in SelectionPiece, the outline overhangs the open sides, and the overhang must stay
    // larger than the corner radius for the pieces to join without a visible seam.
    const double extend = 10;
    QRectF r(0.5, 0.5, s.width - 1, s.height - 1);
    if (part == "left") r.setRight(s.width + extend);
    else if (part == "right") r.setLeft(-extend);
    else r.adjust(-extend, 0, extend, 0);
    QLinearGradient g(0, 0, 0, s.height);
    if (thumb) {
        g.setColorAt(0, QColor(0x7F, 0xC0, 0xF7, 230));
        g.setColorAt(1, QColor(0x2F, 0x8F, 0xE0, 230));
        p.setPen(QPen(kAccentDark, 1));
    } else {
        g.setColorAt(0, kSlate200);
        g.setColorAt(1, kSlate50);
        p.setPen(QPen(kSlate300, 1));
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(g);
    p.drawRoundedRect(r, 3, 3);
    return image;
}

// Small glyph on a plain background: glyph <name> <normal|active> [bg].
QImage SmallGlyph(const ImageSpec& s)
{
    QImage image = NewImage(s, false);
    QPainter p(&image);
    const bool active = Arg(s, 1) == "active";
    p.fillRect(image.rect(), NamedColor(Arg(s, 2, "panel")));
    QColor color = active ? kAccent : kSlate500;
    // An active close glyph turns red instead of the accent colour, as the close buttons of the
    // bars do.
    if (Arg(s, 0) == "close" && active)
        color = kRed;
    DrawGlyph(p, Arg(s, 0), QRectF(0, 0, s.width, s.height).adjusted(1, 1, -1, -1), color);
    return image;
}

QImage PickerToggle(const ImageSpec& s)
{
    QImage image = NewImage(s, false);
    QPainter p(&image);
    p.fillRect(image.rect(), kPanel);
    const bool active = Arg(s, 1) == "active";
    DrawChip(p, QRectF(0, 0, s.width, s.height), active ? "accent" : "slate", 4);
    // The glyph's box is a square as wide as the button, centred in height: on a 12 x 60 button it
    // covers rows 24 to 36. Any direction other than "left" points right.
    DrawGlyph(p, Arg(s, 0) == "left" ? "chevron_left" : "chevron_right",
              QRectF(0, (s.height - s.width) / 2.0, s.width, s.width), kWhite);
    return image;
}

// Cut from the top of the 60-pixel top bar, so it continues that gradient from row 0. The fill is
// opaque and leaves nothing of the alpha channel to see.
QImage TitlePiece(const ImageSpec& s)
{
    QImage image = NewImage(s, true);
    QPainter p(&image);
    FillGradientSection(p, image.size(), kTopBarTop, kTopBarBottom, 0, kTopBarHeight);
    p.setPen(kSlate300);
    p.drawLine(0, s.height - 1, s.width, s.height - 1);
    return image;
}

// The loading spinner: twelve frames of a ring of dots on the popup's grey.
QByteArray Spinner(const ImageSpec& s)
{
    // The palette is one ramp from the panel grey to the dark accent, and the drawing uses just
    // blends of these two colours. This is why a pixel can later be turned into an index by
    // arithmetic, without a colour search.
    QVector<QRgb> colors;
    for (int i = 0; i < 256; ++i)
        colors.append(Mix(kPanel, kAccentDark, i / 255.0).rgb());
    QList<GifFrameSpec> frames;
    const int count = 12;
    for (int f = 0; f < count; ++f) {
        QImage rgb(s.width, s.height, QImage::Format_RGB32);
        rgb.fill(kPanel);
        QPainter p(&rgb);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        const QPointF c(s.width / 2.0, s.height / 2.0);
        const double ring = std::min(s.width, s.height) * 0.36, dot = std::min(s.width, s.height) * 0.085;
        for (int i = 0; i < count; ++i) {
            // C++ keeps the sign of a negative remainder, hence the added count: frame 0, dot 3
            // gives -3, then 9. Dot f is the head in frame f, so after the twelfth frame the sweep
            // continues at frame 0 without a jump.
            const double age = ((f - i) % count + count) % count;   // 0: the head of the sweep
            const double strength = 1.0 - age / count;
            const double angle = i * 2 * 3.14159265358979 / count - 3.14159265358979 / 2;
            // Squaring makes the tail fade quickly at first. With an age of 9 the strength is 0.25
            // and the blend 0.15 + 0.85 * 0.0625, about 0.2; the 0.15 keeps the oldest dot
            // visible.
            p.setBrush(Mix(kPanel, kAccentDark, 0.15 + 0.85 * strength * strength));
            p.drawEllipse(c + QPointF(std::cos(angle) * ring, std::sin(angle) * ring), dot * (0.7 + 0.3 * strength),
                          dot * (0.7 + 0.3 * strength));
        }
        // Painting must be finished before the pixels are read back below.
        p.end();
        // Index = how far from the panel grey towards the accent the pixel is.
        QImage indexed(s.width, s.height, QImage::Format_Indexed8);
        indexed.setColorTable(colors);
        // Undoes Mix for one pixel by averaging the positions found from red and green. It divides
        // by the difference of the two end colours, so a palette change must keep both their red
        // and their green apart.
        const double span = kAccentDark.redF() - kPanel.redF();
        const double spanG = kAccentDark.greenF() - kPanel.greenF();
        for (int y = 0; y < s.height; ++y) {
            const QRgb* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
            uchar* out = indexed.scanLine(y);
            for (int x = 0; x < s.width; ++x) {
                const double t = ((qRed(in[x]) / 255.0 - kPanel.redF()) / span +
                                  (qGreen(in[x]) / 255.0 - kPanel.greenF()) / spanG) / 2;
                // The clamp catches blends that rounding pushes past either end, and adding 0.5
                // makes the cast round: 0.5 becomes index 128.
                out[x] = static_cast<uchar>(std::clamp(t, 0.0, 1.0) * 255 + 0.5);
            }
        }
        // Twelve frames of 8/100 s make a turn of 0.96 s. Disposal 1 leaves the old frame in
        // place, which works because each new one covers the full image.
        frames.append(GifFrameSpec{indexed, 8, 1});
    }
    return WriteAnimatedGif(colors, frames);
}

// Maps the recipe names of images.txt to their functions; a new still image needs an entry here.
// The spinner is absent because it yields GIF bytes rather than a QImage, so main handles it
// separately. The table is built on the first call and then reused.
const std::map<QString, std::function<QImage(const ImageSpec&)>>& Recipes()
{
    static const std::map<QString, std::function<QImage(const ImageSpec&)>> recipes = {
        {"bar_button", BarButton}, {"bar_bg", BarBackground}, {"separator", Separator},
        {"track", Track}, {"thumb", Thumb}, {"top_tab", TopTab}, {"top_tag", TopTag},
        {"caption_close", CaptionClose}, {"chip", Chip}, {"video_bk", VideoBackground},
        {"logo", Logo}, {"login_bg", LoginBackground}, {"message_icon", MessageIcon},
        {"selection", SelectionPiece}, {"expander", Expander}, {"tree_icons", TreeIcons},
        {"event_point", EventPoint}, {"scale_thumb", ScaleThumb}, {"slider", SliderPiece},
        {"glyph", SmallGlyph}, {"picker_toggle", PickerToggle}, {"title_piece", TitlePiece},
    };
    return recipes;
}

// The suffix selects the format: jpg and bmp are converted to formats without alpha first, and
// anything else is written as PNG data whatever its suffix. A folder that could not be made shows
// up as a failed save.
bool Save(const QImage& image, const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == "jpg")
        return image.convertToFormat(QImage::Format_RGB32).save(path, "JPEG", 95);
    if (suffix == "bmp")
        return image.convertToFormat(QImage::Format_RGB888).save(path, "BMP");
    return image.save(path, "PNG");
}

}  // namespace

int main(int argc, char** argv)
{
    // Has to be set before the application object, which loads the platform plugin in its
    // constructor. With the offscreen one the tool runs on a build machine without a display; the
    // object itself is needed for drawing text.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Checked after Qt has taken its own options out of argc. Exit codes: 2 for wrong usage, 1 for
    // a failure, 0 when everything was written.
    if (argc != 3) {
        std::fprintf(stderr, "usage: tramvue_themegen <source folder> <program folder>\n");
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]) + '/';
    const QString out = QString::fromLocal8Bit(argv[2]) + '/';
    QFile manifest(source + "images.txt");
    if (!manifest.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "themegen: cannot read %s\n", qPrintable(manifest.fileName()));
        return 1;
    }
    int failures = 0, written = 0;
    QTextStream lines(&manifest);
    while (!lines.atEnd()) {
        const QString line = lines.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QStringList fields = line.split(QRegularExpression("\\s+"));
        // A bad line is counted and skipped, so one run reports every faulty entry and still draws
        // the others.
        if (fields.size() < 4) {
            std::fprintf(stderr, "themegen: bad line: %s\n", qPrintable(line));
            ++failures;
            continue;
        }
        ImageSpec item{fields[0], fields[1].toInt(), fields[2].toInt(), fields[3], fields.mid(4)};
        const QString target = out + "Theme/" + item.path;
        bool ok = false;
        if (item.recipe == "spinner") {
            QDir().mkpath(QFileInfo(target).path());
            QFile gif(target);
            // QFile does not create folders, hence the mkpath before. Writing no bytes counts as a
            // failure too.
            ok = gif.open(QIODevice::WriteOnly) && gif.write(Spinner(item)) > 0;
        } else if (auto it = Recipes().find(item.recipe); it != Recipes().end()) {
            ok = Save(it->second(item), target);
        }
        // An unknown recipe ends here as well, since neither branch above has set ok.
        if (!ok) {
            std::fprintf(stderr, "themegen: cannot draw %s (%s)\n", qPrintable(item.path), qPrintable(item.recipe));
            ++failures;
        } else {
            ++written;
        }
    }
    // The theme's settings lie beside the images.
    const auto copy = [&](const QString& from, const QString& to) {
        QDir().mkpath(QFileInfo(to).path());
        // QFile::copy refuses to overwrite, so an earlier copy has to go first or a second run
        // would fail.
        QFile::remove(to);
        if (!QFile::copy(from, to)) {
            std::fprintf(stderr, "themegen: cannot copy %s\n", qPrintable(from));
            ++failures;
        }
    };
    copy(source + "UIStyle.ini", out + "UIStyle.ini");
    copy(source + "color_config.ini", out + "Theme/Default/color_config.ini");
    std::printf("themegen: %d images\n", written);
    // The exit code covers failed copies as well as images, while the printed count covers images
    // only.
    return failures ? 1 : 0;
}
