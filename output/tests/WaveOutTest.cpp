// The wave output through the AVSHOW_WV functions, played into SDL's disk
// driver and read back: what was played, block by block.
#include "WaveTestSupport.h"
#include "AvShow.h"
#include "WaveOut.h"

namespace {

// The block size in bytes that every test here sets, and the unit in which the recorded file is
// cut up again.
constexpr int kBlock = 1280;

class WaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The handle must exist before the format and the callback can be set on it; each test
        // then starts with a closed output that is ready to play.
        ASSERT_EQ(AVSHOW_WVOpenWave(&wave), 0);
        const AudioFormat format = Pcm8kMono();
        ASSERT_EQ(AVSHOW_WVSetWaveFormat(wave, &format, kBlock), 0);
        ASSERT_EQ(AVSHOW_WVSetWriteWaveCB(wave, &source, &BlockSource::Callback), 0);
    }
    // Runs while the members still exist, so the output is closed before the source its callback
    // points to is destroyed. It also runs when an assertion has ended the test early.
    void TearDown() override { EXPECT_EQ(AVSHOW_WVCloseWave(wave), 0); }

    // Reads whichever file the disk driver is writing at the time, so a test that changes files
    // with UseFile must read the first one before it moves on.
    std::vector<Block> Played() { return disk.ReadBlocks(disk.File(), kBlock); }

    DiskAudio disk;
    BlockSource source;
    AVSHOW_WAVE wave = nullptr;
};

} // namespace

TEST_F(WaveTest, EveryBlockIsPulledOncePlayedInOrderTwoBlocksBehind)
{
    ASSERT_EQ(AVSHOW_WVPlayWave(wave), 0);
    ASSERT_TRUE(source.WaitForCalls(8));
    ASSERT_EQ(AVSHOW_WVStopWave(wave), 0);
    // Read only after the stop, so that a call made while the device was closing is counted too.
    const int calls = source.Calls();

    size_t leadIn = 0;
    const std::vector<Block> played = AfterLeadIn(Played(), &leadIn);
    EXPECT_GE(leadIn, 2u) << "both buffers start as silence";
    // The source numbers its blocks from 1, so played[0] must be block 1. A lost, repeated or
    // swapped block breaks the match from there on.
    for (size_t i = 0; i < played.size(); ++i)
        ASSERT_EQ(played[i], NumberedBlock(int(i) + 1, kBlock)) << "block " << i + 1;
    // The two buffers hold the last two blocks asked for when the device
    // stops (a third may have been asked for while the device was closing).
    const int queued = calls - int(played.size());
    // For example, 8 blocks asked for and 6 played leave 2 in the buffers.
    EXPECT_TRUE(queued == 2 || queued == 3) << calls << " asked for, " << played.size() << " played";
}

TEST_F(WaveTest, OneShortBlockKeepsTheRestOfTheEarlierBlockInItsBuffer)
{
    // Block 3 refills the buffer that played block 1.
    source.SetFill([](int call, uint8_t* buffer, int bytes) {
        const Block block = NumberedBlock(call, bytes);
        const int count = call == 3 ? 1000 : bytes;
        std::copy(block.begin(), block.begin() + count, buffer);
        return count;
    });
    ASSERT_EQ(AVSHOW_WVPlayWave(wave), 0);
    ASSERT_TRUE(source.WaitForCalls(8));
    ASSERT_EQ(AVSHOW_WVStopWave(wave), 0);

    const std::vector<Block> played = AfterLeadIn(Played());
    // The checks below read played[0] to played[4].
    ASSERT_GE(played.size(), 5u);
    Block third = NumberedBlock(3, kBlock);
    const Block first = NumberedBlock(1, kBlock);
    // The expected third block: bytes 0 to 999 are its own, and bytes 1000 to 1279 are still those
    // of block 1.
    std::copy(first.begin() + 1000, first.end(), third.begin() + 1000);
    EXPECT_EQ(played[0], NumberedBlock(1, kBlock));
    EXPECT_EQ(played[1], NumberedBlock(2, kBlock));
    EXPECT_EQ(played[2], third);
    EXPECT_EQ(played[3], NumberedBlock(4, kBlock)) << "a full block ends the short run";
    EXPECT_EQ(played[4], NumberedBlock(5, kBlock));
}

