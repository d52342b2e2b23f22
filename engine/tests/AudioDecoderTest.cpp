/*
 * Encodes tones, decodes them frame by frame and compares the result with the original by
 * signal-to-noise ratio; further tests cover the choice of decoder, damaged frames and the cutting
 * of blocks. They share one frame layout: a 4-byte head whose third byte counts the 2-byte words
 * behind it, so a frame is that byte times 2 plus 4 bytes long.
 */
#include <gtest/gtest.h>
#include <memory>
#include "AudioDecoder.h"
#include "TestMedia.h"

namespace {

// Decodes frame after frame and joins the samples.
std::vector<int16_t> DecodeAll(CAudioDecoder& decoder, const std::vector<std::vector<uint8_t>>& frames)
{
    std::vector<int16_t> pcm;
    int16_t out[800];
    for (const auto& f : frames) {
        // Starts at 0 for every frame, so a refused frame that leaves it alone adds no stale
        // samples; the failed expectation does not end the loop.
        int samples = 0;
        EXPECT_EQ(decoder.Decode(f.data(), static_cast<int>(f.size()), out, 800, &samples), 1);
        pcm.insert(pcm.end(), out, out + samples);
    }
    return pcm;
}

}  // namespace

TEST(AudioDecoder, Dvi4DecodesToneOfOwnEncoder)
{
    const auto tone = MakeTone(8000, 440, 8000);
    for (int perFrame : {160, 320}) {
        const auto frames = EncodeDvi4Frames(tone, perFrame);
        // 160 samples at 4 bits are 80 bytes, plus 8 bytes ahead of the codes; 320 samples give
        // 160 + 8.
        ASSERT_EQ(static_cast<int>(frames[0].size()), perFrame == 160 ? 88 : 168);
        EXPECT_EQ(frames[0][2] * 2 + 4, static_cast<int>(frames[0].size()));
        CAudioDecoder88 decoder;
        const auto pcm = DecodeAll(decoder, frames);
        ASSERT_EQ(pcm.size(), size_t(8000 / perFrame * perFrame));
        EXPECT_GE(SnrDb(tone, pcm, 160, pcm.size() - 160), 20.0) << perFrame << " samples per frame";
    }
}

TEST(AudioDecoder, G726DecodesTonesOfFfmpegEncoders)
{
    // Each payload holds 160 samples: 100 bytes are 800 bits at 5 a sample, 40 bytes are 320 bits
    // at 2.
    struct Case { int selector; int media; int bits; bool rtp; int mode; int payload; };
    const Case cases[] = {
        {1, 0, 5, true, VOICE_MODE_G726_40K_RTP, 100},
        {2, 0, 2, true, VOICE_MODE_G726_16K_RTP, 40},
        {1, 1, 5, false, VOICE_MODE_G726_40K_ITU, 100},
        {2, 1, 2, false, VOICE_MODE_G726_16K_ITU, 40},
    };
    const auto tone = MakeTone(16000, 500, 8000);
    for (const Case& c : cases) {
        const auto coded = EncodeG726(tone, c.bits, c.rtp);
        std::vector<std::vector<uint8_t>> frames;
        for (size_t pos = 0; pos + c.payload <= coded.size(); pos += c.payload)
            frames.push_back(MakeVoiceFrame(coded.data() + pos, c.payload));
        CAudioDecoder104 decoder(c.selector, c.media);
        ASSERT_EQ(decoder.Reset(), 1);
        EXPECT_EQ(decoder.GetMode(), c.mode);
        const auto pcm = DecodeAll(decoder, frames);
        ASSERT_GE(pcm.size(), size_t(15000));
        const double snr = SnrDb(tone, pcm, 800, 14000);
        EXPECT_GE(snr, 20.0) << "mode " << c.mode;
        // The other packing of the same bits must not sound right: the
        // packing constant decides.
        CAudioDecoder104 wrong(c.selector, !c.media);
        wrong.Reset();
        EXPECT_LT(SnrDb(tone, DecodeAll(wrong, frames), 800, 14000), 10.0) << "mode " << c.mode;
    }
}

