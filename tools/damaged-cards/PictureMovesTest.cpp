// One picture's time moved, by a little or a lot, either way: the key frame
// at 4 s of a 6 s recording (fixturegen --damage-at 4 --damage-time), with
// fixturegen's clip and with ffmpeg's stream, played through the engine and
// judged against the card wherever the plug-in gives the moved picture. The
// move costs only that picture: every other picture is drawn once, in order,
// at its own time, the moved one in its place between its neighbours (one
// moved by an interval onto a neighbour's time too), and every reading
// reaches the program at its own time, the moved picture's own (where the
// format derives it from the picture) with it.
#include <gtest/gtest.h>
#include <algorithm>
#include <set>
#include <sstream>
#include "DamagedCardSupport.h"
#include "FamilyParam.h"
#include "GroupPlay.h"
#include "Manifest.h"
#include "PictureMoveTable.h"

namespace {

using namespace damaged_card;

constexpr double kPlayLimit = 30 * kPlaySlower;
constexpr int kCardSeconds = 6;
constexpr int kMovedSecond = 4;

// Where play departed from the card (which leaves the moved picture and the
// reading derived from it out); before and after: the moved picture's
// neighbours, place: its own place between them; start: the recording's
// first picture, that times are told from.
std::vector<std::string> MoveFaults(const GroupPlayed& played, const CardRecording& card, int64_t before,
                                    int64_t after, int64_t place, int64_t start)
{
    if (!played.fault.empty())
        return {played.fault};
    std::vector<std::string> faults;
    const auto between = [&](int64_t t) { return t >= before && t <= after; };
    size_t next = 0;
    bool movedDrawn = false;
    std::multiset<int64_t> delivered;
    for (const PlayEvent& e : played.events) {
        if (e.kind == PlayEvent::Reading) {
            delivered.insert(e.time);
            continue;
        }
        if (e.kind != PlayEvent::Picture)
            continue;
        if (next < card.pictures.size() && e.time == card.pictures[next]) {
            ++next;
        } else if (!movedDrawn && e.time == place &&
                   (next > 0 ? between(card.pictures[next - 1]) : card.pictures.front() == after)) {
            movedDrawn = true;
        } else if (faults.size() < 4) {
            faults.push_back("a picture drawn at " + MsFrom(e.time, start) + " where the card's next is at " +
                             (next < card.pictures.size() ? MsFrom(card.pictures[next], start) : "(none)"));
        }
    }
    if (next < card.pictures.size())
        faults.push_back(std::to_string(card.pictures.size() - next) + " pictures not drawn in order, the first at " +
                         MsFrom(card.pictures[next], start));
    if (!movedDrawn)
        faults.push_back("the moved picture was not drawn in its place at " + MsFrom(place, start));
    std::set<int64_t> onCard;
    int missing = 0;
    for (const CardRecording::Reading& r : card.readings) {
        onCard.insert(r.time);
        if (!delivered.count(r.time) && missing++ == 0)
            faults.push_back("the reading at " + MsFrom(r.time, start) + " was not delivered");
    }
    if (missing > 1)
        faults.push_back(std::to_string(missing) + " readings not delivered");
    for (int64_t t : delivered)
        if (!onCard.count(t) && !between(t))
            faults.push_back("a reading delivered at " + MsFrom(t, start) + ", where the card holds none");
    if (played.ends != 1)
        faults.push_back("the end of play was reported " + std::to_string(played.ends) + " times");
    return faults;
}

// The play from a seek on, and the card from the picture it landed on (or
// from the moved one's place, where it landed there); the time it landed on.
// A picture from the start, taken before the seek, may still be drawn after
// its step; a reading in front of the picture landed on is passed over,
// unless it is timed as that picture or later (written in front of it for
// it, it comes with it).
int64_t FromTheSeek(GroupPlayed& played, CardRecording& card, int64_t place, int64_t landedAfter)
{
    const auto step = std::find_if(played.events.begin(), played.events.end(),
                                   [](const PlayEvent& e) { return e.kind == PlayEvent::Step; });
    const auto landed = std::find_if(step, played.events.end(), [&](const PlayEvent& e) {
        return e.kind == PlayEvent::Picture && e.time >= landedAfter;
    });
    played.events.erase(played.events.begin(), landed);
    const int64_t at = played.events.empty() ? place : played.events.front().time;
    const int64_t from = std::min(at, place);
    const auto readings = card.readings;
    card.readings.clear();
    for (const CardRecording::Reading& r : readings)
        if ((r.after >= 0 && card.pictures[size_t(r.after)] >= from) ||
            (r.time >= from && size_t(r.after + 1) < card.pictures.size() && card.pictures[size_t(r.after + 1)] >= from))
            card.readings.push_back(r);
    card.pictures.erase(card.pictures.begin(), std::lower_bound(card.pictures.begin(), card.pictures.end(), from));
    return at;
}

// The manifest lists the moved picture where the readers place it: the one
// off its place in the card's even steps is left out of the card, with the
// reading derived from it.
void LeaveOutTheMovedPicture(CardRecording& card)
{
    for (size_t i = 0; i < card.pictures.size(); ++i) {
        const int64_t placed = card.pictures[i];
        if (placed == card.pictures.front() + int64_t(i) * kMoveIntervalUs)
            continue;
        card.pictures.erase(card.pictures.begin() + std::ptrdiff_t(i));
        card.key.erase(card.key.begin() + std::ptrdiff_t(i));
        std::erase_if(card.readings,
                      [&](const CardRecording::Reading& r) { return r.after == int(i) && r.time == placed; });
        // The readings behind it follow the pictures they come after.
        for (CardRecording::Reading& r : card.readings)
            r.after -= r.after >= int(i);
        return;
    }
}

class PictureMoves : public ::testing::TestWithParam<PlayFamily> {
protected:
    TempFolder tmp_;
};

}  // namespace

