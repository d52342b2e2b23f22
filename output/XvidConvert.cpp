#include "XvidConvert.h"
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>
#include <xvid.h>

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
    height = std::abs(height);
    if (!g_xvidOk || !dst || !y || !u || !v || width <= 0 || height <= 0 || width > kMaxSide ||
        height > kMaxSide || dstStride < width * 3 || yStride < width || uvStride < (width + 1) / 2)
        return false;

    // Xvid's entry takes one contiguous YV12 block (Y, then V, then U) whose
    // rows are exactly the picture width, and converts whole 2 x 2 blocks: so
    // the planes are packed at an even size, the last column and row repeated.
    const int evenWidth = (width + 1) & ~1;
    const int evenHeight = (height + 1) & ~1;
    const int chromaWidth = evenWidth / 2;
    const int chromaHeight = evenHeight / 2;
    thread_local std::vector<uint8_t> packed;
    packed.resize(size_t(evenWidth) * evenHeight + 2 * size_t(chromaWidth) * chromaHeight);
    uint8_t* lumaOut = packed.data();
    uint8_t* vOut = lumaOut + size_t(evenWidth) * evenHeight;
    uint8_t* uOut = vOut + size_t(chromaWidth) * chromaHeight;
    for (int row = 0; row < evenHeight; ++row) {
        const uint8_t* src = y + size_t(row < height ? row : height - 1) * yStride;
        uint8_t* out = lumaOut + size_t(row) * evenWidth;
        std::memcpy(out, src, size_t(width));
        if (evenWidth != width)
            out[width] = src[width - 1];
    }
    const int sourceChromaWidth = (width + 1) / 2;
    const int sourceChromaHeight = (height + 1) / 2;
    for (int row = 0; row < chromaHeight; ++row) {
        const int from = row < sourceChromaHeight ? row : sourceChromaHeight - 1;
        std::memcpy(vOut + size_t(row) * chromaWidth, v + size_t(from) * uvStride, size_t(sourceChromaWidth));
        std::memcpy(uOut + size_t(row) * chromaWidth, u + size_t(from) * uvStride, size_t(sourceChromaWidth));
    }

    // An odd size converts into a scratch picture of the even size first.
    const bool direct = evenWidth == width && evenHeight == height;
    thread_local std::vector<uint8_t> scratch;
    uint8_t* out = dst;
    int outStride = dstStride;
    if (!direct) {
        scratch.resize(size_t(evenWidth) * 3 * evenHeight);
        out = scratch.data();
        outStride = evenWidth * 3;
    }

    xvid_gbl_convert_t convert;
    std::memset(&convert, 0, sizeof(convert));
    convert.version = XVID_VERSION;
    convert.input.csp = XVID_CSP_YV12;
    convert.input.plane[0] = packed.data();
    convert.input.stride[0] = evenWidth;
    convert.output.csp = XVID_CSP_BGR | (bottomUp ? XVID_CSP_VFLIP : 0);
    convert.output.plane[0] = out;
    convert.output.stride[0] = outStride;
    convert.width = evenWidth;
    convert.height = evenHeight;
    if (xvid_global(nullptr, XVID_GBL_CONVERT, &convert, nullptr) != 0)
        return false;

    if (!direct) {
        // Bottom-up output of the even picture starts with its padding row.
        const int skip = bottomUp ? evenHeight - height : 0;
        for (int row = 0; row < height; ++row)
            std::memcpy(dst + size_t(row) * dstStride, out + size_t(row + skip) * outStride, size_t(width) * 3);
    }
    return true;
}
