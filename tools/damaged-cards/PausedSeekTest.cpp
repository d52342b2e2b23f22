// Paused seeks through the engine, as a user drags the seek bar of a paused
// group: after each, every channel stands at the picture at the time asked
// (its last picture at or before it; the engine may draw the few pictures
// its seek read past it), decoded from the key frame at or before it: none
// stands seconds past the time, forwards or backwards. Dune's four channels
// in one file stood at pictures up to 2 s apart after a seek back (each
// channel's seek read the file from its start, longer than the engine waits
// for a channel); amber's ASF recordings showed the key frame stamped 5 s
// early for a seek to 1 s. On cards of ffmpeg's stream (a key frame every
// second): dune's as it is and as recorders leave them, those of amber,
// cobalt and ember with the key frame at 5 s stamped 5 s early.
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include "AVPlay.h"
#include "ChildRun.h"
#include "DamagedCardSupport.h"
#include "FamilyParam.h"
#include "GroupPlay.h"
#include "Manifest.h"
#include "MemoryWindow.h"
#include "PlayLog.h"

namespace {

using namespace damaged_card;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kCardSeconds = 20;
// A seek is made once every channel stands at the picture of the seek
// before and has drawn nothing more for a while; a channel that never gets
// there is waited for this long (a loaded machine decodes a second of
// pictures in far less).
constexpr auto kQuiet = 200ms;
constexpr double kLongestWaitS = 20 * kSlower;

// Paused at once, then seeks forwards and back over the card (ms from its
// start), most of them backwards by seconds.
const int kSeeksMs[] = {18000, 13640, 19000, 5200, 15000, 2600, 12000, 1000, 16000, 9960, 17500, 7000, 11000, 3300};

// The pictures the engine may draw past the time asked: those its seek
// shows from the key frame on (two past a key frame at the time), and one
// more on a loaded machine; a second is some 25 past.
constexpr int kDrawnPast = 3;

struct SeekCard {
    PlayFamily family;
    enum Kind { Regular, Damaged, RecorderLike } kind;
};

// Damaged: the key frame at 5 s stamped 5 s early; as recorders leave them:
// two pictures missing behind each key picture, one in 12, jitter.
const char* const kKindNames[] = {"", "_damaged", "_as_recorders_leave_them"};

void PrintTo(const SeekCard& card, std::ostream* out)
{
    *out << card.family.name << kKindNames[card.kind];
}

std::string CardName(const ::testing::TestParamInfo<SeekCard>& info)
{
    std::string name = info.param.family.name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name + kKindNames[info.param.kind];
}

// What one channel showed after a seek: the last picture drawn before the
// next step, and the first.
struct Shown {
    int64_t first = -1, last = -1;
};

// In a child: opens the group, plays and pauses it, and makes each seek of
// seeksMs once every channel has drawn at least the picture at[seek][channel]
// of the seek before and nothing more for kQuiet; tells each picture drawn
// as "drawn <seek> <channel> <time>" (seek -1 before the first).
int SeekAndTell(const std::vector<GroupMember>& members, const std::vector<std::vector<int64_t>>& at)
{
    constexpr size_t kMaxMembers = 4;
    PluginName name{};
    if (members.empty() || members.size() > kMaxMembers || AVPLAY_CheckFileName(members[0].path.c_str(), &name) != 0)
        return 1;
    char paths[kMaxMembers][MAX_PATH_LEN] = {};
    int channels[kMaxMembers] = {};
    std::vector<std::unique_ptr<CMemoryWindow>> windows;
    WindowHandle* handles[kMaxMembers] = {};
    for (size_t i = 0; i < members.size(); ++i) {
        std::snprintf(paths[i], MAX_PATH_LEN, "%s", members[i].path.c_str());
        channels[i] = members[i].channel;
        windows.push_back(std::make_unique<CMemoryWindow>(kJudgedWindowWidth, kJudgedWindowHeight));
        handles[i] = windows.back()->Handle();
    }
    struct Log {
        std::mutex lock;
        int seek = -1;
        std::vector<int64_t> last;
        Clock::time_point lastDrawn = Clock::now();
    } log;
    log.last.assign(members.size(), INT64_MIN);
    AVPLAY_HANDLE handle = nullptr;
    if (AVPLAY_OpenFile(name.name, paths, channels, handles, int(members.size()), nullptr, 0, 0, &handle) != 0)
        return 1;
    AVPLAY_SetDisplayCallBack(handle, &log,
                              [](int32_t channel, AvShowDC*, int32_t, int32_t, uint32_t low, uint32_t high, int32_t,
                                 int32_t, int32_t, void* user) {
                                  auto* l = static_cast<Log*>(user);
                                  const int64_t time = int64_t(uint64_t(high) << 32 | low);
                                  std::lock_guard<std::mutex> guard(l->lock);
                                  // Time 0 marks a repeat of the last picture (no card's picture lies there).
                                  if (channel < 0 || size_t(channel) >= l->last.size() || time == 0)
                                      return;
                                  l->last[size_t(channel)] = time;
                                  l->lastDrawn = Clock::now();
                                  std::printf("drawn %d %d %lld\n", l->seek, channel, static_cast<long long>(time));
                              });
    // Paused once the first pictures are drawn.
    AVPLAY_Play(handle);
    AVPLAY_Pause(handle, 1);
    const auto settle = [&](const std::vector<int64_t>& there) {
        const auto until = Clock::now() + std::chrono::duration<double>(kLongestWaitS);
        for (;;) {
            std::this_thread::sleep_for(10ms);
            std::lock_guard<std::mutex> guard(log.lock);
            bool all = true;
            for (size_t c = 0; c < members.size(); ++c)
                all = all && log.last[c] >= there[c];
            if ((all && Clock::now() - log.lastDrawn >= kQuiet) || Clock::now() > until)
                return;
        }
    };
    settle(std::vector<int64_t>(members.size(), INT64_MIN + 1));
    for (size_t i = 0; i < std::size(kSeeksMs); ++i) {
        {
            std::lock_guard<std::mutex> guard(log.lock);
            log.seek = int(i);
        }
        AVPLAY_SetPlayTime(handle, kSeeksMs[i]);
        settle(at[i]);
    }
    AVPLAY_Stop(handle);
    AVPLAY_CloseFile(handle);
    std::fflush(stdout);
    return 0;
}

class PausedSeeks : public ::testing::TestWithParam<SeekCard> {};

TEST_P(PausedSeeks, EveryChannelShowsThePictureAtTheTimeAsked)
{
    const PlayFamily family = GetParam().family;
    TempFolder tmp;
    const std::string clip = MakeFfmpegClip(tmp.Path(), kPlayedClipSize);
    ASSERT_FALSE(clip.empty()) << "ffmpeg made no H.264 stream";
    std::vector<std::string> args = {"--channels", "2", "--clip", clip};
    if (GetParam().kind == SeekCard::Damaged)
        args.insert(args.end(), {"--damage-at", "5", "--damage-time", "-5000000"});
    else if (GetParam().kind == SeekCard::RecorderLike)
        args.insert(args.end(), {"--missing-behind-key", "2", "--missing-every", "12", "--jitter", "15"});
    const std::vector<ManifestFile> files = WriteCard(family.name, tmp.Path(), kCardSeconds, args);
    std::vector<GroupMember> members;
    std::vector<CardRecording> cards;
    int64_t startUs = INT64_MAX;
    for (const ManifestFile& f : files) {
        if (f.group != 0)
            continue;
        members.push_back({tmp.Path() + f.relativePath, f.channel});
        cards.push_back(CardRecording::Of(f.frameLines));
        startUs = std::min(startUs, cards.back().pictures.front());
    }
    ASSERT_GE(members.size(), 2u);
    // Each seek's time, and each channel's picture there (its last at or
    // before it) and the key frame at or before it (one stamped out of
    // order is none to go by).
    std::vector<int64_t> times;
    std::vector<std::vector<int64_t>> at(std::size(kSeeksMs)), key(std::size(kSeeksMs));
    for (size_t i = 0; i < std::size(kSeeksMs); ++i) {
        times.push_back(startUs + int64_t(kSeeksMs[i]) * 1000);
        for (const CardRecording& card : cards) {
            at[i].push_back(-1);
            key[i].push_back(-1);
            for (size_t p = 0; p < card.pictures.size() && card.pictures[p] <= times[i]; ++p) {
                at[i].back() = card.pictures[p];
                if (card.key[p] && (p == 0 || card.pictures[p] > card.pictures[p - 1]))
                    key[i].back() = card.pictures[p];
            }
        }
    }
    InitializeEngineOnce();
    const ChildResult r = RunForkedWithLimit([&] { return SeekAndTell(members, at); },
                                             kLongestWaitS * 3 + 30 * kSlower);
    ASSERT_EQ(r.Fault(), "");
    // What each channel drew after each seek.
    std::vector<std::vector<Shown>> shown(std::size(kSeeksMs), std::vector<Shown>(members.size()));
    for (const std::string& line : SplitLines(r.out)) {
        int seek = 0, channel = 0;
        long long time = 0;
        if (std::sscanf(line.c_str(), "drawn %d %d %lld", &seek, &channel, &time) != 3 || seek < 0 ||
            size_t(seek) >= shown.size() || channel < 0 || size_t(channel) >= members.size())
            continue;
        Shown& s = shown[size_t(seek)][size_t(channel)];
        if (s.first < 0)
            s.first = time;
        s.last = time;
    }
    int inStep = 0;
    for (size_t i = 0; i < std::size(kSeeksMs); ++i) {
        std::ostringstream standing;
        bool all = true;
        for (size_t c = 0; c < members.size(); ++c) {
            const CardRecording& card = cards[c];
            const Shown& s = shown[i][c];
            standing << " " << MsFrom(s.last, startUs);
            const auto past = std::count_if(card.pictures.begin(), card.pictures.end(),
                                            [&](int64_t p) { return p > at[i][c] && p <= s.last; });
            const bool right = s.last >= at[i][c] && past <= kDrawnPast;
            all = all && right;
            EXPECT_TRUE(right) << "channel " << c << " stands at " << MsFrom(s.last, startUs) << " after a seek to "
                               << kSeeksMs[i] << " ms, the picture there is at " << MsFrom(at[i][c], startUs);
            // (Where pictures are missing behind it the engine draws a key
            // frame at a time of its own placing: where each channel stands
            // is judged there, its key frame by the plug-in's seek test.)
            EXPECT_TRUE(s.first < 0 || s.first == key[i][c] || s.first == at[i][c] ||
                        GetParam().kind == SeekCard::RecorderLike)
                << "channel " << c << " drew " << MsFrom(s.first, startUs) << " first after a seek to " << kSeeksMs[i]
                << " ms, the key frame at or before it is at " << MsFrom(key[i][c], startUs);
        }
        inStep += all;
        std::printf("%s: a seek to %d ms: the channels stand at%s\n", family.name, kSeeksMs[i],
                    standing.str().c_str());
    }
    std::printf("%s: %d of %zu paused seeks show every channel at the time asked\n", family.name, inStep,
                std::size(kSeeksMs));
}

INSTANTIATE_TEST_SUITE_P(Families, PausedSeeks,
                         ::testing::Values(SeekCard{{"dune", "fendra_dune"}, SeekCard::Regular},
                                           SeekCard{{"dune", "fendra_dune"}, SeekCard::RecorderLike},
                                           SeekCard{{"amber-asf", "fendra_amber"}, SeekCard::Damaged},
                                           SeekCard{{"cobalt", "fendra_cobalt"}, SeekCard::Damaged},
                                           SeekCard{{"ember", "fendra_ember"}, SeekCard::Damaged}),
                         CardName);

}  // namespace
