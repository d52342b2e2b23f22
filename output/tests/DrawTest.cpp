// Drawing through the AVSHOW_ functions into an in-memory window: what the
// window is given to show, in both drawing paths.
#include <gtest/gtest.h>
#include <atomic>
#include <cairo.h>
#include <cstdlib>
#include <thread>
#include <vector>
#include "AvShow.h"
#include "MemoryWindow.h"
#include "TestPicture.h"

namespace {

// DrawTest::Init sets or removes this variable right before AVSHOW_DWInitDraw, which is the only
// difference between a fast and a fallback run. Both kinds run in one process, so a value left
// behind would change the path of a later test.
constexpr const char* kFallbackVariable = "TRAMVUE_DRAW_FALLBACK";
const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};
constexpr int kTolerance = 4;

Rgb At(const PresentedPicture& picture, int x, int y)
{
    return Rgb{picture.Red(x, y), picture.Green(x, y), picture.Blue(x, y)};
}

::testing::AssertionResult ColourAt(const PresentedPicture& picture, int x, int y, Rgb expected)
{
    const Rgb have = At(picture, x, y);
    if (Near(have, expected, kTolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "at " << x << "," << y << ": " << have.r << "," << have.g << ","
                                         << have.b << " instead of " << expected.r << "," << expected.g << ","
                                         << expected.b;
}

// SetUp opens a handle and ties it to the in-memory window but gives it no picture size, so a test
// must call Init before a draw can succeed. TearDown closes the handle while the window member
// still exists, because the fixture's members are destroyed only afterwards.
class DrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Removes a value inherited from the shell, so that a test which never asks for the
        // fallback does not get it by accident.
        unsetenv(kFallbackVariable);
        // A fatal failure here skips the test body, but TearDown still runs; with draw still null
        // its close call then reports a second failure.
        ASSERT_EQ(AVSHOW_DWOpenDraw(&draw), 0);
        ASSERT_NE(draw, nullptr);
        ASSERT_EQ(AVSHOW_DWSetHwnd(draw, window.Handle()), 0);
    }
    void TearDown() override
    {
        EXPECT_EQ(AVSHOW_DWCloseDraw(draw), 0);
        unsetenv(kFallbackVariable);
    }
    // Can be called repeatedly on the same handle to change size or path, since the variable is
    // set or cleared anew each time. The ASSERT leaves only this helper, so a failed Init is
    // recorded while the calling test goes on.
    void Init(int width, int height, bool fallback = false)
    {
        if (fallback)
            setenv(kFallbackVariable, "1", 1);
        else
            unsetenv(kFallbackVariable);
        ASSERT_EQ(AVSHOW_DWInitDraw(draw, width, height), 0);
    }
    // Hands back the raw result instead of checking it, because some tests expect codes such as
    // AVSHOW_DRAW_NOT_READY. One stride serves both the U and the V plane.
    int Draw(const YuvPicture& p, uint32_t timeLow = 0, uint32_t timeHigh = 0)
    {
        return AVSHOW_DWDrawYUV420(draw, p.y.data(), p.yStride, p.u.data(), p.v.data(), p.uvStride, 1, timeLow,
                                   timeHigh);
    }
    PresentedPicture Shown() { return window.GetLastPicture(); }

    AVSHOW_DRAW draw = nullptr;
    // Twice a 64 x 48 picture in each direction. Tests that leave the size alone therefore sample
    // at doubled coordinates: window point (16, 16) shows picture pixel (8, 8).
    CMemoryWindow window{128, 96};
};

// The same behaviour in the fast and the fallback path.
class BothPathsTest : public DrawTest, public ::testing::WithParamInterface<bool> {
protected:
    // Hides the three-argument Init of the base, so the parameterised tests take their path from
    // GetParam and cannot pick one by mistake.
    void Init(int width, int height) { DrawTest::Init(width, height, GetParam()); }
};

// Gives the test instances readable suffixes, so a failure names its path instead of an index.
std::string PathName(const ::testing::TestParamInfo<bool>& info)
{
    return info.param ? "Fallback" : "Fast";
}

} // namespace

