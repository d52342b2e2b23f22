// fendra_amber end to end: fixturegen writes ASF and AVI cards and device
// logs, fendra-probe drives the built plug-in as the engine loads it, and
// what it prints must be exactly what the generator's manifest says.
#include <gtest/gtest.h>
#include <fstream>
#include <map>
#include <sstream>
#include "AmberWriters.h"
#include "FixtureTestSupport.h"
#include "Manifest.h"

namespace {

// Compares the plug-in's printed answers, line by line, with text built from the generator's
// manifest. A card test generates a card in a temporary folder, reads the manifest back and turns
// its entries into the lines the probe must print for the check, days, files and frames commands.
// The event test does the same with events.txt, which lists the wanted lines folder by folder. The
// tests share nothing but the two paths here, and a card has to be generated before it is probed.
const std::string kBin = TRAMVUE_BIN_DIR;
const std::string kPlugin = kBin + "/fendra_amber.so";

// The exit status is dropped: a probe that fails is noticed only through lines that differ from
// the wanted ones.
std::vector<std::string> Probe(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {kBin + "/fendra-probe", kPlugin};
    argv.insert(argv.end(), args.begin(), args.end());
    ProgramResult r = RunProgram(argv);
    return SplitLines(r.out);
}

bool Generate(const std::string& family, const std::string& out)
{
    return RunProgram({kBin + "/fixturegen", family, "--out", out}).status == 0;
}

std::string Clock(const SYSTEMTIME& t)
{
    char s[64];
    std::snprintf(s, sizeof(s), "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    return s;
}

// The "files" lines the manifest's groups must give, in start order.
std::vector<std::string> ExpectedGroups(const std::string& card, const std::vector<ManifestFile>& files,
                                        const std::string& day)
{
    // The map sorts by group number, so the lines come out in that order, while the members of a
    // group keep the order of the manifest.
    std::map<int, std::vector<const ManifestFile*>> groups;
    // Files of other folders, such as protected/, do not start with the day and stay out of the
    // groups.
    for (const ManifestFile& f : files)
        if (f.relativePath.rfind(day, 0) == 0)
            groups[f.group].push_back(&f);
    std::vector<std::string> lines;
    for (auto& [number, members] : groups) {
        // Start, duration and special mark of the line are those of the group's first member
        // alone.
        const ManifestFile& first = *members.front();
        std::string line = Clock(first.start) + " duration " + std::to_string(first.durationMs) + " special " +
                           std::to_string(first.special) + " count " + std::to_string(members.size());
        for (const ManifestFile* m : members)
            line += " " + std::to_string(m->channel) + ":" + card + m->relativePath;
        lines.push_back(line);
    }
    return lines;
}

class AmberCard : public ::testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(AmberCard, ProbePrintsExactlyTheManifest)
{
    const std::string family = GetParam();
    const bool asf = family == "amber-asf";
    TempFolder tmp;
    const std::string card = tmp.Path();
    ASSERT_TRUE(Generate(family, card));
    std::vector<ManifestFile> files;
    ASSERT_TRUE(Manifest::Read(card + "manifest.txt", files, nullptr));
    ASSERT_EQ(files.size(), asf ? 9u : 8u);

    std::vector<std::string> check = {"check 0"};
    for (int i = 0; i < 5; ++i)
        check.push_back("terminal" + std::to_string(i + 1) + " " + (asf ? kAmberTerminalTexts[i] : ""));
    check.push_back("watermark 0");
    // ASF names come with count 0; AVI recordings offer six default names.
    check.push_back(asf ? "io count 0" : "io count 6");
    for (int i = 0; !asf && i < 6; ++i)
        check.push_back("io" + std::to_string(i + 1) + " input" + std::to_string(i + 1));
    EXPECT_EQ(Probe({"check", card}), check);

    EXPECT_EQ(Probe({"days", card}), std::vector<std::string>{"2023-02-20 " + card + "2023-02-20/"});
    EXPECT_EQ(Probe({"files", card + "2023-02-20/"}), ExpectedGroups(card, files, "2023-02-20/"));

    for (const ManifestFile& f : files) {
        // Files under protected/ get a wrong password in front of the right one, so the second
        // entry of the list has to be tried too.
        std::vector<std::string> args = {"frames", card + f.relativePath};
        if (f.relativePath.rfind("protected/", 0) == 0)
            args.insert(args.end(), {"--password", "wrong", "--password", kAmberPassword});
        EXPECT_EQ(Probe(args), f.frameLines) << f.relativePath;
    }
}

INSTANTIATE_TEST_SUITE_P(Families, AmberCard, ::testing::Values("amber-asf", "amber-avi"));

TEST(AmberCardEvents, ProbeListsTheEventsOfBothLogKinds)
{
    TempFolder tmp;
    ASSERT_TRUE(Generate("eventlogs", tmp.Path()));
    std::ifstream in(tmp.Path() + "events.txt");
    std::string line, folder;
    std::vector<std::string> expected;
    int folders = 0;
    while (std::getline(in, line)) {
        if (line.rfind("folder ", 0) == 0) {
            folder = line.substr(7);
            expected.clear();
        } else if (line == "end") {
            EXPECT_EQ(Probe({"events", tmp.Path() + folder}), expected) << folder;
            ++folders;
        } else {
            expected.push_back(line);
        }
    }
    // Without this count an empty events.txt would pass, as no comparison would have run.
    EXPECT_EQ(folders, 2);
}
