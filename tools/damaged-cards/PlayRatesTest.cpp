// Play at changing rates over a 2-channel card of every family, judged
// against the card (GroupPlay.h): every picture of both channels drawn in
// order and every reading delivered, whatever the changes between slow,
// normal, fast and key-frame play, pauses and seeks; and in key-frame play
// (rate 4, 8x) every key frame drawn with its reading, so that the map
// moves with the picture.
#include <gtest/gtest.h>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <sstream>
#include "DamagedCardSupport.h"
#include "FamilyParam.h"
#include "GroupPlay.h"
#include "Manifest.h"

namespace {

using namespace damaged_card;

// Far above what the longest script takes on a loaded machine (about 16 s of
// wall time), far below a hang.
constexpr double kPlayLimit = 60 * kPlaySlower;
constexpr int kCardSeconds = 20;
constexpr int kSlowestRate = -4;
constexpr int kFastestRate = 4;     // key frames only


PlayStep Rate(int rate, int atMs, int holdMs = 0)
{
    return {PlayStep::Rate, rate, atMs, holdMs};
}

// The first group of a 2-channel card of the family, and what each channel holds.
class PlayRates : public ::testing::TestWithParam<PlayFamily> {
protected:
    using Group = CardGroup;

    // With ffmpeg's stream in place of fixturegen's clip when ffmpegClip.
    Group MakeGroup(bool ffmpegClip)
    {
        std::vector<std::string> args = {"--channels", "2"};
        if (ffmpegClip) {
            const std::string clip = MakeFfmpegClip(tmp_.Path(), kPlayedClipSize);
            EXPECT_FALSE(clip.empty()) << "ffmpeg made no H.264 stream";
            args.insert(args.end(), {"--clip", clip});
        }
        const std::string folder = tmp_.Path() + (ffmpegClip ? "ffmpeg-card/" : "card/");
        const Group group = FirstGroupOf(WriteCard(GetParam().name, folder, kCardSeconds, args), folder);
        // Dune's recorders always write four channels.
        EXPECT_GE(group.members.size(), 2u) << "fixturegen wrote no group of two channels or more";
        return group;
    }

    // Plays the group by the script and judges it.
    void PlayAndJudge(const Group& group, const std::vector<PlayStep>& script)
    {
        const GroupPlayed played = PlayGroup(group.members, script, kPlayLimit);
        ASSERT_EQ(played.fault, "");
        ASSERT_TRUE(played.opened);
        const std::vector<std::string> faults = PlayFaults(played, script, group.cards, group.startUs);
        // The figures of each play, for the notes on a change.
        std::printf("%s: %s\n", GetParam().name, FiguresOf(played, group.cards).Text().c_str());
        std::ostringstream steps;
        const std::vector<int> clocks = played.StepClocks(script.size());
        for (size_t i = 0; i < script.size(); ++i)
            steps << " " << clocks[i];
        EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults) << "\n"
                                    << "steps made at" << steps.str()
                                    << " ms; length " << played.lengthMs << " ms";
        EXPECT_EQ(played.lengthMs, group.lengthMs);
    }

    TempFolder tmp_;
};

}  // namespace

class RateChanges : public PlayRates {};

// Play, 3 s, slow (1x), 3 s, normal, 3 s, half speed, 1 s, fast (2x) to the
// end: nothing is lost at the changes between slow and normal or fast play.
TEST_P(RateChanges, BetweenSlowAndNormalPlayLoseNothing)
{
    const Group group = MakeGroup(false);
    PlayAndJudge(group, {Rate(-1, 3000), Rate(0, 6000), Rate(-2, 9000), Rate(1, 10000)});
}

// Every kind of change on ffmpeg's stream: slow to fast and back, into and
// out of key-frame play (from the slowest rate too), a pause in which the
// rate is set slow before play goes on, a seek during slow play.
TEST_P(RateChanges, OfEveryKindLoseNothing)
{
    const Group group = MakeGroup(true);
    PlayAndJudge(group, {
                            Rate(-3, 1000),
                            Rate(3, 2000),
                            Rate(4, 4000),
                            Rate(-4, 7000),
                            Rate(4, 7300),
                            Rate(2, 10000),
                            Rate(0, 11000),
                            {PlayStep::Pause, 0, 12000, 300},
                            Rate(-3, 12000, 300),
                            {PlayStep::Resume, 0, 12000},
                            Rate(-1, 12400),
                            {PlayStep::Seek, 15500, 12800},
                            Rate(0, 16000),
                        });
}

INSTANTIATE_TEST_SUITE_P(Families, RateChanges, ::testing::ValuesIn(kEveryPlayFamily), FamilyTestName);

// Every ordered pair of rates from -4 to 4 once, in one walk from normal
// play back to it (150 ms of the clock at each rate, 600 ms in key-frame
// play to reach a key frame), then fast to the end; on the families whose
// readings come with their pictures (cobalt), as records of their own behind
// them (ember) and in front of them, both channels in one file (basalt).
class EveryPairOfRates : public PlayRates {};

TEST_P(EveryPairOfRates, LosesNothing)
{
    constexpr int kRates = kFastestRate - kSlowestRate + 1;
    // An Euler circuit of the complete graph of rates (Hierholzer's walk).
    bool used[kRates][kRates] = {};
    std::vector<int> stack = {0 - kSlowestRate}, walk;
    while (!stack.empty()) {
        const int from = stack.back();
        int to = 0;
        while (to < kRates && (to == from || used[from][to]))
            ++to;
        if (to == kRates) {
            walk.push_back(from + kSlowestRate);
            stack.pop_back();
        } else {
            used[from][to] = true;
            stack.push_back(to);
        }
    }
    ASSERT_EQ(walk.size(), size_t(kRates * (kRates - 1) + 1));
    std::vector<PlayStep> script;
    int atMs = 1000;
    for (size_t i = 1; i < walk.size(); ++i) {
        script.push_back(Rate(walk[i], atMs));
        atMs += walk[i] == kFastestRate ? 600 : 150;
    }
    script.push_back(Rate(3, atMs));
    const Group group = MakeGroup(false);
    ASSERT_LT(atMs, group.lengthMs);
    PlayAndJudge(group, script);
}

INSTANTIATE_TEST_SUITE_P(Families, EveryPairOfRates,
                         ::testing::Values(PlayFamily{"basalt", "fendra_basalt"}, PlayFamily{"cobalt", "fendra_cobalt"},
                                           PlayFamily{"ember", "fendra_ember"}),
                         FamilyTestName);

// Key-frame play (rate 4, 8x) from the start to the end, over fixturegen's
// clip and ffmpeg's stream: every key frame is drawn, each with its reading.
class KeyFramePlay : public PlayRates {};

TEST_P(KeyFramePlay, DeliversTheReadingOfEveryPictureDrawn)
{
    for (const bool ffmpeg : {false, true}) {
        SCOPED_TRACE(ffmpeg ? "ffmpeg's stream" : "fixturegen's clip");
        const Group group = MakeGroup(ffmpeg);
        PlayAndJudge(group, {Rate(4, 0)});
    }
}

INSTANTIATE_TEST_SUITE_P(Families, KeyFramePlay, ::testing::ValuesIn(kEveryPlayFamily), FamilyTestName);
