/*
 * Turns planar 4:2:0 pictures into packed 16-bit surfaces, either by reordering bytes into UYVY or
 * by computing 5-6-5 pixels. The 5-6-5 path adds chroma offsets to luma and looks each sum up in
 * tables that clamp and pack it, so no pixel needs a multiplication or a branch for range. Those
 * tables are shared by the whole process and must be built before the first lookup, which both
 * 5-6-5 entry points see to themselves.
 */
#include "PixelConvert.h"
#include <mutex>

namespace {

struct ConversionTables {
    int32_t redFromV[256];
    int32_t greenFromV[256];
    int32_t greenFromU[256];
    int32_t blueFromU[256];
    // Indexed by sum + 256 for sums from -256 to 511.
    uint16_t red[768];
    uint16_t green[768];
    uint16_t blue[768];
};

ConversionTables g_tables;
std::once_flag g_tablesBuilt;

// c clamped to 0..255, cut to the mask's bit count and moved to its place.
uint16_t PackChannel(int sum, uint32_t mask)
{
    const int c = sum < 0 ? 0 : (sum > 255 ? 255 : sum);
    int lowest = 0;
    while (!(mask & (1u << lowest)))
        ++lowest;
    int bits = 0;
    while (mask & (1u << (lowest + bits)))
        ++bits;
    return uint16_t((c >> (8 - bits)) << lowest);
}

void BuildTablesOnce()
{
    for (int c = 0; c < 256; ++c) {
        const double d = c - 128;
        // The casts cut toward zero, as the tables are defined.
        g_tables.redFromV[c] = int32_t(1.4013377926421404 * d);
        g_tables.greenFromV[c] = int32_t(-0.7136038186157518 * d);
        g_tables.greenFromU[c] = int32_t(-0.34441087613293053 * d);
        g_tables.blueFromU[c] = int32_t(1.7734138972809665 * d);
    }
    for (int s = -256; s < 512; ++s) {
        g_tables.red[s + 256] = PackChannel(s, 0xF800);
        g_tables.green[s + 256] = PackChannel(s, 0x07E0);
        g_tables.blue[s + 256] = PackChannel(s, 0x001F);
    }
}

inline uint16_t Pixel565(int y, int redOffset, int greenOffset, int blueOffset)
{
    return uint16_t(g_tables.red[y + redOffset + 256] | g_tables.green[y + greenOffset + 256] |
                    g_tables.blue[y + blueOffset + 256]);
}

// Writing byte by byte fixes the order on any host and lets p be unaligned.
inline void Store16(uint8_t* p, uint16_t value)
{
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
}

} // namespace

void BuildConversionTables()
{
    // Threads that arrive during the first build wait here until the tables are complete.
    std::call_once(g_tablesBuilt, BuildTablesOnce);
}

uint16_t ConvertPixelRGB565(uint8_t y, uint8_t u, uint8_t v)
{
    BuildConversionTables();
    return Pixel565(y, g_tables.redFromV[v], g_tables.greenFromV[v] + g_tables.greenFromU[u], g_tables.blueFromU[u]);
}

void PackUYVY(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride,
              uint8_t* dst, int width, int height, int dstPitch)
{
    for (int row = 0; row < height; ++row) {
        const uint8_t* luma = y + size_t(row) * yStride;
        // With an odd height the last row has a chroma row to itself, so the planes need (height +
        // 1) / 2 rows.
        const uint8_t* cb = u + size_t(row / 2) * uvStride;
        const uint8_t* cr = v + size_t(row / 2) * uvStride;
        uint8_t* out = dst + size_t(row) * dstPitch;
        for (int x = 0; x < width; x += 2) {
            out[0] = cb[x / 2];
            out[1] = luma[x];
            out[2] = cr[x / 2];
            out[3] = x + 1 < width ? luma[x + 1] : luma[x];
            out += 4;
        }
    }
}

// Takes v before u, the reverse of PackUYVY; swapped planes would compile and exchange the
// colours.
void ConvertRGB565(const uint8_t* y, int yStride, const uint8_t* v, const uint8_t* u, int uvStride,
                   uint8_t* dst, int width, int height)
{
    BuildConversionTables();
    const size_t dstPitch = size_t(width) * 2;
    for (int row = 0; row < height; ++row) {
        const uint8_t* luma = y + size_t(row) * yStride;
        const uint8_t* cb = u + size_t(row / 2) * uvStride;
        const uint8_t* cr = v + size_t(row / 2) * uvStride;
        uint8_t* out = dst + size_t(row) * dstPitch;
        for (int x = 0; x < width; ++x) {
            const int uu = cb[x / 2];
            const int vv = cr[x / 2];
            Store16(out + size_t(x) * 2,
                    Pixel565(luma[x], g_tables.redFromV[vv], g_tables.greenFromV[vv] + g_tables.greenFromU[uu],
                             g_tables.blueFromU[uu]));
        }
    }
}
