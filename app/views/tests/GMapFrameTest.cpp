// The map frame hosting a real map through the wrapper, on the offscreen
// platform, drawn from synthetic tiles written into a temporary cache: the
// frame's layout, tiles centred at zoom 16, grey for a missing tile, no
// download without a tile server, marker and track where the projection
// puts them, the report's rendered image against the widget, and the user's
// zoom surviving the regular re-centring.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QTest>
#include <memory>

#include "GMap.h"
#include "Language.h"
#include "MapLayers.h"
#include "MapMath.h"
#include "MapView.h"
#include "TileStore.h"
#include "WndFrame.h"

namespace {

// The middle tile of the synthetic area (Shenzhen at zoom 16).
constexpr int kZoom = 16;
constexpr int kMidX = 53509;
constexpr int kMidY = 28551;
constexpr int kMissingDx = 1;   // the tile right of the middle one is not cached
constexpr int kMapWidth = 512;
constexpr int kMapHeight = 400;

QColor TileColour(int dx, int dy) { return QColor(30 + (dx + 2) * 20, 30 + (dy + 2) * 20, 140); }

// Coordinate texts of the point (dx, dy) screen pixels from the middle of
// the middle tile, by the component's own projection.
struct LonLat {
    QString lon, lat;
};
LonLat Offset(double dx, double dy)
{
    double lon = 0, lat = 0;
    cartenza::WorldToLonLat({(kMidX + 0.5) * cartenza::kTileSize + dx, (kMidY + 0.5) * cartenza::kTileSize + dy},
                            kZoom, lon, lat);
    return {QString::number(lon, 'f', 7), QString::number(lat, 'f', 7)};
}

GpsRecord Gps()
{
    GpsRecord r{};
    r.valid = 1;
    r.speed = 6540;
    return r;
}

}  // namespace

class GMapFrameTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir scratch_;
    std::unique_ptr<CWndFrame> frame_;
    std::unique_ptr<CGMap> map_;

    void OpenMap()
    {
        frame_ = std::make_unique<CWndFrame>();
        frame_->resize(kMapWidth + 4, kMapHeight + 4);
        frame_->show();
        map_ = std::make_unique<CGMap>();
        const LonLat centre = Offset(0, 0);
        QVERIFY(map_->InitMap(MAP_KIND_GOOGLE, frame_->GetChildHwnd(), centre.lon, centre.lat));
        QVERIFY(map_->IsLoadComplete());
    }
    cartenza::MapView* View() { return frame_->GetChildHwnd()->findChild<cartenza::MapView*>(); }
    void Update(const LonLat& at)
    {
        const GpsRecord gps = Gps();
        const SYSTEMTIME time{2026, 12, 0, 13, 9, 41, 7, 0};
        map_->UpdateVehicle(0, QStringLiteral("B12"), at.lon, at.lat, QStringLiteral("65.4 km/h"), 2, &gps, nullptr,
                            &time, QStringLiteral("Li"));
        // The main window centres twice after each sample.
        map_->SetCenter(at.lon, at.lat);
        map_->SetCenter(at.lon, at.lat);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(scratch_.isValid());
        qputenv("XDG_CACHE_HOME", (scratch_.path() + "/cache").toUtf8());
        qputenv("XDG_CONFIG_HOME", (scratch_.path() + "/config").toUtf8());
        QVERIFY(QDir().mkpath(scratch_.path() + "/config/tramvue"));
        QFile ini(scratch_.path() + "/config/tramvue/Player.ini");
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[MAP]\nTYPE=0\n");   // no TILESERVER: nothing may be downloaded
        ini.close();
        CLanguage::GetInstance()->Load(TRAMVUE_BIN_DIR "/language/english");

        CGMap::Initialize();
        const QString tiles = cartenza::TileStore::Instance().CacheFolder();
        QVERIFY(tiles.startsWith(scratch_.path() + "/cache/"));
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                if (dx == kMissingDx && dy == 0)
                    continue;
                const QString folder = tiles + QStringLiteral("%1/%2").arg(kZoom).arg(kMidX + dx);
                QVERIFY(QDir().mkpath(folder));
                QImage tile(cartenza::kTileSize, cartenza::kTileSize, QImage::Format_RGB32);
                tile.fill(TileColour(dx, dy));
                QVERIFY(tile.save(folder + QStringLiteral("/%1.png").arg(kMidY + dy)));
            }
        }
    }

    void cleanup()
    {
        if (map_)
            map_->FreeMap();
        map_.reset();
        frame_.reset();
    }

    void cleanupTestCase()
    {
        CGMap::UnInitialize();
        CLanguage::ReleaseInstance();
    }

    void frameLeavesItsBorderFree()
    {
        CWndFrame frame;
        QVERIFY(frame.GetChildHwnd());
        frame.resize(100, 60);
        frame.show();
        QCOMPARE(frame.GetChildHwnd()->geometry(), QRect(QPoint(1, 1), QPoint(96, 56)));
        const QImage image = frame.grab().toImage();
        QCOMPARE(image.pixelColor(0, 30), QColor(0x7F, 0x7F, 0x7F));
        // The outline's right edge is at right - 2, as the border of a rounded
        // rectangle over (left, top, right - 1, bottom - 1) lies inside it.
        QCOMPARE(image.pixelColor(97, 30), QColor(0xF2, 0xF2, 0xF2));
        QCOMPARE(image.pixelColor(98, 30), QColor(0x7F, 0x7F, 0x7F));
        QVERIFY(!frame.mask().contains(QPoint(0, 0)));
        QVERIFY(frame.mask().contains(QPoint(50, 30)));
    }

    void showsCachedTilesCentredAtZoom16()
    {
        OpenMap();
        QCOMPARE(View()->geometry(), QRect(0, 0, kMapWidth, kMapHeight));
        QCOMPARE(View()->Zoom(), kZoom);
        // The middle tile spans x 128..383 and y 72..327 of the 512 x 400 map.
        const QImage image = frame_->GetChildHwnd()->grab().toImage();
        const struct {
            int x, y, dx, dy;
        } probes[] = {{256, 200, 0, 0}, {128, 72, 0, 0}, {383, 327, 0, 0}, {127, 200, -1, 0},
                      {0, 0, -1, -1},   {256, 71, 0, -1}, {256, 328, 0, 1}, {384, 399, 1, 1}};
        for (const auto& p : probes)
            QVERIFY2(image.pixelColor(p.x, p.y) == TileColour(p.dx, p.dy),
                     qPrintable(QStringLiteral("pixel %1,%2").arg(p.x).arg(p.y)));
        QCOMPARE(image.pixelColor(384, 200), cartenza::kMissingTileColour);
        QCOMPARE(image.pixelColor(511, 327), cartenza::kMissingTileColour);
        QCOMPARE(cartenza::TileStore::Instance().DownloadsStarted(), 0);

        // The map follows its frame.
        frame_->resize(304, 204);
        map_->MoveWindow();
        QCOMPARE(View()->geometry(), QRect(0, 0, 300, 200));
    }

    void markerAndTrackStandWhereTheProjectionPutsThemAndTheReportImageEqualsTheWidget()
    {
        OpenMap();
        map_->InsertTrack();
        Update(Offset(-200, 100));
        Update(Offset(150, 100));
        // Re-centred on each sample: move back to the middle to read pixels.
        const LonLat centre = Offset(0, 0);
        map_->SetCenter(centre.lon, centre.lat);
        QImage image = map_->RenderImage();
        QCOMPARE(image.size(), QSize(kMapWidth, kMapHeight));
        // The track from (56, 300) to (406, 300), below the popup that opens
        // above the marker at its end.
        for (int x : {80, 250, 350})
            QCOMPARE(image.pixelColor(x, 300), cartenza::kTrackColour);
        QCOMPARE(image.pixelColor(250, 306), TileColour(0, 0));
        QCOMPARE(image.pixelColor(406, 300), cartenza::kMarkerColour);

        // The rendered image is what the widget shows, popup included.
        const QImage grab = frame_->GetChildHwnd()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QVERIFY(image == grab);

        // A seek: the old line goes, the next sample starts a new one.
        map_->ResetTrack();
        map_->InsertTrack();
        Update(Offset(100, -50));
        map_->SetCenter(centre.lon, centre.lat);
        image = map_->RenderImage();
        QCOMPARE(image.pixelColor(250, 300), TileColour(0, 0));
        QCOMPARE(image.pixelColor(356, 150), cartenza::kMarkerColour);

        // Closing the recording removes marker and track.
        map_->DeleteVehicle(0);
        map_->DeleteTrack();
        image = map_->RenderImage();
        QCOMPARE(image.pixelColor(356, 150), TileColour(0, 0));
    }

    // A driver text from a hostile recording names a picture: the popup shows
    // the text and loads nothing.
    void popupShowsRecordedMarkupAsText()
    {
        const QString redPath = scratch_.path() + "/red.png";
        QImage red(64, 64, QImage::Format_RGB32);
        red.fill(QColor(255, 0, 0));
        QVERIFY(red.save(redPath));
        OpenMap();
        const LonLat at = Offset(0, 150);
        const GpsRecord gps = Gps();
        map_->UpdateVehicle(0, QStringLiteral("B12"), at.lon, at.lat, QStringLiteral("65.4 km/h"), 0, &gps, nullptr,
                            nullptr, QStringLiteral("<img src=\"file://%1\" width=64 height=64>").arg(redPath));
        const QImage image = map_->RenderImage();
        int whites = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                QVERIFY(image.pixelColor(x, y) != QColor(255, 0, 0));
                whites += image.pixelColor(x, y) == QColor(Qt::white);
            }
        QVERIFY(whites > 2000);   // the popup is open
        QCOMPARE(cartenza::TileStore::Instance().DownloadsStarted(), 0);
    }

    void userZoomSurvivesTheRegularUpdates()
    {
        OpenMap();
        const LonLat centre = Offset(0, 0);
        map_->SetCenter(centre.lon, centre.lat);   // opening a recording
        cartenza::MapView* view = View();
        QWheelEvent up(QPointF(256, 200), view->mapToGlobal(QPointF(256, 200)), QPoint(), QPoint(0, 120),
                       Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &up);
        QCOMPARE(view->Zoom(), kZoom + 1);
        for (int i = 0; i < 3; ++i)
            Update(Offset(10 * i, 0));
        QCOMPARE(view->Zoom(), kZoom + 1);
        // No tile of zoom 17 is cached: the middle is grey.
        QCOMPARE(map_->RenderImage().pixelColor(200, 330), cartenza::kMissingTileColour);
        QCOMPARE(cartenza::TileStore::Instance().DownloadsStarted(), 0);
    }
};

QTEST_MAIN(GMapFrameTest)
#include "GMapFrameTest.moc"
