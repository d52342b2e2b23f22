/*
 * Makes sound and video for decoder tests and measures how close a decoded result comes to its
 * source. Sound is mono 16-bit PCM at 8000 samples a second: a tone goes through one of the two
 * sound encoders, a test decodes it, and the SNR functions judge what came back. The libavcodec
 * encoders throw std::runtime_error when the codec is absent or does not open. Nothing is kept
 * between calls, so the functions may be used in any order.
 */
#include "TestMedia.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}
#include "Dvi4Adpcm.h"

// Sample i is taken at i / 8000 seconds, so a 300 Hz tone repeats about every 26.7 samples. The
// amplitude must stay within 32767, because the rounded value is cast to 16 bits without clamping.
std::vector<int16_t> MakeTone(int samples, double frequency, double amplitude)
{
    std::vector<int16_t> v(samples);
    for (int i = 0; i < samples; ++i)
        v[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * frequency * i / 8000.0)));
    return v;
}

// Divides the summed squares of the reference by those of the error: an error a tenth of the
// signal's size gives 20 dB. The range is cut to the shorter vector, so samples missing from got
// are not counted as noise.
double SnrDb(const std::vector<int16_t>& ref, const std::vector<int16_t>& got, size_t from, size_t n)
{
    double signal = 0, noise = 0;
    for (size_t i = from; i < from + n && i < ref.size() && i < got.size(); ++i) {
        signal += double(ref[i]) * ref[i];
        const double d = double(ref[i]) - got[i];
        noise += d * d;
    }
    // An exact match would divide by zero, so it scores a fixed 200. A range with no common
    // samples ends here too.
    if (noise <= 0)
        return 200;
    return 10 * std::log10(signal / noise);
}

// Makes up for a codec's delay by trying each whole-sample lag: at lag 5, got[i + 5] is compared
// with ref[i]. Places shifted in from outside got are zero and count as noise, so the range should
// keep clear of the ends by maxLag.
double BestSnrDb(const std::vector<int16_t>& ref, const std::vector<int16_t>& got, size_t from, size_t n,
                 int maxLag)
{
    double best = -1000;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        std::vector<int16_t> shifted(got.size(), 0);
        for (size_t i = 0; i < got.size(); ++i) {
            // Signed arithmetic, because a negative lag at a small i would wrap around in size_t.
            const long j = long(i) + lag;
            if (j >= 0 && j < long(got.size()))
                shifted[i] = got[j];
        }
        best = std::max(best, SnrDb(ref, shifted, from, n));
    }
    return best;
}

std::vector<uint8_t> MakeVoiceFrame(const uint8_t* payload, int length)
{
    std::vector<uint8_t> frame(4 + length);
    frame[0] = 0;
    frame[1] = 1;
    // The length is counted in 16-bit words: an 84-byte payload gives 42 and a frame of 88 bytes.
    // One byte holds the count, so the payload must be even and at most 510 bytes.
    frame[2] = static_cast<uint8_t>(length / 2);
    frame[3] = 0;
    memcpy(frame.data() + 4, payload, length);
    return frame;
}

std::vector<uint8_t> EncodeG726(const std::vector<int16_t>& pcm, int bitsPerCode, bool rtpPacking)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(rtpPacking ? "g726le" : "g726");
    if (!codec)
        throw std::runtime_error("no G.726 encoder");
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->sample_rate = 8000;
    ctx->ch_layout = AV_CHANNEL_LAYOUT_MONO;
    ctx->sample_fmt = AV_SAMPLE_FMT_S16;
    // The bit rate is what selects the code size: 4 bits at 8000 samples a second is 32000 bit/s.
    ctx->bit_rate = int64_t(bitsPerCode) * 8000;
    if (avcodec_open2(ctx, codec, nullptr) < 0)
        throw std::runtime_error("cannot open the G.726 encoder");
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    std::vector<uint8_t> out;
    const int frameSize = ctx->frame_size > 0 ? ctx->frame_size : 1024;
    // The encoder is fed full frames only. The last one is filled up with zeros, so the output can
    // stand for more samples than pcm holds.
    for (size_t pos = 0; pos < pcm.size(); pos += frameSize) {
        frame->nb_samples = frameSize;
        frame->format = AV_SAMPLE_FMT_S16;
        frame->sample_rate = 8000;
        // The unref after sending clears the frame's fields along with its buffer, so format,
        // layout and buffer are set up anew in each round.
        av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
        av_frame_get_buffer(frame, 0);
        int16_t* samples = reinterpret_cast<int16_t*>(frame->data[0]);
        for (int i = 0; i < frameSize; ++i)
            samples[i] = pos + i < pcm.size() ? pcm[pos + i] : 0;
        avcodec_send_frame(ctx, frame);
        av_frame_unref(frame);
        while (avcodec_receive_packet(ctx, packet) == 0) {
            out.insert(out.end(), packet->data, packet->data + packet->size);
            av_packet_unref(packet);
        }
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return out;
}

namespace {

// Codes the difference from the prediction as a sign bit (8) and three bits worth step, step / 2
// and step / 4. With step 16 and difference 21: 4 is set and 5 remains, 8 does not fit, 4 does, so
// the nibble is 5; for -21 it is 13.
int ImaEncodeSample(ImaState& state, int sample)
{
    const int step = ImaStepSize(state.index);
    int diff = sample - state.predicted;
    int nibble = 0;
    if (diff < 0) {
        nibble = 8;
        diff = -diff;
    }
    if (diff >= step) { nibble |= 4; diff -= step; }
    if (diff >= step / 2) { nibble |= 2; diff -= step / 2; }
    if (diff >= step / 4) { nibble |= 1; }
    ImaDecodeNibble(state, nibble);        // keep the encoder's state as the decoder's
    return nibble;
}

}  // namespace

