// Damaged times in play: cards of fixturegen's, with its clip and with a
// stream of ffmpeg's, whose times are damaged the ways cards come out of
// vehicles, read through the plug-in (fendra-probe) and played through the
// engine in a forked child with a time limit. Judged on what play kept: the
// start and the length, every picture at its own time (none early, none held
// up by another's time), the side data delivered.
// - the second key frame's time 0, -1, the lowest and highest there are, ten
//   years later or an hour earlier, in a recording without a key-frame index
//   (ember's first group, flint): the start and length stay the recording's;
// - every side-data record the plug-in gives reaches the program in play, the
//   first one and the last one included, and those of a card whose side times
//   are out of order;
// - one picture's time 4.5 s ahead inside the recording costs only that
//   picture: the pictures and side data behind it keep their own times;
// - a recording that grows while it plays: the pictures written after it was
//   opened play at their own times, none early.
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <climits>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include "AVPlay.h"
#include "DamagedCardSupport.h"
#include "FamilyParam.h"
#include "PlayLog.h"
#include "RecordMap.h"

namespace {

using namespace damaged_card;
using namespace std::chrono_literals;

// Far above what a sound play of these short recordings takes on a loaded
// machine, far below a hang.
constexpr double kPlayLimit = 40 * kSlower;
// A picture drawn this long (of the play clock) before its time was drawn
// early: one is due 50 ms ahead, and the clock moves in ticks.
constexpr int kEarlyMs = 250;

// The 64-bit time of a record in the file, little-endian.
int64_t TimeAt(const std::vector<uint8_t>& b, size_t at)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | b[at + size_t(i)];
    return int64_t(v);
}
void PutTime(std::vector<uint8_t>& b, size_t at, int64_t time)
{
    for (int i = 0; i < 8; ++i)
        b[at + size_t(i)] = uint8_t(uint64_t(time) >> (8 * i));
}

std::vector<uint8_t> ReadAll(const std::string& path)
{
    return ReadFileBytes(path);
}
bool WriteAll(const std::string& path, const uint8_t* data, size_t size, bool append = false)
{
    std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    return bool(out);
}

