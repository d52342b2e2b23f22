// fendra_cobalt on small hand-built files: names, header records, chunk kinds,
// empty and oversized chunks, the backward step, the side-data record and
// what the search's open reads.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>
#include "CobaltBytes.h"
#include "CobaltFile.h"
#include "CobaltManager.h"
#include "CobaltReader.h"
#include "FixtureTestSupport.h"
#include "ProcessUtil.h"

// The records are packed on 4 bytes: their 64-bit fields are read through a
// unary '+', since a reference to a misaligned field is undefined.
namespace {

// Checks the format at two levels: the CBF_ functions directly, for seeks, steps and read costs,
// and the manager with its reader, for names, file info and frame records. Most tests chain a
// CobaltBytes file, write it to a temporary folder, open it and compare each record with a value
// worked out by hand. A reader is rewound with SeekBegin before its first read, because opening
// may have moved the position. This name is well formed and its start and end times differ, so the
// header's own end time is used with it.
const char* kName = "230115-101500-101600-1abcdPxyzuvw-0001.h264";

std::unique_ptr<CFileCobalt> OpenReader(CCobaltManager& manager, const std::string& path)
{
    int result = RESULT_FAIL;
    // The cast holds as long as this manager hands out CFileCobalt objects. A failed open gives an
    // empty pointer, so callers assert on it before use; the check below makes sure the result
    // code and the pointer agree.
    std::unique_ptr<CFileCobalt> reader(
        static_cast<CFileCobalt*>(manager.Open(path.c_str(), 0, nullptr, 0, 0, &result)));
    EXPECT_EQ(result, reader ? RESULT_OK : RESULT_FAIL);
    return reader;
}

// One ReadFrame call with its records. The data pointers still lead into the reader's own buffers:
// the side data of the next video chunk is built over the last one, so a test copies what it needs
// before it reads on.
struct Read {
    int result;
    FrameRecord main;
    FrameRecord aux;
};

Read Next(CRecordingReader& reader)
{
    // Zeroed, because the reader does not write to the records for an empty chunk; the test then
    // sees type 0 and length 0.
    Read r{};
    r.result = reader.ReadFrame(&r.main, &r.aux);
    return r;
}

// GPS item: status, unit, speed, lat deg/min, lon deg/min, fractions, direction, N/S, E/W.
std::vector<uint8_t> GpsItem(char status, uint8_t unit, uint16_t speed, uint8_t latDeg, uint8_t latMin,
                             uint8_t lonDeg, uint8_t lonMin, int32_t latFrac, int32_t lonFrac, uint16_t dir,
                             char ns, char ew)
{
    // Bytes 20 to 23 stay zero. The places are those BuildSideData reads, and the two fractions
    // are copied in the machine's byte order, which matches the file's on a little-endian machine.
    std::vector<uint8_t> g(24, 0);
    g[0] = uint8_t(status);
    g[1] = unit;
    g[2] = uint8_t(speed);
    g[3] = uint8_t(speed >> 8);
    g[4] = latDeg;
    g[5] = latMin;
    g[6] = lonDeg;
    g[7] = lonMin;
    std::memcpy(&g[8], &latFrac, 4);
    std::memcpy(&g[12], &lonFrac, 4);
    g[16] = uint8_t(dir);
    g[17] = uint8_t(dir >> 8);
    g[18] = uint8_t(ns);
    g[19] = uint8_t(ew);
    return g;
}

}  // namespace

