/*
 * Sends each decoded picture one of three ways and keeps the last one drawn. A derived class's
 * Decode passes its pictures to PresentPicture, which drops them, hands them over or draws them,
 * depending on the state that DecodeWithoutDrawing and DecodeAhead set around the call. That state
 * is held in plain members, so one decoder must not run two decodes at once. Redraw and
 * CopyLastPicture read the kept picture under the same lock that PresentPicture holds while
 * replacing it.
 */
#include "VideoDecoder.h"
#include <cstring>
extern "C" {
#include <libavutil/frame.h>
}
#include "DrawOutput.h"

namespace {

void CopyPlane(uint8_t* dest, int destStride, const uint8_t* src, int srcStride, int width, int height)
{
    // Source rows may be padded or, with a negative stride, stored bottom up, hence the signed
    // offset. With width and destStride 3 and srcStride 64, row 2 goes from byte 128 to byte 6.
    for (int row = 0; row < height; ++row)
        memcpy(dest + static_cast<size_t>(row) * destStride, src + static_cast<ptrdiff_t>(row) * srcStride, width);
}

}  // namespace

CVideoDecoder::CVideoDecoder() : last_(av_frame_alloc()) {}

CVideoDecoder::~CVideoDecoder()
{
    av_frame_free(&last_);
}

void CVideoDecoder::SetSize(int width, int height)
{
    width_ = width;
    height_ = height;
    if (sizeSink_)
        sizeSink_->OnVideoSize(width, height);
    if (drawOutput_)
        drawOutput_->InitDraw(width, height);
    // Set last, so that RestoreDraw, which takes no lock, finds both dimensions stored once it
    // sees this.
    sizeKnown_ = 1;
}

int CVideoDecoder::DecodeWithoutDrawing(int type, const uint8_t* data, int length)
{
    drawing_ = false;
    const int decoded = Decode(type, data, length, 0, 0);
    drawing_ = true;
    return decoded;
}

int CVideoDecoder::DecodeAhead(int type, const uint8_t* data, int length, AVFrame* out)
{
    aheadOut_ = out;
    const int decoded = Decode(type, data, length, 0, 0);
    aheadOut_ = nullptr;
    return decoded;
}

void CVideoDecoder::PresentPicture(AVFrame* picture, uint32_t timeLow, uint32_t timeHigh)
{
    if (!drawing_)
        return;
    if (aheadOut_) {
        // Moving into a frame that still holds references would leak them; a second picture from
        // the same call replaces the first.
        av_frame_unref(aheadOut_);
        av_frame_move_ref(aheadOut_, picture);
        return;
    }
    // Drawn and kept under one lock: a repeat of the last picture (Redraw,
    // from the channel's thread while a seek draws on the caller's) is never
    // shown after a newer picture, and a capture takes the picture shown.
    CScopedLock guard(&lock_);
    previousShownTime_ = lastShownTime_;
    // Widened before the shift, since a 32-bit value cannot be shifted by 32: high 1 and low 5
    // give 4294967301.
    lastShownTime_ = int64_t(uint64_t(timeHigh) << 32 | timeLow);
    const int width = picture->width;
    const int height = picture->height;
    if (!sizeKnown_ || width != width_ || height != height_)
        SetSize(width, height);
    if (drawOutput_)
        drawOutput_->DrawYUV420(picture->data[0], picture->linesize[0], picture->data[1], picture->data[2],
                                picture->linesize[1], timeLow, timeHigh);
    if (!last_)
        return;
    // Taking the decoder's references over costs no allocation, where a new
    // reference to each plane would.
    av_frame_unref(last_);
    av_frame_move_ref(last_, picture);
}

void CVideoDecoder::Redraw()
{
    CScopedLock guard(&lock_);
    if (!sizeKnown_ || !last_ || !last_->data[0] || !drawOutput_)
        return;
    drawOutput_->DrawYUV420(last_->data[0], last_->linesize[0], last_->data[1], last_->data[2], last_->linesize[1], 0,
                            0);
}

void CVideoDecoder::RestoreDraw()
{
    if (sizeKnown_ && drawOutput_)
        drawOutput_->InitDraw(width_, height_);
}

bool CVideoDecoder::CopyLastPicture(std::vector<uint8_t>& y, std::vector<uint8_t>& u, std::vector<uint8_t>& v,
                                    int& width, int& height)
{
    CScopedLock guard(&lock_);
    if (!last_ || !last_->data[0] || last_->width <= 0 || last_->height <= 0)
        return false;
    width = last_->width;
    height = last_->height;
    // Odd sizes round up: a 5 x 3 picture has 15 luma bytes and 3 x 2 = 6 in each chroma plane.
    const int chromaWidth = ChromaWidth(width);
    const int chromaHeight = ChromaHeight(height);
    y.resize(static_cast<size_t>(width) * height);
    u.resize(static_cast<size_t>(chromaWidth) * chromaHeight);
    v.resize(u.size());
    CopyPlane(y.data(), width, last_->data[0], last_->linesize[0], width, height);
    CopyPlane(u.data(), chromaWidth, last_->data[1], last_->linesize[1], chromaWidth, chromaHeight);
    CopyPlane(v.data(), chromaWidth, last_->data[2], last_->linesize[2], chromaWidth, chromaHeight);
    return true;
}
