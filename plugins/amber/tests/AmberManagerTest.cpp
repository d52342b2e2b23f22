// fendra_amber's name rules and its grouping by name prefix, on small real
// recordings (grouping opens every file it reports).
#include <gtest/gtest.h>
#include <fstream>
#include "AmberAsfReader.h"
#include "AmberAviReader.h"
#include "AmberManager.h"
#include "AmberWriters.h"
#include "FixtureClip.h"
#include "FixtureTestSupport.h"

namespace {

// Checks what is read from a recording's name, which reader Open picks, and how files are gathered
// into groups. The name test needs no files, as it works on the path text alone; the others write
// small AVI recordings made of the first pictures of the built-in clip. GroupNames writes the
// files a case names, hands the list to CAmberManager and returns the groups Collect received,
// with paths cut to file names so that the wanted values need not contain the temporary folder.
bool WriteAvi(const std::string& path, int frames = 2)
{
    std::vector<AmberAviChunk> chunks;
    for (int i = 0; i < frames; ++i)
        chunks.push_back({0, FixtureClip::Builtin().Frames()[size_t(i)].key,
                          FixtureClip::Builtin().Frames()[size_t(i)].bytes});
    const std::vector<uint8_t> bytes = BuildAmberAvi(chunks, 1);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

struct Group {
    int count;
    std::vector<int> channels;
    std::vector<std::string> names;
    int special;
};

// Copies the slots in use, 0 to count - 1, and keeps the names as strings of its own, so the
// result outlives the record and the list of paths.
void Collect(const FileGroupRecord* r, void* user)
{
    Group g{r->count, {}, {}, r->special};
    for (int i = 0; i < r->count; ++i) {
        g.channels.push_back(r->channels[i]);
        g.names.push_back(FindFileNameOfPath(r->paths[i]));
    }
    static_cast<std::vector<Group>*>(user)->push_back(g);
}

std::vector<Group> GroupNames(const std::string& folder, const std::vector<std::string>& names)
{
    std::vector<std::string> paths;
    for (const std::string& n : names) {
        paths.push_back(folder + n);
        EXPECT_TRUE(WriteAvi(paths.back()));
    }
    // Filled only once paths is complete: a push_back that moves the strings could leave earlier
    // pointers dangling.
    std::vector<const char*> list;
    for (const std::string& p : paths)
        list.push_back(p.c_str());
    std::vector<Group> groups;
    CAmberManager manager;
    EXPECT_EQ(manager.GroupFileList(list.data(), int(list.size()), &groups, &Collect), 0);
    return groups;
}

}  // namespace

TEST(AmberName, PositionsGiveChannelTimeRateAndMark)
{
    CAmberManager m;
    struct Case { const char* path; bool accepted; int channel; int rate; int special; };
    // An accepted name has 26 characters with '-' at index 9. Index 18 holds the mark (X is
    // special, N is not). Index 19 is the channel, counted from '1' in character code: '3' is 2
    // and 'A' is 16. Index 20 is the rate, where letters go on after 9: 'F' is 15 and 'P' is 25.
    const Case cases[] = {
        {"/c/A20230220-10150000N1P0.avi", true, 0, 25, 0},
        {"/c/A20230220-10150000N39F.264", true, 2, 9, 0},
        {"/c/A20230220-10150000XAF0.AVI", true, 16, 15, 1},
        {"C:\\c\\A20230220-10150000N1P0.264", true, 0, 25, 0},
        {"/c/A20230220-10150000N1P0.mp4", false, 0, 0, 0},
        {"/c/A20230220-1015000N1P0.avi", false, 0, 0, 0},       // 25 characters
        {"/c/A20230220-101500000N1P0.avi", false, 0, 0, 0},     // 27 characters
        {"/c/A202302201-0150000N1P0.avi", false, 0, 0, 0},      // '-' elsewhere
        {"A20230220-10150000N1P0.avi", false, 0, 0, 0},         // no folder
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m.CheckFileName(c.path) != nullptr, c.accepted) << c.path;
        std::vector<int> channels;
        int rate = -1;
        EXPECT_EQ(m.GetChannels(c.path, channels), c.accepted ? 1 : 0) << c.path;
        EXPECT_EQ(m.GetFrameRateFromName(c.path, &rate), c.accepted ? 1 : 0) << c.path;
        EXPECT_EQ(m.IsSpecialName(c.path), c.special) << c.path;
        if (c.accepted) {
            EXPECT_EQ(channels, std::vector<int>{c.channel}) << c.path;
            EXPECT_EQ(rate, c.rate) << c.path;
        }
    }
    SYSTEMTIME t{};
    // Days of the week run from 0 to 6, so finding the 7 again below shows that the field is left
    // alone.
    t.wDayOfWeek = 7;
    ASSERT_EQ(m.GetTimeFromName("/c/A20230220-10153900N1P0.avi", &t), 1);
    EXPECT_EQ((std::vector<int>{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wDayOfWeek}),
              (std::vector<int>{2023, 2, 20, 10, 15, 39, 7}));
    // A field that does not read as a number takes the one read before it.
    ASSERT_EQ(m.GetTimeFromName("/c/Axxxx02xx-1015xx00N1P0.avi", &t), 1);
    // Year xxxx has no number before it and gives 0, not the 2023 left by the call above. Day xx
    // takes month 02, and second xx takes minute 15.
    EXPECT_EQ((std::vector<int>{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond}),
              (std::vector<int>{0, 2, 2, 10, 15, 15}));
}

