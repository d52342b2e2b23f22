// A generated card with GPS played through the player, its side data routed
// as the main window routes it (the engine's callback splits each frame into
// posted records; the interface thread moves the vehicle on the map and feeds
// the speed curve and the acceleration strip): the marker follows the
// manifest's track, the curves are drawn from the side data, and a
// screenshot of map and curves is kept in the tests' output folder.
#include <QApplication>
#include <QDir>
#include <QTest>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AVPlayer.h"
#include "FixtureTestSupport.h"
#include "GMap.h"
#include "GMapPlayTrack.h"
#include "GPSTool.h"
#include "Language.h"
#include "MapLayers.h"
#include "MapMath.h"
#include "MapView.h"
#include "Manifest.h"
#include "MessageEvent.h"
#include "PlaybackTestSupport.h"
#include "PreviewPass.h"
#include "TileStore.h"
#include "WndFrame.h"
#include "WndSensor.h"
#include "WndSpeedCurve.h"
#include "WndVideo.h"

namespace {

const QColor kCurveColor = ToQColor(0xFF5705);
const QColor kAxisColors[3] = {ToQColor(0xE61414), ToQColor(0x201AEB), ToQColor(0x327C1C)};

int CountNear(const QImage& image, const QRect& area, QColor color, int tolerance = 40)
{
    int count = 0;
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) +
                    std::abs(c.blue() - color.blue()) < tolerance)
                ++count;
        }
    return count;
}

// Marker positions as the map component received them; every call goes on
// to the real component.
std::vector<std::pair<std::string, std::string>> g_markerPositions;
MapFunctions RecordingCartenza()
{
    MapFunctions table = CGMap::GetCartenzaFunctions();
    table.UpdateVehicle = [](int map, int id, const char* lon, const char* lat, int direction, int flags,
                             const char* label, const char* label2, const char* info) {
        g_markerPositions.emplace_back(lon, lat);
        return MAP_UpdateVehicle(map, id, lon, lat, direction, flags, label, label2, info);
    };
    return table;
}

template <typename Record>
const Record* RecordOf(const CMessageEvent& message)
{
    return message.Record() && message.RecordSize() == sizeof(Record)
               ? static_cast<const Record*>(message.Record()) : nullptr;
}

// The main window's part in this: side-data messages in, map and views out.
// Every GPS sample updates the map here (the main window spaces them by its
// CARTIMEOUT setting), and the track is kept as with TRACKGPS on.
class TelemetryRouter : public QObject {
public:
    TelemetryRouter(CGMap& map, CWndSpeedCurve& speed, CWndSensor& sensor) : map_(map), speed_(speed), sensor_(sensor)
    {
    }
    static void SideDataCallBack(int, const uint8_t* data, int length, uint32_t timeLow, uint32_t timeHigh,
                                 void* user)
    {
        PostSideData(static_cast<TelemetryRouter*>(user), data, length,
                     int64_t((uint64_t(timeHigh) << 32) | timeLow));
    }
    int gpsSamples = 0;
    int sensorSamples = 0;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != CMessageEvent::EventType())
            return QObject::event(event);
        const auto& message = *static_cast<CMessageEvent*>(event);
        if (message.Message() == WM_GPS_DATA) {
            if (const GpsRecord* gps = RecordOf<GpsRecord>(message))
                OnGps(*gps, message.FrameTime());
        } else if (message.Message() == WM_SENSOR_DATA) {
            if (const SensorRecord* sensor = RecordOf<SensorRecord>(message)) {
                sensor_.AddRawSample(message.FrameTime(), sensor);
                ++sensorSamples;
            }
        }
        return true;
    }

