// The curve, pulse and colour-cell drawers: ordering, trimming, ranges and
// the geometry they paint, including values far outside the plot.
#include <gtest/gtest.h>
#include <atomic>
#include <climits>
#include <thread>
#include "DrawColorCell.h"
#include "DrawCurve.h"
#include "DrawPulse.h"

namespace {

TEST(DrawCurve, PointsKeepTheirOrderAndTrim)
{
    CDrawCurve curve;
    curve.AddPoint(10, 1);
    curve.AddPoint(5, 2);
    curve.AddPoint(10, 3);
    const std::vector<CurvePoint> points = curve.GetPoints();
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].x, 5);
    EXPECT_EQ(points[1].y, 1);
    EXPECT_EQ(points[2].y, 3);
    curve.RemovePointsAfter(5);
    EXPECT_EQ(curve.GetPoints().size(), 1u);

    curve.SetXRange(5, 5);
    curve.SetYRange(10, 0);
    EXPECT_EQ(curve.GetXMax(), 100.0);
    EXPECT_EQ(curve.GetYMin(), 0.0);
    for (int steps : {0, -3}) {
        curve.SetYSteps(steps);
        EXPECT_EQ(curve.GetYSteps(), 5);
    }
}

TEST(DrawCurve, GeometryOfGridLabelsLineAndMarker)
{
    CDrawCurve curve;
    const QString unit = QStringLiteral("km/h"), zero = QStringLiteral("0");
    curve.SetUnit(&unit);
    curve.SetYLabel(0, &zero);
    const ViewRect plot = MakeViewRect(50, 20, 250, 120);   // 200 x 100, ranges 0..100
    CurveGeometry g = curve.Layout(plot, -1, -1);
    EXPECT_EQ(g.gridYs, (std::vector<int>{120, 100, 80, 60, 40}));
    EXPECT_EQ(g.yLabels[0].rect, MakeViewRect(8, 100, 48, 120));
    EXPECT_EQ(g.yLabels[0].text, "0");
    EXPECT_EQ(g.unitRect, MakeViewRect(10, 12, 50, 40));
    EXPECT_TRUE(g.line.empty());
    EXPECT_FALSE(g.hasMarker);

    curve.AppendPoint({50, 50});
    g = curve.Layout(plot, -1, -1);
    ASSERT_EQ(g.line.size(), 1u);   // one point: no line, a marker
    EXPECT_EQ(g.line[0], QPoint(150, 70));
    EXPECT_EQ(g.marker, MakeViewRect(146, 66, 154, 74));

    curve.AppendPoint({60, 200});        // above the range: drawn above the plot
    curve.AppendPoint({70, INT_MAX});    // far above: clamped, never an overflow
    curve.AppendPoint({95, 0});          // beyond "to": ends the walk
    g = curve.Layout(plot, 0, 90);
    ASSERT_EQ(g.line.size(), 3u);
    EXPECT_EQ(g.line[1], QPoint(170, -80));
    EXPECT_LT(g.line[2].y(), -1000000);
    EXPECT_GT(g.line[2].y(), INT_MIN / 2);

    EXPECT_TRUE(curve.Layout(MakeViewRect(50, 20, 50, 120), -1, -1).gridYs.empty());   // no width
}

TEST(DrawPulse, SquareWaveSteps)
{
    CDrawPulse row;
    row.AddSample({1, 10, 0});
    row.AddSample({1, 20, 0});
    row.AddSample({0, 30, 0});
    const PulseGeometry g = row.Layout(MakeViewRect(0, 0, 100, 30), -1, -1);   // 0..100 over 100 pixels
    EXPECT_EQ(g.mid, 15);
    // High from the left edge to 20 s, a step at 20 s, low to 30 s.
    EXPECT_EQ(g.line, (std::vector<QPoint>{{0, 6}, {10, 6}, {20, 6}, {20, 24}, {30, 24}}));
    EXPECT_EQ(g.marker, MakeViewRect(26, 20, 34, 28));
    EXPECT_TRUE(g.titleRect.IsEmpty());

    const QString title = QStringLiteral("Door");
    row.SetTitle(&title);
    EXPECT_EQ(row.Layout(MakeViewRect(60, 0, 160, 30), -1, -1).titleRect, MakeViewRect(14, 0, 58, 30));
    row.RemoveAfter(20);
    EXPECT_EQ(row.GetSamples().size(), 2u);
    row.SetRange(50, 50);
    EXPECT_EQ(row.GetMax(), 100u);
    char name[20];
    memset(name, 'N', sizeof(name));   // a full field without a terminator
    row.SetTitleA(name, sizeof(name));
    EXPECT_EQ(row.GetTitle(), QString(20, 'N'));
}