TEST(AmberManager, OpenChoosesTheReaderByExtension)
{
    TempFolder tmp;
    CAmberManager m;
    const std::string avi = tmp.Path() + "A20230220-10150000N1P0.AVI";
    ASSERT_TRUE(WriteAvi(avi));
    int result = -1;
    std::unique_ptr<CRecordingReader> reader(m.Open(avi.c_str(), 0, nullptr, 0, 0, &result));
    EXPECT_EQ(result, RESULT_OK);
    EXPECT_NE(dynamic_cast<CFileAvi*>(reader.get()), nullptr);
    // The caller owns the reader Open returns; reset frees the one before.
    reader.reset(m.Open((tmp.Path() + "A20230220-10150000N1P0.264").c_str(), 0, nullptr, 0, 0, &result));
    EXPECT_EQ(reader, nullptr) << "no such file";
    EXPECT_EQ(result, RESULT_FAIL);
    reader.reset(m.Open((tmp.Path() + "x.mp4").c_str(), 0, nullptr, 0, 0, &result));
    EXPECT_EQ(reader, nullptr);
    EXPECT_EQ(result, RESULT_FAIL);
}

TEST(AmberGrouping, FilesOfOneSecondGroupByPrefix)
{
    TempFolder tmp;
    struct Case { const char* what; std::vector<std::string> names; std::vector<Group> groups; };
    // A file alone in its group is expected in channel 0 whatever its name gives: S4P0 would be 3
    // by name. In the last case N2P0 is listed first, but slots follow the channel, so S1P0 takes
    // the first one and its mark makes the group special.
    const Case cases[] = {
        {"four channels of one second, listed out of order",
         {"A20230220-10150000N3P0.avi", "A20230220-10150000N1P0.avi", "A20230220-10150000N4P0.avi",
          "A20230220-10150000N2P0.avi"},
         {{4, {0, 1, 2, 3},
           {"A20230220-10150000N1P0.avi", "A20230220-10150000N2P0.avi", "A20230220-10150000N3P0.avi",
            "A20230220-10150000N4P0.avi"}, 0}}},
        // A fifth file of a channel already placed is listed in a further group, not lost.
        {"a fifth file of channel 2",
         {"A20230220-10150000N1P0.avi", "A20230220-10150000N2P0.avi", "A20230220-10150000N3P0.avi",
          "A20230220-10150000N4P0.avi", "A20230220-10150000S2P0.avi"},
         {{4, {0, 1, 2, 3},
           {"A20230220-10150000N1P0.avi", "A20230220-10150000N2P0.avi", "A20230220-10150000N3P0.avi",
            "A20230220-10150000N4P0.avi"}, 0},
          {1, {0}, {"A20230220-10150000S2P0.avi"}, 1}}},
        {"a single file of channel 3", {"A20230220-10150000S4P0.avi"}, {{1, {0}, {"A20230220-10150000S4P0.avi"}, 1}}},
        {"different first characters",
         {"A20230220-10150000N1P0.avi", "B20230220-10150000N2P0.avi"},
         {{1, {0}, {"A20230220-10150000N1P0.avi"}, 0}, {1, {0}, {"B20230220-10150000N2P0.avi"}, 0}}},
        {"a special mark inside a group: the first slot decides",
         {"A20230220-10150000N2P0.avi", "A20230220-10150000S1P0.avi"},
         {{2, {0, 1}, {"A20230220-10150000S1P0.avi", "A20230220-10150000N2P0.avi"}, 1}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string folder = tmp.Path() + std::to_string(n++) + "/";
        ASSERT_TRUE(CreateFolderTree(folder));
        const std::vector<Group> got = GroupNames(folder, c.names);
        // Has to stop the test on a mismatch, as the loop below indexes both lists by the size of
        // got.
        ASSERT_EQ(got.size(), c.groups.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].count, c.groups[i].count) << c.what;
            EXPECT_EQ(got[i].channels, c.groups[i].channels) << c.what;
            EXPECT_EQ(got[i].names, c.groups[i].names) << c.what;
            EXPECT_EQ(got[i].special, c.groups[i].special) << c.what;
        }
    }
    CAmberManager m;
    // A null list or a count of 0 returns 1. No group may be reported here, as Collect would write
    // through the null user pointer.
    EXPECT_EQ(m.GroupFileList(nullptr, 3, nullptr, &Collect), 1);
    const char* none[] = {"x"};
    EXPECT_EQ(m.GroupFileList(none, 0, nullptr, &Collect), 1);
}