TEST(CobaltName, PositionsGiveChannelTimeAndFrameRate)
{
    CCobaltManager m;
    // Counted from 0 in the bare name, the channel digit is at 21 and counts from 1, so '3' is
    // channel 2. The rate sign is at 26 and reads like a base-36 digit: '9' is 9, A is 10, P is
    // 25, U is 30. The rejected cases lack a path separator, end after 33 characters, or have
    // another character where the dash at 6 or 33 belongs.
    struct Case { std::string path; bool accepted; int channel; int rate; };
    const Case cases[] = {
        {std::string("/card/2023-01-15/") + kName, true, 0, 25},
        {"/card/230115-101500-101600-3abcd9xyzuvw-0001.h264", true, 2, 9},
        {"/card/230115-101500-101600-1abcdUxyzuvw-0001.h264", true, 0, 30},
        {"/card/230115-101500-101600-1abcdAxyzuvw-0001.h264", true, 0, 10},
        {"C:\\card\\230115-101500-101600-1abcdPxyzuvw-0001.h264", true, 0, 25},
        {kName, false, 0, 0},                                       // no separator
        {"/card/230115-101500-101600-1abcdPxyzuvw", false, 0, 0},   // 33 characters
        {"/card/230115_101500-101600-1abcdPxyzuvw-0001.h264", false, 0, 0},
        {"/card/230115-101500-101600-1abcdPxyzuvwX0001.h264", false, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m.CheckFileName(c.path.c_str()) != nullptr, c.accepted) << c.path;
        std::vector<int> channels;
        int rate = -1;
        EXPECT_EQ(m.GetChannels(c.path.c_str(), channels), c.accepted ? 1 : 0) << c.path;
        EXPECT_EQ(m.GetFrameRateFromName(c.path.c_str(), &rate), c.accepted ? 1 : 0) << c.path;
        if (!c.accepted)
            continue;
        EXPECT_EQ(channels, std::vector<int>{c.channel}) << c.path;
        EXPECT_EQ(rate, c.rate) << c.path;
    }
    SYSTEMTIME t{};
    // A value no real weekday has (they run from 0 to 6), so that a write to the field would show.
    t.wDayOfWeek = 9;
    ASSERT_EQ(m.GetTimeFromName((std::string("/x/") + kName).c_str(), &t), 1);
    EXPECT_EQ(t.wYear, 2023);
    EXPECT_EQ(t.wMonth, 1);
    EXPECT_EQ(t.wDay, 15);
    EXPECT_EQ(t.wHour, 10);
    EXPECT_EQ(t.wMinute, 15);
    EXPECT_EQ(t.wSecond, 0);
    EXPECT_EQ(t.wDayOfWeek, 9) << "day of week is not touched";
}

TEST(CobaltOpen, HeaderGivesDurationTextsAndRecords)
{
    TempFolder tmp;
    // The pictures run from 5 s to the last key frame's time, 200 ms apart.
    struct Case { const char* what; uint8_t times[6]; int64_t lastKeyUs; int durationMs; };
    // The header's clock times give the length unless the pictures contradict it. From 23:59:00 to
    // 00:01:30 the end gets a day added: 86490 - 86340 = 150 s. One second more than the pictures
    // is let stand, as clock times are whole seconds. 10:15:00 to 22:15:30 claims 43230 s and an
    // end of 09:15:00 claims 82800 s after the added day; the pictures span 60 s in both, so 60000
    // ms is expected.
    const Case cases[] = {
        {"one minute", {10, 15, 0, 10, 16, 0}, 65000000, 60000},
        {"past midnight", {23, 59, 0, 0, 1, 30}, 155000000, 150000},
        {"end equals start", {10, 15, 0, 10, 15, 0}, 5400000, 0},
        {"a second more than the pictures", {10, 15, 0, 10, 16, 1}, 65000000, 61000},
        {"an end time the pictures contradict", {10, 15, 0, 22, 15, 30}, 65000000, 60000},
        {"an end hour before the start", {10, 15, 0, 9, 15, 0}, 65000000, 60000},
    };
    CCobaltManager m;
    for (const Case& c : cases) {
        CobaltBytes b;
        // A text that fills its field carries no zero byte, and the length given here decides
        // that: 17 for the company leaves none, while 6 for PLATE and 7 for DRIVER take the
        // closing zero along.
        b.Times(c.times[0], c.times[1], c.times[2], c.times[3], c.times[4], c.times[5])
            .Text(108, "COMPANY-012345678", 17)            // all 17 bytes used
            .Text(125, "PLATE", 6)
            .Text(142, "DRIVER", 7)
            .Text(160, "ABCDE", 5)                         // no zero: runs on into 165
            .Text(165, "DEVICE123", 9)
            .Video(true, 5000000, 16)
            .Video(false, 5040000, 16);
        // Fills the span with predicted frames, so that the times run on without a large gap and
        // the last key frame is also the last picture. For the end of 5.4 s this adds a single
        // one, at 5.24 s.
        for (int64_t t = 5240000; t < c.lastKeyUs; t += 200000)
            b.Video(false, uint64_t(t), 16);
        b.Video(true, uint64_t(c.lastKeyUs), 16).Audio(8);
        // Name end time differs from start: the header's end time stands.
        const std::string path = tmp.Path() + "230115-101500-101600-1abcdPxyzuvw-0001.h264";
        ASSERT_TRUE(b.Write(path));
        auto reader = OpenReader(m, path);
        ASSERT_TRUE(reader) << c.what;
        FileInfo info{};
        reader->GetFileInfo(&info);
        EXPECT_EQ(info.durationMs, c.durationMs) << c.what;
        EXPECT_EQ(+info.firstFrameTime, 5000000) << c.what;
        EXPECT_EQ(+info.lastFrameTime, c.lastKeyUs) << c.what;
        EXPECT_EQ(info.frameRate, 25);
        EXPECT_EQ(info.start.wHour, 10);
        TerminalInfo terminal{};
        EXPECT_EQ(reader->GetTerminalInfo(&terminal), RESULT_OK) << "the header gave the texts";
        EXPECT_STREQ(terminal.text1, "DEVICE123");
        // The company, plate and driver in their places (second, third, fourth).
        EXPECT_STREQ(terminal.text2, "COMPANY-012345678");
        EXPECT_STREQ(terminal.text3, "PLATE");
        EXPECT_STREQ(terminal.text4, "DRIVER");
        // The 5 bytes at 160 and the 9 at 165 are read as one text and cut to 9 characters: ABCDE,
        // then DEVI.
        EXPECT_STREQ(terminal.text5, "ABCDEDEVI");
        EXPECT_EQ(terminal.flags, 0);
        IoNames io{};
        // The call reports failure and fills in the names all the same, so both are checked.
        EXPECT_EQ(reader->GetIoNames(&io), RESULT_FAIL);
        EXPECT_EQ(io.count, 8);
        EXPECT_STREQ(io.names[0], "IO_1");
        EXPECT_STREQ(io.names[7], "IO_8");
        int frameBytes = 0, codec = 0, parameter = 0;
        // These are the fixed values the constructor sets, not something read from the file.
        reader->GetWaveFormat(nullptr, &frameBytes, &codec, &parameter);
        EXPECT_EQ(codec, 1);
        EXPECT_EQ(parameter, 1);
        EXPECT_EQ(frameBytes, 1280);
    }
}

