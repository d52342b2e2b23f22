// One wrong length, field, index entry, log record or name on a card costs
// only its own record: damaged copies of fixturegen's cards (with its clip
// and with a stream of ffmpeg's) and hand-built logs, read through the
// plug-ins as the engine binds them, each in a forked child with a time
// limit, and judged on what was kept:
// - a side record whose length word is 1 to 15 bytes too large: every other
//   frame as the recording holds it, with its time;
// - GPS items no receiver writes (whole minutes of 60 or more, a fraction of
//   a minute or more, a hemisphere byte of neither side): that reading's fix
//   taken away, its speed and other readings kept, every other record as
//   before;
// - an AVI recording's idx1 with a few entries out of place around a lost
//   block: the pictures behind the block at their own times, the length;
// - key frames whose headers say predicted: the same frames, seeks and fast
//   play as the undamaged recording;
// - event logs with records whose times are no dates, a damaged record
//   count, several days in "mdvr.log": the events listed;
// - a recording whose name gives a channel outside 1 to 16: the listing, and
//   the log line that says it was left out.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include "ChildRun.h"
#include "DamagedCardSupport.h"
#include "FixtureCard.h"
#include "FixtureClip.h"
#include "KeptFrames.h"
#include "LostBlocks.h"
#include "PluginBinding.h"
#include "PluginReads.h"
#include "RecordMap.h"
#include "SideItems.h"

