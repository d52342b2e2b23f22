// The flint reader and manager on hand-built files: device types, texts,
// side information, the data-end field, short recordings, oversized and cut
// chunks, seeking and key-frame stepping in both directions, refreshed
// pictures as seek targets, and names.
#include <gtest/gtest.h>
#include <dirent.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "FfmpegClip.h"
#include "FixtureTestSupport.h"
#include "FlintBytes.h"
#include "FlintManager.h"
#include "FlintReader.h"

namespace {

// The plug-ins' logs go to a scratch folder, never the user's.
const TempFolder g_stateFolder;
const bool g_stateSet = setenv("XDG_STATE_HOME", g_stateFolder.Path().c_str(), 1) == 0;

constexpr uint64_t kT0 = 1673777700000000ULL;

int OpenFile(CFileFlint& reader, const std::string& path)
{
    return reader.Open(path.c_str(), 0, nullptr, 0, 0);
}

int OpenDescriptors()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d))
            ++n;
        closedir(d);
    }
    return n;
}

std::string Describe(const FrameRecord& r)
{
    int64_t time = r.time;
    return std::to_string(r.type) + ":" + std::to_string((time - int64_t(kT0)) / 1000) + ":" + std::to_string(r.length);
}

// Reads to the end: main records, and aux records marked with "+".
std::vector<std::string> ReadAll(CFileFlint& reader)
{
    std::vector<std::string> out;
    for (int guard = 0; guard < 10000; ++guard) {
        FrameRecord main{}, aux{};
        if (reader.ReadFrame(&main, &aux) != RESULT_OK)
            break;
        out.push_back(Describe(main));
        if (aux.length)
            out.push_back("+" + Describe(aux));
    }
    return out;
}

// Side information with a valid fix: latitude 22 deg 30 min, fraction 5;
// longitude 135 deg 0 min; speed unit 1, speed 5000, direction 27000.
std::vector<uint8_t> Fix(bool accel)
{
    std::vector<uint8_t> s(44, 0);
    s[8] = 'A';
    s[9] = 0xFF;                // unit -1 as a signed byte
    s[10] = 5000 & 0xFF;
    s[11] = 5000 >> 8;
    s[12] = 22;
    s[13] = 30;
    s[14] = 135;
    s[15] = 0;
    s[16] = 5;
    s[24] = 27000 & 0xFF;
    s[25] = 27000 >> 8;
    if (accel) {
        s[40] = 0xF6;           // -10
        s[41] = 20;
        s[42] = 0x80;           // -128
        s[43] = 1;
    }
    return s;
}

TEST(FlintReader, DeviceTypesAndTexts)
{
    TempFolder tmp;
    const std::string path = tmp.Path() + "f.h264";
    struct Case {
        const char* type;
        size_t bytes;
        int result;
    } cases[] = {
        {"QWV_REC_77ZZ", SIZE_MAX, RESULT_OK},  {"qwv_rec_77zz", SIZE_MAX, RESULT_OK},
        {"NET_900_64ZZ", SIZE_MAX, RESULT_OK},  {"Net_900_64zZ", SIZE_MAX, RESULT_OK},
        {"NET_900_64Z", SIZE_MAX, RESULT_FAIL}, {"QWV_REC_77ZZX", SIZE_MAX, RESULT_FAIL},
        {"", SIZE_MAX, RESULT_FAIL},            {"QWV_REC_77ZZ", 11, RESULT_FAIL},
    };
    // The first refusal opens the log file; later ones must leave no descriptor behind.
    FlintBytes refused("OTHER_DEVICE");
    refused.Video(true, kT0, 100);
    ASSERT_TRUE(refused.Write(path));
    CFileFlint first;
    ASSERT_EQ(OpenFile(first, path), RESULT_FAIL);
    for (const Case& c : cases) {
        FlintBytes f(c.type, c.bytes);
        f.Video(true, kT0, 100);
        ASSERT_TRUE(f.Write(path));
        const int before = OpenDescriptors();
        CFileFlint reader;
        EXPECT_EQ(OpenFile(reader, path), c.result) << c.type;
        if (c.result != RESULT_OK) {
            // A refused file is closed at once, not when the reader goes.
            EXPECT_EQ(OpenDescriptors(), before) << c.type;
            EXPECT_EQ(reader.SeekBegin(), RESULT_FAIL);
        }
    }

    FlintBytes f;
    f.Text(372, "RECORDER-ABCD123", 16).Text(388, "DRIVER", 6).Text(512, "PLATE-TEXT-IS-LONGER", 20);
    f.Text(532, "COMPANY", 7);
    f.Video(true, kT0, 100);
    ASSERT_TRUE(f.Write(path));
    CFileFlint reader;
    ASSERT_EQ(OpenFile(reader, path), RESULT_OK);
    TerminalInfo t{};
    EXPECT_EQ(reader.GetTerminalInfo(&t), RESULT_OK);
    // The recorder, company, plate and driver in their places.
    EXPECT_STREQ(t.text1, "RECORDER-ABCD123");    // ends at its field, not in the fourth text
    EXPECT_STREQ(t.text2, "COMPANY");
    EXPECT_STREQ(t.text3, "PLATE-TEXT-IS-LONGE");
    EXPECT_STREQ(t.text4, "DRIVER");
    EXPECT_EQ(t.text5[0], 0);
    EXPECT_EQ(t.flags, 0);
    IoNames io{};
    EXPECT_EQ(reader.GetIoNames(&io), RESULT_OK);
    EXPECT_EQ(io.count, 4);
    FileInfo info{};
    reader.GetFileInfo(&info);
    EXPECT_EQ(info.start.wYear, 2023);
    EXPECT_EQ(info.start.wMinute, 15);
    EXPECT_EQ(info.frameRate, 25);
    AudioFormat format{};
    int frameBytes = 0, codec = -1, parameter = 0;
    reader.GetWaveFormat(&format, &frameBytes, &codec, &parameter);
    EXPECT_EQ(codec, 0);
    EXPECT_EQ(parameter, 1);
}

