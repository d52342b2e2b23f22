// A flint group played through the engine by zentrik-probe: both channels
// show pictures and the sounding channel plays its fixture tone (DVI4 voice),
// heard through SDL's disk audio driver.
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

// The plug-ins' logs go to a scratch folder, never the user's.
const TempFolder g_stateFolder;
const bool g_stateSet = setenv("XDG_STATE_HOME", g_stateFolder.Path().c_str(), 1) == 0;

const std::string kBin = TRAMVUE_BIN_DIR "/";

// The fixture gives channel n a tone of 440 + 110 n Hz.
double ToneOfChannel(int channel)
{
    return 440.0 + 110.0 * channel;
}

}  // namespace

TEST(FlintThroughTheEngine, AGroupPlaysPicturesAndTheSoundingChannelsTone)
{
    if (access((kBin + "zentrik-probe").c_str(), X_OK) != 0)
        GTEST_SKIP() << "zentrik-probe is not built";
    TempFolder tmp;
    const std::string card = tmp.Path() + "card/";
    ASSERT_EQ(RunProgram({kBin + "fixturegen", "flint", "--out", card, "--channels", "2", "--seconds", "6"}).status,
              0);
    std::vector<ManifestFile> files;
    ASSERT_TRUE(Manifest::Read(card + "manifest.txt", files, nullptr));

    // A group with the data-end field and the alarm group whose channels start
    // a second apart, each sounding another channel.
    struct Case { int group; int sound; };
    const Case cases[] = {{0, 1}, {1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        std::vector<std::string> args{kBin + "zentrik-probe", "play", "--sound", std::to_string(c.sound),
                                      "--seconds", "4"};
        for (int channel = 0; channel < 2; ++channel)
            for (const ManifestFile& f : files)
                if (f.group == c.group && f.channel == channel)
                    args.push_back(card + f.relativePath);
        ASSERT_EQ(args.size(), 8u);
        const std::string heardFile = tmp.Path() + "heard" + std::to_string(c.group) + ".raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", heardFile.c_str(), 1);
        const ProgramResult play = RunProgram(args);
        unsetenv("SDL_DISKAUDIOFILE");
        ASSERT_EQ(play.status, 0) << play.out;
        EXPECT_NE(play.out.find("plugin fendra_flint.so"), std::string::npos) << play.out;
        EXPECT_NE(play.out.find("sound 0"), std::string::npos) << play.out;
        for (int channel = 0; channel < 2; ++channel) {
            const std::string head = "channel " + std::to_string(channel) + " pictures ";
            const size_t at = play.out.find(head);
            ASSERT_NE(at, std::string::npos) << play.out;
            EXPECT_GT(std::atoi(play.out.c_str() + at + head.size()), 25) << play.out;
        }
        const std::vector<int16_t> heard = ReadSamples(heardFile);
        ASSERT_GT(heard.size(), 8000u);
        EXPECT_GE(ToneSnrDb(heard, ToneOfChannel(c.sound)), 20.0);
        EXPECT_LT(ToneSnrDb(heard, ToneOfChannel(1 - c.sound)), 10.0) << "the other channel's tone";
    }
}
