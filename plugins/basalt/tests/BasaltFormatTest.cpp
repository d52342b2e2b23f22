// fendra_basalt on hand-built files: names, the header records, which frames
// a channel's reader delivers, oversized and damaged frames, side data, the
// key-frame step and the grouping of a day folder.
#include <gtest/gtest.h>
#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "BasaltManager.h"
#include "BasaltReader.h"
#include "FixtureTestSupport.h"
#include "KeptFrames.h"
#include "MdvBytes.h"
#include "RecordMap.h"

namespace {

// Opens through the manager as a caller would, and checks on every call that the result code and
// the returned pointer agree.
std::unique_ptr<CRecordingReader> OpenReader(CBasaltManager& manager, const std::string& path, int channel,
                                             int* result = nullptr)
{
    // Starts at a value that is neither expected code, so a manager that never sets the result is
    // noticed.
    int r = -1;
    std::unique_ptr<CRecordingReader> reader(manager.Open(path.c_str(), channel, nullptr, 0, 0, &r));
    if (result)
        *result = r;
    EXPECT_EQ(r, reader ? RESULT_OK : RESULT_FAIL);
    return reader;
}

// A copy of what a test compares. The record's data pointer leads into the reader's buffer, which
// the next read overwrites, so the first byte is taken at once; the test frames carry distinct
// fill bytes to be told apart by it.
struct Delivered {
    int64_t time;
    uint32_t type;
    uint32_t length;
    uint8_t firstByte;
};

std::vector<Delivered> ReadAll(CRecordingReader& reader)
{
    std::vector<Delivered> out;
    // The bound ends the loop even if a reader never reports its end.
    for (int i = 0; i < 100000; ++i) {
        FrameRecord main{}, aux{};
        if (reader.ReadFrame(&main, &aux) != RESULT_OK)
            break;
        EXPECT_EQ(aux.length, 0u) << "the auxiliary record is not touched";
        // An empty frame has no first byte to read, so 0 stands for it.
        out.push_back({main.time, main.type, main.length, main.length ? main.data[0] : uint8_t(0)});
    }
    return out;
}

// Two channels with side data on channel 1 and sound, the common test file.
MdvBytes TwoChannelFile()
{
    MdvBytes b;
    // Channel lengths are in microseconds: both channels last 4 seconds.
    b.Channel(0, 4000000).Channel(2, 4000000);
    b.Text(20, "PLATE-0123456789ABCDEF", 20)        // all 20 bytes: 19 are kept
        .Text(40, "TEXT-THREE", 20)
        .Text(60, "FLEET", 20)
        .Text(80, "DEVICE12345", 10)
        .Flags(0x01);
    // The same places the reader takes its input names from: 180, 240 and so on up to 600.
    for (int i = 0; i < 8; ++i)
        b.Text(180 + 60 * size_t(i), "INPUT-" + std::to_string(i + 1), 20);
    // The arguments are channel, kind, time and content. Kind 0 is a key frame, 1 a predicted one,
    // 2 sound and 3 side data. Both channels have key frames at 1000 and 81000, and the readings
    // at 600 and 50000 lie in front of them; the seek test depends on this order.
    b.Frame(0, 2, 500, 8, 0xA0)                     // sound before the first picture
        .Frame(2, 3, 600, MdvGpsBlock(12, 'A', 22, 30, 139, 30, 'N', 'E'))
        .Frame(2, 0, 1000, 40, 0x20)
        .Frame(0, 0, 1000, 30, 0x00)
        .Frame(0, 2, 1000, 208, 0xA0)
        .Frame(2, 2, 1000, 208, 0xA2)
        .Frame(0, 1, 41000, 20, 0x01)
        .Frame(2, 1, 41000, 20, 0x21)
        .Frame(0, 3, 50000, MdvGpsBlock(16, 'V', 0, 0, 0, 0, 'S', 'W', 5000))
        .Frame(0, 0, 81000, 30, 0x02)
        .Frame(2, 0, 81000, 40, 0x22);
    return b;
}

// Each test gets a fresh folder. The manager is a member because readers keep a pointer to it, and
// as locals of the test body they are gone before it is.
class BasaltFile : public ::testing::Test {
protected:
    // Writing under the same name again replaces the recording, which the damage tests do for
    // every copy, so their readers must be gone by then.
    std::string Write(MdvBytes& b, const std::string& name = "H20230115-101500N000P5.mdv")
    {
        const std::string path = tmp_.Path() + name;
        EXPECT_TRUE(b.Write(path));
        return path;
    }
    TempFolder tmp_;
    CBasaltManager manager_;
};

}  // namespace