TEST(FlintReader, SideInformationBecomesASideDataRecord)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> side;
        uint16_t sideLength;
        uint16_t flags;
        uint32_t length;
    } cases[] = {
        {"fix and acceleration", Fix(true), 44, 3, 72},
        {"fix only, longer block", Fix(false), 60, 1, 48},
        {"short block", Fix(true), 43, 0, 4},
        {"one byte", Fix(true), 1, 0, 4},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> side(c.sideLength, 0);
        std::memcpy(side.data(), c.side.data(), std::min<size_t>(c.sideLength, c.side.size()));
        // Copied into a block of exactly its length, so a read past it is caught.
        std::vector<uint8_t> exact(side);
        uint8_t out[CFileFlint::kSideDataBufferSize] = {};
        ASSERT_EQ(CFileFlint::BuildSideData(exact.data(), uint32_t(exact.size()), out), c.length) << c.name;
        SideDataHeader head;
        std::memcpy(&head, out, sizeof(head));
        EXPECT_EQ(head.flags, c.flags) << c.name;
        EXPECT_EQ(head.length, c.length) << c.name;
        if (c.flags & SIDE_HAS_GPS) {
            GpsRecord gps;
            std::memcpy(&gps, out + 4, sizeof(gps));
            EXPECT_EQ(gps.valid, 1);
            EXPECT_EQ(gps.speedUnit, -1);
            EXPECT_EQ(gps.speed, 5000);
            EXPECT_EQ(gps.direction, 27000);
            const double lat = gps.latitude, lon = gps.longitude;
            EXPECT_NEAR(lat, 22.508333333, 1e-8);
            EXPECT_EQ(lon, 135.0);
        }
        if (c.flags & SIDE_HAS_SENSOR) {
            SensorRecord sensor;
            std::memcpy(&sensor, out + 48, sizeof(sensor));
            EXPECT_EQ(sensor.x, -10);
            EXPECT_EQ(sensor.y, 20);
            EXPECT_EQ(sensor.z, -128);
            EXPECT_EQ(sensor.scale, 0);
        }
    }
    // Without a valid fix the GPS block stays zero, speed included.
    std::vector<uint8_t> invalid = Fix(false);
    invalid[8] = 'V';
    uint8_t out[128] = {};
    ASSERT_EQ(CFileFlint::BuildSideData(invalid.data(), 44, out), 48u);
    for (int i = 4; i < 48; ++i)
        EXPECT_EQ(out[i], 0) << i;

    struct Degrees {
        uint8_t d, m;
        int32_t fraction;
        double value;
    } degrees[] = {{22, 30, 5, 22.0 + 30 / 60.0 + 0.5 / 60.0},    {22, 30, 12345, 22.0 + 0.5 + 0.12345 / 60.0},
                   {135, 0, 0, 135.0},                           {200, 59, 99, 200.0 + 59 / 60.0 + 0.99 / 60.0},
                   {10, 0, -5, 10.0}};
    for (const Degrees& d : degrees)
        EXPECT_DOUBLE_EQ(CFileFlint::GpsDegrees(d.d, d.m, d.fraction), d.value) << d.fraction;
}

