/*
 * Checks how CWaveOutput turns queued voice frames into PCM when asked for a number of bytes. DVI4
 * frames are pushed into a CFrameQueue, the output is given the queue and a decoder or a codec
 * number, and PullAudio then takes frames as it needs them. A 160-sample frame decodes to 320
 * bytes, which the byte counts in the tests build on.
 */
#include <gtest/gtest.h>
#include "TestMedia.h"
#include "WaveOutput.h"

namespace {

// Returns void because ASSERT_EQ needs that. A refused push ends this helper only; the test itself
// runs on with the failure recorded.
void QueueFrames(CFrameQueue& queue, const std::vector<std::vector<uint8_t>>& frames)
{
    for (const auto& f : frames) {
        FrameDesc desc;
        desc.type = 2;
        desc.length = static_cast<int>(f.size());
        ASSERT_EQ(queue.Push(desc, f.data()), 1);
    }
}

}  // namespace

TEST(WaveOutput, PullDecodesWholeFramesAndKeepsTheRest)
{
    const auto tone = MakeTone(1600, 300, 6000);
    const auto frames = EncodeDvi4Frames(tone, 160);      // ten 88-byte frames
    CFrameQueue queue;
    queue.Setup(100, 10000);
    QueueFrames(queue, frames);
    CWaveOutput wave;
    wave.SetQueue(&queue);
    wave.SetDecoder(CreateAudioDecoderForCodec(1, 1), 1);

    std::vector<int16_t> pcm(1600);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(pcm.data());
    EXPECT_EQ(wave.PullAudio(bytes, 1280), 1280) << "four frames of 160 samples";
    EXPECT_EQ(queue.Count(), 6);
    // 1000 bytes is not a whole number of frames: the rest of the fourth
    // decoded frame starts the next pull, so nothing is lost or repeated.
    EXPECT_EQ(wave.PullAudio(bytes + 1280, 1000), 1000);
    // The 1000 bytes took four frames (1280 bytes) and left 280; those and the last two frames
    // make 280 + 640 = 920.
    EXPECT_EQ(wave.PullAudio(bytes + 2280, 920), 920);
    EXPECT_EQ(queue.Count(), 0);
    // The first frame is left out of the measure, as the coder starts from a zero prediction and
    // has yet to adapt its step.
    EXPECT_GE(SnrDb(tone, pcm, 160, 1440), 20.0);
    EXPECT_EQ(wave.PullAudio(bytes, 1280), 0) << "an empty queue gives nothing";
}

// Without a decoder the first pull spends one of the five frames on the choice and returns no
// sound. The four that remain fill the next pull exactly: 4 * 320 = 1280.
TEST(WaveOutput, FirstFrameChoosesTheDecoderAndIsDropped)
{
    const auto frames = EncodeDvi4Frames(MakeTone(800, 300, 6000), 160);
    CFrameQueue queue;
    queue.Setup(100, 10000);
    QueueFrames(queue, frames);
    CWaveOutput wave;
    wave.SetQueue(&queue);
    wave.SetDecoder(nullptr, 0);
    uint8_t buffer[1280];
    EXPECT_EQ(wave.PullAudio(buffer, 1280), 0);
    EXPECT_EQ(wave.GetDecoderMode(), VOICE_MODE_DVI4);
    EXPECT_EQ(queue.Count(), 4);
    EXPECT_EQ(wave.PullAudio(buffer, 1280), 1280);

    CFrameQueue other;
    other.Setup(10, 1000);
    QueueFrames(other, frames);
    CWaveOutput silent;
    silent.SetQueue(&other);
    silent.SetDecoder(nullptr, 9);        // a codec without a decoder
    EXPECT_EQ(silent.PullAudio(buffer, 1280), 0);
    // The second pull shows that the output stays silent, not only that its first frame was
    // dropped.
    EXPECT_EQ(silent.PullAudio(buffer, 1280), 0);
    EXPECT_EQ(silent.GetDecoderMode(), 0);
}