TEST(BasaltName, PositionsGiveChannelsTimeRateAndMark)
{
    CBasaltManager m;
    struct Case { std::string path; bool accepted; std::vector<int> channels; int rate; int special; };
    // The two characters in front of the extension form a hexadecimal channel mask: A3 is 1010
    // 0011, so channels 0, 1, 5 and 7. A character that is no uppercase hex digit counts as 0, so
    // PF leaves channels 0 to 3. The first of the two also gives the rate: digits count as
    // themselves and letters by their code less 55, so A is 10, P is 25 and a lowercase a is 42.
    const Case cases[] = {
        {"/card/H20230115-101500N000A3.mdv", true, {0, 1, 5, 7}, 10, 0},
        {"/card/H20230115-101500N000a3.mdv", true, {0, 1}, 42, 0},         // lowercase digit counts 0
        {"/card/H20230115-101500A0001F.mdv", true, {0, 1, 2, 3, 4}, 1, 1},
        {"/card/H20230115-101500N000CF.MDV", true, {0, 1, 2, 3, 6, 7}, 12, 0},
        {"/card/H20230115-101500N000PF.Mdv", true, {0, 1, 2, 3}, 25, 0},
        {"/card/h20230115-101500N000P1.mdv", true, {0}, 25, 0},            // FAT names keep no case
        {"C:\\card\\H20230115-101500N000P2.mdv", true, {1}, 25, 0},
        {"/card/H20230115-.mdv", true, {}, -1, 1},                         // too short for mask and rate
        {"H20230115-101500N000P1.mdv", false, {}, -1, 0},                  // no separator
        {"/card/X20230115-101500N000P1.mdv", false, {}, -1, 0},
        {"/card/H20230115_101500N000P1.mdv", false, {}, -1, 0},
        {"/card/H20230115-101500N000P1.mdx", false, {}, -1, 0},
        {"/card/H2023-.mdv", false, {}, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // An exactly sized copy so that the sanitizer sees any read past the name.
        std::vector<char> path(c.path.begin(), c.path.end());
        path.push_back('\0');
        EXPECT_EQ(m.CheckFileName(path.data()) != nullptr, c.accepted);
        std::vector<int> channels;
        // An accepted name returns 1 even if it is too short to name a channel, and then the list
        // stays empty.
        EXPECT_EQ(m.GetChannels(path.data(), channels), c.accepted ? 1 : 0);
        EXPECT_EQ(channels, c.channels);
        // Stays -1 where the name gives no rate, which shows that the output was left alone.
        int rate = -1;
        m.GetFrameRateFromName(path.data(), &rate);
        EXPECT_EQ(rate, c.rate);
        EXPECT_EQ(m.IsSpecialName(path.data()), c.special);
    }
    SYSTEMTIME t{};
    // No real weekday, so the check below can tell an untouched field from a computed one.
    t.wDayOfWeek = 9;
    ASSERT_EQ(m.GetTimeFromName("/x/H20230115-101502N000P1.mdv", &t), 1);
    EXPECT_EQ(t.wYear, 2023);
    EXPECT_EQ(t.wMonth, 1);
    EXPECT_EQ(t.wDay, 15);
    EXPECT_EQ(t.wHour, 10);
    EXPECT_EQ(t.wMinute, 15);
    EXPECT_EQ(t.wSecond, 2);
    EXPECT_EQ(t.wDayOfWeek, 9) << "day of week is not touched";
    // A field that does not scan keeps the value of the one before it.
    ASSERT_EQ(m.GetTimeFromName("/x/H2023xx15-10zz02N000P1.mdv", &t), 1);
    // The trace: the year scans as 2023, xx does not scan and the month repeats 2023, the day is
    // 15, the hour 10, zz repeats 10 as the minute, and the second is 2.
    EXPECT_EQ(t.wMonth, 2023);
    EXPECT_EQ(t.wDay, 15);
    EXPECT_EQ(t.wMinute, 10);
    EXPECT_EQ(t.wSecond, 2);
    EXPECT_EQ(m.GetTimeFromName("/x/readme.txt", &t), 0);
}

TEST_F(BasaltFile, OpenTakesDurationFirstPictureAndHeaderRecords)
{
    // The mask C5 covers channels 0, 2, 6 and 7, and its C gives the rate of 12 expected below.
    MdvBytes b = TwoChannelFile();
    const std::string path = Write(b, "H20230115-101500A000C5.mdv");
    auto reader = OpenReader(manager_, path, 2);
    ASSERT_TRUE(reader);
    FileInfo info{};
    reader->GetFileInfo(&info);
    EXPECT_EQ(info.durationMs, 4000);
    const int64_t firstTime = info.firstFrameTime;   // packed: copy before binding a reference
    // Sound at 500 and a reading at 600 come earlier in the file, but only a picture of channel 2
    // counts.
    EXPECT_EQ(firstTime, 1000) << "the channel's first picture";
    EXPECT_EQ(info.frameRate, 12);
    EXPECT_EQ(info.start.wYear, 2023);
    EXPECT_EQ(info.start.wMinute, 15);
    TerminalInfo terminal{};
    EXPECT_EQ(reader->GetTerminalInfo(&terminal), RESULT_OK);
    // The reader takes no text for these two fields, so they stay empty although the header holds
    // TEXT-THREE at byte 40.
    EXPECT_STREQ(terminal.text1, "");
    // The field is full to its last byte with no terminator; the copy stops after 19 characters.
    EXPECT_STREQ(terminal.text2, "PLATE-0123456789ABC");
    EXPECT_STREQ(terminal.text3, "");
    EXPECT_STREQ(terminal.text4, "FLEET");
    // Nine characters of a 10-byte field.
    EXPECT_STREQ(terminal.text5, "DEVICE123");
    EXPECT_EQ(terminal.flags, 1);
    IoNames io{};
    EXPECT_EQ(reader->GetIoNames(&io), RESULT_FAIL) << "names copied but not reported as given";
    EXPECT_EQ(io.count, 8);
    EXPECT_STREQ(io.names[0], "INPUT-1");
    EXPECT_STREQ(io.names[7], "INPUT-8");
    // The first slot behind the eight names must not be written.
    EXPECT_STREQ(io.names[8], "");
    int frameBytes = 0, codec = 0, parameter = 0;
    reader->GetWaveFormat(nullptr, &frameBytes, &codec, &parameter);
    EXPECT_EQ(codec, 3);
    EXPECT_EQ(parameter, 1);
    // The reader sets just the codec and its parameter; this size comes from the base class.
    EXPECT_EQ(frameBytes, 1280);
}

// Each channel of a file starts with its own first picture, not the file's:
// one that started later, or whose first key frame is damaged, does not
// move another's start (a group starts with the first of its channels).
TEST_F(BasaltFile, EachChannelStartsWithItsOwnFirstPicture)
{
    MdvBytes b;
    // Both channels claim the same length, so the differing starts can only come from their
    // pictures: channel 2 begins at 0, channel 0 at 200000.
    b.Channel(0, 4000000).Channel(2, 4000000);
    b.Frame(2, 0, 0, 40, 0x20).Frame(2, 1, 40000, 20, 0x21).Frame(2, 1, 80000, 20, 0x21);
    b.Frame(2, 1, 120000, 20, 0x21).Frame(2, 1, 160000, 20, 0x21).Frame(2, 1, 200000, 20, 0x21);
    b.Frame(0, 0, 200000, 30, 0x00);
    for (uint64_t t = 240000; t <= 400000; t += 40000)
        b.Frame(2, 1, t, 20, 0x21).Frame(0, 1, t, 20, 0x01);
    const std::string path = Write(b, "H20230115-101500A000C5.mdv");
    for (const auto& [channel, first] : {std::pair<int, int64_t>{0, 200000}, {2, 0}}) {
        auto reader = OpenReader(manager_, path, channel);
        ASSERT_TRUE(reader);
        FileInfo info{};
        reader->GetFileInfo(&info);
        // The plus sign makes a temporary copy, since the packed field cannot be bound to a
        // reference.
        EXPECT_EQ(+info.firstFrameTime, first) << "channel " << channel;
    }
}

TEST_F(BasaltFile, AChannelsReaderSkipsOtherChannelsButTakesAllSideData)
{
    MdvBytes b = TwoChannelFile();
    const std::string path = Write(b);
    struct Case { int channel; std::vector<Delivered> want; };
    // Both lists hold the readings at 600 and 50000, though one was written for channel 2 and the
    // other for channel 0. The sound at 500 reaches channel 0 alone. A decoded reading is 48 bytes
    // long whatever the block's size, and its first byte is the low byte of the flags.
    const Case cases[] = {
        {2, {{600, FRAME_SIDE_DATA, 48, 1}, {1000, FRAME_VIDEO_KEY, 40, 0x20}, {1000, FRAME_AUDIO, 208, 0xA2},
             {41000, FRAME_VIDEO, 20, 0x21}, {50000, FRAME_SIDE_DATA, 48, 1}, {81000, FRAME_VIDEO_KEY, 40, 0x22}}},
        {0, {{500, FRAME_AUDIO, 8, 0xA0}, {600, FRAME_SIDE_DATA, 48, 1}, {1000, FRAME_VIDEO_KEY, 30, 0x00},
             {1000, FRAME_AUDIO, 208, 0xA0}, {41000, FRAME_VIDEO, 20, 0x01}, {50000, FRAME_SIDE_DATA, 48, 1},
             {81000, FRAME_VIDEO_KEY, 30, 0x02}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        auto reader = OpenReader(manager_, path, c.channel);
        ASSERT_TRUE(reader);
        ASSERT_EQ(reader->SeekBegin(), RESULT_OK);
        std::vector<Delivered> got = ReadAll(*reader);
        // Must stop the test on a mismatch, as the loop below indexes both lists with one counter.
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].time, c.want[i].time) << i;
            EXPECT_EQ(got[i].type, c.want[i].type) << i;
            EXPECT_EQ(got[i].length, c.want[i].length) << i;
            EXPECT_EQ(got[i].firstByte, c.want[i].firstByte) << i;
        }
        // The first pass ran to the end of the file, so this shows that a rewind also works from
        // there.
        EXPECT_EQ(reader->SeekBegin(), RESULT_OK);
        EXPECT_EQ(ReadAll(*reader).size(), c.want.size()) << "from the start again";
    }
}

