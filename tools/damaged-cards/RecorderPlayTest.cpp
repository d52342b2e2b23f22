// Play on every family's cards, fixturegen's regular ones and cards written
// as recorders write them, through the engine's exports and judged against
// the card: paused seeks show a key frame of the card at its own time, with
// readings of the card's times; leaving key-frame play (rate 4, 8x) for a
// slower rate loses no picture from the clock on, in the middle of the
// recording and just before its end; and key-frame play ends with the
// recording when its last picture's time is damaged.
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <sstream>
#include <thread>
#include "DamagedCardSupport.h"
#include "FamilyParam.h"
#include "GroupPlay.h"
#include "Manifest.h"
#include "PlayLog.h"

namespace {

using namespace damaged_card;
using namespace std::chrono_literals;

constexpr int kCardSeconds = 20;


// The kinds of card the tests are tried on: fixturegen's regular card and
// cards as recorders leave them (fixturegen's further arguments).
struct CardKind {
    const char* what;
    std::vector<std::string> args;
    bool jittered;              // amber-avi's layout holds no jitter
    int seekStepMs;             // paused seeks this far apart over the recording
    int firstSeekMs;
};
const CardKind kRegular = {"fixturegen's regular card", {}, false, 500, 0};
const CardKind kMissingBehindKeys = {"two pictures missing behind each key picture",
                                     {"--missing-behind-key", "2"}, false, 500, 0};
const CardKind kCardKinds[] = {
    kRegular,
    kMissingBehindKeys,
    {"one picture missing in 12, jitter of 3 to 15 ms",
     {"--missing-every", "12", "--jitter", "15", "--jitter-seed", "3"}, true, 500, 0},
    // Seeks into the pause land on the key picture in front of it.
    {"a 60 s pause behind the key picture at 10 s", {"--pause", "10,60"}, false, 5000, 10500},
    {"12.5 pictures a second, two missing behind each key picture",
     {"--rate", "12.5", "--missing-behind-key", "2"}, false, 500, 0},
    {"30 pictures a second, all of it",
     {"--rate", "30", "--missing-behind-key", "2", "--missing-every", "12", "--jitter", "12", "--pause", "2,60"},
     true, 2000, 0},
};

// Whether the family's layout holds the kind.
bool Holds(const PlayFamily& family, const CardKind& kind)
{
    return !kind.jittered || std::string(family.name) != "amber-avi";
}

PlayStep Rate(int rate, int atMs)
{
    return {PlayStep::Rate, rate, atMs, 0};
}

// In the child: paused seeks every stepMs from firstMs on over the
// recording, each told with the pictures it drew and the readings it delivered.
int PausedSeeksAndTell(const std::string& file, int firstMs, int stepMs, int lengthMs)
{
    LoggingPlayer player;
    if (!player.Open(file))
        return 0;
    player.SeekOnThisThread();
    AVPLAY_Play(player.Handle());
    AVPLAY_Pause(player.Handle(), 1);
    for (int ms = firstMs; ms < lengthMs; ms += stepMs) {
        const size_t pictures = player.PicturesDrawn(), readings = player.ReadingsDelivered();
        // A paused seek draws its pictures and delivers their readings on
        // this thread before it returns.
        AVPLAY_SetPlayTime(player.Handle(), ms);
        player.TellWhatTheSeekShowed(ms, pictures, readings);
    }
    AVPLAY_Stop(player.Handle());
    return 0;
}

class RecorderPlay : public ::testing::TestWithParam<PlayFamily> {
protected:
    using Group = CardGroup;

    // The first group of a card of the family (channels of it), written with
    // fixturegen's further arguments.
    Group MakeGroup(const std::string& name, int seconds, int channels, const std::vector<std::string>& args)
    {
        std::vector<std::string> all = {"--channels", std::to_string(channels)};
        all.insert(all.end(), args.begin(), args.end());
        const std::string folder = tmp_.Path() + name + "/";
        const Group group = FirstGroupOf(WriteCard(GetParam().name, folder, seconds, all), folder, size_t(channels));
        EXPECT_FALSE(group.members.empty()) << "fixturegen wrote no card";
        return group;
    }

    TempFolder tmp_;
};

}  // namespace

