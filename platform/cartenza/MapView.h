// One map: a Qt widget that fills the parent the program gives it and draws
// the cached tiles around a centre, the tracks and the vehicle markers.
#pragma once
#include <QImage>
#include <QWidget>
#include <map>

#include "Cartenza.h"
#include "MapLayers.h"
#include "MapMath.h"

namespace cartenza {

class MapToolbar;

class MapView : public QWidget {
    Q_OBJECT
public:
    MapView(QWidget* parent, int handle, int kind, int zoom, double lon, double lat, bool english);
    ~MapView() override;

    int Handle() const { return handle_; }
    int Kind() const { return kind_; }
    int Zoom() const { return zoom_; }
    double CenterLon() const { return centerLon_; }
    double CenterLat() const { return centerLat_; }

    // Follows the parent's client area.
    void FitParent();
    // The zoom is taken on the first centring only, so the user's own zoom
    // survives the regular re-centring on the vehicle.
    void SetCenter(double lon, double lat, int zoom);
    void SetZoom(int zoom);
    void ShowToolbar(int items, bool show);
    void SetMarkerCallback(void* user, MapMarkerCallback callback);
    // A kind chosen by the user; only the settings' kinds reach the callback.
    bool ReportMapKind(int kind);

    bool InsertVehicle(int id);
    bool DeleteVehicle(int id);
    Vehicle* FindVehicle(int id);
    bool SelectVehicle(int id);
    bool CenterVehicle(int id);

    void InsertTrack(int trackHandle);
    bool DeleteTrack(int trackHandle);
    Track* FindTrack(int trackHandle);
    void DrawTrackPoints(int trackHandle);

    // Pixel of a coordinate in a view of the given size (the widget's own
    // when size is empty).
    QPointF PixelOf(double lon, double lat, QSize size = {}) const;
    // The map as shown, without the toolbar, at the given size.
    QImage RenderImage(QSize size) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Render(QPainter& painter, QSize size) const;
    void DrawTiles(QPainter& painter, QSize size) const;
    WorldPoint CenterWorld() const;
    void SetCenterWorld(WorldPoint center);
    void ZoomAround(int zoom, QPointF pixel);
    int VehicleAt(QPointF pixel) const;

    const int handle_;
    const int kind_;
    int zoom_;
    double centerLon_;
    double centerLat_;
    bool centred_ = false;
    std::map<int, Vehicle> vehicles_;
    std::map<int, Track> tracks_;
    MapToolbar* toolbar_;
    MapMarkerCallback markerCallback_ = nullptr;
    void* markerUser_ = nullptr;
    bool dragging_ = false;
    bool dragMoved_ = false;
    QPointF dragLast_;
};

}  // namespace cartenza
