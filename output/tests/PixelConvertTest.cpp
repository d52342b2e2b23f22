// The surface conversions against their own examples, and the exported 24-bit
// conversion against known colours, strides, odd sizes and row order.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>
#include "AvShow.h"
#include "PixelConvert.h"
#include "TestPicture.h"

TEST(PixelConvert, Rgb565MatchesTheTableExamples)
{
    struct Case {
        uint8_t y, u, v;
        uint16_t expected;
    };
    // The grey row by hand: 128 >> 3 is 16 for red and blue, 128 >> 2 is 32 for green, and 16 <<
    // 11 | 32 << 5 | 16 is 0x8410. Luma 0 and 255 give black and white here, unlike the studio
    // range of Bt601, which the exported conversion is measured against.
    const Case cases[] = {
        {128, 128, 128, 0x8410},
        {255, 128, 128, 0xFFFF},
        {0, 128, 128, 0x0000},
        {76, 84, 255, 0xF800},      // pure red
        {150, 44, 21, 0x07E0},      // pure green
    };
    // The casts to int make a failure print numbers; a uint8_t would be printed as a character.
    for (const Case& c : cases)
        EXPECT_EQ(ConvertPixelRGB565(c.y, c.u, c.v), c.expected)
            << "y " << int(c.y) << " u " << int(c.u) << " v " << int(c.v);
}

TEST(PixelConvert, Rgb565ReadsEachPlaneAtItsStrideAndTakesOddSizes)
{
    // 5 x 3: chroma is 3 x 2; each 2 x 2 block has its own chroma.
    YuvPicture p(5, 3, 9);
    // The grey goes in first, since the two rectangles overwrite parts of it.
    p.Fill(YuvColour{128, 128, 128});
    p.FillRect(4, 2, 5, 3, YuvColour{76, 84, 255});     // the odd corner block: red
    p.FillRect(0, 0, 2, 2, YuvColour{150, 44, 21});      // the first block: green
    // The picture takes 5 * 2 * 3 = 30 bytes; the four after it are guards.
    std::vector<uint8_t> out(5 * 2 * 3 + 4, 0xAB);
    // This function takes the V plane before the U plane, the reverse of PackUYVY and of the
    // exported conversion. Swapping them compiles and only shows as wrong colours.
    ConvertRGB565(p.y.data(), p.yStride, p.v.data(), p.u.data(), p.uvStride, out.data(), 5, 3);
    // Each pixel is stored low byte first, and the rows follow each other without a gap.
    auto pixel = [&](int x, int y) { return uint16_t(out[(y * 5 + x) * 2] | out[(y * 5 + x) * 2 + 1] << 8); };
    EXPECT_EQ(pixel(0, 0), 0x07E0);
    EXPECT_EQ(pixel(1, 1), 0x07E0);
    EXPECT_EQ(pixel(2, 0), 0x8410);
    EXPECT_EQ(pixel(4, 2), 0xF800);
    // Pixel (3, 2) uses chroma column 1 and its right neighbour column 2, so grey here shows that
    // the red corner did not spread.
    EXPECT_EQ(pixel(3, 2), 0x8410);
    EXPECT_EQ(out[30], 0xAB) << "wrote past the last row";
}

