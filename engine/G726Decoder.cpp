// G.726 through libavcodec: "adpcm_g726le" reads the RTP (RFC 3551) packing,
// code words from the least significant bits; "adpcm_g726" the ITU (AAL2)
// packing, from the most significant bits.
#include <algorithm>
#include <cstring>
extern "C" {
#include <libavcodec/avcodec.h>
}
#include "AudioDecoder.h"
#include "CodecLog.h"
#include "Dvi4Adpcm.h"

namespace {

// What a selector and media flag stand for: the reported voice mode, the width of a code word and
// the libavcodec decoder for the packing.
struct G726Mode {
    int mode;
    int bitsPerCode;
    AVCodecID codec;
};

// Selector 1 / 2 without and with the media flag.
bool LookUpMode(int selector, int mediaFlag, G726Mode& out)
{
    // At 8000 samples a second, 5 bits per code make 40 kbit/s and 2 bits make 16 kbit/s.
    if (selector == 1)
        out = mediaFlag ? G726Mode{VOICE_MODE_G726_40K_ITU, 5, AV_CODEC_ID_ADPCM_G726}
                        : G726Mode{VOICE_MODE_G726_40K_RTP, 5, AV_CODEC_ID_ADPCM_G726LE};
    else if (selector == 2)
        out = mediaFlag ? G726Mode{VOICE_MODE_G726_16K_ITU, 2, AV_CODEC_ID_ADPCM_G726}
                        : G726Mode{VOICE_MODE_G726_16K_RTP, 2, AV_CODEC_ID_ADPCM_G726LE};
    else
        return false;
    return true;
}

}  // namespace

CAudioDecoder104::CAudioDecoder104(int selector, int mediaFlag) : selector_(selector), mediaFlag_(mediaFlag)
{
}

CAudioDecoder104::~CAudioDecoder104()
{
    CloseCodec();
}

void CAudioDecoder104::CloseCodec()
{
    // These calls accept null members and set them to null, so closing twice, or after a partial
    // setup, does no harm.
    avcodec_free_context(&context_);
    av_frame_free(&picture_);
    av_packet_free(&packet_);
}

int CAudioDecoder104::Reset()
{
    // Starting from nothing lets Reset be called again for a new stream; the predictor state of
    // the old one goes with its context.
    CloseCodec();
    G726Mode mode;
    if (!LookUpMode(selector_, mediaFlag_, mode))
        return 0;
    mode_ = mode.mode;
    SetUpCodecLog();
    const AVCodec* codec = avcodec_find_decoder(mode.codec);
    if (!codec)
        return 0;
    context_ = avcodec_alloc_context3(codec);
    picture_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    // On failure everything is released, which leaves context_ null, and that is what Decode
    // tests.
    if (!context_ || !picture_ || !packet_) {
        CloseCodec();
        return 0;
    }
    context_->sample_rate = 8000;
    context_->ch_layout = AV_CHANNEL_LAYOUT_MONO;
    // The payload does not state its code width, so the decoder must be told before it is opened.
    context_->bits_per_coded_sample = mode.bitsPerCode;
    if (avcodec_open2(context_, codec, nullptr) < 0) {
        CloseCodec();
        return 0;
    }
    return 1;
}

int CAudioDecoder104::Decode(const uint8_t* frame, int length, int16_t* out, int outCapacity, int* samples)
{
    if (samples)
        *samples = 0;
    const int frameLength = VoiceFrameLength(frame, length);
    // An empty payload is refused here because libavcodec takes a packet without data as the end
    // of the stream and would accept no more afterwards.
    if (!context_ || frameLength <= kVoiceFrameHeadBytes || frameLength > length || !out || outCapacity <= 0)
        return 0;
    packet_->data = const_cast<uint8_t*>(frame + kVoiceFrameHeadBytes);
    packet_->size = frameLength - kVoiceFrameHeadBytes;
    const int sent = avcodec_send_packet(context_, packet_);
    // The packet only borrows the caller's bytes, so it must not keep pointing at them after the
    // call.
    packet_->data = nullptr;
    packet_->size = 0;
    if (sent < 0)
        return 0;
    int written = 0;
    // Takes out all pictures of sound that are ready. A 104-byte frame at 5 bits per code has 100
    // * 8 / 5 = 160 samples.
    while (avcodec_receive_frame(context_, picture_) == 0) {
        // Samples beyond the room left in out are dropped, but the loop goes on, so they do not
        // turn up in the next call.
        const int n = std::min(picture_->nb_samples, outCapacity - written);
        if (n > 0 && picture_->format == AV_SAMPLE_FMT_S16)
            memcpy(out + written, picture_->data[0], n * sizeof(int16_t));
        written += std::max(n, 0);
        av_frame_unref(picture_);
    }
    if (samples)
        *samples = written;
    return written > 0 ? 1 : 0;
}