private:
    void OnGps(const GpsRecord& gps, int64_t frameTime)
    {
        ++gpsSamples;
        speed_.AddGpsSample(frameTime, gps.speed, gps.speedUnit);
        QString longitude, latitude;
        if (!CGPSTool::FormatCoordinates(gps, longitude, latitude))
            return;
        map_.InsertTrack(0);
        const SYSTEMTIME time{2023, 1, 0, 15, 10, 15, 0, 0};
        map_.UpdateVehicle(0, QStringLiteral("PLATE-B12345"), longitude, latitude,
                           CGPSTool::FormatSpeed(gps.speed / 10, gps.speedUnit == 1),
                           CGPSTool::GetCompassSector(gps.direction / 100), &gps, nullptr, &time,
                           QStringLiteral("DRIVER-LI"));
        map_.SetCenter(longitude, latitude);
        map_.SetCenter(longitude, latitude);
    }

    CGMap& map_;
    CWndSpeedCurve& speed_;
    CWndSensor& sensor_;
};

// Tiles of a checker pattern around a coordinate at zoom 16.
bool WriteTiles(const QString& folder, double lon, double lat)
{
    const cartenza::WorldPoint p = cartenza::LonLatToWorld(lon, lat, 16);
    const int cx = int(p.x / cartenza::kTileSize), cy = int(p.y / cartenza::kTileSize);
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            const QString dir = folder + QStringLiteral("16/%1").arg(cx + dx);
            if (!QDir().mkpath(dir))
                return false;
            QImage tile(cartenza::kTileSize, cartenza::kTileSize, QImage::Format_RGB32);
            tile.fill(((dx + dy) & 1) ? QColor(214, 230, 214) : QColor(236, 240, 226));
            if (!tile.save(dir + QStringLiteral("/%1.png").arg(cy + dy)))
                return false;
        }
    return true;
}

}  // namespace

class GMapPlayTest : public QObject {
    Q_OBJECT

private:
    std::string scratch_;
    std::unique_ptr<TempFolder> cards_;
    MapFunctions recording_ = RecordingCartenza();

private slots:
    void initTestCase()
    {
        scratch_ = SetUpScratchSettings("map-play");
        QVERIFY(!scratch_.empty());
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", QByteArray::fromStdString(scratch_ + "sound.raw"));
        CLanguage::GetInstance()->Load(TRAMVUE_BIN_DIR "/language/english");
        cards_ = std::make_unique<TempFolder>();
        QVERIFY(!cards_->Path().empty());
        CAVPlayer::Initialize();
        CGMap::SetMapFunctions(&recording_);
        CGMap::Initialize();
    }

    void cleanupTestCase()
    {
        CGMap::UnInitialize();
        CGMap::SetMapFunctions(nullptr);
        CAVPlayer::UnInitialize();
        cards_.reset();
        CSetting::ReleaseInstance();
        CLanguage::ReleaseInstance();
        DeleteFolderTree(scratch_);
    }

