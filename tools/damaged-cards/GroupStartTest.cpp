// Where a group starts and how long it lasts when one channel's first key
// frame carries a damaged time (300 s early, or 5 s late): as long as the
// undamaged group, from its start, in every family. The damaged key frame
// lies a picture in front of the first picture whose time its neighbours
// bear out, and the channel's recording starts there, where the key frame is
// drawn: a group was 40 ms longer than the card (cobalt, 10,040 ms) or 1 s
// (amber's ASF, 11,040 ms); basalt started it at 40 ms though the other
// channel has a good picture at 0; and the key frame was drawn at 0 while
// the start was reported as 40 ms.
#include <gtest/gtest.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include "AVPlay.h"
#include "ChildRun.h"
#include "DamagedCardSupport.h"
#include "FamilyParam.h"
#include "MemoryWindow.h"
#include "PlayLog.h"

namespace {

using namespace damaged_card;
using namespace std::chrono_literals;

constexpr int kCardSeconds = 10;
constexpr double kLimit = 20 * kSlower;

// The group's start and length as the engine opens it, and (with play) the
// first picture it draws: "group first F length L drawn D" in a child.
struct Opened {
    std::string fault;
    int64_t first = -1, drawn = -1;
    int lengthMs = -1;
};

Opened OpenGroup(const std::vector<std::pair<std::string, int>>& members, bool play)
{
    InitializeEngineOnce();
    const ChildResult r = RunForkedWithLimit(
        [&] {
            char paths[2][MAX_PATH_LEN] = {};
            int channels[2] = {};
            CMemoryWindow windows[2] = {CMemoryWindow(352, 288), CMemoryWindow(352, 288)};
            WindowHandle* handles[2] = {windows[0].Handle(), windows[1].Handle()};
            PluginName name{};
            if (members.empty() || members.size() > 2 || AVPLAY_CheckFileName(members[0].first.c_str(), &name) != 0)
                return 1;
            for (size_t i = 0; i < members.size(); ++i) {
                std::snprintf(paths[i], MAX_PATH_LEN, "%s", members[i].first.c_str());
                channels[i] = members[i].second;
            }
            AVPLAY_HANDLE handle = nullptr;
            if (AVPLAY_OpenFile(name.name, paths, channels, handles, int(members.size()), nullptr, 0, 0, &handle) != 0)
                return 1;
            FileInfo info{};
            AVPLAY_GetFileInfo(handle, &info);
            static std::atomic<int64_t> drawn{-1};
            AVPLAY_SetDisplayCallBack(handle, nullptr,
                                      [](int32_t channel, AvShowDC*, int32_t, int32_t, uint32_t low, uint32_t high,
                                         int32_t, int32_t, int32_t, void*) {
                                          int64_t none = -1;
                                          if (channel == 0)
                                              drawn.compare_exchange_strong(none, int64_t(uint64_t(high) << 32 | low));
                                      });
            if (play) {
                AVPLAY_Play(handle);
                const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kLimit / 2);
                while (drawn.load() < 0 && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(10ms);
                AVPLAY_Stop(handle);
            }
            std::printf("group first %lld length %d drawn %lld\n", static_cast<long long>(info.firstFrameTime),
                        info.durationMs, static_cast<long long>(drawn.load()));
            AVPLAY_CloseFile(handle);
            return 0;
        },
        kLimit);
    Opened o;
    o.fault = r.Fault();
    long long first = 0, drawn = 0;
    int length = 0;
    for (const std::string& line : SplitLines(r.out))
        if (std::sscanf(line.c_str(), "group first %lld length %d drawn %lld", &first, &length, &drawn) == 3) {
            o.first = first;
            o.lengthMs = length;
            o.drawn = drawn;
        }
    return o;
}

// The first two channels of a card's first group, with their files.
std::vector<std::pair<std::string, int>> FirstTwo(const std::vector<ManifestFile>& files, const std::string& folder)
{
    std::vector<std::pair<std::string, int>> members;
    for (const ManifestFile& f : files)
        if (f.group == files[0].group && members.size() < 2)
            members.push_back({folder + f.relativePath, f.channel});
    return members;
}

class GroupStart : public ::testing::TestWithParam<PlayFamily> {};

TEST_P(GroupStart, OneChannelsDamagedFirstKeyFrameKeepsTheGroupsStartAndLength)
{
    const PlayFamily family = GetParam();
    TempFolder tmp;
    const std::vector<ManifestFile> intact = WriteCard(family.name, tmp.Path() + "intact/", kCardSeconds,
                                                       {"--channels", "2"});
    ASSERT_FALSE(intact.empty());
    const auto intactGroup = FirstTwo(intact, tmp.Path() + "intact/");
    ASSERT_EQ(intactGroup.size(), 2u);
    const Opened card = OpenGroup(intactGroup, false);
    ASSERT_EQ(card.fault, "");
    const struct {
        const char* what;
        const char* shift;
    } damages[] = {{"300 s early", "-300000000"}, {"5 s late", "5000000"}};
    int copy = 0;
    for (const auto& d : damages) {
        SCOPED_TRACE(std::string("the first key frame ") + d.what);
        const std::string folder = tmp.Path() + "damaged" + std::to_string(copy++) + "/";
        const std::vector<ManifestFile> damaged =
            WriteCard(family.name, folder, kCardSeconds, {"--channels", "2", "--damage-at", "0", "--damage-time", d.shift});
        ASSERT_EQ(damaged.size(), intact.size());
        // fixturegen damages each file's first channel: the second channel of
        // a family that writes a file a channel comes from the intact card.
        auto group = FirstTwo(damaged, folder);
        ASSERT_EQ(group.size(), 2u);
        if (group[0].first != group[1].first)
            group[1] = intactGroup[1];
        const Opened both = OpenGroup(group, false);
        const Opened alone = OpenGroup({group[0]}, true);
        std::printf("%s, the first key frame %s on one channel: the group starts %+lld ms and lasts %d ms (the "
                    "card's %d ms); that channel alone starts %+lld ms, its first picture drawn at %+lld ms\n",
                    family.name, d.what, static_cast<long long>((both.first - card.first) / 1000), both.lengthMs,
                    card.lengthMs, static_cast<long long>((alone.first - card.first) / 1000),
                    static_cast<long long>((alone.drawn - card.first) / 1000));
        ASSERT_EQ(both.fault, "");
        ASSERT_EQ(alone.fault, "");
        EXPECT_EQ(both.first, card.first) << "the group's start";
        EXPECT_EQ(both.lengthMs, card.lengthMs) << "the group's length";
        EXPECT_EQ(alone.drawn, alone.first) << "the damaged channel's first picture drawn beside its start";
    }
}

INSTANTIATE_TEST_SUITE_P(Families, GroupStart,
                         ::testing::Values(PlayFamily{"amber-asf", "fendra_amber"}, PlayFamily{"basalt", "fendra_basalt"},
                                           PlayFamily{"cobalt", "fendra_cobalt"}, PlayFamily{"dune", "fendra_dune"},
                                           PlayFamily{"ember", "fendra_ember"}, PlayFamily{"flint", "fendra_flint"}),
                         FamilyTestName);

}  // namespace
