#include "XvidConvert.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>
#include <xvid.h>
#include "LogFile.h"

namespace {

std::once_flag g_xvidReady;
bool g_xvidOk = false;

void InitOnce()
{
    xvid_gbl_init_t init;
    std::memset(&init, 0, sizeof(init));
    init.version = XVID_VERSION;
    g_xvidOk = xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr) == 0;
}

// Largest side accepted; keeps every size computation far from overflow.
constexpr int kMaxSide = 16384;

// What Xvid's conversion does with a picture's size (measured with guard
// bytes for every size up to 64 x 16, and with guard pages after the input
// and the output for every even size from 16 x 2 up to 400 x 20 and 64 x 600,
// both row orders, and around 1920 x 1080):
// - a width or height of 1 converts nothing; an odd side leaves its last
//   column or row as it was;
// - an even width under 16 runs its SIMD loop once per row pair all the
//   same, 8 pixels long, and moves on by those pixels besides the row
//   stride: the rows drift and the last ones land up to 24 bytes per row pair
//   past the picture;
// - an even width from 16 with an even height reads and writes exactly its
//   picture, at 3 bytes a pixel.
// So Xvid sees only even pictures at least 16 wide, and writes into a picture
// of ours with guard bytes on both sides that are checked after each call.
constexpr int kMinXvidWidth = 16;
// Guard bytes around the converted picture and slack after the packed planes.
constexpr size_t kSlackBytes = 64;

uint8_t GuardByte(size_t i)
{
    return uint8_t(i * 37 + 11);
}

void FillGuard(uint8_t* p)
{
    for (size_t i = 0; i < kSlackBytes; ++i)
        p[i] = GuardByte(i);
}

bool GuardIntact(const uint8_t* p)
{
    for (size_t i = 0; i < kSlackBytes; ++i)
        if (p[i] != GuardByte(i))
            return false;
    return true;
}

// count bytes of a row, then its last byte repeated up to width.
void PadRow(uint8_t* out, const uint8_t* in, int count, int width)
{
    std::memcpy(out, in, size_t(count));
    std::memset(out + count, in[count - 1], size_t(width - count));
}

} // namespace

void InitXvidConversion()
{
    std::call_once(g_xvidReady, InitOnce);
}

bool XvidYv12ToBgr24(uint8_t* dst, int dstStride, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                     int yStride, int uvStride, int width, int height)
{
    InitXvidConversion();
    const bool bottomUp = height < 0;
    if (height < -kMaxSide)
        return false;       // and the most negative one has no positive
    height = std::abs(height);
    if (!g_xvidOk || !dst || !y || !u || !v || width <= 0 || height <= 0 || width > kMaxSide ||
        height > kMaxSide || dstStride < width * 3 || yStride < width || uvStride < (width + 1) / 2)
        return false;

    // Xvid takes one contiguous YV12 block (Y, then V, then U) whose rows are
    // exactly its width. The planes are packed at the size it handles, the
    // last column and row repeated into the padding.
    const int xvidWidth = std::max(kMinXvidWidth, (width + 1) & ~1);
    const int xvidHeight = (height + 1) & ~1;
    const int chromaWidth = xvidWidth / 2;
    const int chromaHeight = xvidHeight / 2;
    const size_t lumaBytes = size_t(xvidWidth) * xvidHeight;
    const size_t chromaBytes = size_t(chromaWidth) * chromaHeight;
    thread_local std::vector<uint8_t> packed;
    packed.resize(lumaBytes + 2 * chromaBytes + kSlackBytes);
    uint8_t* lumaOut = packed.data();
    uint8_t* vOut = lumaOut + lumaBytes;
    uint8_t* uOut = vOut + chromaBytes;
    for (int row = 0; row < xvidHeight; ++row)
        PadRow(lumaOut + size_t(row) * xvidWidth, y + size_t(std::min(row, height - 1)) * yStride, width,
               xvidWidth);
    const int sourceChromaWidth = (width + 1) / 2;
    const int sourceChromaHeight = (height + 1) / 2;
    for (int row = 0; row < chromaHeight; ++row) {
        const size_t from = size_t(std::min(row, sourceChromaHeight - 1)) * uvStride;
        PadRow(vOut + size_t(row) * chromaWidth, v + from, sourceChromaWidth, chromaWidth);
        PadRow(uOut + size_t(row) * chromaWidth, u + from, sourceChromaWidth, chromaWidth);
    }

    // Xvid writes top row first into a picture of our own, guarded on both
    // sides; the rows wanted are copied out from there.
    const size_t outStride = size_t(xvidWidth) * 3;
    const size_t outBytes = outStride * xvidHeight;
    thread_local std::vector<uint8_t> scratch;
    scratch.resize(kSlackBytes + outBytes + kSlackBytes);
    FillGuard(scratch.data());
    FillGuard(scratch.data() + kSlackBytes + outBytes);
    uint8_t* out = scratch.data() + kSlackBytes;

    xvid_gbl_convert_t convert;
    std::memset(&convert, 0, sizeof(convert));
    convert.version = XVID_VERSION;
    convert.input.csp = XVID_CSP_YV12;
    convert.input.plane[0] = packed.data();
    convert.input.stride[0] = xvidWidth;
    convert.output.csp = XVID_CSP_BGR;
    convert.output.plane[0] = out;
    convert.output.stride[0] = int(outStride);
    convert.width = xvidWidth;
    convert.height = xvidHeight;
    if (xvid_global(nullptr, XVID_GBL_CONVERT, &convert, nullptr) != 0)
        return false;
    if (!GuardIntact(scratch.data()) || !GuardIntact(out + outBytes)) {
        CLogFile::GetInstance()->WriteFormat(2, "XvidYv12ToBgr24: conversion of %dx%d wrote outside its picture",
                                             width, height);
        return false;
    }

    for (int row = 0; row < height; ++row) {
        const int from = bottomUp ? height - 1 - row : row;
        std::memcpy(dst + size_t(row) * dstStride, out + size_t(from) * outStride, size_t(width) * 3);
    }
    return true;
}
