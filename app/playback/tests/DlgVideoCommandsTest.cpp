// The user's commands on the video area against the real engine on
// generated cards: play and pause, the rate steps, the seek bar, sound and
// volume, mirror and zoom as seen in the panes' pixels, picture capture,
// the report page's pictures and texts, and the four lines of text over the
// panes.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QScopeGuard>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <sys/stat.h>
#include <fstream>
#include <functional>
#include "DlgConvert.h"
#include "DlgGetPicture.h"
#include "DlgVideo.h"
#include "FileSizeLimit.h"
#include "FixtureTestSupport.h"
#include "GPSTool.h"
#include "Language.h"
#include "MessageEvent.h"
#include "PlayRate.h"
#include "PlaybackTestSupport.h"
#include "PromptAnswerer.h"
#include "ReportPageReader.h"
#include "TimeUtil.h"
#include "UITool.h"
#include "VideoAreaAdapter.h"
#include "VideoAreaTestSupport.h"

namespace {

QString Text(int id) { return CLanguage::GetInstance()->GetString(id); }

// Mean difference per colour channel (0..255) of two pictures, both reduced
// to a small size so that scaling details do not count.
double Difference(const QImage& a, const QImage& b)
{
    if (a.isNull() || b.isNull())
        return 255;
    const QSize size(64, 48);
    const QImage x = a.convertToFormat(QImage::Format_RGB32).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage y = b.convertToFormat(QImage::Format_RGB32).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    double sum = 0;
    for (int row = 0; row < size.height(); ++row)
        for (int col = 0; col < size.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (size.width() * size.height() * 3);
}

QImage PanePicture(CDlgVideo& area, int pane)
{
    return area.GetPane(pane)->GetView()->GetPicture();
}

// Pixels of the strong red the I/O alarm line is drawn in, in the band where it lies.
int RedPixels(const QImage& picture)
{
    int n = 0;
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < std::min(image.height(), 40); ++y)
        for (int x = 0; x < image.width() / 2; ++x) {
            const QRgb p = image.pixel(x, y);
            n += qRed(p) > 190 && qGreen(p) < 70 && qBlue(p) < 70;
        }
    return n;
}

size_t FileSize(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? size_t(info.st_size) : 0;
}

// The largest 16-bit sample magnitude of the sound written between two byte offsets.
int PeakOf(const std::string& path, size_t from, size_t to)
{
    std::ifstream in(path, std::ios::binary);
    in.seekg(std::streamoff(from & ~size_t(1)));
    std::vector<char> bytes(to - from);
    in.read(bytes.data(), std::streamsize(bytes.size()));
    int peak = 0;
    for (size_t i = 0; i + 1 < size_t(in.gcount()); i += 2)
        peak = std::max(peak, std::abs(int(int16_t(uint16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8)))));
    return peak;
}

// A button's face as the control bar draws it, against one given the skin pair.
bool ShowsImage(CxTramvueButton* button, const char* image)
{
    CxTramvueButton reference;
    const QString path =
        QString::fromStdString(CSetting::GetInstance()->GetThemeFolder()) + "play_ctrl_bar/" + QString::fromUtf8(image);
    reference.SetImages(path, path);
    reference.resize(button->size());
    return Difference(button->grab().toImage(), reference.grab().toImage()) < 2;
}

void PostCommand(CDlgVideo& area, int id)
{
    PostMessage(&area, WM_CTRLBAR_COMMAND, WPARAM(id), 0);
    QCoreApplication::processEvents();
}

// "codec,width,height" of a picture file's first stream, as ffprobe reads it.
QString Probe(const QString& path)
{
    const ProgramResult r = RunProgram({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                        "stream=codec_name,width,height", "-of", "csv=p=0", path.toStdString()});
    return QString::fromStdString(r.out).trimmed();
}

}  // namespace

class DlgVideoCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void commandsWaitForAnOpenGroup();
    void pauseHoldsTheClockAndPlayReopens();
    void fasterAndSlowerStepThroughTheRateTable();
    void seekBarReleaseSeeksAndRestartsTheViews();
    void soundFollowsTheButtonAndTheVolumeBar();
    void mirrorFlipsThePicturesAndStaysForTheNextGroup();
    void mirrorAllMirrorsEveryChannelThenNone();
    void dragZoomsAndASecondDragRestores();
    void protectedRecordingAsksForItsPasswordToPlay();
    void captureFileName_data();
    void captureFileName();
    void captureWritesAJpegUnderTheDefaultName();
    void failedOrCancelledCaptureWritesNothing();
    void captureKeepsThePictureShownAtThePress();
    void captureWritesOnlyARegularFileAtTheChosenName();
    void captureOntoAFullDiskSaysSoAndKeepsWhatWasThere();
    void captureDialogNamesTheFileTypeInTheLanguage();
    void reportPicturesFollowTheLayout();
    void reportPageGetsThePicturesAndTheVehicleTexts();
    void reportWaitsForTheSamplesOfItsPicture();
    void reportSaysWhenNoSampleOfItsPictureIsKnown();
    void onScreenLineTexts_data();
    void onScreenLineTexts();
    void onScreenLinesShowOverAPlayingGroup();

private:
    // Opens the first group of a card into a shown area; false when it does not play.
    bool OpenCard(int channels, int seconds, int groupIndex = 0);
    // Waits until the engine holds a picture of the channel to capture (it
    // draws the first one a moment before); false when none comes.
    bool WaitForACapturablePicture(int channel);
    // Pauses and seeks to ms, and waits for that moment's pictures.
    void HoldAt(int ms);
    // Pauses and seeks to ms as the seek bar does (the samples kept go), and
    // waits for that moment's pictures.
    void PauseAndSeekBar(int ms);

    std::string scratch_;
    std::unique_ptr<TempFolder> cards_;
    std::unique_ptr<RecordingHost> host_;
    std::unique_ptr<TestDlgVideo> area_;
    std::vector<FileGroupRecord> groups_;
};

void DlgVideoCommandsTest::initTestCase()
{
    scratch_ = SetUpScratchSettings("video-commands");
    QVERIFY(!scratch_.empty());
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", QByteArray::fromStdString(scratch_ + "sound.raw"));
    cards_ = std::make_unique<TempFolder>();
    CAVPlayer::Initialize();
}

void DlgVideoCommandsTest::cleanupTestCase()
{
    CAVPlayer::UnInitialize();
    cards_.reset();
    CSetting::ReleaseInstance();
    CLanguage::ReleaseInstance();
    DeleteFolderTree(scratch_);
}

void DlgVideoCommandsTest::init()
{
    host_ = std::make_unique<RecordingHost>();
    area_ = std::make_unique<TestDlgVideo>();
    area_->SetHost(host_.get());
    area_->resize(960, 700);
}

void DlgVideoCommandsTest::cleanup()
{
    area_.reset();
    host_.reset();
    groups_.clear();
}

bool DlgVideoCommandsTest::WaitForACapturablePicture(int channel)
{
    for (int i = 0; i < 400; ++i) {
        QString picture;
        const bool capturable = area_->CaptureToTemp(channel, picture);
        QFile::remove(picture);
        if (capturable)
            return true;
        QTest::qWait(50);
    }
    return false;
}