TEST(CobaltOpen, AnUnfinishedNameTakesTheEndFromTheLastVideoChunkWithoutWriting)
{
    TempFolder tmp;
    CobaltBytes b;
    // Start and end are equal in the header as well as in the name, which alone would give length
    // 0. The last video chunk carries the clock time 10:15:42, so the length becomes 42 s, the
    // same as its picture time less the first one's. That chunk is a predicted frame with audio
    // behind it, so neither a search for key frames alone nor a look at just the last chunk would
    // find it.
    b.Times(10, 15, 0, 10, 15, 0).Video(true, 1000, 16, 0x30, nullptr, 0).Video(false, 42001000, 16, 0x30, nullptr, 42).Audio(4);
    const std::string path = tmp.Path() + "230115-101500-101500-1abcdPxyzuvw-0001.h264";
    ASSERT_TRUE(b.Write(path));
    CCobaltManager m;
    auto reader = OpenReader(m, path);
    ASSERT_TRUE(reader);
    FileInfo info{};
    reader->GetFileInfo(&info);
    EXPECT_EQ(info.durationMs, 42000);
    // Destroying the reader closes the file, so anything written as late as that would show in the
    // comparison too.
    reader.reset();
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after, b.Bytes()) << "the recording was changed";
}

TEST(CobaltOpen, ABadHeaderOpensWithZeroRecordsAndStillReads)
{
    TempFolder tmp;
    CobaltBytes b(false);
    // Without the magic the header does not count: its one minute must not appear as a length,
    // although the times are in place.
    b.Times(10, 0, 0, 10, 1, 0).Video(true, 7000, 24).Audio(6);
    const std::string path = tmp.Path() + kName;
    ASSERT_TRUE(b.Write(path));
    CBF_FILE* file = nullptr;
    ASSERT_EQ(CBF_Open(&file, path.c_str()), 0);
    CBF_HEADINFO headInfo{};
    EXPECT_EQ(CBF_ReadHeader(file, nullptr, &headInfo), -1);
    // The failed header read does not spoil the handle: after a seek to the data the chunks can be
    // read as usual.
    ASSERT_EQ(CBF_SeekData(file), 0);
    CBF_FRAME frame{}, side{};
    ASSERT_EQ(CBF_ReadFrame(file, &frame, &side), 0);
    EXPECT_EQ(frame.type, CBF_TYPE_KEY);
    EXPECT_EQ(frame.length, 24u);
    CBF_Close(file);

    CCobaltManager m;
    auto reader = OpenReader(m, path);
    ASSERT_TRUE(reader);
    FileInfo info{};
    reader->GetFileInfo(&info);
    EXPECT_EQ(info.durationMs, 0);
    // Open finds the picture at 7000 while it checks that the file holds one, then stores the zero
    // of the unread header as the first frame time.
    EXPECT_EQ(+info.firstFrameTime, 0);
    TerminalInfo terminal{};
    EXPECT_EQ(reader->GetTerminalInfo(&terminal), RESULT_FAIL) << "no header, no texts";
    EXPECT_STREQ(terminal.text1, "");
    // Needed here: the check for a picture in Open has already read past the key frame.
    ASSERT_EQ(reader->SeekBegin(), RESULT_OK);
    Read r = Next(*reader);
    EXPECT_EQ(r.result, RESULT_OK);
    EXPECT_EQ(r.main.type, FRAME_VIDEO_KEY);
    // With the pictures' times unknown the reader passes on the chunk's own time and fits it to
    // nothing.
    EXPECT_EQ(+r.main.time, 7000);
}