TEST_F(BasaltFile, SideDataFramesDecodeTheirGpsItem)
{
    MdvBytes b = TwoChannelFile();
    auto reader = OpenReader(manager_, Write(b), 0);
    ASSERT_TRUE(reader);
    reader->SeekBegin();
    // Collects the readings of both channels, in file order, through the reader of channel 0.
    std::vector<GpsRecord> gps;
    for (;;) {
        FrameRecord main{}, aux{};
        if (reader->ReadFrame(&main, &aux) != RESULT_OK)
            break;
        if (main.type != FRAME_SIDE_DATA)
            continue;
        ASSERT_EQ(main.length, 48u);
        uint16_t flags = 0;
        // The record opens with its flags, and the GPS item starts at byte 4. Both are copied out
        // with memcpy because the byte buffer promises no alignment for them.
        std::memcpy(&flags, main.data, 2);
        EXPECT_EQ(flags, SIDE_HAS_GPS);
        GpsRecord g;
        std::memcpy(&g, main.data + 4, sizeof(g));
        gps.push_back(g);
    }
    ASSERT_EQ(gps.size(), 2u);
    double lat = gps[0].latitude, lon = gps[0].longitude;
    EXPECT_EQ(gps[0].valid, 1);
    // 22 degrees and 30 minutes are 22 + 30 / 60 = 22.5.
    EXPECT_DOUBLE_EQ(lat, 22.5);
    // 139 is above 127, so read as a signed byte it would turn into -117.
    EXPECT_DOUBLE_EQ(lon, 139.5) << "the degree byte is unsigned";
    lat = gps[1].latitude;
    // The block marked V has no valid position, so the coordinates are zero, yet its speed is
    // still passed on.
    EXPECT_EQ(gps[1].valid, 0);
    EXPECT_EQ(lat, 0.0);
    EXPECT_EQ(gps[1].speed, 5000);
}