bool DlgVideoCommandsTest::OpenCard(int channels, int seconds, int groupIndex)
{
    PluginName name{};
    groups_.clear();
    if (!CardGroups(cards_->Path(), channels, seconds, name, groups_) || int(groups_.size()) <= groupIndex)
        return false;
    host_->plugin = name;
    area_->SetPluginName(name);
    std::vector<FileRecord> list;
    for (const FileGroupRecord& g : groups_)
        list.push_back(ToFileRecord(g));
    area_->SetPlayList(list);
    area_->show();
    if (!QTest::qWaitForWindowExposed(area_.get()))
        return false;
    // The shell links every pane to the main window; mirror and zoom act only then.
    for (int i = 0; i < CDlgVideo::kPaneCount; ++i)
        area_->GetPane(i)->SetMainWnd(area_.get());
    return area_->PlayIndex(groupIndex) == 1;
}

void DlgVideoCommandsTest::HoldAt(int ms)
{
    if (!area_->GetPlayer().IsPaused())
        PostCommand(*area_, CDlgCtrlBar::ID_PLAY);
    area_->GetPlayer().Seek(ms);
    QCoreApplication::processEvents();
    QVERIFY2(WaitForHeldPictures(*area_, ms), qPrintable(QStringLiteral("no pictures of %1 ms").arg(ms)));
}

void DlgVideoCommandsTest::PauseAndSeekBar(int ms)
{
    if (!area_->GetPlayer().IsPaused())
        PostCommand(*area_, CDlgCtrlBar::ID_PLAY);
    area_->GetCtrlBar()->GetSeekBar()->SetPos(ms);
    PostMessage(area_.get(), WM_PROGRESS_RELEASED, CDlgCtrlBar::kSeekBarId, 0);
    QCoreApplication::processEvents();
    QVERIFY2(WaitForHeldPictures(*area_, ms), qPrintable(QStringLiteral("no pictures of %1 ms").arg(ms)));
}

void DlgVideoCommandsTest::commandsWaitForAnOpenGroup()
{
    // Nothing open and an empty list: play has nothing to open.
    TestDlgVideo& area = *area_;
    PostCommand(area, CDlgCtrlBar::ID_PLAY);
    QVERIFY(!area.IsOpen());
    for (int id : std::initializer_list<int>{CDlgCtrlBar::ID_FAST, CDlgCtrlBar::ID_SLOW, CDlgCtrlBar::ID_SOUND, CDlgCtrlBar::ID_CAPTURE,
                   CDlgCtrlBar::ID_REPORT, CDlgCtrlBar::ID_NEXT_FRAME, 1121, 1150})
        PostCommand(area, id);
    PostMessage(&area, WM_PROGRESS_RELEASED, CDlgCtrlBar::kSeekBarId, 50);
    QCoreApplication::processEvents();
    area.ToggleMirror(0);
    area.ToggleZoom(0, AvShowRect{0, 0, 10, 10});
    area.ShowDriverOSD();
    QCOMPARE(area.GetRate(), 0);
    QVERIFY(area.IsSoundOn());
    QVERIFY(!area.IsMirrored(0));
    QVERIFY(!area.IsZoomed(0));
    QVERIFY(area.offeredNames.empty());
    QVERIFY(area.messages.empty());
    QVERIFY(host_->trims.empty());
    QCOMPARE(area.GetOSDText(CDlgVideo::OSD_DRIVER), QString());
    // Settings, full screen and the conversion dialog work whether or not a group is open.
    area.ShowConfigDialog();
    QCOMPARE(host_->configRuns, 1);
    PostCommand(area, CDlgCtrlBar::ID_FULL_SCREEN);
    QCOMPARE(host_->fullScreenToggles, 1);
    PostCommand(area, CDlgCtrlBar::ID_AVI);
    QVERIFY(area.GetConvertDialog()->isVisible());
    area.GetConvertDialog()->hide();
}

void DlgVideoCommandsTest::pauseHoldsTheClockAndPlayReopens()
{
    QVERIFY(OpenCard(1, 6));
    TestDlgVideo& area = *area_;
    CxTramvueButton* play = area.GetCtrlBar()->GetButton(CDlgCtrlBar::ID_PLAY);
    QCOMPARE(play->toolTip(), Text(10007));
    QTRY_VERIFY_WITH_TIMEOUT(area.GetPlayTime() > 0, 30000);

    PostCommand(area, CDlgCtrlBar::ID_PLAY);
    QVERIFY(area.GetPlayer().IsPaused());
    QCOMPARE(play->toolTip(), Text(10006));
    QCOMPARE(host_->pauses, 1);     // the map shows the vehicle where the picture stopped
    const int held = area.GetPlayTime();
    QTest::qWait(600);
    QCOMPARE(area.GetPlayTime(), held);
    // Paused, each picture that comes on screen (here a seek's) is told: the
    // map's vehicle follows it.
    const int told = host_->pausedPictures;
    area.GetPlayer().Seek(held > 1500 ? 500 : 2500);
    QTRY_VERIFY_WITH_TIMEOUT(host_->pausedPictures > told, 20000);
    area.GetPlayer().Seek(held);

    PostCommand(area, CDlgCtrlBar::ID_PLAY);
    QVERIFY(!area.GetPlayer().IsPaused());
    QCOMPARE(play->toolTip(), Text(10007));
    QCOMPARE(host_->pauses, 1);
    QTRY_VERIFY_WITH_TIMEOUT(area.GetPlayTime() > held, 30000);

    // Stopped: play opens the current group again from its start.
    PostCommand(area, CDlgCtrlBar::ID_STOP);
    QVERIFY(!area.IsOpen());
    QCOMPARE(play->toolTip(), Text(10006));
    PostCommand(area, CDlgCtrlBar::ID_PLAY);
    QVERIFY(area.IsOpen());
    QCOMPARE(area.GetCurrentIndex(), 0);
    QVERIFY(area.GetPlayTime() < held + 1000);
    QCOMPARE(play->toolTip(), Text(10007));
}

void DlgVideoCommandsTest::fasterAndSlowerStepThroughTheRateTable()
{
    QVERIFY(OpenCard(1, 6));
    TestDlgVideo& area = *area_;
    PostCommand(area, CDlgCtrlBar::ID_PLAY);   // paused, so the group does not run out meanwhile
    const struct {
        int button;
        int rate;
    } steps[] = {
        {CDlgCtrlBar::ID_FAST, 1},  {CDlgCtrlBar::ID_FAST, 2},  {CDlgCtrlBar::ID_FAST, 3},
        {CDlgCtrlBar::ID_FAST, 4},  {CDlgCtrlBar::ID_FAST, 4},  {CDlgCtrlBar::ID_SLOW, 3},
        {CDlgCtrlBar::ID_SLOW, 2},  {CDlgCtrlBar::ID_SLOW, 1},  {CDlgCtrlBar::ID_SLOW, 0},
        {CDlgCtrlBar::ID_SLOW, -1}, {CDlgCtrlBar::ID_SLOW, -2}, {CDlgCtrlBar::ID_SLOW, -3},
        {CDlgCtrlBar::ID_SLOW, -4}, {CDlgCtrlBar::ID_SLOW, -4}, {CDlgCtrlBar::ID_FAST, -3},
    };
    for (const auto& step : steps) {
        PostCommand(area, step.button);
        QCOMPARE(area.GetRate(), step.rate);
        QCOMPARE(area.GetCtrlBar()->GetRateText(), PlayRateText(step.rate));
    }
    // The rate stays for the following group.
    PostCommand(area, CDlgCtrlBar::ID_FAST);
    PostCommand(area, CDlgCtrlBar::ID_FAST);
    PostCommand(area, CDlgCtrlBar::ID_FAST);
    PostCommand(area, CDlgCtrlBar::ID_FAST);
    QCOMPARE(area.GetRate(), 1);
    PostCommand(area, CDlgCtrlBar::ID_NEXT_SECTION);
    QCOMPARE(area.GetCurrentIndex(), 1);
    QVERIFY(area.IsOpen());
    QCOMPARE(area.GetRate(), 1);
    QCOMPARE(area.GetCtrlBar()->GetRateText(), PlayRateText(1));
}