// In the child: plays the file at the rate until the end (at most limit
// seconds), appending `rest` to it `appendAfter` into play when it is not
// empty, and tells what it saw.
int PlayAndTell(const std::string& file, int rate, double limit, const std::vector<uint8_t>& rest = {},
                std::chrono::milliseconds appendAfter = 0ms)
{
    LoggingPlayer player;
    if (!player.Open(file))
        return 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
    AVPLAY_Play(player.Handle());
    AVPLAY_SetPlayRate(player.Handle(), rate);
    std::thread writer;
    if (!rest.empty())
        writer = std::thread([&] {
            std::this_thread::sleep_for(appendAfter);
            WriteAll(file, rest.data(), rest.size(), true);
        });
    while (player.Ends() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    if (writer.joinable())
        writer.join();
    AVPLAY_Stop(player.Handle());
    player.Tell();
    return 0;
}

Played Play(const std::string& file, int rate, const std::vector<uint8_t>& rest = {},
            std::chrono::milliseconds appendAfter = 0ms)
{
    return PlayInChild([&] { return PlayAndTell(file, rate, kPlayLimit, rest, appendAfter); },
                       kPlayLimit + 20 * kSlower);
}

// What the plug-in gives: its frame lines, pictures and side data apart.
struct Given {
    std::vector<std::string> lines;
    std::vector<int64_t> pictures;
    std::multiset<std::pair<int64_t, int>> sides;

    static Given Of(const std::string& plugin, const std::string& path, int channel)
    {
        Given g;
        g.lines = ProbeFrames(plugin, path, channel);
        for (const std::string& line : g.lines) {
            long long time = 0;
            unsigned type = 9;
            int length = 0;
            std::istringstream(line) >> time >> type >> length;
            if (type <= 1)
                g.pictures.push_back(time);
            else if (type == 3)
                g.sides.insert({time, length});
        }
        return g;
    }
};

// The plug-in's first frame time of the file, 0 when it cannot open it.
int64_t ProbeFirstTime(const std::string& plugin, const std::string& path)
{
    for (const std::string& line : SplitLines(RunProgram({Bin("fendra-probe"), Bin(plugin + ".so"), "info", path}).out))
        if (line.rfind("first ", 0) == 0)
            return std::strtoll(line.c_str() + 6, nullptr, 10);
    return 0;
}

// Pictures drawn before the clock reached their times (from the start
// `first`), in words; empty when none.
std::string EarlyPictures(const Played& played, int64_t first)
{
    std::ostringstream out;
    int early = 0;
    for (const Played::Picture& p : played.pictures) {
        const int64_t dueMs = (p.time - first) / 1000;
        if (p.clockMs < dueMs - kEarlyMs && early++ < 3)
            out << " the picture at " << dueMs << " ms drawn at " << p.clockMs << " ms;";
    }
    if (early > 0)
        out << " " << early << " pictures early of " << played.pictures.size();
    return out.str();
}

using Family = PlayFamily;

// A card of the family, once with fixturegen's clip and once with ffmpeg's
// stream, and its first recording (the first group, channel 0).
class PlayTimes : public ::testing::TestWithParam<Family> {
protected:
    struct Card {
        std::string what;           // which clip
        std::string folder;
        ManifestFile file;
        int keyInterval = 0;
        std::string Path() const { return folder + file.relativePath; }
    };

    std::vector<Card> MakeCards(int seconds, const std::vector<std::string>& extra = {})
    {
        const std::string ffmpegClip = MakeFfmpegClip(tmp_.Path(), kPlayedClipSize);
        EXPECT_FALSE(ffmpegClip.empty()) << "ffmpeg made no H.264 stream";
        std::vector<Card> cards;
        for (int ffmpeg = 0; ffmpeg < 2; ++ffmpeg) {
            const std::string clip = ffmpeg ? ffmpegClip : std::string();
            if (ffmpeg && clip.empty())
                break;
            Card card;
            card.what = clip.empty() ? "fixturegen's clip" : "ffmpeg's stream";
            card.folder = tmp_.Path() + "card" + std::to_string(cards.size()) + "/";
            std::vector<std::string> args = extra;
            if (!clip.empty())
                args.insert(args.end(), {"--clip", clip});
            const std::vector<ManifestFile> files = WriteCard(GetParam().name, card.folder, seconds, args);
            EXPECT_FALSE(files.empty()) << card.what << ": fixturegen wrote no card";
            if (files.empty())
                continue;
            card.file = files.front();
            std::vector<ManifestFile> all;
            Manifest::Read(card.folder + "manifest.txt", all, &card.keyInterval);
            cards.push_back(card);
        }
        return cards;
    }

    TempFolder tmp_;
};

}  // namespace

// The second key frame's time damaged in a recording without a key-frame
// index: the plug-in and the engine keep the recording's start and length,
// and every picture plays at its own time.
class SecondKeyFrameTime : public PlayTimes {};

