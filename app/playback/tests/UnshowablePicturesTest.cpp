// Recordings whose pictures the player cannot show (ffmpeg's own 4:2:2 and
// 10-bit H.264 wrapped in the cobalt layout): the video area says why once
// for each group it opens, instead of a blank pane under a running clock.
#include <QApplication>
#include <QTest>
#include "DlgVideo.h"
#include "FfmpegClip.h"
#include "FixtureTestSupport.h"
#include "Language.h"
#include "PlaybackTestSupport.h"
#include "VideoAreaTestSupport.h"

class UnshowablePicturesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void eachGroupOfUnshowablePicturesIsSaidOnce();

private:
    // A one-channel group of a cobalt recording of ffmpeg's stream.
    bool Group(const std::string& name, const std::vector<std::string>& encode, FileGroupRecord& group);

    std::string scratch_;
    std::unique_ptr<TempFolder> cards_;
};

void UnshowablePicturesTest::initTestCase()
{
    scratch_ = SetUpScratchSettings("unshowable");
    QVERIFY(!scratch_.empty());
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", QByteArray::fromStdString(scratch_ + "sound.raw"));
    cards_ = std::make_unique<TempFolder>();
    CAVPlayer::Initialize();
}

void UnshowablePicturesTest::cleanupTestCase()
{
    CAVPlayer::UnInitialize();
    cards_.reset();
    CSetting::ReleaseInstance();
    CLanguage::ReleaseInstance();
    DeleteFolderTree(scratch_);
}

bool UnshowablePicturesTest::Group(const std::string& name, const std::vector<std::string>& encode,
                                   FileGroupRecord& group)
{
    const std::string path =
        FfmpegCobaltRecording(cards_->Path() + name + "/", "testsrc=size=352x288:rate=25", 100, encode, 4);
    group = FileGroupRecord{};
    group.count = 1;
    group.start = SYSTEMTIME{2023, 1, 0, 15, 10, 15, 0, 0};
    group.durationMs = 4000;
    std::snprintf(group.paths[0], MAX_PATH_LEN, "%s", path.c_str());
    return !path.empty();
}

void UnshowablePicturesTest::eachGroupOfUnshowablePicturesIsSaidOnce()
{
    FileGroupRecord high422{}, high10{}, plain{};
    QVERIFY(Group("high422", {"-pix_fmt", "yuv422p", "-c:v", "libx264", "-profile:v", "high422", "-f", "h264"},
                  high422));
    QVERIFY(Group("high10", {"-pix_fmt", "yuv420p10le", "-c:v", "libx264", "-profile:v", "high10", "-f", "h264"},
                  high10));
    QVERIFY(Group("plain", {"-pix_fmt", "yuv420p", "-c:v", "libx264", "-f", "h264"}, plain));
    PluginName name{};
    QCOMPARE(AVPLAY_CheckFileName(plain.paths[0], &name), 0);
    TestDlgVideo area;
    RecordingHost host;
    host.plugin = name;
    area.SetHost(&host);
    area.SetPluginName(name);
    area.resize(640, 480);
    area.SetPlayList({ToFileRecord(plain), ToFileRecord(high422), ToFileRecord(high10)});
    const int said = CDlgVideo::kUnshowablePicturesText;
    auto count = [&] { return int(std::count(area.messages.begin(), area.messages.end(), said)); };

    // Pictures it shows: nothing is said while they play.
    QCOMPARE(area.PlayIndex(0), 1);
    QTest::qWait(2500);
    QCOMPARE(count(), 0);
    // Each group of pictures it cannot show is said once, however long it plays.
    QCOMPARE(area.PlayIndex(1), 1);
    QTRY_COMPARE_WITH_TIMEOUT(count(), 1, 5000);
    QTest::qWait(2500);
    QCOMPARE(count(), 1);
    QCOMPARE(area.PlayIndex(2), 1);
    QTRY_COMPARE_WITH_TIMEOUT(count(), 2, 5000);
    QTest::qWait(1500);
    QCOMPARE(count(), 2);
    QCOMPARE(area.messages, std::vector<int>({said, said}));
    area.StopPlay();
}

QTEST_MAIN(UnshowablePicturesTest)
#include "UnshowablePicturesTest.moc"