void DlgVideoCommandsTest::seekBarReleaseSeeksAndRestartsTheViews()
{
    QVERIFY(OpenCard(1, 6));
    TestDlgVideo& area = *area_;
    PostCommand(area, CDlgCtrlBar::ID_PLAY);
    CStaticProgress* seekBar = area.GetCtrlBar()->GetSeekBar();
    const int duration = area.GetPlayer().GetDuration();
    QVERIFY(duration > 4000);

    // A click three quarters along the bar: the release seeks there.
    const QPoint at(seekBar->width() * 3 / 4, seekBar->height() / 2);
    QTest::mouseClick(seekBar, Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
    const int ms = seekBar->GetPos();
    QVERIFY(ms > duration / 2);
    QCOMPARE(area.GetPlayTime(), ms);
    QCOMPARE(host_->trackResets, 1);
    QCOMPARE(host_->trims, std::vector<int>{ms / 1000});

    // To the very start: every later speed point and input pulse goes.
    QTest::mouseClick(seekBar, Qt::LeftButton, {}, QPoint(-5, 2));
    QCoreApplication::processEvents();
    QCOMPARE(area.GetPlayTime(), 0);
    QCOMPARE(host_->trackResets, 2);
    QCOMPARE(host_->trims, (std::vector<int>{ms / 1000, 0}));

    // The volume bar's release is no seek; a change message from another bar is ignored.
    QTest::mouseClick(area.GetCtrlBar()->GetVolumeBar(), Qt::LeftButton, {}, QPoint(10, 4));
    PostMessage(&area, WM_PROGRESS_CHANGED, CDlgCtrlBar::kSeekBarId, 3000);
    QCoreApplication::processEvents();
    QCOMPARE(area.GetPlayTime(), 0);
    QCOMPARE(host_->trackResets, 2);
}

void DlgVideoCommandsTest::soundFollowsTheButtonAndTheVolumeBar()
{
    // The disk sound device writes 8 kHz mono 16-bit here from the moment it opens.
    const std::string sound = scratch_ + "commands-sound.raw";
    qputenv("SDL_DISKAUDIOFILE", QByteArray::fromStdString(sound));
    QVERIFY(OpenCard(1, 6));
    TestDlgVideo& area = *area_;
    CAVPlayer& player = area.GetPlayer();
    CDlgCtrlBar* bar = area.GetCtrlBar();
    CStaticProgress* volume = bar->GetVolumeBar();
    CxTramvueButton* soundButton = bar->GetButton(CDlgCtrlBar::ID_SOUND);
    QVERIFY(!player.IsSoundStopped());
    const size_t second = 16000;
    QTRY_VERIFY_WITH_TIMEOUT(FileSize(sound) >= second, 20000);
    const int halfPeak = PeakOf(sound, second / 4, second);

    // Dragged to 0: the button shows sound off and the device closes.
    QTest::mouseClick(volume, Qt::LeftButton, {}, QPoint(-3, 4));
    QCoreApplication::processEvents();
    QCOMPARE(volume->GetPos(), 0);
    QVERIFY(!area.IsSoundOn());
    QVERIFY(player.IsSoundStopped());
    QVERIFY(ShowsImage(soundButton, "sound_x.jpg"));
    const size_t stoppedAt = FileSize(sound);
    QTest::qWait(400);
    QCOMPARE(FileSize(sound), stoppedAt);

    // Dragged to the top: sound on again at full volume, twice as loud as at the start's half.
    QTest::mouseClick(volume, Qt::LeftButton, {}, QPoint(volume->width() + 3, 4));
    QCoreApplication::processEvents();
    QCOMPARE(volume->GetPos(), 100);
    QVERIFY(area.IsSoundOn());
    QVERIFY(!player.IsSoundStopped());
    QVERIFY(ShowsImage(soundButton, "sound.jpg"));
    QCOMPARE(player.GetVolume(), 100);
    QTRY_VERIFY_WITH_TIMEOUT(FileSize(sound) >= second && FileSize(sound) != stoppedAt, 20000);
    const int fullPeak = PeakOf(sound, second / 4, second);
    qputenv("SDL_DISKAUDIOFILE", QByteArray::fromStdString(scratch_ + "sound.raw"));
    QVERIFY2(halfPeak > 500 && std::abs(halfPeak * 100 / kStartVolume - fullPeak) <= fullPeak / 8,
             qPrintable(QString("peaks %1 and %2").arg(halfPeak).arg(fullPeak)));

    // The sound button toggles; the button follows.
    PostCommand(area, CDlgCtrlBar::ID_SOUND);
    QVERIFY(player.IsSoundStopped());
    QVERIFY(ShowsImage(soundButton, "sound_x.jpg"));
    PostCommand(area, CDlgCtrlBar::ID_SOUND);
    QVERIFY(!player.IsSoundStopped());
    QVERIFY(ShowsImage(soundButton, "sound.jpg"));

    // The next group plays at the kept volume, and the bar shows that one.
    PostCommand(area, CDlgCtrlBar::ID_NEXT_SECTION);
    QVERIFY(area.IsOpen());
    QCOMPARE(player.GetVolume(), 100);
    QCOMPARE(volume->GetPos(), 100);
}

void DlgVideoCommandsTest::mirrorFlipsThePicturesAndStaysForTheNextGroup()
{
    QVERIFY(OpenCard(1, 6));
    TestDlgVideo& area = *area_;
    CWndVideo* pane = area.GetPane(0);
    QTRY_VERIFY_WITH_TIMEOUT(pane->GetView()->HasPicture(), 20000);
    HoldAt(2000);
    const QImage plain = PanePicture(area, 0);
    // The picture is not symmetric, or the test would prove nothing.
    QVERIFY2(Difference(plain, plain.mirrored(true, false)) > 20,
             qPrintable(QString::number(Difference(plain, plain.mirrored(true, false)))));

    pane->OnCommand(CWndVideo::ID_MIRROR);
    QVERIFY(area.IsMirrored(0));
    HoldAt(2000);
    QTRY_VERIFY_WITH_TIMEOUT(Difference(PanePicture(area, 0), plain.mirrored(true, false)) < 6, 30000);

    // The next group opens mirrored: un-mirroring it flips its picture back.
    PostCommand(area, CDlgCtrlBar::ID_NEXT_SECTION);
    QCOMPARE(area.GetCurrentIndex(), 1);
    QVERIFY(area.IsMirrored(0));
    QTRY_VERIFY_WITH_TIMEOUT(pane->GetView()->HasPicture(), 20000);
    HoldAt(1000);
    const QImage mirrored = PanePicture(area, 0);
    pane->OnCommand(CWndVideo::ID_MIRROR);
    QVERIFY(!area.IsMirrored(0));
    HoldAt(1000);
    QTRY_VERIFY_WITH_TIMEOUT(Difference(PanePicture(area, 0), mirrored.mirrored(true, false)) < 6, 30000);
}

void DlgVideoCommandsTest::mirrorAllMirrorsEveryChannelThenNone()
{
    QVERIFY(OpenCard(4, 3));
    TestDlgVideo& area = *area_;
    QCOMPARE(area.GetOpenRecord().count, 4);
    area.ToggleMirror(1);
    QVERIFY(!area.AreAllMirrored());
    area.GetPane(0)->OnCommand(CWndVideo::ID_MIRROR_ALL);
    for (int i = 0; i < 4; ++i)
        QVERIFY(area.IsMirrored(i));
    QVERIFY(area.AreAllMirrored());
    QVERIFY(!area.IsMirrored(4));   // places without a channel stay as they are
    area.GetPane(2)->OnCommand(CWndVideo::ID_MIRROR_ALL);
    for (int i = 0; i < 4; ++i)
        QVERIFY(!area.IsMirrored(i));
}

void DlgVideoCommandsTest::dragZoomsAndASecondDragRestores()
{
    QVERIFY(OpenCard(1, 6));
    TestDlgVideo& area = *area_;
    CWndView* view = area.GetPane(0)->GetView();
    QTRY_VERIFY_WITH_TIMEOUT(view->HasPicture(), 20000);
    HoldAt(2000);
    const QImage whole = PanePicture(area, 0);
    const QSize size = view->size();
    // Clear of the view's rounded corners, where a press would reach the pane.
    const QRect quarter(QPoint(10, 10), QPoint(size.width() / 2, size.height() / 2));

    auto drag = [&](QPoint from, QPoint to) {
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), view->mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &move);
        QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    };
    drag(quarter.topLeft(), quarter.bottomRight());
    QVERIFY(area.IsZoomed(0));
    HoldAt(2000);
    const QImage expected = whole.copy(quarter).scaled(whole.size());
    QTRY_VERIFY_WITH_TIMEOUT(Difference(PanePicture(area, 0), expected) < 10, 30000);
    QVERIFY(Difference(PanePicture(area, 0), whole) > 15);

    // A second drag, anywhere, shows the whole picture again.
    drag(QPoint(size.width() - 60, 20), QPoint(size.width() - 10, 70));
    QVERIFY(!area.IsZoomed(0));
    HoldAt(2000);
    QTRY_VERIFY_WITH_TIMEOUT(Difference(PanePicture(area, 0), whole) < 6, 30000);

    // On a mirrored pane the drag is over the mirrored picture: what was
    // shown in the top-left quarter fills the pane.
    area.ToggleMirror(0);
    HoldAt(2000);
    QTRY_VERIFY_WITH_TIMEOUT(Difference(PanePicture(area, 0), whole.mirrored(true, false)) < 6, 30000);
    const QImage mirrored = PanePicture(area, 0);
    drag(quarter.topLeft(), quarter.bottomRight());
    QVERIFY(area.IsZoomed(0));
    HoldAt(2000);
    const QImage shownQuarter = mirrored.copy(quarter).scaled(mirrored.size());
    QTRY_VERIFY_WITH_TIMEOUT(Difference(PanePicture(area, 0), shownQuarter) < 10, 30000);
    QVERIFY(Difference(PanePicture(area, 0), expected.mirrored(true, false)) > 15);
    drag(QPoint(size.width() - 60, 20), QPoint(size.width() - 10, 70));
    QVERIFY(!area.IsZoomed(0));
    area.ToggleMirror(0);

    // A drag of 4 pixels one way zooms nothing; stopping play clears a zoom.
    drag(QPoint(20, 20), QPoint(24, 80));
    QVERIFY(!area.IsZoomed(0));
    drag(QPoint(20, 20), QPoint(80, 80));
    QVERIFY(area.IsZoomed(0));
    area.StopPlay();
    QVERIFY(!area.IsZoomed(0));
}

