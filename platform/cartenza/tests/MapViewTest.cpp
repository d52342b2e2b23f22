// The map widget on the offscreen platform, drawn from synthetic tiles that
// the test writes into a temporary cache folder: tile placement at zoom 16,
// grey for a missing tile, markers, tracks and the popup where the
// projection puts them, the rendered image against the widget's grab, the
// handles of several maps, the map kinds and the zoom rule.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QWheelEvent>
#include <QTest>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "Cartenza.h"
#include "MapLayers.h"
#include "MapMath.h"
#include "MapView.h"
#include "TileStore.h"

using namespace cartenza;

namespace {

// The tile in the middle of the synthetic area (Shenzhen at zoom 16).
constexpr int kZoom = 16;
constexpr int kMidX = 53509;
constexpr int kMidY = 28551;
constexpr int kMissingDx = 1;   // the tile right of the middle one is not cached
constexpr int kMissingDy = 0;
constexpr int kDamagedDx = -1;  // the tile left below the middle one is a broken file
constexpr int kDamagedDy = 1;
// With 256 pixel tiles this size shows the whole middle tile and parts of its eight neighbours, so
// tile borders can be probed on all four sides.
constexpr int kWidth = 512;
constexpr int kHeight = 400;

// Gives every tile of the 5 x 5 area its own colour, so a pixel tells which tile it came from. Red
// follows dx and green follows dy in steps of 20: tile (-1, 0) is (40, 60, 120). PNG keeps the
// values exactly, so tests compare without tolerance.
QColor TileColour(int dx, int dy)
{
    return QColor(20 + (dx + 2) * 20, 20 + (dy + 2) * 20, 120);
}

// Tests hand positions to the map as text, as its interface takes them. Rounding to seven decimals
// costs at most 0.00000005 degrees, while a pixel at zoom 16 is about 0.00002 degrees wide, so
// pixel positions survive.
std::string Coordinate(double value)
{
    char buffer[32] = {};
    MAP_FormatCoordinate(value, buffer, sizeof(buffer));
    return buffer;
}

// Texts of the coordinate at a world pixel of zoom 16.
struct LonLatText {
    // The strings own their characters, so a test keeps this value in a variable while it passes
    // the c_str() pointers on.
    std::string lon, lat;
};
LonLatText AtWorld(double x, double y)
{
    double lon = 0, lat = 0;
    WorldToLonLat({x, y}, kZoom, lon, lat);
    return {Coordinate(lon), Coordinate(lat)};
}

// The world pixel in the middle of the middle tile, and the coordinate texts
// of a point offset from it by (dx, dy) screen pixels.
constexpr double kCentreX = (kMidX + 0.5) * kTileSize;
constexpr double kCentreY = (kMidY + 0.5) * kTileSize;
// Positive dy goes down the screen. In a 512 x 400 view centred on Offset(0, 0) the point lands at
// pixel (256 + dx, 200 + dy); the pixel positions in the tests are worked out this way.
LonLatText Offset(double dx, double dy)
{
    return AtWorld(kCentreX + dx, kCentreY + dy);
}

// Draws the map into memory of the test's own through the C interface. The stride comes from
// bytesPerLine, as QImage may pad its rows. A refused call gives a null image, which no pixel
// check can mistake for a drawn map.
QImage Render(int map, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // Start from a known colour: a new QImage holds undefined pixels, and any spot the map left
    // undrawn would otherwise vary from run to run.
    image.fill(Qt::black);
    if (MAP_RenderImage(map, image.bits(), size.width(), size.height(), int(image.bytesPerLine())) != 0)
        return {};
    return image;
}

// Looks for an exact match; a pixel blended with its neighbours does not count.
bool HasColour(const QImage& image, QColor colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour)
                return true;
    return false;
}

// QRect's bottom() and right() are the last row and column inside the area, hence the <= in both
// loops. The area must lie within the image.
int WhitePixels(const QImage& image, QRect area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += image.pixelColor(x, y) == QColor(Qt::white);
    return count;
}

// A map callback that frees the map it is called for. It stores 1 for success and -1 for a
// refusal, so the 0 set by the test still means that no call has come.
int FreeTheMap(int map, const char*, int, int, void* user)
{
    *static_cast<int*>(user) = MAP_FreeMap(map) == 0 ? 1 : -1;
    return 0;
}