TEST(PixelConvert, UyvyRowsStartWithTheirFirstChromaAndLuma)
{
    // Chroma rows follow at their own stride, which is not half the luma stride.
    YuvPicture p(7, 3, 5);
    // Each value names its own place: luma 26 is row 2, column 6. U starts at 100 and V at 200, so
    // a swapped plane or a wrong stride is readable from the output.
    for (int row = 0; row < 3; ++row)
        for (int x = 0; x < 7; ++x)
            p.y[row * p.yStride + x] = uint8_t(10 * row + x);
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < 4; ++x) {
            p.u[row * p.uvStride + x] = uint8_t(100 + 10 * row + x);
            p.v[row * p.uvStride + x] = uint8_t(200 + 10 * row + x);
        }
    // Seven pixels round up to eight, which take 16 bytes; the remaining 4 of the pitch must stay
    // untouched.
    const int pitch = 20;
    std::vector<uint8_t> out(pitch * 3, 0xAB);
    PackUYVY(p.y.data(), p.yStride, p.u.data(), p.v.data(), p.uvStride, out.data(), 7, 3, pitch);

    // The order is U, Y, V, Y for each pair of pixels. The eighth pixel does not exist, so the
    // last luma, 6, is repeated.
    const std::vector<uint8_t> row0 = {100, 0, 200, 1, 101, 2, 201, 3, 102, 4, 202, 5, 103, 6, 203, 6};
    const std::vector<uint8_t> row1 = {100, 10, 200, 11, 101, 12, 201, 13, 102, 14, 202, 15, 103, 16, 203, 16};
    // Rows 0 and 1 share chroma row 0; row 2 is the first to use chroma row 1, hence 110 and 210.
    const std::vector<uint8_t> row2 = {110, 20, 210, 21, 111, 22, 211, 23, 112, 24, 212, 25, 113, 26, 213, 26};
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 16), row0);
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + pitch, out.begin() + pitch + 16), row1);
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 2 * pitch, out.begin() + 2 * pitch + 16), row2);
    EXPECT_EQ(out[16], 0xAB) << "wrote past the row";
}

namespace {

// Reads one pixel of the exported conversion, whose bytes run blue, green, red. The stride is in
// pixels, not bytes, as in the exported function itself.
Rgb Bgr(const std::vector<uint8_t>& out, int stridePixels, int x, int y)
{
    const uint8_t* p = &out[(size_t(y) * stridePixels + x) * 3];
    return Rgb{p[2], p[1], p[0]};
}

} // namespace

TEST(PixelConvert, ExportedConversionGivesBlueGreenRedBytes)
{
    YuvPicture p = YuvPicture::Quadrants(32, 16);
    const int stride = 40;      // pixels
    std::vector<uint8_t> out(size_t(stride) * 3 * 16, 0);
    ASSERT_EQ(AVSHOW_yv12_to_rgb24_c(out.data(), stride, p.y.data(), p.u.data(), p.v.data(), p.yStride, p.uvStride,
                                     32, 16), 0);
    // The four points lie well inside their quadrants, away from the colour edges.
    EXPECT_TRUE(Near(Bgr(out, stride, 2, 2), Rgb{255, 0, 0}, 3));
    EXPECT_TRUE(Near(Bgr(out, stride, 30, 2), Rgb{0, 255, 0}, 3));
    EXPECT_TRUE(Near(Bgr(out, stride, 2, 14), Rgb{0, 0, 255}, 3));
    EXPECT_TRUE(Near(Bgr(out, stride, 30, 14), Rgb{255, 255, 255}, 3));
    EXPECT_EQ(out[32 * 3], 0) << "wrote into the stride's padding";
}

TEST(PixelConvert, NegativeHeightWritesTheBottomRowFirst)
{
    YuvPicture p = YuvPicture::Quadrants(16, 8);
    std::vector<uint8_t> down(16 * 3 * 8), up(16 * 3 * 8);
    ASSERT_EQ(AVSHOW_yv12_to_rgb24_c(down.data(), 16, p.y.data(), p.u.data(), p.v.data(), p.yStride, p.uvStride,
                                     16, 8), 0);
    ASSERT_EQ(AVSHOW_yv12_to_rgb24_c(up.data(), 16, p.y.data(), p.u.data(), p.v.data(), p.yStride, p.uvStride,
                                     16, -8), 0);
    // A row is 16 * 3 = 48 bytes, and row 0 of one output must equal row 7 of the other byte for
    // byte.
    for (int row = 0; row < 8; ++row)
        EXPECT_TRUE(std::equal(down.begin() + row * 48, down.begin() + row * 48 + 48, up.begin() + (7 - row) * 48))
            << "row " << row;
}