TEST_F(BasaltFile, HostileSideDataGivesAnEmptyRecord)
{
    std::vector<uint8_t> farOffset = MdvGpsBlock(12, 'A', 1, 2, 3, 4, 'N', 'E');
    farOffset[2] = 0xF0;                               // GPS item far beyond the block
    std::vector<uint8_t> cut = MdvGpsBlock(12, 'A', 1, 2, 3, 4, 'N', 'E');
    cut.resize(31);                                    // one byte short of the item
    MdvBytes b;
    // One picture lets the file open; the four damaged blocks after it are an item offset out of
    // range, an item cut short, a single byte and nothing at all.
    b.Channel(0, 1000000)
        .Frame(0, 0, 1000, 16, 0)
        .Frame(0, 3, 2000, farOffset)
        .Frame(0, 3, 3000, cut)
        .Frame(0, 3, 4000, std::vector<uint8_t>{0x08})
        .Frame(0, 3, 5000, std::vector<uint8_t>{});
    auto reader = OpenReader(manager_, Write(b), 0);
    ASSERT_TRUE(reader);
    reader->SeekBegin();
    std::vector<Delivered> got = ReadAll(*reader);
    // Every block still yields a record: damage neither ends the reading nor drops a frame.
    ASSERT_EQ(got.size(), 5u);
    // Starts at 1 because the first frame is the picture.
    for (size_t i = 1; i < got.size(); ++i) {
        EXPECT_EQ(got[i].type, FRAME_SIDE_DATA) << i;
        // Just the 4 bytes in front of where a GPS item would start, with no item behind them.
        EXPECT_EQ(got[i].length, 4u) << i;
        EXPECT_EQ(got[i].firstByte, 0) << "flags 0";
    }
}

