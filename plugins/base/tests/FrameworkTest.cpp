// The plug-in framework with a made-up family: day folders, the folder check,
// the grouping of channel files, the watermark test and the reader defaults.
// Names: fake-YYYYMMDD-hhmmss-C-D.fak (channel C, duration D seconds); a 'S'
// in place of the 'e' marks a special recording.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>
#include "ChildWithin.h"
#include "FixtureTestSupport.h"
#include "FormatManager.h"
#include "PluginExports.h"
#include "PluginFamily.h"
#include "RecordingReader.h"
#include "ReferenceGrouping.h"

namespace {

// Drives the base class's folder walk, grouping and export layer with files whose properties lie
// in their names. The fake manager and reader take time, channel and duration from fixed name
// positions, so they depend on the 28-character form that CheckFileName tests. The reader reports
// the channel digit as its IO count, which lets a test see which member represented a group. Most
// search tests create files in a temporary folder, run the manager and compare the groups copied
// by CollectGroup with expected lists.
int Digits(const char* p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i)
        v = v * 10 + (p[i] - '0');
    return v;
}

class FakeReader : public CRecordingReader {
public:
    int Open(const char* path, int, const PasswordEntry*, int, int) override
    {
        std::ifstream in(path);
        // A file that cannot be opened fails the stream test. An empty file still passes, because
        // peek then returns end-of-file and not 'B'.
        if (!in || in.peek() == 'B')            // 'B': a damaged file
            return RESULT_FAIL;
        // The path must contain a '/', since the result of strrchr is used without a null test;
        // the tests pass full paths.
        const char* name = std::strrchr(path, '/') + 1;
        // Position 23 is the duration digit: "fake-20230101-100000-1-7.fak" gives 7000 ms. A digit
        // 0 gives a recording without length, which a group passes over when it picks its
        // representative.
        fileInfo_.durationMs = (name[23] - '0') * 1000;
        ioNames_.count = name[21] - '0';        // tells which file represented a group
        // Nineteen characters stop one short of the full time, so "fake-20230102-100000-1-5.fak"
        // is reported as "fake-20230102-10000". The tests expect this shortened text.
        std::snprintf(terminalInfo_.text1, sizeof(terminalInfo_.text1), "%.19s", name);
        terminalInfoPresent_ = 1;
        return RESULT_OK;
    }
    int Close() override { return RESULT_OK; }
    int SeekBegin() override { return RESULT_OK; }
    int ReadFrame(FrameRecord*, FrameRecord*) override { return RESULT_FAIL; }
    int SeekIFrame(int64_t, int) override { return RESULT_OK; }
    int BackwardIFrame(FrameRecord*, FrameRecord*) override { return RESULT_FAIL; }
    int ForwardIFrame(FrameRecord*, FrameRecord*) override { return RESULT_FAIL; }
};

class FakeManager : public CFormatManager {
public:
    CRecordingReader* Open(const char* path, int channel, const PasswordEntry* list, int count,
                           int requirePassword, int* result) override
    {
        *result = RESULT_FAIL;
        auto* reader = new FakeReader;
        *result = reader->Open(path, channel, list, count, requirePassword);
        if (*result == RESULT_OK)
            return reader;
        // Ownership passes to the caller on success alone. A reader that failed is deleted here,
        // and the caller learns of the failure from *result and the null pointer.
        delete reader;
        return nullptr;
    }
    const char* CheckFileName(const char* path) override
    {
        const char* name = FindFileNameOfPath(path);
        // The fixed length is tested first, so that name + 24 and the positions read elsewhere lie
        // within the string. The fourth letter is left open: 'S' marks a special recording, and
        // other letters give distinct files with the same time and channel. The digits themselves
        // are not tested.
        if (!name || std::strlen(name) != 28 || std::strncmp(name, "fak", 3) != 0 ||
            std::strcmp(name + 24, ".fak") != 0)
            return nullptr;
        return name;
    }
    // Appends to the list without clearing it and returns how many channels were added, 0 for a
    // foreign name.
    int GetChannels(const char* path, std::vector<int>& channels) override
    {
        const char* name = CheckFileName(path);
        if (!name)
            return 0;
        channels.push_back(name[21] - '0');
        return 1;
    }
    int IsSpecialName(const char* path) override
    {
        const char* name = CheckFileName(path);
        return name && name[3] == 'S';
    }
    // Leaves *out untouched when the name is refused. The two zeros in the initializer are the day
    // of the week and the milliseconds, which the name does not hold.
    int GetTimeFromName(const char* path, SYSTEMTIME* out) override
    {
        const char* name = CheckFileName(path);
        if (!name)
            return 0;
        *out = SYSTEMTIME{uint16_t(Digits(name + 5, 4)), uint16_t(Digits(name + 9, 2)), 0,
                          uint16_t(Digits(name + 11, 2)), uint16_t(Digits(name + 14, 2)),
                          uint16_t(Digits(name + 16, 2)), uint16_t(Digits(name + 18, 2)), 0};
        return 1;
    }
    int GetFrameRateFromName(const char*, int* rate) override
    {
        *rate = 25;
        return 1;
    }
    int SearchFile(const char* dayFolder, void* user, FileCallBack callback) override
    {
        return CFormatManager::SearchFile(dayFolder, "*.fak", user, callback);
    }
};