TEST_F(WaveTest, ACallbackWithNothingReplaysFourStaleBlocksThenSilence)
{
    // From the third call on nothing is written and 0 is returned, so both buffers keep their old
    // contents.
    source.SetFill([](int call, uint8_t* buffer, int bytes) {
        if (call > 2)
            return 0;
        const Block block = NumberedBlock(call, bytes);
        std::copy(block.begin(), block.end(), buffer);
        return bytes;
    });
    ASSERT_EQ(AVSHOW_WVPlayWave(wave), 0);
    // Twelve calls with about two blocks still queued at the stop leave enough played blocks for
    // the six expected ones and some silence after them.
    ASSERT_TRUE(source.WaitForCalls(12));
    ASSERT_EQ(AVSHOW_WVStopWave(wave), 0);

    const std::vector<Block> played = AfterLeadIn(Played());
    ASSERT_GE(played.size(), 9u);
    const Block one = NumberedBlock(1, kBlock), two = NumberedBlock(2, kBlock);
    // The two buffers take turns, so the stale sound is not one block repeated but the pair,
    // twice: four replays after the two real blocks.
    const std::vector<Block> expected = {one, two, one, two, one, two};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(played[i], expected[i]) << "block " << i;
    for (size_t i = expected.size(); i < played.size(); ++i)
        EXPECT_TRUE(IsSilent(played[i])) << "block " << i << " should be silence (zero samples)";
}

TEST_F(WaveTest, PauseStopsAskingAndPlaysSilenceUntilResumed)
{
    ASSERT_EQ(AVSHOW_WVPlayWave(wave), 0);
    ASSERT_TRUE(source.WaitForCalls(3));
    ASSERT_EQ(AVSHOW_WVPauseWave(wave, 1), 0);
    const int atPause = source.Calls();
    // Counts every block in the file, the silent lead-in included, because the wait below counts
    // from the start of the file as well.
    const int written = int(Played().size());
    // Both buffers and a refill already running may still be played after
    // the pause: what follows them is silence.
    ASSERT_TRUE(disk.WaitForBlocks(written + 10, kBlock));
    // Taken after ten more blocks have been played, long enough for a callback that was still
    // being asked to show up in the count.
    const int whilePaused = source.Calls();
    EXPECT_LE(whilePaused, atPause + 1) << "only a refill already running may still ask";
    ASSERT_EQ(AVSHOW_WVPauseWave(wave, 0), 0);
    // Four new blocks are needed because the last two or so are still queued when the device
    // stops, and at least one must have been heard.
    ASSERT_TRUE(source.WaitForCalls(whilePaused + 4));
    ASSERT_EQ(AVSHOW_WVStopWave(wave), 0);

    // Every block asked for is played once, in order, with silence between
    // the pause and the resumption.
    const std::vector<Block> played = AfterLeadIn(Played());
    // "next" is the number of the block due next; silence does not advance it, so sound dropped or
    // repeated around the pause is caught.
    int next = 1, silentRun = 0, longestSilence = 0;
    for (const Block& block : played) {
        if (IsSilent(block)) {
            // The run is lengthened before it is compared, so the current block is included.
            longestSilence = std::max(longestSilence, ++silentRun);
            continue;
        }
        silentRun = 0;
        ASSERT_EQ(block, NumberedBlock(next, kBlock)) << "expected block " << next;
        ++next;
    }
    // Of the ten blocks waited for, up to three may still be sound, the two buffers and one
    // refill; four silent ones in a row is a cautious lower limit.
    EXPECT_GE(longestSilence, 4);
    // next - 1 is the number of the last block played, which must be one asked for after the
    // resumption.
    EXPECT_GE(next - 1, whilePaused + 1) << "blocks after the pause were played";
}

TEST_F(WaveTest, VolumeIsKeptWhileClosedAndAppliedAtEveryStart)
{
    // Set once, before the first start; the second round of the loop shows that a stop does not
    // lose it.
    ASSERT_EQ(AVSHOW_WVSetVolume(wave, 50), 0);
    for (const char* file : {"first.raw", "second.raw"}) {
        disk.UseFile(file);
        // The source keeps counting over both rounds, so the first block of a round is number
        // before + 1.
        const int before = source.Calls();
        ASSERT_EQ(AVSHOW_WVPlayWave(wave), 0);
        ASSERT_TRUE(source.WaitForCalls(before + 5));
        ASSERT_EQ(AVSHOW_WVStopWave(wave), 0);
        const std::vector<Block> played = AfterLeadIn(Played());
        ASSERT_FALSE(played.empty()) << file;
        for (size_t i = 0; i < played.size(); ++i)
            ASSERT_EQ(played[i], Halved(NumberedBlock(before + int(i) + 1, kBlock))) << file << " block " << i;
    }
}