TEST_P(PictureMoves, CostOnlyThatPicture)
{
    const std::string ffmpegClip = MakeFfmpegClip(tmp_.Path(), kPlayedClipSize);
    EXPECT_FALSE(ffmpegClip.empty()) << "ffmpeg made no H.264 stream";
    int judged = 0;
    for (const std::string& clip : {std::string(), ffmpegClip}) {
        for (const PictureMove& move : kPictureMoves) {
            SCOPED_TRACE(std::string(clip.empty() ? "fixturegen's clip" : "ffmpeg's stream") + ", moved " +
                         move.what);
            const std::string folder = tmp_.Path() + "card" + std::to_string(judged++) + "/";
            std::vector<std::string> args = {"--damage-at", std::to_string(kMovedSecond), "--damage-time",
                                             std::to_string(move.byUs)};
            if (!clip.empty())
                args.insert(args.end(), {"--clip", clip});
            const std::vector<ManifestFile> files = WriteCard(GetParam().name, folder, kCardSeconds, args);
            ASSERT_FALSE(files.empty()) << "fixturegen wrote no card";
            const ManifestFile& file = files.front();
            const std::string path = folder + file.relativePath;
            CardRecording card = CardRecording::Of(file.frameLines);
            ASSERT_FALSE(card.pictures.empty());
            LeaveOutTheMovedPicture(card);
            const int64_t start = card.pictures.front();
            // Its neighbours are the pictures around its own time.
            const int64_t own = start + int64_t(kMovedSecond) * 1000000;
            const auto behind = std::upper_bound(card.pictures.begin(), card.pictures.end(), own);
            ASSERT_TRUE(behind != card.pictures.begin() && behind != card.pictures.end());
            const int64_t before = *(behind - 1), after = *behind;
            const std::vector<std::string> given = ProbeFrames(GetParam().plugin, path, file.channel);
            ASSERT_FALSE(given.empty()) << "fendra-probe read nothing of " << path;
            bool movedGiven = false;
            for (const std::string& line : given)
                movedGiven = movedGiven || (IsPictureLine(line) && TimeOfLine(line) == own + move.byUs);
            // What a plug-in passes over (a time its format cannot hold, one far
            // outside the recording) is the reader's affair: play is judged on what it gives.
            if (!movedGiven) {
                std::printf("%s: the plug-in passes over the picture moved %s: its placement is not judged\n",
                            GetParam().name, move.what);
                continue;
            }
            const GroupPlayed played = PlayGroup({{path, file.channel}}, {{PlayStep::Rate, 3, 0}}, kPlayLimit);
            const std::vector<std::string> faults = MoveFaults(played, card, before, after, own, start);
            EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
        }
    }
}