// One ImaState runs through all frames, and each head records it before the frame's samples change
// it, so a decoder can start at any frame. samplesPerFrame must be positive and even, since
// samples are packed in pairs; 160 gives 4 + 80 payload bytes. Samples left over at the end are
// dropped.
std::vector<std::vector<uint8_t>> EncodeDvi4Frames(const std::vector<int16_t>& pcm, int samplesPerFrame)
{
    std::vector<std::vector<uint8_t>> frames;
    ImaState state;
    for (size_t pos = 0; pos + samplesPerFrame <= pcm.size(); pos += samplesPerFrame) {
        std::vector<uint8_t> payload(4 + samplesPerFrame / 2);
        const uint16_t predicted = static_cast<uint16_t>(static_cast<int16_t>(state.predicted));
        if (kDvi4PredictorBigEndian) {
            payload[0] = predicted >> 8;
            payload[1] = predicted & 0xFF;
        } else {
            payload[0] = predicted & 0xFF;
            payload[1] = predicted >> 8;
        }
        payload[2] = static_cast<uint8_t>(state.index);
        for (int i = 0; i < samplesPerFrame; i += 2) {
            const int a = ImaEncodeSample(state, pcm[pos + i]);
            const int b = ImaEncodeSample(state, pcm[pos + i + 1]);
            payload[4 + i / 2] = static_cast<uint8_t>(kDvi4HighNibbleFirst ? (a << 4 | b) : (b << 4 | a));
        }
        frames.push_back(MakeVoiceFrame(payload.data(), static_cast<int>(payload.size())));
    }
    return frames;
}

// Entry i of frames and of keyFrames describe the same access unit. Width and height should be
// even, because the chroma planes are filled at half size.
EncodedVideo EncodeH264(int width, int height, int frames, int gop)
{
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        throw std::runtime_error("no libx264 encoder");
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->width = width;
    ctx->height = height;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->time_base = AVRational{1, 25};
    ctx->framerate = AVRational{25, 1};
    ctx->gop_size = gop;
    ctx->max_b_frames = 0;
    ctx->thread_count = 1;
    av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
    av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
    // No scene-cut detection keeps key frames at the gop distance, and repeated headers put the
    // parameter sets at each key frame, so decoding can start at any of them.
    av_opt_set(ctx->priv_data, "x264-params", "keyint_min=1:scenecut=0:repeat-headers=1", 0);
    if (avcodec_open2(ctx, codec, nullptr) < 0)
        throw std::runtime_error("cannot open libx264");
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    av_frame_get_buffer(frame, 0);
    AVPacket* packet = av_packet_alloc();
    EncodedVideo video;
    video.width = width;
    video.height = height;
    auto take = [&]() {
        while (avcodec_receive_packet(ctx, packet) == 0) {
            video.frames.emplace_back(packet->data, packet->data + packet->size);
            video.keyFrames.push_back((packet->flags & AV_PKT_FLAG_KEY) != 0);
            av_packet_unref(packet);
        }
    };
    for (int n = 0; n < frames; ++n) {
        // The encoder may still hold a reference to the last picture; this gives the frame a
        // buffer of its own before the pixels are overwritten.
        av_frame_make_writable(frame);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                frame->data[0][y * frame->linesize[0] + x] = static_cast<uint8_t>((x + y + n * 4) & 0xFF);
        for (int y = 0; y < height / 2; ++y)
            for (int x = 0; x < width / 2; ++x) {
                frame->data[1][y * frame->linesize[1] + x] = static_cast<uint8_t>(64 + x + n);
                frame->data[2][y * frame->linesize[2] + x] = static_cast<uint8_t>(192 - y);
            }
        frame->pts = n;
        avcodec_send_frame(ctx, frame);
        take();
    }
    // A null frame tells the encoder that input has ended, and the last take() collects what it
    // still held.
    avcodec_send_frame(ctx, nullptr);
    take();
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return video;
}

double ToneSnrDb(const std::vector<int16_t>& heard, double frequency, size_t minSamples, size_t maxSamples)
{
    // Longest run without 20 ms of silence (gaps are where no sound was queued).
    size_t bestStart = 0, bestLength = 0, runStart = 0, quiet = 0;
    for (size_t i = 0; i <= heard.size(); ++i) {
        // The position one past the end counts as silent, so a run that lasts to the end is closed
        // as well. A tone's zero crossings are quiet too, but far shorter than 160 samples.
        const bool silent = i == heard.size() || std::abs(int(heard[i])) < 64;
        quiet = silent ? quiet + 1 : 0;
        if (quiet >= 160 || i == heard.size()) {
            // Steps back to the first quiet sample: with sound up to 799, the gap is noticed at i
            // = 959 and end is 800. While the silence goes on runStart moves past end, so the run
            // is not measured again.
            const size_t end = i + 1 - quiet;
            if (end > runStart && end - runStart > bestLength) {
                bestStart = runStart;
                bestLength = end - runStart;
            }
            runStart = i + 1;
        }
    }
    if (bestLength < minSamples)
        return -1000;
    // Skip the run's first 20 ms, where a decoder may still settle.
    const size_t from = bestStart + std::min<size_t>(160, bestLength / 4);
    const size_t n = std::min(maxSamples, bestStart + bestLength - from);
    return SineFitSnrDb(heard, from, n, frequency);
}