TEST_F(WaveTest, StopTwiceThenStartAgainWithFreshSilentBuffers)
{
    disk.UseFile("before.raw");
    ASSERT_EQ(AVSHOW_WVPlayWave(wave), 0);
    ASSERT_EQ(AVSHOW_WVPlayWave(wave), 0) << "a start while playing does nothing";
    ASSERT_TRUE(source.WaitForCalls(4));
    ASSERT_EQ(AVSHOW_WVStopWave(wave), 0);
    ASSERT_EQ(AVSHOW_WVStopWave(wave), 0);
    // Blocks asked for up to here and not yet played are dropped by the stop: the next run has to
    // begin with block asked + 1.
    const int asked = source.Calls();
    const std::vector<Block> first = AfterLeadIn(Played());
    // Unbroken numbering also shows that the second start neither restarted the playing nor
    // disturbed it.
    for (size_t i = 0; i < first.size(); ++i)
        ASSERT_EQ(first[i], NumberedBlock(int(i) + 1, kBlock));

    // A file of its own keeps the restart's silent lead-in apart from the sound of the first run.
    disk.UseFile("after.raw");
    ASSERT_EQ(AVSHOW_WVPlayWave(wave), 0);
    ASSERT_TRUE(source.WaitForCalls(asked + 4));
    ASSERT_EQ(AVSHOW_WVStopWave(wave), 0);
    size_t leadIn = 0;
    const std::vector<Block> second = AfterLeadIn(Played(), &leadIn);
    EXPECT_GE(leadIn, 2u) << "a restart plays two silent buffers first, not the old blocks";
    ASSERT_FALSE(second.empty());
    for (size_t i = 0; i < second.size(); ++i)
        ASSERT_EQ(second[i], NumberedBlock(asked + int(i) + 1, kBlock)) << "block " << i;
}

TEST_F(WaveTest, NoPlayableFormatLeavesTheOutputClosedUntilOneIsSet)
{
    // An all-zero format replaces the one from SetUp. Playing still returns 0, so only the absent
    // file tells that nothing was opened.
    AudioFormat none{};
    ASSERT_EQ(AVSHOW_WVSetWaveFormat(wave, &none, kBlock), 0);
    EXPECT_EQ(AVSHOW_WVPlayWave(wave), 0);
    EXPECT_EQ(AVSHOW_WVStopWave(wave), 0);
    EXPECT_FALSE(std::filesystem::exists(disk.File())) << "no device was opened";

    const AudioFormat format = Pcm8kMono();
    // The callback is not set again: the one from SetUp must have outlasted the change of format.
    ASSERT_EQ(AVSHOW_WVSetWaveFormat(wave, &format, kBlock), 0);
    ASSERT_EQ(AVSHOW_WVPlayWave(wave), 0);
    EXPECT_TRUE(source.WaitForCalls(2));
    ASSERT_EQ(AVSHOW_WVStopWave(wave), 0);
}

TEST(WaveVolume, VolumeIsClampedToZeroToHundred)
{
    struct Case {
        int given, kept;
    };
    // The low 16 bits of 65536 + 50 are 50, so a volume shortened to 16 bits before clamping would
    // be kept as 50 and not as 100.
    const Case cases[] = {{-5, 0}, {0, 0}, {50, 50}, {100, 100}, {101, 100}, {65536 + 50, 100}};
    CWaveOut wave;
    for (const Case& c : cases) {
        wave.SetVolume(c.given);
        EXPECT_EQ(wave.GetVolume(), c.kept) << "volume " << c.given;
    }
}

TEST(WaveHandles, NullHandlesGiveOneAndDoNothing)
{
    // A good format, so that the null handle is the only thing wrong with the call that takes it.
    const AudioFormat format = Pcm8kMono();
    EXPECT_EQ(AVSHOW_WVOpenWave(nullptr), 1);
    EXPECT_EQ(AVSHOW_WVCloseWave(nullptr), 1);
    EXPECT_EQ(AVSHOW_WVSetWaveFormat(nullptr, &format, 1280), 1);
    EXPECT_EQ(AVSHOW_WVSetWriteWaveCB(nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(AVSHOW_WVPlayWave(nullptr), 1);
    EXPECT_EQ(AVSHOW_WVStopWave(nullptr), 1);
    EXPECT_EQ(AVSHOW_WVPauseWave(nullptr, 1), 1);
    EXPECT_EQ(AVSHOW_WVSetVolume(nullptr, 50), 1);
}
