// An amber AVI group played through the engine (zentrik-probe): the sounding
// channel's G.726 voice (RTP packing) is heard as the tone the generator coded.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include "FixtureTestSupport.h"
#include "Manifest.h"
#include "ToneCheck.h"

namespace {

const std::string kBin = TRAMVUE_BIN_DIR "/";

}  // namespace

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
