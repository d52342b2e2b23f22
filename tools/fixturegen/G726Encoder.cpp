#include "G726Encoder.h"
extern "C" {
#include <libavcodec/avcodec.h>
}

std::vector<uint8_t> EncodeG726(const std::vector<int16_t>& samples, int bitsPerCode, bool rtpPacking)
{
    std::vector<uint8_t> out;
    const AVCodec* codec = avcodec_find_encoder_by_name(rtpPacking ? "g726le" : "g726");
    if (!codec || bitsPerCode < 2 || bitsPerCode > 5)
        return out;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    bool ok = context && frame && packet;
    if (ok) {
        context->sample_rate = 8000;
        context->ch_layout = AV_CHANNEL_LAYOUT_MONO;
        context->sample_fmt = AV_SAMPLE_FMT_S16;
        context->bit_rate = int64_t(bitsPerCode) * 8000;
        ok = avcodec_open2(context, codec, nullptr) >= 0 && context->frame_size > 0;
    }
    // The encoder's frames are whole bytes long; the last one is padded with silence.
    for (size_t pos = 0; ok && pos < samples.size(); pos += size_t(context->frame_size)) {
        frame->nb_samples = context->frame_size;
        frame->format = AV_SAMPLE_FMT_S16;
        frame->sample_rate = 8000;
        ok = av_channel_layout_copy(&frame->ch_layout, &context->ch_layout) == 0 &&
             av_frame_get_buffer(frame, 0) == 0;
        if (!ok)
            break;
        int16_t* dst = reinterpret_cast<int16_t*>(frame->data[0]);
        for (int i = 0; i < context->frame_size; ++i)
            dst[i] = pos + size_t(i) < samples.size() ? samples[pos + size_t(i)] : 0;
        ok = avcodec_send_frame(context, frame) == 0;
        av_frame_unref(frame);
        while (ok && avcodec_receive_packet(context, packet) == 0) {
            out.insert(out.end(), packet->data, packet->data + packet->size);
            av_packet_unref(packet);
        }
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    if (!ok)
        out.clear();
    return out;
}

void AppendG726VoiceFrame(std::vector<uint8_t>& out, const uint8_t* payload, size_t length)
{
    out.push_back(0x00);
    out.push_back(0x01);
    out.push_back(uint8_t(length / 2));
    out.push_back(0x00);
    out.insert(out.end(), payload, payload + length);
}
