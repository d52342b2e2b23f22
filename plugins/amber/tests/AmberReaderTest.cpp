// The ASF and AVI readers of fendra_amber on small hand-built recordings:
// time and duration rules, the user-data block at every length, passwords
// and scrambled key frames, oversized frames, side data and damaged files.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include "AmberAsfReader.h"
#include "AmberAviReader.h"
#include "AmberManager.h"
#include "AmberWriters.h"
#include "AviTimeBase.h"
#include "FixtureClip.h"
#include "FixtureTestSupport.h"
#include "KeptFrames.h"
#include "Manifest.h"
#include "RecordMap.h"

namespace {

// Builds ASF and AVI recordings in memory, writes them to a temporary folder, opens them through
// CAmberManager and compares what the reader gives back with what was put in. The file name
// matters, since its extension picks the reader and its digits can supply the start time. OpenFile
// returns the result code together with the reader, which is null when the open is refused, so a
// test looks at the result before it uses the reader. Frames are then pulled with ReadFrame, after
// SeekBegin where the first picture is wanted. The last test cuts and damages whole recordings and
// measures the loss against a map of their records.
const char* kAsfName = "A20230220-10150000N1P0.264";
// Both names stand for 2023-02-20 10:15:00, the start that tests look for when it has to come from
// the name.
const char* kAviName = "A20230220-10150000N1P0.avi";

bool Write(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

// The tests ask for pictures 0 to 11; a higher index needs a built-in clip that long.
const ClipFrame& Clip(int i)
{
    return FixtureClip::Builtin().Frames()[size_t(i)];
}

// Pictures 0..frames-1 (key frames scrambled with password), a voice frame after each.
std::vector<uint8_t> Asf(const std::vector<uint8_t>& userData, int frames = 12, const std::string& password = "",
                         int checkLength = 16, std::vector<AmberAsfFrame> extra = {})
{
    AmberAsfSpec plan;
    // Twelve seconds in units of 100 ns. The reader is expected to report 3000 ms for them, since
    // from 10 seconds on nine are taken off: 12 - 9 = 3.
    plan.playDuration = uint64_t(10 + 2) * 10000000;
    plan.userData = userData;
    std::vector<AmberAsfFrame> list = std::move(extra);
    for (int i = 0; i < frames; ++i) {
        // Stamps begin at 10000 ms, which the reader turns into time 0, and go up by 40 ms, so
        // picture i is expected at i * 40000 microseconds.
        const uint32_t ms = 10000 + uint32_t(i) * 40;
        // Only key frames are scrambled, and only when a password is given. The check length used
        // here must be the one in the user data, or the reader undoes a different number of bytes.
        const bool key = Clip(i).key;
        list.push_back({kAmberAsfVideo, ms, key,
                        key && !password.empty() ? AmberScramble(Clip(i).bytes, password, checkLength) : Clip(i).bytes});
        list.push_back({kAmberAsfAudio, ms, true, std::vector<uint8_t>(88, uint8_t(i))});
    }
    return BuildAmberAsf(plan, list);
}

std::vector<PasswordEntry> Passwords(const std::vector<std::string>& texts)
{
    std::vector<PasswordEntry> list(texts.size());
    // A text too long for the entry is cut, and the entry still ends in a zero.
    for (size_t i = 0; i < texts.size(); ++i)
        std::snprintf(list[i].text, sizeof(list[i].text), "%s", texts[i].c_str());
    return list;
}

// Result and reader of one open. The tests declare the manager before this, so the reader is
// destroyed first.
struct Opened {
    int result = RESULT_FAIL;
    std::unique_ptr<CRecordingReader> reader;
};

Opened OpenFile(CAmberManager& m, const std::string& path, const std::vector<std::string>& passwords = {},
                int requirePassword = 0)
{
    const std::vector<PasswordEntry> list = Passwords(passwords);
    Opened o;
    // An empty list goes in as a null pointer with count 0. The list is gone when this function
    // returns, so later reads have to manage without it.
    o.reader.reset(m.Open(path.c_str(), 0, list.empty() ? nullptr : list.data(), int(list.size()), requirePassword,
                          &o.result));
    return o;
}

// Reads from the first frame to the first result other than RESULT_OK and keeps only pictures. The
// bytes are copied before the next read and appended to the caller's list, which must start empty
// for its indexes to match the returned records. An early failure looks like the end of the file,
// so callers check the count.
std::vector<FrameRecord> VideoFrames(CRecordingReader& reader, std::vector<std::vector<uint8_t>>& bytes)
{
    std::vector<FrameRecord> out;
    reader.SeekBegin();
    FrameRecord main{}, aux{};
    while (reader.ReadFrame(&main, &aux) == RESULT_OK) {
        if (main.type == FRAME_VIDEO_KEY || main.type == FRAME_VIDEO) {
            out.push_back(main);
            bytes.emplace_back(main.data, main.data + main.length);
        }
        // Clears the record so that no type or length of the last frame is carried into the next
        // call.
        main = FrameRecord{};
    }
    return out;
}

}  // namespace

TEST(AmberAsf, TimeAndDurationRules)
{
    struct Duration { int h, m, s, ms; };
    // Up to 9 seconds the length stands as it is; from 10 on nine seconds are taken off. So
    // 0:00:10 gives 1000 ms, 0:10:00 gives 600 - 9 = 591 seconds and 1:00:00 gives 3600 - 9 =
    // 3591.
    for (const Duration& d : {Duration{0, 0, 9, 9000}, Duration{0, 0, 10, 1000}, Duration{0, 10, 0, 591000},
                              Duration{0, 0, 0, 0}, Duration{1, 0, 0, 3591000}})
        EXPECT_EQ(CFileAsf::DurationMs(d.h, d.m, d.s), d.ms) << d.h << ":" << d.m << ":" << d.s;
    struct Time { uint64_t ms; int64_t us; };
    // Frame time is the stamp less 10000 ms, in microseconds: 12345 gives 2345 * 1000. A stamp
    // below 10000 gives 0 and not a negative time.
    for (const Time& t : {Time{0, 0}, Time{10000, 0}, Time{10001, 1000}, Time{12345, 2345000}})
        EXPECT_EQ(CFileAsf::FrameTime(t.ms), t.us) << t.ms;
}

TEST(AmberAsf, UserDataIsReadOnlyAsFarAsItReaches)
{
    TempFolder tmp;
    const std::string path = tmp.Path() + kAsfName;
    AmberUserDataSpec plan;
    plan.year = 2024;
    plan.month = 3;
    plan.day = 9;
    plan.hour = 7;
    const std::vector<uint8_t> full = BuildAmberUserData(plan);
    struct Case { size_t length; bool terminal; bool names; };
    // The terminal texts need the first 108 bytes. The names start at 116 and take 8 * 20 = 160
    // bytes, so they are given from 276 on and not at 275. The lengths around these edges show
    // that a block is used whole or not at all.
    const Case cases[] = {{0, false, false}, {107, false, false}, {108, true, false}, {115, true, false},
                          {116 + 159, true, false}, {116 + 160, true, true}, {full.size(), true, true}};
    CAmberManager m;
    for (const Case& c : cases) {
        ASSERT_TRUE(Write(path, Asf(std::vector<uint8_t>(full.begin(), full.begin() + std::ptrdiff_t(c.length)))));
        Opened o = OpenFile(m, path);
        ASSERT_EQ(o.result, RESULT_OK) << c.length;
        FileInfo info{};
        o.reader->GetFileInfo(&info);
        TerminalInfo terminal{};
        EXPECT_EQ(o.reader->GetTerminalInfo(&terminal), c.terminal ? RESULT_OK : RESULT_FAIL) << c.length;
        EXPECT_STREQ(terminal.text1, c.terminal ? kAmberTerminalTexts[0] : "") << c.length;
        EXPECT_STREQ(terminal.text5, c.terminal ? kAmberTerminalTexts[4] : "") << c.length;
        // With user data too short for the terminal block the start stays all zero; the name's
        // time is not used then. It is used further down, where the block is there but holds no
        // date.
        EXPECT_EQ(info.start.wYear, c.terminal ? 2024 : 0) << c.length;
        EXPECT_EQ(info.start.wHour, c.terminal ? 7 : 0) << c.length;
        EXPECT_EQ(info.durationMs, 3000);
        EXPECT_EQ(info.frameRate, 25);
        IoNames io{};
        EXPECT_EQ(o.reader->GetIoNames(&io), c.names ? RESULT_OK : RESULT_FAIL) << c.length;
        EXPECT_EQ(io.count, 0) << "ASF names come without a count";
        // Index 7 is the last of the eight names, the one a length just too short would lose.
        EXPECT_STREQ(io.names[7], c.names ? kAmberInputNames[7] : "") << c.length;
    }
    // No date in the user data: the start comes from the name.
    std::vector<uint8_t> noDate = full;
    // Bytes 1 to 3 are year, month and day. The hour behind them keeps its value, yet the whole
    // start is to come from the name, the time of day included.
    noDate[1] = noDate[2] = noDate[3] = 0;
    ASSERT_TRUE(Write(path, Asf(noDate)));
    Opened o = OpenFile(m, path);
    ASSERT_EQ(o.result, RESULT_OK);
    FileInfo info{};
    o.reader->GetFileInfo(&info);
    EXPECT_EQ(info.start.wYear, 2023);
    EXPECT_EQ(info.start.wMinute, 15);
    // Set to -1 so that the expected 0 can only come from the call. ASF gives codec 0 with
    // parameter 1, AVI codec 2 with parameter 0.
    int frameBytes = 0, codec = -1, parameter = -1;
    o.reader->GetWaveFormat(nullptr, &frameBytes, &codec, &parameter);
    EXPECT_EQ(codec, 0);
    EXPECT_EQ(parameter, 1);
}

// A start in the user data that is no date and time of day (its bytes set
// to 0x7F or 0xFF by a damaged card, or one field out of range) gives way to
// the name's time, for the reader and for the group the search lists; a real
// date, a leap day too, is the recorder's.
TEST(AmberAsf, AStartThatIsNoDateGivesWayToTheNamesTime)
{
    struct Case {
        const char* what;
        uint8_t clock[6];       // year - 2000, month, day, hour, minute, second
        bool recorded;          // the recorder's start stands
    };
    // Each refused row but the first two breaks one part, date or time, and leaves the other
    // sound, so a check of just one part would let it through. The two accepted rows lie at the
    // edges: a leap day at 23:59:59 and a start with 0 for year, hour, minute and second.
    const Case cases[] = {
        {"all 0x7F", {0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F}, false},
        {"all 0xFF", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, false},
        {"the date 0xFF, the time sound", {0xFF, 0xFF, 0xFF, 9, 30, 0}, false},
        {"month 13", {24, 13, 1, 9, 30, 0}, false},
        {"30 February", {24, 2, 30, 9, 30, 0}, false},
        {"day 0", {24, 2, 0, 9, 30, 0}, false},
        {"hour 24", {24, 2, 29, 24, 0, 0}, false},
        {"minute 60", {24, 2, 29, 9, 60, 0}, false},
        {"second 60", {24, 2, 29, 9, 30, 60}, false},
        {"the time 0xFF, the date sound", {24, 2, 29, 0xFF, 0xFF, 0xFF}, false},
        {"29 February 2024", {24, 2, 29, 23, 59, 59}, true},
        {"1 January 2000, midnight", {0, 1, 1, 0, 0, 0}, true},
    };
    TempFolder tmp;
    const std::string path = tmp.Path() + kAsfName;
    CAmberManager m;
    for (const Case& c : cases) {
        std::vector<uint8_t> u = BuildAmberUserData(AmberUserDataSpec{});
        // The six clock bytes follow byte 0 of the user data, in the order of the table above.
        std::memcpy(&u[1], c.clock, sizeof(c.clock));
        ASSERT_TRUE(Write(path, Asf(u)));
        // A refused start is replaced as a whole by the name's 2023-02-20 10:15:00; sound fields
        // of the recorder are not mixed in.
        const std::vector<int> want = c.recorded ? std::vector<int>{2000 + c.clock[0], c.clock[1], c.clock[2],
                                                                    c.clock[3], c.clock[4], c.clock[5]}
                                                 : std::vector<int>{2023, 2, 20, 10, 15, 0};
        auto fields = [](const SYSTEMTIME& t) {
            return std::vector<int>{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
        };
        Opened o = OpenFile(m, path);
        ASSERT_EQ(o.result, RESULT_OK) << c.what;
        FileInfo info{};
        o.reader->GetFileInfo(&info);
        EXPECT_EQ(fields(info.start), want) << c.what;
        std::vector<FileGroupRecord> groups;
        const char* paths[] = {path.c_str()};
        // The lambda captures nothing, so it can serve as a plain function pointer; the list
        // reaches it through the user argument.
        m.GroupFileList(paths, 1, &groups, [](const FileGroupRecord* r, void* user) {
            static_cast<std::vector<FileGroupRecord>*>(user)->push_back(*r);
        });
        ASSERT_EQ(groups.size(), 1u) << c.what;
        EXPECT_EQ(fields(groups[0].start), want) << c.what << ": the search's group";
    }
}

TEST(AmberAsf, HandBuiltUserDataFollowsTheRecorderTable)
{
    // Built byte by byte from the recorder's table, not with the fixture writer.
    std::vector<uint8_t> u(296 + 68, 0);
    const uint8_t clock[] = {0x00, 0xFF, 12, 31, 23, 59, 58};    // year byte -1: 1999
    std::memcpy(u.data(), clock, sizeof(clock));
    std::memcpy(&u[8], "ABCDEFGHIJKLMNOPQRST", 20);               // no zero: 19 characters kept
    std::memcpy(&u[28], "second", 6);
    // The fifth text has only the ten bytes 88 to 97, as the flag follows at 98. Ten digits fill
    // it, and nine are kept to leave room for the zero.
    std::memcpy(&u[88], "0123456789", 10);
    u[98] = 1;                                                    // watermark flag
    u[108] = 3;                                                   // names and protection
    std::memcpy(&u[116 + 7 * 20], "input-eight", 11);
    std::memcpy(&u[276], "not a name", 10);                       // the 20 bytes after the names
    // The check block is 4 bytes of length, 32 of plain text from 300 and 32 from 332 that hold
    // plain text plus password, byte by byte: 4 + 32 + 32 = 68, the tail added to the 296 above.
    u[296] = 2;                                                   // check length
    u[300] = 'o';
    u[301] = 'k';
    u[332] = uint8_t('o' + 'x');
    u[333] = uint8_t('k' + 'y');
    TempFolder tmp;
    const std::string path = tmp.Path() + kAsfName;
    ASSERT_TRUE(Write(path, Asf(u, 2, "xy", 2)));
    CAmberManager m;
    // The same letters in the wrong order must fail: 'o' + 'y' is 232, while the block holds 'o' +
    // 'x' = 231.
    EXPECT_EQ(OpenFile(m, path, {"yx"}, 1).result, RESULT_NEED_PASSWORD);
    Opened o = OpenFile(m, path, {"xy"}, 1);
    ASSERT_EQ(o.result, RESULT_OK);
    FileInfo info{};
    o.reader->GetFileInfo(&info);
    EXPECT_EQ((std::vector<int>{info.start.wYear, info.start.wMonth, info.start.wDay, info.start.wHour,
                                info.start.wMinute, info.start.wSecond}),
              (std::vector<int>{1999, 12, 31, 23, 59, 58}));
    TerminalInfo terminal{};
    ASSERT_EQ(o.reader->GetTerminalInfo(&terminal), RESULT_OK);
    EXPECT_STREQ(terminal.text1, "ABCDEFGHIJKLMNOPQRS");
    EXPECT_STREQ(terminal.text2, "second");
    EXPECT_STREQ(terminal.text5, "012345678");
    EXPECT_EQ(terminal.flags, 1);
    IoNames io{};
    ASSERT_EQ(o.reader->GetIoNames(&io), RESULT_OK);
    EXPECT_STREQ(io.names[7], "input-eight");
    // The 20 bytes behind the eighth name must not turn up as a ninth.
    EXPECT_STREQ(io.names[8], "");
    std::vector<std::vector<uint8_t>> bytes;
    VideoFrames(*o.reader, bytes);
    ASSERT_EQ(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], Clip(0).bytes);
}

TEST(AmberAsf, PasswordsUnscrambleKeyFrames)
{
    TempFolder tmp;
    const std::string path = tmp.Path() + kAsfName;
    AmberUserDataSpec plan;
    plan.password = "s3cret";
    ASSERT_TRUE(Write(path, Asf(BuildAmberUserData(plan), 12, plan.password)));
    CAmberManager m;
    // A wrong and then the right password, a match required.
    {
        Opened o = OpenFile(m, path, {"wrong", plan.password}, 1);
        ASSERT_EQ(o.result, RESULT_OK);
        // The static_cast relies on the .264 name, for which the manager creates a CFileAsf.
        EXPECT_TRUE(static_cast<CFileAsf*>(o.reader.get())->PasswordMatched());
        std::vector<std::vector<uint8_t>> bytes;
        const std::vector<FrameRecord> frames = VideoFrames(*o.reader, bytes);
        ASSERT_EQ(frames.size(), 12u);
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(bytes[i], Clip(int(i)).bytes) << "frame " << i;
            EXPECT_EQ(frames[i].type, Clip(int(i)).key ? FRAME_VIDEO_KEY : FRAME_VIDEO);
            // Picture i was stamped 10000 + 40 * i ms, which leaves i * 40000 microseconds.
            EXPECT_EQ(frames[i].time, int64_t(i) * 40000);
        }
    }
    // No matching password: 2 when a match is required.
    for (const std::vector<std::string>& list : {std::vector<std::string>{"wrong"}, std::vector<std::string>{},
                                                 std::vector<std::string>{""}}) {
        Opened o = OpenFile(m, path, list, 1);
        EXPECT_EQ(o.result, RESULT_NEED_PASSWORD);
        EXPECT_EQ(o.reader, nullptr);
    }
    // Without a required match the file opens and its key frames stay scrambled.
    Opened o = OpenFile(m, path, {"wrong"}, 0);
    ASSERT_EQ(o.result, RESULT_OK);
    std::vector<std::vector<uint8_t>> bytes;
    VideoFrames(*o.reader, bytes);
    ASSERT_EQ(bytes.size(), 12u);
    // The scrambling also changes the first four bytes, but the reader delivers a key frame with
    // the start code 0, 0, 0, 1 there, so the wanted bytes are patched to match. The 16 is the
    // check length Asf uses by default.
    std::vector<uint8_t> scrambled = AmberScramble(Clip(0).bytes, plan.password, 16);
    std::memcpy(scrambled.data(), "\0\0\0\1", 4);
    EXPECT_EQ(bytes[0], scrambled);
    EXPECT_EQ(bytes[1], Clip(1).bytes) << "predicted frames are never scrambled";
}

