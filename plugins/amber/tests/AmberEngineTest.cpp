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

namespace {

const std::string kBin = TRAMVUE_BIN_DIR "/";

std::vector<int16_t> ReadSamples(const std::string& path)
{
    std::vector<int16_t> samples;
    FILE* file = std::fopen(path.c_str(), "rb");
    uint8_t pair[2];
    while (file && std::fread(pair, 1, 2, file) == 2)
        samples.push_back(int16_t(pair[0] | pair[1] << 8));
    if (file)
        std::fclose(file);
    return samples;
}

// Signal-to-noise ratio of a tone in one second of sound: a least
// squares fit of a sin + b cos + c, against what the fit leaves.
double ToneSnrDb(const std::vector<int16_t>& heard, double frequency)
{
    // Start at the first second of unbroken sound (a stray block may come before it).
    auto loud = [&](size_t block) {
        double sum = 0;
        for (size_t i = block * 160; i < block * 160 + 160; ++i)
            sum += double(heard[i]) * heard[i];
        return sum / 160 > 500.0 * 500.0;
    };
    const size_t blocks = heard.size() / 160, run = 50;
    size_t first = 0, length = 0;
    while (first + length < blocks && length < run) {
        if (loud(first + length))
            ++length;
        else
            first += length + 1, length = 0;
    }
    const size_t from = first * 160 + 800;      // let the decoder settle
    const size_t n = 8000;
    if (length < run || from + n > heard.size())
        return -1000;
    const double w = 2 * M_PI * frequency / 8000.0;
    double m[3][4] = {};
    for (size_t i = 0; i < n; ++i) {
        const double basis[3] = {std::sin(w * double(i)), std::cos(w * double(i)), 1.0};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                m[r][c] += basis[r] * basis[c];
            m[r][3] += basis[r] * heard[from + i];
        }
    }
    for (int p = 0; p < 3; ++p)
        for (int r = p + 1; r < 3; ++r) {
            const double f = m[r][p] / m[p][p];
            for (int c = p; c < 4; ++c)
                m[r][c] -= f * m[p][c];
        }
    double x[3];
    for (int r = 2; r >= 0; --r) {
        double v = m[r][3];
        for (int c = r + 1; c < 3; ++c)
            v -= m[r][c] * x[c];
        x[r] = v / m[r][r];
    }
    double signal = 0, noise = 0;
    for (size_t i = 0; i < n; ++i) {
        const double fit = x[0] * std::sin(w * double(i)) + x[1] * std::cos(w * double(i)) + x[2];
        signal += fit * fit;
        noise += (heard[from + i] - fit) * (heard[from + i] - fit);
    }
    return 10 * std::log10(signal / std::max(noise, 1e-9));
}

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
            // the fast rate takes over.
            EXPECT_GE(pictures[i], keyFrames[i] / 2) << play.out;
            EXPECT_LE(pictures[i], keyFrames[i] + 1) << play.out;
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
