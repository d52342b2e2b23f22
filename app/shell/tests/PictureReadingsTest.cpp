// What the main window says of the picture on screen, judged against the
// card: the report page's speed and place, the map popup's place and time
// and the clock line, after a pause, after paused seeks and during play, on
// a card of every family. The picture is told by its pixels (the clip's
// pictures differ from one to the next), its reading by the card's manifest
// (which frames carry GPS, at what time) and the fixture's vehicle data.
#include "TestFolders.h"
#include <QApplication>
#include <QRegularExpression>
#include <QTest>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include "AVPlay.h"
#include "DlgCtrlBar.h"
#include "DlgPanelVideo.h"
#include "DlgVideo.h"
#include "FixtureTestSupport.h"
#include "FixtureVehicle.h"
#include "GPSTool.h"
#include "IniFile.h"
#include "Language.h"
#include "MainWindow.h"
#include "MapPopup.h"
#include "MapView.h"
#include "MessageEvent.h"
#include "PathUtil.h"
#include "ReportPageReader.h"
#include "ScreenShot.h"
#include "Setting.h"
#include "StaticProgress.h"
#include "TimeUtil.h"
#include "UIStyle.h"
#include "UITool.h"
#include "WndChannelRecord.h"
#include "WndFrame.h"

namespace {

constexpr int64_t kFrameUs = 40000;     // the fixture clip's 25 pictures a second
constexpr int kClipPictures = 50;        // the clip repeats every two seconds

QString Text(int id) { return CLanguage::GetInstance()->GetString(id); }

// The clip's pictures as ffmpeg decodes them, to tell which one a capture
// shows: the rainbow band across the lower part moves from one to the next.
class ClipPictures {
public:
    bool Load(const std::string& folder)
    {
        const std::string clip = TRAMVUE_SOURCE_DIR "/tools/fixturegen/data/clip.h264";
        if (RunProgram({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-i", clip, folder + "clip%02d.bmp"})
                .status != 0)
            return false;
        for (int i = 1; i <= kClipPictures; ++i)
            pictures_.push_back(Band(QImage(QString::fromStdString(folder) + QString::asprintf("clip%02d.bmp", i))));
        return std::all_of(pictures_.begin(), pictures_.end(), [](const QImage& p) { return !p.isNull(); });
    }
    // The clip picture a capture shows (0..49), -1 when it is none of them.
    int Which(const QImage& capture) const
    {
        const QImage band = Band(capture);
        int best = -1;
        double bestDifference = 1e9;
        for (int i = 0; i < int(pictures_.size()); ++i) {
            const double d = Difference(band, pictures_[size_t(i)]);
            if (d < bestDifference) {
                bestDifference = d;
                best = i;
            }
        }
        return bestDifference < 12 ? best : -1;
    }

private:
    static QImage Band(const QImage& picture)
    {
        if (picture.isNull() || picture.height() < 288)
            return QImage();
        return picture.copy(0, 210, picture.width(), 50).convertToFormat(QImage::Format_RGB32);
    }
    static double Difference(const QImage& a, const QImage& b)
    {
        if (a.isNull() || a.size() != b.size())
            return 1e9;
        // Both bands are RGB32 (Band): read by scan line, not pixel by pixel.
        double sum = 0;
        for (int y = 0; y < a.height(); ++y) {
            const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
            const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = pa[x], q = pb[x];
                sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
            }
        }
        return sum / (a.width() * a.height() * 3);
    }

    std::vector<QImage> pictures_;
};

// The first group's channel-0 recording as the manifest gives it: its start,
// its pictures' times and the times of its side records that carry GPS.
struct CardRecording {
    SYSTEMTIME start{};
    std::vector<int64_t> pictures;
    std::vector<int64_t> keyPictures;
    std::vector<int64_t> readings;
    // The frame index whose sample the card holds at a picture's time: its
    // own, else the last one before it; -1 for none.
    int64_t ReadingAt(int64_t pictureTime) const
    {
        int64_t last = -1;
        for (int64_t t : readings)
            if (t <= pictureTime)
                last = t;
        return last < 0 ? -1 : (last - pictures.front()) / kFrameUs;
    }
};

// gpsOnKeyFramesOnly: the side records of other pictures carry no GPS (cobalt).
bool ReadManifest(const std::string& path, bool gpsOnKeyFramesOnly, CardRecording& out)
{
    std::ifstream in(path);
    std::string line;
    int files = 0;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == "file") {
            // "file <path> channel 0 start YYYY-MM-DD HH:MM:SS ..." (a path may hold blanks)
            const size_t start = line.find(" start ");
            if (++files > 1)
                break;
            if (start == std::string::npos ||
                sscanf(line.c_str() + start, " start %hu-%hu-%hu %hu:%hu:%hu", &out.start.wYear, &out.start.wMonth,
                       &out.start.wDay, &out.start.wHour, &out.start.wMinute, &out.start.wSecond) != 6)
                return false;
            continue;
        }
        if (files != 1 || first.empty() || !std::isdigit(static_cast<unsigned char>(first[0])))
            continue;
        int type = 0, length = 0;
        words >> type >> length;
        const int64_t time = std::stoll(first);
        if (type == FRAME_VIDEO_KEY || type == FRAME_VIDEO)
            out.pictures.push_back(time);
        if (type == FRAME_VIDEO_KEY)
            out.keyPictures.push_back(time);
        const bool gps = !gpsOnKeyFramesOnly || std::find(out.keyPictures.begin(), out.keyPictures.end(), time) !=
                                                    out.keyPictures.end();
        if (type == FRAME_SIDE_DATA && gps && length >= int(sizeof(SideDataHeader) + sizeof(GpsRecord)))
            out.readings.push_back(time);
    }
    return !out.pictures.empty();
}