TEST(AmberAsf, CheckLengthsAtTheEdges)
{
    TempFolder tmp;
    const std::string path = tmp.Path() + kAsfName;
    CAmberManager m;
    struct Case { int checkLength; int result; bool unscrambled; };
    // 0 matches every list and unscrambles nothing; above 32 the check block is damaged.
    for (const Case& c : {Case{0, RESULT_OK, false}, Case{1, RESULT_OK, true}, Case{32, RESULT_OK, true},
                          Case{33, RESULT_FAIL, false}, Case{-1, RESULT_FAIL, false}}) {
        AmberUserDataSpec plan;
        plan.password = "pw";
        plan.checkLength = c.checkLength;
        // Length -1 goes into the user data as it is, but the frame is scrambled with 0, as a
        // negative count makes no sense there.
        ASSERT_TRUE(Write(path, Asf(BuildAmberUserData(plan), 1, "pw", std::max(c.checkLength, 0))));
        Opened o = OpenFile(m, path, {"other"}, 1);
        // Only lengths 1 and 32 can tell passwords apart: with 1 just the first characters are
        // compared, 'o' against 'p'. With 0 even "other" would match.
        if (c.checkLength > 0 && c.result == RESULT_OK) {
            EXPECT_EQ(o.result, RESULT_NEED_PASSWORD) << c.checkLength;
        }
        o = OpenFile(m, path, {"pw"}, 1);
        ASSERT_EQ(o.result, c.result) << c.checkLength;
        if (c.result != RESULT_OK)
            continue;
        std::vector<std::vector<uint8_t>> bytes;
        VideoFrames(*o.reader, bytes);
        ASSERT_EQ(bytes.size(), 1u);
        // Used only for length 0, the one case that opens without unscrambling. The frame is then
        // the stored one with its start code put in.
        std::vector<uint8_t> stored = AmberScramble(Clip(0).bytes, "pw", c.checkLength);
        std::memcpy(stored.data(), "\0\0\0\1", 4);
        EXPECT_EQ(bytes[0], c.unscrambled ? Clip(0).bytes : stored) << c.checkLength;
    }
    // A key frame shorter than the check: only its own bytes are unscrambled.
    AmberUserDataSpec plan;
    plan.password = "pw";
    plan.checkLength = 32;
    // Eight bytes against a check length of 32: the unscrambling has to stop at the end of the
    // frame.
    const std::vector<uint8_t> tiny = {0, 0, 0, 1, 0x65, 0x88, 0x80, 0x40};
    AmberAsfSpec asf;
    asf.userData = BuildAmberUserData(plan);
    ASSERT_TRUE(Write(path, BuildAmberAsf(asf, {{kAmberAsfVideo, 10000, true, AmberScramble(tiny, "pw", 32)}})));
    Opened o = OpenFile(m, path, {"pw"}, 1);
    ASSERT_EQ(o.result, RESULT_OK);
    std::vector<std::vector<uint8_t>> bytes;
    VideoFrames(*o.reader, bytes);
    ASSERT_EQ(bytes.size(), 1u);
    EXPECT_EQ(bytes[0], tiny);
    // Protected, but the user data ends before its check block: damaged.
    std::vector<uint8_t> cut = BuildAmberUserData(plan);
    cut.resize(cut.size() - 1);
    ASSERT_TRUE(Write(path, Asf(cut, 2, "pw", 32)));
    // No match is required here, so the failure comes from the cut block and not from the
    // password.
    EXPECT_EQ(OpenFile(m, path, {"pw"}, 0).result, RESULT_FAIL);
}