TEST(PixelConvert, OddSizesConvertLikeTheEvenPictureAroundThem)
{
    // A 9 x 5 picture inside a 10 x 6 one of the same content: the shared
    // pixels must agree, whichever way up.
    YuvPicture even = YuvPicture::Ramps(10, 6);
    // Padding 3 gives this picture other strides than the even one (12 and 8 against 17 and 12),
    // so the planes are copied row by row.
    YuvPicture odd(9, 5, 3);
    for (int row = 0; row < 5; ++row)
        for (int x = 0; x < 9; ++x)
            odd.y[row * odd.yStride + x] = even.y[row * even.yStride + x];
    // Both sizes round up to 5 x 3 chroma samples, so the chroma planes are copied whole.
    for (int row = 0; row < 3; ++row)
        for (int x = 0; x < 5; ++x) {
            odd.u[row * odd.uvStride + x] = even.u[row * even.uvStride + x];
            odd.v[row * odd.uvStride + x] = even.v[row * even.uvStride + x];
        }
    for (int sign : {1, -1}) {
        // The five extra bytes of b are guards; the first of them is at 9 * 3 * 5 = 135.
        std::vector<uint8_t> a(10 * 3 * 6), b(9 * 3 * 5 + 5, 0xCD);
        ASSERT_EQ(AVSHOW_yv12_to_rgb24_c(a.data(), 10, even.y.data(), even.u.data(), even.v.data(), even.yStride,
                                         even.uvStride, 10, 6 * sign), 0);
        ASSERT_EQ(AVSHOW_yv12_to_rgb24_c(b.data(), 9, odd.y.data(), odd.u.data(), odd.v.data(), odd.yStride,
                                         odd.uvStride, 9, 5 * sign), 0);
        for (int row = 0; row < 5; ++row)
            for (int x = 0; x < 9; ++x) {
                // Bottom-up, output row r holds picture row 5 - r of the even picture but 4 - r of
                // the odd one. Odd row 0 is therefore picture row 4, which is even row 1.
                const int evenRow = sign > 0 ? row : row + 1;    // bottom-up: the even picture has one more row
                EXPECT_TRUE(Near(Bgr(b, 9, x, row), Bgr(a, 10, x, evenRow), 0))
                    << "x " << x << " row " << row << " sign " << sign;
            }
        EXPECT_EQ(b[9 * 3 * 5], 0xCD) << "wrote past the picture";
    }
}

TEST(PixelConvert, ExportedConversionRefusesBadArguments)
{
    // The default padding of 7 makes the strides 23 and 15, the good values that the cases start
    // from.
    YuvPicture p(16, 8);
    std::vector<uint8_t> out(16 * 3 * 8);
    struct Case {
        const char* what;
        int dstStride, yStride, uvStride, width, height;
    };
    // Apart from the last, each case spoils one argument of an otherwise good call, so a refusal
    // can be put down to it. INT32_MIN has no positive counterpart in an int, and 16 * 3 *
    // INT32_MAX bytes is beyond 32 bits. The buffer holds only 8 rows, so the refusal has to come
    // before any pixel is written.
    const Case cases[] = {
        {"zero width", 16, 23, 15, 0, 8},
        {"zero height", 16, 23, 15, 16, 0},
        {"destination stride below the width", 15, 23, 15, 16, 8},
        {"luma stride below the width", 16, 15, 15, 16, 8},
        {"chroma stride below half the width", 16, 23, 7, 16, 8},
        {"the most negative height", 16, 23, 15, 16, INT32_MIN},
        {"the largest width", 16, 23, 15, INT32_MAX, 8},
        {"the largest height", 16, 23, 15, 16, INT32_MAX},
        {"negative width", 16, 23, 15, -16, 8},
        {"negative strides", -16, -23, -15, 16, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AVSHOW_yv12_to_rgb24_c(out.data(), c.dstStride, p.y.data(), p.u.data(), p.v.data(), c.yStride,
                                         c.uvStride, c.width, c.height), 1) << c.what;
    EXPECT_EQ(AVSHOW_yv12_to_rgb24_c(nullptr, 16, p.y.data(), p.u.data(), p.v.data(), 23, 15, 16, 8), 1);
}

namespace {

// A picture whose every pixel and every 2 x 2 block differs from its neighbours.
YuvPicture Pattern(int w, int h)
{
    // Luma stays within 20 to 219, U within 60 to 199 and V within 61 to 200. The steps between
    // neighbours are not multiples of the moduli, so a sample taken one place off has another
    // value.
    YuvPicture p(w, h, 5);
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x)
            p.y[size_t(row) * p.yStride + x] = uint8_t(20 + (x * 37 + row * 53) % 200);
    for (int row = 0; row < (h + 1) / 2; ++row)
        for (int x = 0; x < (w + 1) / 2; ++x) {
            p.u[size_t(row) * p.uvStride + x] = uint8_t(60 + (x * 41 + row * 17) % 140);
            p.v[size_t(row) * p.uvStride + x] = uint8_t(200 - (x * 23 + row * 31) % 140);
        }
    return p;
}

} // namespace

