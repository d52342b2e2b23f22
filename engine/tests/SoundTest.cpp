// The sounding channel's tone through the whole path: fake recording, audio
// queue, DVI4 decoder, wave output, SDL's disk driver into a file of our own.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include "PlayerHarness.h"
#include "TestMedia.h"

namespace {

constexpr int64_t kBase = 1000000000;
constexpr int kRate = 8000;
// From here on the recordings' sound is a sweep whose pitch tells the
// recording time: kSweepLowHz at kSweepFromMs, rising kSweepHzPerSecond.
constexpr int kSweepFromMs = 2000;
constexpr double kSweepLowHz = 300;
constexpr double kSweepHzPerSecond = 1000;

// The recording's sound: the test tone, then the sweep.
std::vector<int16_t> MakeTimedSound(int samples)
{
    std::vector<int16_t> sound = MakeTone(samples, kFakeToneHz, 8000);
    double phase = 0;
    for (int i = kSweepFromMs * kRate / 1000; i < samples; ++i) {
        const double seconds = double(i) / kRate - kSweepFromMs / 1000.0;
        phase += 2 * M_PI * (kSweepLowHz + kSweepHzPerSecond * seconds) / kRate;
        sound[size_t(i)] = static_cast<int16_t>(std::lround(8000 * std::sin(phase)));
    }
    return sound;
}

// Strength of one frequency in n samples from `from` (Goertzel).
double Power(const std::vector<int16_t>& heard, size_t from, size_t n, double frequency)
{
    const double k = 2 * std::cos(2 * M_PI * frequency / kRate);
    double s1 = 0, s2 = 0;
    for (size_t i = from; i < from + n; ++i) {
        const double s0 = heard[i] + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

// The recording time in ms that the sweep heard in n samples from `from` stands for.
double SweepTimeMs(const std::vector<int16_t>& heard, size_t from, size_t n)
{
    double best = 0, bestPower = -1;
    for (double f = kSweepLowHz; f <= kSweepLowHz + 2 * kSweepHzPerSecond; f += 5) {
        const double power = Power(heard, from, n, f);
        if (power > bestPower) {
            bestPower = power;
            best = f;
        }
    }
    return kSweepFromMs + (best - kSweepLowHz) / kSweepHzPerSecond * 1000;
}

}  // namespace

TEST(Sound, TheSoundingChannelPlaysItsToneAndResumesAtTheClock)
{
    CTestFolder out;
    const std::string file = out.File("heard.raw");
    // Before the output library first opens a device.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    constexpr int kFrames = 100;
    const int samplesPerPicture = kRate / kFakeFps;
    const auto voice = EncodeDvi4Frames(MakeTimedSound(samplesPerPicture * kFrames), samplesPerPicture / 2);
    const auto timedSound = [&](FakeRecording& recording) {
        int block = 0;
        for (FakeFrame& frame : recording.frames) {
            if (frame.type != FRAME_AUDIO)
                continue;
            frame.bytes = voice[size_t(2 * block)];
            frame.bytes.insert(frame.bytes.end(), voice[size_t(2 * block + 1)].begin(), voice[size_t(2 * block + 1)].end());
            ++block;
        }
    };
    CPlayerHarness h;
    ASSERT_EQ(h.Open({kBase, kBase}, kFrames, true, timedSound), 0);
    ASSERT_EQ(AVPLAY_Play(h.handle), 0);
    ASSERT_EQ(AVPLAY_PlaySound(h.handle, 1), 0);
    ASSERT_TRUE(WaitUntil([&] { return h.PlayTime() > 1200; }));
    // A pause with a seek on the way, between key frames: the channel reads
    // on from the key frame before it, and the sound after the pause starts
    // from the clock, not from the key frame.
    constexpr int kTargetMs = 2300;
    ASSERT_EQ(AVPLAY_Pause(h.handle, 1), 0);
    ASSERT_EQ(AVPLAY_SetPlayTime(h.handle, kTargetMs), 0);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_EQ(AVPLAY_Pause(h.handle, 0), 0);
    ASSERT_TRUE(WaitUntil([&] { return h.PlayTime() > 3200; }));
    AVPLAY_StopSound(h.handle);
    AVPLAY_Stop(h.handle);
    const auto heard = ReadSamples(file);
    ASSERT_GT(heard.size(), 8000u) << "the disk driver wrote the sound";

    // The pause is the longest silence heard.
    size_t gapStart = 0, gapLength = 0;
    for (size_t i = 0, run = 0; i < heard.size(); ++i) {
        run = heard[i] == 0 ? run + 1 : 0;
        if (run > gapLength) {
            gapLength = run;
            gapStart = i + 1 - run;
        }
    }
    ASSERT_GE(gapLength, size_t(kRate / 2)) << "the pause silenced the sound";
    const std::vector<int16_t> before(heard.begin(), heard.begin() + long(gapStart));
    EXPECT_GE(ToneSnrDb(before, kFakeToneHz, 4000, 8000), 20.0) << "the tone before the pause";

    // What comes first after the pause: the sweep where the clock stood.
    const size_t resumed = gapStart + gapLength;
    constexpr size_t kWindow = kRate / 50;
    ASSERT_GE(heard.size(), resumed + kWindow) << "sound after the pause";
    const double heardMs = SweepTimeMs(heard, resumed, kWindow);
    EXPECT_GE(heardMs, kTargetMs - 20) << "sound from before the clock after the pause";
    EXPECT_LE(heardMs, kTargetMs + 100) << "the sound after the pause skipped ahead of the clock";
}
