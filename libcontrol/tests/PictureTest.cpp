// The GIF splitter and the picture control: frames, delays, offsets and
// disposal read from hand-made GIFs, truncated and hostile files, and the
// animation stepped frame by frame on the interface thread.
#include <QBuffer>
#include <random>
#include <QTemporaryDir>
#include <QTest>
#include "GifFixtures.h"
#include "GifSplitter.h"
#include "PictureEx.h"

namespace {

QByteArray Bytes(const std::vector<uint8_t>& data)
{
    return QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size()));
}

QRgb At(const CPictureEx& picture, int x, int y)
{
    return picture.GetCanvas().pixel(x, y) & 0xFFFFFF;
}

const QRgb kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kGrey = 0xE6E6E6;

// Three frames on a 10 x 10 screen: red all over (kept), green top-left
// quarter (disposal 2: back to the background), blue bottom-right (disposal 3:
// back to what was there).
std::vector<uint8_t> ThreeFrames()
{
    FixtureFrame red{0, 0, 10, 10, 1, true, 0, 1, ""};
    FixtureFrame green{0, 0, 5, 5, 2, true, 5, 2, "a comment between control and image"};
    FixtureFrame blue{5, 5, 5, 5, 3, true, 30, 3, ""};
    return MakeGif(10, 10, {red, green, blue});
}

}  // namespace

class PictureTest : public QObject {
    Q_OBJECT
private slots:
    void splitterReadsEachFramesFields();
    void truncatedFilesEndTheSplitSafely();
    void hostileLengthsAreRefused();
    void corruptedBytesNeverCrash();
    void frameIntervalsFollowTheDelays_data();
    void frameIntervalsFollowTheDelays();
    void oneFrameGifIsAStillPicture();
    void animationDisposesAndWraps();
    void stopKeepsTheFrameAndDrawResumesIt();
    void frameWithoutControlHoldsUntilStopped();
    void loadFailures();
    void backgroundAndPaintRectangle();
};

void PictureTest::splitterReadsEachFramesFields()
{
    const std::vector<uint8_t> gif = ThreeFrames();
    CGifSplitter splitter;
    QVERIFY(splitter.Open(gif.data(), gif.size()));
    QCOMPARE(splitter.GetScreenWidth(), 10);
    QCOMPARE(splitter.GetGlobalColorTableSize(), size_t(12));
    QCOMPARE(splitter.CountFrames(), 3);
    GifFrameBlock frame;
    QVERIFY(splitter.ExtractFrame(frame));
    QCOMPARE(frame.delay, 0u);
    QCOMPARE(frame.disposal, 1u);
    QVERIFY(splitter.ExtractFrame(frame));
    QCOMPARE(frame.delay, 5u);
    QCOMPARE(frame.disposal, 2u);
    QCOMPARE(frame.width, 5);
    // The comment between the control extension and the image belongs to the frame.
    const std::string bytes(frame.data.begin(), frame.data.end());
    QVERIFY(bytes.find("a comment between control and image") != std::string::npos);
    QCOMPARE(frame.data.front(), uint8_t('G'));
    QCOMPARE(frame.data.back(), uint8_t(0x3B));
    QVERIFY(splitter.ExtractFrame(frame));
    QCOMPARE(frame.left, 5);
    QCOMPARE(frame.top, 5);
    QCOMPARE(frame.disposal, 3u);
    QCOMPARE(frame.delay, 30u);
    QVERIFY(!splitter.ExtractFrame(frame));
}

void PictureTest::truncatedFilesEndTheSplitSafely()
{
    const std::vector<uint8_t> gif = ThreeFrames();
    int lastCount = -1;
    for (size_t length = 0; length <= gif.size(); ++length) {
        // A copy of exactly that length, so that a read past it is caught.
        std::vector<uint8_t> cut(gif.begin(), gif.begin() + length);
        CGifSplitter splitter;
        if (!splitter.Open(cut.data(), cut.size()))
            continue;
        const int count = splitter.CountFrames();
        QVERIFY2(count >= 0 && count <= 3, qPrintable(QString::number(length)));
        QVERIFY(count >= lastCount);
        lastCount = count;
        int extracted = 0;
        GifFrameBlock frame;
        while (splitter.ExtractFrame(frame))
            ++extracted;
        QCOMPARE(extracted, count);
        CPictureEx picture;
        picture.Load(Bytes(cut));   // must simply not crash
    }
    QCOMPARE(lastCount, 3);
}

