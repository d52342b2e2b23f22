// fendra_ember's reader and manager on small files built by hand from the
// format's tables: side data, opening, start times, the index, damage.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <memory>
#include "EmberBytes.h"
#include "FfmpegClip.h"
#include "EmberManager.h"
#include "EmberReader.h"
#include "FixtureTestSupport.h"

namespace {

constexpr uint64_t kT0 = 1673777700000000ull;     // 2023-01-15 10:15:00 in microseconds
// Date and time in the name agree with kT0. A test that needs the two to differ passes its own
// name to Write.
constexpr const char* kName = "EMBR0001-230115-101500-000000-00I00100.grec";

struct SideCase {
    const char* what;
    std::vector<uint8_t> payload;
    uint32_t length;            // frame length: 48 with GPS, else 4
    int32_t valid;
    double latitude, longitude;
    int32_t unit;
    uint16_t speed, direction;
};

// The record follows the 4-byte side data header. It is copied out, not cast, because a byte
// buffer need not be aligned for the record's fields.
GpsRecord GpsOf(const uint8_t* out)
{
    GpsRecord gps;
    std::memcpy(&gps, out + 4, sizeof(gps));
    return gps;
}

// Each payload goes through BuildGpsRecord, whose return value tells the two outcomes apart: 48
// for a header with a GPS record, 4 for a bare header when the payload holds no usable item.
TEST(EmberSideData, DecodesBothLayoutsAndRejectsShortBlocks)
{
    // Degrees and minutes are separate arguments: 22 and 30 make 22 + 30/60 = 22.5 degrees. 9000
    // is the direction, and the two letters choose the signs, so 'S' and 'W' below turn both
    // results negative.
    const auto north = GpsItem('A', 0, 3500, 22, 30, 114, 0, 0, 0, 9000, 'N', 'E');
    const auto southWest = GpsItem('A', 0, 3500, 22, 30, 135, 0, 0, 0, 9000, 'S', 'W');
    // With 'V' the position and the direction come out as 0, although the item holds 22.5, 114 and
    // 9000. Speed 5000 and unit 1 are still passed on.
    const auto lost = GpsItem('V', 1, 5000, 22, 30, 114, 0, 0, 0, 9000, 'N', 'E');
    // Unit byte 0xFF has to come out as -1, not 255. The longitude is 139 degrees and 59 minutes
    // plus a fraction of 3600000, which adds 3600000 / 3600 = 1000 ten-millionths of a degree.
    const auto unsignedUnit = GpsItem('A', 0xFF, 1, 0, 0, 139, 59, 0, 3600u * 1000u, 1, 'N', 'E');
    // An item at offset 4 that must not be taken for the second layout's one.
    auto secondLayout = SidePayload(0x000B, 0, 24, north.data());
    std::memcpy(&secondLayout[4], lost.data(), 20);
    // In the first layout the 20-byte item sits at offset 4. In the second its place depends on
    // the lower flag bits: 12 with bit 3 alone, 24 with bits 0 and 1 added, 36 with bit 2 as well.
    // The short cases end inside the item: 23 bytes where 4 + 20 = 24 are needed, and 50 where 36
    // + 20 = 56 are.
    const std::vector<SideCase> cases = {
        {"first layout", SidePayload(0x0008, 4, 4, north.data()), 48, 1, 22.5, 114.0, 0, 3500, 9000},
        {"second layout, bits 0 1 3", secondLayout, 48, 1, 22.5, 114.0, 0, 3500, 9000},
        {"second layout, all bits", SidePayload(0x000F, 36, 36, north.data()), 48, 1, 22.5, 114.0, 0, 3500, 9000},
        {"second layout, bit 3 only", SidePayload(0x0008, 0, 12, north.data()), 48, 1, 22.5, 114.0, 0, 3500, 9000},
        {"south and west, degrees above 127", SidePayload(0x0008, 4, 4, southWest.data()), 48, 1, -22.5, -135.0, 0,
         3500, 9000},
        {"no fix keeps speed and unit", SidePayload(0x0008, 4, 4, lost.data()), 48, 0, 0.0, 0.0, 1, 5000, 0},
        {"unit sign-extended, fraction of 1000 ten-millionths", SidePayload(0x0008, 4, 4, unsignedUnit.data()), 48, 1,
         0.0, 139.0 + 9833333 / 1e7 + 1000 / 1e7, -1, 1, 1},
        {"bit 3 clear", SidePayload(0x0007, 4, 4, north.data()), 4, 0, 0, 0, 0, 0, 0},
        {"empty block", {}, 4, 0, 0, 0, 0, 0, 0},
        {"flags only", {0x08, 0x00, 0x04}, 4, 0, 0, 0, 0, 0, 0},
        {"item cut short, first layout", SidePayload(0x0008, 4, 4, north.data(), 23), 4, 0, 0, 0, 0, 0, 0},
        {"item cut short, second layout", SidePayload(0x000F, 0, 36, north.data(), 50), 4, 0, 0, 0, 0, 0, 0},
    };
    for (const SideCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The filler makes a field that the decoder forgets to write show up as 0xEE bytes instead
        // of a plausible zero.
        uint8_t out[128];
        std::memset(out, 0xEE, sizeof(out));
        // A copy of exactly the payload's size, so that the sanitizer sees any read past it.
        std::unique_ptr<uint8_t[]> payload(new uint8_t[c.payload.size() + 1]);
        if (!c.payload.empty())
            std::memcpy(payload.get(), c.payload.data(), c.payload.size());
        ASSERT_EQ(CFileEmber::BuildGpsRecord(payload.get(), c.payload.size(), out), c.length);
        SideDataHeader head;
        std::memcpy(&head, out, sizeof(head));
        EXPECT_EQ(head.length, 0);
        // A bare header has no record behind it, so reading one would only compare filler bytes.
        if (c.length == 4) {
            EXPECT_EQ(head.flags, 0);
            continue;
        }
        EXPECT_EQ(head.flags, SIDE_HAS_GPS);
        const GpsRecord gps = GpsOf(out);
        const double latitude = gps.latitude, longitude = gps.longitude;
        EXPECT_EQ(gps.valid, c.valid);
        // The tolerance is tight enough to tell how minutes are rounded: 59/60 cut to seven
        // decimals is 0.9833333, about 3.3e-8 below the exact quotient, and only the cut value
        // passes.
        EXPECT_NEAR(latitude, c.latitude, 1e-9);
        EXPECT_NEAR(longitude, c.longitude, 1e-9);
        EXPECT_EQ(gps.speedUnit, c.unit);
        EXPECT_EQ(gps.speed, c.speed);
        EXPECT_EQ(gps.direction, c.direction);
    }
}

class EmberFile : public ::testing::Test {
protected:
    // The check is a non-fatal EXPECT because gtest's ASSERT macros return without a value and
    // cannot be used in a function that returns a string.
    std::string Write(EmberBytes& bytes, const char* name = kName)
    {
        const std::string path = tmp_.Path() + name;
        EXPECT_TRUE(bytes.Write(path));
        return path;
    }
    // The caller owns the reader, and a refused file gives null. Readers are locals of the test
    // body, so they are gone before manager_ and the temporary folder are destroyed.
    std::unique_ptr<CRecordingReader> Open(const std::string& path, int* result = nullptr)
    {
        int r = -1;
        std::unique_ptr<CRecordingReader> reader(manager_.Open(path.c_str(), 0, nullptr, 0, 0, &r));
        if (result)
            *result = r;
        return reader;
    }
    TempFolder tmp_;
    CEmberManager manager_;
};

// Each case is one step away from a file that opens, and has to end in both a null reader and
// RESULT_FAIL. A picture further on does not help: the audio case has a key frame as its second
// chunk and is still refused.
TEST_F(EmberFile, RefusesWhatIsNoRecording)
{
    struct Case {
        const char* what;
        EmberBytes bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"wrong magic", EmberBytes(0, false)});
    cases.back().bytes.Video(true, kT0, 100);
    cases.push_back({"audio before any picture", EmberBytes()});
    cases.back().bytes.Audio(kT0, 100).Video(true, kT0, 100);
    cases.push_back({"header without data", EmberBytes()});
    cases.push_back({"data start behind the file", EmberBytes()});
    cases.back().bytes.Video(true, kT0, 100);
    // Byte 74 is part of the header's data start. Setting it moves that start past the end of this
    // small file, while the picture itself stays intact.
    cases.back().bytes.Bytes()[74] = 1;
    cases.push_back({"shorter than a header", EmberBytes()});
    cases.back().bytes.Bytes().resize(100);
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        int result = -1;
        EXPECT_EQ(Open(Write(c.bytes), &result), nullptr);
        EXPECT_EQ(result, RESULT_FAIL);
    }
    // A path that does not exist is reported in the same way as a file with unusable content.
    int result = -1;
    EXPECT_EQ(Open(tmp_.Path() + "missing.grec", &result), nullptr);
    EXPECT_EQ(result, RESULT_FAIL);
}