TEST(CobaltRead, ChunkKindsEmptyChunksAndTagVariants)
{
    TempFolder tmp;
    CobaltBytes b;
    // Eight pieces follow the header but six records come out. The two Raw blocks give none, while
    // the empty chunks each give a successful read with an empty record. Both blocks are 8 bytes
    // long, so the chunks behind them stay aligned.
    b.Times(10, 0, 0, 10, 1, 0)
        .Audio(12)                                  // before any picture: time 0
        .Raw({'J', 'U', 'N', 'K', 'J', 'U', 'N', 'K'})  // no known tag: passed over
        .Video(true, 1000, 20, 0x3F)
        .Video(false, 2000, 0)                       // empty video chunk
        .Audio(0)                                    // empty audio chunk
        .Raw({'0', '0', 'd', 'c', 'M', 'J', 'P', 'G'})   // video tag, other codec
        .Video(false, 3000, 10, 0x31)
        .Audio(6);
    const std::string path = tmp.Path() + kName;
    ASSERT_TRUE(b.Write(path));
    CCobaltManager m;
    auto reader = OpenReader(m, path);
    ASSERT_TRUE(reader);
    ASSERT_EQ(reader->SeekBegin(), RESULT_OK);
    struct Want { uint32_t type; uint32_t length; int64_t time; uint32_t auxLength; };
    // Audio takes the time of the picture read before it: 0 at the start and 3000 at the end. The
    // empty video chunk at 2000 does not count as a picture. Side data is 4 + 44 + 24 + 28 = 100
    // bytes with a key frame, and 56 without the 44 bytes of GPS.
    const Want wants[] = {
        {FRAME_AUDIO, 12, 0, 0},
        {FRAME_VIDEO_KEY, 20, 1000, 100},
        {0, 0, 0, 0},
        {0, 0, 0, 0},
        {FRAME_VIDEO, 10, 3000, 56},
        {FRAME_AUDIO, 6, 3000, 0},
    };
    for (const Want& w : wants) {
        Read r = Next(*reader);
        ASSERT_EQ(r.result, RESULT_OK);
        EXPECT_EQ(r.main.type, w.type);
        EXPECT_EQ(r.main.length, w.length);
        EXPECT_EQ(+r.main.time, w.time);
        EXPECT_EQ(r.aux.length, w.auxLength);
        if (w.auxLength) {
            EXPECT_EQ(r.aux.type, FRAME_SIDE_DATA);
            EXPECT_EQ(+r.aux.time, w.time);
        }
    }
    EXPECT_NE(Next(*reader).result, RESULT_OK);
    EXPECT_NE(Next(*reader).result, RESULT_OK) << "the end stays the end";
}

TEST(CobaltRead, AFrameLongerThanTheBufferIsCutAndTheNextChunkFollows)
{
    TempFolder tmp;
    CobaltBytes b;
    // The long frame is stored in full, so the next chunk starts 88 + 2000000 bytes on. Finding
    // the 33-byte frame shows that the reader goes on from the declared length and not from where
    // the buffer was full.
    b.Video(true, 1000, 2000000).Video(false, 2000, 33);
    const std::string path = tmp.Path() + kName;
    ASSERT_TRUE(b.Write(path));
    CCobaltManager m;
    auto reader = OpenReader(m, path);
    ASSERT_TRUE(reader);
    reader->SeekBegin();
    Read r = Next(*reader);
    ASSERT_EQ(r.result, RESULT_OK);
    EXPECT_EQ(r.main.length, CBF_FRAME_BUFFER_SIZE);
    r = Next(*reader);
    ASSERT_EQ(r.result, RESULT_OK);
    EXPECT_EQ(r.main.type, FRAME_VIDEO);
    EXPECT_EQ(r.main.length, 33u);
}