TEST(AmberAsf, FramesLargerThanTheBufferArePassedOverAndSideDataIsDecoded)
{
    TempFolder tmp;
    const std::string path = tmp.Path() + kAsfName;
    // One byte more than the buffer holds is the smallest frame to be passed over. Both extra
    // frames are stamped before 10000 ms, which is why the side data is expected at time 0.
    std::vector<AmberAsfFrame> extra = {
        {kAmberAsfVideo, 9000, true, std::vector<uint8_t>(CFileAsf::kFrameBufferSize + 1, 1)},
        {kAmberAsfSideData, 9500, true, AmberSideBlock(3)},
    };
    AmberAsfSpec plan;
    plan.userData = BuildAmberUserData({});
    std::vector<AmberAsfFrame> list = extra;
    list.push_back({kAmberAsfVideo, 10000, true, Clip(0).bytes});
    ASSERT_TRUE(Write(path, BuildAmberAsf(plan, list)));
    CAmberManager m;
    Opened o = OpenFile(m, path);
    ASSERT_EQ(o.result, RESULT_OK);
    ASSERT_EQ(o.reader->SeekBegin(), RESULT_OK);
    FrameRecord main{}, aux{};
    ASSERT_EQ(o.reader->ReadFrame(&main, &aux), RESULT_OK);
    EXPECT_EQ(main.type, FRAME_SIDE_DATA) << "the oversized frame is passed over";
    EXPECT_EQ(main.time, 0);
    // Side data is not handed out as stored: the block is decoded, and the wanted record is built
    // from the same number, 3.
    const std::vector<uint8_t> record = AmberExpectedSideRecord(3);
    ASSERT_EQ(main.length, record.size());
    EXPECT_EQ(std::vector<uint8_t>(main.data, main.data + main.length), record);
    EXPECT_EQ(aux.length, 0u);
    ASSERT_EQ(o.reader->ReadFrame(&main, &aux), RESULT_OK);
    EXPECT_EQ(main.type, FRAME_VIDEO_KEY);
    // Three frames were written and two delivered, so the third read has to report the end.
    EXPECT_NE(o.reader->ReadFrame(&main, &aux), RESULT_OK);
}