struct Family {
    // Every third GPS item of ember's recorder is in miles per hour.
    bool mphEveryThird = false;
    // Flint's minute fractions read as the digits after "0.".
    bool fractionAsDigits = false;
};

// What a window should say of one picture on screen.
struct Expected {
    int64_t picture = -1;          // index in the recording
    int64_t keyFrame = -1;         // the last key frame at or before it
    QString clock;                 // the picture's date and time
    bool reading = false;
    int64_t readingFrame = -1;     // the frame whose sample it is
    bool fix = false;
    QString speed;                 // the report's speed line
    double longitude = 0, latitude = 0;
    // The map's vehicle: the picture's sample, else (without a fix) the
    // last one with a fix before it, and its popup the picture's time, else
    // that sample's.
    bool fixKnown = false;
    QString fixClock;
    double fixLongitude = 0, fixLatitude = 0;
};




// A click on the seek bar where it gives ms, as a user makes it; the time asked.
int ClickSeekBarAt(CDlgVideo* area, int ms)
{
    CStaticProgress* bar = area->GetCtrlBar()->GetSeekBar();
    int lo = 0, hi = 0;
    bar->GetRange(lo, hi);
    const int x = int(std::ceil(double(ms - lo) * bar->width() / (hi - lo)));
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(x, bar->height() / 2));
    QCoreApplication::processEvents();
    return bar->GetPos();
}

}  // namespace

class PictureReadingsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void theWindowsSayThePicturesOwnReadingAndTime_data();
    void theWindowsSayThePicturesOwnReadingAndTime();

private:
    // What the windows should say of the report's picture of channel 0,
    // a picture of the two seconds before untilMs.
    Expected ExpectedFor(const Family& family, const CardRecording& card, const QImage& picture, int untilMs) const;

    std::string bin_;
    std::string scratch_;
    ClipPictures clip_;
};

void PictureReadingsTest::initTestCase()
{
    char pattern[] = "/tmp/tramvue-picture-XXXXXX";
    QVERIFY(mkdtemp(pattern));
    scratch_ = std::string(pattern) + "/";
    PointProgramAt(scratch_);
    bin_ = TRAMVUE_BIN_DIR "/";
    InitUIStyle(bin_);
    QVERIFY(clip_.Load(scratch_));
    AVPLAY_Initialize();
}

