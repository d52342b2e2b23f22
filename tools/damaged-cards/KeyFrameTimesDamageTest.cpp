// Damaged times on key frames, played through the engine and searched: one
// of a recording's first three key frames timed early or late, by seconds or
// by minutes (the recording keeps its start and its length, and the search
// gives that length), and a key frame inside it timed an hour early or two
// hours late (it costs only its own time: every picture of its run is
// drawn). On 10-second cards of every family (ember with its key-frame index
// and without), with fixturegen's clip and with a stream of ffmpeg's, each
// key frame's time moved in a copy of the recording (and in ember's index
// with it). Judged against the card as the plug-in reads it undamaged: every
// picture drawn, at its own time (the damaged one between its neighbours),
// none early; every reading delivered; paused seeks to 5 s and 9.9 s showing
// the pictures there; fast play's key-frame steps through the plug-in
// reaching the key frames they reach on the card (the damaged one between
// its neighbours, or at its own time where that still fits the recording:
// the engine places it); a conversion (copied) of the whole recording
// completing with as many pictures as the card's.
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include "AVPlay.h"
#include "ChildRun.h"
#include "DamagedCardSupport.h"
#include "EngineSteps.h"
#include "OutputChecks.h"
#include "PlayLog.h"
#include "PluginReads.h"
#include "RecordMap.h"

