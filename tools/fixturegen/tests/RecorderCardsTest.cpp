// Cards as recorders leave them (fixturegen's timing options), every family,
// every kind, read through the family's plug-in as the engine loads it
// (fendra-probe): each file delivers the frames its manifest lists, at their
// times and in their order, and reports the manifest's length and named
// rate, and the search gives each group the manifest's length; the pictures
// of the first file lie as the kind of card says (the gaps, the jitter, the
// pause, the rates); and what a family's layout cannot hold is refused.
#include <gtest/gtest.h>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include "DamagedCardSupport.h"
#include "FamilyParam.h"
#include "KeptFrames.h"

namespace {

using namespace damaged_card;

// The pictures of a manifest file: times from the first one on, key or not.
struct Pictures {
    std::vector<int64_t> t;
    std::vector<bool> key;
};

Pictures PicturesOf(const ManifestFile& f)
{
    Pictures p;
    for (const std::string& line : f.frameLines) {
        long long time = 0;
        unsigned type = 9;
        std::istringstream(line) >> time >> type;
        if (type > FRAME_VIDEO)
            continue;
        p.t.push_back(time);
        p.key.push_back(type == FRAME_VIDEO_KEY);
    }
    const int64_t first = p.t.empty() ? 0 : p.t.front();
    for (int64_t& t : p.t)
        t -= first;
    return p;
}

// "" when every step between two pictures is what `step` says for it (within
// a millisecond: slots of 30 or 15 a second fall between microseconds, and
// amber-asf stamps milliseconds), else the first that is not.
std::string EveryStep(const Pictures& p, const std::function<int64_t(size_t i)>& step)
{
    for (size_t i = 1; i < p.t.size(); ++i) {
        const int64_t got = p.t[i] - p.t[i - 1], want = step(i);
        if (std::llabs(got - want) >= 1000)
            return "picture " + std::to_string(i) + " at " + std::to_string(p.t[i]) + " us comes " +
                   std::to_string(got) + " us after the one before, not " + std::to_string(want);
    }
    return "";
}

// Every picture but the first off its slot of 40 ms by 3 to 15 ms, both ways.
std::string Jittered(const Pictures& p)
{
    int earlier = 0, later = 0;
    for (size_t i = 1; i < p.t.size(); ++i) {
        const int64_t off = p.t[i] - int64_t(i) * 40000;
        if (std::llabs(off) < 3000 || std::llabs(off) > 15000)
            return "picture " + std::to_string(i) + " is " + std::to_string(off) + " us off its slot";
        (off < 0 ? earlier : later)++;
    }
    return earlier && later ? "" : "the pictures are off their slots one way only";
}

// How long the sound of a manifest file lasts, in milliseconds: its audio
// records, 20 ms each in amber's layouts and 40 ms in the others'. Cobalt and
// flint write one ahead of the first picture.
int64_t SoundMs(const ManifestFile& f, const std::string& family)
{
    int64_t records = 0;
    for (const std::string& line : f.frameLines)
        records += LineType(line) == int(FRAME_AUDIO);
    if (family == "cobalt" || family == "flint")
        --records;
    return records * (family.rfind("amber", 0) == 0 ? 20 : 40);
}

struct CardKind {
    const char* what;
    int seconds;                                // of the recorder's clock
    std::vector<std::string> args;
    size_t pictures;                            // in the first file; 0: not judged
    std::function<std::string(const Pictures&)> shape;     // null: not judged
    int namedRate;                              // what the files name, but for
    std::map<std::string, int> namedBy;         // the families that name another
    std::set<std::string> refusedBy;            // families whose layout cannot hold it
};

const std::map<std::string, int> kSay25 = {{"dune", 25}, {"flint", 25}};

std::vector<CardKind> Kinds()
{
    auto steps = [](std::function<int64_t(const Pictures&, size_t)> step) {
        return [step](const Pictures& p) { return EveryStep(p, [&](size_t i) { return step(p, i); }); };
    };
    const auto every = [&](int64_t us) { return steps([us](const Pictures&, size_t) { return us; }); };
    return {
        {"two pictures missing behind each key picture", 2, {"--missing-behind-key", "2"}, 40,
         steps([](const Pictures& p, size_t i) { return p.key[i - 1] ? 120000 : 40000; }), 25, {}, {}},
        {"one picture missing every 12", 2, {"--missing-every", "12"}, 46,
         steps([](const Pictures& p, size_t i) { return (p.t[i - 1] / 40000 + 1) % 12 == 11 ? 80000 : 40000; }), 25,
         {}, {}},
        {"jitter of 3 to 15 ms", 2, {"--jitter", "15", "--jitter-seed", "3"}, 50, Jittered, 25, {}, {"amber-avi"}},
        {"a 60 s pause behind the key picture at 2 s", 3, {"--pause", "2,60"}, 75,
         steps([](const Pictures& p, size_t i) { return p.t[i - 1] == 2000000 && p.key[i - 1] ? 60040000 : 40000; }),
         25, {}, {}},
        {"30 pictures a second", 2, {"--rate", "30"}, 60, every(33333), 30, kSay25, {}},
        {"12.5 pictures a second", 2, {"--rate", "12.5"}, 25, every(80000), 12,
         {{"dune", 25}, {"flint", 25}, {"basalt", 25}, {"ember", 25}}, {}},
        {"25 then 15 pictures a second", 4, {"--rate-change", "2,15"}, 80,
         steps([](const Pictures& p, size_t i) { return p.t[i] <= 2000000 ? 40000 : 66667; }), 25, {},
         {"amber-avi"}},
        {"30 pictures a second named 25", 2, {"--rate", "30", "--named-rate", "25"}, 60, every(33333), 25, {}, {}},
        {"all together", 3,
         {"--rate", "30", "--missing-behind-key", "2", "--missing-every", "12", "--jitter", "12", "--pause", "2,60"},
         0, nullptr, 30, kSay25, {"amber-avi"}},
        // The damages still fall on a picture of such a card, and the
        // manifest places a moved time where the readers do.
        {"pictures missing, a picture's time 5 s late", 2,
         {"--missing-behind-key", "2", "--damage-at", "1", "--damage-time", "5000000"}, 0, nullptr, 25, {}, {}},
        {"a pause, the last picture's length damaged", 3,
         {"--pause", "2,60", "--damage-at", "last", "--damage-length", "0x7FFFFFF0"}, 0, nullptr, 25, {}, {}},
    };
}

// What the plug-in reports of a file: its length and rate.
struct Info {
    int64_t durationMs = -1;
    int frameRate = -1;
};

Info ProbeInfo(const std::string& plugin, const std::string& path, int channel)
{
    Info info;
    for (const std::string& line : SplitLines(RunProgram({Bin("fendra-probe"), Bin(plugin + ".so"), "info", path,
                                                          "--channel", std::to_string(channel)})
                                                  .out)) {
        if (line.rfind("duration ", 0) == 0)
            info.durationMs = std::strtoll(line.c_str() + 9, nullptr, 10);
        else if (line.rfind("framerate ", 0) == 0)
            info.frameRate = std::atoi(line.c_str() + 10);
    }
    return info;
}

// Every group the search lists in the card's folders, against the manifest's
// groups: "" when each lasts what its files do, else what does not.
std::string GroupLengths(const std::string& plugin, const std::string& card, const std::vector<ManifestFile>& files)
{
    std::set<std::string> folders;
    std::map<int, std::vector<const ManifestFile*>> groups;
    for (const ManifestFile& f : files) {
        folders.insert(card + f.relativePath.substr(0, f.relativePath.rfind('/') + 1));
        groups[f.group].push_back(&f);
    }
    std::string wrong;
    std::set<int> listed;
    for (const std::string& folder : folders) {
        for (const std::string& line : SplitLines(RunProgram({Bin("fendra-probe"), Bin(plugin + ".so"), "files",
                                                              folder})
                                                      .out)) {
            const size_t at = line.find(" duration ");
            if (at == std::string::npos)
                continue;
            const int64_t duration = std::strtoll(line.c_str() + at + 10, nullptr, 10);
            for (const ManifestFile& f : files) {
                if (line.find(card + f.relativePath) == std::string::npos || !listed.insert(f.group).second)
                    continue;
                const int want = GroupLengthMs(groups[f.group]);
                if (duration != want)
                    wrong += "the group of " + f.relativePath + " lasts " + std::to_string(duration) +
                             " ms, its files " + std::to_string(want) + " ms; ";
            }
        }
    }
    if (listed.size() != groups.size())
        wrong += "the search lists " + std::to_string(listed.size()) + " of the " + std::to_string(groups.size()) +
                 " groups";
    return wrong;
}

class RecorderCards : public ::testing::TestWithParam<PlayFamily> {};

TEST_P(RecorderCards, EveryFileDeliversWhatItsManifestSays)
{
    const PlayFamily family = GetParam();
    TempFolder tmp;
    int n = 0;
    for (const CardKind& kind : Kinds()) {
        SCOPED_TRACE(kind.what);
        const std::string card = tmp.Path() + "card" + std::to_string(n++) + "/";
        std::vector<std::string> args = {"--channels", "2"};
        args.insert(args.end(), kind.args.begin(), kind.args.end());
        if (kind.refusedBy.count(family.name)) {
            EXPECT_TRUE(WriteCard(family.name, card, kind.seconds, args).empty()) << "the layout cannot hold it";
            continue;
        }
        const std::vector<ManifestFile> files = WriteCard(family.name, card, kind.seconds, args);
        ASSERT_FALSE(files.empty()) << "fixturegen wrote no card";
        // The sound keeps the recorder's clock, whatever its pictures do.
        EXPECT_EQ(SoundMs(files.front(), family.name), kind.seconds * 1000) << files.front().relativePath;
        const Pictures first = PicturesOf(files.front());
        if (kind.pictures) {
            EXPECT_EQ(first.t.size(), kind.pictures) << files.front().relativePath;
        }
        if (kind.shape) {
            EXPECT_EQ(kind.shape(first), "") << files.front().relativePath;
        }
        const auto named = kind.namedBy.find(family.name);
        const int rate = named == kind.namedBy.end() ? kind.namedRate : named->second;
        for (const ManifestFile& f : files) {
            const std::string path = card + f.relativePath;
            const std::string where = f.relativePath + " channel " + std::to_string(f.channel);
            EXPECT_EQ(f.frameRate, rate) << where;
            EXPECT_EQ(FirstDifference(ProbeFrames(family.plugin, path, f.channel), f.frameLines), "") << where;
            const Info info = ProbeInfo(family.plugin, path, f.channel);
            EXPECT_EQ(info.durationMs, f.durationMs) << where;
            EXPECT_EQ(info.frameRate, f.frameRate) << where;
        }
        EXPECT_EQ(GroupLengths(family.plugin, card, files), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Families, RecorderCards,
                         ::testing::Values(PlayFamily{"amber-asf", "fendra_amber"},
                                           PlayFamily{"amber-avi", "fendra_amber"},
                                           PlayFamily{"basalt", "fendra_basalt"}, PlayFamily{"cobalt", "fendra_cobalt"},
                                           PlayFamily{"dune", "fendra_dune"}, PlayFamily{"ember", "fendra_ember"},
                                           PlayFamily{"flint", "fendra_flint"}),
                         FamilyTestName);

// What a family's names, headers or layout cannot state is refused as a
// usage error before anything is written, not written with a wrong manifest.
TEST(RecorderCards, WhatALayoutCannotHoldIsRefused)
{
    struct Case {
        const char* family;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"dune", {"--named-rate", "30"}},
        {"flint", {"--rate", "30", "--named-rate", "30"}},
        {"basalt", {"--named-rate", "12"}},                         // 'C' is a channel-mask digit
        {"basalt", {"--channels", "6", "--named-rate", "30"}},      // the mask takes the rate's place
        {"ember", {"--named-rate", "15"}},                          // '?' in a name on a card
        {"amber-avi", {"--rate", "12.5", "--pause", "1,1"}},        // 12.5 empty chunks
        {"cobalt", {"--jitter", "20"}},                             // half of 40 ms: the order would not stay
        {"cobalt", {"--jitter", "2"}},
        {"cobalt", {"--pause", "2,60"}},                            // behind the recording's end
        {"cobalt", {"--rate-change", "0,15"}},
        {"cobalt", {"--missing-every", "1"}},
        {"cobalt", {"--rate", "12.25"}},
        {"eventlogs", {"--rate", "30"}},
    };
    TempFolder tmp;
    for (const Case& c : cases) {
        std::vector<std::string> args = {Bin("fixturegen"), c.family, "--out", tmp.Path() + "card", "--seconds", "2"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string what = c.family;
        for (const std::string& a : c.args)
            what += " " + a;
        EXPECT_EQ(RunProgram(args).status, 2) << what;
        EXPECT_FALSE(FileExists(tmp.Path() + "card/manifest.txt")) << what;
    }
}

}  // namespace
