// The map widget: view state, painting and the mouse.
#include "MapView.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "MapToolbar.h"
#include "TileStore.h"

namespace cartenza {

MapView::MapView(QWidget* parent, int handle, int kind, int zoom, double lon, double lat, bool english)
    : QWidget(parent),
      handle_(handle),
      kind_(kind),
      zoom_(std::clamp(zoom, kMinZoom, kMaxZoom)),
      centerLon_(lon),
      centerLat_(lat),
      toolbar_(new MapToolbar(this, kind, english))
{
    setObjectName(QStringLiteral("cartenzaMap"));
    // Qt then erases nothing before a paint, so Render must cover every pixel; its first fill
    // does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    toolbar_->move(6, 6);
    toolbar_->ShowItems(8);
    toolbar_->hide();
    connect(toolbar_, &MapToolbar::ZoomInClicked, this, [this] { SetZoom(zoom_ + 1); });
    connect(toolbar_, &MapToolbar::ZoomOutClicked, this, [this] { SetZoom(zoom_ - 1); });
    connect(toolbar_, &MapToolbar::KindChosen, this, [this](int kind) { ReportMapKind(kind); });
    // The store is shared, so a tile that arrives for another map repaints this one too.
    connect(&TileStore::Instance(), &TileStore::TileArrived, this, qOverload<>(&QWidget::update));
    // The parent is used unchecked here and must not be null. Its resize events reach eventFilter,
    // which keeps the map filling it.
    parent->installEventFilter(this);
    FitParent();
    show();
}

MapView::~MapView() = default;

void MapView::FitParent()
{
    if (parentWidget())
        setGeometry(parentWidget()->rect());
}

bool MapView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        FitParent();
    // The base class returns false, so the parent still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

WorldPoint MapView::CenterWorld() const
{
    return LonLatToWorld(centerLon_, centerLat_, zoom_);
}

// Expects pixels at the current zoom_. East-west the world repeats, so x is wrapped: at zoom 1
// (512 pixels) x = -10 becomes 502. The second fmod is for x that was already positive.
// North-south it ends, so y is clamped.
void MapView::SetCenterWorld(WorldPoint center)
{
    const double size = WorldSize(zoom_);
    center.x = std::fmod(std::fmod(center.x, size) + size, size);
    center.y = std::clamp(center.y, 0.0, size);
    WorldToLonLat(center, zoom_, centerLon_, centerLat_);
    update();
}

void MapView::SetCenter(double lon, double lat, int zoom)
{
    // A zoom out of range is ignored, yet the call still counts as the first centring, and later
    // calls leave the zoom alone.
    if (!centred_ && zoom >= kMinZoom && zoom <= kMaxZoom)
        zoom_ = zoom;
    centred_ = true;
    centerLon_ = lon;
    centerLat_ = lat;
    update();
}

void MapView::SetZoom(int zoom)
{
    zoom_ = std::clamp(zoom, kMinZoom, kMaxZoom);
    update();
}

// Finds the coordinate under the mouse at the old zoom, projects it at the new one and subtracts
// the same offset to get the new centre. From zoom 1 to 2 with centre x 256 and the mouse 100
// pixels to its right: 356 becomes 712, the centre 612. zoom_ must change before SetCenterWorld,
// which reads it.
void MapView::ZoomAround(int zoom, QPointF pixel)
{
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    if (zoom == zoom_)
        return;
    // Keep the point under the mouse where it is.
    const QPointF offset = pixel - QPointF(width() / 2.0, height() / 2.0);
    WorldPoint under = CenterWorld();
    under.x += offset.x();
    under.y += offset.y();
    double lon = 0, lat = 0;
    WorldToLonLat(under, zoom_, lon, lat);
    zoom_ = zoom;
    WorldPoint after = LonLatToWorld(lon, lat, zoom_);
    after.x -= offset.x();
    after.y -= offset.y();
    SetCenterWorld(after);
}

void MapView::ShowToolbar(int items, bool show)
{
    toolbar_->ShowItems(items);
    toolbar_->setVisible(show);
    toolbar_->raise();
}

void MapView::SetMarkerCallback(void* user, MapMarkerCallback callback)
{
    markerUser_ = user;
    markerCallback_ = callback;
}

// True means the report is queued, not delivered. kind_ stays as it was; acting on the new kind is
// left to the callback.
bool MapView::ReportMapKind(int kind)
{
    if (!IsKnownMapKind(kind))
        return false;
    // From the event loop, not from inside the toolbar's signal: the program
    // answers a new kind by closing its window, which frees this map.
    QMetaObject::invokeMethod(
        this,
        [this, kind] {
            // Looked up when the event runs, so a callback removed in the meantime is not called.
            if (!markerCallback_)
                return;
            const std::string text = std::to_string(kind);
            // Nothing may touch this object after the call, as the callback may have freed it. The
            // text lives only as long as the call.
            markerCallback_(handle_, text.c_str(), kind, 0, markerUser_);
        },
        Qt::QueuedConnection);
    return true;
}

bool MapView::InsertVehicle(int id)
{
    // An id already present keeps its vehicle, and the result is false. A new vehicle is not drawn
    // until it is placed.
    const bool inserted = vehicles_.emplace(id, Vehicle()).second;
    update();
    return inserted;
}

bool MapView::DeleteVehicle(int id)
{
    const bool erased = vehicles_.erase(id) != 0;
    update();
    return erased;
}

// The pointer stays valid until that vehicle is deleted, since map entries do not move. Changes
// made through it cause no repaint by themselves.
Vehicle* MapView::FindVehicle(int id)
{
    auto it = vehicles_.find(id);
    return it == vehicles_.end() ? nullptr : &it->second;
}

bool MapView::SelectVehicle(int id)
{
    if (!FindVehicle(id))
        return false;
    // At most one vehicle is selected: this clears the others. An unknown id has returned above
    // and leaves the selection as it was.
    for (auto& [key, vehicle] : vehicles_)
        vehicle.selected = key == id;
    update();
    return true;
}

bool MapView::CenterVehicle(int id)
{
    const Vehicle* vehicle = FindVehicle(id);
    // An unplaced vehicle still has its default 0, 0, which must not become the centre.
    if (!vehicle || !vehicle->placed)
        return false;
    centerLon_ = vehicle->lon;
    centerLat_ = vehicle->lat;
    update();
    return true;
}

void MapView::InsertTrack(int trackHandle)
{
    tracks_.emplace(trackHandle, Track());
}

bool MapView::DeleteTrack(int trackHandle)
{
    const bool erased = tracks_.erase(trackHandle) != 0;
    update();
    return erased;
}

Track* MapView::FindTrack(int trackHandle)
{
    auto it = tracks_.find(trackHandle);
    return it == tracks_.end() ? nullptr : &it->second;
}

void MapView::DrawTrackPoints(int trackHandle)
{
    if (Track* track = FindTrack(trackHandle)) {
        // Points added later stay invisible until the next call: with 5 drawn and 3 more pushed,
        // Render still shows 5.
        track->drawnCount = track->points.size();
        update();
    }
}

QPointF MapView::PixelOf(double lon, double lat, QSize size) const
{
    if (size.isEmpty())
        size = this->size();
    const WorldPoint center = CenterWorld();
    WorldPoint p = LonLatToWorld(lon, lat, zoom_);
    // Take the nearer copy of the world across the date line.
    const double world = WorldSize(zoom_);
    // At zoom 1 the world is 512 wide: with the centre at 500, a point at 10 moves to 522 and
    // lands 22 pixels right of the centre instead of 490 left.
    if (p.x - center.x > world / 2)
        p.x -= world;
    else if (center.x - p.x > world / 2)
        p.x += world;
    return {p.x - center.x + size.width() / 2.0, p.y - center.y + size.height() / 2.0};
}

void MapView::DrawTiles(QPainter& painter, QSize size) const
{
    const WorldPoint center = CenterWorld();
    const double left = center.x - size.width() / 2.0;
    const double top = center.y - size.height() / 2.0;
    const int tiles = 1 << zoom_;
    // floor, not a plain cast: a left edge of -10 lies in column -1, while a cast would give 0 and
    // leave a strip without tiles.
    const int firstX = int(std::floor(left / kTileSize));
    const int firstY = int(std::floor(top / kTileSize));
    const int lastX = int(std::floor((left + size.width()) / kTileSize));
    const int lastY = int(std::floor((top + size.height()) / kTileSize));
    TileStore& store = TileStore::Instance();
    for (int ty = firstY; ty <= lastY; ++ty) {
        for (int tx = firstX; tx <= lastX; ++tx) {
            const QRectF target(std::round(tx * double(kTileSize) - left), std::round(ty * double(kTileSize) - top),
                                kTileSize, kTileSize);
            QImage tile;
            // Rows outside the world do not exist and stay grey. Columns wrap around: at zoom 1
            // column -1 is column 1, and the added tiles keep the remainder from being negative.
            if (ty >= 0 && ty < tiles)
                tile = store.Tile(zoom_, ((tx % tiles) + tiles) % tiles, ty);
            if (tile.isNull())
                painter.fillRect(target, kMissingTileColour);
            else
                painter.drawImage(target.topLeft(), tile);
        }
    }
}

void MapView::Render(QPainter& painter, QSize size) const
{
    painter.fillRect(QRect(QPoint(0, 0), size), kMissingTileColour);
    DrawTiles(painter, size);
    for (const auto& [handle, track] : tracks_) {
        std::vector<QPointF> pixels;
        pixels.reserve(track.drawnCount);
        // Both limits count, as points can be changed through FindTrack without drawnCount
        // following.
        for (size_t i = 0; i < track.drawnCount && i < track.points.size(); ++i)
            pixels.push_back(PixelOf(track.points[i].first, track.points[i].second, size));
        DrawTrack(painter, pixels);
    }
    for (const auto& [id, vehicle] : vehicles_)
        if (vehicle.placed)
            DrawVehicle(painter, PixelOf(vehicle.lon, vehicle.lat, size), vehicle);
    // A second pass, so that no marker is painted over the popup.
    for (const auto& [id, vehicle] : vehicles_)
        if (vehicle.placed && vehicle.selected)
            DrawInfoPopup(painter, PixelOf(vehicle.lon, vehicle.lat, size), vehicle.infoHtml,
                          QRect(QPoint(0, 0), size));
}

QImage MapView::RenderImage(QSize size) const
{
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    QPainter painter(&image);
    // A painter on an image does not take the widget's font by itself; labels and popup are
    // measured with this one.
    painter.setFont(font());
    Render(painter, size);
    return image;
}

void MapView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Render(painter, size());
}