namespace {

using namespace damaged_card;
using namespace std::chrono_literals;

// A 10-second recording plays in under 2 s at six times its speed (every
// picture still decoded and drawn, as the picture moves are played): the
// limit lies far above that on a loaded machine, far below the minutes a
// start set by a damaged time would keep the clock away from the pictures.
constexpr double kPlayLimit = 30 * kSlower;
constexpr int kRate = 3;                        // six times the recording's speed
constexpr int64_t kSecondUs = 1000000;
constexpr int64_t kPictureUs = 40000;           // the cards' picture interval
// A picture drawn this long (of the play clock) before its time was drawn
// early: one is due 50 ms ahead, and the clock moves in ticks.
constexpr int kEarlyMs = 250;
const int kSeeksMs[] = {5000, 9900};

bool WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    CreateFolderTree(path.substr(0, path.rfind('/') + 1));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

uint64_t Field(const std::vector<uint8_t>& b, size_t at, int width)
{
    uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = v << 8 | b[at + size_t(i)];
    return v;
}

void PutField(std::vector<uint8_t>& b, size_t at, uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        b[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// Moves the time of the key frame whose record is `key` by shiftUs: the
// 64-bit microseconds where the family keeps them, amber's ASF packets' 32-bit
// milliseconds; in ember's key-frame index too, as a recorder's clock writes
// both. False where the family keeps no time of each picture (amber's AVI).
bool MoveKeyTime(const std::string& family, std::vector<uint8_t>& b, const RecordSpan& key, int64_t shiftUs)
{
    if (family == "amber-asf") {
        const size_t at = key.start + 24;       // fixturegen's payload: the object's time in ms
        PutField(b, at, uint32_t(int64_t(Field(b, at, 4)) + shiftUs / 1000), 4);
        return true;
    }
    if (key.timeAt == RecordSpan::kNone)
        return false;
    const int64_t own = int64_t(Field(b, key.timeAt, 8));
    PutField(b, key.timeAt, uint64_t(own + shiftUs), 8);
    if (family == "ember" && Field(b, 68, 4) != 0) {
        for (size_t e = size_t(Field(b, 68, 4)) + 8; e + 64 <= b.size(); e += 64)
            if (Field(b, e + 4, 4) == key.start && int64_t(Field(b, e + 8, 8)) == own)
                PutField(b, e + 8, uint64_t(own + shiftUs), 8);
    }
    return true;
}

// In the child: seeks paused to each of kSeeksMs and tells the picture each
// shows, then plays from the start to the end at kRate and tells every
// picture drawn with the play clock, every side record and the ends.
int SeekPlayAndTell(const std::string& file)
{
    LoggingPlayer player;
    if (!player.Open(file))
        return 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kPlayLimit);
    AVPLAY_Play(player.Handle());
    AVPLAY_Pause(player.Handle(), 1);
    for (const int ms : kSeeksMs) {
        const size_t before = player.PicturesDrawn();
        AVPLAY_SetPlayTime(player.Handle(), ms);
        // A paused seek draws its pictures before it returns; waited for all the same.
        while (player.PicturesDrawn() == before && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(10ms);
        if (player.PicturesDrawn() > before)
            player.TellSeek(ms);
    }
    AVPLAY_Stop(player.Handle());
    player.Forget();
    AVPLAY_Play(player.Handle());
    AVPLAY_SetPlayRate(player.Handle(), kRate);
    while (player.Ends() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    AVPLAY_Stop(player.Handle());
    player.Tell();
    return 0;
}

// The pictures a conversion (copied) of the recording holds, -1 when it
// did not complete.
long long ConvertedPictures(const std::string& file, const std::string& out)
{
    InitializeEngineOnce();
    std::remove(out.c_str());
    const ChildResult r = RunForkedWithLimit([&] { return EngineConvert(file, false, out); }, 40 * kSlower);
    int state = -1;
    for (const std::string& line : SplitLines(r.out))
        if (std::sscanf(line.c_str(), "state %d", &state) == 1)
            break;
    const AviSummary avi = ProbeAvi(out);
    return r.Fault().empty() && state == 1 && avi.read ? avi.videoFrames : -1;
}

// The length the search gives the group of the file's folder's only recording.
int SearchedLengthMs(const std::string& card)
{
    InitializeEngineOnce();
    const ChildResult r = RunForkedWithLimit([&] { return EngineSearch(card); }, 20 * kSlower);
    for (const std::string& line : SplitLines(r.out)) {
        int duration = 0;
        if (std::sscanf(line.c_str(), "group duration_ms %d", &duration) == 1)
            return duration;
    }
    return -1;
}

// What the plug-in gives of a recording: its pictures' times, its side
// records, the key frames fast play steps to from its start and the pictures
// its conversion holds.
struct CardReading {
    std::vector<int64_t> pictures, steps;
    std::multiset<std::pair<int64_t, int>> sides;
    int64_t lengthMs = -1;
    long long converted = -1;

    static CardReading Of(const std::string& plugin, const std::string& path, int channel)
    {
        CardReading c;
        for (const std::string& line : ProbeFrames(plugin, path, channel)) {
            long long time = 0;
            unsigned type = 9;
            int length = 0;
            std::istringstream(line) >> time >> type >> length;
            if (type <= 1)
                c.pictures.push_back(time);
            else if (type == 3)
                c.sides.insert({time, length});
        }
        c.lengthMs = ProbeDurationMs(plugin, path);
        Plugin p;
        if (p.Load(Bin(plugin + ".so")) && !c.pictures.empty())
            c.steps = ReadThroughPlugin(p, path, channel, {}, c.pictures.front()).keySteps;
        c.converted = ConvertedPictures(path, path + ".avi");
        return c;
    }
};

struct Family {
    const char* name;
    const char* plugin;
    size_t file;                // which of the card's recordings (ember's second has an index)
};

void PrintTo(const Family& family, std::ostream* out)
{
    *out << family.name << (family.file ? " (indexed)" : "");
}

std::string NameOf(const ::testing::TestParamInfo<Family>& info)
{
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name + (info.param.file ? "_indexed" : "");
}

// Which key frame a damage hits: one of the first three, or the one nearest 4 s.
constexpr int kInside = -1;

struct KeyDamage {
    const char* what;
    int key;
    int64_t shiftUs;
};

class KeyFrameTimes : public ::testing::TestWithParam<Family> {
protected:
    // Plays the damaged copy and judges it against the card's reading.
    // damaged: the index of the damaged key frame among the card's pictures;
    // moved its own time in the copy.
    void Judge(const std::string& what, const std::string& path, const std::string& folder, const CardReading& card,
               size_t damaged, int64_t moved)
    {
        Plugin plugin;
        ASSERT_TRUE(plugin.Load(Bin(std::string(GetParam().plugin) + ".so"))) << dlerror();
        const PluginRead read = ReadThroughPlugin(plugin, path, 0, {}, card.pictures.front());
        const long long converted = ConvertedPictures(path, folder + "out.avi");
        const Played seen = PlayInChild([&] { return SeekPlayAndTell(path); }, kPlayLimit + 20 * kSlower);
        const int searched = SearchedLengthMs(folder);
        // What play kept of the card, for the record.
        std::printf("%s%s, %s: length %d ms (the card's %lld), search %d ms, starts %+lld ms; %zu of %zu pictures "
                    "drawn, %zu of %zu readings delivered, %zu of %zu key frames in fast play, %lld of %lld "
                    "pictures converted; seeks",
                    GetParam().name, GetParam().file ? " (indexed)" : "", what.c_str(), seen.lengthMs,
                    static_cast<long long>(card.lengthMs), searched,
                    static_cast<long long>((seen.first - card.pictures.front()) / 1000), seen.pictures.size(),
                    card.pictures.size(), seen.sides.size(), card.sides.size(), read.keySteps.size(),
                    card.steps.size(), converted, card.converted);
        for (const auto& [ms, time] : seen.seeks)
            std::printf(" %d -> %lld ms", ms, static_cast<long long>((time - card.pictures.front()) / 1000));
        std::printf("\n");
        ASSERT_EQ(seen.fault, "");
        ASSERT_TRUE(seen.opened);
        // The start and the length the card's pictures give (the damaged
        // first key frame gives way to the picture behind it).
        const int64_t first = card.pictures.front();
        EXPECT_LE(std::llabs(seen.first - first), kPictureUs) << "the recording starts at " << seen.first;
        EXPECT_LE(std::llabs(seen.lengthMs - card.lengthMs), kPictureUs / 1000) << "its length";
        EXPECT_EQ(searched, seen.lengthMs) << "the search's length beside the open's";
        // Every picture drawn, at its own time; the damaged one between its neighbours.
        EXPECT_EQ(seen.ends, 1);
        ASSERT_EQ(seen.pictures.size(), card.pictures.size()) << "pictures drawn of those on the card";
        for (size_t i = 0; i < seen.pictures.size(); ++i) {
            const int64_t time = seen.pictures[i].time;
            if (i == damaged) {
                EXPECT_TRUE((i == 0 || time >= card.pictures[i - 1]) &&
                            (i + 1 == card.pictures.size() || time <= card.pictures[i + 1]))
                    << "the damaged key frame drawn at " << time;
            } else {
                EXPECT_EQ(time, card.pictures[i]) << "picture " << i;
            }
        }
        int early = 0;
        for (const Played::Picture& p : seen.pictures)
            early += p.clockMs < (p.time - seen.first) / 1000 - kEarlyMs;
        EXPECT_EQ(early, 0) << "pictures drawn before their time";
        // Every reading on the card delivered; the damaged picture's own
        // (where the format derives it from the picture) with the picture.
        std::multiset<std::pair<int64_t, int>> missing = card.sides, extra = seen.sides;
        for (auto it = missing.begin(); it != missing.end();) {
            const auto same = extra.find(*it);
            if (same == extra.end()) {
                ++it;
                continue;
            }
            extra.erase(same);
            it = missing.erase(it);
        }
        EXPECT_EQ(extra.size(), missing.size()) << seen.sides.size() << " readings delivered of " << card.sides.size();
        for (const auto& [time, length] : missing)
            EXPECT_EQ(time, card.pictures[damaged]) << "a reading at " << time << " not delivered";
        for (const auto& [time, length] : extra)
            EXPECT_TRUE((damaged == 0 || time >= card.pictures[damaged - 1]) &&
                        (damaged + 1 == card.pictures.size() || time <= card.pictures[damaged + 1]))
                << "a reading delivered at " << time;
        // Fast play steps to the key frames it steps to on the card.
        ASSERT_EQ(read.fault, "");
        ASSERT_EQ(read.keySteps.size(), card.steps.size()) << "key frames in fast play of those on the card";
        for (size_t k = 0; k < card.steps.size(); ++k) {
            const int64_t time = read.keySteps[k];
            if (card.steps[k] == card.pictures[damaged]) {
                EXPECT_TRUE(time == moved || ((k == 0 || time >= card.steps[k - 1]) &&
                                              (k + 1 == card.steps.size() || time <= card.steps[k + 1])))
                    << "fast play's damaged key frame at " << time;
            } else {
                EXPECT_EQ(time, card.steps[k]) << "key frame " << k << " in fast play";
            }
        }
        // A conversion keeps every picture the card's does, and completes.
        EXPECT_GE(card.converted, 0) << "the card's own conversion";
        EXPECT_EQ(converted, card.converted) << "pictures converted";
        // Paused seeks show the pictures there.
        ASSERT_EQ(seen.seeks.size(), std::size(kSeeksMs));
        for (const auto& [ms, time] : seen.seeks)
            EXPECT_LE(std::llabs(time - (seen.first + ms * 1000)), kSecondUs)
                << "a seek to " << ms << " ms showed the picture at " << (time - seen.first) / 1000 << " ms";
    }

    TempFolder tmp_;
};

}  // namespace

TEST_P(KeyFrameTimes, CostOnlyTheirOwnTime)
{
    const Family& family = GetParam();
    const std::string ffmpegClip = MakeFfmpegClip(tmp_.Path(), kPlayedClipSize);
    ASSERT_FALSE(ffmpegClip.empty()) << "ffmpeg made no H.264 stream";
    const KeyDamage fixturegens[] = {
        {"the first key frame 300 s early", 0, -300 * kSecondUs},
        {"the first key frame 590 s early", 0, -590 * kSecondUs},
        {"the first key frame 5 s early", 0, -5 * kSecondUs},
        {"the first key frame 5 s late", 0, 5 * kSecondUs},
        {"the second key frame 5 s early", 1, -5 * kSecondUs},
        {"the third key frame 590 s late", 2, 590 * kSecondUs},
        {"a key frame inside an hour early", kInside, -3600 * kSecondUs},
        {"a key frame inside two hours late", kInside, 7200 * kSecondUs},
    };
    const KeyDamage ffmpegs[] = {
        {"the first key frame 300 s early", 0, -300 * kSecondUs},
        {"a key frame inside two hours late", kInside, 7200 * kSecondUs},
    };
    int copy = 0;
    for (const bool ffmpeg : {false, true}) {
        const std::string folder = tmp_.Path() + (ffmpeg ? "ffmpeg/" : "fixturegen/");
        std::vector<std::string> args;
        if (ffmpeg)
            args = {"--clip", ffmpegClip};
        const std::vector<ManifestFile> files = WriteCard(family.name, folder, 10, args);
        ASSERT_GT(files.size(), family.file) << "fixturegen wrote no card";
        const ManifestFile& file = files[family.file];
        const std::string original = folder + file.relativePath;
        const std::vector<uint8_t> bytes = ReadBytes(original);
        std::vector<RecordSpan> records;
        std::string why;
        ASSERT_TRUE(MapRecords(family.name, bytes, file.channel, records, why)) << why;
        // The key frames, and how many pictures lie in front of each.
        std::vector<std::pair<const RecordSpan*, size_t>> keys;
        size_t pictures = 0;
        for (const RecordSpan& r : records) {
            if (r.key)
                keys.push_back({&r, pictures});
            pictures += r.picture;
        }
        ASSERT_GE(keys.size(), 5u);
        const CardReading card = CardReading::Of(family.plugin, original, file.channel);
        ASSERT_EQ(card.pictures.size(), pictures);
        size_t inside = 0;
        for (size_t k = 0; k < keys.size(); ++k)
            if (std::llabs(card.pictures[keys[k].second] - card.pictures.front() - 4 * kSecondUs) <
                std::llabs(card.pictures[keys[inside].second] - card.pictures.front() - 4 * kSecondUs))
                inside = k;
        for (const KeyDamage& d : ffmpeg ? std::vector<KeyDamage>(std::begin(ffmpegs), std::end(ffmpegs))
                                         : std::vector<KeyDamage>(std::begin(fixturegens), std::end(fixturegens))) {
            const std::string what = std::string(ffmpeg ? "ffmpeg's stream, " : "fixturegen's clip, ") + d.what;
            SCOPED_TRACE(what);
            const auto& [key, before] = keys[d.key == kInside ? inside : size_t(d.key)];
            std::vector<uint8_t> damaged = bytes;
            // Amber's AVI recordings keep no time of each picture's own: the card as it is.
            if (MoveKeyTime(family.name, damaged, *key, d.shiftUs)) {
                ASSERT_NE(damaged, bytes);
            }
            const std::string copyFolder = tmp_.Path() + "copy" + std::to_string(copy++) + "/";
            const std::string path = copyFolder + file.relativePath;
            ASSERT_TRUE(WriteAll(path, damaged));
            Judge(what, path, copyFolder, card, before, card.pictures[before] + d.shiftUs);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Families, KeyFrameTimes,
                         ::testing::Values(Family{"amber-asf", "fendra_amber", 0}, Family{"amber-avi", "fendra_amber", 0},
                                           Family{"basalt", "fendra_basalt", 0}, Family{"cobalt", "fendra_cobalt", 0},
                                           Family{"dune", "fendra_dune", 0}, Family{"ember", "fendra_ember", 0},
                                           Family{"ember", "fendra_ember", 1}, Family{"flint", "fendra_flint", 0}),
                         NameOf);