TEST(CobaltRead, KeyFrameStepsAndSeeksWithoutKeyFrames)
{
    TempFolder tmp;
    CobaltBytes b;
    b.Video(true, 1000, 16).Video(false, 2000, 16).Video(true, 3000, 16).Video(false, 4000, 16).Video(true, 5000, 16);
    const std::string path = tmp.Path() + kName;
    ASSERT_TRUE(b.Write(path));
    CBF_FILE* file = nullptr;
    ASSERT_EQ(CBF_Open(&file, path.c_str()), 0);
    // The steps back need a starting point, and from the end the first one finds the last key
    // frame. Each step leaves the position at the start of the key frame it gave, which is why the
    // read below gets 3000 again and not the picture at 4000.
    ASSERT_EQ(CBF_SeekEnd(file), 0);
    CBF_FRAME frame{}, side{};
    ASSERT_EQ(CBF_ReadPrevIFrame(file, &frame, &side), 0);
    EXPECT_EQ(frame.time, 5000);
    ASSERT_EQ(CBF_ReadPrevIFrame(file, &frame, &side), 0);
    EXPECT_EQ(frame.time, 3000);
    ASSERT_EQ(CBF_ReadFrame(file, &frame, &side), 0) << "a read after the step reads the same key frame";
    EXPECT_EQ(frame.time, 3000);
    CBF_Close(file);

    // An empty key frame is a step of its own: the next step goes on before it.
    CobaltBytes empty;
    empty.Video(true, 1000, 16).Video(true, 2000, 0).Video(false, 2500, 16).Video(true, 3000, 16);
    ASSERT_TRUE(empty.Write(path));
    ASSERT_EQ(CBF_Open(&file, path.c_str()), 0);
    ASSERT_EQ(CBF_SeekEnd(file), 0);
    for (int64_t want : {3000, 2000, 1000}) {
        // Cleared each time, and the time is taken from the side block, since an empty chunk has
        // no frame data to give.
        frame = {};
        ASSERT_EQ(CBF_ReadPrevIFrame(file, &frame, &side), 0) << want;
        EXPECT_EQ(side.time, want);
    }
    EXPECT_EQ(CBF_ReadPrevIFrame(file, &frame, &side), -1);
    CBF_Close(file);

    CobaltBytes none;
    none.Video(false, 2000, 16).Audio(8).Video(false, 3000, 16);
    ASSERT_TRUE(none.Write(path));
    ASSERT_EQ(CBF_Open(&file, path.c_str()), 0);
    CBF_HEADINFO info{};
    // A file without key frames still has a readable header. Its key times stay 0, and a seek then
    // finds no target even for the time of an existing predicted frame.
    ASSERT_EQ(CBF_ReadHeader(file, nullptr, &info), 0);
    EXPECT_EQ(info.firstKeyTime, 0);
    EXPECT_EQ(info.lastKeyTime, 0);
    for (uint64_t t : {0ull, 2000ull, 3000ull})
        EXPECT_EQ(CBF_SeekTime(file, t), -1) << t;
    CBF_Close(file);
}