TEST_F(BasaltFile, EveryReadOffersTheWholeBufferAndOversizedFramesArePassedOver)
{
    // A small frame of another channel, then a large one of the reader's: the
    // size word must not stay at the small frame's length.
    MdvBytes b;
    // The buffer takes 512000 bytes, so the frame at 81000 is one byte too large and the one at
    // 121000 fills it exactly.
    b.Channel(0, 1000000)
        .Frame(0, 0, 1000, 16, 0x10)
        .Frame(1, 1, 1000, 10, 0x11)
        .Frame(0, 1, 41000, 200000, 0x12)
        .Frame(0, 1, 81000, CFileMdv::kFrameBufferSize + 1, 0x13)
        .Frame(0, 1, 121000, CFileMdv::kFrameBufferSize, 0x14)
        .Frame(0, 1, 161000, 12, 0x15);
    auto reader = OpenReader(manager_, Write(b), 0);
    ASSERT_TRUE(reader);
    reader->SeekBegin();
    std::vector<Delivered> got = ReadAll(*reader);
    // Six frames were written: the one of channel 1 and the oversized one are missing, and reading
    // goes on behind both.
    ASSERT_EQ(got.size(), 4u);
    // If the size word had stayed at 10 from the frame before, this one would have counted as too
    // large and been lost.
    EXPECT_EQ(got[1].length, 200000u);
    EXPECT_EQ(got[1].firstByte, 0x12);
    EXPECT_EQ(got[2].length, CFileMdv::kFrameBufferSize) << "a frame that just fits";
    EXPECT_EQ(got[2].time, 121000);
    EXPECT_EQ(got[3].firstByte, 0x15);
}

TEST_F(BasaltFile, KeyFrameStepAndSeek)
{
    MdvBytes b = TwoChannelFile();
    auto reader = OpenReader(manager_, Write(b), 2);
    ASSERT_TRUE(reader);
    FrameRecord main{}, aux{};
    reader->SeekBegin();
    // Passes over the sound at 500 and the reading at 600 to reach the first key frame of channel
    // 2.
    ASSERT_EQ(reader->BackwardIFrame(&main, &aux), RESULT_OK);
    EXPECT_EQ(int64_t{main.time}, 1000);
    EXPECT_EQ(main.type, FRAME_VIDEO_KEY);
    EXPECT_EQ(main.length, 40u);
    // Steps on from the last one, past the predicted frame at 41000.
    ASSERT_EQ(reader->BackwardIFrame(&main, &aux), RESULT_OK);
    EXPECT_EQ(int64_t{main.time}, 81000);
    EXPECT_EQ(main.data[0], 0x22);
    // No key frame of the channel follows, so the step runs into the end of the file.
    EXPECT_EQ(reader->BackwardIFrame(&main, &aux), RESULT_FAIL);
    EXPECT_EQ(reader->ForwardIFrame(&main, &aux), RESULT_FAIL);

    // A seek lands on the key frame with the reading written in front of it for it.
    EXPECT_EQ(reader->SeekIFrame(60000, 0), RESULT_OK);
    // 60000 lies between the key frames at 1000 and 81000, and the seek takes the earlier one.
    FrameRecord next{};
    ASSERT_EQ(reader->ReadFrame(&next, &aux), RESULT_OK);
    EXPECT_EQ(int64_t{next.time}, 600);
    EXPECT_EQ(next.type, FRAME_SIDE_DATA);
    ASSERT_EQ(reader->ReadFrame(&next, &aux), RESULT_OK);
    EXPECT_EQ(int64_t{next.time}, 1000);
    EXPECT_EQ(next.type, FRAME_VIDEO_KEY);
    EXPECT_EQ(next.length, 40u);
    // Now the key frame at 81000 is the last one not after the time. The reading at 50000 in front
    // of it was written for channel 0, yet it comes first for this reader of channel 2 as well.
    EXPECT_EQ(reader->SeekIFrame(90000, 0), RESULT_OK);
    ASSERT_EQ(reader->ReadFrame(&next, &aux), RESULT_OK);
    EXPECT_EQ(int64_t{next.time}, 50000);
    EXPECT_EQ(next.type, FRAME_SIDE_DATA);
    ASSERT_EQ(reader->ReadFrame(&next, &aux), RESULT_OK);
    EXPECT_EQ(int64_t{next.time}, 81000);
    // From here on the handle is 0, and both the rewind and the read must refuse instead of
    // reaching the library.
    reader->Close();
    EXPECT_EQ(reader->Close(), RESULT_OK) << "a second close does nothing";
    EXPECT_EQ(reader->SeekBegin(), RESULT_FAIL);
    EXPECT_EQ(reader->ReadFrame(&next, &aux), RESULT_FAIL);
}

