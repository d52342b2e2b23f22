// The text slots: what a slot keeps, and where and how its text is drawn on a
// picture of the picture's own size.
#include <gtest/gtest.h>
#include <cairo.h>
#include <cstdint>
#include <string>
#include <vector>
#include "OsdText.h"

namespace {

// A grey picture with a cairo context on it, drawn at one picture pixel per
// target pixel.
struct Canvas {
    int width, height;
    // The cairo surface draws straight into this memory, so the vector must never be resized while
    // the surface exists.
    std::vector<uint32_t> pixels;
    cairo_surface_t* surface;
    cairo_t* cr;

    // Every pixel starts as opaque mid grey, 0xFF808080, which the tests compare with to find
    // pixels nothing was drawn on.
    Canvas(int w, int h) : width(w), height(h), pixels(size_t(w) * h, 0xFF808080u)
    {
        // The stride is exactly w * 4 bytes, with no padding, so pixel (x, y) is pixels[y * width
        // + x] throughout the tests.
        surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                                      CAIRO_FORMAT_ARGB32, w, h, w * 4);
        cr = cairo_create(surface);
    }
    ~Canvas()
    {
        // The context goes before the surface it draws on, and both go before the pixel vector,
        // which is destroyed only after this body.
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    // Must be called after drawing and before reading the pixels: cairo may hold drawing back
    // until the surface is flushed.
    void Finish() { cairo_surface_flush(surface); }

    // Rows (first, last) that hold pixels whose colour leans to "rgb", or
    // (-1, -1) when none does.
    std::pair<int, int> RowsOf(uint32_t rgb, int top = 0, int bottom = -1) const
    {
        // The row "bottom" is itself not searched, and a negative one means the picture's height.
        std::pair<int, int> rows{-1, -1};
        for (int y = top; y < (bottom < 0 ? height : bottom); ++y)
            for (int x = 0; x < width; ++x)
                if (LeansTo(pixels[size_t(y) * width + x], rgb)) {
                    // The first hit fixes the upper row; every later hit moves the lower one down.
                    if (rows.first < 0)
                        rows.first = y;
                    rows.second = y;
                }
        return rows;
    }
    // A channel wanted at 0xFF must be at least 0xC0 and the others at most 0x40, so softened
    // glyph edges still count: 0xFFD03030 leans to red, while the grey background fails on any
    // channel. Alpha is not looked at.
    static bool LeansTo(uint32_t pixel, uint32_t rgb)
    {
        for (int shift : {0, 8, 16}) {
            const int have = int(pixel >> shift & 0xFF);
            const int want = int(rgb >> shift & 0xFF);
            if (want == 0xFF ? have < 0xC0 : have > 0x40)
                return false;
        }
        return true;
    }
    bool Has(uint32_t argb) const
    {
        for (uint32_t p : pixels)
            if (p == argb)
                return true;
        return false;
    }
};

constexpr uint32_t kRedColourRef = 0x000000FF;      // COLORREF 0x00BBGGRR
constexpr uint32_t kRedArgb = 0x00FF0000;

} // namespace

TEST(OsdText, SlotsKeepAtMost511BytesAndIgnoreOtherNumbers)
{
    COsdTexts texts;
    EXPECT_TRUE(texts.IsEmpty());
    // 600 characters is longer than a slot holds, so the text has to be cut at 511 and still end
    // in a zero.
    const std::string longText(600, 'x');
    texts.SetText(2, longText.c_str(), 1, 2, 1, 0x123456);
    EXPECT_EQ(std::string(texts.GetSlot(2).text), std::string(511, 'x'));
    EXPECT_EQ(texts.GetSlot(2).x, 1);
    EXPECT_EQ(texts.GetSlot(2).y, 2);
    EXPECT_EQ(texts.GetSlot(2).anchor, 1);
    EXPECT_EQ(texts.GetSlot(2).colour, 0x123456u);

    texts.SetText(2, "ab", 0, 0, 0, 0);
    EXPECT_EQ(std::string(texts.GetSlot(2).text), "ab");
    // "ab" and its terminator fill bytes 0 to 2. Byte 3 would still be an 'x' of the long text if
    // only the new string were copied.
    EXPECT_EQ(texts.GetSlot(2).text[3], 0) << "a shorter text leaves zeros after it";

    for (int slot : {-1, 6, 100})
        texts.SetText(slot, "no", 0, 0, 0, 0);
    for (int slot = 0; slot < COsdTexts::kSlotCount; ++slot) {
        if (slot != 2) {
            EXPECT_EQ(texts.GetSlot(slot).text[0], 0) << "slot " << slot;
        }
    }
}

TEST(OsdText, EmptyOrNullTextEmptiesTheSlot)
{
    COsdTexts texts;
    texts.SetText(3, "shown", 0, 0, 0, 0);
    // The slot is filled first, so that the emptiness seen afterwards comes from the second call.
    texts.SetText(3, "", 0, 0, 0, 0);
    EXPECT_TRUE(texts.IsEmpty());
    texts.SetText(4, "shown", 0, 0, 0, 0);
    texts.SetText(4, nullptr, 0, 0, 0, 0);
    EXPECT_TRUE(texts.IsEmpty());
}

