#include "PictureScaler.h"
extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

CPictureScaler::~CPictureScaler()
{
    Release();
}

void CPictureScaler::Release()
{
    sws_freeContext(context_);
    context_ = nullptr;
}

bool CPictureScaler::Supports(int width, int height)
{
    SwsContext* probe = sws_getContext(width, height, AV_PIX_FMT_YUV420P, width, height, AV_PIX_FMT_BGRA,
                                       SWS_BILINEAR, nullptr, nullptr, nullptr);
    sws_freeContext(probe);
    return probe != nullptr;
}

bool CPictureScaler::Prepare(int sourceWidth, int sourceHeight, int format, int dstWidth, int dstHeight)
{
    // The default colour details of a YUV source are BT.601 with studio range,
    // the same as Xvid's conversion of the fallback path. No accurate rounding:
    // it bars libswscale's SIMD conversion at equal sizes (five times slower
    // for a D1 picture) for differences of a step or two per colour.
    context_ = sws_getCachedContext(context_, sourceWidth, sourceHeight, AVPixelFormat(format), dstWidth, dstHeight,
                                    AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    return context_ != nullptr;
}

bool CPictureScaler::ScaleYuv420(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride,
                                 const PixelRect& source, uint8_t* dst, int dstStride, int dstWidth, int dstHeight)
{
    if (source.Width() <= 0 || source.Height() <= 0 || dstWidth <= 0 || dstHeight <= 0)
        return false;
    if (!Prepare(source.Width(), source.Height(), AV_PIX_FMT_YUV420P, dstWidth, dstHeight))
        return false;
    // An odd left or top edge starts at the chroma sample that covers it.
    const uint8_t* planes[4] = {
        y + size_t(source.top) * yStride + source.left,
        u + size_t(source.top / 2) * uvStride + source.left / 2,
        v + size_t(source.top / 2) * uvStride + source.left / 2,
        nullptr,
    };
    const int strides[4] = {yStride, uvStride, uvStride, 0};
    uint8_t* const out[4] = {dst, nullptr, nullptr, nullptr};
    const int outStrides[4] = {dstStride, 0, 0, 0};
    return sws_scale(context_, planes, strides, 0, source.Height(), out, outStrides) == dstHeight;
}

bool CPictureScaler::ScaleBgr24(const uint8_t* rows, int stride, const PixelRect& source, uint8_t* dst,
                                int dstStride, int dstWidth, int dstHeight)
{
    if (source.Width() <= 0 || source.Height() <= 0 || dstWidth <= 0 || dstHeight <= 0)
        return false;
    if (!Prepare(source.Width(), source.Height(), AV_PIX_FMT_BGR24, dstWidth, dstHeight))
        return false;
    const uint8_t* planes[4] = {rows + ptrdiff_t(source.top) * stride + ptrdiff_t(source.left) * 3, nullptr, nullptr,
                                nullptr};
    const int strides[4] = {stride, 0, 0, 0};
    uint8_t* const out[4] = {dst, nullptr, nullptr, nullptr};
    const int outStrides[4] = {dstStride, 0, 0, 0};
    return sws_scale(context_, planes, strides, 0, source.Height(), out, outStrides) == dstHeight;
}
