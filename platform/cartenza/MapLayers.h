// What the map draws over its tiles: track lines, vehicle markers with their
// label and heading, and the information popup of the selected vehicle.
#pragma once
#include <QColor>
#include <QPointF>
#include <QString>
#include <vector>

class QPainter;
class QRect;

namespace cartenza {

// Colours the map is drawn with; the tests look for them.
inline const QColor kMissingTileColour(200, 200, 200);
inline const QColor kTrackColour(230, 0, 180);
inline const QColor kMarkerColour(220, 40, 40);
inline const QColor kHeadingColour(20, 20, 20);
constexpr int kMarkerRadius = 8;
constexpr int kHeadingLength = 18;   // from the marker's centre to the arrow's tip

struct Vehicle {
    QString name;
    QString label;        // first line beside the marker (the speed)
    QString label2;       // second line, may be empty
    QString infoHtml;     // the popup's text; values escaped by the caller
    double lon = 0.0;
    double lat = 0.0;
    bool placed = false;  // no position until the first update
    int direction = 0;    // compass sector 0..7, 0 = north, clockwise
    bool selected = false;
};

struct Track {
    std::vector<std::pair<double, double>> points;   // longitude, latitude
    size_t drawnCount = 0;   // points pushed and then drawn
};

void DrawTrack(QPainter& painter, const std::vector<QPointF>& pixels);
void DrawVehicle(QPainter& painter, QPointF at, const Vehicle& vehicle);
// The popup above the marker, kept inside the area.
void DrawInfoPopup(QPainter& painter, QPointF at, const QString& html, const QRect& area);

}  // namespace cartenza