namespace {

namespace fs = std::filesystem;
using namespace damaged_card;

struct Family {
    const char* name;
    const char* plugin;
};

uint32_t Get32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The index of each record's first frame line.
std::vector<size_t> FirstLines(const std::vector<RecordSpan>& records)
{
    std::vector<size_t> first;
    size_t line = 0;
    for (const RecordSpan& r : records) {
        first.push_back(line);
        line += size_t(r.frames);
    }
    return first;
}

// The lines without those of record k.
std::vector<std::string> WithoutRecord(const std::vector<std::string>& lines, const std::vector<RecordSpan>& records,
                                       size_t k)
{
    const size_t first = FirstLines(records)[k];
    std::vector<std::string> out = lines;
    out.erase(out.begin() + std::ptrdiff_t(first), out.begin() + std::ptrdiff_t(first + size_t(records[k].frames)));
    return out;
}

// A one-channel card of the family with fixturegen's further arguments: its
// first recording's path, manifest entry, bytes and records.
struct Recording {
    std::string path;
    ManifestFile file;
    std::vector<uint8_t> bytes;
    std::vector<RecordSpan> records;
};

bool WriteRecording(const std::string& family, const std::string& folder, int seconds,
                    const std::vector<std::string>& args, Recording& out, size_t which = 0)
{
    const std::vector<ManifestFile> files = WriteCard(family, folder, seconds, args);
    if (files.size() <= which)
        return false;
    out.file = files[which];
    out.path = folder + out.file.relativePath;
    out.bytes = ReadBytes(out.path);
    std::string why;
    return MapRecords(family, out.bytes, out.file.channel, out.records, why);
}

// Reads a damaged copy of the recording from where it lies, and puts the
// recording back.
PluginRead ReadCopy(const Plugin& p, const Recording& r, const std::vector<uint8_t>& copy,
                    const std::vector<int64_t>& seeks = {}, int64_t stepsFrom = -1)
{
    EXPECT_TRUE(WriteFileBytes(r.path, copy));
    PluginRead read = ReadThroughPlugin(p, r.path, r.file.channel, seeks, stepsFrom);
    EXPECT_TRUE(WriteFileBytes(r.path, r.bytes));
    return read;
}

// ---- A side record's length a few bytes too large ----

// The records that carry a side record whose length a damage can set: its
// own record (a side chunk), or in flint the picture chunk whose side
// information it is. Two of them in the second half: one in front of a
// picture and one in front of a sound block, where there are such.
std::vector<size_t> SideRecordsToDamage(const std::string& family, const Recording& r)
{
    const std::vector<size_t> first = FirstLines(r.records);
    auto carries = [&](size_t k) {
        const RecordSpan& rec = r.records[k];
        if (family == "flint")
            return rec.picture && rec.frames == 2;
        return !rec.picture && LineType(r.file.frameLines[first[k]]) == int(FRAME_SIDE_DATA);
    };
    auto isSound = [&](size_t k) {
        return !r.records[k].picture && LineType(r.file.frameLines[first[k]]) == int(FRAME_AUDIO);
    };
    size_t beforePicture = SIZE_MAX, beforeSound = SIZE_MAX;
    for (size_t k = r.records.size() / 2; k + 1 < r.records.size(); ++k) {
        if (!carries(k))
            continue;
        if (beforePicture == SIZE_MAX && r.records[k + 1].picture)
            beforePicture = k;
        if (beforeSound == SIZE_MAX && isSound(k + 1))
            beforeSound = k;
    }
    std::vector<size_t> out;
    for (size_t k : {beforePicture, beforeSound})
        if (k != SIZE_MAX)
            out.push_back(k);
    return out;
}

// The copy with the side record's length word delta bytes larger: flint's
// 16-bit side-information length of its picture chunk, else the record's
// own 32-bit length.
std::vector<uint8_t> WithLongerSide(const std::string& family, const Recording& r, size_t k, uint32_t delta)
{
    std::vector<uint8_t> copy = r.bytes;
    const RecordSpan& rec = r.records[k];
    if (family == "flint") {
        PutField(copy, rec.start + 12, FieldOf(copy, rec.start + 12, 2) + delta, 2);
    } else {
        PutField(copy, rec.lengthAt, FieldOf(copy, rec.lengthAt, 4) + delta, 4);
    }
    return copy;
}

// flint's sound blocks carry the time of the picture in front of them: behind
// a lost picture chunk, those up to the next picture carry the time of the
// picture before it.
void GiveSoundThePictureBefore(std::vector<std::string>& lines, size_t lost)
{
    int64_t before = -1;
    for (size_t i = 0; i < lost && i < lines.size(); ++i)
        if (IsPictureLine(lines[i]))
            before = TimeOfLine(lines[i]);
    for (size_t i = lost; i < lines.size() && !IsPictureLine(lines[i]) && before >= 0; ++i)
        if (LineType(lines[i]) == int(FRAME_AUDIO))
            lines[i] = std::to_string(before) + lines[i].substr(lines[i].find(' '));
}

// A side record whose length word is 1 to 15 bytes too large does not take
// the record behind it: everything but the damaged record (in flint its
// picture chunk) comes as the recording holds it. With 16 and more the word
// already costs only its record.
TEST(DamagedCardOwnRecord, ASideRecordsLengthAFewBytesTooLargeCostsOnlyItself)
{
    const Family families[] = {
        {"basalt", "fendra_basalt"}, {"ember", "fendra_ember"}, {"amber-avi", "fendra_amber"}, {"flint", "fendra_flint"}};
    TempFolder tmp;
    for (const Family& family : families) {
        Plugin plugin;
        ASSERT_TRUE(plugin.Load(Bin(std::string(family.plugin) + ".so"))) << dlerror();
        Recording r;
        ASSERT_TRUE(WriteRecording(family.name, tmp.Path() + family.name + "/", 4, {}, r)) << family.name;
        const PluginRead undamaged = ReadThroughPlugin(plugin, r.path, r.file.channel);
        ASSERT_EQ(FirstDifference(undamaged.frames, r.file.frameLines), "") << family.name << ": undamaged";
        const std::vector<size_t> targets = SideRecordsToDamage(family.name, r);
        ASSERT_FALSE(targets.empty()) << family.name << ": no side record to damage";
        int cases = 0, kept = 0;
        for (size_t k : targets) {
            std::vector<std::string> expected = WithoutRecord(r.file.frameLines, r.records, k);
            if (std::string(family.name) == "flint")
                GiveSoundThePictureBefore(expected, FirstLines(r.records)[k]);
            for (uint32_t delta : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 11u, 12u, 13u, 15u, 16u, 24u}) {
                const PluginRead read = ReadCopy(plugin, r, WithLongerSide(family.name, r, k, delta));
                ++cases;
                const std::string difference = FirstDifference(read.frames, expected);
                kept += read.fault.empty() && difference.empty();
                EXPECT_EQ(read.fault, "") << family.name << " record " << k << " +" << delta;
                EXPECT_EQ(difference, "") << family.name << ": the side record of record " << k << " (at byte "
                                          << r.records[k].start << ") " << delta << " bytes too long";
            }
        }
        std::printf("%s: %d of %d side records a few bytes too long cost only their record\n", family.name, kept,
                    cases);
    }
}

// ---- GPS items no receiver writes ----

// One way of writing a GPS item that no receiver writes, over the item at
// `at`; false where the family's layout cannot hold it.
struct GpsItemDamage {
    const char* what;
    bool (*apply)(const std::string& family, std::vector<uint8_t>& b, size_t at);
};