// The smallest recording, one key frame right at the data start: it opens, and
// the backward searches find that frame.
TEST_F(EmberFile, ShortRecordingOpensAndItsOnlyKeyFrameIsFoundBothWays)
{
    EmberBytes bytes;
    bytes.Video(true, kT0, 100);
    auto reader = Open(Write(bytes));
    ASSERT_NE(reader, nullptr);
    FileInfo info{};
    reader->GetFileInfo(&info);
    const int64_t first = info.firstFrameTime, last = info.lastFrameTime;
    EXPECT_EQ(first, int64_t(kT0));
    EXPECT_EQ(last, int64_t(kT0));
    EXPECT_EQ(info.durationMs, 0);

    FrameRecord main{}, aux{};
    ASSERT_EQ(reader->ForwardIFrame(&main, &aux), RESULT_OK);
    EXPECT_EQ(main.time, int64_t(kT0));
    EXPECT_EQ(main.length, 100u);
    // The first step has moved past the only key frame, so a second step forward finds nothing.
    EXPECT_NE(reader->ForwardIFrame(&main, &aux), RESULT_OK);

    ASSERT_EQ(reader->SeekIFrame(int64_t(kT0), 0), RESULT_OK);
    // Cleared so that the values left by ForwardIFrame cannot satisfy the checks after the seek.
    main = {};
    ASSERT_EQ(reader->ReadFrame(&main, &aux), RESULT_OK);
    EXPECT_EQ(main.type, FRAME_VIDEO_KEY);
    EXPECT_EQ(main.time, int64_t(kT0));
    EXPECT_NE(reader->ReadFrame(&main, &aux), RESULT_OK);
    EXPECT_EQ(aux.length, 0u);
}

