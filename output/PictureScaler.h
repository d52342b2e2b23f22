// Converts and scales one part of a picture straight to the window's size as
// 32-bit blue-green-red-alpha rows (libswscale, BT.601 studio range). One
// scaler per drawing object; it keeps its context while the sizes stay.
#pragma once
#include <cstdint>

struct SwsContext;

struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;      // exclusive
    int bottom = 0;     // exclusive
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

class CPictureScaler {
public:
    CPictureScaler() = default;
    CPictureScaler(const CPictureScaler&) = delete;
    CPictureScaler& operator=(const CPictureScaler&) = delete;
    ~CPictureScaler();

    // The part "source" of a planar 4:2:0 picture into dst (dstWidth x dstHeight).
    bool ScaleYuv420(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride,
                     const PixelRect& source, uint8_t* dst, int dstStride, int dstWidth, int dstHeight);
    // The part "source" of packed blue-green-red rows; a negative stride reads
    // a bottom-up picture (rows points at the top row as shown).
    bool ScaleBgr24(const uint8_t* rows, int stride, const PixelRect& source, uint8_t* dst, int dstStride,
                    int dstWidth, int dstHeight);
    // Whether libswscale takes a 4:2:0 picture of that size at all.
    static bool Supports(int width, int height);
    // Drops the context; the next call makes a new one.
    void Release();

private:
    bool Prepare(int sourceWidth, int sourceHeight, int format, int dstWidth, int dstHeight);

    SwsContext* context_ = nullptr;
};