// A minute in each family's fraction units: 1/3600 of 10^-7 degree in the
// recorders' block, 1/10000 minute in cobalt's; flint's fractions are the
// digits behind the minutes' decimal point (any that is not negative lies
// within the minute).
int64_t FractionPerMinute(const std::string& family)
{
    return family == "cobalt" ? 10000 : family == "flint" ? -1 : 600000000;
}

const GpsItemDamage kGpsItemDamages[] = {
    {"latitude minutes 200",
     [](const std::string&, std::vector<uint8_t>& b, size_t at) {
         b[at + 5] = 200;
         return true;
     }},
    {"longitude minutes 60",
     [](const std::string&, std::vector<uint8_t>& b, size_t at) {
         b[at + 7] = 60;
         return true;
     }},
    {"a latitude fraction of a whole minute",
     [](const std::string& family, std::vector<uint8_t>& b, size_t at) {
         const int64_t minute = FractionPerMinute(family);
         PutField(b, at + 8, uint32_t(minute), 4);      // flint: -1, a fraction no receiver writes
         return true;
     }},
    {"a longitude fraction of 1.5 minutes",
     [](const std::string& family, std::vector<uint8_t>& b, size_t at) {
         const int64_t minute = FractionPerMinute(family);
         if (minute < 0)
             return false;
         PutField(b, at + 12, uint32_t(minute + minute / 2), 4);
         return true;
     }},
    {"north-south byte 'X'",
     [](const std::string& family, std::vector<uint8_t>& b, size_t at) {
         if (family == "flint")
             return false;      // this layout has no hemisphere letters
         b[at + 18] = 'X';
         return true;
     }},
    {"east-west byte 0",
     [](const std::string& family, std::vector<uint8_t>& b, size_t at) {
         if (family == "flint")
             return false;
         b[at + 19] = 0;
         return true;
     }},
};

GpsRecord GpsOf(const std::vector<uint8_t>& side)
{
    GpsRecord gps{};
    if (side.size() >= 4 + sizeof(GpsRecord) && (side[0] & SIDE_HAS_GPS))
        std::memcpy(&gps, side.data() + 4, sizeof(gps));
    return gps;
}

// Every family that carries GPS: one item written as no receiver writes it
// gives no fix (its speed and its other readings stay), and every other
// record comes as from the undamaged card.
TEST(DamagedCardOwnRecord, AGpsItemNoReceiverWritesGivesNoFix)
{
    const Family families[] = {{"amber-asf", "fendra_amber"}, {"amber-avi", "fendra_amber"},
                               {"basalt", "fendra_basalt"},   {"cobalt", "fendra_cobalt"},
                               {"ember", "fendra_ember"},     {"flint", "fendra_flint"}};
    TempFolder tmp;
    for (const Family& family : families) {
        Plugin plugin;
        ASSERT_TRUE(plugin.Load(Bin(std::string(family.plugin) + ".so"))) << dlerror();
        Recording r;
        ASSERT_TRUE(WriteRecording(family.name, tmp.Path() + family.name + "/", 3, {}, r)) << family.name;
        const PluginRead undamaged = ReadThroughPlugin(plugin, r.path, r.file.channel);
        ASSERT_EQ(FirstDifference(undamaged.frames, r.file.frameLines), "") << family.name;
        const size_t at = FindGpsItemWithFix(r.bytes, FixtureClip::PicturesIn(1));
        ASSERT_NE(at, SIZE_MAX) << family.name << ": no GPS item with a fix";
        int cases = 0, refused = 0;
        for (const GpsItemDamage& damage : kGpsItemDamages) {
            std::vector<uint8_t> copy = r.bytes;
            if (!damage.apply(family.name, copy, at))
                continue;
            ++cases;
            const std::string what = std::string(family.name) + ", " + damage.what;
            const PluginRead read = ReadCopy(plugin, r, copy);
            ASSERT_EQ(read.fault, "") << what;
            ASSERT_EQ(read.frames.size(), undamaged.frames.size()) << what;
            ASSERT_EQ(read.sides.size(), undamaged.sides.size()) << what;
            int changed = 0;
            for (size_t i = 0; i < read.frames.size(); ++i) {
                if (read.frames[i] != undamaged.frames[i]) {
                    EXPECT_EQ(LineType(read.frames[i]), int(FRAME_SIDE_DATA)) << what << ": frame " << i;
                }
            }
            for (size_t i = 0; i < read.sides.size(); ++i) {
                const std::vector<uint8_t>& now = read.sides[i];
                const std::vector<uint8_t>& was = undamaged.sides[i];
                if (now == was)
                    continue;
                ++changed;
                const GpsRecord gps = GpsOf(now), before = GpsOf(was);
                ASSERT_EQ(before.valid, 1) << what << ": the damaged item's sample had a fix";
                const double longitude = gps.longitude, latitude = gps.latitude;
                EXPECT_EQ(gps.valid, 0) << what;
                EXPECT_EQ(longitude, 0.0) << what;
                EXPECT_EQ(latitude, 0.0) << what;
                EXPECT_EQ(gps.direction, 0) << what;
                EXPECT_EQ(gps.speed, before.speed) << what << ": the speed could be";
                EXPECT_EQ(gps.speedUnit, before.speedUnit) << what;
                // The sensor and status readings behind the GPS record.
                EXPECT_TRUE(std::equal(now.begin() + 4 + std::ptrdiff_t(sizeof(GpsRecord)), now.end(),
                                       was.begin() + 4 + std::ptrdiff_t(sizeof(GpsRecord)), was.end()))
                    << what << ": the other readings";
                refused += gps.valid == 0;
            }
            EXPECT_EQ(changed, 1) << what << ": side records changed";
        }
        std::printf("%s: %d of %d GPS items no receiver writes give no fix\n", family.name, refused, cases);
    }
}

