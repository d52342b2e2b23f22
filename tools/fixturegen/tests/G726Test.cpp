// The fixtures' G.726 coder against the player's decoder (libavcodec's): the
// tones come back clean in both packings, and a packing read as the other does
// not.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
extern "C" {
#include <libavcodec/avcodec.h>
}
#include "G726Encoder.h"
#include "VoiceEncoder.h"

namespace {

// Runs the coded bytes through libavcodec and gathers the samples. It uses EXPECT throughout,
// since gtest's ASSERT can't be used in a function that returns a value; callers check the length
// of what comes back.
std::vector<int16_t> Decode(const std::vector<uint8_t>& coded, bool rtpPacking)
{
    std::vector<int16_t> pcm;
    const AVCodec* codec = avcodec_find_decoder(rtpPacking ? AV_CODEC_ID_ADPCM_G726LE : AV_CODEC_ID_ADPCM_G726);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    context->sample_rate = 8000;
    context->ch_layout = AV_CHANNEL_LAYOUT_MONO;
    // Five bits a sample at 8000 Hz is 40 kbit/s. The decoder picks its code size from this when
    // it is opened, so it must be set before avcodec_open2.
    context->bits_per_coded_sample = 5;
    EXPECT_EQ(avcodec_open2(context, codec, nullptr), 0);
    // In pieces of 100 bytes (160 samples), as the recorders' voice frames hold them.
    for (size_t at = 0; at < coded.size(); at += 100) {
        const size_t n = std::min<size_t>(100, coded.size() - at);
        // av_new_packet also allocates the padding that libavcodec's decoders need behind the
        // data.
        EXPECT_EQ(av_new_packet(packet, int(n)), 0);
        std::copy(coded.begin() + long(at), coded.begin() + long(at + n), packet->data);
        EXPECT_EQ(avcodec_send_packet(context, packet), 0);
        av_packet_unref(packet);
        // One packet may yield several frames or none yet; a non-zero result ends the loop, and
        // the next piece is sent.
        while (avcodec_receive_frame(context, frame) == 0) {
            const int16_t* s = reinterpret_cast<const int16_t*>(frame->data[0]);
            pcm.insert(pcm.end(), s, s + frame->nb_samples);
        }
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return pcm;
}

// Signal to error over the samples from `from` on.
double SnrDb(const std::vector<int16_t>& want, const std::vector<int16_t>& got, size_t from)
{
    double signal = 0, noise = 0;
    // Stops at the shorter of the two, so missing samples don't lower the result and lengths must
    // be compared separately.
    for (size_t i = from; i < want.size() && i < got.size(); ++i) {
        signal += double(want[i]) * want[i];
        noise += (double(want[i]) - got[i]) * (double(want[i]) - got[i]);
    }
    // The floor of 1 avoids a division by zero when both are equal.
    return 10 * std::log10(signal / std::max(noise, 1.0));
}

}  // namespace

TEST(FixtureG726, TonesComeBackCleanFromThePlayersDecoderInBothPackings)
{
    struct Tone { double hz; int amplitude; };
    // The last two tones try the extremes: 30000 is close to the 16-bit limit, and 300 is very
    // quiet.
    for (const Tone tone : {Tone{440, 8000}, Tone{1210, 8000}, Tone{660, 30000}, Tone{550, 300}}) {
        // Two seconds at 8000 Hz. The size must be a multiple of kVoiceSamplesPerFrame, as the
        // source fills a whole frame at each call.
        std::vector<int16_t> samples(16000);
        ToneSource source(tone.hz, tone.amplitude);
        for (size_t at = 0; at < samples.size(); at += kVoiceSamplesPerFrame)
            source.Next(&samples[at]);
        for (bool rtp : {true, false}) {
            const std::vector<uint8_t> coded = EncodeG726At40k(samples, rtp);
            // 16000 samples of 5 bits are 10000 bytes.
            ASSERT_EQ(coded.size(), samples.size() * 5 / 8);
            const std::vector<int16_t> heard = Decode(coded, rtp);
            ASSERT_EQ(heard.size(), samples.size());
            SCOPED_TRACE(testing::Message() << tone.hz << " Hz at " << tone.amplitude << (rtp ? ", RTP" : ", ITU"));
            // After the first 10 ms, while the coder adapts.
            EXPECT_GE(SnrDb(samples, heard, 80), 25.0);
            // The same bytes read in the other bit order must come out as noise; otherwise the
            // check above could not tell the packings apart.
            EXPECT_LT(SnrDb(samples, Decode(coded, !rtp), 80), 5.0);
        }
    }
}

TEST(FixtureG726, ALastPartShorterThanEightSamplesIsPaddedToWholeBytes)
{
    // Eight codes of 5 bits fill exactly 5 bytes, so sizes go up in fives: 1, 7 and 8 samples give
    // 5 bytes, 9 give 10, and 161 give 21 * 5 = 105.
    for (size_t n : {1u, 7u, 8u, 9u, 161u}) {
        const std::vector<int16_t> samples(n, 1000);
        EXPECT_EQ(EncodeG726At40k(samples, true).size(), (n + 7) / 8 * 5) << n;
        EXPECT_EQ(EncodeG726At40k(samples, false).size(), (n + 7) / 8 * 5) << n;
    }
}