int MapView::VehicleAt(QPointF pixel) const
{
    for (const auto& [id, vehicle] : vehicles_) {
        if (!vehicle.placed)
            continue;
        // Measured in the widget's own size, as mouse positions are. A hit lies within 11 pixels
        // of the centre, 3 more than the marker's radius; where markers overlap, the lowest id
        // wins.
        const QPointF d = PixelOf(vehicle.lon, vehicle.lat) - pixel;
        if (d.x() * d.x() + d.y() * d.y() <= double(kMarkerRadius + 3) * (kMarkerRadius + 3))
            return id;
    }
    return -1;
}

void MapView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    dragging_ = true;
    dragMoved_ = false;
    dragLast_ = event->position();
}

void MapView::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_)
        return;
    const QPointF delta = event->position() - dragLast_;
    dragLast_ = event->position();
    if (delta.isNull())
        return;
    // Any real movement makes this a drag, and the release then no longer counts as a click.
    dragMoved_ = true;
    WorldPoint center = CenterWorld();
    // The centre moves against the mouse, so the map follows it: 10 pixels to the right lowers
    // center.x by 10.
    center.x -= delta.x();
    center.y -= delta.y();
    SetCenterWorld(center);
}

void MapView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !dragging_)
        return;
    dragging_ = false;
    if (dragMoved_)
        return;
    // A click on a marker opens or closes its popup.
    const int id = VehicleAt(event->position());
    if (id >= 0) {
        Vehicle& vehicle = vehicles_[id];
        // Read before the loop clears every selection; a click on the open vehicle thus leaves
        // none selected.
        const bool open = !vehicle.selected;
        for (auto& [key, other] : vehicles_)
            other.selected = false;
        vehicle.selected = open;
        update();
    }
}

void MapView::wheelEvent(QWheelEvent* event)
{
    // Qt reports 120 for one notch of a usual wheel, so 240 zooms two levels; a smaller delta
    // divides to 0 and changes nothing.
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0)
        ZoomAround(zoom_ + steps, event->position());
    event->accept();
}

}  // namespace cartenza