// ---- idx1 entries out of place around a lost block ----

struct AviIndexEntries {
    size_t begin = 0;           // of the entries
    int64_t base = 0;           // what their offsets count from: the "movi" type field
    std::vector<std::vector<uint8_t>> entries;
};

bool ReadAviIndex(const std::vector<uint8_t>& b, AviIndexEntries& out)
{
    for (size_t at = 12; at + 8 <= b.size();) {
        const size_t size = Get32(b, at + 4);
        if (std::memcmp(&b[at], "LIST", 4) == 0 && std::memcmp(&b[at + 8], "movi", 4) == 0)
            out.base = int64_t(at + 8);
        if (std::memcmp(&b[at], "idx1", 4) == 0) {
            out.begin = at + 8;
            if (out.begin + size != b.size())
                return false;   // fixturegen writes it last
            for (size_t e = out.begin; e + 16 <= b.size(); e += 16)
                out.entries.emplace_back(b.begin() + std::ptrdiff_t(e), b.begin() + std::ptrdiff_t(e + 16));
            return out.base > 0;
        }
        at += 8 + size + (size & 1);
    }
    return false;
}

// The bytes with idx1 holding entries (it ends the file); the RIFF size follows it.
std::vector<uint8_t> WithAviIndex(std::vector<uint8_t> b, const AviIndexEntries& index)
{
    b.resize(index.begin);
    for (const std::vector<uint8_t>& e : index.entries)
        b.insert(b.end(), e.begin(), e.end());
    PutField(b, index.begin - 4, b.size() - index.begin, 4);
    PutField(b, 4, b.size() - 8, 4);
    return b;
}

