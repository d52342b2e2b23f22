// An ember group played through the engine by zentrik-probe: both channels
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

std::vector<int16_t> ReadSamples(const std::string& path)
{
    std::vector<int16_t> samples;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return samples;
    uint8_t pair[2];
    while (std::fread(pair, 1, 2, file) == 2)
        samples.push_back(static_cast<int16_t>(pair[0] | pair[1] << 8));
    std::fclose(file);
    return samples;
}

// Signal-to-residual ratio of the best fitting sine of the frequency over n
// samples from `from` on.
double SineFitSnrDb(const std::vector<int16_t>& heard, size_t from, size_t n, double frequency)
{
    double mean = 0;
    for (size_t i = 0; i < n; ++i)
        mean += heard[from + i];
    mean /= double(n);
    // Least squares of a sin + b cos on the zero-mean samples.
    const double w = 2 * M_PI * frequency / 8000.0;
    double ss = 0, cc = 0, sc = 0, sy = 0, cy = 0;
    for (size_t i = 0; i < n; ++i) {
        const double s = std::sin(w * double(i)), c = std::cos(w * double(i)), y = heard[from + i] - mean;
        ss += s * s;
        cc += c * c;
        sc += s * c;
        sy += s * y;
        cy += c * y;
    }
    const double det = ss * cc - sc * sc;
    const double a = (sy * cc - cy * sc) / det, b = (cy * ss - sy * sc) / det;
    double signal = 0, noise = 0;
    for (size_t i = 0; i < n; ++i) {
        const double fit = a * std::sin(w * double(i)) + b * std::cos(w * double(i));
        signal += fit * fit;
        const double r = heard[from + i] - mean - fit;
        noise += r * r;
    }
    return 10 * std::log10(signal / std::max(noise, 1e-9));
}

// The tone's best SNR over half-second windows of the sound heard. A window
// spans no gap of the start-up, where the sound queue was still filling.
double ToneSnrDb(const std::vector<int16_t>& heard, double frequency)
{
    constexpr size_t kWindow = 4000;
    double best = -1000;
    for (size_t from = 0; from + kWindow <= heard.size(); from += kWindow / 4)
        best = std::max(best, SineFitSnrDb(heard, from, kWindow, frequency));
    return best;
}

}  // namespace

TEST(EmberThroughTheEngine, AGroupPlaysPicturesAndTheSoundingChannelsTone)
{
    if (access((kBin + "zentrik-probe").c_str(), X_OK) != 0)
        GTEST_SKIP() << "zentrik-probe is not built";
    TempFolder tmp;
    const std::string card = tmp.Path() + "card/";
    ASSERT_EQ(RunProgram({kBin + "fixturegen", "ember", "--out", card, "--channels", "2", "--seconds", "6"}).status,
              0);
    std::vector<ManifestFile> files;
    ASSERT_TRUE(Manifest::Read(card + "manifest.txt", files, nullptr));

    // A scanned group and an indexed (alarm) one, each sounding another channel.
    struct Case { int group; int sound; };
    const Case cases[] = {{0, 1}, {10, 0}};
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
        EXPECT_NE(play.out.find("plugin fendra_ember.so"), std::string::npos) << play.out;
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