void DlgVideoCommandsTest::protectedRecordingAsksForItsPasswordToPlay()
{
    // An amber card: channel 0's recordings and, beside the card, the same
    // pictures in a recording protected with a password.
    const std::string card = cards_->Path() + "amber-protected/";
    QCOMPARE(RunProgram({TRAMVUE_BIN_DIR "/fixturegen", "amber-asf", "--out", card, "--days", "1", "--channels", "1",
                         "--seconds", "4"})
                 .status,
             0);
    const QStringList files = QDir(QString::fromStdString(card + "protected/")).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    FileRecord locked{};
    std::snprintf(locked.paths[0], MAX_PATH_LEN, "%s", (card + "protected/" + files[0].toStdString()).c_str());
    locked.count = 1;
    PluginName name{};
    QCOMPARE(AVPLAY_CheckFileName(locked.paths[0], &name), 0);
    std::vector<FileGroupRecord> found;
    QVERIFY(SearchCardGroups(card, name, found));
    QVERIFY(!found.empty());
    const FileRecord open = ToFileRecord(found.front());

    CSetting* setting = CSetting::GetInstance();
    setting->ClearPasswords();
    TestDlgVideo& area = *area_;
    for (int i = 0; i < CDlgVideo::kPaneCount; ++i)
        area.GetPane(i)->SetMainWnd(&area);
    area.SetPluginName(name);
    area.SetPlayList({open, locked});
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    CWndView* view = area.GetPane(0)->GetView();

    // The pictures of the recording that needs no password.
    QCOMPARE(area.PlayIndex(0), 1);
    QTRY_VERIFY_WITH_TIMEOUT(view->HasPicture(), 20000);
    HoldAt(1500);
    const QImage clear = PanePicture(area, 0);
    area.StopPlay();

    // Cancel: nothing opens and no message is shown.
    {
        PromptAnswerer answerer({});
        QCOMPARE(area.PlayIndex(1), 0);
        QCOMPARE(answerer.prompts, 1);
    }
    QVERIFY(!area.IsOpen());
    QVERIFY(area.messages.empty());
    QCOMPARE(setting->GetPasswordCount(), 0);

    // The right password: the protected recording shows the same pictures,
    // and the password is kept for the next time.
    {
        PromptAnswerer answerer({kAmberPassword});
        QCOMPARE(area.PlayIndex(1), 1);
        QCOMPARE(answerer.prompts, 1);
    }
    QVERIFY(area.IsOpen());
    QVERIFY(area.messages.empty());
    QCOMPARE(setting->GetPasswordCount(), 1);
    QVERIFY(setting->HasSavedPassword());
    QTRY_VERIFY_WITH_TIMEOUT(view->HasPicture(), 20000);
    HoldAt(1500);
    QTRY_VERIFY_WITH_TIMEOUT(Difference(PanePicture(area, 0), clear) < 6, 20000);

    // Opened again: the kept password matches and nobody is asked.
    {
        PromptAnswerer answerer({});
        QCOMPARE(area.PlayIndex(1), 1);
        QCOMPARE(answerer.prompts, 0);
    }
    area.StopPlay();
    setting->ClearPasswords();
}