TEST(FlintReader, ReadsChunksUpToTheDataEnd)
{
    TempFolder tmp;
    const std::string path = tmp.Path() + "f.h264";
    FlintBytes f;
    f.Audio(10);
    f.Fill(3, 0x55);                                        // junk between chunks
    f.Video(true, kT0, 100, 44, 0, Fix(true));
    f.Video(false, kT0 + 40000, 50, 0);                     // no side information: no aux
    f.Audio(20);
    f.Video(false, kT0 + 80000, 60, 20);                    // a short block: an empty record
    const uint32_t end = uint32_t(f.Size());
    f.DataEnd(end);
    f.Video(true, kT0 + 120000, 100);                       // stale bytes behind the data end
    f.Audio(5);
    ASSERT_TRUE(f.Write(path));
    CFileFlint reader;
    ASSERT_EQ(OpenFile(reader, path), RESULT_OK);
    FileInfo info{};
    reader.GetFileInfo(&info);
    int64_t first = info.firstFrameTime, last = info.lastFrameTime;
    EXPECT_EQ(first, int64_t(kT0));
    EXPECT_EQ(last, int64_t(kT0) + 80000);
    EXPECT_EQ(info.durationMs, 80);
    const std::vector<std::string> expected = {"2:0:10", "0:0:100", "+3:0:72", "1:40:50", "2:40:20", "1:80:60", "+3:80:4"};
    EXPECT_EQ(ReadAll(reader), expected);
    ASSERT_EQ(reader.SeekBegin(), RESULT_OK);
    EXPECT_EQ(ReadAll(reader), expected);

    // The key-frame search forwards stops at the data end too.
    FrameRecord main{}, aux{};
    ASSERT_EQ(reader.SeekBegin(), RESULT_OK);
    ASSERT_EQ(reader.BackwardIFrame(&main, &aux), RESULT_OK);
    EXPECT_EQ(Describe(main), "0:0:100");
    EXPECT_EQ(reader.BackwardIFrame(&main, &aux), RESULT_FAIL);

    // Without the field the stale chunks count.
    f.DataEnd(0);
    ASSERT_TRUE(f.Write(path));
    CFileFlint whole;
    ASSERT_EQ(OpenFile(whole, path), RESULT_OK);
    whole.GetFileInfo(&info);
    last = info.lastFrameTime;
    EXPECT_EQ(last, int64_t(kT0) + 120000);
}

TEST(FlintReader, ShortRecordingOpensAndStepsBackToItsFirstKeyFrame)
{
    TempFolder tmp;
    const std::string path = tmp.Path() + "f.h264";
    FlintBytes f;
    const size_t k0 = f.Video(true, kT0, 100);
    f.Video(false, kT0 + 40000, 50);
    const size_t k1 = f.Video(true, kT0 + 80000, 100, 44, 0);
    f.Bytes()[k1 + 24 + 32] = uint8_t(k1 - k0);             // distance back to the first key frame
    f.Bytes()[k1 + 24 + 33] = uint8_t((k1 - k0) >> 8);
    f.Video(false, kT0 + 120000, 50);
    ASSERT_TRUE(f.Write(path));
    CFileFlint reader;
    ASSERT_EQ(OpenFile(reader, path), RESULT_OK);
    FileInfo info{};
    reader.GetFileInfo(&info);
    int64_t last = info.lastFrameTime;
    EXPECT_EQ(last, int64_t(kT0) + 120000);

    // Stepping backwards from the end: the last key frame, then the first.
    ASSERT_EQ(reader.SeekIFrame(int64_t(kT0) + 120000, 0), RESULT_OK);
    FrameRecord main{}, aux{};
    std::vector<std::string> steps;
    while (steps.size() < 5 && reader.ForwardIFrame(&main, &aux) == RESULT_OK)
        steps.push_back(Describe(main));
    EXPECT_EQ(steps, (std::vector<std::string>{"0:80:100", "0:0:100"}));
    // While stepping backwards the forward step is refused; a read ends both.
    EXPECT_EQ(reader.BackwardIFrame(&main, &aux), RESULT_FAIL);
    ASSERT_EQ(reader.ReadFrame(&main, &aux), RESULT_OK);
    EXPECT_EQ(Describe(main), "0:0:100");                   // the stepped-to key frame again
    ASSERT_EQ(reader.ReadFrame(&main, &aux), RESULT_OK);
    EXPECT_EQ(Describe(main), "1:40:50");

    // The previous-key search finds the first key frame from just behind it.
    ASSERT_EQ(reader.SeekIFrame(int64_t(kT0), 0), RESULT_OK);
    ASSERT_EQ(reader.ReadFrame(&main, &aux), RESULT_OK);
    EXPECT_EQ(Describe(main), "0:0:100");
}