TEST_F(BasaltFile, FilesWithoutVideoForTheChannelOrWithoutAPictureDoNotOpen)
{
    struct Case { const char* what; MdvBytes bytes; int channel; };
    MdvBytes headerOnly;
    // The header names the channel and its length, but no frame follows.
    headerOnly.Channel(0, 1000000);
    MdvBytes soundOnly;
    soundOnly.Channel(0, 1000000).Frame(0, 2, 1000, 8, 0).Frame(0, 3, 1000, 8, 0);
    MdvBytes notMdv = TwoChannelFile();
    // Spoils the first byte of an otherwise whole file.
    notMdv.Bytes()[0] = 'X';
    // Channel 1 has no frames in the common file, and channel 9 lies above the eight that a name's
    // mask can give.
    const Case cases[] = {
        {"header only", headerOnly, 0},
        {"sound and side data only", soundOnly, 0},
        {"no video of channel 1", TwoChannelFile(), 1},
        {"channel 9", TwoChannelFile(), 9},
        {"not an MDV file", notMdv, 0},
    };
    for (const Case& c : cases) {
        // The table is const while Write takes a changeable object, hence the copy.
        MdvBytes bytes = c.bytes;
        int result = -1;
        auto reader = OpenReader(manager_, Write(bytes), c.channel, &result);
        EXPECT_FALSE(reader) << c.what;
        EXPECT_EQ(result, RESULT_FAIL) << c.what;
    }
    // A file of this name was never written to the test's folder, so this is the case of a missing
    // file.
    int result = -1;
    EXPECT_FALSE(OpenReader(manager_, tmp_.Path() + "H20230115-101500N000P1.mdv", 0, &result));
}

TEST_F(BasaltFile, TruncatedAndCorruptedFilesNeverCrash)
{
    MdvBytes whole = TwoChannelFile();
    const std::vector<uint8_t> original = whole.Bytes();
    // Two frames count as the same if time, type, length and first byte agree; the rest of the
    // content is not compared.
    auto same = [](const Delivered& a, const Delivered& b) {
        return a.time == b.time && a.type == b.type && a.length == b.length && a.firstByte == b.firstByte;
    };
    // What channel 0 delivers from the undamaged file: its five pictures and sounds and the two
    // readings. The inner block closes that reader before the file is written over.
    std::vector<Delivered> all;
    {
        auto reader = OpenReader(manager_, Write(whole), 0);
        ASSERT_TRUE(reader);
        reader->SeekBegin();
        all = ReadAll(*reader);
        ASSERT_EQ(all.size(), 7u);
    }
    std::vector<RecordSpan> records;
    std::string why;
    // The record positions come from the bytes themselves, not from the reader, so the
    // expectations below do not depend on the code being tested.
    ASSERT_TRUE(MapRecords("basalt", original, 0, records, why)) << why;
    // Every cut inside the frames: the channel's frames (and the side data)
    // wholly in front of the cut come as in the whole file; only a copy cut
    // in front of the channel's first whole picture may be refused. Then a
    // pass of single-byte damage over them.
    for (size_t cut = 2040; cut <= original.size(); cut += 3) {
        MdvBytes b = whole;
        b.Bytes().resize(cut);
        const KeptExpectation kept = ExpectKept(records, {cut, original.size()});
        // While TestReaderKeepsNothing() holds, no file is opened and each cut is judged as
        // refused.
        auto reader = TestReaderKeepsNothing() ? nullptr : OpenReader(manager_, Write(b), 0);
        if (!reader) {
            EXPECT_EQ(kept.picturesBefore, 0u) << "cut at " << cut << ": refused, though pictures lie in front of it";
            continue;
        }
        reader->SeekBegin();
        std::vector<Delivered> got = ReadAll(*reader);
        // Has to come before the comparison: std::equal runs over as many elements of all as got
        // holds, and would pass its end if got were longer.
        ASSERT_LE(got.size(), all.size()) << "cut at " << cut;
        // What was delivered must be the beginning of the whole file's list, with nothing changed,
        // skipped or added.
        EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin(), same)) << "cut at " << cut;
        // Only a lower bound: the reader may give more than the frames that lie wholly in front of
        // the cut, but not fewer.
        EXPECT_GE(got.size(), kept.framesBefore) << "cut at " << cut << ": frames wholly in front of it";
    }
    // One picture's length word in the middle damaged: only its record is lost.
    auto lines = [](const std::vector<Delivered>& frames) {
        // The judging helper compares text, so each frame becomes one line of time, type, length
        // and first byte.
        std::vector<std::string> out;
        for (const Delivered& d : frames)
            out.push_back(std::to_string(d.time) + " " + std::to_string(d.type) + " " + std::to_string(d.length) +
                          " " + std::to_string(d.firstByte));
        return out;
    };
    // An empty answer means no complaint; otherwise the text says what went wrong.
    EXPECT_EQ(JudgeDamagedLengthWords(original, records, lines(all),
                                      [&](const std::vector<uint8_t>& copy, std::vector<std::string>& delivered) {
                                          // Called with a damaged copy of the file. It returns
                                          // false if the copy does not open, and otherwise hands
                                          // back the delivered lines.
                                          MdvBytes b = whole;
                                          b.Bytes() = copy;
                                          auto reader = OpenReader(manager_, Write(b), 0);
                                          if (!reader)
                                              return false;
                                          reader->SeekBegin();
                                          delivered = lines(ReadAll(*reader));
                                          return true;
                                      }),
              "");
    // Inverts one byte at a time in everything behind the header. What is delivered is not
    // compared: the copy may be refused or lose frames, but reading and seeking must come to an
    // end.
    for (size_t at = 2048; at < original.size(); ++at) {
        MdvBytes b = whole;
        b.Bytes()[at] ^= 0xFF;
        auto reader = OpenReader(manager_, Write(b), 2);
        if (!reader)
            continue;
        reader->SeekBegin();
        ReadAll(*reader);
        FrameRecord main{}, aux{};
        // Seeks after a full read, so the library has to find its way back through the damaged
        // part.
        reader->SeekIFrame(50000, 0);
        // Ends because each step reads further on and fails at the end of the file.
        while (reader->BackwardIFrame(&main, &aux) == RESULT_OK) {
        }
    }
}

