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
#include <climits>
#include <cstdio>
#include <sstream>
#include "DamagedCardSupport.h"
#include "FamilyParam.h"
#include "GroupPlay.h"
#include "Manifest.h"

namespace {

using namespace damaged_card;

constexpr double kPlayLimit = 40 * kPlaySlower;
constexpr int kCardSeconds = 20;
// Long enough for a loaded machine to draw what a paused seek shows.
constexpr int kHoldMs = 400;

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

class PausedSeeks : public ::testing::TestWithParam<SeekCard> {};

TEST_P(PausedSeeks, EveryChannelShowsThePictureAtTheTimeAsked)
{
    const PlayFamily family = GetParam().family;
    TempFolder tmp;
    const std::string clip = MakeFfmpegClip(tmp.Path());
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
    std::vector<PlayStep> script = {{PlayStep::Pause, 0, 0, kHoldMs}};
    for (const int ms : kSeeksMs)
        script.push_back({PlayStep::Seek, ms, 0, kHoldMs});
    // Past the end: play ends there.
    script.push_back({PlayStep::Resume, 0, 0});
    script.push_back({PlayStep::Seek, (kCardSeconds + 1) * 1000, 0});
    const GroupPlayed played = PlayGroup(members, script, kPlayLimit);
    ASSERT_EQ(played.fault, "");
    ASSERT_TRUE(played.opened);
    // What each channel drew after each step.
    std::vector<std::vector<Shown>> shown(script.size(), std::vector<Shown>(members.size()));
    int step = -1;
    for (const PlayEvent& e : played.events) {
        if (e.kind == PlayEvent::Step)
            step = e.channel;
        else if (e.kind == PlayEvent::Picture && step >= 0 && size_t(e.channel) < members.size()) {
            Shown& s = shown[size_t(step)][size_t(e.channel)];
            if (s.first < 0)
                s.first = e.time;
            s.last = e.time;
        }
    }
    int inStep = 0;
    for (size_t i = 1; i < script.size() && script[i].kind == PlayStep::Seek; ++i) {
        const int64_t t = startUs + int64_t(script[i].value) * 1000;
        std::ostringstream standing;
        bool all = true;
        for (size_t c = 0; c < members.size(); ++c) {
            const CardRecording& card = cards[c];
            // The picture at the time, and the key frame at or before it (one
            // stamped out of order is none to go by).
            int64_t at = -1, key = -1;
            for (size_t p = 0; p < card.pictures.size() && card.pictures[p] <= t; ++p) {
                at = card.pictures[p];
                if (card.key[p] && (p == 0 || card.pictures[p] > card.pictures[p - 1]))
                    key = card.pictures[p];
            }
            const Shown& s = shown[i][c];
            standing << " " << MsFrom(s.last, startUs);
            const auto past = std::count_if(card.pictures.begin(), card.pictures.end(),
                                            [&](int64_t p) { return p > at && p <= s.last; });
            const bool right = s.last >= at && past <= kDrawnPast;
            all = all && right;
            EXPECT_TRUE(right) << "channel " << c << " stands at " << MsFrom(s.last, startUs) << " after a seek to "
                               << script[i].value << " ms, the picture there is at " << MsFrom(at, startUs);
            // (Where pictures are missing behind it the engine draws a key
            // frame at a time of its own placing: where each channel stands
            // is judged there, its key frame by the plug-in's seek test.)
            EXPECT_TRUE(s.first < 0 || s.first == key || s.first == at || GetParam().kind == SeekCard::RecorderLike)
                << "channel " << c << " drew " << MsFrom(s.first, startUs) << " first after a seek to "
                << script[i].value << " ms, the key frame at or before it is at " << MsFrom(key, startUs);
        }
        inStep += all;
        std::printf("%s: a seek to %d ms: the channels stand at%s\n", family.name, script[i].value,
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