// A picture with no neighbour on one side, moved as above and a few seconds
// either way: the last of the recording, and the key frame at 4 s as the
// first after a seek to it. It costs only itself too: the last one is drawn
// an interval behind the one before it (moved ahead, it held the end back by
// its move), the first one an interval before the one behind it, and the
// pictures around it keep their times.
TEST_P(PictureMoves, TheLastPictureAndTheFirstAfterASeekCostOnlyThemselves)
{
    std::vector<PictureMove> moves(std::begin(kPictureMoves), std::end(kPictureMoves));
    moves.insert(moves.end(), std::begin(kEdgeMoves), std::end(kEdgeMoves));
    int judged = 0;
    for (const bool last : {true, false}) {
        for (const PictureMove& move : moves) {
            SCOPED_TRACE(std::string(last ? "the last picture" : "the key frame a seek lands on") + " moved " +
                         move.what);
            const std::string folder = tmp_.Path() + "edge" + std::to_string(judged++) + "/";
            const std::vector<ManifestFile> files =
                WriteCard(GetParam().name, folder, kCardSeconds,
                          {"--damage-at", last ? "last" : std::to_string(kMovedSecond), "--damage-time",
                           std::to_string(move.byUs)});
            ASSERT_FALSE(files.empty()) << "fixturegen wrote no card";
            const ManifestFile& file = files.front();
            const std::string path = folder + file.relativePath;
            CardRecording card = CardRecording::Of(file.frameLines);
            LeaveOutTheMovedPicture(card);
            ASSERT_GE(card.pictures.size(), 2u);
            const int64_t start = card.pictures.front();
            const int64_t own = last ? card.pictures.back() + (card.pictures.back() - card.pictures.end()[-2])
                                     : start + int64_t(kMovedSecond) * 1000000;
            const auto behind = std::upper_bound(card.pictures.begin(), card.pictures.end(), own);
            ASSERT_TRUE(behind != card.pictures.begin());
            const int64_t before = *(behind - 1), after = behind == card.pictures.end() ? own : *behind;
            bool movedGiven = false;
            for (const std::string& line : ProbeFrames(GetParam().plugin, path, file.channel))
                movedGiven = movedGiven || (IsPictureLine(line) && TimeOfLine(line) == own + move.byUs);
            if (!movedGiven)
                continue;
            GroupPlayed played;
            if (last) {
                played = PlayGroup({{path, file.channel}}, {{PlayStep::Rate, 3, 0}}, kPlayLimit);
            } else {
                // A reader may land a seek on the next key frame: just before the moved one, then.
                bool landed = false;
                for (const int seekMs : {kMovedSecond * 1000, kMovedSecond * 1000 - 100}) {
                    CardRecording from = card;
                    played = PlayGroup({{path, file.channel}}, {{PlayStep::Seek, seekMs, 0}, {PlayStep::Rate, 3, 0}},
                                       kPlayLimit);
                    landed = FromTheSeek(played, from, own, start + 1000000) <= own;
                    if (landed) {
                        card = from;
                        break;
                    }
                }
                if (!landed) {
                    std::printf("%s: no seek landed on or before the key frame moved %s: not judged\n",
                                GetParam().name, move.what);
                    continue;
                }
            }
            const std::vector<std::string> faults = MoveFaults(played, card, before, after, own, start);
            EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
        }
    }
}

// Amber's AVI recordings keep no time of each picture's own.
INSTANTIATE_TEST_SUITE_P(Families, PictureMoves,
                         ::testing::Values(PlayFamily{"amber-asf", "fendra_amber"},
                                           PlayFamily{"basalt", "fendra_basalt"}, PlayFamily{"cobalt", "fendra_cobalt"},
                                           PlayFamily{"dune", "fendra_dune"}, PlayFamily{"ember", "fendra_ember"},
                                           PlayFamily{"flint", "fendra_flint"}),
                         FamilyTestName);