CFormatManager* CreateFakeManager()
{
    return new FakeManager;
}

// The content "x" matters because FakeReader refuses a file that begins with 'B'. An existing file
// is overwritten, which makes a damaged one sound again.
void Touch(const std::string& path)
{
    std::ofstream(path) << "x";
}

// Holds copies of what a search callback reported, so that a test can examine the groups after the
// search has returned.
struct Group {
    std::vector<std::string> names;
    std::vector<int> channels;
    int durationMs;
    int special;
    int ioCount;
    SYSTEMTIME start;
};

void CollectGroup(const FileGroupRecord* r, void* user)
{
    Group g{};
    for (int i = 0; i < r->count; ++i) {
        // Names are kept without their folder, since the temporary folder's path is not part of
        // the expected lists.
        g.names.push_back(std::strrchr(r->paths[i], '/') + 1);
        g.channels.push_back(r->channels[i]);
    }
    // Also holds the search to a rule for its record: slots from count upwards have an empty path,
    // so no path from another group may linger there.
    for (int i = r->count; i < MAX_GROUP_CHANNELS; ++i)
        EXPECT_EQ(r->paths[i][0], '\0') << "slot " << i << " beyond the count";
    g.durationMs = r->durationMs;
    g.special = r->special;
    g.ioCount = r->ioNames.count;
    g.start = r->start;
    // The user pointer must be the vector that Search passed in, as the cast cannot check it.
    static_cast<std::vector<Group>*>(user)->push_back(g);
}

std::vector<Group> Search(const std::string& folder)
{
    std::vector<Group> groups;
    FakeManager manager;
    manager.SearchFile(folder.c_str(), &groups, CollectGroup);
    return groups;
}

}  // namespace

// The export-layer tests reach FakeManager through this family, which is why AVFILE_CheckFileName
// accepts names of the made-up form there.
const PluginFamily& ThisPluginFamily()
{
    static const PluginFamily family{"fendra_fake", &CreateFakeManager, true};
    return family;
}