TEST_P(SecondKeyFrameTime, KeepsTheStartTheLengthAndThePicturesTimes)
{
    const std::string plugin = GetParam().plugin;
    for (const Card& card : MakeCards(4)) {
        const std::vector<uint8_t> original = ReadAll(card.Path());
        std::vector<RecordSpan> records;
        std::string why;
        ASSERT_TRUE(MapRecords(GetParam().name, original, card.file.channel, records, why)) << why;
        std::vector<const RecordSpan*> keys;
        for (const RecordSpan& r : records)
            if (r.key)
                keys.push_back(&r);
        ASSERT_GE(keys.size(), 3u) << card.what;
        const size_t at = keys[1]->timeAt;
        const int64_t own = TimeAt(original, at);
        const int64_t first = ProbeFirstTime(plugin, card.Path());
        const int64_t hourUs = 3600LL * 1000000, tenYearsUs = 3652LL * 24 * hourUs;
        const std::pair<const char*, int64_t> damages[] = {
            {"0", 0}, {"-1", -1}, {"the lowest", INT64_MIN}, {"ten years later", own + tenYearsUs},
            {"an hour earlier", own - hourUs}, {"the highest", INT64_MAX},
        };
        const std::string path = card.folder + "damaged/" + card.file.relativePath;
        CreateFolderTree(path.substr(0, path.rfind('/') + 1));
        for (const auto& [what, value] : damages) {
            SCOPED_TRACE(card.what + ", the second key frame's time " + what);
            std::vector<uint8_t> damaged = original;
            PutTime(damaged, at, value);
            ASSERT_TRUE(WriteAll(path, damaged.data(), damaged.size()));
            EXPECT_EQ(ProbeFirstTime(plugin, path), first);
            EXPECT_EQ(ProbeDurationMs(plugin, path), card.file.durationMs);
            const Played played = Play(path, 3);
            ASSERT_EQ(played.fault, "");
            ASSERT_TRUE(played.opened);
            EXPECT_EQ(played.lengthMs, card.file.durationMs);
            EXPECT_EQ(played.first, first);
            EXPECT_EQ(EarlyPictures(played, first), "");
            // The damaged key frame's own group may go with it, no more.
            const size_t pictures = Given::Of(plugin, card.Path(), card.file.channel).pictures.size();
            EXPECT_GE(played.pictures.size() + size_t(card.keyInterval), pictures);
            EXPECT_EQ(played.ends, 1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(WithoutKeyFrameIndex, SecondKeyFrameTime,
                         ::testing::Values(Family{"ember", "fendra_ember"}, Family{"flint", "fendra_flint"}), FamilyTestName);

// Every side-data record the plug-in gives reaches the program in play, at
// its time, once: the first at the first picture's time and the last behind
// the last picture too; and on a basalt card, one side record's time moved
// 4.5 s ahead, and the side records' times in reverse.
class SideDataInPlay : public PlayTimes {};

TEST_P(SideDataInPlay, EveryRecordThePluginGivesReachesTheProgram)
{
    const std::string plugin = GetParam().plugin;
    for (const Card& card : MakeCards(4)) {
        std::vector<std::pair<std::string, std::string>> copies = {{"as written", card.Path()}};
        if (std::string(GetParam().name) == "basalt") {
            const std::vector<uint8_t> original = ReadAll(card.Path());
            std::vector<RecordSpan> records;
            std::string why;
            ASSERT_TRUE(MapRecords("basalt", original, card.file.channel, records, why)) << why;
            std::vector<size_t> sides;      // where the side records keep their times
            for (const RecordSpan& r : records)
                if (!r.picture && original[r.start + 3] == 3)
                    sides.push_back(r.timeAt);
            ASSERT_GE(sides.size(), 3u);
            std::vector<uint8_t> ahead = original, reversed = original;
            PutTime(ahead, sides[1], TimeAt(original, sides[1]) + 4500000);
            for (size_t i = 0; i < sides.size(); ++i)
                PutTime(reversed, sides[i], TimeAt(original, sides[sides.size() - 1 - i]));
            for (const auto& [what, bytes] : {std::pair{"a side time 4.5 s ahead", &ahead},
                                              std::pair{"side times in reverse", &reversed}}) {
                const std::string path = card.folder + what + "/" + card.file.relativePath;
                CreateFolderTree(path.substr(0, path.rfind('/') + 1));
                ASSERT_TRUE(WriteAll(path, bytes->data(), bytes->size()));
                copies.push_back({what, path});
            }
        }
        for (const auto& [what, path] : copies) {
            SCOPED_TRACE(card.what + ", " + what);
            const Given given = Given::Of(plugin, path, card.file.channel);
            const Played played = Play(path, 3);
            ASSERT_EQ(played.fault, "");
            ASSERT_TRUE(played.opened);
            EXPECT_EQ(played.ends, 1);
            EXPECT_EQ(played.sides, given.sides) << played.sides.size() << " side records delivered of "
                                                 << given.sides.size();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Families, SideDataInPlay,
                         ::testing::Values(Family{"amber-asf", "fendra_amber"}, Family{"amber-avi", "fendra_amber"},
                                           Family{"basalt", "fendra_basalt"}, Family{"cobalt", "fendra_cobalt"},
                                           Family{"ember", "fendra_ember"}, Family{"flint", "fendra_flint"}),
                         FamilyTestName);

// One picture's time 4.5 s ahead, still inside a 6 s recording (fixturegen
// --damage-at 1 --damage-time 4500000): that picture plays in its place
// between its neighbours, the pictures behind it at their own times (not
// held until the damaged time), and the side data with them.
class PictureTimeAhead : public PlayTimes {};

TEST_P(PictureTimeAhead, CostsOnlyThatPicture)
{
    const std::string plugin = GetParam().plugin;
    for (const Card& card : MakeCards(6, {"--damage-at", "1", "--damage-time", "4500000"})) {
        SCOPED_TRACE(card.what);
        const Given given = Given::Of(plugin, card.Path(), card.file.channel);
        // The damaged picture: the one whose time lies outside its neighbours'.
        size_t damaged = 0;
        for (size_t i = 1; i + 1 < given.pictures.size() && !damaged; ++i)
            if (given.pictures[i] > given.pictures[i + 1] && given.pictures[i - 1] <= given.pictures[i + 1])
                damaged = i;
        ASSERT_NE(damaged, 0u) << "no picture's time lies ahead of its neighbours'";
        const int64_t before = given.pictures[damaged - 1], after = given.pictures[damaged + 1];
        const int64_t moved = given.pictures[damaged];
        const Played played = Play(card.Path(), 1);
        ASSERT_EQ(played.fault, "");
        ASSERT_TRUE(played.opened);
        EXPECT_EQ(played.ends, 1);
        EXPECT_EQ(played.lengthMs, card.file.durationMs);
        ASSERT_EQ(played.pictures.size(), given.pictures.size());
        for (size_t i = 0; i < given.pictures.size(); ++i) {
            const int64_t time = played.pictures[i].time;
            if (i == damaged) {
                EXPECT_TRUE(time >= before && time <= after) << "the damaged picture played at " << time;
            } else {
                EXPECT_EQ(time, given.pictures[i]) << "picture " << i;
            }
        }
        // Not held until the damaged time: drawn before the clock came within a second of it.
        EXPECT_LT(played.pictures[damaged + 1].clockMs, (moved - played.first) / 1000 - 1000);
        EXPECT_EQ(EarlyPictures(played, played.first), "");
        // Side data as the plug-in gives it; the damaged picture's own (where
        // the format derives it from the picture) goes with that picture.
        std::multiset<std::pair<int64_t, int>> expected = given.sides, delivered = played.sides;
        for (auto it = expected.begin(); it != expected.end();) {
            const auto same = delivered.find(*it);
            if (same != delivered.end()) {
                delivered.erase(same);
                it = expected.erase(it);
            } else {
                ++it;
            }
        }
        for (const auto& [time, length] : expected)
            EXPECT_EQ(time, moved) << "a side record at " << time << " not delivered";
        EXPECT_EQ(delivered.size(), expected.size());
        for (const auto& [time, length] : delivered)
            EXPECT_TRUE(time >= before && time <= after) << "a side record delivered at " << time;
    }
}

// Amber's AVI recordings keep no time of each picture's own.
INSTANTIATE_TEST_SUITE_P(Families, PictureTimeAhead,
                         ::testing::Values(Family{"amber-asf", "fendra_amber"},
                                           Family{"basalt", "fendra_basalt"}, Family{"cobalt", "fendra_cobalt"},
                                           Family{"dune", "fendra_dune"}, Family{"ember", "fendra_ember"},
                                           Family{"flint", "fendra_flint"}),
                         FamilyTestName);

// A cobalt recording of 12 s that held 3 s when it was opened; the rest is
// written just after play starts. Every picture plays at its own time, none
// early, and play ends after the last.
class GrowingRecording : public PlayTimes {};

TEST_P(GrowingRecording, PicturesWrittenAfterTheOpenPlayAtTheirTimes)
{
    const std::string plugin = GetParam().plugin;
    for (const Card& card : MakeCards(12)) {
        SCOPED_TRACE(card.what);
        const std::vector<uint8_t> whole = ReadAll(card.Path());
        const Given given = Given::Of(plugin, card.Path(), card.file.channel);
        std::vector<RecordSpan> records;
        std::string why;
        ASSERT_TRUE(MapRecords(GetParam().name, whole, card.file.channel, records, why)) << why;
        // Cut in front of the picture at 3 s.
        const auto cut = std::find_if(records.begin(), records.end(), [&](const RecordSpan& r) {
            return r.picture && r.timeAt != RecordSpan::kNone && TimeAt(whole, r.timeAt) >= given.pictures[0] + 3000000;
        });
        ASSERT_NE(cut, records.end());
        const std::string path = card.folder + "growing/" + card.file.relativePath;
        CreateFolderTree(path.substr(0, path.rfind('/') + 1));
        ASSERT_TRUE(WriteAll(path, whole.data(), cut->start));
        const Played played = Play(path, 2, std::vector<uint8_t>(whole.begin() + long(cut->start), whole.end()), 300ms);
        ASSERT_EQ(played.fault, "");
        ASSERT_TRUE(played.opened);
        EXPECT_EQ(played.ends, 1);
        EXPECT_EQ(played.pictures.size(), given.pictures.size());
        EXPECT_EQ(EarlyPictures(played, played.first), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Cobalt, GrowingRecording, ::testing::Values(Family{"cobalt", "fendra_cobalt"}), FamilyTestName);
