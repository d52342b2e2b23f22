#include "VideoDecoder.h"
#include <cstring>
#include "DrawOutput.h"

namespace {

void CopyPlane(uint8_t* dest, int destStride, const uint8_t* src, int srcStride, int width, int height)
{
    for (int row = 0; row < height; ++row)
        memcpy(dest + static_cast<size_t>(row) * destStride, src + static_cast<ptrdiff_t>(row) * srcStride, width);
}

}  // namespace

void CVideoDecoder::SetSize(int width, int height)
{
    width_ = width;
    height_ = height;
    if (sizeSink_)
        sizeSink_->OnVideoSize(width, height);
    if (drawOutput_)
        drawOutput_->InitDraw(width, height);
    sizeKnown_ = 1;
    CScopedLock guard(&lock_);
    const size_t luma = static_cast<size_t>(width) * height;
    const size_t chroma = static_cast<size_t>(ChromaWidth(width)) * ChromaHeight(height);
    planeY_.assign(luma, 0);
    planeU_.assign(chroma, 128);
    planeV_.assign(chroma, 128);
}

void CVideoDecoder::PresentPicture(const uint8_t* const planes[3], const int strides[3], int width, int height,
                                   uint32_t timeLow, uint32_t timeHigh)
{
    if (!sizeKnown_ || width != width_ || height != height_)
        SetSize(width, height);
    if (drawOutput_)
        drawOutput_->DrawYUV420(planes[0], strides[0], planes[1], planes[2], strides[1], timeLow, timeHigh);
    CScopedLock guard(&lock_);
    CopyPlane(planeY_.data(), width, planes[0], strides[0], width, height);
    CopyPlane(planeU_.data(), ChromaWidth(width), planes[1], strides[1], ChromaWidth(width), ChromaHeight(height));
    CopyPlane(planeV_.data(), ChromaWidth(width), planes[2], strides[2], ChromaWidth(width), ChromaHeight(height));
}

void CVideoDecoder::Redraw()
{
    CScopedLock guard(&lock_);
    if (!sizeKnown_ || planeY_.empty() || !drawOutput_)
        return;
    drawOutput_->DrawYUV420(planeY_.data(), width_, planeU_.data(), planeV_.data(), ChromaWidth(width_), 0, 0);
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
    if (!sizeKnown_ || planeY_.empty())
        return false;
    y = planeY_;
    u = planeU_;
    v = planeV_;
    width = width_;
    height = height_;
    return true;
}