TEST_F(BasaltFile, GroupingFollowsTheNamePrefix)
{
    // A recording of 2 seconds with a single picture, the least that opens for the search.
    auto one = [](int channel) {
        MdvBytes b;
        b.Channel(channel, 2000000).Frame(channel, 0, 1000, 16, 0);
        return b;
    };
    MdvBytes four;
    for (int c = 0; c < 4; ++c)
        four.Channel(c, 3000000);
    for (int c = 0; c < 4; ++c)
        four.Frame(c, 0, 1000, 16, uint8_t(c));
    // Named objects rather than temporaries, because Write takes a reference it may change.
    MdvBytes a = one(0), b = one(1), c = one(2), lone = one(5);
    // The mask F lists this file for channels 0 to 3, so it fills four slots by itself.
    Write(four, "H20230115-101500N000PF.mdv");
    Write(a, "H20230115-102000A001P1.mdv");      // same second, last 10 characters differ
    // Cutting 10 characters off removes N002P2.MDV, and what is left equals the name before it up
    // to the seconds. The uppercase extension must not matter.
    Write(b, "H20230115-102000N002P2.MDV");
    Write(c, "H20230115-102001N003P4.mdv");      // one second later: a group of its own
    Write(lone, "H20230115-102500N000P0.mdv");   // no channel bits: not listed at all
    MdvBytes sixth = one(5);
    // The mask is 20, and its one set bit is bit 5.
    Write(sixth, "H20230115-103000N00020.mdv");  // channel 5 alone: one slot with channel 5
    Write(a, "readme.txt");
    // A link to a recording is passed over, as is a link to a folder.
    ASSERT_EQ(symlink((tmp_.Path() + "H20230115-102000A001P1.mdv").c_str(),
                      (tmp_.Path() + "H20230115-104000N000P1.mdv").c_str()), 0);

    // The callback captures nothing, so the list travels through the user pointer; each record is
    // copied because the test looks at it after the search.
    std::vector<FileGroupRecord> groups;
    manager_.SearchFile(tmp_.Path().c_str(), &groups, [](const FileGroupRecord* r, void* user) {
        static_cast<std::vector<FileGroupRecord>*>(user)->push_back(*r);
    });
    struct Want { std::vector<std::string> names; std::vector<int> channels; int duration; int special; int minute; };
    // Groups are expected in the order of their times. The second one is special because one of
    // its two files carries the letter A. No group has minute 25, 40 or the text file: those
    // entries must leave no trace.
    const Want want[] = {
        {{"H20230115-101500N000PF.mdv", "H20230115-101500N000PF.mdv", "H20230115-101500N000PF.mdv",
          "H20230115-101500N000PF.mdv"}, {0, 1, 2, 3}, 3000, 0, 15},
        {{"H20230115-102000A001P1.mdv", "H20230115-102000N002P2.MDV"}, {0, 1}, 2000, 1, 20},
        {{"H20230115-102001N003P4.mdv"}, {2}, 2000, 0, 20},
        {{"H20230115-103000N00020.mdv"}, {5}, 2000, 0, 30},
    };
    // Ends the test on a wrong count, since the loop indexes the wanted groups by the same number.
    ASSERT_EQ(groups.size(), std::size(want));
    for (size_t g = 0; g < groups.size(); ++g) {
        SCOPED_TRACE(g);
        const FileGroupRecord& r = groups[g];
        ASSERT_EQ(r.count, int(want[g].names.size()));
        for (int i = 0; i < r.count; ++i) {
            EXPECT_EQ(std::string(r.paths[i]), tmp_.Path() + want[g].names[size_t(i)]);
            EXPECT_EQ(r.channels[i], want[g].channels[size_t(i)]);
        }
        // Slots behind the count must hold an empty path, not leftovers of an earlier group.
        for (int i = r.count; i < MAX_GROUP_CHANNELS; ++i)
            EXPECT_EQ(r.paths[i][0], '\0');
        EXPECT_EQ(r.durationMs, want[g].duration);
        EXPECT_EQ(r.special, want[g].special);
        EXPECT_EQ(r.start.wMinute, want[g].minute);
        // Eight input names are counted in every group, though these files hold no name texts.
        EXPECT_EQ(r.ioNames.count, 8);
    }
}