void PictureTest::hostileLengthsAreRefused()
{
    // A local colour table flag that claims 768 bytes the file does not hold.
    std::vector<uint8_t> gif = MakeGif(4, 4, {FixtureFrame{0, 0, 4, 4, 1, false, 0, 0, ""}});
    const size_t descriptor = 13 + 12;
    QCOMPARE(gif[descriptor], uint8_t(0x2C));
    gif[descriptor + 9] = 0x87;
    CGifSplitter splitter;
    QVERIFY(splitter.Open(gif.data(), gif.size()));
    QCOMPARE(splitter.CountFrames(), 0);

    // A global colour table longer than the file.
    std::vector<uint8_t> shortTable = MakeGif(4, 4, {});
    shortTable[10] = 0x87;
    QVERIFY(!splitter.Open(shortTable.data(), shortTable.size()));

    // A logical screen of 65535 x 65535 pixels.
    std::vector<uint8_t> huge = ThreeFrames();
    huge[6] = huge[7] = huge[8] = huge[9] = 0xFF;
    CPictureEx picture;
    QVERIFY(!picture.Load(Bytes(huge)));
    QVERIFY(picture.IsGif());
}

void PictureTest::corruptedBytesNeverCrash()
{
    // Damaged cards flip bytes anywhere: every frame field and length.
    const std::vector<uint8_t> gif = ThreeFrames();
    std::mt19937 random(20140305);
    for (int round = 0; round < 1500; ++round) {
        std::vector<uint8_t> damaged = gif;
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < flips; ++i)
            damaged[random() % damaged.size()] = static_cast<uint8_t>(random());
        CGifSplitter splitter;
        if (splitter.Open(damaged.data(), damaged.size())) {
            GifFrameBlock frame;
            int frames = 0;
            while (splitter.ExtractFrame(frame) && frames < 100)
                ++frames;
            QVERIFY(frames <= 3 + 1);
        }
        CPictureEx picture;
        if (picture.Load(Bytes(damaged)) && picture.Draw() && picture.IsAnimatedGif()) {
            for (int step = 0; step < 4; ++step)
                picture.AdvanceFrame();
        }
    }
}

void PictureTest::frameIntervalsFollowTheDelays_data()
{
    QTest::addColumn<uint>("delay");
    QTest::addColumn<int>("ms");
    QTest::newRow("0") << 0u << 100;
    QTest::newRow("4") << 4u << 100;
    QTest::newRow("5") << 5u << 50;
    QTest::newRow("30") << 30u << 300;
    QTest::newRow("no control extension") << 0xFFFFFFFFu << -1;
}

void PictureTest::frameIntervalsFollowTheDelays()
{
    QFETCH(uint, delay);
    QFETCH(int, ms);
    QCOMPARE(CPictureEx::FrameInterval(delay), ms);
}

void PictureTest::oneFrameGifIsAStillPicture()
{
    CPictureEx picture;
    QVERIFY(picture.Load(Bytes(MakeGif(6, 4, {FixtureFrame{0, 0, 6, 4, 3, true, 10, 0, ""}}))));
    QVERIFY(picture.IsGif());
    QVERIFY(!picture.IsAnimatedGif());
    QCOMPARE(picture.GetFrameCount(), 0);
    QCOMPARE(picture.size(), QSize(6, 4));
    QVERIFY(picture.Draw());
    QVERIFY(!picture.IsPlaying());
    QCOMPARE(At(picture, 5, 3), kBlue);
}

void PictureTest::animationDisposesAndWraps()
{
    CPictureEx picture;
    QVERIFY(picture.Load(Bytes(ThreeFrames())));
    QVERIFY(picture.IsAnimatedGif());
    QCOMPARE(picture.GetFrameCount(), 3);
    picture.SetBkColor(0xE6E6E6);
    QVERIFY(picture.Draw());
    QVERIFY(picture.IsPlaying());
    QCOMPARE(At(picture, 7, 7), kRed);

    picture.AdvanceFrame();                     // green over the top-left quarter
    QCOMPARE(At(picture, 2, 2), kGreen);
    QCOMPARE(At(picture, 7, 7), kRed);

    picture.AdvanceFrame();                     // green disposed to the background, blue drawn
    QCOMPARE(At(picture, 2, 2), kGrey);
    QCOMPARE(At(picture, 7, 7), kBlue);
    QCOMPARE(At(picture, 7, 2), kRed);

    picture.AdvanceFrame();                     // blue restored, then the wrap clears the canvas
    QCOMPARE(picture.GetCurrentFrame(), 0);
    QCOMPARE(At(picture, 7, 7), kRed);
    QCOMPARE(At(picture, 2, 2), kRed);
}