TEST(DrawColorCell, CellsInStartOrderAndTheirFills)
{
    CDrawColorCell bar;
    bar.SetRange(100, 200);
    bar.SetRange(100, 100);
    bar.AddCell({50, 150, 0x0000FF});
    const ColorCellGeometry g = bar.Layout(0, 0, 100, 10, 100, 200);
    ASSERT_EQ(g.fills.size(), 1u);
    EXPECT_EQ(g.fills[0].rect, MakeViewRect(0, 0, 50, 10));   // from the left edge to the middle
    EXPECT_TRUE(g.titleRect.IsEmpty());

    bar.AddCell({120, 130, 1});
    bar.AddCell({110, 300, 2});
    bar.AddCell({120, 125, 3});
    bar.AddCell({INT_MIN, INT_MAX, 4});
    std::vector<COLORREF> order;
    for (const ColorCell& c : bar.GetCells())
        order.push_back(c.color);
    EXPECT_EQ(order, (std::vector<COLORREF>{4, 0x0000FF, 2, 1, 3}));
    const ColorCellGeometry all = bar.Layout(0, 0, 100, 10, -1, -1);
    ASSERT_EQ(all.fills.size(), 5u);
    EXPECT_EQ(all.fills[0].rect, MakeViewRect(0, 0, 100, 10));   // the huge cell is clamped to the bar
    EXPECT_EQ(all.fills[2].rect, MakeViewRect(10, 0, 100, 10));
    bar.RemoveCellsEndingAfter(150);
    EXPECT_EQ(bar.GetCells().size(), 3u);
    bar.RemoveCellsStartingBefore(100);
    EXPECT_EQ(bar.GetCells().size(), 2u);
    const QString title = QStringLiteral("CH1");
    bar.SetTitle(&title);
    EXPECT_EQ(bar.Layout(110, 5, 210, 25, -1, -1).titleRect, MakeViewRect(8, 2, 108, 28));
}

// A day's bar 800 pixels wide holds 108 seconds a pixel: a cell shorter than
// that, wherever it lies, takes at least the pixel it starts in, in its own
// colour; where an alarm cell and a normal one share a pixel, the alarm
// cell's colour is drawn last. The same at a zoomed window of the day.
TEST(DrawColorCell, EveryCellTakesAPixelAndTheTopColourWins)
{
    constexpr COLORREF kNormal = 0x42C97B, kAlarm = 0x0A14FB;
    struct Case {
        const char* what;
        double min, max;
        std::vector<ColorCell> cells;
        std::vector<std::pair<int, COLORREF>> fills;    // x1 and colour, in drawing order
    };
    const Case cases[] = {
        {"11 s at 10:15 and 10:20", 0, 86400, {{36900, 36911, kNormal}, {37200, 37211, kAlarm}},
         {{341, kNormal}, {344, kAlarm}}},
        {"1 s inside a pixel", 0, 86400, {{108 * 5 + 20, 108 * 5 + 21, kNormal}}, {{5, kNormal}}},
        {"at the day's last second", 0, 86400, {{86399, 86400, kAlarm}}, {{799, kAlarm}}},
        {"an alarm before a normal one in one pixel", 0, 86400,
         {{108 * 7 + 10, 108 * 7 + 40, kAlarm}, {108 * 7 + 50, 108 * 7 + 80, kNormal}}, {{7, kNormal}, {7, kAlarm}}},
        {"a normal one before an alarm in one pixel", 0, 86400,
         {{108 * 7 + 10, 108 * 7 + 40, kNormal}, {108 * 7 + 50, 108 * 7 + 80, kAlarm}}, {{7, kNormal}, {7, kAlarm}}},
        // "1H" from 10:00: 4.5 seconds a pixel.
        {"2 s zoomed to an hour", 36000, 39600, {{36900, 36902, kNormal}, {38700, 38701, kAlarm}},
         {{200, kNormal}, {600, kAlarm}}},
    };
    for (const Case& c : cases) {
        CDrawColorCell bar;
        bar.SetTopColor(kAlarm);
        bar.SetRange(c.min, c.max);
        for (const ColorCell& cell : c.cells)
            bar.AddCell(cell);
        const ColorCellGeometry g = bar.Layout(0, 0, 800, 10, int(c.min), int(c.max));
        ASSERT_EQ(g.fills.size(), c.fills.size()) << c.what;
        for (size_t i = 0; i < c.fills.size(); ++i) {
            EXPECT_EQ(g.fills[i].rect.left, c.fills[i].first) << c.what << ", fill " << i;
            EXPECT_GE(g.fills[i].rect.Width(), 1) << c.what << ", fill " << i;
            EXPECT_LE(g.fills[i].rect.right, 800) << c.what << ", fill " << i;
            EXPECT_EQ(g.fills[i].color, c.fills[i].second) << c.what << ", fill " << i;
        }
    }
}

// The preview thread fills a bar while the interface thread paints and asks
// whether it is empty; every read goes through the lock (the sanitizer tree
// runs this too).
TEST(DrawColorCell, FilledOnOneThreadWhileReadOnAnother)
{
    CDrawColorCell bar;
    bar.SetRange(0, 86400);
    std::atomic<bool> done{false};
    std::thread filler([&] {
        for (int i = 0; i < 2000; ++i) {
            bar.AddCell({i * 40, i * 40 + 30, 0x00FF00});
            if (i % 500 == 499)
                bar.RemoveAll();
        }
        done = true;
    });
    size_t fills = 0;
    while (!done) {
        fills += bar.Layout(0, 0, 864, 10, -1, -1).fills.size();
        bar.IsEmpty();
    }
    filler.join();
    EXPECT_TRUE(bar.IsEmpty());
    SUCCEED() << fills;
}

}  // namespace
