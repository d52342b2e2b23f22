// H.264 through libavcodec's send/receive interface. Low delay and a single
// decoding thread, so the picture of a record comes out while that record is
// fed, not one record later; a stream with B-frames still holds pictures
// back for reordering until a drain.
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
    holdsPictures_ = false;
    fruitlessRecords_ = 0;
    ClearProblem();
    return 1;
}

int CH264Decoder::ReceivePictures(uint32_t timeLow, uint32_t timeHigh)
{
    int drawn = 0;
    while (avcodec_receive_frame(context_, picture_) == 0)
        drawn |= ShowReceived(timeLow, timeHigh);
    return drawn;
}

int CH264Decoder::ShowReceived(uint32_t timeLow, uint32_t timeHigh)
{
    const int format = picture_->format;
    int shown = 0;
    if (picture_->data[0] && picture_->width > 0 && picture_->height > 0 &&
        (format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P)) {
        PresentPicture(picture_, timeLow, timeHigh);
        shown = 1;
    } else {
        // Decoded, but not as 8-bit 4:2:0: the output cannot show it.
        NoteProblem(VIDEO_PROBLEM_FORMAT);
    }
    av_frame_unref(picture_);
    return shown;
}

int CH264Decoder::Drain()
{
    // The held pictures follow the last one shown, as far apart as the last two.
    const int64_t step = lastShownTime_ > previousShownTime_ ? lastShownTime_ - previousShownTime_ : 0;
    return DrainAt(lastShownTime_ + step, step);
}

int CH264Decoder::DrainAt(int64_t time, int64_t step)
{
    holdsPictures_ = false;
    // A stream without reordering holds nothing back; its references stay,
    // so predicted frames that follow still decode.
    if (!context_ || context_->has_b_frames == 0)
        return 0;
    int drawn = 0;
    if (avcodec_send_packet(context_, nullptr) >= 0) {
        for (; avcodec_receive_frame(context_, picture_) == 0; time += step)
            drawn |= ShowReceived(uint32_t(uint64_t(time)), uint32_t(uint64_t(time) >> 32));
    }
    // A drained decoder takes nothing more until it is flushed.
    avcodec_flush_buffers(context_);
    return drawn;
}

int CH264Decoder::DrainNext()
{
    if (!context_ || context_->has_b_frames == 0) {
        holdsPictures_ = false;
        return 0;
    }
    // The end of the stream is said once: said again it is refused, and the
    // pictures still held stay to be taken.
    avcodec_send_packet(context_, nullptr);
    const int64_t step = lastShownTime_ > previousShownTime_ ? lastShownTime_ - previousShownTime_ : 0;
    const int64_t time = lastShownTime_ + step;
    while (avcodec_receive_frame(context_, picture_) == 0)
        if (ShowReceived(uint32_t(uint64_t(time)), uint32_t(uint64_t(time) >> 32)))
            return 1;
    holdsPictures_ = false;
    avcodec_flush_buffers(context_);
    return 0;
}

void CH264Decoder::Reset()
{
    holdsPictures_ = false;
    if (context_ && context_->has_b_frames > 0)
        avcodec_flush_buffers(context_);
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
    if (sent >= 0) {
        drawn |= ReceivePictures(timeLow, timeHigh);
        if (context_->has_b_frames > 0)
            holdsPictures_ = true;
    }
    if (drawn || context_->width > 0)
        fruitlessRecords_ = 0;
    else if (++fruitlessRecords_ >= kFruitlessRecords)
        NoteProblem(VIDEO_PROBLEM_FORMAT);     // nothing here is H.264 it knows
    // Key frames alone: the picture held is this record's own.
    if (drainEachRecord_)
        drawn |= DrainAt(int64_t(uint64_t(timeHigh) << 32 | timeLow), 0);
    return drawn;
}