void PictureTest::stopKeepsTheFrameAndDrawResumesIt()
{
    CPictureEx picture;
    QVERIFY(picture.Load(Bytes(ThreeFrames())));
    picture.SetBkColor(0xE6E6E6);
    picture.Draw();
    picture.AdvanceFrame();
    picture.Stop();
    QVERIFY(!picture.IsPlaying());
    QCOMPARE(picture.GetCurrentFrame(), 1);
    picture.AdvanceFrame();                     // a stopped animation does not move
    QCOMPARE(picture.GetCurrentFrame(), 1);
    QVERIFY(picture.Draw());                    // disposes of frame 1, draws it again
    QCOMPARE(picture.GetCurrentFrame(), 1);
    QCOMPARE(At(picture, 2, 2), kGreen);
    QVERIFY(picture.IsPlaying());

    // The timer moves the animation on the interface thread by itself.
    QTRY_COMPARE_WITH_TIMEOUT(picture.GetCurrentFrame(), 2, 30000);
    picture.Unload();
    QVERIFY(!picture.IsPlaying());
    QVERIFY(!picture.Draw());
}

void PictureTest::frameWithoutControlHoldsUntilStopped()
{
    FixtureFrame held{0, 0, 4, 4, 1, false, 0, 0, ""};
    FixtureFrame next{0, 0, 4, 4, 2, true, 0, 0, ""};
    CPictureEx picture;
    QVERIFY(picture.Load(Bytes(MakeGif(4, 4, {held, next}))));
    QCOMPARE(picture.GetFrames()[0].delay, 0xFFFFFFFFu);
    picture.Draw();
    QTest::qWait(250);
    QCOMPARE(picture.GetCurrentFrame(), 0);
    picture.Stop();
}

void PictureTest::loadFailures()
{
    CPictureEx picture;
    QVERIFY(!picture.Load(QStringLiteral("/nonexistent/loading.gif")));
    QVERIFY(!picture.Draw());
    QVERIFY(!picture.Load(QByteArray("GIF89a")));
    // Another version goes to the whole-picture decoder, which refuses it.
    std::vector<uint8_t> other = ThreeFrames();
    other[4] = '8';
    QVERIFY(!picture.Load(Bytes(other)));
    QVERIFY(!picture.IsGif());
    // Frames whose image data is not LZW do not decode: nothing is left.
    std::vector<uint8_t> broken = ThreeFrames();
    for (size_t i = 0; i + 1 < broken.size(); ++i)
        if (broken[i] == 0x2C && broken[i + 10] == 2)
            broken[i + 10] = 14;   // an impossible code size
    QVERIFY(!picture.Load(Bytes(broken)));

    // A PNG is shown as it is.
    QImage png(7, 3, QImage::Format_RGB32);
    png.fill(Qt::red);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    png.save(&buffer, "PNG");
    QVERIFY(picture.Load(data));
    QCOMPARE(picture.GetPictureSize(), QSize(7, 3));
    QVERIFY(picture.Draw());
    QCOMPARE(At(picture, 6, 2), kRed);
}

void PictureTest::backgroundAndPaintRectangle()
{
    CPictureEx picture;
    picture.SetBkColor(0x123456);
    QCOMPARE(picture.GetBkColor(), 0xFFFFFFu);
    QVERIFY(picture.Load(Bytes(ThreeFrames())));
    picture.SetBkColor(0xE6E6E6);
    QCOMPARE(picture.GetBkColor(), 0xE6E6E6u);
    QCOMPARE(At(picture, 0, 0), kGrey);
    picture.Draw();
    picture.AdvanceFrame();
    picture.SetPaintRect(QRect(5, 5, 5, 5));
    const QImage shot = picture.grab().toImage();
    QCOMPARE(shot.pixel(0, 0) & 0xFFFFFF, kRed);
    picture.SetPaintRect(QRect());
    QCOMPARE(picture.grab().toImage().pixel(0, 0) & 0xFFFFFF, kGreen);
    picture.Unload();
    QCOMPARE(picture.GetBkColor(), 0xFFFFFFu);
}

QTEST_MAIN(PictureTest)
#include "PictureTest.moc"