// Paused seeks every half second over a 20-second card (every 5 s into a
// pause of a minute): each one's first picture is a key frame of the card at
// its own time (the key picture behind two left-out ones was shown 80 ms late
// after every seek, one with jitter re-timed, the one in front of a pause a
// minute late), every picture it drew is one of the card's, and every
// reading it delivered has a time of the card's (the key picture's was
// stamped with its moved time).
TEST_P(RecorderPlay, PausedSeeksShowAKeyFrameAtItsOwnTime)
{
    int made = 0;
    for (const CardKind& kind : kCardKinds) {
        if (!Holds(GetParam(), kind))
            continue;
        SCOPED_TRACE(kind.what);
        const Group group = MakeGroup("seeks" + std::to_string(made++), kCardSeconds, 1, kind.args);
        ASSERT_EQ(group.members.size(), 1u);
        const CardRecording& card = group.cards[0];
        const std::string& file = group.members[0].path;
        const Played played = PlayInChild(
            [&] { return PausedSeeksAndTell(file, kind.firstSeekMs, kind.seekStepMs, group.lengthMs); }, 80 * kSlower);
        ASSERT_EQ(played.fault, "");
        ASSERT_TRUE(played.opened);
        std::set<int64_t> readingTimes;
        for (const CardRecording::Reading& r : card.readings)
            readingTimes.insert(r.time);
        std::set<int> seeks, onAKeyFrame, offTheCard, readingsOff;
        std::ostringstream faults;
        for (const auto& [ms, time] : played.seekPictures) {
            const bool first = seeks.insert(ms).second;
            const int at = card.IndexOf(time);
            if (first && at >= 0 && card.key[size_t(at)])
                onAKeyFrame.insert(ms);
            else if (first)
                faults << " " << ms << " -> " << MsFrom(time, group.startUs) << ";";
            if (at < 0)
                offTheCard.insert(ms);
        }
        for (const auto& [ms, time] : played.seekReadings)
            if (!readingTimes.count(time) && readingsOff.insert(ms).second)
                faults << " " << ms << ": a reading at " << MsFrom(time, group.startUs) << ";";
        int asked = 0;
        for (int ms = kind.firstSeekMs; ms < group.lengthMs; ms += kind.seekStepMs, ++asked)
            if (!seeks.count(ms))
                faults << " " << ms << " drew nothing;";
        std::printf("%s, %s: %zu of %d paused seeks show a key frame of the card at its own time; %zu drew a "
                    "picture off the card, %zu delivered a reading off it\n",
                    GetParam().name, kind.what, onAKeyFrame.size(), asked, offTheCard.size(), readingsOff.size());
        EXPECT_EQ(int(onAKeyFrame.size()), asked) << faults.str();
        EXPECT_TRUE(offTheCard.empty()) << faults.str();
        EXPECT_TRUE(readingsOff.empty()) << faults.str();
    }
}

// Key-frame play left for normal play, for fast play, for slow play, and for
// normal play a quarter of a second before the end, on two channels of
// fixturegen's regular card and of cards as recorders leave them: every
// picture from the clock on is drawn (those between the clock and the next
// key frame were lost, and the last run behind the last key frame), with
// every reading between them, and every other judgement of the group play.
TEST_P(RecorderPlay, LeavingKeyFramePlayDrawsFromTheClockOn)
{
    int made = 0;
    for (const CardKind& kind : {kRegular, kMissingBehindKeys, kCardKinds[std::size(kCardKinds) - 1]}) {
        if (!Holds(GetParam(), kind))
            continue;
        SCOPED_TRACE(kind.what);
        const Group group = MakeGroup("leave" + std::to_string(made++), kCardSeconds, 2, kind.args);
        ASSERT_FALSE(group.members.empty());
        const std::vector<PlayStep> script = {Rate(4, 0),      Rate(0, 3000),  Rate(4, 3700),
                                              Rate(2, 7000),   Rate(4, 8000),  Rate(-1, 11000),
                                              Rate(4, 11500), Rate(0, group.lengthMs - 250)};
        const GroupPlayed played = PlayGroup(group.members, script, 60 * kPlaySlower);
        ASSERT_EQ(played.fault, "");
        ASSERT_TRUE(played.opened);
        int lost = 0;
        const std::vector<std::string> faults = PlayFaults(played, script, group.cards, group.startUs, &lost);
        std::printf("%s, %s: %d pictures from the clock on lost at 4 changes out of key-frame play on %zu "
                    "channels; %s\n",
                    GetParam().name, kind.what, lost, group.members.size(),
                    FiguresOf(played, group.cards).Text().c_str());
        std::ostringstream steps;
        for (const int clock : played.StepClocks(script.size()))
            steps << " " << clock;
        EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults) << "\nsteps made at" << steps.str() << " ms";
    }
}