TEST(DayFolderName, AcceptsOnlyFourTwoTwoDigitDatesInRange)
{
    struct Case { const char* name; bool accepted; int year, month, day; };
    // Month and day are checked against fixed ranges, not against each other, so 31 February is
    // accepted. Text after the tenth character is ignored, while a missing digit shifts the dashes
    // and is refused. The years 1970 and 2050 are the accepted ends, with 1969 and 2051 just
    // outside.
    const Case cases[] = {
        {"2012-05-07", true, 2012, 5, 7},   {"2012-05-07-A", true, 2012, 5, 7},
        {"2012-05-07x", true, 2012, 5, 7},  {"1970-01-01", true, 1970, 1, 1},
        {"2050-12-31", true, 2050, 12, 31}, {"2012-02-31", true, 2012, 2, 31},
        {"2012-5-07", false, 0, 0, 0},      {"12-05-07", false, 0, 0, 0},
        {"2012-05-7", false, 0, 0, 0},      {"2051-01-01", false, 0, 0, 0},
        {"1969-12-31", false, 0, 0, 0},     {"2012-13-01", false, 0, 0, 0},
        {"2012-00-01", false, 0, 0, 0},     {"2012-01-32", false, 0, 0, 0},
        {"2012-01", false, 0, 0, 0},        {"2012--01-01", false, 0, 0, 0},
        {"20a2-01-01", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Starts from zeros so that a refused name which still wrote part of a date shows up in
        // the check below.
        DayRecord r{};
        EXPECT_EQ(CFormatManager::ParseDayFolderName(c.name, &r), c.accepted) << c.name;
        if (c.accepted)
            EXPECT_TRUE(r.year == c.year && r.month == c.month && r.day == c.day) << c.name;
        else
            EXPECT_TRUE(r.year == 0 && r.month == 0 && r.day == 0) << c.name << " wrote the record";
    }
}

TEST(SearchDay, ListsDayFoldersByNameAndNeverFollowsLinks)
{
    TempFolder tmp;
    for (const char* d : {"2023-01-16", "2023-01-15", "not-a-day", "2023-1-15"})
        CreateFolderTree(tmp.Path() + d + "/");
    Touch(tmp.Path() + "2023-01-17");                              // a file, not a folder
    ASSERT_EQ(symlink("..", (tmp.Path() + "2023-01-18").c_str()), 0);   // back up the tree
    // This link inside a real day folder leads back to the top, so a walk that followed links
    // would go round in a loop.
    ASSERT_EQ(symlink(tmp.Path().c_str(), (tmp.Path() + "2023-01-15/2023-01-19").c_str()), 0);
    std::vector<std::string> days;
    FakeManager manager;
    // The callback is a plain function pointer, so the lambda can capture nothing and receives the
    // vector through user.
    manager.SearchDay(tmp.Path().c_str(), &days, [](const DayRecord* r, void* user) {
        static_cast<std::vector<std::string>*>(user)->push_back(r->path);
    });
    // The folder for the 16th was created first, so this order shows that the list is sorted by
    // name and not by creation.
    EXPECT_EQ(days, (std::vector<std::string>{tmp.Path() + "2023-01-15/", tmp.Path() + "2023-01-16/"}));
    // The check walks the day folders too and must end despite the loop.
    TerminalInfo terminal{};
    IoNames io{};
    // Fails because neither day folder holds a recording; the point is that the call returns at
    // all.
    EXPECT_EQ(manager.CheckFolder(tmp.Path().c_str(), nullptr, 0, 0, &terminal, &io, 1), RESULT_FAIL);
    EXPECT_EQ(manager.CheckFolder((tmp.Path() + "missing/").c_str(), nullptr, 0, 0, &terminal, &io, 1),
              RESULT_FAIL);
}

TEST(CheckFolder, TheFirstDayFolderWithTheFormatDecides)
{
    TempFolder tmp;
    CreateFolderTree(tmp.Path() + "2023-01-01/");
    CreateFolderTree(tmp.Path() + "2023-01-02/");
    // A day folder without a recording-named file does not settle the answer, so the check must go
    // on to the 2nd.
    Touch(tmp.Path() + "2023-01-01/other.txt");
    Touch(tmp.Path() + "2023-01-02/fake-20230102-100000-1-5.fak");
    FakeManager manager;
    TerminalInfo terminal{};
    IoNames io{};
    ASSERT_EQ(manager.CheckFolder(tmp.Path().c_str(), nullptr, 0, 0, &terminal, &io, 1), RESULT_OK);
    EXPECT_STREQ(terminal.text1, "fake-20230102-10000");
    EXPECT_EQ(io.count, 1);
}

TEST(SearchFile, GroupsChannelFilesByStartTime)
{
    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::vector<std::vector<std::string>> groups;      // member names per group, slot order
    };
    // Names starting "fakf" serve as second files with the same channel and time. In the first
    // case 10:00:02 joins 10:00:00, but 10:00:04 is too far from the group's start, though it is
    // two seconds from the member before. In the last case channel 1 starts a second later yet
    // comes first, because slots are ordered by channel.
    const Case cases[] = {
        {"pass 2 takes 2 seconds, not 4",
         {"fake-20230101-100000-0-5.fak", "fake-20230101-100002-1-5.fak", "fake-20230101-100004-2-5.fak"},
         {{"fake-20230101-100000-0-5.fak", "fake-20230101-100002-1-5.fak"}, {"fake-20230101-100004-2-5.fak"}}},
        {"one channel twice at one time: two groups",
         {"fake-20230101-100000-0-5.fak", "fakf-20230101-100000-0-5.fak"},
         {{"fake-20230101-100000-0-5.fak"}, {"fakf-20230101-100000-0-5.fak"}}},
        {"pass 1 compares the clock only",
         {"fake-20230101-235959-0-5.fak", "fake-20230102-235959-1-5.fak"},
         {{"fake-20230101-235959-0-5.fak", "fake-20230102-235959-1-5.fak"}}},
        {"six channels: four, then two",
         {"fake-20230101-100000-0-5.fak", "fake-20230101-100000-1-5.fak", "fake-20230101-100000-2-5.fak",
          "fake-20230101-100000-3-5.fak", "fake-20230101-100000-4-5.fak", "fake-20230101-100000-5-5.fak"},
         {{"fake-20230101-100000-0-5.fak", "fake-20230101-100000-1-5.fak", "fake-20230101-100000-2-5.fak",
           "fake-20230101-100000-3-5.fak"},
          {"fake-20230101-100000-4-5.fak", "fake-20230101-100000-5-5.fak"}}},
        {"slots follow the channel numbers",
         {"fake-20230101-100000-3-5.fak", "fake-20230101-100001-1-5.fak"},
         {{"fake-20230101-100001-1-5.fak", "fake-20230101-100000-3-5.fak"}}},
    };
    for (const Case& c : cases) {
        TempFolder tmp;
        for (const std::string& f : c.files)
            Touch(tmp.Path() + f);
        std::vector<Group> groups = Search(tmp.Path());
        // Must stop the test on a mismatch, because the loop below indexes c.groups by the number
        // of groups found.
        ASSERT_EQ(groups.size(), c.groups.size()) << c.what;
        for (size_t i = 0; i < groups.size(); ++i)
            EXPECT_EQ(groups[i].names, c.groups[i]) << c.what << ", group " << i;
    }
}

