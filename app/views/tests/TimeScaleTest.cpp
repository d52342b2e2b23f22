// The day ruler: zooming around the cursor or the pointer, scrolling within the day, ranges,
// time texts and the ticks and labels of the ruler.
#include <gtest/gtest.h>
#include <QStringList>
#include <vector>
#include "DrawTimeScale.h"

namespace {

const auto kTextWidth = [](const QString& text) { return 6 * static_cast<int>(text.size()); };

std::pair<double, double> Window(const CDrawTimeScale& s) { return {s.GetStart(), s.GetEnd()}; }

TEST(TimeScale, NewScaleRulerShowsTheWholeDay)
{
    CDrawTimeScale scale;
    EXPECT_EQ(scale.GetLevelName(), "24H");
    const RulerLayout layout = scale.Layout(MakeViewRect(50, 20, 650, 40), kTextWidth);
    std::vector<QString> labels;
    int major = 0, minor = 0;
    for (const RulerLabel& label : layout.labels)
        labels.push_back(label.text);
    for (const RulerTick& tick : layout.ticks)
        (tick.length == 10 ? major : minor)++;
    ASSERT_EQ(labels.size(), 13u);   // no separate start or end label
    EXPECT_EQ(labels.front(), "00:00");
    EXPECT_EQ(labels[1], "02:00");
    EXPECT_EQ(labels.back(), "24:00");
    EXPECT_GE(layout.labels.back().rect.left, 649);   // right of the ruler's end
    EXPECT_EQ(minor, 12);                             // one per odd hour
    EXPECT_EQ(major, 14);                             // 13 labelled and the start tick
    EXPECT_EQ(layout.ticks.front().x, 50);
}

TEST(TimeScale, ZoomKeepsTheCursorInView)
{
    CDrawTimeScale scale;
    scale.ZoomOut();
    EXPECT_EQ(scale.GetLevelName(), "24H");
    scale.ZoomIn();
    EXPECT_EQ(scale.GetLevelName(), "12H");
    EXPECT_EQ(Window(scale), std::make_pair(0.0, 43200.0));

    CDrawTimeScale late;
    late.SetCursor(23 * 3600 + 59 * 60);
    late.ZoomIn();
    EXPECT_EQ(Window(late), std::make_pair(43200.0, 86400.0));

    CDrawTimeScale hidden;
    hidden.SetRange(14 * 3600, 15 * 3600);
    hidden.SetCursor(10 * 3600);
    hidden.ZoomOut();
    EXPECT_EQ(hidden.GetLevelName(), "3H");
    EXPECT_EQ(Window(hidden), std::make_pair(13.0 * 3600, 16.0 * 3600));

    CDrawTimeScale shortest;
    shortest.SetRange(100, 400);
    EXPECT_EQ(shortest.GetLevelName(), "5M");
    shortest.ZoomIn();
    EXPECT_EQ(Window(shortest), std::make_pair(100.0, 400.0));
}

TEST(TimeScale, WheelZoomKeepsTheTimeUnderThePointer)
{
    // A ruler 864 pixels wide from x 50: 100 seconds a pixel over the whole day.
    const ViewRect ruler = MakeViewRect(50, 20, 915, 40);
    const int at10 = 50 + 360;       // 10:00
    struct Step {
        bool in;
        int x;
        const char* level;
        double start, end;
    };
    const struct {
        const char* what;
        std::pair<double, double> from;     // the window before the first step
        std::vector<Step> steps;
    } cases[] = {
        {"in to the shortest level and out again over 10:00", {0, 86400},
         {{true, at10, "12H", 18000, 61200},   {true, at10, "6H", 27000, 48600},   {true, at10, "3H", 31500, 42300},
          {true, at10, "1H", 34500, 38100},    {true, at10, "30M", 35250, 37050},  {true, at10, "10M", 35750, 36350},
          {true, at10, "5M", 35875, 36175},    {true, at10, "5M", 35875, 36175},   {false, at10, "10M", 35750, 36350},
          {false, at10, "30M", 35250, 37050},  {false, at10, "1H", 34500, 38100},  {false, at10, "3H", 31500, 42300},
          {false, at10, "6H", 27000, 48600},   {false, at10, "12H", 18000, 61200}, {false, at10, "24H", 0, 86400}}},
        {"the right end holds midnight", {0, 86400}, {{true, 914, "12H", 43200, 86400}}},
        {"left of the ruler counts as its start", {3600, 7200}, {{true, 10, "30M", 3600, 5400}}},
        {"kept within the day", {0, 3600}, {{false, 50 + 778, "3H", 0, 10800}}},
        {"out to the whole day", {43200, 86400}, {{false, at10, "24H", 0, 86400}}},
    };
    for (const auto& c : cases) {
        CDrawTimeScale scale;
        scale.SetRange(c.from.first, c.from.second);
        scale.Layout(ruler, kTextWidth);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            scale.ZoomAt(step.in, step.x);
            EXPECT_EQ(scale.GetLevelName(), step.level) << c.what << ", step " << i;
            EXPECT_NEAR(scale.GetStart(), step.start, 1e-6) << c.what << ", step " << i;
            EXPECT_NEAR(scale.GetEnd(), step.end, 1e-6) << c.what << ", step " << i;
        }
    }

    // Before the ruler was ever laid out it has no pixels: the cursor leads.
    CDrawTimeScale unseen;
    unseen.SetCursor(23 * 3600 + 59 * 60);
    unseen.ZoomAt(true, at10);
    EXPECT_EQ(Window(unseen), std::make_pair(43200.0, 86400.0));
}

