// The device-independent bitmap: its layout, palette and pixel rules, drawing
// and capture through the drawing surface, the BMP file; and the system
// version rules.
#include <gtest/gtest.h>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include "DibImage.h"
#include "OsVersion.h"

namespace {

// The bytes are joined by hand, so the result does not depend on the host's byte order. p[3] is
// widened to unsigned first, because a set top bit shifted by 24 would reach the sign bit of an
// int.
uint32_t LE32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t LE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

TEST(DibImage, LayoutFollowsWidthBitsAndPalette)
{
    struct Case { int w, h, bits, line, palette; };
    const Case cases[] = {
        {3, 2, 8, 4, 256}, {3, 2, 24, 12, 0}, {1, 1, 1, 4, 2}, {33, 1, 1, 8, 2},
        {9, 3, 4, 8, 16}, {5, 2, 16, 12, 0}, {7, 4, 32, 28, 0},
    };
    // Rows are padded to whole 4-byte units: 33 pixels of 1 bit take 33 bits, so 8 bytes, and 5
    // pixels of 16 bits take 10 bytes, so 12. Up to 8 bits the palette has 2 to the power of the
    // depth entries, above that none.
    for (const Case& c : cases) {
        CDibImage dib;
        ASSERT_NE(dib.Create(c.w, c.h, c.bits), nullptr) << c.w << "x" << c.h << "@" << c.bits;
        EXPECT_EQ(dib.GetLineWidth(), c.line) << c.w << "@" << c.bits;
        EXPECT_EQ(dib.GetNumColors(), c.palette) << c.bits;
        EXPECT_EQ(dib.GetSize(), 40u + uint32_t(c.line * c.h) + uint32_t(c.palette * 4)) << c.bits;
        // Header, palette and pixels lie in one block, so without a palette the pixels start at
        // offset 40.
        EXPECT_EQ(dib.GetBits(), dib.GetBuffer() + 40 + c.palette * 4);
    }
    // 3 x 2 at 8 bits: a 40-byte header, 256 palette entries of 4 bytes and
    // two rows of 3 bytes padded to 4.
    CDibImage dib;
    dib.Create(3, 2, 8);
    EXPECT_EQ(dib.GetSize(), 40u + 1024u + 8u);
    const uint8_t* header = dib.GetBuffer();
    // These are the BITMAPINFOHEADER fields in order: header size, width, height, planes, bits per
    // pixel, compression and image size. The positive height means that rows are stored from the
    // bottom up.
    EXPECT_EQ(LE32(header), 40u);
    EXPECT_EQ(LE32(header + 4), 3u);
    EXPECT_EQ(LE32(header + 8), 2u);
    EXPECT_EQ(LE16(header + 12), 1u);
    EXPECT_EQ(LE16(header + 14), 8u);
    EXPECT_EQ(LE32(header + 16), 0u);
    EXPECT_EQ(LE32(header + 20), 8u);
}

TEST(DibImage, RefusesBadSizesAndDepths)
{
    CDibImage dib;
    EXPECT_EQ(dib.Create(0, 5, 8), nullptr);
    EXPECT_EQ(dib.Create(5, -1, 8), nullptr);
    EXPECT_EQ(dib.Create(5, 5, 7), nullptr);
    // One row would need 2^32 bytes and the whole image 2^62, more than the 32-bit image size
    // field can hold.
    EXPECT_EQ(dib.Create(1 << 30, 1 << 30, 32), nullptr);
    // After a refused Create there are no pixels, yet GetSize still counts the 40-byte header. A
    // size above 0 is therefore no sign that an image exists.
    EXPECT_EQ(dib.GetBits(), nullptr);
    EXPECT_EQ(dib.GetSize(), 40u);
    // Nothing happens on an empty image.
    dib.Clear(7);
    dib.SetPixelIndex(0, 0, 1);
    dib.SetGrayPalette();
    EXPECT_FALSE(dib.WriteBmp(QStringLiteral("/nonexistent/x.bmp")));
}

TEST(DibImage, PaletteOperations)
{
    CDibImage dib;
    dib.Create(4, 4, 8);
    dib.SetPaletteIndex(5, 10, 20, 30);
    const uint8_t* entry = dib.GetBuffer() + 40 + 5 * 4;
    EXPECT_EQ(entry[0], 30);    // blue, green, red, 0
    EXPECT_EQ(entry[1], 20);
    EXPECT_EQ(entry[2], 10);
    EXPECT_EQ(entry[3], 0);

    dib.BlendPalette(RGB(110, 220, 130), 50);
    EXPECT_EQ(dib.GetPaletteColor(5), RGB((10 + 110) / 2, (20 + 220) / 2, (30 + 130) / 2));
    // Entry 0 was still black, so half of the blend colour is left: 110 / 2 = 55, 220 / 2 = 110,
    // 130 / 2 = 65.
    EXPECT_EQ(dib.GetPaletteColor(0), RGB(55, 110, 65));
    // Over 100 percent acts as 100: every entry is the colour.
    dib.BlendPalette(RGB(1, 2, 3), 150);
    for (int i : {0, 5, 255})
        EXPECT_EQ(dib.GetPaletteColor(i), RGB(1, 2, 3)) << i;
    // Below 0 changes nothing.
    dib.BlendPalette(RGB(200, 200, 200), -20);
    EXPECT_EQ(dib.GetPaletteColor(9), RGB(1, 2, 3));

    dib.SetGrayPalette();
    EXPECT_EQ(dib.GetPaletteColor(0), RGB(0, 0, 0));
    EXPECT_EQ(dib.GetPaletteColor(100), RGB(100, 100, 100));
    EXPECT_EQ(dib.GetPaletteColor(255), RGB(255, 255, 255));
    // RGB keeps red in the lowest byte, which makes the argument 0x332211. A palette entry has
    // blue there instead, so red and blue change places.
    EXPECT_EQ(CDibImage::ToPaletteEntry(RGB(0x11, 0x22, 0x33)), 0x112233u);

    // A 24-bit image has no palette: palette and pixel-index calls do nothing.
    CDibImage rgb;
    rgb.Create(2, 2, 24);
    rgb.Clear(0x40);
    rgb.SetPaletteIndex(0, 1, 2, 3);
    rgb.SetGrayPalette();
    rgb.SetPixelIndex(0, 0, 9);
    // Clear filled the pixel bytes with 0x40, so a stray write by one of the calls above would
    // show up as another value.
    for (uint32_t i = 0; i < rgb.GetHeader().biSizeImage; ++i)
        ASSERT_EQ(rgb.GetBits()[i], 0x40) << i;
}

TEST(DibImage, PixelIndexesCountFromTheTopAndStayInTheRow)
{
    CDibImage dib;
    dib.Create(3, 2, 8);
    // Row y is stored at line height - 1 - y. With 4-byte lines and two rows, (0, 0) is byte 4 and
    // (2, 1) is byte 2.
    dib.SetPixelIndex(0, 0, 0xAB);
    EXPECT_EQ(dib.GetBits()[4], 0xAB);      // first byte of the last stored row
    dib.SetPixelIndex(2, 1, 0xCD);
    EXPECT_EQ(dib.GetBits()[2], 0xCD);
    dib.SetPixelIndex(3, 0, 1);             // outside: nothing
    dib.SetPixelIndex(0, 2, 1);
    dib.SetPixelIndex(-1, 0, 1);
    // Bytes 3 and 7 are the padding of the two rows. Without a range check, x = -1 in row 0 would
    // write byte 3 and x = 3 would write byte 7.
    EXPECT_EQ(dib.GetBits()[3], 0);
    EXPECT_EQ(dib.GetBits()[7], 0);

    // Under 8 bits the index goes into the pixel's own bits, never past the row.
    CDibImage mono;
    mono.Create(20, 2, 1);
    // Pixels fill a byte from its highest bit. x = 9 is the second bit of byte 1, so 0x40, and x =
    // 19 is the fourth bit of byte 2, so 0x10. Of the value 0xFF just the lowest bit is kept.
    mono.SetPixelIndex(0, 1, 1);
    mono.SetPixelIndex(9, 1, 1);
    mono.SetPixelIndex(19, 0, 0xFF);
    EXPECT_EQ(mono.GetBits()[0], 0x80);
    EXPECT_EQ(mono.GetBits()[1], 0x40);
    EXPECT_EQ(mono.GetBits()[4 + 2], 0x10);
    EXPECT_EQ(mono.GetPixelIndex(9, 1), 1);
    EXPECT_EQ(mono.GetPixelIndex(8, 1), 0);
    CDibImage nibbles;
    nibbles.Create(3, 1, 4);
    // At 4 bits an even x takes the high half of the byte and an odd x the low half. Pixel 2 keeps
    // the low four bits of 0x3C, which gives 0xC0 in byte 1.
    nibbles.SetPixelIndex(1, 0, 0xA);
    nibbles.SetPixelIndex(2, 0, 0x3C);
    EXPECT_EQ(nibbles.GetBits()[0], 0x0A);
    EXPECT_EQ(nibbles.GetBits()[1], 0xC0);
}

TEST(DibImage, CopyFromTakesTheWholeBlock)
{
    CDibImage source;
    source.Create(5, 3, 8);
    source.SetGrayPalette();
    source.SetPixelIndex(4, 2, 77);
    CDibImage copy;
    // The copy starts with another size and depth, so the test shows that CopyFrom replaces the
    // header and palette as well as the pixels.
    copy.Create(1, 1, 24);
    copy.CopyFrom(source);
    ASSERT_EQ(copy.GetSize(), source.GetSize());
    EXPECT_EQ(0, std::memcmp(copy.GetBuffer(), source.GetBuffer(), source.GetSize()));
    CDibImage empty;
    // Copying an empty image empties the target rather than leaving the old picture in it.
    copy.CopyFrom(empty);
    EXPECT_EQ(copy.GetBits(), nullptr);
}

TEST(DibImage, DrawCopiesThePixelsEveryTime)
{
    CDibImage dib;
    dib.Create(4, 3, 8);
    dib.SetPaletteIndex(1, 255, 0, 0);
    dib.SetPaletteIndex(2, 0, 0, 255);
    dib.Clear(1);
    QImage target(10, 10, QImage::Format_RGB32);
    target.fill(Qt::white);
    {
        // The inner scope ends the painter before the target's pixels are read.
        QPainter dc(&target);
        dib.Draw(&dc, 2, 3);
    }
    // The 4 x 3 image drawn at (2, 3) covers x 2 to 5 and y 3 to 5. So (5, 5) is its last pixel,
    // and (6, 3) and (1, 3) lie just outside.
    EXPECT_EQ(target.pixel(2, 3), qRgb(255, 0, 0));
    EXPECT_EQ(target.pixel(5, 5), qRgb(255, 0, 0));
    EXPECT_EQ(target.pixel(6, 3), qRgb(255, 255, 255));
    EXPECT_EQ(target.pixel(1, 3), qRgb(255, 255, 255));

    // A pixel changed after a draw shows at the next draw, at its place.
    dib.SetPixelIndex(0, 0, 2);
    {
        QPainter dc(&target);
        dib.Draw(&dc, 2, 3);
    }
    EXPECT_EQ(target.pixel(2, 3), qRgb(0, 0, 255));
    EXPECT_EQ(target.pixel(3, 3), qRgb(255, 0, 0));

    // A capture lands in the surface, and the next draw overwrites it.
    QImage source(10, 10, QImage::Format_RGB32);
    source.fill(qRgb(0, 0, 255));
    {
        QPainter dc(&source);
        dib.CopyFromDC(&dc, 0, 0);
    }
    // The captured blue is turned into the index of the palette's blue, entry 2. The surface and
    // the block are separate stores: a capture fills the surface, and Draw refreshes it from the
    // block.
    EXPECT_EQ(dib.GetSection().pixelIndex(3, 2), 2);
    EXPECT_EQ(dib.GetBits()[0], 1);        // the block is not changed
    {
        QPainter dc(&target);
        dib.Draw(&dc, 2, 3);
    }
    EXPECT_EQ(target.pixel(5, 5), qRgb(255, 0, 0));
}

TEST(DibImage, DrawsTrueColourRowsBottomUp)
{
    CDibImage dib;
    dib.Create(2, 2, 24);
    uint8_t* bits = dib.GetBits();      // bottom row first: blue, green, red
    bits[0] = 0; bits[1] = 0; bits[2] = 255;        // bottom-left red
    // Two pixels of 3 bytes make 6, padded to 8, so the upper row starts at byte 8.
    bits[8] = 255; bits[9] = 0; bits[10] = 0;       // top-left blue
    QImage target(2, 2, QImage::Format_RGB32);
    QPainter dc(&target);
    dib.Draw(&dc, 0, 0);
    // The painter is ended by hand because the target is read while dc is still in scope.
    dc.end();
    EXPECT_EQ(target.pixel(0, 1), qRgb(255, 0, 0));
    EXPECT_EQ(target.pixel(0, 0), qRgb(0, 0, 255));
}

TEST(DibImage, WritesABmpFileOthersRead)
{
    QTemporaryDir dir;
    CDibImage dib;
    dib.Create(3, 2, 8);
    dib.SetGrayPalette();
    dib.SetPaletteIndex(9, 0, 200, 0);
    dib.SetPixelIndex(2, 0, 9);
    const QString path = dir.filePath(QStringLiteral("a.bmp"));
    ASSERT_TRUE(dib.WriteBmp(path));
    EXPECT_FALSE(dib.WriteBmp(QString()));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The file is the memory block with the 14-byte BMP file header in front.
    ASSERT_EQ(bytes.size(), qsizetype(dib.GetSize() + 14));
    const auto* raw = reinterpret_cast<const uint8_t*>(bytes.constData());
    EXPECT_EQ(raw[0], 'B');
    EXPECT_EQ(raw[1], 'M');
    EXPECT_EQ(LE32(raw + 2), dib.GetSize() + 14);
    EXPECT_EQ(LE32(raw + 6), 0u);
    // The pixel offset counts from the start of the file: 14 + 40 + 1024 = 1078.
    EXPECT_EQ(LE32(raw + 10), 40u + 1024u + 14u);

    const QImage image(path);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(3, 2));
    // Reading the file back through Qt checks the row order and the palette's byte order together:
    // index 9 was set at the top right and must come back there as green.
    EXPECT_EQ(image.pixel(2, 0), qRgb(0, 200, 0));
    EXPECT_EQ(image.pixel(0, 1), qRgb(0, 0, 0));
}