TEST(AmberAvi, OpenGivesDefaultsAndReadsGoOnAfterTheFirstPicture)
{
    TempFolder tmp;
    const std::string path = tmp.Path() + kAviName;
    std::vector<AmberAviChunk> chunks;
    // One picture a second: 125 pictures are 125 seconds.
    for (int i = 0; i < 125; ++i) {
        // Every tenth picture is a key frame, so with one picture a second they lie at 0, 10, 20
        // and so on up to 120 seconds.
        chunks.push_back({0, i % 10 == 0, Clip(i % 10).bytes});
        chunks.push_back({2, true, AmberSideBlock(i)});
        chunks.push_back({1, true, std::vector<uint8_t>(104, uint8_t(i))});
    }
    ASSERT_TRUE(Write(path, BuildAmberAvi(chunks, 1)));
    CAmberManager m;
    Opened o = OpenFile(m, path);
    ASSERT_EQ(o.result, RESULT_OK);
    FileInfo info{};
    o.reader->GetFileInfo(&info);
    EXPECT_EQ(info.durationMs, 125000);
    EXPECT_EQ(info.start.wYear, 2023);
    // The 25 is the name's rate; the stream itself runs at one picture a second, and the duration
    // above follows the stream.
    EXPECT_EQ(info.frameRate, 25);
    IoNames io{};
    // The call reports failure and still fills in six default names, so a caller cannot take
    // RESULT_FAIL to mean an untouched structure.
    EXPECT_EQ(o.reader->GetIoNames(&io), RESULT_FAIL);
    EXPECT_EQ(io.count, 6);
    EXPECT_STREQ(io.names[0], "input1");
    EXPECT_STREQ(io.names[5], "input6");
    TerminalInfo terminal{}, zero{};
    // Filled with 0x55 first, so that the comparison proves the failing call cleared the whole
    // structure.
    std::memset(&terminal, 0x55, sizeof(terminal));
    EXPECT_EQ(o.reader->GetTerminalInfo(&terminal), RESULT_FAIL);
    EXPECT_EQ(std::memcmp(&terminal, &zero, sizeof(zero)), 0);
    int frameBytes = 0, codec = -1, parameter = -1;
    o.reader->GetWaveFormat(nullptr, &frameBytes, &codec, &parameter);
    EXPECT_EQ(codec, 2);
    EXPECT_EQ(parameter, 0);

    // Straight after Open: the side data behind the first picture, stamped 0.
    FrameRecord main{}, aux{};
    // Open has already gone past the first picture, so without SeekBegin reading goes on with the
    // chunk behind it.
    ASSERT_EQ(o.reader->ReadFrame(&main, &aux), RESULT_OK);
    EXPECT_EQ(main.type, FRAME_SIDE_DATA);
    EXPECT_EQ(main.time, 0);
    ASSERT_EQ(o.reader->ReadFrame(&main, &aux), RESULT_OK);
    EXPECT_EQ(main.type, FRAME_AUDIO);
    EXPECT_EQ(main.reserved2, FRAME_AUDIO_RESERVED_MARK);
    EXPECT_EQ(main.length, 104u);
    ASSERT_EQ(o.reader->ReadFrame(&main, &aux), RESULT_OK);
    EXPECT_EQ(main.type, FRAME_VIDEO);
    EXPECT_EQ(main.time, 1000000);
    ASSERT_EQ(o.reader->ReadFrame(&main, &aux), RESULT_OK);
    EXPECT_EQ(main.type, FRAME_SIDE_DATA);
    EXPECT_EQ(main.time, 1000000) << "side data carries the last picture's time";
    EXPECT_EQ(std::vector<uint8_t>(main.data, main.data + main.length), AmberExpectedSideRecord(1));

    // Seek and the key-frame step.
    ASSERT_EQ(o.reader->SeekIFrame(25000000, 0), RESULT_OK);
    ASSERT_EQ(o.reader->ReadFrame(&main, &aux), RESULT_OK);
    EXPECT_EQ(main.time, 20000000);
    EXPECT_EQ(main.type, FRAME_VIDEO_KEY);
    // From the key frame at 20 seconds the step leaves out the nine pictures between and lands on
    // the one at 30.
    ASSERT_EQ(o.reader->BackwardIFrame(&main, &aux), RESULT_OK);
    EXPECT_EQ(main.time, 30000000) << "the AVI key-frame step goes forward";
    EXPECT_EQ(o.reader->ForwardIFrame(&main, &aux), RESULT_FAIL);
}