TEST_P(BothPathsTest, PictureIsScaledToTheWindowsCurrentSize)
{
    const YuvPicture picture = YuvPicture::Quadrants(64, 48);
    Init(64, 48);
    struct Case {
        int width, height;
    };
    // Init is not repeated between the sizes, so each draw has to pick up the window's size by
    // itself. The samples are the quadrants' centres; in 200 x 40 they are (50, 10), (150, 10),
    // (50, 30) and (150, 30), which also shows that the picture is stretched without keeping its
    // proportions.
    for (const Case c : {Case{128, 96}, Case{64, 48}, Case{32, 24}, Case{200, 40}}) {
        window.SetClientSize(c.width, c.height);
        ASSERT_EQ(Draw(picture), 0);
        const PresentedPicture shown = Shown();
        ASSERT_EQ(shown.width, c.width);
        ASSERT_EQ(shown.height, c.height);
        const int qx = c.width / 4, qy = c.height / 4;
        EXPECT_TRUE(ColourAt(shown, qx, qy, kRed)) << c.width << "x" << c.height;
        EXPECT_TRUE(ColourAt(shown, 3 * qx, qy, kGreen)) << c.width << "x" << c.height;
        EXPECT_TRUE(ColourAt(shown, qx, 3 * qy, kBlue)) << c.width << "x" << c.height;
        EXPECT_TRUE(ColourAt(shown, 3 * qx, 3 * qy, kWhite)) << c.width << "x" << c.height;
        EXPECT_EQ(shown.pixels[3], 0xFF) << "pictures are opaque";
    }
    // One present for each of the four draws; neither Init nor a change of the window's size may
    // present anything.
    EXPECT_EQ(window.GetPresentCount(), 4);
}

TEST_P(BothPathsTest, PlayRectangleFillsTheWindow)
{
    // The middle 32 x 24 holds a 16 x 12 corner of each quadrant.
    const YuvPicture picture = YuvPicture::Quadrants(64, 48);
    Init(64, 48);
    window.SetClientSize(64, 48);
    // Right and bottom are exclusive: 48 - 16 = 32 columns and 36 - 12 = 24 rows, shown at twice
    // their size. Window point (28, 20) comes from picture pixel (16 + 14, 12 + 10) = (30, 22),
    // just inside the red quadrant that ends at 32 and 24.
    const AvShowRect middle{16, 12, 48, 36};
    ASSERT_EQ(AVSHOW_DWSetPlayRect(draw, &middle), 0);
    ASSERT_EQ(Draw(picture), 0);
    const PresentedPicture shown = Shown();
    EXPECT_TRUE(ColourAt(shown, 8, 6, kRed));
    EXPECT_TRUE(ColourAt(shown, 56, 6, kGreen));
    EXPECT_TRUE(ColourAt(shown, 8, 42, kBlue));
    EXPECT_TRUE(ColourAt(shown, 56, 42, kWhite));
    EXPECT_TRUE(ColourAt(shown, 28, 20, kRed)) << "the red corner must fill a quarter of the window";
}

TEST_P(BothPathsTest, MirrorReversesEachRow)
{
    const YuvPicture picture = YuvPicture::Quadrants(64, 48);
    Init(64, 48);
    struct Case {
        int mode;
        Rgb left;
    };
    // Only mode 1 mirrors. Mode 2 comes straight after it because a call that merely ignored the
    // unknown mode would leave the mirror on and show green at the left.
    for (const Case c : {Case{1, kGreen}, Case{2, kRed}, Case{0, kRed}}) {
        ASSERT_EQ(AVSHOW_DWSetMirrorMode(draw, c.mode), 0);
        ASSERT_EQ(Draw(picture), 0);
        EXPECT_TRUE(ColourAt(Shown(), 16, 16, c.left)) << "mode " << c.mode;
    }
    // Mirrored and cropped: the crop's left edge (red) shows at the right.
    const AvShowRect middle{16, 0, 48, 47};
    ASSERT_EQ(AVSHOW_DWSetPlayRect(draw, &middle), 0);
    ASSERT_EQ(AVSHOW_DWSetMirrorMode(draw, 1), 0);
    ASSERT_EQ(Draw(picture), 0);
    EXPECT_TRUE(ColourAt(Shown(), 120, 10, kRed));
    EXPECT_TRUE(ColourAt(Shown(), 4, 10, kGreen));
}

