// Drawing of the overlays. The popup's HTML goes through a text document that
// loads no resources at all, so an information text can neither reach the
// network nor read a file; Qt's rich text runs no script. Every picture it
// names becomes one transparent pixel: Qt would otherwise read a plain file
// path itself when the document gives it nothing.
#include "MapLayers.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QTransform>
#include <QVariant>

namespace cartenza {
namespace {

class ClosedTextDocument : public QTextDocument {
protected:
    QVariant loadResource(int type, const QUrl&) override
    {
        if (type != QTextDocument::ImageResource)
            return {};
        QImage blank(1, 1, QImage::Format_ARGB32);
        blank.fill(Qt::transparent);
        return blank;
    }
};

constexpr int kPopupWidth = 260;
constexpr int kPopupGap = 14;

}  // namespace

void DrawTrack(QPainter& painter, const std::vector<QPointF>& pixels)
{
    if (pixels.size() < 2)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(kTrackColour, 4);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.drawPolyline(pixels.data(), int(pixels.size()));
    painter.restore();
}

void DrawVehicle(QPainter& painter, QPointF at, const Vehicle& vehicle)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);

    // Heading: an arrow from the marker's edge outward, turned by the sector.
    QPainterPath arrow;
    arrow.moveTo(0, -kHeadingLength);
    arrow.lineTo(6, -kMarkerRadius + 1);
    arrow.lineTo(-6, -kMarkerRadius + 1);
    arrow.closeSubpath();
    QTransform turn;
    turn.translate(at.x(), at.y());
    turn.rotate(45.0 * (((vehicle.direction % 8) + 8) % 8));
    painter.setPen(Qt::NoPen);
    painter.setBrush(kHeadingColour);
    painter.drawPath(turn.map(arrow));

    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(kMarkerColour);
    painter.drawEllipse(at, kMarkerRadius, kMarkerRadius);

    // Name and labels are plain text, never markup.
    QStringList lines;
    const QString first = vehicle.name.trimmed().isEmpty() ? vehicle.label : vehicle.name + QLatin1Char(' ') + vehicle.label;
    if (!first.trimmed().isEmpty())
        lines << first.trimmed();
    if (!vehicle.label2.isEmpty())
        lines << vehicle.label2;
    if (!lines.isEmpty()) {
        const QFontMetrics metrics(painter.font());
        int width = 0;
        for (const QString& line : lines)
            width = std::max(width, metrics.horizontalAdvance(line));
        const QRectF box(at.x() + kMarkerRadius + 4, at.y() + 2, width + 8, metrics.height() * lines.size() + 4);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QColor(90, 90, 90));
        painter.setBrush(QColor(255, 255, 238));
        painter.drawRect(box);
        painter.setPen(Qt::black);
        for (int i = 0; i < lines.size(); ++i)
            painter.drawText(QPointF(box.left() + 4, box.top() + 2 + metrics.ascent() + i * metrics.height()), lines[i]);
    }
    painter.restore();
}

void DrawInfoPopup(QPainter& painter, QPointF at, const QString& html, const QRect& area)
{
    if (html.isEmpty())
        return;
    ClosedTextDocument document;
    document.setDefaultFont(painter.font());
    document.setDefaultStyleSheet(QStringLiteral(".b { font-weight: bold; }"));
    document.setHtml(html);
    document.setTextWidth(kPopupWidth);
    document.adjustSize();
    const QSizeF size = document.size();
    QRectF box(at.x() - size.width() / 2, at.y() - kPopupGap - size.height(), size.width(), size.height());
    if (box.right() > area.right())
        box.moveRight(area.right());
    if (box.left() < area.left())
        box.moveLeft(area.left());
    if (box.top() < area.top())
        box.moveTop(area.top());

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QColor(90, 90, 90));
    painter.setBrush(Qt::white);
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.translate(box.topLeft());
    document.drawContents(&painter);
    painter.restore();
}

}  // namespace cartenza