TEST_F(EmberFile, DurationOfDamagedTimesIsZero)
{
    struct Case {
        const char* what;
        uint64_t first, last;
        int32_t durationMs;
    };
    // The cases reach zero for different reasons. A day is 86400000 ms, which would fit the 32-bit
    // field, so it is dropped as implausible. 2^62 microseconds are about 4.6e15 ms and do not
    // fit. In the last case even last minus first overflows a signed 64-bit subtraction.
    const Case cases[] = {
        {"last picture before the first", kT0, kT0 - 40000, 0},
        {"a day: damaged times", kT0, kT0 + 86400000000ULL, 0},
        {"a span beyond the field", 0, uint64_t(1) << 62, 0},
        {"from the most negative time", uint64_t(INT64_MIN), uint64_t(INT64_MAX), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EmberBytes bytes;
        bytes.Video(true, c.first, 10).Video(false, c.last, 10);
        auto reader = Open(Write(bytes));
        ASSERT_NE(reader, nullptr);
        FileInfo info{};
        reader->GetFileInfo(&info);
        EXPECT_EQ(info.durationMs, c.durationMs);
    }
}

TEST_F(EmberFile, ReportsHeaderTextsCodecAndFrameRateFromTheName)
{
    EmberBytes bytes;
    // The first text is longer than its field: 19 of the 26 letters come back. The offsets do not
    // follow the order of the fields: 112 holds text4, 132 text2 and 152 text3, so distinct words
    // reveal a mix-up.
    bytes.Text(8, "ABCDEFGHIJKLMNOPQRSTUVWXYZ").Text(112, "FOURTH").Text(132, "SECOND").Text(152, "THIRD");
    bytes.Video(true, kT0, 10).Video(false, kT0 + 40000, 10);
    // The rate is the character behind "00" in the last group, here '9', so frameRate must be 9
    // although the pictures are 40 ms apart.
    auto reader = Open(Write(bytes, "EMBR0001-230115-101500-000000-00900100.grec"));
    ASSERT_NE(reader, nullptr);
    TerminalInfo terminal{};
    EXPECT_EQ(reader->GetTerminalInfo(&terminal), RESULT_OK) << "the header gave the texts";
    EXPECT_STREQ(terminal.text1, "ABCDEFGHIJKLMNOPQRS");
    EXPECT_STREQ(terminal.text2, "SECOND");
    EXPECT_STREQ(terminal.text3, "THIRD");
    EXPECT_STREQ(terminal.text4, "FOURTH");
    EXPECT_EQ(terminal.flags, 0);
    IoNames io{};
    EXPECT_EQ(reader->GetIoNames(&io), RESULT_FAIL);
    AudioFormat format{};
    int frameBytes = 0, codec = -1, parameter = -1;
    reader->GetWaveFormat(&format, &frameBytes, &codec, &parameter);
    EXPECT_EQ(codec, 0);
    EXPECT_EQ(parameter, 0);
    EXPECT_EQ(frameBytes, 1280);
    FileInfo info{};
    reader->GetFileInfo(&info);
    EXPECT_EQ(info.frameRate, 9);
    EXPECT_EQ(info.durationMs, 40);
    EXPECT_EQ(info.start.wHour, 10);
}

TEST_F(EmberFile, StartHourMissingFromTheHeaderComesFromTheName)
{
    struct Case {
        const char* name;
        // SYSTEMTIME has the day of the week between month and day, which is the 0 in third place;
        // it is expected to stay unset.
        SYSTEMTIME start;
    };
    const Case cases[] = {
        {"EMBR0001-230116-083005-000000-00I00100.grec", {2023, 1, 0, 16, 8, 30, 5, 0}},
        // A name the manager does not take: the hour becomes 0, the rest stays.
        {"recording.grec", {2023, 1, 0, 15, 0, 15, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmberBytes bytes;
        // Hour 255 stands for a missing hour. With a usable name the whole start is taken from it:
        // the first case gives the 16th at 08:30:05, not the header's 15th.
        bytes.Hour(255).Video(true, kT0, 10);
        // The reader is built directly, not through manager_.Open, so that both names reach its
        // Open. It is still given the manager.
        CFileEmber reader(&manager_);
        ASSERT_EQ(reader.Open(Write(bytes, c.name).c_str(), 0, nullptr, 0, 0), RESULT_OK);
        FileInfo info{};
        reader.GetFileInfo(&info);
        EXPECT_EQ(std::memcmp(&info.start, &c.start, sizeof(SYSTEMTIME)), 0)
            << info.start.wYear << "-" << info.start.wMonth << "-" << info.start.wDay << " " << info.start.wHour << ":"
            << info.start.wMinute << ":" << info.start.wSecond;
    }
}

// Side data has no time of its own in these results. The first block follows the key frame and
// gets kT0, the second follows the audio and gets kT0 + 15000. With flags 0 the second is still
// delivered, as a bare 4-byte header.
TEST_F(EmberFile, AudioKeepsItsStampAndSideDataTakesTheLastFrameTime)
{
    const auto fix = GpsItem('A', 0, 100, 22, 30, 114, 0, 0, 0, 0, 'N', 'E');
    EmberBytes bytes;
    bytes.Video(true, kT0, 50)
        .Side(SidePayload(0x0008, 4, 4, fix.data()))
        .Audio(kT0 + 15000, 30)
        .Side(SidePayload(0x0000, 4, 4, fix.data()))
        .Video(false, kT0 + 40000, 20);
    auto reader = Open(Write(bytes));
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->SeekBegin(), RESULT_OK);
    struct Want {
        int64_t time;
        uint32_t type, length;
    };
    const Want want[] = {{int64_t(kT0), FRAME_VIDEO_KEY, 50},
                         {int64_t(kT0), FRAME_SIDE_DATA, 48},
                         {int64_t(kT0) + 15000, FRAME_AUDIO, 30},
                         {int64_t(kT0) + 15000, FRAME_SIDE_DATA, 4},
                         {int64_t(kT0) + 40000, FRAME_VIDEO, 20}};
    for (const Want& w : want) {
        FrameRecord main{}, aux{};
        ASSERT_EQ(reader->ReadFrame(&main, &aux), RESULT_OK);
        EXPECT_EQ(main.time, w.time);
        EXPECT_EQ(main.type, w.type);
        EXPECT_EQ(main.length, w.length);
        // Side data arrives as a main frame in its own turn, so the second record stays empty
        // throughout.
        EXPECT_EQ(aux.length, 0u);
    }
    FrameRecord main{}, aux{};
    EXPECT_NE(reader->ReadFrame(&main, &aux), RESULT_OK);
}

// Two key frames five seconds apart: the bisection can only reach the second
// when it searches up to the entry count.
TEST_F(EmberFile, IndexSeekLandsOnTheLastIndexedKeyFrame)
{
    EmberBytes bytes;
    // Size() before a chunk is appended is that chunk's file offset, which the index entries need.
    // It has to be read before the call to Video.
    const uint32_t firstKey = uint32_t(bytes.Size());
    bytes.Video(true, kT0, 40).Video(false, kT0 + 2500000, 40);
    const uint32_t secondKey = uint32_t(bytes.Size());
    // The fourth argument is the distance in bytes back to the previous key frame's chunk.
    bytes.Video(true, kT0 + 5000000, 40, secondKey - firstKey).Video(false, kT0 + 5040000, 40);
    bytes.Index({{firstKey, kT0}, {secondKey, kT0 + 5000000}});
    auto reader = Open(Write(bytes));
    ASSERT_NE(reader, nullptr);
    FileInfo info{};
    reader->GetFileInfo(&info);
    const int64_t last = info.lastFrameTime;
    EXPECT_EQ(last, int64_t(kT0 + 5000000));    // the index's last entry, not the last frame
    // The duration follows the same last entry: 5000 ms, although the last picture is at 5040 ms.
    EXPECT_EQ(info.durationMs, 5000);

    // Up to the last picture behind the last indexed key frame; in front of
    // it, the key frame before (the picture at the time needs it).
    struct Case { uint64_t t, key; };
    for (const Case c : {Case{kT0 + 5000000, kT0 + 5000000}, Case{kT0 + 4500000, kT0},
                         Case{kT0 + 5040000, kT0 + 5000000}}) {
        ASSERT_EQ(reader->SeekIFrame(int64_t(c.t), 0), RESULT_OK);
        FrameRecord main{}, aux{};
        ASSERT_EQ(reader->ReadFrame(&main, &aux), RESULT_OK);
        EXPECT_EQ(main.type, FRAME_VIDEO_KEY);
        EXPECT_EQ(main.time, int64_t(c.key)) << c.t;
    }
    // One microsecond outside either end is refused, not clamped. The upper limit is the last
    // picture at 5040000, later than the lastFrameTime that the reader reports.
    EXPECT_EQ(reader->SeekIFrame(int64_t(kT0 + 5040001), 0), RESULT_FAIL);
    EXPECT_EQ(reader->SeekIFrame(int64_t(kT0 - 1), 0), RESULT_FAIL);
}

// x264's refreshed pictures (a recovery point message, no IDR slice), which
// the recorder marks as key frames, behind user data that holds a run of
// zeros: a seek lands on the refreshed picture at or before the time, not
// on a later key frame (the next IDR picture 2 s on, or any nearer one).
TEST_F(EmberFile, SeeksLandOnRefreshedPicturesBehindMessagesOfZeros)
{
    FixtureClip clip;
    std::vector<bool> refresh;
    ASSERT_TRUE(MakeRefreshedClipBehindZeros(tmp_.Path(), clip, refresh));
    EmberBytes bytes;
    // 0 can mean "no key frame yet" because the header comes first, so no picture's chunk starts
    // at offset 0.
    size_t lastKey = 0;
    for (size_t i = 0; i < clip.Frames().size(); ++i) {
        const bool key = clip.Frames()[i].key || refresh[i];
        const size_t at = bytes.Size();
        // Pictures are 40000 microseconds apart. A key frame stores the distance to the one before
        // it; the first key frame and the other pictures store 0.
        bytes.Picture(key, kT0 + uint64_t(i) * 40000, clip.Frames()[i].bytes,
                      key && lastKey ? uint32_t(at - lastKey) : 0);
        if (key)
            lastKey = at;
    }
    auto reader = Open(Write(bytes));
    ASSERT_NE(reader, nullptr);
    // The callback turns a time into the time of the frame the seek landed on. A failed seek, a
    // failed read or a frame that is no key frame gives -1, which cannot be mistaken for a time
    // near kT0.
    EXPECT_EQ(SeeksBesideRefreshedPictures(refresh, int64_t(kT0), [&](int64_t time) {
                  FrameRecord main{}, aux{};
                  if (reader->SeekIFrame(time, 0) != RESULT_OK || reader->ReadFrame(&main, &aux) != RESULT_OK ||
                      main.type != FRAME_VIDEO_KEY)
                      return int64_t(-1);
                  return main.time;
              }),
              "");
}

TEST_F(EmberFile, DamagedIndexIsIgnoredAndTheFileScanned)
{
    EmberBytes bytes;
    bytes.Video(true, kT0, 40).Video(false, kT0 + 40000, 40);
    bytes.Index({{512, kT0}}, 0x08070621);
    auto reader = Open(Write(bytes));
    ASSERT_NE(reader, nullptr);
    FileInfo info{};
    reader->GetFileInfo(&info);
    // Tells which path was taken: the index's only entry says kT0, so kT0 + 40000 can only come
    // from scanning the chunks.
    const int64_t last = info.lastFrameTime;
    EXPECT_EQ(last, int64_t(kT0 + 40000));
    // The data ends where the index would start: its bytes are never frames.
    ASSERT_EQ(reader->SeekBegin(), RESULT_OK);
    int frames = 0;
    FrameRecord main{}, aux{};
    while (reader->ReadFrame(&main, &aux) == RESULT_OK)
        ++frames;
    EXPECT_EQ(frames, 2);
}

TEST_F(EmberFile, DamagedChunksEndTheRecordingCleanly)
{
    // Damage sits in the third and last chunk, so the two pictures in front of it are expected in
    // each damaged case. A partly present payload is not delivered: with 10 bytes cut, the frame
    // is dropped, not shortened.
    struct Case {
        const char* what;
        size_t cut;             // bytes removed from the end
        uint32_t lengthField;   // 0: leave the last chunk's length alone
        int frames;             // delivered before the end
    };
    const Case cases[] = {
        {"intact", 0, 0, 3},
        {"last payload cut", 10, 0, 2},
        {"last header cut", 100, 0, 2},
        {"length beyond the read buffer", 0, 600000, 2},
        {"length beyond the file", 0, 5000, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EmberBytes bytes;
        bytes.Video(true, kT0, 100).Video(false, kT0 + 40000, 100);
        // Taken before the third picture is appended, so it points at that chunk. Its length field
        // is 4 bytes in, low byte first: 5000 is written as 0x88 0x13 0 0.
        const size_t last = bytes.Size();
        bytes.Video(false, kT0 + 80000, 100);
        if (c.lengthField)
            for (int i = 0; i < 4; ++i)
                bytes.Bytes()[last + 4 + i] = uint8_t(c.lengthField >> (8 * i));
        bytes.Bytes().resize(bytes.Size() - c.cut);
        auto reader = Open(Write(bytes));
        ASSERT_NE(reader, nullptr);
        ASSERT_EQ(reader->SeekBegin(), RESULT_OK);
        int frames = 0;
        FrameRecord main{}, aux{};
        // The limit ends the test with a wrong count if a reader keeps returning the same frame,
        // where the loop would otherwise not stop.
        while (reader->ReadFrame(&main, &aux) == RESULT_OK && frames < 10)
            ++frames;
        EXPECT_EQ(frames, c.frames);
    }
}

// The manager's name functions have to agree on one verdict: for a rejected name CheckFileName
// gives null and the others return 0.
TEST(EmberNames, ReadsTheFortyThreeCharacterNames)
{
    struct Case {
        const char* path;
        bool accepted;
        // The channel counts from 0 while the name counts from 1: "04" in the third name is
        // channel 3.
        int channel, rate, special;
        SYSTEMTIME start;
    };
    // The rate is one character minus '0': '9' gives 9, 'A' gives 65 - 48 = 17 and 'I' gives 73 -
    // 48 = 25. The character behind it makes a name special when it is '2' or 'x', but not '0' or
    // '1'. Two-digit years count from 2000, so 99 is 2099. The last name also has 43 characters
    // but its dashes are elsewhere, so length alone is not enough.
    const Case cases[] = {
        {"/card/2023-01-15/ABCDEFGH-230115-101500-XXXXXX-XX900100.grec", true, 0, 9, 0, {2023, 1, 0, 15, 10, 15, 0, 0}},
        {"/card/ABCDEFGH-230115-101500-XXXXXX-XX90010.grec", false, 0, 0, 0, {}},
        {"/card/ABCDEFGH-991231-235959-XXXXXX-XXI20400.GREC", true, 3, 25, 1, {2099, 12, 0, 31, 23, 59, 59, 0}},
        {"/card/ABCDEFGH-230115-101500-XXXXXX-XXA10200.grec", true, 1, 17, 0, {2023, 1, 0, 15, 10, 15, 0, 0}},
        {"\\card\\ABCDEFGH-230115-101500-XXXXXX-XX5x00100.grec", false, 0, 0, 0, {}},
        {"\\card\\ABCDEFGH-230115-101500-XXXXXX-XX5x0100.grec", true, 0, 5, 1, {2023, 1, 0, 15, 10, 15, 0, 0}},
        {"ABCDEFGH-230115-101500-XXXXXX-XX900100.grec", false, 0, 0, 0, {}},
        {"/card/ABCDEFGH_230115-101500-XXXXXX-XX900100.grec", false, 0, 0, 0, {}},
        {"/card/ABCDEFGH-230115-101500-XXXXXX-XX900100.h264", false, 0, 0, 0, {}},
        {"/card/230115-101500-101504-10100P000000-0001.grec", false, 0, 0, 0, {}},
    };
    CEmberManager manager;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(manager.CheckFileName(c.path) != nullptr, c.accepted);
        std::vector<int> channels;
        EXPECT_EQ(manager.GetChannels(c.path, channels), c.accepted ? 1 : 0);
        SYSTEMTIME start{};
        EXPECT_EQ(manager.GetTimeFromName(c.path, &start), c.accepted ? 1 : 0);
        int rate = -1;
        EXPECT_EQ(manager.GetFrameRateFromName(c.path, &rate), c.accepted ? 1 : 0);
        EXPECT_EQ(manager.IsSpecialName(c.path), c.special);
        // For a rejected name only the return values matter; the outputs have no expected content.
        if (!c.accepted)
            continue;
        ASSERT_EQ(channels.size(), 1u);
        EXPECT_EQ(channels[0], c.channel);
        EXPECT_EQ(rate, c.rate);
        // SYSTEMTIME is eight 16-bit fields without padding, so comparing bytes compares the
        // fields, including the day of the week and the milliseconds.
        EXPECT_EQ(std::memcmp(&start, &c.start, sizeof(start)), 0);
    }
}

}  // namespace