TEST(CobaltSideData, RecordFromTheChunkHeader)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> gps;
        int32_t valid;
        double longitude, latitude;
        uint16_t speed, direction;
        int32_t unit;
    };
    // A place is degrees + minutes / 60 + fraction / 600000, so 135 and 30 give 135.5, negative
    // for west or south. Speed and direction are stored in hundredths: 36 becomes 3600. A status
    // other than 'A' leaves the whole record zero, speed and unit included, while an impossible
    // place or direction clears the place and direction but keeps the speed. An impossible speed
    // becomes 0xFFFF and leaves the place valid.
    const Case cases[] = {
        {"east, north", GpsItem('A', 0, 36, 22, 30, 135, 30, 0, 0, 90, 'N', 'E'), 1, 135.5, 22.5, 3600, 9000, 0},
        {"west, south", GpsItem('A', 1, 5, 22, 30, 135, 30, 0, 0, 359, 'S', 'W'), 1, -135.5, -22.5, 500, 35900, 1},
        {"fraction", GpsItem('A', 0, 0, 1, 30, 2, 0, 5000, 9999, 0, 'N', 'E'), 1, 2 + 9999 / 600000.0,
         1 + 30 / 60.0 + 5000 / 600000.0, 0, 0, 0},
        {"not valid", GpsItem('V', 1, 50, 22, 30, 135, 30, 0, 0, 90, 'N', 'E'), 0, 0.0, 0.0, 0, 0, 0},
        // Readings that cannot be: a speed the hundredths cannot hold (it
        // wrapped to 44.64 and 362.24) or that no vehicle drives is marked
        // not valid; a direction of a full circle or more, or a place beyond
        // the poles or the date line, takes the fix away.
        {"700 km/h", GpsItem('A', 0, 700, 22, 30, 135, 30, 0, 0, 90, 'N', 'E'), 1, 135.5, 22.5, 0xFFFF, 9000, 0},
        {"60000 km/h", GpsItem('A', 0, 60000, 22, 30, 135, 30, 0, 0, 90, 'N', 'E'), 1, 135.5, 22.5, 0xFFFF, 9000, 0},
        {"401 km/h", GpsItem('A', 0, 401, 22, 30, 135, 30, 0, 0, 90, 'N', 'E'), 1, 135.5, 22.5, 0xFFFF, 9000, 0},
        {"400 km/h", GpsItem('A', 0, 400, 22, 30, 135, 30, 0, 0, 90, 'N', 'E'), 1, 135.5, 22.5, 40000, 9000, 0},
        {"251 mp/h", GpsItem('A', 1, 251, 22, 30, 135, 30, 0, 0, 90, 'N', 'E'), 1, 135.5, 22.5, 0xFFFF, 9000, 1},
        {"direction 360", GpsItem('A', 0, 36, 22, 30, 135, 30, 0, 0, 360, 'N', 'E'), 0, 0.0, 0.0, 3600, 0, 0},
        {"direction 0xFFFF", GpsItem('A', 0, 36, 22, 30, 135, 30, 0, 0, 0xFFFF, 'N', 'E'), 0, 0.0, 0.0, 3600, 0, 0},
        {"259.25 degrees", GpsItem('A', 0, 36, 255, 255, 255, 255, 0, 0, 90, 'N', 'E'), 0, 0.0, 0.0, 3600, 0, 0},
        {"latitude 90.5", GpsItem('A', 0, 36, 90, 30, 135, 30, 0, 0, 90, 'S', 'E'), 0, 0.0, 0.0, 3600, 0, 0},
        {"longitude 180.5", GpsItem('A', 0, 36, 22, 30, 180, 30, 0, 0, 90, 'N', 'W'), 0, 0.0, 0.0, 3600, 0, 0},
        {"the poles and the date line", GpsItem('A', 0, 36, 90, 0, 180, 0, 0, 0, 90, 'S', 'W'), 1, -180.0, -90.0,
         3600, 9000, 0},
        {"negative fraction", GpsItem('A', 0, 36, 22, 30, 135, 30, -1916000000, 0, 90, 'N', 'E'), 0, 0.0, 0.0, 3600,
         0, 0},
        // Items no receiver writes: 60 whole minutes or more, a fraction of a
        // whole minute (10000) or more, a hemisphere byte of neither side.
        {"60 minutes", GpsItem('A', 0, 36, 22, 60, 135, 30, 0, 0, 90, 'N', 'E'), 0, 0.0, 0.0, 3600, 0, 0},
        {"a fraction of a minute", GpsItem('A', 0, 36, 22, 30, 135, 30, 0, 10000, 90, 'N', 'E'), 0, 0.0, 0.0, 3600,
         0, 0},
        {"north-south 'X'", GpsItem('A', 0, 36, 22, 30, 135, 30, 0, 0, 90, 'X', 'E'), 0, 0.0, 0.0, 3600, 0, 0},
        {"east-west 0", GpsItem('A', 0, 36, 22, 30, 135, 30, 0, 0, 90, 'N', 0), 0, 0.0, 0.0, 3600, 0, 0},
    };
    TempFolder tmp;
    CCobaltManager m;
    for (const Case& c : cases) {
        CobaltBytes b;
        // The predicted frame has no GPS item, so the second record shows the layout without one.
        b.Video(true, 1000, 8, 0x30, c.gps.data()).Video(false, 2000, 8);
        const std::string path = tmp.Path() + kName;
        ASSERT_TRUE(b.Write(path));
        auto reader = OpenReader(m, path);
        ASSERT_TRUE(reader);
        reader->SeekBegin();
        Read r = Next(*reader);
        ASSERT_EQ(r.aux.length, 100u) << c.what;
        SideDataHeader head;
        GpsRecord gps;
        SensorRecord sensor;
        StatusRecord status;
        // The parts lie one behind the other without gaps: head at 0, GPS at 4, sensor at 48,
        // status at 72. They are copied out because the byte buffer promises no alignment for
        // their types.
        std::memcpy(&head, r.aux.data, 4);
        std::memcpy(&gps, r.aux.data + 4, 44);
        std::memcpy(&sensor, r.aux.data + 48, 24);
        std::memcpy(&status, r.aux.data + 72, 28);
        // One bit for each part: 7 is GPS, sensor and status, and the 6 of the predicted frame is
        // the same without GPS.
        EXPECT_EQ(head.flags, 7) << c.what;
        EXPECT_EQ(head.length, 100) << c.what;
        EXPECT_EQ(gps.valid, c.valid) << c.what;
        EXPECT_DOUBLE_EQ(+gps.longitude, c.longitude) << c.what;
        EXPECT_DOUBLE_EQ(+gps.latitude, c.latitude) << c.what;
        EXPECT_EQ(gps.speed, c.speed) << c.what;
        EXPECT_EQ(gps.direction, c.direction) << c.what;
        EXPECT_EQ(gps.speedUnit, c.unit) << c.what;
        EXPECT_EQ(sensor.x, -12);
        EXPECT_EQ(sensor.y, 34);
        EXPECT_EQ(sensor.z, 980);
        EXPECT_EQ(sensor.scale, 100);
        EXPECT_EQ(status.bytes[0], 1) << "ignition byte 0 means on";
        EXPECT_EQ(status.bytes[7], 0xA5);
        r = Next(*reader);
        ASSERT_EQ(r.aux.length, 56u) << c.what;
        std::memcpy(&head, r.aux.data, 4);
        EXPECT_EQ(head.flags, 6);
        EXPECT_EQ(head.length, 56);
        std::memcpy(&sensor, r.aux.data + 4, 24);
        EXPECT_EQ(sensor.z, 980) << "the sensor block follows the head directly";
    }
}