// amber's AVI recordings of 30 seconds with a block of 64 KiB lost at 40 %
// and idx1 entries out of place in or beside it (a pair swapped inside it or
// at its edge, its entries reversed, one named twice, the entry on either
// side missing, the one in front naming the sound stream): every picture
// behind the block from its first key frame on comes at its own time, and
// the recording keeps its length.
TEST(DamagedCardOwnRecord, AFewIdx1EntriesOutOfPlaceBesideALostBlockKeepThePicturesTimes)
{
    Plugin plugin;
    ASSERT_TRUE(plugin.Load(Bin("fendra_amber.so"))) << dlerror();
    TempFolder tmp;
    const std::string ffmpegClip = MakeFfmpegClip(tmp.Path(), kPlayedClipSize);
    ASSERT_FALSE(ffmpegClip.empty()) << "ffmpeg made no H.264 stream";
    // Each damage rearranges the entries; lost: the places of the entries
    // whose chunks start in the block.
    struct Case {
        const char* what;
        void (*damage)(std::vector<std::vector<uint8_t>>& entries, size_t firstLost, size_t endLost);
    };
    const Case cases[] = {
        {"a pair swapped inside it",
         [](auto& e, size_t first, size_t) { std::swap(e[first + 1], e[first + 2]); }},
        {"the pair at its front edge swapped", [](auto& e, size_t first, size_t) { std::swap(e[first - 1], e[first]); }},
        {"the pair at its back edge swapped", [](auto& e, size_t, size_t end) { std::swap(e[end - 1], e[end]); }},
        {"its entries reversed",
         [](auto& e, size_t first, size_t end) {
             std::reverse(e.begin() + std::ptrdiff_t(first), e.begin() + std::ptrdiff_t(end));
         }},
        {"one of its entries named twice",
         [](auto& e, size_t first, size_t) { e.insert(e.begin() + std::ptrdiff_t(first + 2), e[first + 1]); }},
        {"the entry in front of it missing",
         [](auto& e, size_t first, size_t) { e.erase(e.begin() + std::ptrdiff_t(first - 1)); }},
        {"the entry behind it missing", [](auto& e, size_t, size_t end) { e.erase(e.begin() + std::ptrdiff_t(end)); }},
        {"the entry in front of it naming the sound",
         [](auto& e, size_t first, size_t) { std::memcpy(e[first - 1].data(), "01wb", 4); }},
    };
    int card = 0;
    for (const std::string& clip : {std::string(), ffmpegClip}) {
        const std::string stream = clip.empty() ? "fixturegen's clip" : "ffmpeg's stream";
        Recording r;
        ASSERT_TRUE(WriteRecording("amber-avi", tmp.Path() + "card" + std::to_string(card++) + "/", 30,
                                   clip.empty() ? std::vector<std::string>{} : std::vector<std::string>{"--clip", clip},
                                   r));
        const PluginRead undamaged = ReadThroughPlugin(plugin, r.path, r.file.channel);
        ASSERT_EQ(FirstDifference(undamaged.frames, r.file.frameLines), "") << stream;
        std::vector<uint8_t> lostBytes = r.bytes;
        const std::vector<LostBytes> lost = LoseBlocks(lostBytes, {{0.4, 65536}});
        AviIndexEntries index;
        ASSERT_TRUE(ReadAviIndex(lostBytes, index)) << stream;
        size_t firstLost = SIZE_MAX, endLost = 0;
        for (size_t i = 0; i < index.entries.size(); ++i) {
            const int64_t header = index.base + int64_t(Get32(index.entries[i], 8));
            if (header >= int64_t(lost[0].first) && header < int64_t(lost[0].end)) {
                firstLost = std::min(firstLost, i);
                endLost = i + 1;
            }
        }
        ASSERT_TRUE(firstLost != SIZE_MAX && firstLost > 0 && endLost - firstLost >= 3 && endLost < index.entries.size())
            << stream;
        for (const Case& c : cases) {
            const std::string what = stream + ", " + c.what;
            AviIndexEntries damaged = index;
            c.damage(damaged.entries, firstLost, endLost);
            const PluginRead read = ReadCopy(plugin, r, WithAviIndex(lostBytes, damaged));
            ASSERT_TRUE(read.opened) << what << " " << read.fault;
            const PicturesBehind p = JudgePicturesBehind(r.records, r.file.frameLines, read.frames, lost);
            std::printf("amber-avi, %s: %zu of the %zu pictures behind the block at their times; largest time error "
                        "%lld ms; length %lld ms (undamaged %lld ms)\n",
                        what.c_str(), p.atTheirTimes, p.outside, (long long)(p.largestErrorUs / 1000),
                        (long long)read.durationMs, (long long)undamaged.durationMs);
            EXPECT_GE(p.atTheirTimes, p.fromKey) << what << ": pictures behind the block at their own times ("
                                                 << p.kept << " came, their times up to " << p.largestErrorUs / 1000
                                                 << " ms off)";
            EXPECT_EQ(p.largestErrorUs, 0) << what;
            EXPECT_EQ(read.durationMs, undamaged.durationMs) << what << ": the length";
        }
    }
}

// ---- Key frames whose headers say predicted ----

// The copy with the kind of the key pictures chosen set to predicted in
// their headers (the pictures untouched).
std::vector<uint8_t> WithKeyFramesCalledPredicted(const std::string& family, const Recording& r,
                                                  const std::vector<size_t>& keys)
{
    std::vector<uint8_t> copy = r.bytes;
    for (size_t k : keys) {
        const size_t at = r.records[k].start;
        if (family == "basalt")
            copy[at + 3] = 1;           // kind: 0 key, 1 predicted
        else if (family == "dune")
            copy[at + 3] = 0;           // kind: 1 key, 0 predicted
        else
            copy[at + 1] = '1';         // flint "00ip", ember "00dc": '1' predicted
    }
    return copy;
}