TEST(SearchFile, TheFirstFileWithADurationRepresentsTheGroup)
{
    TempFolder tmp;
    // The durations by channel are 0, 7 and 3 s. Channel 1 is the first with a length, so its 7000
    // ms, its special mark and its IO count stand for the group.
    Touch(tmp.Path() + "fake-20230101-100000-0-0.fak");
    Touch(tmp.Path() + "fakS-20230101-100000-1-7.fak");
    Touch(tmp.Path() + "fake-20230101-100000-2-3.fak");
    std::vector<Group> groups = Search(tmp.Path());
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].durationMs, 7000);
    EXPECT_EQ(groups[0].special, 1);
    EXPECT_EQ(groups[0].ioCount, 1);        // the channel-1 file's names
    EXPECT_EQ(groups[0].start.wHour, 10);
    EXPECT_EQ(groups[0].start.wYear, 2023);
}

TEST(SearchFile, AMemberThatDoesNotOpenLeavesItsGroupAndTheRestIsListed)
{
    TempFolder tmp;
    Touch(tmp.Path() + "fake-20230101-100000-0-5.fak");
    Touch(tmp.Path() + "fake-20230101-100000-1-4.fak");
    Touch(tmp.Path() + "fake-20230101-100000-2-5.fak");
    Touch(tmp.Path() + "fake-20230101-110000-0-5.fak");
    Touch(tmp.Path() + "fake-20230101-120000-0-5.fak");
    // Overwrites the "x" from Touch with a content that FakeReader refuses. The name stays valid,
    // so the file is still listed and grouped before its open fails.
    std::ofstream(tmp.Path() + "fake-20230101-100000-0-5.fak") << "B";     // damaged
    std::ofstream(tmp.Path() + "fake-20230101-120000-0-5.fak") << "B";     // a group of it alone
    std::vector<Group> groups = Search(tmp.Path());
    // Two and not three: the 12:00 group loses its single member and is not reported, while the
    // 10:00 group goes on with channels 1 and 2.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].names,
              (std::vector<std::string>{"fake-20230101-100000-1-4.fak", "fake-20230101-100000-2-5.fak"}));
    EXPECT_EQ(groups[0].channels, (std::vector<int>{1, 2}));
    EXPECT_EQ(groups[0].ioCount, 1) << "the first member that opened represents the group";
    EXPECT_EQ(groups[1].names, std::vector<std::string>{"fake-20230101-110000-0-5.fak"});
}