TEST(CobaltRead, OffsetsPastFourGibibytes)
{
    TempFolder tmp;
    const std::string path = tmp.Path() + kName;
    // Pictures 40 ms apart, as recorders time them.
    CobaltBytes head;
    head.Video(true, 1000000, 16);
    CobaltBytes tail(false);
    tail.Video(false, 1040000, 16).Video(true, 1080000, 24);
    // A CobaltBytes object starts with a header; its 176 bytes are dropped so that only the chunks
    // land at the far offset.
    const std::vector<uint8_t> tailChunks(tail.Bytes().begin() + 176, tail.Bytes().end());
    // The cast comes before the shift, as 5 << 30 does not fit an int. The extra 8 keep the chunks
    // aligned. At 5368709128 an offset held in 32 bits would wrap to 1073741832, inside the hole,
    // and the seek below would miss its picture.
    const off_t tailOffset = (off_t(5) << 30) + 8;   // the gap stays a hole in the file
    int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, head.Bytes().data(), head.Bytes().size(), 0), ssize_t(head.Bytes().size()));
    ASSERT_EQ(pwrite(fd, tailChunks.data(), tailChunks.size(), tailOffset), ssize_t(tailChunks.size()));
    close(fd);

    CBF_FILE* file = nullptr;
    ASSERT_EQ(CBF_Open(&file, path.c_str()), 0);
    CBF_HEADINFO info{};
    // Taken after the open, so that just the header read is measured. The two written pieces are
    // 280 and 192 bytes long, which leaves ample room below the limit of 1 MiB.
    const int64_t before = BytesReadSoFar();
    ASSERT_EQ(CBF_ReadHeader(file, nullptr, &info), 0);
    // The chunks at the head and the tail, not the 5 GiB between them.
    EXPECT_LT(BytesReadSoFar() - before, 1 << 20);
    EXPECT_EQ(info.firstKeyTime, 1000000);
    EXPECT_EQ(info.lastKeyTime, 1080000);
    EXPECT_EQ(file->fileSize, int64_t(tailOffset) + int64_t(tailChunks.size()));
    ASSERT_EQ(CBF_SeekTime(file, 1080000), 0);
    CBF_FRAME frame{}, side{};
    ASSERT_EQ(CBF_ReadFrame(file, &frame, &side), 0);
    EXPECT_EQ(frame.time, 1080000);
    EXPECT_EQ(frame.length, 24u);
    CBF_Close(file);
}

