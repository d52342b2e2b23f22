// Amber groups played through the engine (zentrik-probe): the sounding
// channel's G.726 voice (RTP packing) of an AVI group is heard as the tone the
// generator coded; fast play of ASF and AVI groups shows their key frames.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include "FixtureTestSupport.h"
#include "Manifest.h"
#include "RecordTypes.h"
#include "ToneCheck.h"

namespace {

const std::string kBin = TRAMVUE_BIN_DIR "/";

// The "pictures" count of each "channel" line of zentrik-probe's play report.
std::vector<int> PicturesPerChannel(const std::string& out)
{
    std::vector<int> pictures;
    for (const std::string& line : SplitLines(out)) {
        std::istringstream words(line);
        std::string head, index, word;
        int count = -1;
        if (!(words >> head >> index >> word >> count) || head != "channel" || word != "pictures")
            continue;
        pictures.push_back(count);
    }
    return pictures;
}

}  // namespace

// Fast play shows key frames only, each one the reader's key-frame step hands
// out after the one before: an ASF group must show them as an AVI group does.
TEST(AmberEngine, FastPlayShowsTheKeyFramesOfAsfAndAviGroups)
{
    if (!FileExists(kBin + "zentrik-probe"))
        GTEST_SKIP() << "zentrik-probe is not built";
    for (const char* family : {"amber-asf", "amber-avi"}) {
        SCOPED_TRACE(family);
        TempFolder card;
        ASSERT_EQ(RunProgram({kBin + "fixturegen", family, "--out", card.Path(), "--channels", "2"}).status, 0);
        std::vector<ManifestFile> files;
        ASSERT_TRUE(Manifest::Read(card.Path() + "manifest.txt", files, nullptr));
        std::vector<std::string> args = {kBin + "zentrik-probe", "play", "--rate", "4", "--seconds", "30"};
        std::vector<int> keyFrames;
        for (const ManifestFile& f : files) {
            if (f.group != 0)
                continue;
            args.push_back(card.Path() + f.relativePath);
            int keys = 0;
            for (const std::string& line : f.frameLines) {
                std::istringstream words(line);
                long long time = 0;
                unsigned type = 9;
                words >> time >> type;
                keys += type == FRAME_VIDEO_KEY;
            }
            keyFrames.push_back(keys);
        }
        ASSERT_EQ(keyFrames.size(), 2u);
        const ProgramResult play = RunProgram(args);
        ASSERT_EQ(play.status, 0) << play.out;
        EXPECT_NE(play.out.find("end 1"), std::string::npos) << play.out;
        const std::vector<int> pictures = PicturesPerChannel(play.out);
        ASSERT_EQ(pictures.size(), keyFrames.size()) << play.out;
        for (size_t i = 0; i < pictures.size(); ++i) {
            ASSERT_GT(keyFrames[i], 1);
            // The key frames (one due while the one before is still drawn
            // may be passed over), and the picture play starts with before
            // the fast rate takes over, with the eight read behind it to
            // place its time (what was read is shown, never dropped).
            EXPECT_GE(pictures[i], keyFrames[i] / 2) << play.out;
            EXPECT_LE(pictures[i], keyFrames[i] + 9) << play.out;
        }
    }
}

TEST(AmberEngine, AnAviGroupPlaysItsVoiceTone)
{
    if (!FileExists(kBin + "zentrik-probe"))
        GTEST_SKIP() << "zentrik-probe is not built";
    TempFolder card;
    ASSERT_EQ(RunProgram({kBin + "fixturegen", "amber-avi", "--out", card.Path()}).status, 0);
    std::vector<ManifestFile> files;
    ASSERT_TRUE(Manifest::Read(card.Path() + "manifest.txt", files, nullptr));
    std::vector<std::string> args = {kBin + "zentrik-probe", "play", "--sound", "1", "--seconds", "4"};
    for (const ManifestFile& f : files)
        if (f.group == 0)
            args.push_back(card.Path() + f.relativePath);
    ASSERT_EQ(args.size(), 10u);

    TempFolder out;
    const std::string heardFile = out.Path() + "heard.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", heardFile.c_str(), 1);
    const ProgramResult play = RunProgram(args);
    unsetenv("SDL_DISKAUDIOFILE");
    ASSERT_EQ(play.status, 0) << play.out;
    EXPECT_NE(play.out.find("plugin fendra_amber.so"), std::string::npos) << play.out;
    EXPECT_NE(play.out.find("sound 0"), std::string::npos) << play.out;
    // Channel 1's voice is a 550 Hz tone (440 + 110 per channel).
    EXPECT_GE(ToneSnrDb(ReadSamples(heardFile), 550.0), 20.0);
}