// A damaged AVI stream header: a picture every 68 years is no recording; a
// length beyond what the duration field holds saturates, never wraps.
TEST(AmberAvi, DamagedTimeBaseGivesAnErrorOrASaturatedDuration)
{
    TempFolder tmp;
    const std::string path = tmp.Path() + kAviName;
    std::vector<AmberAviChunk> chunks;
    // Only the first picture is a real one. The other 699 are eight filler bytes each, as this
    // test looks at their number and not at their content.
    for (int i = 0; i < 700; ++i)
        chunks.push_back({0, i == 0, i == 0 ? Clip(0).bytes : std::vector<uint8_t>(8, 0x41)});
    struct Case {
        const char* what;
        uint32_t scale, rate;
        int result;
        int32_t durationMs;
    };
    // A picture lasts scale / rate seconds. 700 * 3600 s is 2520000000 ms, more than an int32_t
    // holds, so the result is the largest whole second that fits, 2147483000 ms. The last row, 700
    // * 1 s, shows that a sound header is reported exactly.
    const Case cases[] = {
        {"a picture every 68 years", 0x7FFFFFFF, 1, RESULT_FAIL, 0},
        {"700 pictures an hour apart", 3600, 1, RESULT_OK, INT32_MAX / 1000 * 1000},
        {"700 pictures a second apart", 1, 1, RESULT_OK, 700000},
    };
    CAmberManager m;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, because the next call changes the header in place.
        std::vector<uint8_t> bytes = BuildAmberAvi(chunks, 1);
        ASSERT_TRUE(SetFirstStreamTimeBase(bytes, c.scale, c.rate));
        ASSERT_TRUE(Write(path, bytes));
        Opened o = OpenFile(m, path);
        ASSERT_EQ(o.result, c.result);
        if (!o.reader)
            continue;
        FileInfo info{};
        o.reader->GetFileInfo(&info);
        EXPECT_EQ(info.durationMs, c.durationMs);
    }
}