void DlgVideoCommandsTest::captureFileName_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("name");
    QTest::newRow("channel place 0") << 0 << "2014-03-05 09-41-07_1";
    QTest::newRow("channel place 8") << 8 << "2014-03-05 09-41-07_9";
}

void DlgVideoCommandsTest::captureFileName()
{
    QFETCH(int, channel);
    QFETCH(QString, name);
    const SYSTEMTIME time{2014, 3, 3, 5, 9, 41, 7, 0};
    QCOMPARE(CDlgVideo::CaptureFileName(time, channel), name);
}

void DlgVideoCommandsTest::captureWritesAJpegUnderTheDefaultName()
{
    QVERIFY(OpenCard(4, 3));
    TestDlgVideo& area = *area_;
    QTRY_VERIFY_WITH_TIMEOUT(area.GetPane(2)->GetView()->HasPicture(), 20000);
    area.SelectPane(2);   // the selected pane's channel is captured
    int width = 0, height = 0;
    area.GetPlayer().GetVideoSize(2, width, height);
    QVERIFY(width > 0 && height > 0);
    const QString folder = QString::fromStdString(scratch_) + "pictures/";
    QVERIFY(QDir().mkpath(folder));
    area.captureAnswerFolder = folder;

    SYSTEMTIME before{};
    GetLocalTime(before);
    PostCommand(area, CDlgCtrlBar::ID_CAPTURE);
    QCOMPARE(int(area.offeredNames.size()), 1);
    const QString offered = area.offeredNames[0];
    QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d_3$").match(offered).hasMatch(),
             qPrintable(offered));
    QVERIFY(offered >= CDlgVideo::CaptureFileName(before, 2));
    const QString jpeg = folder + offered + ".jpg";
    QVERIFY(area.messages.empty());
    QCOMPARE(Probe(jpeg), QString("mjpeg,%1,%2").arg(width).arg(height));

    // A name the user ends in ".bmp" keeps the engine's BMP picture.
    area.captureAnswerName = "still.bmp";
    QVERIFY(area.CaptureJpg());
    QCOMPARE(Probe(folder + "still.bmp"), QString("bmp,%1,%2").arg(width).arg(height));
    // The engine's temporary pictures are gone.
    QCOMPARE(QDir(GetPrivateTempFolder()).entryList({"tra*"}, QDir::Files), QStringList());
}

void DlgVideoCommandsTest::failedOrCancelledCaptureWritesNothing()
{
    QVERIFY(OpenCard(1, 6));
    TestDlgVideo& area = *area_;
    QTRY_VERIFY_WITH_TIMEOUT(area.GetPane(0)->GetView()->HasPicture(), 20000);
    // A folder that does not exist: the user is told.
    area.captureAnswerFolder = QString::fromStdString(scratch_) + "no-such-folder/";
    QVERIFY(!area.CaptureJpg());
    QCOMPARE(area.messages, std::vector<int>{CDlgVideo::kCaptureFailedText});
    QVERIFY(!QDir(area.captureAnswerFolder).exists());
    QVERIFY(!Text(CDlgVideo::kCaptureFailedText).isEmpty());

    // Cancelled: nothing written, nothing said.
    area.captureCancel = true;
    QVERIFY(!area.CaptureJpg());
    QCOMPARE(area.offeredNames.size(), size_t(2));
    QCOMPARE(area.messages.size(), size_t(1));

    QCOMPARE(QDir(GetPrivateTempFolder()).entryList({"tra*"}, QDir::Files), QStringList());
}

void DlgVideoCommandsTest::captureKeepsThePictureShownAtThePress()
{
    QVERIFY(OpenCard(1, 6));
    TestDlgVideo& area = *area_;
    QTRY_VERIFY_WITH_TIMEOUT(area.GetPane(0)->GetView()->HasPicture(), 20000);
    struct RemoveTemporaryPictures {
        ~RemoveTemporaryPictures()
        {
            for (const QString& path : QDir(GetPrivateTempFolder()).entryList({"tra*"}, QDir::Files))
                QFile::remove(GetPrivateTempFolder() + path);
        }
    } cleanup;
    QVERIFY(WaitForACapturablePicture(0));
    QCOMPARE(QDir(GetPrivateTempFolder()).entryList({"tra*"}, QDir::Files), QStringList());
    // The picture is taken at the press: while the save dialog is open it
    // already lies in the temporary folder, and the group plays on.
    QImage atPress;
    int takenBeforeTheDialog = -1;
    area.whileChoosing = [&] {
        const QStringList taken = QDir(GetPrivateTempFolder()).entryList({"tra*.bmp"}, QDir::Files);
        takenBeforeTheDialog = int(taken.size());
        if (taken.size() == 1)
            atPress = QImage(GetPrivateTempFolder() + taken.front()).convertToFormat(QImage::Format_RGB32);
        QTest::qWait(600);
    };
    const QString folder = QString::fromStdString(scratch_) + "pictures/";
    QVERIFY(QDir().mkpath(folder));
    area.captureAnswerFolder = folder;
    area.captureAnswerName = "pressed.bmp";   // the engine's picture, unchanged by JPEG
    const bool captured = area.CaptureJpg();
    area.whileChoosing = nullptr;
    QVERIFY2(captured, qPrintable(QStringLiteral("taken %1, messages %2, open %3")
                                      .arg(takenBeforeTheDialog)
                                      .arg(area.messages.size())
                                      .arg(area.IsOpen())));
    QCOMPARE(takenBeforeTheDialog, 1);
    QVERIFY(!atPress.isNull());
    const QImage saved = QImage(folder + "pressed.bmp").convertToFormat(QImage::Format_RGB32);
    QVERIFY2(saved == atPress, "the saved picture is not the one taken at the press");
    QCOMPARE(QDir(GetPrivateTempFolder()).entryList({"tra*"}, QDir::Files), QStringList());
}

void DlgVideoCommandsTest::captureWritesOnlyARegularFileAtTheChosenName()
{
    QVERIFY(OpenCard(1, 6));
    TestDlgVideo& area = *area_;
    QVERIFY(WaitForACapturablePicture(0));
    // A folder shared with other users, where one of them put links to the clerk's home.
    const QString shared = QString::fromStdString(scratch_) + "shared/", home = QString::fromStdString(scratch_) + "home/";
    QVERIFY(QDir().mkpath(shared) && QDir().mkpath(home));
    QVERIFY(chmod(QFile::encodeName(shared).constData(), 01777) == 0);
    QFile notes(home + "notes.txt");
    QVERIFY(notes.open(QIODevice::WriteOnly) && notes.write("the clerk's own") == 15);
    notes.close();
    QVERIFY(QFile::link(home + "notes.txt", shared + "shot.jpg"));
    QVERIFY(QFile::link(home + "made.jpg", shared + "new.jpg"));
    area.captureAnswerFolder = shared;
    for (const QString name : {"shot.jpg", "new.jpg"}) {
        area.messages.clear();
        area.captureAnswerName = name;
        QVERIFY2(!area.CaptureJpg(), qPrintable(name));
        QCOMPARE(area.messages, std::vector<int>{CDlgVideo::kCaptureFailedText});
        QVERIFY2(QFileInfo(shared + name).isSymLink(), qPrintable(name));
    }
    QVERIFY(notes.open(QIODevice::ReadOnly));
    QCOMPARE(notes.readAll(), QByteArray("the clerk's own"));
    QVERIFY(!QFile::exists(home + "made.jpg"));
    QCOMPARE(QDir(shared).entryList(QDir::Files | QDir::System | QDir::Hidden), (QStringList{"new.jpg", "shot.jpg"}));
}

