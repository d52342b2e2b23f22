// Damaged cards, as they come out of vehicles: blocks of a card lost inside a
// recording of 30 seconds (every family, with fixturegen's clip and with a
// stream of ffmpeg's), the AVI recordings' key-frame table (idx1) written
// half or pointing elsewhere, alone and in pairs, and the ASF recordings'
// start date damaged. Each damaged recording is read through its plug-in as
// the engine binds it, in a forked child with a time limit, and judged on
// what was kept: the pictures and their times, the length (also the one the
// search lists), the key frames a seek and fast play find, the start the
// search lists.
//
// Each lost-block case also says on standard output how many of the pictures
// behind the block came, and the largest error of their times.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include "ChildRun.h"
#include "DamagedCardSupport.h"
#include "FixtureCard.h"
#include "KeptFrames.h"
#include "LostBlocks.h"
#include "PluginBinding.h"
#include "PluginReads.h"
#include "RecordMap.h"

namespace {

using namespace damaged_card;

struct Family {
    const char* name;
    const char* plugin;
};

const Family kFamilies[] = {
    {"amber-asf", "fendra_amber"}, {"amber-avi", "fendra_amber"}, {"basalt", "fendra_basalt"},
    {"cobalt", "fendra_cobalt"},   {"dune", "fendra_dune"},       {"ember", "fendra_ember"},
    {"flint", "fendra_flint"},
};

class DamagedCardBlocks : public ::testing::TestWithParam<Family> {
protected:
    void SetUp() override
    {
        ffmpegClip_ = MakeFfmpegClip(tmp_.Path(), kPlayedClipSize);
        ASSERT_FALSE(ffmpegClip_.empty()) << "ffmpeg made no H.264 stream";
        ASSERT_TRUE(plugin_.Load(Bin(std::string(GetParam().plugin) + ".so"))) << dlerror();
    }