TEST(TimeScale, ScrollingStaysWithinTheDay)
{
    CDrawTimeScale scale;
    scale.ScrollLater();
    EXPECT_EQ(Window(scale), std::make_pair(0.0, 86400.0));
    scale.SetRange(3600, 7200);
    scale.ScrollLater();
    EXPECT_EQ(Window(scale), std::make_pair(3960.0, 7560.0));
    scale.ScrollToEnd(86400);
    EXPECT_EQ(Window(scale), std::make_pair(82800.0, 86400.0));
    scale.ScrollLater();
    EXPECT_EQ(Window(scale), std::make_pair(82800.0, 86400.0));
    EXPECT_TRUE(scale.IsAtEdge(false));
    scale.ScrollToEnd(100);
    EXPECT_EQ(Window(scale), std::make_pair(0.0, 3600.0));
    EXPECT_TRUE(scale.IsAtEdge(true));
}

TEST(TimeScale, RangesAndTexts)
{
    CDrawTimeScale scale;
    for (auto [s, e] : {std::pair{100.0, 50.0}, {-1.0, 10.0}, {0.0, 90000.0}}) {
        scale.SetRange(s, e);
        EXPECT_EQ(Window(scale), std::make_pair(0.0, 86400.0));
    }
    scale.SetRange(0, 3601);
    EXPECT_EQ(scale.GetLevelName(), "3H");
    EXPECT_EQ(Window(scale), std::make_pair(0.0, 3601.0));
    EXPECT_EQ(CDrawTimeScale::FormatHourMinute(59.5), "00:01");
    EXPECT_EQ(CDrawTimeScale::FormatHourMinute(86400), "24:00");
    EXPECT_EQ(CDrawTimeScale::FormatHourMinute(-5), "00:00");
    EXPECT_EQ(CDrawTimeScale::FormatTime(86400), "24:00:00");
    EXPECT_EQ(CDrawTimeScale::FormatTime(3661), "01:01:01");
}

TEST(TimeScale, PositionsFollowTheLastRuler)
{
    CDrawTimeScale scale;
    EXPECT_EQ(scale.XToTime(300), 0.0);
    EXPECT_EQ(scale.CursorX(), 0);
    scale.Layout(MakeViewRect(100, 0, 1001, 20), kTextWidth);   // 900 pixels for the day
    EXPECT_DOUBLE_EQ(scale.XToTime(550), 43200.0);
    scale.SetCursorFromX(QPoint(325, 5));
    EXPECT_EQ(scale.GetCursor(), 21600);
    EXPECT_EQ(scale.CursorX(), 325);
    EXPECT_EQ(scale.GetCursorText(), "06:00:00");
    // A ruler zoomed to an hour: labels every 6 minutes, and an end label one minute on.
    scale.SetRange(3800, 7400);
    const RulerLayout layout = scale.Layout(MakeViewRect(100, 0, 1001, 20), kTextWidth);
    EXPECT_EQ(layout.labels.front().text, "01:06");
    EXPECT_EQ(layout.labels[layout.labels.size() - 2].text, "01:03");   // start label, right-aligned
    EXPECT_TRUE(layout.labels[layout.labels.size() - 2].alignRight);
    EXPECT_EQ(layout.labels.back().text, "02:04");
    EXPECT_EQ(layout.labels.size(), 12u);
}

// Every labelled tick stands where the ruler maps its own second, also in a
// window that an owner set narrower than its level's span.
TEST(TimeScale, LabelsStandAtTheirSeconds)
{
    const ViewRect ruler = MakeViewRect(55, 20, 956, 40);   // 900 pixels after the last one is cut
    const std::pair<double, double> windows[] = {
        {0, 86400}, {3800, 7400}, {100, 400}, {0, 3601}, {36000, 36450}, {36899, 36907}};
    for (const auto& [start, end] : windows) {
        CDrawTimeScale scale;
        scale.SetRange(start, end);
        const RulerLayout layout = scale.Layout(ruler, kTextWidth);
        const double secondsPerPixel = (end - start) / layout.area.Width();
        for (const RulerLabel& label : layout.labels) {
            const bool endLabel = label.rect.left == layout.area.right - 10;
            if (label.alignRight || endLabel)
                continue;
            const int second = label.text.left(2).toInt() * 3600 + label.text.mid(3, 2).toInt() * 60;
            EXPECT_GE(second, start) << start << " " << label.text.toStdString();
            EXPECT_LE(second, end) << start << " " << label.text.toStdString();
            // The label starts one pixel right of its tick; tick and label
            // are each cut to whole pixels.
            EXPECT_NEAR(scale.XToTime(label.rect.left - 1), second, 2 * secondsPerPixel)
                << start << " " << label.text.toStdString();
        }
    }

    // Eight seconds from 10:14:59: one labelled tick at 10:15, a start label
    // and the end label lifted to the next minute.
    CDrawTimeScale scale;
    scale.SetRange(36899, 36907);
    EXPECT_EQ(scale.GetLevelName(), "5M");
    const RulerLayout layout = scale.Layout(ruler, kTextWidth);
    QStringList texts;
    for (const RulerLabel& label : layout.labels)
        texts.push_back(label.text);
    EXPECT_EQ(texts.join(' ').toStdString(), "10:15 10:14 10:16");
    EXPECT_EQ(layout.labels.front().rect.left, 55 + 900 / 8 + 1);
}

}  // namespace