void DlgVideoCommandsTest::captureOntoAFullDiskSaysSoAndKeepsWhatWasThere()
{
    const QString folder = QString::fromStdString(scratch_) + "full-disk/";
    const QString sources = QString::fromStdString(scratch_) + "full-disk-sources/";
    QVERIFY(QDir().mkpath(folder) && QDir().mkpath(sources));
    QFile earlier(folder + "earlier.jpg");
    QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.write("an earlier picture") == 18);
    earlier.close();
    // A plain picture makes a JPEG of a few KiB, which Qt's writer holds
    // until the file is closed; a busy one makes a larger JPEG.
    QImage plain(352, 288, QImage::Format_RGB32), busy(352, 288, QImage::Format_RGB32);
    plain.fill(QColor(40, 90, 40));
    for (int y = 0; y < busy.height(); ++y)
        for (int x = 0; x < busy.width(); ++x)
            busy.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x * y) % 256));
    QVERIFY(plain.save(sources + "plain.bmp", "BMP") && busy.save(sources + "busy.bmp", "BMP"));
    for (const QString source : {"plain.bmp", "busy.bmp"}) {
        for (const QString name : {"new.jpg", "earlier.jpg", "new.bmp"}) {
            FileSizeLimit full(0);
            QVERIFY(full.IsSet());
            QVERIFY2(!CDlgVideo::SavePicture(sources + source, folder + name), qPrintable(source + " as " + name));
        }
    }
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"earlier.jpg"});
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("an earlier picture"));
    earlier.close();

    // The capture button says so. The full disk is the process's file size
    // limit: the sound device writes where no limit applies, so that the
    // group plays on through it.
    qputenv("SDL_DISKAUDIOFILE", "/dev/null");
    const auto restoreSound = qScopeGuard(
        [this] { qputenv("SDL_DISKAUDIOFILE", QByteArray::fromStdString(scratch_ + "sound.raw")); });
    QVERIFY(OpenCard(1, 6));
    TestDlgVideo& area = *area_;
    QVERIFY(WaitForACapturablePicture(0));
    area.captureAnswerFolder = folder;
    area.captureAnswerName = "earlier.jpg";
    // The disk fills while the user names the file: the engine's picture is taken by then.
    std::unique_ptr<FileSizeLimit> full;
    area.whileChoosing = [&] { full = std::make_unique<FileSizeLimit>(0); };
    const bool saved = area.CaptureJpg();
    QVERIFY(full && full->IsSet());
    full.reset();
    area.whileChoosing = nullptr;
    QVERIFY(!saved);
    QCOMPARE(area.messages, std::vector<int>{CDlgVideo::kCaptureFailedText});
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("an earlier picture"));
    earlier.close();
    // With room again the same capture is written, and a private picture stays private.
    const QByteArray earlierName = QFile::encodeName(folder + "earlier.jpg");
    QVERIFY(::chmod(earlierName.constData(), 0600) == 0);
    area.messages.clear();
    QVERIFY(area.CaptureJpg());
    QVERIFY(area.messages.empty());
    QVERIFY(QImage(folder + "earlier.jpg").width() > 0);
    struct stat st {};
    QVERIFY(::stat(earlierName.constData(), &st) == 0);
    QCOMPARE(st.st_mode & 0777, 0600u);
}

void DlgVideoCommandsTest::captureDialogNamesTheFileTypeInTheLanguage()
{
    QStringList offered;
    QTimer answer;
    connect(&answer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            offered = dialog->nameFilters();
            dialog->reject();
        }
    });
    answer.start(20);
    QVERIFY(area_->ChooseWithTheRealDialog(QStringLiteral("picture")).isEmpty());
    QCOMPARE(offered, QStringList{Text(CDlgVideo::kCaptureFileTypeText)});
    QVERIFY(!offered.front().isEmpty());
}

void DlgVideoCommandsTest::reportPicturesFollowTheLayout()
{
    QVERIFY(OpenCard(4, 3));
    TestDlgVideo& area = *area_;
    for (int i = 0; i < 4; ++i)
        QTRY_VERIFY_WITH_TIMEOUT(area.GetPane(i)->GetView()->HasPicture(), 20000);
    HoldAt(1000);
    std::vector<QString> paths;
    area.CaptureReportPictures(paths);
    QCOMPARE(paths.size(), size_t(4));
    for (const QString& path : paths) {
        QVERIFY2(path.startsWith(GetPrivateTempFolder()) && path.endsWith(".bmp"), qPrintable(path));
        QVERIFY(QImage(path).width() > 0);
    }

    // One pane fills the area: its channel alone.
    area.SelectPane(2);
    area.ShowOneWindow();
    paths.clear();
    area.CaptureReportPictures(paths);
    QCOMPARE(paths.size(), size_t(1));
    QVERIFY(QImage(paths[0]).width() > 0);
    for (const QString& path : QDir(GetPrivateTempFolder()).entryList({"tra*"}, QDir::Files))
        QFile::remove(GetPrivateTempFolder() + path);
}

GpsRecord Fix(double longitude, double latitude, uint16_t speed, int unit = 0)
{
    GpsRecord gps{};
    gps.valid = 1;
    gps.longitude = longitude;
    gps.latitude = latitude;
    gps.speed = speed;
    gps.speedUnit = unit;
    gps.direction = 9000;
    return gps;
}

QString Place(double degrees) { return QString::number(degrees, 'f', 7); }

// The frame time of the picture on show, once the paused area has drawn the
// one of ms (within a few frames); 0 when it does not come.
int64_t PictureAt(CDlgVideo& area, int ms)
{
    FileInfo info{};
    area.GetFileInfo(info);
    const int64_t target = info.firstFrameTime + int64_t(ms) * 1000;
    return QTest::qWaitFor([&] { return std::abs(area.GetShownPictureTime() - target) <= 100000; }, 20000)
               ? area.GetShownPictureTime()
               : 0;
}

void AddReading(CDlgVideo& area, int64_t frameTime, const GpsRecord& gps)
{
    area.AddGpsReading(frameTime, gps, Place(gps.longitude), Place(gps.latitude));
}

