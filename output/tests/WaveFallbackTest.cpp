// A machine whose sound driver cannot be had: the wave output falls back to
// SDL's dummy driver and keeps pulling sound at the device's pace. A program
// of its own, since the fallback holds for the rest of the process.
#include "WaveTestSupport.h"
#include <fstream>
#include "AudioDevice.h"
#include "LogFile.h"
#include "WaveOut.h"

TEST(WaveFallback, PlaysOnInSilenceWithoutASoundDevice)
{
    // A logger of its own in a private folder, to count its lines.
    DiskAudio scratch;
    const std::string state = std::filesystem::path(scratch.File()).parent_path().string();
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    CLogFile::ReleaseInstance();
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    BlockSource source;
    CWaveOut wave;
    wave.SetFormat(Pcm8kMono(), 640);
    wave.SetCallBack(&source, &BlockSource::Callback);
    for (int run = 0; run < 2; ++run) {
        wave.Start();
        ASSERT_TRUE(wave.IsPlaying()) << "run " << run;
        EXPECT_STREQ(AudioDevice::DriverName(), "dummy");
        const int before = source.Calls();
        EXPECT_TRUE(source.WaitForCalls(before + 3)) << "run " << run;
        wave.Stop();
        EXPECT_FALSE(wave.IsPlaying());
    }

    // The fallback is logged once, not at every start.
    CLogFile::GetInstance()->CloseFile();
    ASSERT_EQ(CLogFile::GetInstance()->GetFileName().rfind(state, 0), 0u);
    std::ifstream log(CLogFile::GetInstance()->GetFileName());
    int notices = 0;
    for (std::string line; std::getline(log, line);)
        notices += line.find("no sound device") != std::string::npos;
    EXPECT_EQ(notices, 1);
}