TEST(OsVersion, RulesOfTheVersionTests)
{
    struct Case { OsVersion v; bool from2000, is2000, xp, vista, seven; };
    // The from2000 and vista columns are lower bounds, so 10.0 meets both. The is2000, xp and
    // seven columns name single releases, with 5.2 counted as XP. Without ntPlatform the answers
    // are false even for 5.1.
    const Case cases[] = {
        {{true, 4, 0}, false, false, false, false, false},
        {{true, 5, 0}, true, true, false, false, false},
        {{true, 5, 1}, true, false, true, false, false},
        {{true, 5, 2}, true, false, true, false, false},
        {{true, 6, 0}, true, false, false, true, false},
        {{true, 6, 1}, true, false, false, true, true},
        {{true, 10, 0}, true, false, false, true, false},
        {{false, 5, 1}, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.v.major) + "." + std::to_string(c.v.minor) + (c.v.ntPlatform ? " NT" : "");
        EXPECT_EQ(IsWindows2000OrLater(c.v), c.from2000) << name;
        EXPECT_EQ(IsWindows2000(c.v), c.is2000) << name;
        EXPECT_EQ(IsWindowsXP(c.v), c.xp) << name;
        EXPECT_EQ(IsWindowsVistaOrLater(c.v), c.vista) << name;
        EXPECT_EQ(IsWindows7(c.v), c.seven) << name;
    }
    // This system counts as a current one.
    EXPECT_TRUE(IsWindows2000OrLater());
    EXPECT_TRUE(IsWindowsVistaOrLater());
    EXPECT_FALSE(IsWindows2000());
    EXPECT_FALSE(IsWindowsXP());
}