void DlgVideoCommandsTest::reportPageGetsThePicturesAndTheVehicleTexts()
{
    QVERIFY(OpenCard(4, 3));
    TestDlgVideo& area = *area_;
    for (int i = 0; i < 4; ++i)
        QTRY_VERIFY_WITH_TIMEOUT(area.GetPane(i)->GetView()->HasPicture(), 20000);
    // Samples around the picture on show: the page shows the one of its
    // time, else the last one before it, never a neighbour after it (one
    // two pictures on, or the sound's a frame on).
    struct Case {
        const char* what;
        std::vector<std::pair<int64_t, GpsRecord>> samples;     // at the picture's time plus the first
        int speedTenths;
        double longitude, latitude;
    };
    const Case cases[] = {
        {"its own among its neighbours",
         {{-400000, Fix(113.1, 22.1, 5000)}, {0, Fix(113.2, 22.2, 6789)}, {40000, Fix(113.3, 22.3, 1234)},
          {80000, Fix(113.4, 22.4, 4321)}},
         678, 113.2, 22.2},     // hundredths of km/h, as the record keeps them
        {"only one before it", {{-400000, Fix(113.1, 22.1, 5000)}, {40000, Fix(113.3, 22.3, 1234)}}, 500, 113.1, 22.1},
    };
    ReportSeen seen;
    for (const Case& c : cases) {
        PauseAndSeekBar(1000);
        const int64_t picture = area.GetShownPictureTime();
        QVERIFY(picture != 0);
        for (const auto& [offset, gps] : c.samples)
            AddReading(area, picture + offset, gps);
        seen = ReadReportPage([&] { PostCommand(area, CDlgCtrlBar::ID_REPORT); });
        QCOMPARE(seen.pictures.size(), size_t(4));
        QVERIFY(seen.existed);
        QVERIFY2(seen.driver.endsWith(video_area_test::kDriver), qPrintable(seen.driver));
        QVERIFY2(seen.speed == Text(11112) + ' ' + CGPSTool::FormatSpeed(c.speedTenths, false),
                 qPrintable(QStringLiteral("%1: %2").arg(c.what, seen.speed)));
        QVERIFY2(seen.vehicle, c.what);
        QVERIFY2(Place(seen.longitude) == Place(c.longitude) && Place(seen.latitude) == Place(c.latitude), c.what);
    }
    const int64_t picture = area.GetShownPictureTime();

    // One pane fills the area: the page gets that channel's picture alone.
    // After a seek back, a speed that cannot be is passed over for the one
    // before it, in its own unit; the place is the last sample's.
    area.SelectPane(1);
    area.ShowOneWindow();
    area.GetCtrlBar()->GetSeekBar()->SetPos(500);
    PostMessage(&area, WM_PROGRESS_RELEASED, CDlgCtrlBar::kSeekBarId, 0);
    QCoreApplication::processEvents();
    QVERIFY(area.GetPlayer().IsPaused() && area.GetGpsReadings().Empty());
    // The picture on show is the one from there (the key frame after 0.5 s),
    // not the later one from before.
    QTRY_VERIFY_WITH_TIMEOUT(area.GetShownPictureTime() != 0 && area.GetShownPictureTime() < picture, 20000);
    const int64_t later = area.GetShownPictureTime();
    AddReading(area, later - 200000, Fix(113.4, 22.4, 4700, 1));
    AddReading(area, later - 100000, Fix(113.5, 22.5, 0xFFFF));
    seen = ReadReportPage([&] { area.OnReport(); });
    QCOMPARE(seen.pictures.size(), size_t(1));
    QVERIFY(seen.existed);
    QCOMPARE(seen.speed, Text(11112) + ' ' + CGPSTool::FormatSpeed(470, true));
    QVERIFY(seen.speed.endsWith(QStringLiteral(" mp/h")));
    QVERIFY(seen.vehicle);
    QCOMPARE(Place(seen.longitude), Place(113.5));
}

void DlgVideoCommandsTest::reportWaitsForTheSamplesOfItsPicture()
{
    // Opened at once after play starts: the picture's samples come after the
    // page was asked for, and the page shows them, not a speed of 0.
    QVERIFY(OpenCard(1, 6));
    TestDlgVideo& area = *area_;
    QTRY_VERIFY_WITH_TIMEOUT(area.GetPane(0)->GetView()->HasPicture(), 20000);
    QVERIFY(!area.GetPlayer().IsPaused());
    FileInfo info{};
    area.GetFileInfo(info);
    QVERIFY(area.GetGpsReadings().Empty());
    // The samples come while the page waits for them, and so does a second
    // press, which opens no second page: any page other than the one read is
    // counted and closed. (Both come from a timer started as the report is
    // asked for, so that they cannot come before it on a loaded machine.)
    const auto meanwhile = [&] {
        area.OnReport();
        AddReading(area, info.firstFrameTime, Fix(113.6, 22.6, 5040));
        AddReading(area, info.firstFrameTime + 60000000, Fix(113.7, 22.7, 1000));    // a minute on
    };
    QWidget* read = nullptr;
    int morePages = 0;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
        if (auto* page = qobject_cast<CDlgGetPicture*>(QApplication::activeModalWidget()); page && read && page != read) {
            ++morePages;
            page->reject();
        }
    });
    watch.start(20);
    ReportSeen seen = ReadReportPage(
        [&] {
            QTimer::singleShot(300, &area, meanwhile);
            area.OnReport();
        },
        [&] { read = QApplication::activeModalWidget(); });
    QTest::qWait(CDlgVideo::kReadingWaitMs + 500);
    watch.stop();
    QCOMPARE(morePages, 0);
    QCOMPARE(seen.speed, Text(11112) + ' ' + CGPSTool::FormatSpeed(504, false));
    QVERIFY(seen.vehicle);
    QCOMPARE(Place(seen.longitude), Place(113.6));

    // Paused, then sought: the first sample from the new position comes after
    // the page was asked for.
    PostCommand(area, CDlgCtrlBar::ID_PLAY);
    QVERIFY(area.GetPlayer().IsPaused());
    area.GetCtrlBar()->GetSeekBar()->SetPos(3000);
    PostMessage(&area, WM_PROGRESS_RELEASED, CDlgCtrlBar::kSeekBarId, 0);
    QCoreApplication::processEvents();
    QVERIFY(area.GetGpsReadings().Empty());
    QTimer::singleShot(300, &area, [&] { AddReading(area, info.firstFrameTime + 2900000, Fix(113.8, 22.8, 6120)); });
    seen = ReadReportPage([&] { PostCommand(area, CDlgCtrlBar::ID_REPORT); });
    QCOMPARE(seen.speed, Text(11112) + ' ' + CGPSTool::FormatSpeed(612, false));
    QVERIFY(seen.vehicle);
    QCOMPARE(Place(seen.longitude), Place(113.8));
}