// A key frame (an IDR picture) whose header says predicted is still one:
// the recording reads, seeks and fast-plays as the undamaged one, with every
// key frame after the first so marked, and with the one at 4 s alone.
TEST(DamagedCardOwnRecord, AKeyFrameWhoseHeaderSaysPredictedIsStillOne)
{
    struct KeyFamily {
        const char* name;
        const char* plugin;
        size_t file;        // which of the card's recordings
        const char* what;
    };
    const KeyFamily families[] = {
        {"basalt", "fendra_basalt", 0, "basalt"},
        {"dune", "fendra_dune", 0, "dune"},
        {"flint", "fendra_flint", 0, "flint"},
        {"ember", "fendra_ember", 0, "ember without key-frame index"},
        {"ember", "fendra_ember", 1, "ember with key-frame index"},
    };
    TempFolder tmp;
    const std::string ffmpegClip = MakeFfmpegClip(tmp.Path(), kPlayedClipSize);
    ASSERT_FALSE(ffmpegClip.empty()) << "ffmpeg made no H.264 stream";
    int card = 0;
    for (const KeyFamily& family : families) {
        Plugin plugin;
        ASSERT_TRUE(plugin.Load(Bin(std::string(family.plugin) + ".so"))) << dlerror();
        for (const std::string& clip : {std::string(), ffmpegClip}) {
            const std::string stream = std::string(family.what) + (clip.empty() ? "" : ", ffmpeg's stream");
            Recording r;
            ASSERT_TRUE(WriteRecording(family.name, tmp.Path() + "card" + std::to_string(card++) + "/", 8,
                                       clip.empty() ? std::vector<std::string>{}
                                                    : std::vector<std::string>{"--clip", clip},
                                       r, family.file))
                << stream;
            const PictureEnds ends = EndsOf(r.file);
            std::vector<int64_t> seeks;
            for (int64_t ms : {1000, 2500, 4000, 4200, 6000})
                seeks.push_back(ends.first + ms * 1000);
            const PluginRead undamaged = ReadThroughPlugin(plugin, r.path, r.file.channel, seeks, ends.first);
            ASSERT_EQ(FirstDifference(undamaged.frames, r.file.frameLines), "") << stream;
            // (dune's fast play looks 25 records ahead for a key frame: with
            // ffmpeg's stream, a key frame a second, it finds the first only.)
            ASSERT_FALSE(undamaged.keySteps.empty()) << stream;
            // Every key frame but the first, and the first at or after 4 s alone.
            const std::vector<size_t> first = FirstLines(r.records);
            std::vector<size_t> keys;
            size_t keyAt4 = SIZE_MAX;
            for (size_t k = 0; k < r.records.size(); ++k) {
                if (!r.records[k].key)
                    continue;
                keys.push_back(k);
                if (keyAt4 == SIZE_MAX && TimeOfLine(r.file.frameLines[first[k]]) >= ends.first + 4000000)
                    keyAt4 = k;
            }
            ASSERT_TRUE(keys.size() >= 6 && keyAt4 != SIZE_MAX) << stream;
            const std::pair<const char*, std::vector<size_t>> damages[] = {
                {"every key frame after the first called predicted", {keys.begin() + 1, keys.end()}},
                {"the key frame at 4 s called predicted", {keyAt4}},
            };
            for (const auto& [how, marked] : damages) {
                const std::string what = stream + ", " + how;
                const PluginRead read =
                    ReadCopy(plugin, r, WithKeyFramesCalledPredicted(family.name, r, marked), seeks, ends.first);
                ASSERT_TRUE(read.opened) << what << " " << read.fault;
                EXPECT_EQ(FirstDifference(read.frames, undamaged.frames), "") << what;
                EXPECT_EQ(read.durationMs, undamaged.durationMs) << what;
                for (int64_t t : seeks)
                    EXPECT_EQ(read.landed.count(t) ? read.landed.at(t) : -2, undamaged.landed.at(t))
                        << what << ": a seek to " << (t - ends.first) / 1000 << " ms";
                EXPECT_EQ(read.keySteps, undamaged.keySteps) << what << ": fast play's key frames";
                std::printf("%s: fast play shows %zu of %zu key frames\n", what.c_str(), read.keySteps.size(),
                            undamaged.keySteps.size());
            }
        }
    }
}

// ---- Event logs ----

struct LogRecord {
    int8_t year, month, day, hour, minute, second;     // year - 2000
    uint32_t kind;
    uint8_t flags12, flags13;
};

