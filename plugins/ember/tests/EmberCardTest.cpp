// A generated ember card read through fendra-probe and the built plug-in, as
// the engine reads it: the folder check, the day and file searches and every
// frame must match the generator's manifest; a card that also holds another
// family's files, links and upper-case names.
#include <gtest/gtest.h>
#include <unistd.h>
#include <algorithm>
#include <map>
#include "FixtureTestSupport.h"
#include "Manifest.h"

namespace {

// Folder of the built programs and the plug-in, set by the build. kPlugin is made from kBin, so
// kBin must stay defined first.
const std::string kBin = TRAMVUE_BIN_DIR;
const std::string kPlugin = kBin + "/fendra_ember.so";

ProgramResult Probe(const std::string& command, const std::string& target)
{
    return RunProgram({kBin + "/fendra-probe", kPlugin, command, target});
}

::testing::AssertionResult Generate(const std::string& family, const std::string& out, int channels, int seconds)
{
    const ProgramResult r = RunProgram({kBin + "/fixturegen", family, "--out", out, "--channels",
                                        std::to_string(channels), "--seconds", std::to_string(seconds)});
    // Returned as an assertion result, so a failed ASSERT_TRUE names the family and the exit
    // status.
    if (r.status == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "fixturegen " << family << " ended with " << r.status;
}

std::vector<std::string> Sorted(std::vector<std::string> lines)
{
    // The argument is a copy, so the caller's lines keep their order. Both sides of a groups
    // comparison are sorted, which leaves the order of the groups untested.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The probe's "files" lines that the manifest's groups call for: slots in
// channel order, start, duration and mark from the group's first file.
std::vector<std::string> ExpectedGroups(const std::vector<ManifestFile>& files, const std::string& card,
                                        const std::map<std::string, std::string>& renamed = {})
{
    std::map<std::string, std::vector<const ManifestFile*>> groups;
    for (const ManifestFile& f : files) {
        // Day and group number together form the key, so the same number on two days stays apart:
        // group 3 under 2023-01-15/ becomes 2023-01-15#3.
        const std::string day = f.relativePath.substr(0, f.relativePath.find('/'));
        groups[day + "#" + std::to_string(f.group)].push_back(&f);
    }
    std::vector<std::string> lines;
    for (auto& [key, members] : groups) {
        std::sort(members.begin(), members.end(),
                  [](const ManifestFile* a, const ManifestFile* b) { return a->channel < b->channel; });
        // A key exists only once a file was pushed under it, so front() has one; after the sort it
        // is the lowest channel's.
        const ManifestFile& head = *members.front();
        char text[128];
        std::snprintf(text, sizeof(text), "%04u-%02u-%02u %02u:%02u:%02u duration %d special %d count %zu",
                      head.start.wYear, head.start.wMonth, head.start.wDay, head.start.wHour, head.start.wMinute,
                      head.start.wSecond, head.durationMs, head.special, members.size());
        std::string line = text;
        for (const ManifestFile* m : members) {
            // Looked up by the manifest's path; a file not renamed keeps that name. The start,
            // duration and mark stay the manifest's either way.
            auto it = renamed.find(m->relativePath);
            line += " " + std::to_string(m->channel) + ":" + card + (it == renamed.end() ? m->relativePath : it->second);
        }
        lines.push_back(line);
    }
    return Sorted(lines);
}

std::vector<std::string> WithPrefix(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.rfind(prefix, 0) == 0)
            out.push_back(l);
    return out;
}

class EmberCard : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Made anew for each test, so one may rename and link files without touching another's
        // card. The closing slash matters, because paths are joined by plain appending.
        card_ = tmp_.Path() + "card/";
        ASSERT_TRUE(Generate("ember", card_, 5, 2));
        ASSERT_TRUE(Manifest::Read(card_ + "manifest.txt", files_, nullptr));
        // Without this a nearly empty manifest would let the loops over files_ pass without
        // checking much.
        ASSERT_EQ(files_.size(), 10u);
    }
    TempFolder tmp_;
    std::string card_;
    std::vector<ManifestFile> files_;
};

