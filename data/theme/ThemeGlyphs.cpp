/*
 * Paints small named icons as vector shapes. The caller gives a painter, a name, a box and a
 * colour; DrawGlyph walks a chain of name comparisons and the matching branch draws with
 * coordinates that are fractions of the box. Solid shapes are built as paths and go through Fill,
 * while outlines use a pen from Stroke. These share the painter's pen and brush, so a branch that
 * mixes both styles has to set them again between steps. DrawGlyph brackets the work with save and
 * restore, which keeps those changes from reaching the caller.
 */
#include "ThemeGlyphs.h"
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

QPainterPath Triangle(QPointF a, QPointF b, QPointF c)
{
    QPainterPath path(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    return path;
}

// A right-pointing triangle filling the box's height, starting at x.
QPainterPath RightTriangle(double x, double w, const QRectF& box)
{
    return Triangle({x, box.top()}, {x + w, box.center().y()}, {x, box.bottom()});
}

// Mirror of RightTriangle: x is still the left edge of the span, but here it holds the tip and the
// upright side lies at x + w. Swapping one function for the other with the same x and w therefore
// covers the same area.
QPainterPath LeftTriangle(double x, double w, const QRectF& box)
{
    return Triangle({x + w, box.top()}, {x, box.center().y()}, {x + w, box.bottom()});
}

// Removes the pen so that no outline widens the shape. The pen stays off afterwards, so a caller
// that strokes next must set one first.
void Fill(QPainter& p, const QPainterPath& path, const QColor& color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(path);
}

// Round caps extend each open line by half the pen width and make a single drawn point appear as a
// round dot, which the "avi" glyph relies on.
QPen Stroke(const QColor& color, double width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Draws cells × cells squares; the argument counts cells per side, not in total, and must be at
// least 1. The cell size comes from the width alone and is reused for the rows, so the grid ends
// exactly at the bottom edge only in a square box.
void Grid(QPainter& p, const QRectF& box, int cells, const QColor& color)
{
    // With a width of 24 and 3 cells the gap is 2 and a cell is (24 - 2 * 2) / 3, about 6.67. With
    // 1 cell the gap term drops out and the cell takes the full width.
    const double gap = std::max(1.0, box.width() / 12);
    const double cell = (box.width() - gap * (cells - 1)) / cells;
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    for (int r = 0; r < cells; ++r)
        for (int c = 0; c < cells; ++c)
            p.drawRoundedRect(QRectF(box.left() + c * (cell + gap), box.top() + r * (cell + gap), cell, cell),
                              cell / 6, cell / 6);
}

// Keeps to the left 55% of the box, leaving the right side for the arcs or the cross that the
// caller adds.
void Speaker(QPainter& p, const QRectF& box, const QColor& color)
{
    const double w = box.width(), h = box.height();
    QPainterPath path;
    path.moveTo(box.left(), box.top() + h * 0.35);
    path.lineTo(box.left() + w * 0.25, box.top() + h * 0.35);
    path.lineTo(box.left() + w * 0.55, box.top() + h * 0.08);
    path.lineTo(box.left() + w * 0.55, box.top() + h * 0.92);
    path.lineTo(box.left() + w * 0.25, box.top() + h * 0.65);
    path.lineTo(box.left(), box.top() + h * 0.65);
    path.closeSubpath();
    Fill(p, path, color);
}

}  // namespace

// Names are compared case-sensitively. An unknown name paints nothing and gives false, and the
// painter's state is restored either way.
bool DrawGlyph(QPainter& p, const QString& name, const QRectF& box, const QColor& color)
{
    // Pairs with the restore at the end; a return added in between would leave the painter's state
    // stack unbalanced.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const double w = box.width(), h = box.height();
    // The stroke scales with the width but has a floor: 18 wide gives 2, and anything below 10.8
    // wide stays at 1.2.
    const double line = std::max(1.2, w / 9);
    bool known = true;
    if (name == "play") {
        Fill(p, RightTriangle(box.left() + w * 0.12, w * 0.8, box), color);
    } else if (name == "pause") {
        // The bars cover 12% to 39% and 61% to 88% of the width, so the margins match on both
        // sides.
        Fill(p, [&] { QPainterPath a; a.addRoundedRect(QRectF(box.left() + w * 0.12, box.top(), w * 0.27, h), 1, 1);
                      a.addRoundedRect(QRectF(box.left() + w * 0.61, box.top(), w * 0.27, h), 1, 1); return a; }(), color);
    } else if (name == "stop") {
        QPainterPath a;
        a.addRoundedRect(box.adjusted(w * 0.08, h * 0.08, -w * 0.08, -h * 0.08), w * 0.12, w * 0.12);
        Fill(p, a, color);
    } else if (name == "fast" || name == "slow") {
        const QRectF b = box.adjusted(0, h * 0.12, 0, -h * 0.12);
        if (name == "fast") {
            Fill(p, RightTriangle(box.left(), w * 0.5, b), color);
            Fill(p, RightTriangle(box.left() + w * 0.5, w * 0.5, b), color);
        } else {
            Fill(p, LeftTriangle(box.left(), w * 0.5, b), color);
            Fill(p, LeftTriangle(box.left() + w * 0.5, w * 0.5, b), color);
        }
    } else if (name == "next_section" || name == "prior_section") {
        // Two triangles of 43% and a bar of 14% add up to the whole width, so the parts touch
        // without overlapping. Changing one share means adjusting the others and the offsets
        // below.
        const QRectF b = box.adjusted(0, h * 0.12, 0, -h * 0.12);
        const double bar = w * 0.14;
        if (name == "next_section") {
            Fill(p, RightTriangle(box.left(), w * 0.43, b), color);
            Fill(p, RightTriangle(box.left() + w * 0.43, w * 0.43, b), color);
            QPainterPath a; a.addRect(QRectF(box.right() - bar, b.top(), bar, b.height())); Fill(p, a, color);
        } else {
            QPainterPath a; a.addRect(QRectF(box.left(), b.top(), bar, b.height())); Fill(p, a, color);
            Fill(p, LeftTriangle(box.left() + w * 0.14, w * 0.43, b), color);
            Fill(p, LeftTriangle(box.left() + w * 0.57, w * 0.43, b), color);
        }
    } else if (name == "next_frame" || name == "prior_frame") {
        // The triangle and bar are separated by 9% of the width in both directions: 70% to 79% for
        // next, 21% to 30% for prior.
        const double bar = w * 0.16;
        if (name == "next_frame") {
            Fill(p, RightTriangle(box.left() + w * 0.1, w * 0.6, box), color);
            QPainterPath a; a.addRect(QRectF(box.right() - bar - w * 0.05, box.top(), bar, h)); Fill(p, a, color);
        } else {
            QPainterPath a; a.addRect(QRectF(box.left() + w * 0.05, box.top(), bar, h)); Fill(p, a, color);
            Fill(p, LeftTriangle(box.left() + w * 0.3, w * 0.6, box), color);
        }
    } else if (name == "capture") {
        p.setPen(Stroke(color, line));
        // The caller's brush is still active after save, so without this the closed outlines would
        // be filled with it.
        p.setBrush(Qt::NoBrush);
        const QRectF body(box.left(), box.top() + h * 0.25, w, h * 0.68);
        p.drawRoundedRect(body, w * 0.12, w * 0.12);
        p.drawLine(QPointF(box.left() + w * 0.32, body.top()), QPointF(box.left() + w * 0.4, box.top() + h * 0.08));
        p.drawLine(QPointF(box.left() + w * 0.4, box.top() + h * 0.08), QPointF(box.left() + w * 0.6, box.top() + h * 0.08));
        p.drawLine(QPointF(box.left() + w * 0.6, box.top() + h * 0.08), QPointF(box.left() + w * 0.68, body.top()));
        p.drawEllipse(QPointF(body.center().x(), body.center().y()), w * 0.2, w * 0.2);
    } else if (name == "avi") {
        // A film frame with an arrow out of it: convert to a video file.
        p.setPen(Stroke(color, line));
        p.setBrush(Qt::NoBrush);
        const QRectF film(box.left(), box.top() + h * 0.1, w * 0.72, h * 0.8);
        p.drawRoundedRect(film, 1.5, 1.5);
        // Dots down both edges of the frame, at 20%, 50% and 80% of its height, each as wide as
        // the pen.
        for (int i = 0; i < 3; ++i) {
            const double y = film.top() + film.height() * (0.2 + 0.3 * i);
            p.drawPoint(QPointF(film.left() + w * 0.14, y));
            p.drawPoint(QPointF(film.right() - w * 0.14, y));
        }
        // The arrow starts at 62% of the width, inside the frame that ends at 72%, and is painted
        // last so that it covers the frame's right edge.
        Fill(p, RightTriangle(box.left() + w * 0.62, w * 0.38, box.adjusted(0, h * 0.28, 0, -h * 0.28)), color);
    } else if (name == "report") {
        p.setPen(Stroke(color, line));
        p.setBrush(Qt::NoBrush);
        QPainterPath page;
        page.moveTo(box.left() + w * 0.15, box.top());
        page.lineTo(box.left() + w * 0.62, box.top());
        page.lineTo(box.right() - w * 0.12, box.top() + h * 0.25);
        page.lineTo(box.right() - w * 0.12, box.bottom());
        page.lineTo(box.left() + w * 0.15, box.bottom());
        page.closeSubpath();
        p.drawPath(page);
        for (int i = 0; i < 3; ++i) {
            const double y = box.top() + h * (0.45 + 0.18 * i);
            p.drawLine(QPointF(box.left() + w * 0.32, y), QPointF(box.right() - w * 0.3, y));
        }
    } else if (name == "wnd_1") {
        Grid(p, box, 1, color);
    } else if (name == "wnd_4") {
        Grid(p, box, 2, color);
    } else if (name == "wnd_9") {
        Grid(p, box, 3, color);
    } else if (name == "fullscreen") {
        p.setPen(Stroke(color, line));
        const double k = w * 0.34;
        // Strokes are centred on their path, so insetting by half the pen width keeps the corners
        // inside the box.
        const QRectF b = box.adjusted(line / 2, line / 2, -line / 2, -line / 2);
        p.drawPolyline(QPolygonF({{b.left(), b.top() + k}, b.topLeft(), {b.left() + k, b.top()}}));
        p.drawPolyline(QPolygonF({{b.right() - k, b.top()}, b.topRight(), {b.right(), b.top() + k}}));
        p.drawPolyline(QPolygonF({{b.right(), b.bottom() - k}, b.bottomRight(), {b.right() - k, b.bottom()}}));
        p.drawPolyline(QPolygonF({{b.left() + k, b.bottom()}, b.bottomLeft(), {b.left(), b.bottom() - k}}));
    } else if (name == "start_record") {
        p.setPen(Stroke(color, line));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(box.adjusted(line / 2, line / 2, -line / 2, -line / 2));
        p.setPen(Qt::NoPen);
        // The dot has a fixed red; the colour passed in affects only the ring.
        p.setBrush(QColor(0xE0, 0x48, 0x48));
        p.drawEllipse(box.center(), w * 0.24, h * 0.24);
    } else if (name == "stop_record") {
        p.setPen(Stroke(color, line));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(box.adjusted(line / 2, line / 2, -line / 2, -line / 2));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRect(QRectF(box.center().x() - w * 0.17, box.center().y() - h * 0.17, w * 0.34, h * 0.34));
    } else if (name == "sound" || name == "sound_x") {
        Speaker(p, box, color);
        // Speaker left the painter with no pen and a solid brush, so both are set again before the
        // thin lines.
        p.setPen(Stroke(color, std::max(1.0, w / 12)));
        p.setBrush(Qt::NoBrush);
        if (name == "sound") {
            // Qt measures arc angles in sixteenths of a degree, counter-clockwise from three
            // o'clock. Starting at -50 and spanning 100 degrees centres the arc on the right-hand
            // side.
            p.drawArc(QRectF(box.left() + w * 0.42, box.top() + h * 0.3, w * 0.3, h * 0.4), -50 * 16, 100 * 16);
            p.drawArc(QRectF(box.left() + w * 0.36, box.top() + h * 0.1, w * 0.6, h * 0.8), -50 * 16, 100 * 16);
        } else {
            p.drawLine(QPointF(box.left() + w * 0.68, box.top() + h * 0.32), QPointF(box.right(), box.bottom() - h * 0.32));
            p.drawLine(QPointF(box.left() + w * 0.68, box.bottom() - h * 0.32), QPointF(box.right(), box.top() + h * 0.32));
        }
    } else if (name == "folder") {
        QPainterPath a;
        a.moveTo(box.left(), box.top() + h * 0.15);
        a.lineTo(box.left() + w * 0.38, box.top() + h * 0.15);
        a.lineTo(box.left() + w * 0.48, box.top() + h * 0.28);
        a.lineTo(box.right(), box.top() + h * 0.28);
        a.lineTo(box.right(), box.bottom() - h * 0.08);
        a.lineTo(box.left(), box.bottom() - h * 0.08);
        a.closeSubpath();
        Fill(p, a, color);
    } else if (name == "camera") {
        QPainterPath body;
        // The body ends at 66% and the triangle's tip starts at 70%, leaving a narrow gap between
        // them.
        body.addRoundedRect(QRectF(box.left(), box.top() + h * 0.22, w * 0.66, h * 0.56), w * 0.08, w * 0.08);
        Fill(p, body, color);
        Fill(p, Triangle({box.left() + w * 0.7, box.center().y()}, {box.right(), box.top() + h * 0.24},
                         {box.right(), box.bottom() - h * 0.24}), color);
    } else if (name == "gear") {
        p.setPen(Stroke(color, line));
        p.setBrush(Qt::NoBrush);
        const double r = w * 0.3;
        p.drawEllipse(box.center(), r * 0.55, r * 0.55);
        // Eight teeth at 45 degree steps, each running outwards from the ring's radius of 30% of
        // the width to 47%.
        for (int i = 0; i < 8; ++i) {
            const double a = i * 3.14159265 / 4;
            p.drawLine(QPointF(box.center().x() + std::cos(a) * r, box.center().y() + std::sin(a) * r),
                       QPointF(box.center().x() + std::cos(a) * w * 0.47, box.center().y() + std::sin(a) * w * 0.47));
        }
        p.drawEllipse(box.center(), r, r);
    } else if (name == "menu") {
        // The pen follows the height here, because the three bars are stacked and share the
        // vertical space.
        p.setPen(Stroke(color, std::max(1.2, h / 8)));
        for (int i = 0; i < 3; ++i) {
            const double y = box.top() + h * (0.2 + 0.3 * i);
            p.drawLine(QPointF(box.left() + w * 0.1, y), QPointF(box.right() - w * 0.1, y));
        }
    } else if (name == "min") {
        p.setPen(Stroke(color, std::max(1.2, h / 8)));
        p.drawLine(QPointF(box.left() + w * 0.15, box.bottom() - h * 0.2), QPointF(box.right() - w * 0.15, box.bottom() - h * 0.2));
    } else if (name == "max") {
        p.setPen(Stroke(color, std::max(1.2, h / 9)));
        p.setBrush(Qt::NoBrush);
        p.drawRect(box.adjusted(w * 0.15, h * 0.15, -w * 0.15, -h * 0.15));
    } else if (name == "restore") {
        p.setPen(Stroke(color, std::max(1.1, h / 10)));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(box.left() + w * 0.12, box.top() + h * 0.35, w * 0.5, h * 0.5));
        // Traces only the visible part of the rear window, starting on the front window's top edge
        // and ending on its right edge. Nothing has to be erased behind the front one, so the
        // glyph works on any background.
        p.drawPolyline(QPolygonF({{box.left() + w * 0.35, box.top() + h * 0.35}, {box.left() + w * 0.35, box.top() + h * 0.12},
                                  {box.right() - w * 0.12, box.top() + h * 0.12}, {box.right() - w * 0.12, box.top() + h * 0.62},
                                  {box.left() + w * 0.62, box.top() + h * 0.62}}));
    } else if (name == "close") {
        p.setPen(Stroke(color, std::max(1.3, h / 8)));
        p.drawLine(QPointF(box.left() + w * 0.2, box.top() + h * 0.2), QPointF(box.right() - w * 0.2, box.bottom() - h * 0.2));
        p.drawLine(QPointF(box.right() - w * 0.2, box.top() + h * 0.2), QPointF(box.left() + w * 0.2, box.bottom() - h * 0.2));
    } else if (name.startsWith("chevron_")) {
        p.setPen(Stroke(color, std::max(1.4, std::min(w, h) / 6)));
        const QPointF c = box.center();
        // Based on the shorter side, so the chevron keeps its proportions in an oblong box: 20 by
        // 30 gives 5.6, hence 11.2 across the opening and 5.6 deep. The last branch below takes
        // every suffix other than left, right and up, and such names count as known.
        const double a = std::min(w, h) * 0.28;
        if (name == "chevron_left")
            p.drawPolyline(QPolygonF({{c.x() + a * 0.5, c.y() - a}, {c.x() - a * 0.5, c.y()}, {c.x() + a * 0.5, c.y() + a}}));
        else if (name == "chevron_right")
            p.drawPolyline(QPolygonF({{c.x() - a * 0.5, c.y() - a}, {c.x() + a * 0.5, c.y()}, {c.x() - a * 0.5, c.y() + a}}));
        else if (name == "chevron_up")
            p.drawPolyline(QPolygonF({{c.x() - a, c.y() + a * 0.5}, {c.x(), c.y() - a * 0.5}, {c.x() + a, c.y() + a * 0.5}}));
        else
            p.drawPolyline(QPolygonF({{c.x() - a, c.y() - a * 0.5}, {c.x(), c.y() + a * 0.5}, {c.x() + a, c.y() - a * 0.5}}));
    } else if (name == "gauge") {
        p.setPen(Stroke(color, line));
        p.setBrush(Qt::NoBrush);
        // The ellipse reaches below the box, but only its upper half is drawn. It is 1.4 heights
        // tall from 10% down, so the arc's ends sit at 80% of the box height.
        p.drawArc(box.adjusted(0, h * 0.1, 0, h * 0.5), 0, 180 * 16);
        p.drawLine(box.center() + QPointF(0, h * 0.2), QPointF(box.right() - w * 0.25, box.top() + h * 0.3));
    } else if (name == "io") {
        p.setPen(Stroke(color, line));
        const double y1 = box.top() + h * 0.3, y2 = box.bottom() - h * 0.3;
        // One continuous line that starts low, steps up at 25% of the width, drops at 60% and
        // leaves low at the right edge.
        p.drawPolyline(QPolygonF({{box.left(), y2}, {box.left() + w * 0.25, y2}, {box.left() + w * 0.25, y1},
                                  {box.left() + w * 0.6, y1}, {box.left() + w * 0.6, y2}, {box.right(), y2}}));
    } else {
        known = false;
    }
    p.restore();
    return known;
}