    void markerFollowsTheTrackAndCurvesDrawTheSideData()
    {
        const std::string card = cards_->Path() + "cobalt/";
        QCOMPARE(RunProgram({TRAMVUE_BIN_DIR "/fixturegen", "cobalt", "--out", card, "--days", "1", "--channels",
                             "1", "--seconds", "6"})
                     .status,
                 0);
        std::vector<ManifestFile> files;
        QVERIFY(Manifest::Read(card + "manifest.txt", files, nullptr));
        QVERIFY(!files.empty());
        const ManifestFile& file = files.front();

        const std::vector<std::pair<std::string, std::string>> expected = ExpectedTrack(file);
        QVERIFY(expected.size() >= 8);

        // The tile cache the map reads lies under the scratch folder.
        QVERIFY(cartenza::TileStore::Instance().CacheFolder().startsWith(QString::fromStdString(scratch_)));
        QVERIFY(WriteTiles(cartenza::TileStore::Instance().CacheFolder(), QString::fromStdString(expected[0].first).toDouble(),
                           QString::fromStdString(expected[0].second).toDouble()));

        // The video panel's pieces: a pane, the map frame, the speed curve and
        // the acceleration strip.
        QWidget panel;
        panel.resize(1000, 700);
        panel.setStyleSheet(QStringLiteral("background: rgb(230, 230, 230)"));
        auto* pane = new CWndVideo(&panel);
        auto* frame = new CWndFrame(&panel);
        auto* speed = new CWndSpeedCurve(&panel);
        auto* sensor = new CWndSensor(&panel);
        pane->setGeometry(5, 5, 480, 400);
        frame->setGeometry(495, 5, 500, 400);
        speed->setGeometry(5, 415, 990, 138);
        sensor->setGeometry(5, 557, 990, 138);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));

        CGMap map;
        QVERIFY(map.InitMap(MAP_KIND_GOOGLE, frame->GetChildHwnd(), QString::fromStdString(expected[0].first),
                            QString::fromStdString(expected[0].second)));
        TelemetryRouter router(map, *speed, *sensor);

        char path[1][MAX_PATH_LEN] = {};
        std::snprintf(path[0], MAX_PATH_LEN, "%s%s", card.c_str(), file.relativePath.c_str());
        PluginName name{};
        QCOMPARE(AVPLAY_CheckFileName(path[0], &name), 0);
        WindowHandle* windows[1] = {pane->GetViewHwnd()};
        const int channels[1] = {0};
        CAVPlayer player;
        player.SetPluginName(name);
        QCOMPARE(player.OpenFile(path, channels, windows, 1, 0), 0);
        QVERIFY(player.SetBFrameCallBack(&router, &TelemetryRouter::SideDataCallBack));
        FileInfo info{};
        QVERIFY(player.GetFileInfo(info));
        // An open recording gives its own I/O names.
        FileGroupRecord named{};
        IoNames expectedNames{};
        QVERIFY(player.GetIOName(expectedNames));
        QCOMPARE(CGPSTool::ReadIoNames(player, named), 1);
        QCOMPARE(std::memcmp(&named.ioNames, &expectedNames, sizeof expectedNames), 0);
        // What the main window does when a group opens: views reset to the
        // recording, the map centred on its first fix.
        speed->SetFileInfo(&info);
        speed->UpdateTimeAxis();
        sensor->SetDuration(info.durationMs);
        const int startSecond = info.start.wHour * 3600 + info.start.wMinute * 60 + info.start.wSecond;
        speed->SetVisibleRange(startSecond - 1, startSecond + info.durationMs / 1000 + 1);
        GpsRecord first{};
        QString lon, lat;
        if (player.ReadFirstGPSInfo(0, first) && CGPSTool::FormatCoordinates(first, lon, lat))
            map.SetCenter(lon, lat);
        // Every fix reaches the map in play, the first one too.
        const std::vector<std::pair<std::string, std::string>>& played = expected;

        g_markerPositions.clear();
        QVERIFY(player.Play());
        QTRY_VERIFY2_WITH_TIMEOUT(g_markerPositions.size() >= played.size(),
                                  qPrintable(QStringLiteral("gps %1 sensor %2 marker %3 of %4")
                                                 .arg(router.gpsSamples)
                                                 .arg(router.sensorSamples)
                                                 .arg(g_markerPositions.size())
                                                 .arg(played.size())),
                                  60000);
        QTRY_VERIFY_WITH_TIMEOUT(router.sensorSamples >= 100, 30000);
        player.Stop();
        QCoreApplication::processEvents();

        // Kept for a person to look at.
        QVERIFY(QDir().mkpath(QStringLiteral(TRAMVUE_TEST_OUTPUT_DIR)));
        const QString shot = QStringLiteral(TRAMVUE_TEST_OUTPUT_DIR "/map-playing.png");
        QVERIFY(panel.grab().save(shot));
        qInfo("screenshot: %s", qPrintable(shot));
        // The marker went along the track, fix by fix.
        QCOMPARE(g_markerPositions, played);
        auto* view = frame->GetChildHwnd()->findChild<cartenza::MapView*>();
        QVERIFY(view);
        const cartenza::Vehicle* vehicle = view->FindVehicle(0);
        QVERIFY(vehicle && vehicle->placed);
        QCOMPARE(QString::number(vehicle->lon, 'f', 7).toStdString(), expected.back().first);
        QCOMPARE(QString::number(vehicle->lat, 'f', 7).toStdString(), expected.back().second);
        // Centred on the vehicle, marker in the middle, the track drawn.
        const QImage mapImage = map.RenderImage();
        QCOMPARE(mapImage.size(), frame->GetChildHwnd()->size());
        QCOMPARE(mapImage.pixelColor(mapImage.width() / 2, mapImage.height() / 2), cartenza::kMarkerColour);
        QVERIFY(CountNear(mapImage, mapImage.rect(), cartenza::kTrackColour, 10) > 100);

        // The speed curve and the three acceleration axes drawn from the side data.
        const QImage speedImage = speed->grab().toImage();
        const QRect speedPlot = speed->GetLayout().plotRect.ToQRect();
        QVERIFY(CountNear(speedImage, speedPlot, kCurveColor) > 40);
        // Each point at the second of its frame time, in play order: several
        // fixes a second share one x.
        const std::vector<CurvePoint> points = speed->GetCurve().GetPoints();
        QVERIFY(!points.empty());
        for (size_t i = 0; i < points.size(); ++i) {
            QVERIFY2(points[i].x >= startSecond && points[i].x < startSecond + info.durationMs / 1000,
                     qPrintable(QString::number(points[i].x)));
            if (i > 0)
                QVERIFY(points[i].x >= points[i - 1].x);
        }
        // The ruler over these eight seconds from 10:14:59 labels the one
        // whole minute inside them, the start, and the end lifted to the
        // next minute; no minutes beyond the window.
        QStringList rulerTexts;
        for (const RulerLabel& label :
             speed->GetTimeScale().Layout(speed->GetLayout().scaleRect, [](const QString&) { return 30; }).labels)
            rulerTexts.push_back(label.text);
        QCOMPARE(rulerTexts.join(' '), QStringLiteral("10:15 10:14 10:16"));

        const QImage sensorImage = sensor->grab().toImage();
        const QRect sensorPlot = sensor->GetLayout().plotRect.ToQRect();
        // X and Y swing inside the strip; Z reads 10 G (1000 over a scale of
        // 100), beyond the strip's 2 G, so it lies clamped on the bottom edge.
        for (int axis = 0; axis < 2; ++axis)
            QVERIFY2(CountNear(sensorImage, sensorPlot, kAxisColors[axis], 30) > 50, qPrintable(QString::number(axis)));
        // The strip ignores the samples' times and its day ruler: the newest
        // sample at the right edge, each older one 5 pixels to the left.
        const ViewRect strip = sensor->GetLayout().plotRect;
        const int shown = std::min(int(sensor->GetSeries(0).size()), strip.Width() / CWndSensor::kSampleSpacing + 1);
        int leftmost = strip.right + 1;
        for (int x = strip.right; x >= strip.left - 3; --x)
            if (CountNear(sensorImage, QRect(x, strip.top, 1, strip.Height()), kAxisColors[0], 30) > 0)
                leftmost = x;
        QVERIFY2(std::abs(leftmost - (strip.right - CWndSensor::kSampleSpacing * (shown - 1))) <= 3,
                 qPrintable(QStringLiteral("%1 samples from x %2").arg(shown).arg(leftmost)));
        QCOMPARE(int(sensor->GetSeries(2).size()), router.sensorSamples);
        for (const SensorSample& z : sensor->GetSeries(2))
            QCOMPARE(z.value, 0);


        player.CloseFile();
        map.DeleteVehicle(0);
        map.DeleteTrack(0);
        map.FreeMap();
    }
};

QTEST_MAIN(GMapPlayTest)
#include "GMapPlayTest.moc"