TEST(PixelConvert, EverySmallSizeConvertsRightAndWritesOnlyItsPicture)
{
    // The destination sits between guard bytes, with rows as tight as they
    // can be and with a gap behind each; only the picture's bytes may change.
    constexpr size_t kGuard = 256;
    constexpr uint8_t kUntouched = 0xCD;
    std::vector<int> widths, heights;
    for (int side = 1; side <= 16; ++side) {
        widths.push_back(side);
        heights.push_back(side);
    }
    // Together with 1 to 16 this makes 21 widths and 18 heights, 378 pictures, each converted four
    // times: with and without a gap, and both ways up.
    for (int side : {17, 18, 31, 33, 62})
        widths.push_back(side);
    for (int side : {17, 31})
        heights.push_back(side);
    for (int w : widths)
        for (int h : heights) {
            const YuvPicture p = Pattern(w, h);
            for (int gap : {0, 3})
                for (int sign : {1, -1}) {
                    const int stride = w + gap;     // pixels
                    // The gap behind the last row is part of the buffer too, and is checked like
                    // the others.
                    std::vector<uint8_t> buffer(kGuard + size_t(stride) * 3 * h + kGuard, kUntouched);
                    uint8_t* out = buffer.data() + kGuard;
                    ASSERT_EQ(AVSHOW_yv12_to_rgb24_c(out, stride, p.y.data(), p.u.data(), p.v.data(), p.yStride,
                                                     p.uvStride, w, h * sign), 0)
                        << w << "x" << h;
                    bool outside = false;
                    for (size_t i = 0; i < buffer.size(); ++i) {
                        // For width 2 and gap 3 a row spans 15 bytes, of which 0 to 5 are picture
                        // and 6 to 14 are gap. The test i >= kGuard must come first, as the
                        // unsigned i - kGuard would wrap around below it.
                        const bool inPicture = i >= kGuard && i < buffer.size() - kGuard &&
                                               (i - kGuard) % (size_t(stride) * 3) < size_t(w) * 3;
                        outside |= !inPicture && buffer[i] != kUntouched;
                    }
                    EXPECT_FALSE(outside) << w << "x" << h << " gap " << gap << " sign " << sign
                                          << ": wrote outside the picture";
                    for (int row = 0; row < h; ++row)
                        for (int x = 0; x < w; ++x) {
                            // The picture row shown in this output row: with h = 5 upside down,
                            // output row 0 shows picture row 4.
                            const int from = sign > 0 ? row : h - 1 - row;
                            // The chroma row follows from the picture row, not the output row.
                            // With h = 3 upside down, output row 0 is picture row 2 and needs
                            // chroma row 1, where row / 2 would give 0.
                            const Rgb expected = Bt601(p.y[size_t(from) * p.yStride + x],
                                                       p.u[size_t(from / 2) * p.uvStride + x / 2],
                                                       p.v[size_t(from / 2) * p.uvStride + x / 2]);
                            const uint8_t* pixel = out + (size_t(row) * stride + x) * 3;
                            const Rgb got{pixel[2], pixel[1], pixel[0]};
                            // Xvid's fixed-point steps, which depend on the processor's path.
                            ASSERT_TRUE(Near(got, expected, 4))
                                << w << "x" << h << " sign " << sign << " pixel " << x << "," << row << ": "
                                << got.r << "," << got.g << "," << got.b << " instead of " << expected.r << ","
                                << expected.g << "," << expected.b;
                        }
                }
        }
}