TEST(SearchFile, AGroupLastsUntilItsLastMemberHasEnded)
{
    // Play runs from the earliest first picture until every channel has
    // ended: a member starting 2 s later with 5 s plays until 7 s.
    TempFolder tmp;
    // Measured from 10:00:00, the members end at 3 s, 2 + 5 = 7 s and 1 + 1 = 2 s. The latest end
    // gives 7000 ms, although the representative is channel 0 with 3 s.
    Touch(tmp.Path() + "fake-20230101-100000-0-3.fak");
    Touch(tmp.Path() + "fake-20230101-100002-1-5.fak");
    Touch(tmp.Path() + "fake-20230101-100001-2-1.fak");
    std::vector<Group> groups = Search(tmp.Path());
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].names.size(), 3u);
    EXPECT_EQ(groups[0].durationMs, 7000);
    EXPECT_EQ(groups[0].ioCount, 0) << "start, names and special mark still come from the first with a length";
    EXPECT_EQ(groups[0].start.wSecond, 0);
}

TEST(SearchFile, GroupsALargeFolderAsTheRulesDo)
{
    // Some thousands of files over a few minutes of two days, channels met
    // several times in a second: the groups of the one-pass search are those
    // of the plain walk of the listing, in the same order.
    TempFolder tmp;
    std::mt19937 random(5);
    for (int i = 0; i < 3000; ++i) {
        char name[40];
        const int second = int(random() % 400);
        // Six channel numbers exceed a group's four slots, and four name letters allow the same
        // channel and second to occur repeatedly. The order in which the random calls are
        // evaluated may differ between compilers; that does no harm, as the expected groups are
        // computed from the listing.
        std::snprintf(name, sizeof(name), "fak%c-2023010%u-10%02d%02d-%u-%u.fak", "efgh"[random() % 4],
                      unsigned(1 + random() % 2), second / 60, second % 60, unsigned(random() % 6),
                      unsigned(1 + random() % 9));
        Touch(tmp.Path() + name);
    }
    FakeManager manager;
    std::vector<FileEntry> listed;
    manager.ListFiles(tmp.Path().c_str(), "*.fak", listed);
    // Equal names overwrite one another, so fewer than 3000 files may be listed. The bound makes
    // sure that enough remain for a meaningful comparison.
    ASSERT_GT(listed.size(), 2000u);
    std::vector<std::vector<std::string>> expected;
    for (const std::vector<FileEntry>& members : ReferenceGroupsByStartTime(listed)) {
        FileGroupRecord slots{};
        // The reference gives members in the order they were taken, so they are placed in slots
        // before their names are compared with the search's slot order.
        CFormatManager::PlaceByChannel(members, &slots);
        expected.emplace_back();
        for (int i = 0; i < slots.count; ++i)
            expected.back().push_back(std::strrchr(slots.paths[i], '/') + 1);
    }
    std::vector<std::vector<std::string>> found;
    for (const Group& g : Search(tmp.Path()))
        found.push_back(g.names);
    EXPECT_EQ(found, expected);
}

