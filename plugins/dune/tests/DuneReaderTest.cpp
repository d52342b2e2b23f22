// The dune reader and manager on hand-built files: the header and its chain
// of end marks, channel filtering, frame types, seeking and key-frame steps,
// names and folders.
#include <gtest/gtest.h>
#include <cstdio>
#include <unistd.h>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>
#include "DuneBytes.h"
#include "DuneManager.h"
#include "DuneReader.h"
#include "FixtureTestSupport.h"

namespace {

// The plug-ins' logs go to a scratch folder, never the user's.
const TempFolder g_stateFolder;
const bool g_stateSet = setenv("XDG_STATE_HOME", g_stateFolder.Path().c_str(), 1) == 0;

constexpr uint32_t kStart = 1234567890;
constexpr uint64_t kStartUs = uint64_t(kStart) * 1000000;

int OpenFile(CFileDune& reader, const std::string& path, int channel = 0)
{
    return reader.Open(path.c_str(), channel, nullptr, 0, 0);
}

// Reads to the end; each delivered record as "type:time".
std::vector<std::string> ReadAll(CFileDune& reader)
{
    std::vector<std::string> out;
    for (int guard = 0; guard < 10000; ++guard) {
        FrameRecord main{}, aux{};
        if (reader.ReadFrame(&main, &aux) != RESULT_OK)
            break;
        EXPECT_EQ(aux.length, 0u);
        int64_t time = main.time;
        out.push_back(std::to_string(main.type) + ":" + std::to_string(time - int64_t(kStartUs)));
    }
    return out;
}

TEST(DuneReader, HeaderGivesStartDurationAndTimes)
{
    TempFolder tmp;
    DuneBytes file(kStart, kStart + 300, "PLATE-9");
    file.Video(0, true, kStartUs);
    const std::string path = tmp.Path() + "DVSMEDIADATA-a.H264";
    ASSERT_TRUE(file.Write(path));
    CFileDune reader;
    ASSERT_EQ(OpenFile(reader, path, 2), RESULT_OK);
    FileInfo info{};
    reader.GetFileInfo(&info);
    EXPECT_EQ(info.durationMs, 300000);
    int64_t first = info.firstFrameTime, last = info.lastFrameTime;
    EXPECT_EQ(first, 1234567890000000LL);
    EXPECT_EQ(last, 1234568190000000LL);
    EXPECT_EQ(info.frameRate, 25);
    EXPECT_EQ(info.reserved1, 2);
    EXPECT_EQ(info.start.wYear, 2009);
    EXPECT_EQ(info.start.wMonth, 2);
    EXPECT_EQ(info.start.wDay, 13);
    EXPECT_EQ(info.start.wHour, 23);
    EXPECT_EQ(info.start.wMinute, 31);
    EXPECT_EQ(info.start.wSecond, 30);
    EXPECT_EQ(info.start.wMilliseconds, 0);

    TerminalInfo terminal{};
    EXPECT_EQ(reader.GetTerminalInfo(&terminal), RESULT_OK);       // the header gave it
    EXPECT_STREQ(terminal.text3, "PLATE-9");
    IoNames names{};
    EXPECT_EQ(reader.GetIoNames(&names), RESULT_FAIL);
    EXPECT_EQ(names.count, 0);
    AudioFormat format{};
    int frameBytes = 0, codec = 0, parameter = 0;
    reader.GetWaveFormat(&format, &frameBytes, &codec, &parameter);
    EXPECT_EQ(codec, 1);
    EXPECT_EQ(parameter, 1);
    EXPECT_EQ(frameBytes, 1280);
}

TEST(DuneReader, ThirdTextStopsAtItsField)
{
    TempFolder tmp;
    // Twelve characters and no zero: the start and end times follow directly.
    DuneBytes file(kStart, kStart + 10, "ABCDEFGHIJKL");
    const std::string path = tmp.Path() + "DVSMEDIADATA-t.H264";
    ASSERT_TRUE(file.Write(path));
    CFileDune reader;
    ASSERT_EQ(OpenFile(reader, path), RESULT_OK);
    TerminalInfo terminal{};
    reader.GetTerminalInfo(&terminal);
    EXPECT_EQ(std::string(terminal.text3, strnlen(terminal.text3, 20)), "ABCDEFGHIJKL");
}

TEST(DuneReader, OpenRefusesBadHeaders)
{
    TempFolder tmp;
    struct Case {
        const char* name;
        DuneBytes file;
        size_t cut;
        int expected;
    } cases[] = {
        {"sound", DuneBytes(kStart, kStart + 10), SIZE_MAX, RESULT_OK},
        {"wrong mark", DuneBytes(kStart, kStart + 10, "", false), SIZE_MAX, RESULT_FAIL},
        {"no R", DuneBytes(kStart, kStart + 10, "", true, 'X'), SIZE_MAX, RESULT_FAIL},
        {"end equals start, no chain", DuneBytes(kStart, kStart), SIZE_MAX, RESULT_FAIL},
        {"end before start", DuneBytes(kStart, kStart - 5), SIZE_MAX, RESULT_FAIL},
        {"1023 seconds", DuneBytes(kStart, kStart + 1023), SIZE_MAX, RESULT_OK},
        {"1024 seconds", DuneBytes(kStart, kStart + 1024), SIZE_MAX, RESULT_FAIL},
        {"start near the top", DuneBytes(0xFFFFFFF0u, 0xFFFFFFFFu), SIZE_MAX, RESULT_OK},
        {"header cut", DuneBytes(kStart, kStart + 10), 43, RESULT_FAIL},
        {"empty", DuneBytes(kStart, kStart + 10), 0, RESULT_FAIL},
    };
    for (Case& c : cases) {
        const std::string path = tmp.Path() + "DVSMEDIADATA-h.H264";
        ASSERT_TRUE(c.file.Write(path, c.cut));
        CFileDune reader;
        EXPECT_EQ(OpenFile(reader, path), c.expected) << c.name;
    }
    CFileDune reader;
    EXPECT_EQ(OpenFile(reader, tmp.Path() + "missing"), RESULT_FAIL);
    EXPECT_EQ(reader.SeekBegin(), RESULT_FAIL);
    FrameRecord main{}, aux{};
    EXPECT_NE(reader.ReadFrame(&main, &aux), RESULT_OK);
}

TEST(DuneReader, ChainWalkFindsTheEndOfAnUnfinishedRecording)
{
    TempFolder tmp;
    // Chain marks at 44 and further on; the returned duration shows how far the walk got.
    // Variants damage the third mark: 1 a time jump, 2 a next offset not ahead, 3 a wrong own end.
    auto build = [](int variant) {
        DuneBytes f(kStart, kStart);
        const size_t a = f.Chain(kStart, 0);
        f.Video(0, true, kStartUs);
        const size_t b = f.Chain(kStart + 7, 0);
        f.Video(0, false, kStartUs + 40000);
        const size_t c = f.Size();
        f.Chain(variant == 1 ? kStart + 7 + 1025 : kStart + 9,
                uint32_t(variant == 2 ? c + 28 : c + 28 + 5000), variant == 3 ? int64_t(c + 20) : -1);
        f.Link(a, uint32_t(b));
        f.Link(b, uint32_t(c));
        return f;
    };
    struct Case {
        const char* name;
        int variant;
        size_t cutFromEnd;
        int expectedDurationMs;     // -1: open fails
    } cases[] = {
        {"whole chain", 0, 0, 9000},
        {"last mark cut to 27 bytes", 0, 1, 7000},
        {"last mark cut to 24 bytes", 0, 4, 7000},
        {"time jump beyond 1024 s", 1, 0, 7000},
        {"next offset not ahead", 2, 0, 7000},
        {"own end wrong", 3, 0, 7000},
    };
    for (const Case& c : cases) {
        DuneBytes f = build(c.variant);
        const std::string path = tmp.Path() + "DVSMEDIADATA-c.H264";
        ASSERT_TRUE(f.Write(path, f.Size() - c.cutFromEnd));
        CFileDune reader;
        int result = OpenFile(reader, path);
        if (c.expectedDurationMs < 0) {
            EXPECT_EQ(result, RESULT_FAIL) << c.name;
            continue;
        }
        ASSERT_EQ(result, RESULT_OK) << c.name;
        FileInfo info{};
        reader.GetFileInfo(&info);
        EXPECT_EQ(info.durationMs, c.expectedDurationMs) << c.name;
        // Reading starts at the first record whatever the walk did.
        std::vector<std::string> frames = ReadAll(reader);
        ASSERT_FALSE(frames.empty()) << c.name;
        EXPECT_EQ(frames.front(), "0:0") << c.name;
    }
}

TEST(DuneReader, DeliversOnlyItsChannelWithDefinedTypes)
{
    TempFolder tmp;
    DuneBytes f(kStart, kStart + 10);
    f.Chain(kStart, 0xFFFFFF);
    f.Video(0, true, kStartUs).Video(2, true, kStartUs + 1).Audio(2, kStartUs + 2).Audio(1, kStartUs + 3);
    f.Raw(std::vector<uint8_t>(16, 0xEE));                      // damage: stepped over by 16
    f.Record(0x12, 5, 30, kStartUs + 4, 30);                     // unknown kind
    f.Record(0x12, 0, -7, kStartUs + 5, 0);                      // negative length: not a header
    f.Record(0x12, 0, 512000, kStartUs + 6, 0);                  // too long: not a header
    f.Video(2, false, kStartUs + 7).Video(3, false, kStartUs + 8);
    f.Record(0x12, 0, 100, kStartUs + 9, 10);                    // payload cut by the end of the file
    const std::string path = tmp.Path() + "DVSMEDIADATA-x.H264";
    ASSERT_TRUE(f.Write(path));
    CFileDune reader;
    ASSERT_EQ(OpenFile(reader, path, 2), RESULT_OK);
    ASSERT_EQ(reader.SeekBegin(), RESULT_OK);
    EXPECT_EQ(ReadAll(reader), (std::vector<std::string>{"0:1", "2:2", "1:4", "1:7"}));

    CFileDune other;
    ASSERT_EQ(OpenFile(other, path, 7), RESULT_OK);             // no such channel: nothing delivered
    EXPECT_TRUE(ReadAll(other).empty());
}

TEST(DuneReader, SeekLandsOnTheLastKeyFrameOfTheChannelAtOrBeforeTheTime)
{
    TempFolder tmp;
    DuneBytes f(kStart, kStart + 10);
    for (int i = 0; i < 30; ++i) {
        f.Video(1, i % 10 == 0, kStartUs + uint64_t(i) * 40000);  // channel 1 keys at 0, 400, 800 ms
        if (i >= 3)
            f.Video(0, true, kStartUs + uint64_t(i) * 40000 + 1); // channel 0: every frame a key, from 120 ms on
        f.Audio(1, kStartUs + uint64_t(i) * 40000);
    }
    const std::string path = tmp.Path() + "DVSMEDIADATA-s.H264";
    ASSERT_TRUE(f.Write(path));
    CFileDune reader;
    ASSERT_EQ(OpenFile(reader, path, 1), RESULT_OK);
    struct Case {
        int64_t targetMs;
        int result;
        const char* next;   // what ReadFrame gives after the seek
    } cases[] = {
        {0, RESULT_OK, "0:0"},
        {10, RESULT_OK, "0:0"},           // between key frames: the one before
        {400, RESULT_OK, "0:400000"},     // on one: that one
        {400, RESULT_OK, "0:400000"},     // the key frame just delivered comes again
        {799, RESULT_OK, "0:400000"},
        {900, RESULT_OK, "0:800000"},     // past the last key frame: that key frame
        {500, RESULT_OK, "0:400000"},     // backwards
        {100, RESULT_OK, "0:0"},
        {1161, RESULT_FAIL, ""},          // past the last picture
        {500, RESULT_OK, "0:400000"},     // from the end: the key frames passed on the way are found again
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reader.SeekIFrame(int64_t(kStartUs) + c.targetMs * 1000, 0), c.result) << c.targetMs;
        if (c.result != RESULT_OK) {
            FrameRecord main{}, aux{};
            EXPECT_NE(reader.ReadFrame(&main, &aux), RESULT_OK) << "the stream stays at its end";
            continue;
        }
        FrameRecord main{}, aux{};
        ASSERT_EQ(reader.ReadFrame(&main, &aux), RESULT_OK);
        int64_t time = main.time;
        EXPECT_EQ(std::to_string(main.type) + ":" + std::to_string(time - int64_t(kStartUs)), c.next)
            << c.targetMs;
    }
    // A channel whose pictures begin after the recording's start: a seek
    // before its first key frame lands on that one.
    CFileDune late;
    ASSERT_EQ(OpenFile(late, path, 0), RESULT_OK);
    ASSERT_EQ(late.SeekIFrame(int64_t(kStartUs) + 50000, 0), RESULT_OK);
    FrameRecord main{}, aux{};
    ASSERT_EQ(late.ReadFrame(&main, &aux), RESULT_OK);
    EXPECT_EQ(main.time - int64_t(kStartUs), 120001);
    EXPECT_EQ(main.type, FRAME_VIDEO_KEY);
}

