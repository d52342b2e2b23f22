// Line icons of the skin, drawn into a box with anti-aliased paths so that
// they stay crisp at every button size.
#pragma once
#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

// False for a glyph name it does not know.
bool DrawGlyph(QPainter& p, const QString& name, const QRectF& box, const QColor& color);