TEST(OsdText, NothingIsDrawnWhileEverySlotIsEmpty)
{
    Canvas canvas(64, 48);
    COsdTexts texts;
    texts.SetText(0, "gone", 5, 5, 0, kRedColourRef);
    texts.SetText(0, "", 5, 5, 0, kRedColourRef);
    texts.Draw(canvas.cr, 64, 48);
    canvas.Finish();
    for (uint32_t p : canvas.pixels)
        ASSERT_EQ(p, 0xFF808080u);
}

TEST(OsdText, TopAnchoredTextStartsAtItsPointInItsColour)
{
    Canvas canvas(200, 100);
    COsdTexts texts;
    texts.SetText(1, "HHHH", 20, 30, 0, kRedColourRef);
    texts.Draw(canvas.cr, 200, 100);
    canvas.Finish();
    const int lineHeight = COsdTexts::LineHeight(canvas.cr);
    // Guards the row checks below, which would mean nothing with a line height near zero.
    ASSERT_GT(lineHeight, 8);
    const auto rows = canvas.RowsOf(kRedArgb);
    ASSERT_GE(rows.first, 30);
    EXPECT_LT(rows.second, 30 + lineHeight);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(canvas.pixels[y * 200 + x], 0xFF808080u) << "text left of its x at " << x << "," << y;
    // RowsOf accepts near reds; this asks for at least one fully covered pixel, exactly
    // 0xFFFF0000.
    EXPECT_TRUE(canvas.Has(0xFF000000u | kRedArgb)) << "no pixel carries the slot's colour itself";
}

TEST(OsdText, BottomAnchoredLinesGrowDownwardFromTheFirst)
{
    // "A\nB" anchored at the bottom with y 40 on 288 rows: A at row 248, B one
    // line lower.
    Canvas canvas(352, 288);
    COsdTexts texts;
    // 288 - 40 = 248 is the first line's row. Green is the middle byte in both COLORREF and ARGB,
    // so one number serves for setting and for searching.
    texts.SetText(0, "A\nB", 10, 40, 1, 0x0000FF00);   // green
    texts.Draw(canvas.cr, 352, 288);
    canvas.Finish();
    const int lineHeight = COsdTexts::LineHeight(canvas.cr);
    // Searching above and below row 248 + lineHeight separately tells the two lines apart.
    const auto first = canvas.RowsOf(0x0000FF00, 0, 248 + lineHeight);
    const auto second = canvas.RowsOf(0x0000FF00, 248 + lineHeight, 288);
    ASSERT_GE(first.first, 248);
    ASSERT_GE(second.first, 248 + lineHeight);
    EXPECT_LT(second.second, 248 + 2 * lineHeight);
    EXPECT_EQ(canvas.RowsOf(0x0000FF00, 0, 248).first, -1) << "text above the anchor row";
}

TEST(OsdText, TextsThatAreNotUtf8AreStillDrawn)
{
    // GBK bytes of a recorder and a cut multi-byte character.
    Canvas canvas(200, 60);
    COsdTexts texts;
    // The literal is split after \xC1 because a hex escape would otherwise swallow the hex digits
    // "A12345" too. \xE4\xB8 starts a three-byte UTF-8 character and lacks its last byte.
    texts.SetText(0, "\xD4\xC1" "A12345 \xE4\xB8", 4, 4, 0, kRedColourRef);
    texts.Draw(canvas.cr, 200, 60);
    canvas.Finish();
    EXPECT_NE(canvas.RowsOf(kRedArgb).first, -1);
}

TEST(OsdText, SlotsFarOutsideThePictureDrawNothingAndSpoilNoOtherSlot)
{
    // Coordinates at the ends of their range, multi-line so that the lines
    // step past them; the one slot inside must still be drawn.
    Canvas canvas(200, 100);
    COsdTexts texts;
    struct Case {
        int x, y, anchor;
    };
    // With anchor 1 the row is counted from the bottom, and 100 - INT32_MIN does not fit an int.
    // INT32_MAX - 3 fits for the first line but not once a line height is added. The last case has
    // a row inside the picture and only its x far outside.
    const Case cases[] = {
        {INT32_MAX, INT32_MAX, 0}, {INT32_MIN, INT32_MIN, 1}, {0, INT32_MIN, 1}, {-5000, INT32_MAX - 3, 0},
        {INT32_MIN, 10, 0},
    };
    int slot = 0;
    for (const Case& c : cases)
        texts.SetText(slot++, "W\nW\nW", c.x, c.y, c.anchor, 0x0000FF00);
    // The five cases took slots 0 to 4, so this is slot 5, the last one.
    texts.SetText(slot, "HHHH", 20, 30, 0, kRedColourRef);
    texts.Draw(canvas.cr, 200, 100);
    canvas.Finish();
    // A cairo context that meets an error stays in it and ignores later drawing, so one bad
    // coordinate could silently lose the other slots.
    EXPECT_EQ(cairo_status(canvas.cr), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(canvas.RowsOf(0x0000FF00).first, -1) << "a slot outside the picture showed";
    EXPECT_GE(canvas.RowsOf(kRedArgb).first, 30) << "the slot inside the picture is missing";
}
