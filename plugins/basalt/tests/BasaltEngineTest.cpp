// A basalt group played through the engine by zentrik-probe: every channel
// shows pictures and the sounding channel plays its fixture tone (G.726 in
// the ITU packing), heard through SDL's disk audio driver.
#include <gtest/gtest.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "FixtureTestSupport.h"
#include "ToneCheck.h"
#include "Manifest.h"

namespace {

const std::string kBin = TRAMVUE_BIN_DIR "/";

}  // namespace

TEST(BasaltThroughTheEngine, AGroupPlaysPicturesAndTheSoundingChannelsTone)
{
    // The probe is a separate program, so a build without it skips the test instead of failing.
    if (access((kBin + "zentrik-probe").c_str(), X_OK) != 0)
        GTEST_SKIP() << "zentrik-probe is not built";
    TempFolder tmp;
    const std::string card = tmp.Path() + "card/";
    ASSERT_EQ(RunProgram({kBin + "fixturegen", "basalt", "--out", card, "--channels", "4", "--seconds", "6"}).status,
              0);
    std::vector<ManifestFile> files;
    ASSERT_TRUE(Manifest::Read(card + "manifest.txt", files, nullptr));

    // The group of one four-channel file, and the group split over two files.
    struct Case { int group; int sound; double frequency; };
    // Each row names the group, the channel to be heard and the frequency its fixture tone has.
    const Case cases[] = {{0, 1, 550.0}, {1, 2, 660.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        std::vector<std::string> args{kBin + "zentrik-probe", "play", "--sound", std::to_string(c.sound),
                                      "--seconds", "4"};
        // The outer loop runs over channels so the paths come in channel order; a file that holds
        // several channels is named once for each.
        for (int channel = 0; channel < 4; ++channel)
            for (const ManifestFile& f : files)
                if (f.group == c.group && f.channel == channel)
                    args.push_back(card + f.relativePath);
        // Six fixed arguments and four paths: a missing manifest entry stops the test here, before
        // the probe runs.
        ASSERT_EQ(args.size(), 10u);
        const std::string heardFile = tmp.Path() + "heard" + std::to_string(c.group) + ".raw";
        // SDL's disk driver writes the sound to a file, which needs no sound device; each group
        // gets a file of its own.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", heardFile.c_str(), 1);
        const ProgramResult play = RunProgram(args);
        unsetenv("SDL_DISKAUDIOFILE");
        ASSERT_EQ(play.status, 0) << play.out;
        EXPECT_NE(play.out.find("plugin fendra_basalt.so"), std::string::npos) << play.out;
        EXPECT_NE(play.out.find("sound 0"), std::string::npos) << play.out;
        // The count follows the text directly, so atoi starts right behind it.
        for (int channel = 0; channel < 4; ++channel) {
            const std::string head = "channel " + std::to_string(channel) + " pictures ";
            const size_t at = play.out.find(head);
            ASSERT_NE(at, std::string::npos) << play.out;
            EXPECT_GT(std::atoi(play.out.c_str() + at + head.size()), 25) << play.out;
        }
        const std::vector<int16_t> heard = ReadSamples(heardFile);
        // Rules out an almost empty recording before the tone is measured.
        ASSERT_GT(heard.size(), 8000u);
        EXPECT_GE(ToneSnrDb(heard, c.frequency), 20.0);
        // Checks 825 Hz for the first case and 990 Hz for the second: a strong tone there would
        // mean the wrong channel sounds.
        EXPECT_LT(ToneSnrDb(heard, c.frequency * 1.5), 10.0) << "another channel's tone";
    }
}