// Key-frame play from the start to the end on fixturegen's regular card and
// one with pictures missing behind each key picture: every key frame drawn
// whose reading has its time (written with it, behind it or in front of it)
// comes with that reading, and with no older one (amber's key frames came
// with the reading of the picture 40 ms before them: the one behind them was
// passed over).
TEST_P(RecorderPlay, KeyFramePlayShowsEachKeyFrameWithItsOwnReading)
{
    int made = 0;
    for (const CardKind& kind : {kRegular, kMissingBehindKeys}) {
        SCOPED_TRACE(kind.what);
        const Group group = MakeGroup("own" + std::to_string(made++), kCardSeconds, 1, kind.args);
        ASSERT_EQ(group.members.size(), 1u);
        const CardRecording& card = group.cards[0];
        const GroupPlayed played = PlayGroup(group.members, {Rate(4, 0)}, 30 * kPlaySlower);
        ASSERT_EQ(played.fault, "");
        std::set<int64_t> readingTimes;
        for (const CardRecording::Reading& r : card.readings)
            readingTimes.insert(r.time);
        // Judged from the key frames behind the last picture of normal play
        // on: pictures may come at normal play before the rate is set.
        std::multiset<int64_t> delivered;
        std::vector<int64_t> keys;
        int64_t normal = INT64_MIN;
        for (const PlayEvent& e : played.events) {
            const int at = e.kind == PlayEvent::Picture ? card.IndexOf(e.time) : -1;
            if (e.kind == PlayEvent::Reading)
                delivered.insert(e.time);
            else if (at >= 0 && card.key[size_t(at)])
                keys.push_back(e.time);
            else if (at >= 0)
                normal = std::max(normal, e.time);
        }
        std::erase_if(keys, [&](int64_t t) { return t < normal; });
        int withOwn = 0, withItsOwnTime = 0, older = 0;
        std::ostringstream faults;
        for (size_t k = 1; k < keys.size(); ++k) {
            if (!readingTimes.count(keys[k]))
                continue;
            ++withItsOwnTime;
            withOwn += delivered.count(keys[k]) > 0;
            const auto from = delivered.upper_bound(keys[k - 1]), to = delivered.lower_bound(keys[k]);
            const int n = int(std::distance(from, to));
            older += n;
            if (n > 0 || !delivered.count(keys[k]))
                faults << " " << MsFrom(keys[k], group.startUs) << (n > 0 ? " with " + MsFrom(*from, group.startUs) : "")
                       << ";";
        }
        std::printf("%s, %s: %d of %d key frames with a reading of their time drawn with it; %d older readings "
                    "delivered with them\n",
                    GetParam().name, kind.what, withOwn, withItsOwnTime, older);
        EXPECT_EQ(withOwn, withItsOwnTime) << faults.str();
        EXPECT_EQ(older, 0) << faults.str();
        EXPECT_EQ(played.ends, 1);
    }
}

// Key-frame play over a 10-second card whose last picture is timed 300 s
// late (within ten minutes, as the readers take a recording's pictures),
// regular and with pictures missing behind each key picture: play ends with
// the recording, as at the other rates, instead of running the clock on to
// 310 s (38 s of wall time).
TEST_P(RecorderPlay, KeyFramePlayEndsWithTheRecordingPastADamagedLastTime)
{
    constexpr int kSeconds = 10;
    int made = 0;
    for (const CardKind& kind : {kRegular, kMissingBehindKeys}) {
        SCOPED_TRACE(kind.what);
        std::vector<std::string> args = kind.args;
        args.insert(args.end(), {"--damage-at", "last", "--damage-time", "300000000"});
        const Group group = MakeGroup("end" + std::to_string(made++), kSeconds, 1, args);
        ASSERT_EQ(group.members.size(), 1u);
        for (const int rate : {3, 4}) {
            const auto started = std::chrono::steady_clock::now();
            const GroupPlayed played = PlayGroup(group.members, {Rate(rate, 0)}, 20 * kPlaySlower);
            const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            ASSERT_EQ(played.fault, "");
            ASSERT_TRUE(played.opened);
            // The clock when the recording's last picture was drawn: on a
            // machine too busy to decode at the rate, the pictures lag the
            // clock, and the end rightly waits for the last of them.
            int lastDrawnClockMs = -1;
            for (const PlayEvent& e : played.events) {
                if (e.kind == PlayEvent::Picture && e.time - group.startUs <= int64_t(played.lengthMs) * 1000)
                    lastDrawnClockMs = std::max(lastDrawnClockMs, e.clockMs);
            }
            std::printf("%s, %s, rate %d: the end at %d ms of the clock (length %d ms, the last picture drawn at "
                        "%d ms), %.1f s of wall time\n",
                        GetParam().name, kind.what, rate, played.endClockMs, played.lengthMs, lastDrawnClockMs, wall);
            EXPECT_EQ(played.ends, 1) << "rate " << rate;
            // The end comes with the recording's end or its last picture,
            // whichever is later, and the clock runs on at the rate until it
            // is told: some seconds of clock on a loaded machine. The fault
            // ran the clock to 310 s, long after the last picture was drawn.
            EXPECT_LE(played.endClockMs, std::max(played.lengthMs, lastDrawnClockMs) + 5000) << "rate " << rate;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Families, RecorderPlay, ::testing::ValuesIn(kEveryPlayFamily), FamilyTestName);