TEST(AmberReaders, DamagedRecordingsGiveErrorsNotCrashes)
{
    TempFolder tmp;
    CAmberManager m;
    AmberUserDataSpec protectedSpec;
    protectedSpec.password = "pw";
    struct Kind { const char* name; const char* family; std::vector<uint8_t> bytes; };
    std::vector<AmberAviChunk> chunks;
    for (int i = 0; i < 4; ++i) {
        chunks.push_back({0, Clip(i).key, Clip(i).bytes});
        // Side blocks of 0, 9, 18 and 27 bytes.
        chunks.push_back({2, true, std::vector<uint8_t>(size_t(i * 9), 0x0F)});    // short side blocks
    }
    const Kind kinds[] = {
        {kAsfName, "amber-asf", Asf(BuildAmberUserData(protectedSpec), 3, "pw", 16)},
        {kAviName, "amber-avi", BuildAmberAvi(chunks, 25)},
    };
    // Every frame from the start, as manifest lines; false when the copy does not open.
    auto read = [&](const std::string& path, std::vector<std::string>& lines) {
        // The reader lives only as long as this call, so it is gone before the next copy is
        // written over the same path.
        Opened o = OpenFile(m, path, {"pw"}, 1);
        if (!o.reader)
            return false;
        // Needed for AVI, where Open leaves the position behind the first picture; its line would
        // otherwise be absent.
        o.reader->SeekBegin();
        FrameRecord main{}, aux{};
        // The limit of 1000 reads ends the loop even if a damaged copy made the reader deliver
        // frames without end.
        for (int i = 0; i < 1000 && o.reader->ReadFrame(&main, &aux) == RESULT_OK; ++i) {
            EXPECT_LE(main.length, size_t(CFileAsf::kFrameBufferSize));
            // Records without bytes are left out of the lines, for the whole file and the damaged
            // copies alike, so the two stay comparable.
            if (main.length)
                lines.push_back(FrameLine(main.time, main.type, main.data, main.length));
        }
        return true;
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        const std::string path = tmp.Path() + k.name;
        std::vector<std::string> all;
        ASSERT_TRUE(Write(path, k.bytes));
        // The lines of the undamaged file are the measure for each copy below, so it must be read
        // before the path is overwritten.
        ASSERT_TRUE(read(path, all));
        std::vector<RecordSpan> records;
        std::string why;
        // The map is made from the bytes in memory and not by the reader, so the expectations do
        // not depend on the code they test.
        ASSERT_TRUE(MapRecords(k.family, k.bytes, 0, records, why)) << why;
        // Every frame wholly in front of a cut comes as from the whole file;
        // only a copy cut in front of its first whole picture may be refused.
        for (size_t cut = 0; cut <= k.bytes.size(); cut += 97) {
            ASSERT_TRUE(Write(path, std::vector<uint8_t>(k.bytes.begin(), k.bytes.begin() + std::ptrdiff_t(cut))));
            // Works out from the map what lies wholly in front of the cut; the braces give the
            // range of bytes lost, from the cut to the end.
            const KeptExpectation kept = ExpectKept(records, {cut, k.bytes.size()});
            std::vector<std::string> lines;
            // When TestReaderKeepsNothing() is true, each copy counts as refused without being
            // read, and the check below fails as soon as a picture lies in front of the cut.
            if (TestReaderKeepsNothing() || !read(path, lines)) {
                EXPECT_EQ(kept.picturesBefore, 0u) << "cut at " << cut << ": refused, though pictures lie in front of it";
                continue;
            }
            // Has to come before std::equal, which takes no end for its second list and would run
            // past all if lines were longer.
            ASSERT_LE(lines.size(), all.size()) << "cut at " << cut;
            EXPECT_TRUE(std::equal(lines.begin(), lines.end(), all.begin())) << "cut at " << cut;
            // Together with the comparison above this sets both bounds: lines must be a beginning
            // of the full list and at least as long as the frames in front of the cut.
            EXPECT_GE(lines.size(), kept.framesBefore) << "cut at " << cut << ": frames wholly in front of it";
        }
        // One picture's length word in the middle damaged: only its record is lost.
        EXPECT_EQ(JudgeDamagedLengthWords(k.bytes, records, all,
                                          [&](const std::vector<uint8_t>& copy, std::vector<std::string>& lines) {
                                              return Write(path, copy) && read(path, lines);
                                          }),
                  "");
    }
    EXPECT_EQ(OpenFile(m, tmp.Path() + "B20230220-10150000N1P0.avi").result, RESULT_FAIL) << "no such file";
}
