// End to end through the tools: fixturegen writes a card, fendra-probe reads
// it through the built plug-in, and every file's frames equal the manifest.
#include <gtest/gtest.h>
#include "FixtureTestSupport.h"
#include "Manifest.h"

namespace {

// Must stay ahead of the two paths below, which are built from it: constants in one source file
// are initialised in the order they are written.
const std::string kBin = TRAMVUE_BIN_DIR;
const std::string kPlugin = kBin + "/fendra_cobalt.so";
const std::string kProbe = kBin + "/fendra-probe";

// Puts the plug-in's path ahead of the command, so callers pass just the command and its
// arguments.
ProgramResult Probe(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {kProbe, kPlugin};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv);
}

}  // namespace

TEST(ProbeCard, ACardOfTwoDaysAndFourChannelsReadsAsTheManifestSays)
{
    TempFolder tmp;
    // The closing slash matters, since the manifest's relative paths are appended to this string
    // as they are.
    const std::string card = tmp.Path() + "card/";
    ProgramResult gen = RunProgram({kBin + "/fixturegen", "cobalt", "--out", card, "--days", "2", "--channels", "4"});
    ASSERT_EQ(gen.status, 0);
    std::vector<ManifestFile> files;
    int keyInterval = 0;
    ASSERT_TRUE(Manifest::Read(card + "manifest.txt", files, &keyInterval));
    EXPECT_EQ(keyInterval, 10);
    // Two days of four channels with two recordings each: 2 * 4 * 2 = 16. The listing below must
    // show them as two groups of four files a day.
    ASSERT_EQ(files.size(), 16u);

    ProgramResult check = Probe({"check", card});
    ASSERT_EQ(check.status, 0);
    EXPECT_EQ(SplitLines(check.out).at(0), "check 0");

    ProgramResult days = Probe({"days", card});
    ASSERT_EQ(days.status, 0);
    const std::vector<std::string> dayLines = SplitLines(days.out);
    // Compares the whole list, so the order of the days and the closing slash of each folder count
    // too.
    EXPECT_EQ(dayLines, (std::vector<std::string>{"2023-01-15 " + card + "2023-01-15/",
                                                  "2023-01-16 " + card + "2023-01-16/"}));
    size_t filesListed = 0;
    for (const char* day : {"2023-01-15", "2023-01-16"}) {
        ProgramResult groups = Probe({"files", card + day});
        ASSERT_EQ(groups.status, 0);
        std::vector<std::string> lines = SplitLines(groups.out);
        ASSERT_EQ(lines.size(), 2u) << day;
        for (const std::string& line : lines) {
            EXPECT_NE(line.find("count 4"), std::string::npos) << line;
            // Looks for each manifest path in the line. A file that no group lists leaves the
            // total below 16.
            for (const ManifestFile& f : files)
                if (line.find(card + f.relativePath) != std::string::npos)
                    ++filesListed;
        }
    }
    EXPECT_EQ(filesListed, files.size());

    for (const ManifestFile& f : files) {
        ProgramResult frames = Probe({"frames", card + f.relativePath});
        ASSERT_EQ(frames.status, 0) << f.relativePath;
        // Each file is probed by itself, and its output must equal the manifest's lines in number,
        // order and content.
        EXPECT_EQ(SplitLines(frames.out), f.frameLines) << f.relativePath;
    }
}

TEST(ProbeCard, RefusalsEndWithANonZeroStatus)
{
    TempFolder tmp;
    // The scratch folder is empty here, so there is no card to recognise, and the files named
    // below don't exist.
    EXPECT_NE(Probe({"check", tmp.Path()}).status, 0);
    EXPECT_NE(Probe({"frames", tmp.Path() + "230115-101500-101504-10100P000000-0001.h264"}).status, 0);
    EXPECT_NE(Probe({"info", tmp.Path() + "missing.h264"}).status, 0);
    // Calls the program directly, because Probe would put in the real plug-in and this case needs
    // one that can't be loaded.
    EXPECT_NE(RunProgram({kProbe, tmp.Path() + "nothing.so", "days", tmp.Path()}).status, 0);
    EXPECT_NE(Probe({"unknown", tmp.Path()}).status, 0);
}

TEST(ProbeCard, AnOutFolderRelativeToTheCurrentOneIsWritten)
{
    TempFolder tmp;
    // A shell puts fixturegen in the scratch folder; "card" and "./a/../deep/card" are relative to it.
    const std::string script = "cd '" + tmp.Path() + "' && '" + kBin + "/fixturegen' cobalt --out card --seconds 2" +
                               " && '" + kBin + "/fixturegen' cobalt --out ./a/../deep/card --seconds 2";
    ASSERT_EQ(RunProgram({"/bin/sh", "-c", script}).status, 0);
    // The cards are looked up by their full paths, which shows that they landed under the scratch
    // folder and not under the test's own current one.
    for (const std::string& card : {tmp.Path() + "card/", tmp.Path() + "deep/card/"}) {
        std::vector<ManifestFile> files;
        ASSERT_TRUE(Manifest::Read(card + "manifest.txt", files, nullptr)) << card;
        EXPECT_FALSE(files.empty()) << card;
        ProgramResult check = Probe({"check", card});
        EXPECT_EQ(check.status, 0) << card;
    }
}