// The day's search lists a file once for all its channels: its groups are
// those the base listing makes of one entry a channel, the slot of a channel
// that two files of one second hold included (the later file's for the first
// file's first channel), and names of several lengths.
TEST_F(BasaltFile, ListingAFileOnceGroupsAsListingEachChannel)
{
    // Every file written here holds the same four channels with a picture each, so the groups
    // differ only by what the names say.
    MdvBytes b;
    for (int c = 0; c < 4; ++c)
        b.Channel(c, 2000000);
    for (int c = 0; c < 4; ++c)
        b.Frame(c, 0, 1000, 16, uint8_t(c));
    // On the first day, masks 3 and 3 share both channels, and 6 and C share channel 2. On the
    // second, three files of one second overlap: E is channels 1 to 3, 3 is 0 and 1, 9 is 0 and 3.
    // On the third, the longer names keep one more character once their last 10 are cut, so their
    // prefix ends in N and differs from the first file's.
    const std::vector<std::vector<std::string>> days = {
        {"H20230115-101500N000P3.mdv", "H20230115-101500A001P3.mdv", "H20230115-101502N000P6.mdv",
         "H20230115-101502N001PC.mdv", "H20230115-101503A000P1.mdv"},
        {"H20230115-101500N000PE.mdv", "H20230115-101500N001P3.mdv", "H20230115-101500N002P9.mdv"},
        {"H20230115-101500N000P3.mdv", "H20230115-101500N0000P3.mdv", "H20230115-101500N000P3x.mdv"},
    };
    // Runs one of the two ways over the folder and writes the groups as text, so a difference
    // shows up readably in the failure message.
    const auto records = [&](bool perChannel) {
        std::vector<FileGroupRecord> groups;
        const auto keep = [](const FileGroupRecord* r, void* user) {
            static_cast<std::vector<FileGroupRecord>*>(user)->push_back(*r);
        };
        if (perChannel) {
            // The slower way: the base listing gives one entry for each channel of a file, and the
            // grouping then works on that list.
            std::vector<FileEntry> list;
            manager_.ListFiles(tmp_.Path().c_str(), CBasaltManager::kFilePattern, list);
            manager_.GroupByPrefix(list, &groups, keep);
        } else {
            manager_.SearchFile(tmp_.Path().c_str(), &groups, keep);
        }
        std::string text;
        for (const FileGroupRecord& r : groups) {
            // Behind the last slash is the bare name; the folder is the same for both ways and is
            // left out.
            for (int i = 0; i < r.count; ++i)
                text += std::to_string(r.channels[i]) + ":" + (std::strrchr(r.paths[i], '/') + 1) + " ";
            text += std::to_string(r.durationMs) + (r.special ? " special\n" : "\n");
        }
        return text;
    };
    for (const auto& names : days) {
        for (const std::string& name : names)
            Write(b, name);
        // Both ways must see the same folder, so they run one after the other before anything is
        // deleted.
        const std::string listed = records(false);
        EXPECT_EQ(listed, records(true));
        // Two empty results would be equal too, so at least one group is required.
        EXPECT_NE(listed, "");
        // Empties the folder, or this day's files would join the next day's groups.
        for (const std::string& name : names)
            unlink((tmp_.Path() + name).c_str());
    }
}
