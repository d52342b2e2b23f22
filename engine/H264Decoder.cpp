// H.264 through libavcodec's send/receive interface. Low delay and a single
// decoding thread, so the picture of a record comes out while that record is
// fed, not one record later.
#include <cerrno>
extern "C" {
#include <libavcodec/avcodec.h>
}
#include "CodecLog.h"
#include "VideoDecoder.h"

CH264Decoder::~CH264Decoder()
{
    Close();
}

int CH264Decoder::Open(int reserved)
{
    Close();
    SetUpCodecLog();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!codec)
        return 0;
    context_ = avcodec_alloc_context3(codec);
    picture_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!context_ || !picture_ || !packet_) {
        Close();
        return 0;
    }
    context_->flags |= AV_CODEC_FLAG_LOW_DELAY;
    context_->thread_count = 1;
    if (avcodec_open2(context_, codec, nullptr) < 0) {
        Close();
        return 0;
    }
    return 1;
}

int CH264Decoder::Close()
{
    avcodec_free_context(&context_);
    av_frame_free(&picture_);
    av_packet_free(&packet_);
    return 1;
}

int CH264Decoder::ReceivePictures(uint32_t timeLow, uint32_t timeHigh)
{
    int drawn = 0;
    while (avcodec_receive_frame(context_, picture_) == 0) {
        const int format = picture_->format;
        if (picture_->data[0] && picture_->width > 0 && picture_->height > 0 &&
            (format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P)) {
            PresentPicture(picture_, timeLow, timeHigh);
            drawn = 1;
        }
        av_frame_unref(picture_);
    }
    return drawn;
}

int CH264Decoder::Decode(int type, const uint8_t* data, int length, uint32_t timeLow, uint32_t timeHigh)
{
    if (!context_ || !data || length <= 0)
        return 0;
    packet_->data = const_cast<uint8_t*>(data);
    packet_->size = length;
    int drawn = 0;
    int sent = avcodec_send_packet(context_, packet_);
    if (sent == AVERROR(EAGAIN)) {
        // The decoder holds pictures not yet taken: take them, then offer the
        // record once more. A second refusal drops it instead of looping.
        drawn |= ReceivePictures(timeLow, timeHigh);
        sent = avcodec_send_packet(context_, packet_);
    }
    packet_->data = nullptr;
    packet_->size = 0;
    if (sent >= 0)
        drawn |= ReceivePictures(timeLow, timeHigh);
    return drawn;
}
