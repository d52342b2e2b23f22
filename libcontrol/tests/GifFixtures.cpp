/*
 * Builds a GIF in memory: header, screen size and palette, then for each frame its optional
 * extensions, descriptor and pixel data, and last the trailer byte. Pixels go out as LZW codes
 * that never refer back to earlier ones, so no compressor is needed.
 */
#include "GifFixtures.h"

namespace {

// Low byte first, as GIF stores its numbers: 300 becomes 0x2C, 0x01.
void PutU16(std::vector<uint8_t>& out, int value)
{
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

// Every pixel is sent after a clear code, so every code stays 3 bits wide.
void PutImageData(std::vector<uint8_t>& out, int pixels, uint8_t color)
{
    std::vector<uint8_t> bytes;
    uint32_t buffer = 0;
    int bits = 0;
    // Packs codes from the lowest bit up: clear code 4 followed by colour 1 gives 4 + (1 << 3) =
    // 12. Up to 7 bits wait in the buffer for the next code.
    const auto put = [&](int code) {
        buffer |= static_cast<uint32_t>(code) << bits;
        bits += 3;
        while (bits >= 8) {
            bytes.push_back(static_cast<uint8_t>(buffer & 0xFF));
            buffer >>= 8;
            bits -= 8;
        }
    };
    for (int i = 0; i < pixels; ++i) {
        put(4);
        put(color);
    }
    // Code 5 ends the data; the last byte is padded with zero bits.
    put(5);
    if (bits > 0)
        bytes.push_back(static_cast<uint8_t>(buffer & 0xFF));
    out.push_back(2);   // minimum code size
    // Each sub-block has a one-byte length, hence the 255 limit. A 10 x 10 frame takes 201 codes,
    // 603 bits, so one block of 76 bytes.
    for (size_t at = 0; at < bytes.size(); at += 255) {
        const size_t chunk = std::min<size_t>(255, bytes.size() - at);
        out.push_back(static_cast<uint8_t>(chunk));
        out.insert(out.end(), bytes.begin() + at, bytes.begin() + at + chunk);
    }
    out.push_back(0);
}

}  // namespace

std::vector<uint8_t> MakeGif(int width, int height, const std::vector<FixtureFrame>& frames, const char* version)
{
    std::vector<uint8_t> out = {'G', 'I', 'F'};
    out.insert(out.end(), version, version + 3);
    PutU16(out, width);
    PutU16(out, height);
    out.push_back(0x81);    // a global table of 4 entries
    out.push_back(0);
    out.push_back(0);
    const uint8_t palette[12] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    out.insert(out.end(), palette, palette + 12);
    for (const FixtureFrame& frame : frames) {
        if (frame.control) {
            out.insert(out.end(), {0x21, 0xF9, 0x04});
            // Disposal sits in bits 2 to 4: method 2 is written as 0x08.
            out.push_back(static_cast<uint8_t>((frame.disposal & 7) << 2));
            PutU16(out, frame.delay);
            out.push_back(0);
            out.push_back(0);
        }
        if (!frame.comment.empty()) {
            out.insert(out.end(), {0x21, 0xFE});
            out.push_back(static_cast<uint8_t>(frame.comment.size()));
            out.insert(out.end(), frame.comment.begin(), frame.comment.end());
            out.push_back(0);
        }
        out.push_back(0x2C);
        PutU16(out, frame.left);
        PutU16(out, frame.top);
        PutU16(out, frame.width);
        PutU16(out, frame.height);
        out.push_back(0);
        PutImageData(out, frame.width * frame.height, frame.color);
    }
    out.push_back(0x3B);
    return out;
}