TEST_F(EmberCard, ProbePrintsWhatTheManifestSays)
{
    const ProgramResult check = Probe("check", card_);
    ASSERT_EQ(check.status, 0);
    const std::vector<std::string> checkLines = SplitLines(check.out);
    EXPECT_EQ(WithPrefix(checkLines, "check"), std::vector<std::string>{"check 0"});
    // The fifth text is empty, yet its line is expected, label and space included.
    const std::vector<std::string> terminal = {"terminal1 EMBER-DEVICE-000123", "terminal2 PLATE-E12345",
                                               "terminal3 DRIVER-WANG", "terminal4 FLEET-EMBER",
                                               "terminal5 "};
    EXPECT_EQ(WithPrefix(checkLines, "terminal"), terminal);

    const ProgramResult days = Probe("days", card_);
    ASSERT_EQ(days.status, 0);
    EXPECT_EQ(SplitLines(days.out), std::vector<std::string>{"2023-01-15 " + card_ + "2023-01-15/"});

    const ProgramResult groups = Probe("files", card_ + "2023-01-15/");
    ASSERT_EQ(groups.status, 0);
    EXPECT_EQ(Sorted(SplitLines(groups.out)), ExpectedGroups(files_, card_));

    for (const ManifestFile& f : files_) {
        SCOPED_TRACE(f.relativePath);
        const ProgramResult frames = Probe("frames", card_ + f.relativePath);
        ASSERT_EQ(frames.status, 0);
        EXPECT_EQ(SplitLines(frames.out), f.frameLines);
    }
}

// Another family's recordings in the same day folder are not ours: the
// search lists our groups only and the folder check still finds ours.
TEST_F(EmberCard, ListsOnlyItsOwnFilesOnAMixedCard)
{
    const std::string mixed = tmp_.Path() + "mixed/";
    ASSERT_TRUE(Generate("cobalt", mixed, 4, 1));
    std::vector<ManifestFile> cobalt;
    // Read before ember is generated, because that run writes its own manifest.txt into the same
    // folder.
    ASSERT_TRUE(Manifest::Read(mixed + "manifest.txt", cobalt, nullptr));
    ASSERT_FALSE(cobalt.empty());
    ASSERT_TRUE(Generate("ember", mixed, 5, 2));
    std::vector<ManifestFile> ember;
    ASSERT_TRUE(Manifest::Read(mixed + "manifest.txt", ember, nullptr));
    // Shows that the second run left the first family's files in place; otherwise the checks below
    // would test a plain ember card.
    ASSERT_TRUE(FileExists(mixed + cobalt.front().relativePath));

    const ProgramResult groups = Probe("files", mixed + "2023-01-15/");
    ASSERT_EQ(groups.status, 0) << groups.out;
    EXPECT_EQ(Sorted(SplitLines(groups.out)), ExpectedGroups(ember, mixed));
    const ProgramResult check = Probe("check", mixed);
    ASSERT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(WithPrefix(SplitLines(check.out), "terminal1"),
              std::vector<std::string>{"terminal1 EMBER-DEVICE-000123"});
    // A foreign recording must be refused with status 1, not read as an empty one.
    EXPECT_EQ(Probe("frames", mixed + cobalt.front().relativePath).status, 1);
}

// A day folder linked to another, a link back up and a linked recording are
// never followed; an upper-case extension is still ours.
TEST_F(EmberCard, NeverFollowsLinksAndMatchesNamesInAnyCase)
{
    const std::string day = card_ + "2023-01-15/";
    // If followed, this link would list the same day's files a second time under 2023-01-16.
    ASSERT_EQ(symlink(day.c_str(), (card_ + "2023-01-16").c_str()), 0);
    // Points from the day folder up to the card, so a recursive walk that followed it would go
    // round in a loop.
    ASSERT_EQ(symlink("..", (day + "2023-01-17").c_str()), 0);
    const std::string original = files_.front().relativePath;
    std::string upper = original;
    upper.replace(upper.size() - 5, 5, ".GREC");
    ASSERT_EQ(rename((card_ + original).c_str(), (card_ + upper).c_str()), 0);
    // Made after the rename, so that it points to a real recording: it must be left out because it
    // is a link, not because its target is absent.
    ASSERT_EQ(symlink((card_ + upper).c_str(), (day + "EMBR0001-230115-103000-000000-00I00100.grec").c_str()), 0);

    const ProgramResult days = Probe("days", card_);
    EXPECT_EQ(SplitLines(days.out), std::vector<std::string>{"2023-01-15 " + card_ + "2023-01-15/"});
    const ProgramResult groups = Probe("files", day);
    ASSERT_EQ(groups.status, 0);
    // Only the file's name may differ from the manifest; one more slot or group would mean that a
    // link was followed.
    EXPECT_EQ(Sorted(SplitLines(groups.out)), ExpectedGroups(files_, card_, {{original, upper}}));
    const ProgramResult frames = Probe("frames", card_ + upper);
    EXPECT_EQ(SplitLines(frames.out), files_.front().frameLines);
}

}  // namespace