TEST_P(BothPathsTest, TextSlotsAreDrawnAtTheirPointInTheirColour)
{
    YuvPicture picture(64, 48);
    picture.Fill(kYuvGrey);
    Init(64, 48);
    window.SetClientSize(64, 48);
    // The colour holds red in its lowest byte and blue in its third, the reverse of the usual
    // RRGGBB notation. The argument before it selects the edge from which the vertical position is
    // measured.
    ASSERT_EQ(AVSHOW_DWSetOSDText(draw, 0, "HH", 30, 4, 0, 0x000000FF), 0);      // red, from the top
    ASSERT_EQ(AVSHOW_DWSetOSDText(draw, 1, "HH", 2, 20, 1, 0x00FF0000), 0);      // blue, 20 up from the bottom
    ASSERT_EQ(Draw(picture), 0);
    const PresentedPicture shown = Shown();
    // The start values lie outside the picture, so a text that was never drawn fails the upper
    // limits below: a redTop of 99 is not under 12, and a blueTop of 99 is not under 36.
    int redTop = 99, redLeft = 99, blueTop = 99, blueRight = -1;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const Rgb c = At(shown, x, y);
            if (c.r > 200 && c.g < 60 && c.b < 60) {
                redTop = std::min(redTop, y);
                redLeft = std::min(redLeft, x);
            }
            if (c.b > 200 && c.r < 60 && c.g < 60) {
                blueTop = std::min(blueTop, y);
                blueRight = std::max(blueRight, x);
            }
        }
    // The ranges start at the text's point and leave 8 rows and 4 columns for the blank space a
    // font may keep around its letters. The blue text starts at row 48 - 20 = 28.
    EXPECT_GE(redTop, 4);
    EXPECT_LT(redTop, 12);
    EXPECT_GE(redLeft, 30);
    EXPECT_LT(redLeft, 34);
    EXPECT_GE(blueTop, 28);
    EXPECT_LT(blueTop, 36);
    EXPECT_LT(blueRight, 30);
    EXPECT_TRUE(ColourAt(shown, 1, 1, Rgb{128, 128, 128})) << "the picture around the texts stays";

    // Clearing both slots (empty and null) gives back the bare picture.
    ASSERT_EQ(AVSHOW_DWSetOSDText(draw, 0, "", 0, 0, 0, 0), 0);
    ASSERT_EQ(AVSHOW_DWSetOSDText(draw, 1, nullptr, 0, 0, 0, 0), 0);
    ASSERT_EQ(Draw(picture), 0);
    const PresentedPicture bare = Shown();
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_TRUE(ColourAt(bare, x, y, Rgb{128, 128, 128}));
}

TEST_P(BothPathsTest, TextsScaleWithThePicture)
{
    YuvPicture picture(64, 48);
    picture.Fill(kYuvGrey);
    Init(64, 48);
    // The window is four times the picture, so the text's point (20, 10) becomes (80, 40). The
    // allowed blank space grows with it, from 8 rows and 4 columns to 32 and 16, which gives the
    // limits 72 and 96 below.
    window.SetClientSize(256, 192);
    ASSERT_EQ(AVSHOW_DWSetOSDText(draw, 2, "HH", 20, 10, 0, 0x0000FF00), 0);
    ASSERT_EQ(Draw(picture), 0);
    const PresentedPicture shown = Shown();
    int top = 999, left = 999;
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < 256; ++x) {
            const Rgb c = At(shown, x, y);
            if (c.g > 200 && c.r < 60 && c.b < 60) {
                top = std::min(top, y);
                left = std::min(left, x);
            }
        }
    EXPECT_GE(top, 40);
    EXPECT_LT(top, 72);
    EXPECT_GE(left, 80);
    EXPECT_LT(left, 96);
}

namespace {

// Channel and mirror start at -1, since 0 is a real value for the mirror and must be told apart
// from a callback that never ran.
struct CallbackRecord {
    int calls = 0;
    int channel = -1, pictureWidth = 0, pictureHeight = 0, targetWidth = 0, targetHeight = 0, mirror = -1;
    uint32_t timeLow = 0, timeHigh = 0;
    int dcWidth = 0, dcHeight = 0;
};

// Paints picture pixels (8, 8) to (24, 20) blue, as the program's drawing
// callback draws its rectangle in picture pixels.
void PaintBlueBox(int32_t channel, AvShowDC* dc, int32_t pictureWidth, int32_t pictureHeight, uint32_t timeLow,
                  uint32_t timeHigh, int32_t targetWidth, int32_t targetHeight, int32_t mirror, void* user)
{
    auto* record = static_cast<CallbackRecord*>(user);
    ++record->calls;
    record->channel = channel;
    record->pictureWidth = pictureWidth;
    record->pictureHeight = pictureHeight;
    record->timeLow = timeLow;
    record->timeHigh = timeHigh;
    record->targetWidth = targetWidth;
    record->targetHeight = targetHeight;
    record->mirror = mirror;
    record->dcWidth = dc->width;
    record->dcHeight = dc->height;
    auto* cr = static_cast<cairo_t*>(dc->cairo);
    cairo_set_source_rgb(cr, 0, 0, 1);
    // Drawn in picture pixels without any scaling here, so the cairo context must arrive already
    // transformed. In the 128 x 96 window the box covers columns 16 to 47 and rows 16 to 39.
    cairo_rectangle(cr, 8, 8, 16, 12);
    cairo_fill(cr);
}

} // namespace