void PictureReadingsTest::cleanupTestCase()
{
    AVPLAY_UnInitialize();
    CSetting::ReleaseInstance();
    CLanguage::ReleaseInstance();
    DeleteFolderTree(scratch_);
}

Expected PictureReadingsTest::ExpectedFor(const Family& family, const CardRecording& card, const QImage& picture,
                                          int untilMs) const
{
    Expected e;
    const int shown = clip_.Which(picture);
    if (shown < 0)
        return e;
    // The clip repeats every two seconds: the picture is the one of that
    // clip picture in the two seconds before untilMs.
    int64_t index = shown;
    while ((index + kClipPictures) * kFrameUs / 1000 < untilMs)
        index += kClipPictures;
    if (index >= int64_t(card.pictures.size()))
        return e;
    e.picture = index;
    const int64_t time = card.pictures[size_t(index)];
    e.clock = FormatSystemTime(OffsetSystemTime(card.start, int((time - card.pictures.front()) / 1000000)));
    for (int64_t key : card.keyPictures)
        if (key <= time)
            e.keyFrame = (key - card.pictures.front()) / kFrameUs;
    const auto gpsAt = [&](int64_t k) { return family.fractionAsDigits ? FixtureGpsAtAsDigits(k) : FixtureGpsAt(k); };
    for (auto r = card.readings.rbegin(); r != card.readings.rend() && !e.fixKnown; ++r) {
        const FixtureGps g = gpsAt((*r - card.pictures.front()) / kFrameUs);
        if (*r > time || !g.valid)
            continue;
        e.fixKnown = true;
        const bool own = *r == card.readings[size_t(std::upper_bound(card.readings.begin(), card.readings.end(), time) -
                                                     card.readings.begin() - 1)];
        e.fixClock = own ? e.clock
                         : FormatSystemTime(OffsetSystemTime(card.start, int((*r - card.pictures.front()) / 1000000)));
        e.fixLongitude = g.longitude;
        e.fixLatitude = g.latitude;
    }
    const int64_t k = card.ReadingAt(time);
    if (k < 0)
        return e;
    e.reading = true;
    e.readingFrame = k;
    const FixtureGps g = gpsAt(k);
    e.fix = g.valid;
    const bool mph = family.mphEveryThird && k % 3 == 0;
    e.speed = Text(11112) + ' ' + CGPSTool::FormatSpeed(g.speed * 10, mph);
    e.longitude = g.longitude;
    e.latitude = g.latitude;
    return e;
}

void PictureReadingsTest::theWindowsSayThePicturesOwnReadingAndTime_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("mphEveryThird");
    QTest::addColumn<bool>("fractionAsDigits");
    QTest::addColumn<bool>("gpsOnKeyFramesOnly");
    QTest::addColumn<int>("language");      // 1 Chinese, 2 English: both are seen
    // GPS behind each picture with its time (amber), inside the picture's
    // chunk (flint), behind the sound that follows it (ember, half a frame
    // later), before every fifth picture (basalt), with key frames (cobalt),
    // none (dune).
    QTest::newRow("amber-asf") << QStringLiteral("amber-asf") << false << false << false << 1;
    QTest::newRow("amber-avi") << QStringLiteral("amber-avi") << false << false << false << 2;
    QTest::newRow("flint") << QStringLiteral("flint") << false << true << false << 2;
    QTest::newRow("ember") << QStringLiteral("ember") << true << false << false << 1;
    QTest::newRow("basalt") << QStringLiteral("basalt") << false << false << false << 1;
    QTest::newRow("cobalt") << QStringLiteral("cobalt") << false << false << true << 2;
    QTest::newRow("dune") << QStringLiteral("dune") << false << false << false << 1;
}