TEST(AudioDecoder, DecoderChoiceFollowsCodecAndFrameSize)
{
    struct Case { int codec; int param; int frame; int openMode; int lazyMode; };
    const Case cases[] = {
        {0, 0, 88, 0, VOICE_MODE_DVI4},
        {0, 0, 168, 0, VOICE_MODE_DVI4},
        {0, 0, 104, 0, VOICE_MODE_G726_40K_RTP},
        {1, 1, 88, VOICE_MODE_DVI4, VOICE_MODE_DVI4},
        {2, 2, 44, VOICE_MODE_G726_16K_RTP, VOICE_MODE_G726_16K_RTP},
        {2, 0, 104, 0, VOICE_MODE_G726_40K_RTP},
        {2, 0, 44, 0, VOICE_MODE_G726_16K_RTP},
        {3, 0, 104, 0, VOICE_MODE_G726_40K_ITU},
        {7, 0, 88, 0, 0},
    };
    for (const Case& c : cases) {
        // No decoder counts as mode 0. Where openMode is 0 and lazyMode is not, codec and param do
        // not settle the mode, and the frame's size has to.
        std::unique_ptr<CAudioDecoder> atOpen(CreateAudioDecoderForCodec(c.codec, c.param));
        EXPECT_EQ(atOpen ? atOpen->GetMode() : 0, c.openMode) << "codec " << c.codec << " param " << c.param;
        std::unique_ptr<CAudioDecoder> lazy(CreateAudioDecoderFromFrame(c.codec, c.frame));
        EXPECT_EQ(lazy ? lazy->GetMode() : 0, c.lazyMode) << "codec " << c.codec << " frame " << c.frame;
    }
    CAudioDecoder104 none(5, 0);
    EXPECT_EQ(none.Reset(), 0);
    int16_t out[10];
    int samples = -1;
    // Byte 2 matches the length (2 * 2 + 4 = 8), so the refusal comes from the decoder's selector,
    // not from a damaged frame. samples starts at -1 to show that the failed call sets it to 0.
    const uint8_t frame[8] = {0, 1, 2, 0, 1, 2, 3, 4};
    EXPECT_EQ(none.Decode(frame, 8, out, 10, &samples), 0);
    EXPECT_EQ(samples, 0);
}

TEST(AudioDecoder, DamagedFramesDecodeNothingOrStayInBounds)
{
    CAudioDecoder88 dvi;
    int16_t out[800];
    int samples = -1;
    // The head agrees with the length (1 * 2 + 4 = 6), but the frame ends within the 8 bytes that
    // come before the DVI4 codes.
    const uint8_t shortFrame[6] = {0, 1, 1, 0, 0, 0};
    EXPECT_EQ(dvi.Decode(shortFrame, 6, out, 800, &samples), 0);
    EXPECT_EQ(samples, 0);
    // The largest frame the count byte allows: 514 bytes, 506 of them codes with two samples each,
    // so 1012 samples meet an output of 800.
    std::vector<uint8_t> huge(4 + 255 * 2, 0x77);
    huge[2] = 255;
    huge[6] = 200;                  // step index far out of range
    EXPECT_EQ(dvi.Decode(huge.data(), static_cast<int>(huge.size()), out, 800, &samples), 1);
    EXPECT_EQ(samples, 800) << "no more samples than the output holds";

    CAudioDecoder104 g726(1, 0);
    ASSERT_EQ(g726.Reset(), 1);
    std::vector<uint8_t> claimsMore(20, 0x55);
    claimsMore[2] = 50;             // says 104 bytes, holds 20
    EXPECT_EQ(g726.Decode(claimsMore.data(), 20, out, 800, &samples), 0);
    EXPECT_EQ(VoiceFrameLength(claimsMore.data(), 3), 0) << "fewer than 4 head bytes";
}

TEST(AudioDecoder, BlocksAreCutIntoWholeFramesOnly)
{
    // Builds frames of the given word counts, then extra zero bytes; 42 words make an 88-byte
    // frame.
    auto block = [](std::vector<int> frameWords, int extra) {
        std::vector<uint8_t> b;
        for (int words : frameWords) {
            std::vector<uint8_t> f(4 + words * 2, 0x11);
            f[2] = static_cast<uint8_t>(words);
            b.insert(b.end(), f.begin(), f.end());
        }
        b.resize(b.size() + extra, 0);
        return b;
    };
    struct Case { const char* what; std::vector<uint8_t> bytes; int cut; size_t frames; };
    const Case cases[] = {
        {"three 88-byte frames", block({42, 42, 42}, 0), 0, 3},
        {"last frame cut short", block({42, 42, 42}, 0), 10, 2},
        {"two stray bytes after the frames", block({42, 42}, 2), 0, 2},
        {"three stray bytes: no head to read", block({42}, 3), 0, 1},
        {"an empty head frame", block({0, 42}, 0), 0, 2},
        {"nothing", {}, 0, 0},
    };
    for (const Case& c : cases) {
        // The cut shortens only the length passed on. Of 264 bytes less 10, 254 remain: the frames
        // at 0 and 88 fit, the third would end at 264 and is dropped. A word count of 0 still
        // makes a 4-byte frame, and the next one starts behind it.
        const int length = static_cast<int>(c.bytes.size()) - c.cut;
        const auto frames = SplitVoiceBlock(c.bytes.data(), length);
        EXPECT_EQ(frames.size(), c.frames) << c.what;
        for (const auto& [offset, frameLength] : frames)
            EXPECT_LE(offset + frameLength, length) << c.what;
    }
    EXPECT_EQ(SplitVoiceBlock(block({42, 42, 42}, 0).data(), 264)[2], std::make_pair(176, 88));
}