    TempFolder tmp_;
    std::string ffmpegClip_;
    Plugin plugin_;
};

// Blocks of 4 and 64 KiB lost (zeros) inside a recording of 30 seconds: the
// frames in front of them come as from the undamaged recording, every picture
// behind them from the first key frame on comes at its own time, and the
// recording keeps its length. In amber's AVI recordings the idx1 behind the
// blocks is intact (once also with its key flags lost).
TEST_P(DamagedCardBlocks, PicturesBehindALostBlockKeepTheirTimes)
{
    const std::string family = GetParam().name;
    struct Case {
        const char* what;
        std::vector<LostBlock> blocks;
        const char* aviIndexDamage;     // amber-avi only
    };
    const Case cases[] = {
        {"4 KiB lost at the middle", {{0.5, 4096}}, ""},
        {"64 KiB lost at 40 %", {{0.4, 65536}}, ""},
        {"64 KiB lost at 30 % and at 60 %", {{0.3, 65536}, {0.6, 65536}}, ""},
        {"64 KiB lost at 40 %, the idx1's key flags cleared", {{0.4, 65536}}, "flags"},
    };
    int card = 0;
    for (const std::string& clip : {std::string(), ffmpegClip_}) {
        const std::string stream = clip.empty() ? "fixturegen's clip" : "ffmpeg's stream";
        // The cases of a card (the same stream, the same index) share it: it
        // is written and read undamaged once, and each case damages it afresh.
        for (const char* index : {"", "flags"}) {
            if (*index && family != "amber-avi")
                continue;
            std::vector<std::string> args;
            if (!clip.empty())
                args = {"--clip", clip};
            if (*index)
                args.insert(args.end(), {"--damage-idx1", index});
            const std::string folder = tmp_.Path() + "card" + std::to_string(card++) + "/";
            const std::vector<ManifestFile> files = WriteCard(family, folder, 30, args);
            ASSERT_FALSE(files.empty()) << stream << (*index ? ", idx1 " : "") << index << ": fixturegen wrote no card";
            const ManifestFile& f = files.front();
            const std::string path = folder + f.relativePath;
            const std::vector<uint8_t> original = ReadBytes(path);
            std::vector<RecordSpan> records;
            std::string why;
            ASSERT_TRUE(MapRecords(family, original, f.channel, records, why)) << why;
            const PluginRead undamaged = ReadThroughPlugin(plugin_, path, f.channel);
            int damaged = 0;
            for (const Case& c : cases) {
                if (std::string(c.aviIndexDamage) != index)
                    continue;
                const std::string what = family + ", " + stream + ", " + c.what;
                if (!undamaged.opened) {
                    ADD_FAILURE() << what << ": the undamaged recording is refused " << undamaged.fault;
                    continue;
                }

                std::vector<uint8_t> bytes = original;
                const std::vector<LostBytes> lost = LoseBlocks(bytes, c.blocks);
                ASSERT_TRUE(WriteFileBytes(path, bytes));
                const PluginRead read = ReadThroughPlugin(plugin_, path, f.channel);
                if (!read.opened) {
                    ADD_FAILURE() << what << ": refused " << read.fault;
                    continue;
                }
                EXPECT_EQ(read.fault, "") << what;
                const KeptExpectation expected = ExpectKept(records, FindDamage(original, bytes));
                const Kept kept = CompareKept(f.frameLines, read.frames, expected);
                const PicturesBehind p = JudgePicturesBehind(records, f.frameLines, read.frames, lost);
                std::printf("%s: %zu of the %zu pictures behind the block kept, %zu at their times; largest time "
                            "error %lld ms; length %lld ms (undamaged %lld ms)\n",
                            what.c_str(), p.kept, p.outside, p.atTheirTimes, (long long)(p.largestErrorUs / 1000),
                            (long long)read.durationMs, (long long)undamaged.durationMs);
                EXPECT_GE(kept.prefix, expected.framesBefore) << what << ": the frames in front of the damage";
                EXPECT_GE(p.atTheirTimes, p.fromKey) << what << ": pictures behind the block at their own times ("
                                                     << p.kept << " came, their times up to "
                                                     << p.largestErrorUs / 1000 << " ms off)";
                EXPECT_EQ(p.largestErrorUs, 0) << what;
                EXPECT_EQ(read.durationMs, undamaged.durationMs) << what << ": the length";
                EXPECT_EQ(SearchedDurationMs(GetParam().plugin, path, folder + "alone" + std::to_string(damaged++) + "/"),
                          read.durationMs)
                    << what << ": the search lists another length than the recording plays";
            }
        }
    }
}

// A start date damaged in the ASF recordings' user data (its date and time
// bytes 0x7F or 0xFF): the reader and the search's group take the start from
// the recording's name, where fixturegen wrote the same start.
TEST(DamagedCardAsfStart, ADamagedStartDateGivesWayToTheNamesTime)
{
    Plugin plugin;
    ASSERT_TRUE(plugin.Load(Bin("fendra_amber.so"))) << dlerror();
    TempFolder tmp;
    for (const char* value : {"0x7F", "0xFF"}) {
        const std::string folder = tmp.Path() + value + "/";
        const std::vector<ManifestFile> files = WriteCard("amber-asf", folder, 4, {"--damage-start-date", value});
        ASSERT_FALSE(files.empty()) << value;
        const ManifestFile& f = files.front();
        const std::string path = folder + f.relativePath;
        const std::string day = path.substr(0, path.rfind('/') + 1);
        const ChildResult r = RunForkedWithLimit(
            [&] {
                plugin.initialize();
                void* handle = nullptr;
                if (plugin.open(path.c_str(), f.channel, nullptr, 0, 0, &handle) == RESULT_OK && handle) {
                    FileInfo info{};
                    plugin.fileInfo(handle, &info);
                    const SYSTEMTIME& t = info.start;
                    std::printf("reader %04u-%02u-%02u %02u:%02u:%02u\n", t.wYear, t.wMonth, t.wDay, t.wHour,
                                t.wMinute, t.wSecond);
                    plugin.close(handle);
                }
                plugin.searchFile(day.c_str(), nullptr, [](const FileGroupRecord* g, void*) {
                    std::printf("group %04u-%02u-%02u %02u:%02u:%02u %s\n", g->start.wYear, g->start.wMonth,
                                g->start.wDay, g->start.wHour, g->start.wMinute, g->start.wSecond, g->paths[0]);
                });
                return 0;
            },
            kPluginReadLimit);
        ASSERT_EQ(r.Fault(), "") << value;
        char want[48];
        std::snprintf(want, sizeof(want), "%04u-%02u-%02u %02u:%02u:%02u", f.start.wYear, f.start.wMonth,
                      f.start.wDay, f.start.wHour, f.start.wMinute, f.start.wSecond);
        EXPECT_NE(r.out.find(std::string("reader ") + want), std::string::npos) << "date bytes " << value << ":\n"
                                                                                << r.out;
        EXPECT_NE(r.out.find(std::string("group ") + want + " " + path), std::string::npos)
            << "date bytes " << value << ":\n" << r.out;
    }
}

// amber's AVI recordings of 30 seconds with their idx1 damaged, alone and in
// pairs (the chunks untouched), with fixturegen's clip and ffmpeg's stream:
// they open, every frame comes as the recording holds it, with the length;
// a seek to 20 s lands on the key frame at or before it, and fast play from
// the middle steps through every key frame from there on.
TEST(DamagedCardAviIndex, AnIndexIsBelievedOnlyAsFarAsThePicturesBearItOut)
{
    Plugin plugin;
    ASSERT_TRUE(plugin.Load(Bin("fendra_amber.so"))) << dlerror();
    TempFolder tmp;
    const std::string ffmpegClip = MakeFfmpegClip(tmp.Path(), kPlayedClipSize);
    ASSERT_FALSE(ffmpegClip.empty());
    const char* const damages[] = {"flags",       "first-key", "keys-from-15",        "all-key",
                                   "flags-moved", "offsets",   "flags+offsets",       "flags-moved+offsets",
                                   "all-key+offsets"};
    int card = 0;
    for (const std::string& clip : {std::string(), ffmpegClip}) {
        for (const char* how : damages) {
            std::vector<std::string> args = {"--damage-idx1", how};
            if (!clip.empty())
                args.insert(args.end(), {"--clip", clip});
            const std::string what = std::string("idx1 ") + how + (clip.empty() ? "" : ", ffmpeg's stream");
            const std::string folder = tmp.Path() + "card" + std::to_string(card++) + "/";
            const std::vector<ManifestFile> files = WriteCard("amber-avi", folder, 30, args);
            ASSERT_FALSE(files.empty()) << what << ": fixturegen wrote no card";
            const ManifestFile& f = files.front();
            const PictureEnds ends = EndsOf(f);
            std::vector<int64_t> keys;
            for (const std::string& line : f.frameLines)
                if (LineType(line) == int(FRAME_VIDEO_KEY))
                    keys.push_back(TimeOfLine(line));
            ASSERT_GE(keys.size(), 20u);
            const int64_t at20 = ends.first + 20000000;
            const int64_t keyAt20 = *std::prev(std::upper_bound(keys.begin(), keys.end(), at20));
            const int64_t middle = keys[keys.size() / 2];
            const PluginRead read = ReadThroughPlugin(plugin, folder + f.relativePath, f.channel, {at20}, middle);
            EXPECT_EQ(read.fault, "") << what;
            if (!read.opened) {
                ADD_FAILURE() << what << ": refused";
                continue;
            }
            EXPECT_EQ(FirstDifference(read.frames, f.frameLines), "") << what;
            EXPECT_EQ(read.durationMs, f.durationMs) << what;
            EXPECT_EQ(SearchedDurationMs("fendra_amber", folder + f.relativePath, folder + "alone/"), read.durationMs)
                << what << ": the search lists another length than the recording plays";
            EXPECT_EQ(read.landed.count(at20) ? read.landed.at(at20) : -2, keyAt20) << what << ": a seek to 20 s";
            EXPECT_EQ(read.keySteps, std::vector<int64_t>(keys.begin() + std::ptrdiff_t(keys.size() / 2), keys.end()))
                << what << ": fast play's key frames from the middle";
        }
    }
}

void PrintTo(const Family& family, std::ostream* out)
{
    *out << family.name;
}

std::string FamilyName(const ::testing::TestParamInfo<Family>& info)
{
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Families, DamagedCardBlocks, ::testing::ValuesIn(kFamilies), FamilyName);

}  // namespace