void PictureReadingsTest::theWindowsSayThePicturesOwnReadingAndTime()
{
    QFETCH(QString, family);
    QFETCH(bool, mphEveryThird);
    QFETCH(bool, fractionAsDigits);
    QFETCH(bool, gpsOnKeyFramesOnly);
    QFETCH(int, language);
    const Family f{mphEveryThird, fractionAsDigits};
    const std::string card = scratch_ + "media/" + family.toStdString();
    QCOMPARE(RunProgram({bin_ + "fixturegen", family.toStdString(), "--out", card, "--days", "1", "--channels", "1",
                         "--seconds", "12"})
                 .status,
             0);
    CardRecording recording;
    QVERIFY(ReadManifest(card + "/manifest.txt", gpsOnKeyFramesOnly, recording));
    CSetting::ReleaseInstance();
    CSetting* setting = CSetting::GetInstance();
    setting->SetFolders(bin_ + "Tramvue", bin_, scratch_ + "config/tramvue/");
    setting->Load({bin_ + "Tramvue"});
    IniWriteInt(setting->GetIniPath(), "MAP", "CARTIMEOUT", 2000);     // the shipped interval
    setting->Load({bin_ + "Tramvue"});
    setting->SetLanguage(language);
    CLanguage::GetInstance()->Load(setting->GetLanguageFilePath(language));

    CTramvueDlg main;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QVERIFY(main.OpenPath(card + "/", true));
    (void)QTest::qWaitFor([&] { return !main.IsLoading(); }, 30000);
    CDlgVideo* area = main.GetVideoArea();
    QVERIFY(!area->GetPlayList()->empty());
    // The file panel's day timeline of the card, for a person to look at.
    if (CWndChannelRecord* timeline = CWndChannelRecord::GetInstance()) {
        QTest::qWait(500);
        SaveScreenShot(timeline, "picture-timeline-" + family);
    }
    QVERIFY(area->PlayIndex(0));
    const QString unknown = Text(11112) + ' ' + Text(CDlgVideo::kUnknownText);

    // Paused, the picture on screen is the last one the clock reaches (a
    // picture is due 50 ms early), or the last one a seek drew ahead of it.
    const auto settled = [&] {
        FileInfo info{};
        area->GetFileInfo(info);
        const int64_t shown = area->GetShownPictureTime();
        const int64_t due = info.firstFrameTime + int64_t(area->GetPlayTime()) * 1000 + 50000;
        const auto next = std::upper_bound(recording.pictures.begin(), recording.pictures.end(), shown);
        return shown != 0 && (next == recording.pictures.end() || *next > due);
    };

    // Reads the report of the picture on screen and judges it, and, paused,
    // the clock line and the map popup too.
    bool shot = false;      // the first paused seek's windows, for a person to look at
    const auto judge = [&](const QString& when) {
        if (area->GetPlayer().IsPaused())
            QVERIFY2(QTest::qWaitFor(settled, 10000), qPrintable(when));
        const int playMs = area->GetPlayTime();     // as the report is asked for
        QImage picture;     // channel 0's, read while the page holds it
        int pictureMs = playMs;     // the clock as it was read
        const ReportSeen page = ReadReportPage(
            [area] { PostMessage(area, WM_CTRLBAR_COMMAND, WPARAM(CDlgCtrlBar::ID_REPORT), 0); },
            [&] {
                auto* shown = qobject_cast<CDlgGetPicture*>(QApplication::activeModalWidget());
                if (shown && !shown->GetPictures().empty()) {
                    picture = QImage(shown->GetPictures().front());
                    pictureMs = area->GetPlayTime();
                }
                if (shown && !shot && when.startsWith("paused seek")) {
                    QTest::qWait(300);
                    SaveScreenShot(shown, "picture-report-" + family);
                }
            });
        QVERIFY2(page.shown, qPrintable(when));
        // Paused, a seek lands up to a key-frame distance before the time
        // asked, or up to a second after it. Playing, the picture is one the
        // clock had reached (a picture is due 50 ms early) when the report
        // held it, and on a busy machine it may lag the clock by more than a
        // second.
        const int untilMs = area->GetPlayer().IsPaused() ? playMs + 1700 : pictureMs + 100;
        const Expected e = ExpectedFor(f, recording, picture, untilMs);
        const QString what = QStringLiteral("%1, %2: picture %3 (clock %4 ms)").arg(family, when).arg(e.picture).arg(playMs);
        QVERIFY2(e.picture >= 0, qPrintable(what + ": the report's picture is none of the clip's"));
        // What each window says beside what the card holds, for the record.
        qInfo("%s: card %s %s, report %s; clock line %s, popup %s", qPrintable(what), qPrintable(e.clock),
              qPrintable(e.reading ? e.speed : unknown), qPrintable(page.speed),
              qPrintable(area->GetCtrlBar()->GetClockText()), qPrintable(PopupTime(MapVehicle(main))));
        if (!e.reading) {
            QVERIFY2(page.speed == unknown && !page.vehicle, qPrintable(what + ": " + page.speed));
        } else if (e.fix) {
            QVERIFY2(page.speed == e.speed, qPrintable(what + ": " + page.speed + " for " + e.speed));
            QVERIFY2(page.vehicle && std::abs(page.longitude - e.longitude) < 1e-6 &&
                         std::abs(page.latitude - e.latitude) < 1e-6,
                     qPrintable(what + QStringLiteral(": report at %1,%2").arg(page.longitude, 0, 'f', 6).arg(page.latitude, 0, 'f', 6)));
        }
        if (!area->GetPlayer().IsPaused())
            return;
        if (!shot && when.startsWith("paused seek")) {
            shot = true;
            QTest::qWait(500);      // the report gone from the screen (not judged)
            SaveScreenShot(&main, "picture-main-" + family);
        }
        const QString clockLine = area->GetCtrlBar()->GetClockText();
        QVERIFY2(clockLine == e.clock, qPrintable(what + ": the clock line says " + clockLine + " for " + e.clock));
        // The vehicle where it was last seen, the popup with that sample's
        // time (it said the picture's with an older sample's speed and place).
        const cartenza::Vehicle* vehicle = MapVehicle(main);
        QVERIFY2((vehicle != nullptr) == e.fixKnown, qPrintable(what + ": the map's vehicle"));
        if (vehicle) {
            QVERIFY2(std::abs(vehicle->lon - e.fixLongitude) < 1e-6 && std::abs(vehicle->lat - e.fixLatitude) < 1e-6,
                     qPrintable(what + ": the map's vehicle stands elsewhere"));
            QVERIFY2(PopupTime(vehicle) == e.fixClock,
                     qPrintable(what + ": the popup says " + PopupTime(vehicle) + " for " + e.fixClock));
        }
    };

    // Paused where the picture's sample has no fix (the card's samples of
    // 1.2 to 1.6 s): the map shows the last fix, at its time.
    QVERIFY(PlayUntil(area, 1300));
    area->TogglePause();
    QVERIFY(area->GetPlayer().IsPaused());
    judge(QStringLiteral("paused without a fix"));
    area->TogglePause();
    QVERIFY(PlayUntil(area, 2500));
    judge(QStringLiteral("playing"));
    area->TogglePause();
    QVERIFY(area->GetPlayer().IsPaused());
    judge(QStringLiteral("paused"));
    // Seeks that land where the vehicle has a fix, forward and back, asked
    // near a second's end (a reader that lands after the time asked lands in
    // the next second). Dune's first channel, paused after a seek back, goes
    // on to pictures up to two seconds later (its reader's affair), where the
    // clip no longer tells them apart: it is judged forward only.
    for (const int ms : {4900, 7900, 2900, 10600}) {
        if (family == "dune" && ms == 2900)
            continue;
        const int asked = ClickSeekBarAt(area, ms);
        judge(QStringLiteral("paused seek to %1 ms").arg(asked));
    }
    area->TogglePause();
    QVERIFY(PlayUntil(area, 11000));
    area->StopPlay();
}

QTEST_MAIN(PictureReadingsTest)
#include "PictureReadingsTest.moc"
