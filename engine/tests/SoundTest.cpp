// The sounding channel's tone through the whole path: fake recording, audio
// queue, DVI4 decoder, wave output, SDL's disk driver into a file of our own.
#include <gtest/gtest.h>
#include <cstdlib>
#include "PlayerHarness.h"
#include "TestMedia.h"

TEST(Sound, TheSoundingChannelPlaysItsTone)
{
    CTestFolder out;
    const std::string file = out.File("heard.raw");
    // Before the output library first opens a device.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    CPlayerHarness h;
    ASSERT_EQ(h.Open({1000000000, 1000000000}, 100, true), 0);
    ASSERT_EQ(AVPLAY_Play(h.handle), 0);
    ASSERT_EQ(AVPLAY_PlaySound(h.handle, 1), 0);
    // A pause on the way: the sound after it starts from the clock again.
    ASSERT_TRUE(WaitUntil([&] { return h.PlayTime() > 800; }));
    AVPLAY_Pause(h.handle, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    AVPLAY_Pause(h.handle, 0);
    ASSERT_TRUE(WaitUntil([&] { return h.PlayTime() > 3000; }));
    AVPLAY_StopSound(h.handle);
    AVPLAY_Stop(h.handle);
    const auto heard = ReadSamples(file);
    ASSERT_GT(heard.size(), 8000u) << "the disk driver wrote the sound";
    const double snr = ToneSnrDb(heard, kFakeToneHz, 4000, 8000);
    EXPECT_GE(snr, 20.0);
}