TEST(CheckFolder, GoesOnPastRecordingsThatDoNotOpen)
{
    // The first recording-named entry of the only day folder cannot be read;
    // the second, sound, decides.
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> make;
        bool asOrdinaryUser;
    };
    const Case cases[] = {
        {"damaged", [](const std::string& path) { std::ofstream(path) << "B"; }, false},
        {"unreadable", [](const std::string& path) { Touch(path); chmod(path.c_str(), 0); }, true},
        {"a FIFO", [](const std::string& path) { mkfifo(path.c_str(), 0644); }, false},
        {"a folder", [](const std::string& path) { CreateFolderTree(path + "/"); }, false},
    };
    for (const Case& c : cases) {
        TempFolder tmp;
        chmod(tmp.Path().c_str(), 0755);        // an ordinary user lists it too
        const std::string day = tmp.Path() + "2023-01-01/";
        CreateFolderTree(day);
        // The bad entry is an hour earlier than the sound one, so it sorts first and cannot share
        // a group with it.
        c.make(day + "fake-20230101-090000-0-5.fak");
        Touch(day + "fake-20230101-100000-1-5.fak");
        // Under a time limit: an open that waits for a FIFO's writer would never end.
        const std::optional<std::string> answer = RunInChildWithin(
            std::chrono::seconds(30),
            [&] {
                FakeManager manager;
                TerminalInfo terminal{};
                IoNames io{};
                const int result = manager.CheckFolder(tmp.Path().c_str(), nullptr, 0, 0, &terminal, &io, 1);
                // The child has its own copy of memory, so its findings must come back as text:
                // the check's result, the terminal text and the first name of each group.
                std::string out = std::to_string(result) + " " + terminal.text1;
                for (const Group& g : Search(day))
                    out += " | " + g.names.front();
                return out;
            },
            c.asOrdinaryUser);
        ASSERT_TRUE(answer.has_value()) << c.what << ": the check or the search did not end";
        // The leading 0 is the check's result. A single name after the bar shows that the bad
        // entry formed no group of its own.
        EXPECT_EQ(*answer, "0 fake-20230101-10000 | fake-20230101-100000-1-5.fak") << c.what;
    }
}

TEST(ExportLayer, NullHandlesAndUnknownNamesFail)
{
    FrameRecord main{}, aux{};
    FileInfo info{};
    EXPECT_EQ(AVFILE_FECloseFile(nullptr), RESULT_FAIL);
    EXPECT_EQ(AVFILE_FEGetFileInfo(nullptr, &info), RESULT_FAIL);
    EXPECT_EQ(AVFILE_FEReadFrame(nullptr, &main, &aux), RESULT_FAIL);
    EXPECT_EQ(AVFILE_FESeekIFrame(nullptr, 0, 0), RESULT_FAIL);
    EXPECT_EQ(AVFILE_CheckFileName("/x/other.txt"), RESULT_FAIL);
    EXPECT_EQ(AVFILE_CheckFileName("/x/fake-20230101-100000-0-5.fak"), RESULT_OK);
    // An arbitrary non-null marker that is compared but not dereferenced; it reveals whether the
    // failed open wrote to the handle.
    void* handle = reinterpret_cast<void*>(0x1);
    // The name has the right form, so the failure comes from opening a file that does not exist
    // and not from the name check.
    EXPECT_EQ(AVFILE_FEOpenFile("/nowhere/fake-20230101-100000-0-5.fak", 0, nullptr, 0, 0, &handle), RESULT_FAIL);
    EXPECT_EQ(handle, reinterpret_cast<void*>(0x1)) << "a failed open stored a handle";
}

TEST(ExportLayer, TheManagerIsOneInstanceAcrossThreads)
{
    std::vector<std::thread> threads;
    std::vector<CFormatManager*> seen(8);
    // Each thread writes its own element of a vector already at full size, so no lock is needed.
    // The index is captured by value because the loop goes on changing it.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = GetFormatManager(); });
    for (std::thread& t : threads)
        t.join();
    for (CFormatManager* m : seen)
        EXPECT_EQ(m, seen[0]);
    ASSERT_NE(seen[0], nullptr);
    ReleaseFormatManager();
    // After a release, a further request must still give a manager. The address is not compared
    // with the earlier one, since a new object may land in the same place.
    EXPECT_NE(GetFormatManager(), nullptr);
}