TEST(DuneReader, KeyFrameStepLooksAtMost25Records)
{
    TempFolder tmp;
    DuneBytes f(kStart, kStart + 10);
    f.Video(0, true, kStartUs);
    for (int i = 1; i <= 24; ++i)
        f.Video(0, false, kStartUs + uint64_t(i) * 40000);
    f.Video(0, true, kStartUs + 25 * 40000);                      // the 25th record after the first key
    for (int i = 26; i <= 51; ++i)
        f.Video(0, false, kStartUs + uint64_t(i) * 40000);
    f.Video(0, true, kStartUs + 52 * 40000);                      // 27 records after: too far
    const std::string path = tmp.Path() + "DVSMEDIADATA-k.H264";
    ASSERT_TRUE(f.Write(path));
    CFileDune reader;
    ASSERT_EQ(OpenFile(reader, path), RESULT_OK);
    FrameRecord main{}, aux{};
    ASSERT_EQ(reader.BackwardIFrame(&main, &aux), RESULT_OK);
    int64_t t = main.time;
    EXPECT_EQ(t, int64_t(kStartUs));
    ASSERT_EQ(reader.ForwardIFrame(&main, &aux), RESULT_OK);     // steps forwards too
    t = main.time;
    EXPECT_EQ(t, int64_t(kStartUs) + 25 * 40000);
    EXPECT_EQ(main.type, FRAME_VIDEO_KEY);
    EXPECT_EQ(reader.BackwardIFrame(&main, &aux), RESULT_FAIL);
}