TEST_P(BothPathsTest, DrawingCallbackSeesTheTargetAndDrawsUnderTheTexts)
{
    YuvPicture picture(64, 48);
    picture.Fill(kYuvGrey);
    Init(64, 48);
    CallbackRecord record;
    ASSERT_EQ(AVSHOW_DWSetIndex(draw, 7), 0);
    ASSERT_EQ(AVSHOW_DWSetDisplayCB(draw, &record, &PaintBlueBox), 0);
    ASSERT_EQ(Draw(picture, 0x11223344, 0x55), 0);

    EXPECT_EQ(record.calls, 1);
    EXPECT_EQ(record.channel, 7);
    EXPECT_EQ(record.pictureWidth, 64);
    EXPECT_EQ(record.pictureHeight, 48);
    EXPECT_EQ(record.timeLow, 0x11223344u);
    EXPECT_EQ(record.timeHigh, 0x55u);
    EXPECT_EQ(record.targetWidth, 128);
    EXPECT_EQ(record.targetHeight, 96);
    EXPECT_EQ(record.dcWidth, 128);
    EXPECT_EQ(record.dcHeight, 96);
    EXPECT_EQ(record.mirror, 0);
    PresentedPicture shown = Shown();
    // The first two points lie just inside opposite corners of the scaled box; (50, 38) lies just
    // past its right edge at 48, so a box drawn too large is noticed as well.
    EXPECT_TRUE(ColourAt(shown, 17, 17, kBlue));
    EXPECT_TRUE(ColourAt(shown, 46, 38, kBlue));
    EXPECT_TRUE(ColourAt(shown, 50, 38, Rgb{128, 128, 128}));

    // A text over the box is drawn after it, so it stays visible.
    ASSERT_EQ(AVSHOW_DWSetOSDText(draw, 0, "HH", 8, 8, 0, 0x000000FF), 0);
    ASSERT_EQ(Draw(picture), 0);
    shown = Shown();
    int redInBox = 0;
    // Scans exactly the window area of the box. Only nearly pure red counts, so the blended edges
    // of the letters are ignored and a modest minimum is enough.
    for (int y = 16; y < 40; ++y)
        for (int x = 16; x < 48; ++x) {
            const Rgb c = At(shown, x, y);
            redInBox += c.r > 200 && c.g < 60 && c.b < 60;
        }
    EXPECT_GT(redInBox, 10);

    // Mirrored, the box lands where its picture pixels are shown.
    ASSERT_EQ(AVSHOW_DWSetOSDText(draw, 0, nullptr, 0, 0, 0, 0), 0);
    ASSERT_EQ(AVSHOW_DWSetMirrorMode(draw, 1), 0);
    ASSERT_EQ(Draw(picture), 0);
    EXPECT_EQ(record.mirror, 1);
    shown = Shown();
    // A mirrored column x lands at 127 - x, so the box moves from 16..47 to 80..111. Column 110 is
    // inside it and column 18 is bare picture again, although the callback drew at the same
    // coordinates as before.
    EXPECT_TRUE(ColourAt(shown, 128 - 18, 18, kBlue));
    EXPECT_TRUE(ColourAt(shown, 18, 18, Rgb{128, 128, 128}));

    // A null callback removes it.
    ASSERT_EQ(AVSHOW_DWSetDisplayCB(draw, &record, nullptr), 0);
    ASSERT_EQ(Draw(picture), 0);
    // Three draws ran with the callback set: the plain one, the one with text and the mirrored
    // one. The fourth must not reach it, even though the user pointer was still passed when the
    // callback was removed.
    EXPECT_EQ(record.calls, 3);
}

TEST_P(BothPathsTest, OddSizesAndPaddedRowsDraw)
{
    YuvPicture picture(63, 47, 13);
    picture.Fill(kYuvGrey);
    picture.FillRect(0, 0, 31, 23, kYuvRed);
    Init(63, 47);
    window.SetClientSize(63, 47);
    ASSERT_EQ(Draw(picture), 0);
    const PresentedPicture shown = Shown();
    EXPECT_TRUE(ColourAt(shown, 10, 10, kRed));
    // The last pixel takes its colour from the chroma column and row that exist only because odd
    // sizes round up: (63 + 1) / 2 = 32 columns, so column 62 uses chroma column 31.
    EXPECT_TRUE(ColourAt(shown, 62, 46, Rgb{128, 128, 128}));
    EXPECT_TRUE(ColourAt(shown, 62, 0, Rgb{128, 128, 128})) << "row padding must not show";
}