TEST(WaterMark, TheTailHoldsTheLengthPlusTheTag)
{
    // Builds the payload followed by four little-endian bytes of payload length plus addend; the
    // length leaves out the tail itself. With 100 bytes and the tag 0x575654 the sum is 0x5756B8,
    // stored as B8 56 57 00.
    auto frame = [](size_t payload, uint32_t addend) {
        std::vector<uint8_t> f(payload, 0x55);
        uint32_t v = uint32_t(payload) + addend;
        for (int i = 0; i < 4; ++i)
            f.push_back(uint8_t(v >> (8 * i)));
        return f;
    };
    const uint32_t tag = 'T' | 'V' << 8 | 'W' << 16;
    struct Case { const char* what; std::vector<uint8_t> data; int result; };
    // The addends 1, 0x100 and 0x10000 each alter one of the three compared bytes, while
    // 0x7F000000 changes just the fourth, which is not compared. Data shorter than the four-byte
    // tail must fail.
    const Case cases[] = {
        {"marked", frame(100, tag), RESULT_OK},
        {"fourth byte free", frame(100, tag + 0x7F000000), RESULT_OK},
        {"first byte changed", frame(100, tag + 1), RESULT_FAIL},
        {"second byte changed", frame(100, tag + 0x100), RESULT_FAIL},
        {"third byte changed", frame(100, tag + 0x10000), RESULT_FAIL},
        {"only the tail", frame(0, tag), RESULT_OK},
        {"three bytes", {'T', 'V', 'W'}, RESULT_FAIL},
        {"empty", {}, RESULT_FAIL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AVFILE_CheckWaterMark(c.data.data(), int(c.data.size())), c.result) << c.what;
    EXPECT_EQ(AVFILE_CheckWaterMark(nullptr, 10), RESULT_FAIL);
    EXPECT_EQ(AVFILE_CheckWaterMark(frame(10, tag).data(), -5), RESULT_FAIL);
}

TEST(ReaderBase, DefaultsAndGettersCopyEvenWithoutRecords)
{
    FakeReader reader;
    FileInfo info{};
    reader.GetFileInfo(&info);
    EXPECT_EQ(info.frameRate, 25);
    AudioFormat format;
    // The pattern shows which bytes the getter writes: the filler must still read 0xABAB
    // afterwards, so the structure may not be copied or cleared as a whole.
    std::memset(&format, 0xAB, sizeof(format));
    int frameBytes = 0, codec = -1, parameter = 0;
    EXPECT_EQ(reader.GetWaveFormat(&format, &frameBytes, &codec, &parameter), RESULT_OK);
    EXPECT_EQ(format.formatTag, 1);
    EXPECT_EQ(format.channels, 1);
    EXPECT_EQ(format.samplesPerSec, 8000u);
    // The values must agree with each other: one channel of 16 bits makes 2 bytes per sample, and
    // 8000 samples per second make 16000 bytes per second.
    EXPECT_EQ(format.avgBytesPerSec, 16000u);
    EXPECT_EQ(format.blockAlign, 2);
    EXPECT_EQ(format.bitsPerSample, 16);
    EXPECT_EQ(format.extraSize, 0);
    EXPECT_EQ(format.filler, 0xABAB) << "the filler bytes were written";
    EXPECT_EQ(frameBytes, 1280);
    EXPECT_EQ(codec, 0);
    EXPECT_EQ(parameter, 1);
    TerminalInfo terminal;
    std::memset(&terminal, 0x11, sizeof(terminal));
    IoNames io;
    std::memset(&io, 0x11, sizeof(io));
    // The reader was not opened, so no record is present and the getter fails, yet it still
    // overwrites the 0x11 pattern with the empty record. Callers therefore find zeros and not
    // stale bytes.
    EXPECT_EQ(reader.GetTerminalInfo(&terminal), RESULT_FAIL);
    EXPECT_EQ(reader.GetIoNames(&io), RESULT_FAIL);
    EXPECT_EQ(terminal.text1[0], 0);
    EXPECT_EQ(io.count, 0);
}

TEST(CopyBoundedText, StopsAtZeroLimitOrField)
{
    char out[10];
    const char source[6] = {'A', 'B', 'C', 'D', 'E', 'F'};   // no zero byte
    // The field size of 6 ends this copy, as the source has no zero byte and reading on would
    // leave the array.
    CopyBoundedText(out, sizeof(out), source, sizeof(source), 9);
    EXPECT_STREQ(out, "ABCDEF");
    CopyBoundedText(out, sizeof(out), "ABCDEFGHIJKL", 13, 9);
    EXPECT_STREQ(out, "ABCDEFGHI");
    // Here the output size decides before the limit of 9: four bytes hold three characters and the
    // closing zero.
    CopyBoundedText(out, 4, "ABCDEFGHIJKL", 13, 9);
    EXPECT_STREQ(out, "ABC");
}