TEST(DuneManager, NamesChannelsAndTimes)
{
    CDuneManager m;
    const std::string good =
        "/card/2023-01-15/DVSMEDIADATA0000000000000000" "2023-01-15 10:15:00-2023-01-15 10:15:04-00.H264";
    EXPECT_NE(m.CheckFileName(good.c_str()), nullptr);
    EXPECT_EQ(m.CheckFileName("/card/dvsmediadata0000.H264"), nullptr);   // the case counts
    EXPECT_EQ(m.CheckFileName("DVSMEDIADATA0000.H264"), nullptr);         // no folder: not a path
    EXPECT_NE(m.CheckFileName("c:\\card\\DVSMEDIADATA0000.H264"), nullptr);
    std::vector<int> channels;
    EXPECT_EQ(m.GetChannels("anything", channels), 1);
    EXPECT_EQ(channels, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(m.IsSpecialName(good.c_str()), 0);
    int rate = 99;
    EXPECT_EQ(m.GetFrameRateFromName(good.c_str(), &rate), 0);
    EXPECT_EQ(rate, 99);

    SYSTEMTIME t{};
    ASSERT_EQ(m.GetTimeFromName(good.c_str(), &t), 1);
    EXPECT_EQ(t.wYear, 2023);
    EXPECT_EQ(t.wDay, 15);
    EXPECT_EQ(t.wHour, 10);
    EXPECT_EQ(t.wMinute, 15);
    EXPECT_EQ(t.wSecond, 0);
    ASSERT_EQ(m.GetEndTimeFromName(good.c_str(), &t), 1);
    EXPECT_EQ(t.wSecond, 4);
    // Names too short to hold the times give none (the header's times count).
    const char* shortNames[] = {"/c/DVSMEDIADATA", "/c/DVSMEDIADATA0000000000000000",
                                "/c/DVSMEDIADATA00000000000000002023-01-15 10:15:0"};
    for (const char* name : shortNames) {
        SYSTEMTIME none{};
        EXPECT_EQ(m.GetTimeFromName(name, &none), 0) << name;
        EXPECT_EQ(m.GetEndTimeFromName(name, &none), 0) << name;
    }
    const std::string noEnd = good.substr(0, good.rfind('/') + 1 + 48);   // ends before the end time
    EXPECT_EQ(m.GetTimeFromName(noEnd.c_str(), &t), 1);
    EXPECT_EQ(m.GetEndTimeFromName(noEnd.c_str(), &t), 0);

    // A damaged start time reads as sscanf's "%d-%d-%d %d:%d:%d" reads it:
    // the fields up to the first that does not read, the rest 0.
    const char* damagedTimes[] = {"2023-01-15 10:15:00", "2023-01-15x10:15:00", "2023-01-1510:15:00 ",
                                  "2023 01-15 10:15:00", "2023-+1-15 10:15:00", "2023--1-15 10:15:-0",
                                  "  23-1-5\t\t7:8:9   ", "9999999999999999999", "-99999999999999999:",
                                  "2023-01-15 10:15:0x", "abcd-01-15 10:15:00", "2023-01-15  10:15:00"};
    for (const char* time : damagedTimes) {
        const std::string name = "/c/DVSMEDIADATA0000000000000000" + std::string(time) + "-";
        int v[6] = {};
        std::sscanf(time, "%d-%d-%d %d:%d:%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
        SYSTEMTIME read{};
        ASSERT_EQ(m.GetTimeFromName(name.c_str(), &read), 1) << time;
        EXPECT_EQ(read.wYear, uint16_t(v[0])) << time;
        EXPECT_EQ(read.wMonth, uint16_t(v[1])) << time;
        EXPECT_EQ(read.wDay, uint16_t(v[2])) << time;
        EXPECT_EQ(read.wHour, uint16_t(v[3])) << time;
        EXPECT_EQ(read.wMinute, uint16_t(v[4])) << time;
        EXPECT_EQ(read.wSecond, uint16_t(v[5])) << time;
    }

    std::string built;
    CDuneManager::BuildFileName("/card/", 1234567890, 1234568190, 2, built);
    EXPECT_EQ(built.substr(0, 34), "/card/DVSMEDIADATA0000000000000000");
    // Start at 28, end at 48 and the channel at 68 of the name.
    const std::string builtName = built.substr(6);
    EXPECT_EQ(builtName.substr(68), "02.H264");
    EXPECT_EQ(builtName[47], '-');
    EXPECT_EQ(builtName[67], '-');
    EXPECT_NE(m.CheckFileName(built.c_str()), nullptr);
}

TEST(DuneManager, MediaDataFolderNames)
{
    struct Case {
        const char* name;
        bool media;
    } cases[] = {{"MEDIADATA", true}, {"MEDIA", true}, {"M", true}, {"MEDIADATA2", false},
                 {"mediadata", false}, {"DATA", false}, {"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(CDuneManager::IsMediaDataFolder(c.name), c.media) << c.name;
}

TEST(DuneManager, FolderCheckAndSearchTakeMediaFoldersButNoLinks)
{
    TempFolder tmp;
    const std::string root = tmp.Path();
    DuneBytes f(kStart, kStart + 10, "DEV-42");
    f.Video(0, true, kStartUs);
    const std::string name = "DVSMEDIADATA0000000000000000" "2009-02-13 23:31:30-2009-02-13 23:31:40-00.H264";
    ASSERT_TRUE(CreateFolderTree(root + "2009-02-13/MEDIA/"));
    ASSERT_TRUE(CreateFolderTree(root + "elsewhere/MEDIADATA/"));
    ASSERT_TRUE(f.Write(root + "2009-02-13/MEDIA/" + name));
    ASSERT_TRUE(f.Write(root + "elsewhere/MEDIADATA/" + name));
    CDuneManager m;
    TerminalInfo terminal{};
    IoNames names{};
    EXPECT_EQ(m.CheckFolder((root + "2009-02-13/").c_str(), nullptr, 0, 0, &terminal, &names, 1), RESULT_OK);
    EXPECT_STREQ(terminal.text3, "DEV-42");
    // A card's top folder: its date-named folders are entered.
    terminal = TerminalInfo{};
    EXPECT_EQ(m.CheckFolder(root.c_str(), nullptr, 0, 0, &terminal, &names, 1), RESULT_OK);
    EXPECT_STREQ(terminal.text3, "DEV-42");

    // A link named like a media folder is never followed.
    ASSERT_TRUE(CreateFolderTree(root + "linked/"));
    ASSERT_EQ(symlink((root + "elsewhere/MEDIADATA").c_str(), (root + "linked/MEDIADATA").c_str()), 0);
    EXPECT_EQ(m.CheckFolder((root + "linked/").c_str(), nullptr, 0, 0, &terminal, &names, 1), RESULT_FAIL);
    int groups = 0;
    auto count = [](const FileGroupRecord*, void* user) { ++*static_cast<int*>(user); };
    m.SearchFile((root + "linked/").c_str(), &groups, count);
    EXPECT_EQ(groups, 0);
    m.SearchFile((root + "elsewhere/").c_str(), &groups, count);
    EXPECT_EQ(groups, 1);
    // The search finds the sub-folder without regard to case, as the recorder's system did.
    ASSERT_EQ(rename((root + "elsewhere/MEDIADATA").c_str(), (root + "elsewhere/mediadata").c_str()), 0);
    groups = 0;
    m.SearchFile((root + "elsewhere/").c_str(), &groups, count);
    EXPECT_EQ(groups, 1);
}

}  // namespace