// "mdvr.log": a 32-byte header with the record count at 4, then 48-byte
// records (time bytes at 0, kind at 8, alarm flags at 12 and 13).
std::vector<uint8_t> MdvrLog(const std::vector<LogRecord>& records, uint32_t count)
{
    std::vector<uint8_t> b(32, 0);
    PutField(b, 4, count, 4);
    for (const LogRecord& r : records) {
        std::vector<uint8_t> rec(48, 0);
        const int8_t t[6] = {r.year, r.month, r.day, r.hour, r.minute, r.second};
        std::memcpy(rec.data(), t, 6);
        PutField(rec, 8, r.kind, 4);
        rec[12] = r.flags12;
        rec[13] = r.flags13;
        b.insert(b.end(), rec.begin(), rec.end());
    }
    return b;
}

// "Alarm_*.bin": a 768-byte header, then 100-byte records (type at 4, the
// time bytes from 8, year since 2000).
std::vector<uint8_t> AlarmLog(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& records)
{
    std::vector<uint8_t> b(768, 0);
    for (const auto& [type, time] : records) {
        std::vector<uint8_t> rec(100, 0);
        PutField(rec, 4, type, 4);
        std::copy(time.begin(), time.end(), rec.begin() + 8);
        b.insert(b.end(), rec.begin(), rec.end());
    }
    return b;
}

// The events the plug-in lists for a folder, "YYYY-MM-DD hh:mm:ss category code" each.
std::vector<std::string> EventsOf(const Plugin& plugin, const std::string& folder)
{
    const ChildResult r = RunForkedWithLimit(
        [&] {
            plugin.initialize();
            plugin.searchEvent(folder.c_str(), nullptr, [](const EventRecord* e, void*) {
                std::printf("event %04u-%02u-%02u %02u:%02u:%02u %d %d\n", e->time.wYear, e->time.wMonth,
                            e->time.wDay, e->time.wHour, e->time.wMinute, e->time.wSecond, e->category, e->code);
            });
            return 0;
        },
        kPluginReadLimit);
    EXPECT_EQ(r.Fault(), "") << folder;
    std::vector<std::string> events;
    for (const std::string& line : SplitLines(r.out))
        if (line.rfind("event ", 0) == 0)
            events.push_back(line.substr(6));
    return events;
}

// A log record whose time is no date is no event; a record count of 0 or 1
// hides none of the records behind it; a day folder's search lists that
// day's alarms of "mdvr.log", a search of another folder every day's.
TEST(DamagedCardOwnRecord, EventLogsListTheirDaysEventsAndNoRecordThatIsNoDate)
{
    Plugin plugin;
    ASSERT_TRUE(plugin.Load(Bin("fendra_amber.so"))) << dlerror();
    TempFolder tmp;
    const std::vector<LogRecord> records = {
        {12, 5, 7, 8, 0, 0, 10002, 0x01, 0x00},        // 1017 on the day
        {12, 5, 6, 9, 0, 0, 10002, 0x00, 0x01},        // 1001 the day before
        {12, 13, 7, 10, 0, 0, 10002, 0x00, 0x02},      // month 13
        {12, 2, 31, 10, 0, 0, 10002, 0x00, 0x02},      // 31 February
        {12, 5, 0, 10, 0, 0, 10002, 0x00, 0x02},       // day 0
        {12, 5, 7, 24, 0, 0, 10002, 0x00, 0x02},       // hour 24
        {12, 5, 7, 10, 60, 0, 10002, 0x00, 0x02},      // minute 60
        {12, 5, 7, 10, 0, 61, 10002, 0x00, 0x02},      // second 61
        {-1, -1, -1, -1, -1, -1, 10002, 0x00, 0x02},   // every byte 255
        {12, 5, 7, 23, 59, 59, 10002, 0x00, 0x02},     // 1002 on the day
    };
    const std::vector<std::string> theDay = {"2012-05-07 08:00:00 2 1017", "2012-05-07 23:59:59 2 1002"};
    const std::vector<std::string> everyDay = {"2012-05-07 08:00:00 2 1017", "2012-05-06 09:00:00 2 1001",
                                               "2012-05-07 23:59:59 2 1002"};
    int card = 0;
    for (uint32_t count : {uint32_t(records.size()), 0u, 1u}) {
        const std::string root = tmp.Path() + "card" + std::to_string(card++) + "/";
        fs::create_directories(root + "2012-05-07/");
        fs::create_directories(root + "recordings/");
        ASSERT_TRUE(WriteFileBytes(root + "mdvr.log", MdvrLog(records, count)));
        EXPECT_EQ(EventsOf(plugin, root + "2012-05-07/"), theDay) << "a count of " << count;
        EXPECT_EQ(EventsOf(plugin, root + "recordings/"), everyDay) << "a count of " << count;
    }
    // The alarm logs of a folder: a record whose time is no date is none.
    const std::string folder = tmp.Path() + "bin/2012-05-07/";
    fs::create_directories(folder);
    ASSERT_TRUE(WriteFileBytes(folder + "Alarm_01.bin",
                               AlarmLog({{0x10001, {12, 5, 7, 8, 0, 0}},
                                         {0x10002, {12, 13, 7, 8, 0, 0}},
                                         {0x10003, {255, 255, 255, 255, 255, 255}},
                                         {0x10004, {12, 2, 30, 8, 0, 0}},
                                         {0x10005, {12, 5, 7, 9, 30, 15}}})));
    EXPECT_EQ(EventsOf(plugin, folder),
              (std::vector<std::string>{"2012-05-07 08:00:00 2 1001", "2012-05-07 09:30:15 2 1005"}));
}