void DlgVideoCommandsTest::reportSaysWhenNoSampleOfItsPictureIsKnown()
{
    QVERIFY(OpenCard(1, 6));
    TestDlgVideo& area = *area_;
    QTRY_VERIFY_WITH_TIMEOUT(area.GetPane(0)->GetView()->HasPicture(), 20000);
    HoldAt(2000);
    const int64_t picture = PictureAt(area, 2000);
    QVERIFY(picture != 0);
    const QString unknown = Text(11112) + ' ' + Text(CDlgVideo::kUnknownText);
    struct Case {
        const char* what;
        std::function<void()> before;
    };
    const Case cases[] = {
        {"no sample at all", [] {}},
        {"only a sample after the picture", [&] { AddReading(area, picture + 400000, Fix(113.8, 22.8, 3000)); }},
        {"samples of the position before a seek", [&] {
             AddReading(area, picture - 40000, Fix(113.8, 22.8, 3000));
             area.GetCtrlBar()->GetSeekBar()->SetPos(area.GetPlayTime());
             PostMessage(&area, WM_PROGRESS_RELEASED, CDlgCtrlBar::kSeekBarId, 0);
             QCoreApplication::processEvents();
         }},
        {"samples of the group before", [&] {
             AddReading(area, picture - 40000, Fix(113.8, 22.8, 3000));
             QVERIFY(area.PlayIndex(0));
             HoldAt(2000);
         }},
    };
    for (const Case& c : cases) {
        c.before();
        const ReportSeen seen = ReadReportPage([&] { area.OnReport(); });
        QVERIFY2(seen.speed == unknown, qPrintable(QStringLiteral("%1: %2").arg(c.what, seen.speed)));
        QVERIFY2(!seen.vehicle, c.what);
    }
}

void DlgVideoCommandsTest::onScreenLineTexts_data()
{
    QTest::addColumn<QByteArray>("status");   // the first eight status bytes
    QTest::addColumn<QStringList>("acc");     // text ids or literal texts, joined
    QTest::addColumn<QString>("io");
    auto status = [](uint8_t ignition, uint8_t flag, uint8_t bits, uint8_t inputs) {
        QByteArray bytes(8, '\0');
        bytes[0] = char(ignition);
        bytes[1] = char(flag);
        bytes[2] = char(bits);
        bytes[7] = char(inputs);
        return bytes;
    };
    QTest::newRow("ignition on, left turn and brake")
        << (status(1, 0, 0x05, 0)) << QStringList{"10027", "10033", "10029", "10033", "10031"} << "";
    QTest::newRow("ignition off, emergency and reverse")
        << (status(0, 1, 0x08, 0)) << QStringList{"10028", "10033", "10034", "10033", "10032"} << "";
    QTest::newRow("all flags")
        << (status(2, 9, 0x0F, 0))
        << QStringList{"10027", "10033", "10034", "10033", "10029", "10033", "10030", "10033", "10031", "10033", "10032"}
        << "";
    QTest::newRow("inputs 1 and 3, the first named") << (status(0, 0, 0x10, 0x05)) << QStringList{"10028"}
                                                   << "Door I/O_3";
    QTest::newRow("input 8") << (status(0, 0, 0, 0x80)) << QStringList{"10028"} << "I/O_8";
}

void DlgVideoCommandsTest::onScreenLineTexts()
{
    QFETCH(QByteArray, status);
    QFETCH(QStringList, acc);
    QFETCH(QString, io);
    StatusRecord record{};
    std::memcpy(record.bytes, status.constData(), 8);
    QString expected;
    for (const QString& part : acc)
        expected += Text(part.toInt());
    QCOMPARE(CDlgVideo::BuildAccText(record), expected);
    IoNames names{};
    names.count = 2;
    std::snprintf(names.names[0], sizeof(names.names[0]), "Door");
    QCOMPARE(CDlgVideo::BuildIoAlarmText(record, names), io);

    // The driver line: the second and fourth terminal texts, with ", " only between two.
    TerminalInfo terminal{};
    std::snprintf(terminal.text4, sizeof(terminal.text4), "FLEET");
    QCOMPARE(CDlgVideo::BuildDriverText(terminal), QString("FLEET"));
    std::snprintf(terminal.text2, sizeof(terminal.text2), "WANG");
    QCOMPARE(CDlgVideo::BuildDriverText(terminal), QString("WANG, FLEET"));
}

void DlgVideoCommandsTest::onScreenLinesShowOverAPlayingGroup()
{
    CSetting* setting = CSetting::GetInstance();
    QVERIFY(OpenCard(4, 3));
    TestDlgVideo& area = *area_;
    // Switches off (the shipped defaults but the I/O line): the lines are empty.
    QCOMPARE(area.GetOSDText(CDlgVideo::OSD_DRIVER), QString());
    QCOMPARE(area.GetOSDText(CDlgVideo::OSD_LICENSE), QString());
    for (int i = 0; i < 4; ++i)
        QTRY_VERIFY_WITH_TIMEOUT(area.GetPane(i)->GetView()->HasPicture(), 20000);
    const int redBefore = RedPixels(PanePicture(area, 0));

    // The settings dialog switched every line on; the main window feeds a status sample.
    setting->SetDriver(1);
    setting->SetLicenseNum(1);
    setting->SetAcc(1);
    setting->SetIoAlarm(1);
    host_->configAnswer = true;
    area.ShowConfigDialog();
    CVideoAreaAdapter adapter(area);
    StatusRecord status{};
    status.bytes[0] = 1;
    status.bytes[2] = 0x05;
    status.bytes[7] = 0x05;
    adapter.ShowAccOSD(status);
    adapter.ShowIoAlarmOSD(status);
    TerminalInfo terminal{};
    area.GetTerminalInfo(terminal);
    QCOMPARE(area.GetOSDText(CDlgVideo::OSD_DRIVER), CDlgVideo::BuildDriverText(terminal));
    // The company and the driver on one line, the plate on its own.
    QCOMPARE(area.GetOSDText(CDlgVideo::OSD_DRIVER),
             QString(video_area_test::kCompany) + ", " + video_area_test::kDriver);
    QCOMPARE(area.GetOSDText(CDlgVideo::OSD_LICENSE), QString(video_area_test::kPlate));
    QCOMPARE(area.GetOSDText(CDlgVideo::OSD_ACC), Text(10027) + Text(10033) + Text(10029) + Text(10033) + Text(10031));
    IoNames names{};
    area.GetPlayer().GetIOName(names);
    QCOMPARE(area.GetOSDText(CDlgVideo::OSD_IO_ALARM), CDlgVideo::BuildIoAlarmText(status, names));
    QVERIFY(!area.GetOSDText(CDlgVideo::OSD_IO_ALARM).isEmpty());

    // The engine draws the red I/O line on every channel's pictures.
    for (int i = 0; i < 4; ++i)
        QTRY_VERIFY_WITH_TIMEOUT(RedPixels(PanePicture(area, i)) > redBefore + 30, 30000);
    const QString folder = QCoreApplication::applicationDirPath() + "/output/";
    QVERIFY(QDir().mkpath(folder));
    const QString shot = folder + "video-area-lines.png";
    QVERIFY(area.grab().save(shot));
    qInfo("screenshot: %s", qPrintable(shot));

    // Switched off again, a line is cleared at its place.
    setting->SetIoAlarm(0);
    adapter.ShowIoAlarmOSD(status);
    QCOMPARE(area.GetOSDText(CDlgVideo::OSD_IO_ALARM), QString());
    QTRY_VERIFY_WITH_TIMEOUT(RedPixels(PanePicture(area, 0)) <= redBefore + 5, 30000);
    setting->SetDriver(0);
    setting->SetLicenseNum(0);
    setting->SetAcc(0);
    setting->SetIoAlarm(1);
}

QTEST_MAIN(DlgVideoCommandsTest)
#include "DlgVideoCommandsTest.moc"