TEST_P(BothPathsTest, EveryTinyPictureDrawsInEveryWindowSize)
{
    // Dark left column, bright right column, grey chroma: each side keeps its
    // own brightness however the picture is stretched, and the mirror swaps
    // them. A one-pixel-wide picture is bright all over.
    struct Window {
        int width, height;
    };
    for (int w = 1; w <= 16; ++w)
        for (int h = 1; h <= 16; ++h) {
            YuvPicture picture(w, h, 0);
            // Luma 235 and 16 are the white and black ends of the studio range. With neutral
            // chroma everywhere, pixels that share a chroma sample cannot tint each other, so
            // brightness alone decides the result.
            picture.Fill(YuvColour{235, 128, 128});
            if (w > 1)
                picture.FillRect(0, 0, 1, h, YuvColour{16, 128, 128});
            Init(w, h);
            for (const Window win : {Window{1, 1}, Window{w, h}, Window{37, 23}}) {
                window.SetClientSize(win.width, win.height);
                for (int mirror : {0, 1}) {
                    ASSERT_EQ(AVSHOW_DWSetMirrorMode(draw, mirror), 0);
                    ASSERT_EQ(Draw(picture), 0) << w << "x" << h;
                    const PresentedPicture shown = Shown();
                    ASSERT_EQ(shown.width, win.width);
                    ASSERT_EQ(shown.height, win.height);
                    // The colour checks need at least two window columns per picture column. With
                    // widths up to 16 that holds for the 37-wide window, as 37 >= 32; in the other
                    // two windows the result and the presented size are what is checked.
                    if (win.width < 2 * w)
                        continue;       // shrunk: the dark column may blend away
                    const int dark = mirror ? win.width - 1 : 0, bright = win.width - 1 - dark;
                    for (int row = 0; row < win.height; ++row) {
                        if (w > 1) {
                            EXPECT_TRUE(ColourAt(shown, dark, row, Rgb{0, 0, 0}))
                                << w << "x" << h << " in " << win.width << "x" << win.height << " mirror " << mirror;
                        }
                        EXPECT_TRUE(ColourAt(shown, bright, row, kWhite))
                            << w << "x" << h << " in " << win.width << "x" << win.height << " mirror " << mirror;
                    }
                }
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Paths, BothPathsTest, ::testing::Values(false, true), PathName);

TEST_F(DrawTest, FallbackPathAgreesWithTheFastPath)
{
    // Smooth ramps change from pixel to pixel, so a difference in scaling or position between the
    // paths shows up, where flat quadrants would hide it everywhere but at their borders.
    const YuvPicture picture = YuvPicture::Ramps(96, 64);
    struct Case {
        int width, height;
        bool crop;
        int mirror;
    };
    const Case cases[] = {
        {96, 64, false, 0}, {192, 128, false, 0}, {48, 32, false, 1}, {150, 70, true, 0}, {96, 64, true, 1},
    };
    for (const Case& c : cases) {
        window.SetClientSize(c.width, c.height);
        const AvShowRect crop{10, 6, 70, 50};
        PresentedPicture shown[2];
        for (int fallback = 0; fallback < 2; ++fallback) {
            // Both paths use the same handle, so crop and mirror are set again after each Init.
            // This also clears state from the case before, such as the mirror that the third case
            // leaves on.
            Init(96, 64, fallback == 1);
            ASSERT_EQ(AVSHOW_DWSetPlayRect(draw, c.crop ? &crop : nullptr), 0);
            ASSERT_EQ(AVSHOW_DWSetMirrorMode(draw, c.mirror), 0);
            ASSERT_EQ(Draw(picture), 0);
            shown[fallback] = Shown();
        }
        ASSERT_EQ(shown[0].pixels.size(), shown[1].pixels.size());
        int worst = 0;
        long total = 0;
        for (size_t i = 0; i < shown[0].pixels.size(); ++i) {
            const int d = std::abs(int(shown[0].pixels[i]) - int(shown[1].pixels[i]));
            worst = std::max(worst, d);
            total += d;
        }
        const double mean = double(total) / shown[0].pixels.size();
        // Two limits work together: the first catches a single byte that is far off, the second a
        // small error spread over the whole picture that would stay within 8 everywhere.
        EXPECT_LE(worst, 8) << c.width << "x" << c.height << " crop " << c.crop << " mirror " << c.mirror;
        EXPECT_LE(mean, 1.5) << c.width << "x" << c.height << " crop " << c.crop << " mirror " << c.mirror;
    }
}

TEST_F(DrawTest, PlayRectangleIsTakenOnlyWhenItLiesInsideThePictureInOrder)
{
    // Accepted rectangles show only the white quadrant; refused ones clear the
    // rectangle and show the whole picture again.
    const YuvPicture picture = YuvPicture::Quadrants(64, 48);
    Init(64, 48);
    struct Case {
        const char* what;
        AvShowRect rect;
        bool accepted;
    };
    const Case cases[] = {
        {"inside the white quadrant", {40, 30, 60, 44}, true},
        {"up to the last pixel", {32, 24, 63, 47}, true},
        {"right edge at the width", {32, 24, 64, 47}, false},
        {"bottom edge at the height", {32, 24, 63, 48}, false},
        {"left after right", {60, 30, 40, 44}, false},
        {"top after bottom", {40, 44, 60, 30}, false},
        {"empty", {40, 30, 40, 44}, false},
        {"negative left", {-1, 30, 60, 44}, false},
    };
    for (const Case& c : cases) {
        const AvShowRect white{36, 28, 60, 44};
        ASSERT_EQ(AVSHOW_DWSetPlayRect(draw, &white), 0);      // a rectangle that a refusal must clear
        // Returns 0 for refused rectangles too, so only the drawn picture tells the outcome.
        // Window point (8, 8) shows picture pixel (4, 4), red, without a crop; with {32, 24, 63,
        // 47} it shows about (33, 25), white.
        ASSERT_EQ(AVSHOW_DWSetPlayRect(draw, &c.rect), 0);
        ASSERT_EQ(Draw(picture), 0);
        const PresentedPicture shown = Shown();
        EXPECT_TRUE(ColourAt(shown, 8, 8, c.accepted ? kWhite : kRed)) << c.what;
    }
    ASSERT_EQ(AVSHOW_DWSetPlayRect(draw, nullptr), 0);
    ASSERT_EQ(Draw(picture), 0);
    EXPECT_TRUE(ColourAt(Shown(), 8, 8, kRed)) << "a null rectangle shows the whole picture";
}

TEST_F(DrawTest, PlayRectangleOfAnEarlierSizeIsDroppedByInitDraw)
{
    Init(64, 48);
    // Valid for 64 x 48 but outside 32 x 24. Kept across the second Init, it would point past the
    // planes of the smaller picture.
    const AvShowRect rect{40, 30, 60, 44};
    ASSERT_EQ(AVSHOW_DWSetPlayRect(draw, &rect), 0);
    const YuvPicture small = YuvPicture::Quadrants(32, 24);
    Init(32, 24);
    ASSERT_EQ(Draw(small), 0);
    EXPECT_TRUE(ColourAt(Shown(), 8, 8, kRed));
}

// One handle goes through all the steps, so each step starts from the state the one before it
// left; moving or removing a step changes what the later ones test.
TEST_F(DrawTest, ResultsFollowTheHandlesState)
{
    const YuvPicture picture = YuvPicture::Quadrants(32, 24);
    EXPECT_EQ(Draw(picture), AVSHOW_DRAW_NOT_READY) << "before InitDraw";
    Init(32, 24);
    EXPECT_EQ(Draw(picture), AVSHOW_DRAW_OK);

    EXPECT_EQ(AVSHOW_DWFreeDraw(draw), 0);
    EXPECT_EQ(Draw(picture), AVSHOW_DRAW_NO_SURFACE) << "after FreeDraw in the fast path";
    Init(32, 24);
    EXPECT_EQ(Draw(picture), AVSHOW_DRAW_OK) << "InitDraw makes it draw again";

    Init(32, 24, true);
    EXPECT_EQ(AVSHOW_DWFreeDraw(draw), 0);
    EXPECT_EQ(Draw(picture), AVSHOW_DRAW_OK) << "the fallback path keeps drawing after FreeDraw";

    const AvShowRect rect{0, 0, 100, 100};
    EXPECT_EQ(AVSHOW_DWSetHwndEx(draw, window.Handle(), &rect, 0), 0);
    EXPECT_EQ(Draw(picture), AVSHOW_DRAW_NOT_READY) << "disabled";
    EXPECT_EQ(AVSHOW_DWSetHwndEx(draw, window.Handle(), nullptr, 1), 0);
    EXPECT_EQ(Draw(picture), AVSHOW_DRAW_OK);

    EXPECT_EQ(AVSHOW_DWSetHwnd(draw, nullptr), 0);
    EXPECT_EQ(Draw(picture), AVSHOW_DRAW_NOT_READY) << "no window";
    EXPECT_EQ(AVSHOW_DWSetHwnd(draw, window.Handle()), 0);

    // A window without area is not an error: the draw reports success but presents nothing, which
    // the unchanged count shows.
    window.SetClientSize(0, 0);
    const int before = window.GetPresentCount();
    EXPECT_EQ(Draw(picture), AVSHOW_DRAW_OK) << "a hidden pane";
    EXPECT_EQ(window.GetPresentCount(), before);

    // InitDraw itself returns 0 and the refusal appears only at the next draw. The window is still
    // 0 x 0 here, so the unusable picture size has to win over the success given for a hidden
    // window.
    EXPECT_EQ(AVSHOW_DWInitDraw(draw, 0, 24), 0) << "a size that cannot be drawn";
    EXPECT_EQ(Draw(picture), AVSHOW_DRAW_NOT_READY);
}

TEST_F(DrawTest, ColourControlsReportNotApplied)
{
    int32_t b = 0, c = 0, s = 0, h = 0;
    // The handle is valid, yet the result is 1, the same value a null handle gives.
    EXPECT_EQ(AVSHOW_SetColorParams(draw, 10, 20, 30, 40, 0), 1);
    EXPECT_EQ(AVSHOW_SetColorParams(draw, 0, 0, 0, 0, 1), 1);
    EXPECT_EQ(AVSHOW_GetColorParams(draw, &b, &c, &s, &h), 1);
}

TEST_F(DrawTest, OutOfRangeTextSlotsChangeNothing)
{
    YuvPicture picture(32, 24);
    picture.Fill(kYuvGrey);
    Init(32, 24);
    window.SetClientSize(32, 24);
    // Both calls return 0 although the slot is refused, so the test has to look at every pixel for
    // a stray text.
    EXPECT_EQ(AVSHOW_DWSetOSDText(draw, 6, "X", 2, 2, 0, 0xFF), 0);
    EXPECT_EQ(AVSHOW_DWSetOSDText(draw, -1, "X", 2, 2, 0, 0xFF), 0);
    ASSERT_EQ(Draw(picture), 0);
    const PresentedPicture shown = Shown();
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_TRUE(ColourAt(shown, x, y, Rgb{128, 128, 128}));
}

namespace {

struct DecRecord {
    int calls = 0;
    int bytes = 0, width = 0, height = 0, format = 0;
    uint32_t timeLow = 0;
    std::vector<uint8_t> copy;
};

void RecordDecoded(const uint8_t* picture, int32_t bytes, int32_t width, int32_t height, uint32_t timeLow,
                   int32_t format, void* user)
{
    auto* record = static_cast<DecRecord*>(user);
    ++record->calls;
    record->bytes = bytes;
    record->width = width;
    record->height = height;
    record->timeLow = timeLow;
    record->format = format;
    // Copies the bytes during the call, so the test does not depend on how long the picture buffer
    // lives after the draw.
    record->copy.assign(picture, picture + bytes);
}

} // namespace

TEST_F(DrawTest, DecodedPictureCallbackNeedsAUserValue)
{
    YuvPicture picture(6, 4, 3);
    picture.Fill(YuvColour{10, 20, 30});
    // Marks the first pixel by luma alone and keeps the chroma values, so the expected data shows
    // which row comes first while the chroma planes stay uniform.
    picture.FillRect(0, 0, 1, 1, YuvColour{99, 20, 30});
    Init(6, 4);
    DecRecord record;
    // The function is given but the user value is null, and that alone keeps the callback from
    // being called.
    ASSERT_EQ(AVSHOW_DWSetDecCB(draw, nullptr, &RecordDecoded), 0);
    ASSERT_EQ(Draw(picture), 0);
    EXPECT_EQ(record.calls, 0);

    ASSERT_EQ(AVSHOW_DWSetDecCB(draw, &record, &RecordDecoded), 0);
    ASSERT_EQ(Draw(picture, 77), 0);
    ASSERT_EQ(record.calls, 1);
    EXPECT_EQ(record.width, 6);
    EXPECT_EQ(record.height, 4);
    EXPECT_EQ(record.format, 3);
    EXPECT_EQ(record.timeLow, 77u);
    // Y rows of 6 bytes without the padding, then V, then U.
    std::vector<uint8_t> expected(24, 10);
    expected[0] = 99;
    expected.insert(expected.end(), 6, 30);
    expected.insert(expected.end(), 6, 20);
    EXPECT_EQ(record.copy, expected);
}

TEST(DrawHandles, NullHandlesGiveOneAndDoNothing)
{
    AvShowRect rect{0, 0, 1, 1};
    int32_t value = 0;
    uint8_t plane[64] = {};
    EXPECT_EQ(AVSHOW_DWOpenDraw(nullptr), 1);
    EXPECT_EQ(AVSHOW_DWCloseDraw(nullptr), 1);
    EXPECT_EQ(AVSHOW_DWSetDisplayCB(nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(AVSHOW_DWSetDecCB(nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(AVSHOW_DWSetHwnd(nullptr, nullptr), 1);
    EXPECT_EQ(AVSHOW_DWSetHwndEx(nullptr, nullptr, &rect, 1), 1);
    EXPECT_EQ(AVSHOW_DWSetIndex(nullptr, 1), 1);
    EXPECT_EQ(AVSHOW_DWInitDraw(nullptr, 16, 16), 1);
    EXPECT_EQ(AVSHOW_DWFreeDraw(nullptr), 1);
    EXPECT_EQ(AVSHOW_DWAdjustedWnd(nullptr), 1);
    // The planes and strides are real ones, so the null handle is the only reason for the call to
    // be refused.
    EXPECT_EQ(AVSHOW_DWDrawYUV420(nullptr, plane, 8, plane, plane, 4, 1, 0, 0), 1);
    EXPECT_EQ(AVSHOW_DWSetOSDText(nullptr, 0, "x", 0, 0, 0, 0), 1);
    EXPECT_EQ(AVSHOW_DWSetPlayRect(nullptr, &rect), 1);
    EXPECT_EQ(AVSHOW_DWSetMirrorMode(nullptr, 1), 1);
    EXPECT_EQ(AVSHOW_SetColorParams(nullptr, 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(AVSHOW_GetColorParams(nullptr, &value, &value, &value, &value), 1);
    EXPECT_EQ(AVSHOW_Initialize(), 0);
    EXPECT_EQ(AVSHOW_UnInitialize(), 1);
}

namespace {

// A window that checks every picture it is given: one flat colour, never a
// mixture of two pictures drawn at the same time.
struct FlatCheckingWindow {
    WindowHandle handle{};
    // Counters are atomic because present runs on the drawing threads while the test's own thread
    // reads the totals.
    std::atomic<int> presents{0};
    std::atomic<int> mixed{0};

    FlatCheckingWindow()
    {
        // The callbacks capture nothing, so that they can be plain function pointers, and find
        // their object through this pointer. The object must therefore stay at its address while a
        // handle uses it.
        handle.context = this;
        handle.clientSize = [](void*, int32_t* w, int32_t* h) {
            *w = 320;
            *h = 240;
        };
        handle.present = [](void* context, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride) {
            auto* self = static_cast<FlatCheckingWindow*>(context);
            ++self->presents;
            // Every pixel is compared with the first one in its three colour bytes; alpha is left
            // out. The slack of 8 allows for rounding, while red mixed with blue differs by far
            // more. A mixed picture is counted once, at its first odd byte.
            const uint8_t* first = pixels;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    for (int c = 0; c < 3; ++c)
                        if (std::abs(int(pixels[y * stride + x * 4 + c]) - int(first[c])) > 8) {
                            ++self->mixed;
                            return;
                        }
        };
    }
};

} // namespace

TEST(DrawThreads, TwoThreadsNeverDrawOnOneHandleAtOnce)
{
    AVSHOW_DRAW draw = nullptr;
    ASSERT_EQ(AVSHOW_DWOpenDraw(&draw), 0);
    FlatCheckingWindow window;
    AVSHOW_DWSetHwnd(draw, &window.handle);
    AVSHOW_DWInitDraw(draw, 320, 240);
    YuvPicture red(320, 240), blue(320, 240);
    red.Fill(kYuvRed);
    blue.Fill(kYuvBlue);

    std::atomic<bool> drawing{true};
    std::atomic<int> ready{0};
    auto drawLoop = [&](const YuvPicture* p) {
        // Both threads start together, so that their pictures overlap.
        ++ready;
        while (ready < 2)
            std::this_thread::yield();
        for (int i = 0; i < 150; ++i)
            EXPECT_EQ(AVSHOW_DWDrawYUV420(draw, p->y.data(), p->yStride, p->u.data(), p->v.data(), p->uvStride, 1,
                                          i, 0), 0);
    };
    std::thread setter([&] {
        // All three rectangles fit inside 320 x 240, with 319 and 239 the largest edges accepted.
        // Cropping or mirroring a flat picture leaves it flat, so these changes cannot cause a
        // mixture by themselves.
        const AvShowRect rects[] = {{0, 0, 319, 239}, {10, 10, 30, 40}, {5, 1, 260, 200}};
        for (int i = 0; drawing; ++i) {
            AVSHOW_DWSetPlayRect(draw, (i % 4) == 3 ? nullptr : &rects[i % 3]);
            AVSHOW_DWSetMirrorMode(draw, i & 1);
            AVSHOW_DWSetIndex(draw, i);
        }
    });
    std::thread first(drawLoop, &red);
    std::thread second(drawLoop, &blue);
    // The setter runs until drawing is cleared, so the drawing threads are joined first and it
    // stays busy for all their draws. Joining it before clearing the flag would wait forever.
    first.join();
    second.join();
    drawing = false;
    setter.join();
    // Two threads with 150 draws each: a draw that meets another one in progress must wait its
    // turn and still be presented, not be dropped.
    EXPECT_EQ(window.presents, 300);
    EXPECT_EQ(window.mixed, 0);
    // Closed only after all threads have ended, and before the window it points to goes out of
    // scope.
    EXPECT_EQ(AVSHOW_DWCloseDraw(draw), 0);
}