namespace {

// The read calls and the bytes they gave on this thread so far, as the kernel counts them.
std::pair<int64_t, int64_t> ThreadReads()
{
    // The kernel keeps these counters per thread, so this has to run on the thread whose reads are
    // measured. A counter that is not found stays -1. Reading the counters costs reads as well,
    // which callers must take off.
    std::ifstream io("/proc/thread-self/io");
    std::string key;
    long long value = 0;
    std::pair<int64_t, int64_t> reads{-1, -1};
    while (io >> key >> value) {
        if (key == "syscr:")
            reads.first = value;
        else if (key == "rchar:")
            reads.second = value;
    }
    return reads;
}

}  // namespace

// The search of a card opens one recording after another: the next file's
// first reads at its head and its tail reach as far as the last file's
// steps went there (here 7 KB), 8 KiB at least, in pages; pictures four
// times as large read on at either end as far again as they reached, a
// call at a time, never a page a call.
TEST(CobaltSearch, TheNextFileReadsAsFarAsTheLastOnesStepsWentAndALargerOneReadsOn)
{
    TempFolder tmp;
    // Makes 150 pictures 40 ms apart, six seconds as the header says, with a key frame each second
    // and audio before each picture. The times are the same whatever the picture size, so the
    // three files must give equal results.
    const auto write = [&](const char* name, uint32_t pictureBytes) {
        CobaltBytes b;
        b.Times(10, 15, 0, 10, 15, 6);
        for (int i = 0; i < 150; ++i)
            b.Audio(100).Video(i % 25 == 0, 1673777700000000ULL + uint64_t(i) * 40000, pictureBytes);
        return b.Write(tmp.Path() + name);
    };
    ASSERT_TRUE(write("a.h264", 2000) && write("b.h264", 2000) && write("c.h264", 8000));
    // A thread of its own begins without reads from earlier tests. An ASSERT in here leaves just
    // the lambda, and the join ends the thread before the temporary folder goes away.
    std::thread([&] {
        std::pair<int64_t, int64_t> cost[3];
        int64_t first[3] = {}, last[3] = {};
        // Two calls in a row show what one measurement costs by itself; that is subtracted from
        // each file's figures below.
        const auto idleFrom = ThreadReads(), idleTo = ThreadReads();
        int i = 0;
        for (const char* name : {"a.h264", "b.h264", "c.h264"}) {
            const auto before = ThreadReads();
            CBF_FILE* f = nullptr;
            // Opened in pages and read with CBF_ReadLength, just as the reader's OpenForSearch
            // does. These functions take any file name, so the short ones will do.
            ASSERT_EQ(CBF_Open(&f, (tmp.Path() + name).c_str(), CFileBlocks::kPageSize), 0);
            CBF_HEADINFO info{};
            EXPECT_EQ(CBF_ReadLength(f, nullptr, &info), 0);
            first[i] = f->firstKeyTime;
            last[i] = f->lastVideoTime;
            CBF_Close(f);
            const auto after = ThreadReads();
            cost[i++] = {after.first - before.first - (idleTo.first - idleFrom.first),
                         after.second - before.second - (idleTo.second - idleFrom.second)};
        }
        for (int k = 1; k < 3; ++k) {
            // Reading less must not change the answer: the first key frame and the last picture
            // are the same in all three files.
            EXPECT_EQ(first[k], first[0]);
            EXPECT_EQ(last[k], last[0]);
        }
        EXPECT_EQ(cost[0].first, 2) << "the head, then the tail";
        EXPECT_EQ(cost[1].first, 2);
        // The second file is about 320 KB long, so six pages prove that its middle was not read.
        EXPECT_LE(cost[1].second, 6 * int64_t(CFileBlocks::kPageSize));
        // The larger pictures lie beyond the first reads, so more calls are allowed, but not one
        // for each page.
        EXPECT_LE(cost[2].first, 6);
    }).join();
}