// What RecordKind saw last. The starting values differ from those of a real report, since -1 is no
// accepted kind and 0 is no valid handle.
struct CallbackLog {
    int calls = 0;
    std::string text;
    int kind = -1;
    int map = 0;
};

int RecordKind(int map, const char* text, int kind, int reserved, void* user)
{
    auto* log = static_cast<CallbackLog*>(user);
    ++log->calls;
    // The text is copied, so the log does not depend on the pointer after the callback returns.
    log->text = text ? text : "";
    log->kind = kind;
    log->map = map;
    return 0;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared. The scratch folder, cache and
// tile store are shared by all tests, while parent_ and map_ are made anew by OpenMap and taken
// down in cleanup.
class MapViewTest : public QObject {
    Q_OBJECT

private:
    // Made with the test object and deleted with its contents when the object goes.
    QTemporaryDir scratch_;
    std::unique_ptr<QWidget> parent_;
    // 0 means that cleanup has no map to free; a test that frees this map itself must set it back
    // to 0.
    int map_ = 0;

    // The view is found as a child of its parent widget; the result is null once the map is gone.
    MapView* ViewOf(QWidget* parent) { return parent->findChild<MapView*>(); }

    // Opens a map centred on the middle tile. The parent gets its size first because the view
    // takes it over, and it is shown because a child of a hidden window never reports isVisible,
    // which the toolbar tests check.
    void OpenMap(int kind = MAP_KIND_GOOGLE)
    {
        parent_ = std::make_unique<QWidget>();
        parent_->resize(kWidth, kHeight);
        parent_->show();
        const LonLatText centre = Offset(0, 0);
        // Cleared so that the check below proves InitMap wrote a handle and did not just leave an
        // old one.
        map_ = 0;
        QCOMPARE(MAP_InitMap(kind, parent_.get(), kZoom, centre.lon.c_str(), centre.lat.c_str(), 0, "default", &map_), 0);
        QVERIFY(map_ != 0);
    }

private slots:
    // The order matters. The environment must be set before MAP_Initialize and the first
    // TileStore::Instance(), as the store fixes its cache folder when it is made. The tiles must
    // be on disk before a map draws, as the store remembers a tile it did not find and does not
    // look at the disk for it again.
    void initTestCase()
    {
        QVERIFY(scratch_.isValid());
        // Nothing of the user's: cache and settings in the scratch folder.
        qputenv("XDG_CACHE_HOME", (scratch_.path() + "/cache").toUtf8());
        qputenv("XDG_CONFIG_HOME", (scratch_.path() + "/config").toUtf8());
        // QFile creates the file but not the folders above it.
        QDir().mkpath(scratch_.path() + "/config/tramvue");
        QFile ini(scratch_.path() + "/config/tramvue/Player.ini");
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[MAP]\nTYPE=0\nTRACKGPS=1\n");
        ini.close();

        QCOMPARE(MAP_Initialize(), 0);
        const QString tiles = TileStore::Instance().CacheFolder();
        // Stops before any tile is written if the store did not take the scratch folder, so the
        // test tiles cannot end up in the user's real cache.
        QVERIFY(tiles.startsWith(scratch_.path() + "/cache/tramvue/tiles/"));
        // Of the 25 places one stays empty and one gets a broken file, which leaves 23 good tiles.
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                if (dx == kMissingDx && dy == kMissingDy)
                    continue;
                const QString folder = tiles + QStringLiteral("%1/%2").arg(kZoom).arg(kMidX + dx);
                QVERIFY(QDir().mkpath(folder));
                const QString path = folder + QStringLiteral("/%1.png").arg(kMidY + dy);
                if (dx == kDamagedDx && dy == kDamagedDy) {
                    QFile damaged(path);
                    QVERIFY(damaged.open(QIODevice::WriteOnly));
                    // A valid PNG signature with no picture behind it: the file opens and looks
                    // like a PNG, but decoding fails.
                    damaged.write("\x89PNG\r\n\x1a\n truncated");
                    continue;
                }
                QImage tile(kTileSize, kTileSize, QImage::Format_RGB32);
                tile.fill(TileColour(dx, dy));
                QVERIFY(tile.save(path));
            }
        }
    }

    // Runs after every test, also after one that failed halfway. The map is freed through its
    // handle while its parent still exists.
    void cleanup()
    {
        if (map_)
            MAP_FreeMap(map_);
        map_ = 0;
        parent_.reset();
    }

    void cleanupTestCase() { MAP_UnInitialize(); }

    void showsCachedTilesCentredAtZoom16()
    {
        OpenMap();
        // 0 means that the handle is good and the map ready; a dead handle gives 1.
        QCOMPARE(MAP_IsLoadComplete(map_), 0);
        MapView* view = ViewOf(parent_.get());
        QVERIFY(view);
        QCOMPARE(view->geometry(), parent_->rect());
        QCOMPARE(view->Zoom(), kZoom);

        // The middle tile spans x 128..383 and y 72..327 of a 512 x 400 view.
        const QImage image = view->grab().toImage();
        // The probes sit on both sides of the tile borders, so a shift of a single pixel fails.
        // The middle tile ends at (383, 327), which makes (384, 399) part of tile (1, 1) and (256,
        // 328) part of tile (0, 1).
        const struct {
            int x, y, dx, dy;
        } probes[] = {
            {256, 200, 0, 0}, {128, 72, 0, 0}, {383, 327, 0, 0},
            {127, 200, -1, 0}, {0, 0, -1, -1}, {256, 71, 0, -1},
            {256, 328, 0, 1}, {383, 399, 0, 1}, {384, 399, 1, 1},
        };
        for (const auto& p : probes)
            QVERIFY2(image.pixelColor(p.x, p.y) == TileColour(p.dx, p.dy),
                     qPrintable(QStringLiteral("pixel %1,%2").arg(p.x).arg(p.y)));
        // The uncached tile right of the middle one is grey, and so is the broken one.
        QCOMPARE(image.pixelColor(384, 200), kMissingTileColour);
        // The last visible pixel of the uncached tile, which covers x from 384 and y 72 to 327.
        QCOMPARE(image.pixelColor(511, 327), kMissingTileColour);
        // This pixel is in tile (-1, 1), the broken file: left of x 128 and below y 327.
        QCOMPARE(image.pixelColor(50, 350), kMissingTileColour);
        // No tile server is set, so nothing was asked of the network.
        QCOMPARE(TileStore::Instance().DownloadsStarted(), 0);
    }

    void markerAndTrackStandWhereTheProjectionPutsThem()
    {
        OpenMap();
        const LonLatText car = Offset(60, -40);   // screen pixel (316, 160)
        QCOMPARE(MAP_InsertVehicle(map_, 0), 0);
        QCOMPARE(MAP_SetVehicleName(map_, 0, " "), 0);
        QCOMPARE(MAP_UpdateVehicle(map_, 0, car.lon.c_str(), car.lat.c_str(), 2, 0, "65.4 km/h", "", ""), 0);

        int track = -1;
        QCOMPARE(MAP_TKInsertTrack(map_, &track), 0);
        QVERIFY(track > 0);
        const LonLatText top = Offset(-150, -100);      // (106, 100)
        const LonLatText bottom = Offset(-150, 100);    // (106, 300)
        QCOMPARE(MAP_TKPushPoint(track, top.lon.c_str(), top.lat.c_str()), 0);
        QCOMPARE(MAP_TKPushPoint(track, bottom.lon.c_str(), bottom.lat.c_str()), 0);
        // Pushed points show only once drawn.
        QImage image = Render(map_, QSize(kWidth, kHeight));
        // Pixel (106, 200) lies halfway between the two points, so the bare tile colour there
        // shows that pushing alone draws no line.
        QCOMPARE(image.pixelColor(106, 200), TileColour(-1, 0));
        QCOMPARE(MAP_TKDrawPoint(track), 0);
        image = Render(map_, QSize(kWidth, kHeight));

        QCOMPARE(image.pixelColor(316, 160), kMarkerColour);
        // Sector 2 points east: the arrow lies right of the marker, not left.
        QCOMPARE(image.pixelColor(316 + 13, 160), kHeadingColour);
        // Without these two checks, a heading drawn as a ring around the marker would pass too.
        QCOMPARE(image.pixelColor(316 - 13, 160), TileColour(0, 0));
        QCOMPARE(image.pixelColor(316, 160 - 13), TileColour(0, 0));
        // Three places along the line from y 100 to y 300, each at least 10 pixels away from its
        // ends.
        for (int y : {110, 200, 290})
            QCOMPARE(image.pixelColor(106, y), kTrackColour);
        // Six pixels beside the line the tile shows again, which bounds the width of the track.
        QCOMPARE(image.pixelColor(106 + 6, 200), TileColour(-1, 0));

        // Sector 0 points north.
        QCOMPARE(MAP_UpdateVehicle(map_, 0, car.lon.c_str(), car.lat.c_str(), 0, 0, "", "", ""), 0);
        image = Render(map_, QSize(kWidth, kHeight));
        // The same vehicle at the same place: the update replaces the old heading and needs no new
        // insert.
        QCOMPARE(image.pixelColor(316, 160 - 13), kHeadingColour);

        // Deleting the track and the vehicle clears them.
        QCOMPARE(MAP_TKDeleteTrack(track), 0);
        // A deleted track's handle is refused with 1, so a late point cannot revive it.
        QCOMPARE(MAP_TKPushPoint(track, top.lon.c_str(), top.lat.c_str()), 1);
        QCOMPARE(MAP_DeleteVehicle(map_, 0), 0);
        image = Render(map_, QSize(kWidth, kHeight));
        QCOMPARE(image.pixelColor(106, 200), TileColour(-1, 0));
        QCOMPARE(image.pixelColor(316, 160), TileColour(0, 0));
        // An update does not create a vehicle: once deleted, number 0 has to be inserted again
        // first.
        QCOMPARE(MAP_UpdateVehicle(map_, 0, car.lon.c_str(), car.lat.c_str(), 0, 0, "", "", ""), 1);
    }

    // The scene has a named vehicle with a heading, an open popup and a track, so a layer drawn by
    // just one of the two ways shows up as a difference.
    void renderedImageEqualsTheWidgetGrab()
    {
        OpenMap();
        const LonLatText car = Offset(20, 60);
        MAP_InsertVehicle(map_, 0);
        // The literal is split because B and the digits after it are hex digits: in one piece they
        // would be read as part of the \xa4 escape.
        MAP_SetVehicleName(map_, 0, "\xe7\xb2\xa4" "B12345");
        MAP_UpdateVehicle(map_, 0, car.lon.c_str(), car.lat.c_str(), 5, 0, "65.4 km/h", "second",
                          "<span class ='b'>Time:</span>2026-12-13 08:00:00<br/>");
        MAP_SelectVehicle(map_, 0);
        int track = -1;
        MAP_TKInsertTrack(map_, &track);
        // Five points rising from pixel (56, 320) to (256, 160), 50 pixels right and 40 up at each
        // step.
        for (int i = 0; i < 5; ++i) {
            const LonLatText p = Offset(-200 + i * 50, 120 - i * 40);
            MAP_TKPushPoint(track, p.lon.c_str(), p.lat.c_str());
        }
        MAP_TKDrawPoint(track);

        MapView* view = ViewOf(parent_.get());
        // QImage's comparison treats images of different formats as unequal, so the grab is
        // brought to the format that Render uses.
        const QImage grab = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage rendered = Render(map_, view->size());
        QCOMPARE(rendered.size(), grab.size());
        QVERIFY(rendered == grab);

        QCOMPARE(Render(map_, QSize(0, 10)), QImage());
        unsigned char pixel[4];
        // Two pixels of 4 bytes need a stride of 8. The refusal has to come before any drawing, as
        // this buffer holds one pixel.
        QCOMPARE(MAP_RenderImage(map_, pixel, 2, 1, 4), 1);   // stride too small
        // The size and stride fit here, so the null buffer alone is the reason for the refusal.
        QCOMPARE(MAP_RenderImage(map_, nullptr, 1, 1, 4), 1);
    }

    void popupShowsTheTextAndLoadsNothing()
    {
        // A picture the popup must never show, though its text names it.
        const QString redPath = scratch_.path() + "/red.png";
        QImage red(64, 64, QImage::Format_RGB32);
        // Pure red cannot come from a tile, as every tile colour has a blue part of 120. A single
        // red pixel therefore means that the picture was loaded.
        red.fill(QColor(255, 0, 0));
        QVERIFY(red.save(redPath));

        OpenMap();
        const LonLatText car = Offset(0, 100);   // (256, 300): room for the popup above
        MAP_InsertVehicle(map_, 0);
        // Names the picture in three ways, as a file address, as a bare path and as a table
        // background, and adds a web address. The escaped <b> around the driver's name must stay
        // text.
        const std::string html = "<span class ='b'>Driver:</span>&lt;b&gt;Li&lt;/b&gt;<br/><img src=\"file://" +
                                 redPath.toStdString() + "\" width=64 height=64><img src=\"" +
                                 redPath.toStdString() + "\"><img src=\"http://127.0.0.1:9/t.png\">" +
                                 "<table background=\"" + redPath.toStdString() + "\" width=60><tr><td>x</td></tr></table>";
        QCOMPARE(MAP_UpdateVehicle(map_, 0, car.lon.c_str(), car.lat.c_str(), 0, 0, "", "", html.c_str()), 0);
        // Taken before the vehicle is selected; the click at the end must bring back exactly this
        // image.
        const QImage closed = Render(map_, QSize(kWidth, kHeight));

        QCOMPARE(MAP_SelectVehicle(map_, 0), 0);
        const QImage open = Render(map_, QSize(kWidth, kHeight));
        // The popup's white box stands above the marker ...
        const QRect above(0, 0, kWidth, 300 - 14);
        // The two limits lie far apart, so stray white pixels do not matter while a popup box
        // clearly does.
        QVERIFY(WhitePixels(closed, above) < 100);
        QVERIFY(WhitePixels(open, above) > 2000);
        // Rows 286 to 399 hold the marker and what is below it. Equal counts show that the popup
        // stays above them.
        QCOMPARE(WhitePixels(open, QRect(0, 300 - 14, kWidth, 114)), WhitePixels(closed, QRect(0, 300 - 14, kWidth, 114)));
        // ... and holds no pixel of the named picture.
        QVERIFY(!HasColour(open, QColor(255, 0, 0)));
        // The count covers the tile store's own requests.
        QCOMPARE(TileStore::Instance().DownloadsStarted(), 0);

        // A click on the marker closes the popup again.
        MapView* view = ViewOf(parent_.get());
        // The click hits the centre of the marker. It switches the popup, so the second click
        // opens it again with the same picture as after MAP_SelectVehicle.
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(256, 300));
        QVERIFY(Render(map_, QSize(kWidth, kHeight)) == closed);
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(256, 300));
        QVERIFY(Render(map_, QSize(kWidth, kHeight)) == open);
    }

    void handlesAreUniqueAndMapsIndependent()
    {
        // These widgets are never shown, so the test also relies on maps drawing into an image
        // while hidden. They are locals: a check that fails and returns early still destroys both
        // views.
        QWidget first, second;
        first.resize(kWidth, kHeight);
        second.resize(kWidth, kHeight);
        const LonLatText a = Offset(0, 0);
        const LonLatText b = Offset(2 * kTileSize, 0);   // the middle of tile (+2, 0)
        int mapA = 0, mapB = 0;
        QCOMPARE(MAP_InitMap(MAP_KIND_GOOGLE, &first, kZoom, a.lon.c_str(), a.lat.c_str(), 0, "default", &mapA), 0);
        QCOMPARE(MAP_InitMap(MAP_KIND_BAIDU, &second, kZoom, b.lon.c_str(), b.lat.c_str(), 0, "default", &mapB), 0);
        QVERIFY(mapA > 0 && mapB > 0 && mapA != mapB);

        int trackA = -1, trackB = -1;
        QCOMPARE(MAP_TKInsertTrack(mapA, &trackA), 0);
        QCOMPARE(MAP_TKInsertTrack(mapB, &trackB), 0);
        // A set drops duplicates, so four entries mean that map and track handles share one range
        // of numbers without a clash.
        const std::set<int> handles{mapA, mapB, trackA, trackB};
        QCOMPARE(int(handles.size()), 4);

        // Each map draws its own centre and its own vehicles.
        MAP_InsertVehicle(mapA, 0);
        MAP_UpdateVehicle(mapA, 0, a.lon.c_str(), a.lat.c_str(), 0, 0, "", "", "");
        const QImage imageA = Render(mapA, QSize(kWidth, kHeight));
        const QImage imageB = Render(mapB, QSize(kWidth, kHeight));
        QCOMPARE(imageA.pixelColor(256, 200), kMarkerColour);
        // 56 pixels left of the centre: still inside the middle tile of either map, but clear of
        // the marker.
        QCOMPARE(imageA.pixelColor(200, 200), TileColour(0, 0));
        QCOMPARE(imageB.pixelColor(200, 200), TileColour(2, 0));
        QVERIFY(!HasColour(imageB, kMarkerColour));
        // Vehicle 0 was inserted in the first map; the second does not know that number.
        QCOMPARE(MAP_SelectVehicle(mapB, 0), 1);

        // Freeing one leaves the other; its handles are dead and never return.
        QCOMPARE(MAP_FreeMap(mapA), 0);
        QCOMPARE(MAP_IsLoadComplete(mapA), 1);
        // A track has no life of its own: freeing its map kills its handle too.
        QCOMPARE(MAP_TKDrawPoint(trackA), 1);
        // Freeing twice is answered with 1 and does not touch the other map.
        QCOMPARE(MAP_FreeMap(mapA), 1);
        QCOMPARE(MAP_IsLoadComplete(mapB), 0);
        QCOMPARE(MAP_TKDrawPoint(trackB), 0);
        int mapC = 0;
        // The parent of the freed map can take a new one.
        QCOMPARE(MAP_InitMap(MAP_KIND_MAPINFO, &first, kZoom, a.lon.c_str(), a.lat.c_str(), 0, "default", &mapC), 0);
        // A reused number would let an old handle held by a caller act on the new map.
        QVERIFY(handles.count(mapC) == 0);
        QCOMPARE(MAP_IsLoadComplete(0), 1);

        // A map whose parent is destroyed goes with it; its handle just fails.
        {
            // The inner block ends the widget's life while its handles live on in mapA and trackA,
            // which are tried afterwards.
            QWidget doomed;
            int mapD = 0;
            QCOMPARE(MAP_InitMap(MAP_KIND_GOOGLE, &doomed, kZoom, a.lon.c_str(), a.lat.c_str(), 0, "", &mapD), 0);
            int trackD = -1;
            QCOMPARE(MAP_TKInsertTrack(mapD, &trackD), 0);
            mapA = mapD;
            trackA = trackD;
        }
        QCOMPARE(MAP_IsLoadComplete(mapA), 1);
        // The texts and the zoom are good, so the dead handle is what makes the call fail.
        QCOMPARE(MAP_SetCenter(mapA, a.lon.c_str(), a.lat.c_str(), kZoom, 0), 1);
        QCOMPARE(MAP_TKPushPoint(trackA, a.lon.c_str(), a.lat.c_str()), 1);

        MAP_FreeMap(mapB);
        MAP_FreeMap(mapC);
    }

    void onlyTheSettingsMapKindsAreAccepted()
    {
        const LonLatText c = Offset(0, 0);
        QWidget host;
        for (int kind : {2, -1, 4, 100}) {
            // 77 is a marker value: a refused call must leave the caller's variable as it was.
            int handle = 77;
            QCOMPARE(MAP_InitMap(kind, &host, kZoom, c.lon.c_str(), c.lat.c_str(), 0, "default", &handle), 1);
            QCOMPARE(handle, 77);
        }
        // The refused calls must not leave a half-made view in the parent either.
        QCOMPARE(host.findChild<MapView*>(), nullptr);

        OpenMap(MAP_KIND_BAIDU);
        CallbackLog log;
        QCOMPARE(MAP_SetMapMarkerCB(map_, &log, RecordKind), 0);
        MapView* view = ViewOf(parent_.get());
        QCOMPARE(view->Kind(), MAP_KIND_BAIDU);
        for (int kind : {2, -1, 4})
            QVERIFY(!view->ReportMapKind(kind));
        // A report arrives through the event loop, so pending events are run first; without this
        // the count of 0 would prove nothing.
        QCoreApplication::processEvents();
        QCOMPARE(log.calls, 0);

        // The toolbar's kind box offers exactly the three kinds and reports the choice.
        QCOMPARE(MAP_ShowToolbar(map_, 8, 1), 0);
        // Here 8 stands for the kind box and the last argument shows or hides it. The box is found
        // by its object name, which has to stay the same.
        auto* kinds = view->findChild<QComboBox*>(QStringLiteral("mapKind"));
        QVERIFY(kinds && kinds->isVisible());
        QCOMPARE(kinds->count(), 3);
        QCOMPARE(kinds->currentData().toInt(), MAP_KIND_BAIDU);
        const int mapInfo = kinds->findData(MAP_KIND_MAPINFO);
        QVERIFY(mapInfo >= 0);
        kinds->setCurrentIndex(mapInfo);
        // Changing the index from code does not emit activated, which QComboBox sends for a user's
        // choice, so the test sends it itself.
        emit kinds->activated(mapInfo);
        // Waits for the report, which need not have come by the time the signal returns.
        QTRY_COMPARE(log.calls, 1);
        QCOMPARE(log.text, std::string("1"));
        QCOMPARE(log.kind, MAP_KIND_MAPINFO);
        QCOMPARE(log.map, map_);

        QCOMPARE(MAP_ShowToolbar(map_, 8, 0), 0);
        QVERIFY(!kinds->isVisible());

        // The program closes its window on a new kind, freeing the map from
        // inside the callback.
        int freed = 0;
        QCOMPARE(MAP_SetMapMarkerCB(map_, &freed, FreeTheMap), 0);
        emit kinds->activated(kinds->findData(MAP_KIND_GOOGLE));
        QTRY_COMPARE(freed, 1);
        QCOMPARE(MAP_IsLoadComplete(map_), 1);
        // The handle is dead at once, but the view may go a little later, from the event loop, as
        // the callback can still be running below its own code.
        QTRY_VERIFY(!ViewOf(parent_.get()));
        map_ = 0;
    }

    // Follows one map through a fixed order of steps: each zoom value below depends on the step
    // before it.
    void userZoomSurvivesRecentring()
    {
        OpenMap();
        MapView* view = ViewOf(parent_.get());
        QCOMPARE(view->Zoom(), kZoom);

        // The first centring sets its zoom, even after the user zoomed.
        QWheelEvent up(QPointF(256, 200), view->mapToGlobal(QPointF(256, 200)), QPoint(), QPoint(0, 120),
                       Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &up);
        // A wheel turn of 120 is one notch and zooms in by one level, here from 16 to 17.
        QCOMPARE(view->Zoom(), kZoom + 1);
        const LonLatText c = Offset(0, 0);
        QCOMPARE(MAP_SetCenter(map_, c.lon.c_str(), c.lat.c_str(), kZoom, 0), 0);
        QCOMPARE(view->Zoom(), kZoom);

        // Later centrings move the map but keep the user's zoom.
        QWheelEvent down(QPointF(256, 200), view->mapToGlobal(QPointF(256, 200)), QPoint(), QPoint(0, -240),
                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &down);
        // Two notches back, from 16 to 14.
        QCOMPARE(view->Zoom(), kZoom - 2);
        const LonLatText moved = Offset(100, 0);
        QCOMPARE(MAP_SetCenter(map_, moved.lon.c_str(), moved.lat.c_str(), kZoom, 0), 0);
        QCOMPARE(view->Zoom(), kZoom - 2);
        // Compared as text because the centre was passed with seven decimals and the double behind
        // it has lost the digits beyond them.
        QCOMPARE(QString::fromStdString(Coordinate(view->CenterLon())), QString::fromStdString(moved.lon));

        // Bad texts are refused and change nothing.
        for (const char* bad : {"113,9342806", "", "abc", "200.0"})
            QCOMPARE(MAP_SetCenter(map_, bad, c.lat.c_str(), kZoom, 0), 1);
        // Still the place of the last good call: a refused text moves nothing, not even when the
        // latitude beside it is good.
        QCOMPARE(QString::fromStdString(Coordinate(view->CenterLon())), QString::fromStdString(moved.lon));

        // Toolbar zoom buttons.
        MAP_ShowToolbar(map_, 1, 1);
        // With 1 as the item, the toolbar shows the zoom buttons; these too are found by object
        // name.
        auto* zoomIn = view->findChild<QWidget*>(QStringLiteral("zoomIn"));
        QVERIFY(zoomIn && zoomIn->isVisible());
        QTest::mouseClick(zoomIn, Qt::LeftButton);
        // One level in from 14 gives 15, so the button works from the zoom the user chose, not
        // from that of the centring call.
        QCOMPARE(view->Zoom(), kZoom - 1);
    }

    void dragPansAndTheMapFollowsItsParent()
    {
        OpenMap();
        MapView* view = ViewOf(parent_.get());
        // The events are built by hand to hold the button down between them. As Qt reports it, a
        // move has no button of its own but lists the left one as held, and a release no longer
        // lists it.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(300, 200), view->mapToGlobal(QPointF(300, 200)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent move(QEvent::MouseMove, QPointF(200, 200), view->mapToGlobal(QPointF(200, 200)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(200, 200), view->mapToGlobal(QPointF(200, 200)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view, &press);
        QApplication::sendEvent(view, &move);
        QApplication::sendEvent(view, &release);
        // Dragged 100 pixels left: the middle tile now spans x 28..283.
        const QImage image = Render(map_, view->size());
        // The tile's right edge moved from 383 to 283, so the next pixel already belongs to the
        // uncached tile.
        QCOMPARE(image.pixelColor(283, 200), TileColour(0, 0));
        QCOMPARE(image.pixelColor(284, 200), kMissingTileColour);

        // No map call follows: the view has to take the new size from its parent's resize alone.
        parent_->resize(300, 200);
        QCOMPARE(view->size(), QSize(300, 200));
        // Puts the view out of place so that MAP_MoveWnd has something to correct.
        view->setGeometry(0, 0, 10, 10);
        QCOMPARE(MAP_MoveWnd(map_), 0);
        QCOMPARE(view->geometry(), QRect(0, 0, 300, 200));
    }

    void unreadableCentreFallsBackToTheDefault()
    {
        QWidget host;
        int map = 0;
        // Three bad values at once: a zoom of 99, a comma in the longitude and no latitude.
        // Opening still succeeds with default values, unlike MAP_SetCenter, which refuses bad
        // texts.
        QCOMPARE(MAP_InitMap(MAP_KIND_GOOGLE, &host, 99, "113,93", nullptr, 0, "default", &map), 0);
        MapView* view = host.findChild<MapView*>();
        QVERIFY(view);
        // An exact comparison is right here, as the default never passes through a seven-decimal
        // text.
        QCOMPARE(view->CenterLon(), 113.93428055555556);
        QCOMPARE(view->CenterLat(), 22.553338888888891);
        QCOMPARE(view->Zoom(), 16);
        // A map needs a parent to live in and a place to put its handle; without either the call
        // fails.
        QCOMPARE(MAP_InitMap(MAP_KIND_GOOGLE, nullptr, kZoom, "1", "1", 0, "default", &map), 1);
        QCOMPARE(MAP_InitMap(MAP_KIND_GOOGLE, &host, kZoom, "1", "1", 0, "default", nullptr), 1);
    }

    // Last: it changes the settings file the other tests read.
    void aTileServerOtherThanTheWebIsNeverAsked()
    {
        QFile ini(scratch_.path() + "/config/tramvue/Player.ini");
        // WriteOnly empties the file, so the lines written in initTestCase are gone and the new
        // address stands alone.
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // arg replaces just %1; the fields in braces stay for the map to fill in.
        ini.write(QStringLiteral("[MAP]\nTILESERVER=file://%1/{z}/{x}/{y}.png\n").arg(scratch_.path()).toUtf8());
        ini.close();
        OpenMap();
        const QImage image = Render(map_, QSize(kWidth, kHeight));
        // This pixel is in the tile that is not cached, the kind of tile the store would ask a
        // server for.
        QCOMPARE(image.pixelColor(450, 200), kMissingTileColour);
        // The count rises as soon as a request is started, whatever its answer, so 0 means that
        // the file address was never tried.
        QCOMPARE(TileStore::Instance().DownloadsStarted(), 0);
    }
};

// The test class is declared in a source file, so the moc output has to be included below for its
// signals and slots to exist.
QTEST_MAIN(MapViewTest)
#include "MapViewTest.moc"