// ---- A channel outside 1 to 16 in a recording's name ----

// The log lines the plug-ins wrote under the state folder.
std::string LogText(const std::string& stateFolder)
{
    std::string text;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(stateFolder, error)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".log")
            continue;
        std::ifstream in(entry.path());
        text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return text;
}

// A recording whose name gives a channel outside 1 to 16 ('0', 'A', 'G', '~')
// has no pane and no place in a group: it is left out of the listing as
// before, but the plug-in's log names it and says why; the card's other
// recordings are listed as before.
TEST(DamagedCardOwnRecord, ARecordingNamedWithAChannelOutside1To16IsLeftOutAndTheLogSaysSo)
{
    struct NameFamily {
        const char* name;
        const char* plugin;
        size_t channelAt;       // in the file name
    };
    const NameFamily families[] = {{"cobalt", "fendra_cobalt", 21},
                                   {"amber-avi", "fendra_amber", 19},
                                   {"ember", "fendra_ember", 35},
                                   {"flint", "fendra_flint", 5}};
    TempFolder tmp;
    int card = 0;
    for (const NameFamily& family : families) {
        for (char channel : {'0', 'A', 'G', '~'}) {
            const std::string what = std::string(family.name) + ", channel '" + channel + "'";
            const std::string root = tmp.Path() + "card" + std::to_string(card++) + "/";
            UseScratchLogFolder();
            std::vector<std::string> args = {Bin("fixturegen"), family.name, "--out", root, "--channels", "2",
                                             "--seconds", "2"};
            ASSERT_EQ(RunProgram(args).status, 0) << what;
            std::vector<ManifestFile> files;
            ASSERT_TRUE(Manifest::Read(root + "manifest.txt", files, nullptr));
            // The second channel's file of the first group.
            const ManifestFile* target = nullptr;
            for (const ManifestFile& f : files)
                if (!target && f.channel == 1)
                    target = &f;
            ASSERT_NE(target, nullptr) << what;
            const fs::path from = root + target->relativePath;
            std::string name = from.filename().string();
            ASSERT_EQ(name[family.channelAt], '2') << what;
            name[family.channelAt] = channel;
            const fs::path to = from.parent_path() / name;
            fs::rename(from, to);
            const std::string day = from.parent_path().string() + "/";
            const std::string state = root + "state/";
            const ChildResult r = RunForkedWithLimit(
                [&] {
                    setenv("XDG_STATE_HOME", state.c_str(), 1);
                    Plugin plugin;
                    if (!plugin.Load(Bin(std::string(family.plugin) + ".so")))
                        return 1;
                    plugin.initialize();
                    plugin.searchFile(day.c_str(), nullptr, [](const FileGroupRecord* g, void*) {
                        for (int i = 0; i < g->count; ++i)
                            std::printf("listed %d %s\n", g->channels[i], g->paths[i]);
                    });
                    return 0;
                },
                kPluginReadLimit);
            ASSERT_EQ(r.Fault(), "") << what;
            int listed = 0;
            for (const std::string& line : SplitLines(r.out)) {
                if (line.rfind("listed ", 0) != 0)
                    continue;
                ++listed;
                EXPECT_EQ(line.find(name), std::string::npos) << what << ": listed as " << line;
            }
            size_t onTheDay = 0;
            for (const ManifestFile& f : files)
                onTheDay += fs::path(root + f.relativePath).parent_path() == from.parent_path();
            EXPECT_EQ(listed, int(onTheDay) - 1) << what << ": the day's other recordings";
            const std::string log = LogText(state);
            EXPECT_NE(log.find(to.string() + " is left out of the listing"), std::string::npos)
                << what << ": the log says\n" << log;
        }
    }
}

}  // namespace