TEST(FlintReader, DurationOfDamagedTimesIsZero)
{
    TempFolder tmp;
    const std::string path = tmp.Path() + "f.h264";
    struct Case {
        const char* what;
        uint64_t firstKey, lastPicture;
        int32_t durationMs;
    };
    const Case cases[] = {
        {"in order", kT0, kT0 + 120000, 120},
        {"last picture timed before the first key frame", kT0, kT0 - 40000, 0},
        {"equal times", kT0, kT0, 0},
        {"ten minutes after", kT0, kT0 + 600000000ULL, 600000},
        {"just over ten minutes after: a damaged time", kT0, kT0 + 600000001ULL, 0},
        {"just under a day: a damaged time", kT0, kT0 + 86399999000ULL, 0},
        {"a day: damaged times", kT0, kT0 + 86400000000ULL, 0},
        {"a span beyond the field", 0, uint64_t(1) << 62, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlintBytes f;
        f.Video(true, c.firstKey, 100);
        f.Video(false, c.lastPicture, 50);
        ASSERT_TRUE(f.Write(path));
        CFileFlint reader;
        ASSERT_EQ(OpenFile(reader, path), RESULT_OK);
        FileInfo info{};
        reader.GetFileInfo(&info);
        EXPECT_EQ(info.durationMs, c.durationMs);
    }
}

// Frame times at the ends of the 64-bit range: a seek compares them
// without overflowing and lands on the key frame.
TEST(FlintReader, SeeksAmongTimesAtTheEndsOfTheRange)
{
    TempFolder tmp;
    const std::string path = tmp.Path() + "f.h264";
    struct Case {
        const char* what;
        int64_t firstKey, secondKey, target;
    };
    const Case cases[] = {
        {"the largest times", INT64_MAX - 3000000, INT64_MAX - 10, INT64_MAX - 10},
        {"the smallest times", INT64_MIN, INT64_MIN + 3000000, INT64_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlintBytes f;
        f.Video(true, uint64_t(c.firstKey), 100);
        f.Video(true, uint64_t(c.secondKey), 100);
        ASSERT_TRUE(f.Write(path));
        CFileFlint reader;
        ASSERT_EQ(OpenFile(reader, path), RESULT_OK);
        ASSERT_EQ(reader.SeekIFrame(c.target, 0), RESULT_OK);
        FrameRecord main{}, aux{};
        ASSERT_EQ(reader.ReadFrame(&main, &aux), RESULT_OK);
        EXPECT_EQ(main.time, c.target);
        EXPECT_EQ(main.type, FRAME_VIDEO_KEY);
    }
}

// An oversized chunk is passed over and the reading goes on behind its tag; a
// cut one ends the recording.
TEST(FlintReader, OversizedChunksArePassedOverAndCutOnesEndTheRecording)
{
    TempFolder tmp;
    const std::string path = tmp.Path() + "f.h264";
    FlintBytes f;
    f.Video(true, kT0, 100);
    const size_t big = f.Video(false, kT0 + 40000, 100);
    f.Bytes()[big + 8] = 0x00;                              // claims 600000 bytes: larger than the buffer
    f.Bytes()[big + 9] = 0x27;
    f.Bytes()[big + 10] = 0x09;
    f.Video(false, kT0 + 80000, 100);
    ASSERT_TRUE(f.Write(path));
    CFileFlint reader;
    ASSERT_EQ(OpenFile(reader, path), RESULT_OK);
    EXPECT_EQ(ReadAll(reader), (std::vector<std::string>{"0:0:100", "+3:0:48", "1:80:100", "+3:80:48"}));

    FlintBytes cut;
    cut.Video(true, kT0, 100);
    cut.Video(false, kT0 + 40000, 100);
    ASSERT_TRUE(cut.Write(path, cut.Size() - 1));
    CFileFlint cutReader;
    ASSERT_EQ(OpenFile(cutReader, path), RESULT_OK);
    EXPECT_EQ(ReadAll(cutReader), (std::vector<std::string>{"0:0:100", "+3:0:48"}));

    // No key frame, or nothing behind the header at all: not a recording.
    FlintBytes noKey;
    noKey.Video(false, kT0, 100);
    ASSERT_TRUE(noKey.Write(path));
    CFileFlint a;
    EXPECT_EQ(OpenFile(a, path), RESULT_FAIL);
    ASSERT_TRUE(noKey.Write(path, 600));
    CFileFlint b;
    EXPECT_EQ(OpenFile(b, path), RESULT_FAIL);
}

TEST(FlintReader, SeekChecksItsRangeAndEstimatesFromTheStart)
{
    TempFolder tmp;
    const std::string path = tmp.Path() + "f.h264";
    FlintBytes f;
    f.Video(true, kT0, 100);
    ASSERT_TRUE(f.Write(path));
    CFileFlint reader;
    ASSERT_EQ(OpenFile(reader, path), RESULT_OK);
    EXPECT_EQ(reader.SeekIFrame(int64_t(kT0) - 1, 0), RESULT_FAIL);
    EXPECT_EQ(reader.SeekIFrame(int64_t(kT0) + 1, 0), RESULT_FAIL);
    EXPECT_EQ(reader.SeekIFrame(-1, 0), RESULT_FAIL);
    ASSERT_EQ(reader.SeekIFrame(int64_t(kT0), 0), RESULT_OK);   // first equals last: offset 65536
    FrameRecord main{}, aux{};
    ASSERT_EQ(reader.ReadFrame(&main, &aux), RESULT_OK);
    EXPECT_EQ(Describe(main), "0:0:100");

    // One key frame, then three seconds without another: a seek near the end
    // walks forwards, finds none, and stays on the last key frame found.
    FlintBytes longGop;
    longGop.Video(true, kT0, 100);
    for (int s = 1; s <= 3; ++s)
        longGop.Video(false, kT0 + uint64_t(s) * 1000000, 100);
    ASSERT_TRUE(longGop.Write(path));
    CFileFlint gop;
    ASSERT_EQ(OpenFile(gop, path), RESULT_OK);
    for (int64_t target : {int64_t(kT0) + 3000000, int64_t(kT0) + 2500000}) {
        ASSERT_EQ(gop.SeekIFrame(target, 0), RESULT_OK);
        ASSERT_EQ(gop.ReadFrame(&main, &aux), RESULT_OK) << target;
        EXPECT_EQ(Describe(main), "0:0:100") << target;
    }

    // The estimate lands behind the first key frame and the next one is too
    // late: the walk backwards reaches down to the first chunk of the data.
    FlintBytes late;
    late.Video(true, kT0, 100);
    for (int half = 1; half <= 5; ++half)
        late.Video(false, kT0 + uint64_t(half) * 500000, 2000);
    late.Video(true, kT0 + 3000000, 100);
    ASSERT_TRUE(late.Write(path));
    CFileFlint lateReader;
    ASSERT_EQ(OpenFile(lateReader, path), RESULT_OK);
    ASSERT_EQ(lateReader.SeekIFrame(int64_t(kT0) + 500000, 0), RESULT_OK);
    ASSERT_EQ(lateReader.ReadFrame(&main, &aux), RESULT_OK);
    EXPECT_EQ(Describe(main), "0:0:100");
    // A target before the later key frame, even within a second of it,
    // lands on the earlier one: no picture up to the target is passed over.
    ASSERT_EQ(lateReader.SeekIFrame(int64_t(kT0) + 2600000, 0), RESULT_OK);
    ASSERT_EQ(lateReader.ReadFrame(&main, &aux), RESULT_OK);
    EXPECT_EQ(Describe(main), "0:0:100");
    ASSERT_EQ(lateReader.SeekIFrame(int64_t(kT0) + 3000000, 0), RESULT_OK);
    ASSERT_EQ(lateReader.ReadFrame(&main, &aux), RESULT_OK);
    EXPECT_EQ(Describe(main), "0:3000:100");
}

// x264's refreshed pictures (a recovery point message, no IDR slice), which
// the recorder marks as key frames, behind user data that holds a run of
// zeros (stored with emulation prevention bytes): a seek lands on the
// refreshed picture at or before the time, not on a later key frame (the
// next IDR picture 2 s on, or any nearer one).
TEST(FlintReader, SeeksLandOnRefreshedPicturesBehindMessagesOfZeros)
{
    TempFolder tmp;
    FixtureClip clip;
    std::vector<bool> refresh;
    ASSERT_TRUE(MakeRefreshedClipBehindZeros(tmp.Path(), clip, refresh));
    FlintBytes f;
    for (size_t i = 0; i < clip.Frames().size(); ++i)
        f.Picture(clip.Frames()[i].key || refresh[i], kT0 + uint64_t(i) * 40000, clip.Frames()[i].bytes);
    const std::string path = tmp.Path() + "f.h264";
    ASSERT_TRUE(f.Write(path));
    CFileFlint reader;
    ASSERT_EQ(OpenFile(reader, path), RESULT_OK);
    EXPECT_EQ(SeeksBesideRefreshedPictures(refresh, int64_t(kT0), [&](int64_t time) {
                  FrameRecord main{}, aux{};
                  if (reader.SeekIFrame(time, 0) != RESULT_OK || reader.ReadFrame(&main, &aux) != RESULT_OK ||
                      main.type != FRAME_VIDEO_KEY)
                      return int64_t(-1);
                  return main.time;
              }),
              "");
}

TEST(FlintManager, NamesChannelsTimesAndRates)
{
    CFlintManager m;
    const char* good = "/card/CAM-A1-101500-230115-QWVy0N.h264";
    EXPECT_NE(m.CheckFileName(good), nullptr);
    struct Name {
        const char* path;
        bool accepted;
    } names[] = {
        {"/c/CAM-A1-101500-230115-QWVy0NX.h264", false},     // 33 characters
        {"/c/CAM-A1-101500-230115-QWVy0.h264", false},       // 31
        {"/c/CAMXA1-101500-230115-QWVy0N.h264", false},
        {"/c/CAM-A1-101500-230115XQWVy0N.h264", false},
        {"CAM-A1-101500-230115-QWVy0N.h264", false},         // no folder
        {"c:\\card\\CAM-A1-101500-230115-QWVy0N.h264", true},
        {"/c/230115-101500-101504-10100P000000-0001.h264", false},   // a cobalt name
    };
    for (const Name& n : names)
        EXPECT_EQ(m.CheckFileName(n.path) != nullptr, n.accepted) << n.path;
    std::vector<int> channels;
    EXPECT_EQ(m.GetChannels("/c/CAM-A3-101500-230115-QWVy0N.h264", channels), 1);
    EXPECT_EQ(m.GetChannels("/c/short.h264", channels), 0);
    EXPECT_EQ(channels, std::vector<int>{2});
    EXPECT_EQ(m.IsSpecialName(good), 0);
    EXPECT_EQ(m.IsSpecialName("/c/CAM-A1-101500-230115-QWVyAN.h264"), 1);
    EXPECT_EQ(m.IsSpecialName("/c/short.h264"), 0);

    SYSTEMTIME t{};
    t.wDayOfWeek = 6;
    ASSERT_EQ(m.GetTimeFromName("/c/CAM-A1-2359x8-230115-QWVy0N.h264", &t), 1);
    EXPECT_EQ(t.wYear, 2012);
    EXPECT_EQ(t.wMonth, 1);
    EXPECT_EQ(t.wDay, 1);
    EXPECT_EQ(t.wHour, 23);
    EXPECT_EQ(t.wMinute, 59);
    EXPECT_EQ(t.wSecond, 0);                 // "x8": no digit first
    EXPECT_EQ(t.wDayOfWeek, 6);              // left as it was
    EXPECT_EQ(m.GetTimeFromName("/c/short.h264", &t), 0);

    struct Rate {
        char c;
        int rate;
    } rates[] = {{'a', 1}, {'y', 25}, {'`', 0}, {'~', 30}, {'Z', 25}, {'0', 25}};
    for (const Rate& r : rates) {
        std::string name = "/c/CAM-A1-101500-230115-QWVy0N.h264";
        name[3 + 24] = r.c;
        int rate = -1;
        ASSERT_EQ(m.GetFrameRateFromName(name.c_str(), &rate), 1);
        EXPECT_EQ(rate, r.rate) << r.c;
    }
    int rate = -1;
    EXPECT_EQ(m.GetFrameRateFromName("/c/short.h264", &rate), 0);
}

}  // namespace
