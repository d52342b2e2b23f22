// The speed, acceleration and I/O views on the offscreen platform: fed with
// synthetic samples as the main window feeds them, checked by their state and
// by the pixels they paint, and one screenshot of the three for a person.
#include <QPainter>
#include <QWheelEvent>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "MessageEvent.h"
#include "Setting.h"
#include "UIStyle.h"
#include "UITool.h"
#include "WndIO.h"
#include "WndSensor.h"
#include "WndSliderEx.h"
#include "WndSpeedCurve.h"

namespace {

// Builds a recording that starts at the given hour of 2012-03-04. Sample times are microseconds,
// and a sample's place on the day ruler is the start second plus its distance from firstFrameTime:
// with hour 10 and 5000000, a sample at 65500000 lies 60.5 s in and lands on second 36000 + 60 =
// 36060.
FileInfo Recording(int hour, int64_t firstFrameTime, int durationMs = 600000)
{
    FileInfo info{};
    info.start = SYSTEMTIME{2012, 3, 0, 4, static_cast<uint16_t>(hour), 0, 0, 0};
    info.firstFrameTime = firstFrameTime;
    info.durationMs = durationMs;
    return info;
}

// Pixels of the colour, allowing for antialiased edges.
int CountNear(const QImage& image, const QRect& area, QColor color, int tolerance = 40)
{
    // The three channel differences are summed and must stay strictly below the tolerance, so 3
    // admits a total difference of 2. The area is clipped to the image, which lets callers pass
    // rectangles that reach past an edge. QRect's right() and bottom() name the last pixel inside,
    // hence the <= in both loops.
    int count = 0;
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) +
                    std::abs(c.blue() - color.blue()) < tolerance)
                ++count;
        }
    return count;
}

// Sends one wheel event straight to the widget and returns after it was handled, so callers can
// check the result at once. A delta of 120 is one notch; positive zooms in.
void Wheel(QWidget* widget, int delta, QPointF at = {})
{
    // QPointF() is null at (0, 0), so a call without a point aims at the widget's centre, and the
    // top left corner itself cannot be aimed at.
    if (at.isNull())
        at = QPointF(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

// Shown and painted once, so that the layout and the ruler's geometry are
// the ones a user would click on.
bool Settle(QWidget& widget, int w = 640, int h = 220)
{
    // The size is set before the widget is shown, so the first layout already uses it. A false
    // result means the window never came up; callers wrap the call in QVERIFY to stop there.
    widget.resize(w, h);
    widget.show();
    if (!QTest::qWaitForWindowExposed(&widget))
        return false;
    widget.grab();
    QCoreApplication::processEvents();
    return true;
}

// Fills the whole name table whatever the count, so only the count field tells the view how many
// names to take. Slot 0 becomes "Input A" and slot 15 "Input P".
IoNames Names(int count)
{
    IoNames names{};
    for (int i = 0; i < MAX_IO_NAMES; ++i)
        snprintf(names.names[i], sizeof(names.names[i]), "Input %c", 'A' + i);
    names.count = count;
    return names;
}

// What the screen holds of a widget: drawn whole once, then only the regions
// its paint events repaint, as the window system keeps it between them.
class ScreenCopy : public QObject {
public:
    // The image takes the widget's size at this moment and does not follow a later resize, so the
    // widget has to be settled first. The filter goes in before the first drawing so that no
    // repaint request is missed.
    explicit ScreenCopy(QWidget& widget) : widget_(widget), image_(widget.size(), QImage::Format_RGB32)
    {
        widget_.installEventFilter(this);
        Expose();
    }
    // Drawn whole again, as when the window is uncovered or its tab shown.
    void Expose()
    {
        // Repaints still waiting are delivered first and their regions then dropped, because the
        // whole drawing below covers them. Left in the event queue, they would be collected later
        // and counted as repaints of the next change.
        QCoreApplication::processEvents();
        pending_ = QRegion();
        Render(widget_.rect());
    }
    // What the screen shows once the repaints asked for are done.
    const QImage& Image()
    {
        // Paint events arrive while the events are processed, and the filter collects their
        // regions. Only those rectangles are drawn again, so anything the widget forgot to
        // invalidate stays in the image as it was.
        QCoreApplication::processEvents();
        const QRegion region = std::exchange(pending_, QRegion());
        for (const QRect& r : region)
            Render(r);
        return image_;
    }
    // The window drawn whole now, beside the screen (which it leaves as it is).
    QImage DrawnWhole()
    {
        // grab() sends the widget a paint event too. Without the flag the filter would record the
        // full area, and the next Image() would redraw everything and wipe out the leftovers the
        // comparison looks for.
        rendering_ = true;
        const QImage whole = widget_.grab().toImage();
        rendering_ = false;
        return whole;
    }
    // Collects the region of each paint event that does not come from this class's own drawing. It
    // returns false so that the widget still receives the event and paints as usual.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (object == &widget_ && event->type() == QEvent::Paint && !rendering_)
            pending_ += static_cast<QPaintEvent*>(event)->region();
        return false;
    }

private:
    // Draws one rectangle of the widget into the same place of the image. render() puts the top
    // left of the source region at the given offset, so passing r.topLeft() keeps widget and image
    // coordinates equal.
    void Render(const QRect& r)
    {
        rendering_ = true;
        widget_.render(&image_, r.topLeft(), QRegion(r));
        rendering_ = false;
    }

    QWidget& widget_;
    QImage image_;
    QRegion pending_;
    bool rendering_ = false;
};

const QColor kCurveColor = ToQColor(0xFF5705), kPulseColor = ToQColor(0xFF5705);
const QColor kMarkerColor = ToQColor(0xFA8C64);
// Indexed by axis in the order of AddSample's values: 0 for x, 1 for y, 2 for z.
const QColor kAxisColors[3] = {ToQColor(0xE61414), ToQColor(0x201AEB), ToQColor(0x327C1C)};

}  // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase before and
// cleanupTestCase after them. Each test builds its own views; what they share is the settings
// instance and the scratch folder set up at the start.
class ViewsWidgetTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void speedRangeFollowsTheSamples();
    void speedCurveKeepsOneUnitForSamplesInBoth();
    void speedSamplesLieAtTheirSecondAndTrimAfterASeek();
    void speedCurvePaintsItsLine();
    void clearedCurvesLeaveNothingOnScreen();
    void sensorKeepsWhatCanBeDrawnAndScalesWithoutAScale();
    void sensorStripPaintsOnlyWithADuration();
    void inputRowsTakeEightBitsAndTrim();
    void inputNamesSetRowsAndTheRowSlider();
    void inputRowsPaintTheirPulses();
    void timeSliderEndsTheWindowAtMidnight();
    void wheelZoomsAboutThePointerAndShowsTheLevel();
    void clicksMoveTheCursorOnlyInside();
    void cursorTextStaysInsideTheWindow();
    void skinnedSliderWithoutImagesDrawsNothing();
    void screenshotOfTheThreeViews();

private:
    // Ends in a slash, so file and folder names are appended directly.
    QString scratch_;
};

void ViewsWidgetTest::initTestCase()
{
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/tramvue-views-XXXXXX";
    QVERIFY(mkdtemp(pattern));
    scratch_ = QString::fromLatin1(pattern) + "/";
    // Both variables are set before the style and the settings are initialised, so that code
    // looking up either one from here on gets a place under the scratch folder and not the user's
    // own.
    qputenv("XDG_CONFIG_HOME", (scratch_ + "config").toUtf8());
    qputenv("HOME", (scratch_ + "home").toUtf8());
    // The macro has to expand to a string literal, since it is joined to "/" at compile time.
    const std::string bin = TRAMVUE_BIN_DIR "/";
    InitUIStyle(bin);
    CSetting* setting = CSetting::GetInstance();
    setting->SetFolders(bin + "tramvue", bin, scratch_.toStdString() + "config/");
    setting->Load({"tramvue"});
}

void ViewsWidgetTest::cleanupTestCase() { CSetting::ReleaseInstance(); }

// A speed above 150 sets the top of the axis, up or down; a slower one leaves it alone. That is
// why 120 after 251 keeps 300, while 160 brings it to 200. The axis has five steps, so label 1 is
// a fifth of the top: 200 gives "40".
void ViewsWidgetTest::speedRangeFollowsTheSamples()
{
    CWndSpeedCurve view;
    view.resize(600, 200);
    CDrawCurve& curve = view.GetCurve();
    QCOMPARE(curve.GetYMax(), 150.0);
    QCOMPARE(curve.GetUnit(), QStringLiteral("km/h"));
    QCOMPARE(curve.GetYLabel(4), QStringLiteral("120"));
    const FileInfo info = Recording(10, 0);
    view.SetFileInfo(&info);
    const struct {
        uint32_t speed;
        double top;
        const char* label1;
    } steps[] = {{151, 200, "40"}, {250, 250, "50"}, {251, 300, "60"}, {120, 300, "60"}, {160, 200, "40"}};
    int64_t t = 0;
    for (const auto& step : steps) {
        view.AddSample(t += 1000000, step.speed);
        QCOMPARE(curve.GetYMax(), step.top);
        QCOMPARE(curve.GetYLabel(1), QString::fromLatin1(step.label1));
    }
    // Clearing also takes the axis back to 150, so a new recording does not inherit the range of
    // the last one.
    view.Clear();
    QCOMPARE(curve.GetYMax(), 150.0);
    QVERIFY(curve.GetPoints().empty());
    view.SetSpeedUnit(1);
    QCOMPARE(curve.GetUnit(), QStringLiteral("mp/h"));     // as every speed text spells it
    view.SetSpeedRange(100, 100);   // not a range: nothing shown changes
    QCOMPARE(curve.GetYMax(), 150.0);
}

// The first sample fixes the curve's unit and later samples in the other unit are converted, then
// cut to whole numbers. In a km/h curve 47 mp/h is 75.6 and becomes 75; in an mp/h curve 80 km/h
// is 49.7 and becomes 49.
void ViewsWidgetTest::speedCurveKeepsOneUnitForSamplesInBoth()
{
    // Hundredths of the record's unit (1 mp/h, else km/h), as GPS records come.
    struct Sample {
        uint32_t hundredths;
        int unit;
        int32_t point;      // in the curve's unit, truncated
    };
    const struct {
        const char* what;
        std::vector<Sample> samples;
        QString unit;
    } cases[] = {
        {"km/h first", {{5000, 0, 50}, {4700, 1, 75}, {4799, 0, 47}, {9999, 1, 160}}, "km/h"},
        {"mp/h first", {{4700, 1, 47}, {8000, 0, 49}, {4799, 1, 47}, {16094, 0, 100}}, "mp/h"},
        {"a unit of neither kind counts as km/h", {{3000, 2, 30}, {3000, 1, 48}}, "km/h"},
    };
    for (const auto& c : cases) {
        CWndSpeedCurve view;
        const FileInfo info = Recording(10, 0);
        view.SetFileInfo(&info);
        int64_t t = 0;
        for (const Sample& sample : c.samples)
            view.AddGpsSample(t += 1000000, sample.hundredths, sample.unit);
        const std::vector<CurvePoint> points = view.GetCurve().GetPoints();
        QVERIFY2(points.size() == c.samples.size(), c.what);
        // The message names the case and the point, as a plain comparison inside the loop would
        // not tell which row failed.
        for (size_t i = 0; i < points.size(); ++i)
            QVERIFY2(points[i].y == c.samples[i].point,
                     qPrintable(QStringLiteral("%1: point %2 is %3").arg(c.what).arg(i).arg(points[i].y)));
        QVERIFY2(view.GetCurve().GetUnit() == c.unit, c.what);
        // The next recording takes its unit from its own first sample.
        view.Clear();
        // The sample comes in the unit the case did not use. Its value of 60 has to arrive
        // unconverted, which shows that Clear forgot the old unit along with the points.
        view.AddGpsSample(1000000, 6000, c.unit == "km/h" ? 1 : 0);
        QVERIFY2(view.GetCurve().GetUnit() != c.unit, c.what);
        QCOMPARE(view.GetCurve().GetPoints().front().y, 60);
    }

    // Points already drawn go over to a unit set afterwards.
    CWndSpeedCurve view;
    const FileInfo info = Recording(10, 0);
    view.SetFileInfo(&info);
    // 10000 hundredths are 100 km/h, which is 62.1 mp/h and is cut to 62 when the unit changes.
    view.AddGpsSample(1000000, 10000, 0);
    view.SetSpeedUnit(1);
    QCOMPARE(view.GetCurve().GetPoints().front().y, 62);     // 100 km/h
    QCOMPARE(view.GetCurve().GetUnit(), QStringLiteral("mp/h"));
}

void ViewsWidgetTest::speedSamplesLieAtTheirSecondAndTrimAfterASeek()
{
    CWndSpeedCurve view;
    const FileInfo info = Recording(10, 5000000);
    view.SetFileInfo(&info);
    // 60.5 s after the first frame, so the point lands on second 36060. The speed is an integer
    // division: 99, not 100.
    view.AddSample(65500000, 9999 / 100);
    view.AddSample(5000000 + 300000000, 50);    // second 36300: kept by the seek below
    view.AddSample(5000000 + 301000000, 60);    // 36301: trimmed
    view.AddSample(INT64_MAX, 70);              // a damaged frame's clock: dropped
    // About 81 days before the recording began, so it falls before the day and is dropped like the
    // one above.
    view.AddSample(-7000000000000LL, 70);
    std::vector<CurvePoint> points = view.GetCurve().GetPoints();
    QCOMPARE(points.size(), size_t(3));
    QCOMPARE(points[0].x, 36060);
    QCOMPARE(points[0].y, 99);
    // The limit is in seconds from the recording's start, not seconds of the day: 300 means 36000
    // + 300 = 36300. A point exactly on the limit stays.
    view.RemovePointsAfter(300000 / 1000);
    points = view.GetCurve().GetPoints();
    QCOMPARE(points.size(), size_t(2));
    QCOMPARE(points.back().x, 36300);
    view.AddSample(5000000 + 302000000, 10);   // new samples go after the remaining ones
    QCOMPARE(view.GetCurve().GetPoints().back().x, 36302);
    // Samples and seeks on the curve do not move the cursor. It still stands at second 0, so the
    // text shows midnight although the recording starts at 10:00; the date comes from the file
    // information.
    QCOMPARE(view.GetShownCursorText(), QStringLiteral("2012-03-04 00:00:00"));
}

void ViewsWidgetTest::speedCurvePaintsItsLine()
{
    CWndSpeedCurve view;
    QVERIFY(Settle(view));
    const FileInfo info = Recording(10, 0);
    view.SetFileInfo(&info);
    view.UpdateTimeAxis();
    // The picture before any sample is the baseline: the plot must hold none of the curve's
    // colour, or the count after the samples would prove nothing. Two columns at either side are
    // left out.
    const QImage empty = view.grab().toImage();
    const QRect plot = view.GetLayout().plotRect.ToQRect();
    QCOMPARE(CountNear(empty, plot.adjusted(2, 0, -2, 0), kCurveColor), 0);
    // One sample a minute for two hours, with speeds from 40 to 89. They stay below 150, so the
    // axis does not change under the line.
    for (int s = 0; s < 7200; s += 60)
        view.AddSample(int64_t(s) * 1000000, 40 + (s / 60) % 50);
    const QImage image = view.grab().toImage();
    // 10:00 to 12:00 of a 24-hour ruler: the line lies in the plot's 10/24 to 12/24.
    const int x0 = plot.left() + plot.width() * 10 / 24, x1 = plot.left() + plot.width() * 12 / 24;
    QVERIFY(CountNear(image, QRect(x0 + 2, plot.top(), x1 - x0 - 4, plot.height()), kCurveColor) > 40);
    // The area checked stops ten pixels short of x0, because the marker of the first sample
    // reaches to the left of its own second.
    QCOMPARE(CountNear(image, QRect(plot.left() + 2, plot.top(), x0 - plot.left() - 12, plot.height()), kCurveColor),
             0);
}

// A day played from its 00:00 group: the first sample's marker stands on the
// plot's left edge, half of it left of the plot, while the window is drawn
// whole. After later samples, a new group (the curve cleared) or a close, the
// screen shows what the window drawn whole shows, with nothing left of that
// marker; nor of a speed above the range or an acceleration beyond the
// strip's 2 G, drawn past the plot's edge.
void ViewsWidgetTest::clearedCurvesLeaveNothingOnScreen()
{
    const FileInfo midnight = Recording(0, 0);
    // Image() comes first so that outstanding repaints are done before the two pictures are
    // compared. Both are converted to one format because QImage treats images of different formats
    // as unequal.
    const auto asDrawnWhole = [](ScreenCopy& screen) {
        const QImage shown = screen.Image().convertToFormat(QImage::Format_RGB32);
        return shown == screen.DrawnWhole().convertToFormat(QImage::Format_RGB32);
    };
    // Hours to microseconds. The cast comes first because a single hour, 3600000000, already
    // exceeds a 32-bit int.
    const auto hour = [](int h) { return int64_t(h) * 3600 * 1000000; };
    {
        CWndSpeedCurve view;
        QVERIFY(Settle(view));
        view.SetFileInfo(&midnight);
        view.UpdateTimeAxis();
        ScreenCopy screen(view);
        view.AddSample(0, 60);
        // Only a whole drawing puts the part of the marker outside the plot on the screen. Without
        // this step there would be nothing for the later checks to find left over.
        screen.Expose();
        const QRect plot = view.GetLayout().plotRect.ToQRect();
        // Looks at the five columns left of the plot to make sure the marker really overhangs
        // before the test asks whether it goes away.
        QVERIFY(CountNear(screen.Image(), QRect(plot.left() - 5, plot.top(), 5, plot.height()), kMarkerColor, 60) > 4);
        view.AddSample(hour(3), 70);
        QVERIFY(asDrawnWhole(screen));
        // 260 km/h, then 160: the range falls to 200 and the 260 point lies above the plot.
        view.AddSample(hour(4), 260);
        view.AddSample(hour(5), 160);
        QVERIFY(asDrawnWhole(screen));
        // Brings the part of the line above the plot onto the screen, so that the seek below has
        // something to remove there.
        screen.Expose();
        // A seek back to 03:30 takes the two away.
        view.RemovePointsAfter(3 * 3600 + 1800);
        QVERIFY(asDrawnWhole(screen));
        view.Clear();
        view.SetFileInfo(&midnight);
        view.UpdateTimeAxis();
        QVERIFY(asDrawnWhole(screen));
    }
    {
        CWndIO view;
        QVERIFY(Settle(view));
        view.SetFileInfo(&midnight);
        view.ResetRange();
        ScreenCopy screen(view);
        // 0x0F raises inputs 1 to 4, the four rows in view, from second 0, which lies on the
        // plot's left edge.
        view.AddSample(0, 0x0F, 0);
        screen.Expose();
        view.AddSample(hour(3), 0x0F, 0);
        QVERIFY(asDrawnWhole(screen));
        view.ClearAll();
        QVERIFY(asDrawnWhole(screen));
    }
    {
        CWndSensor view;
        QVERIFY(Settle(view));
        view.SetDuration(600000);
        ScreenCopy screen(view);
        // The strip's middle is 127.5 and 2 G are 51 steps, so 255 and 0 stand for about 5 G up
        // and down and the line runs far past both edges.
        for (int i = 0; i < 40; ++i)
            view.AddSample(i, i % 2 ? 255 : 0, 127, 127);     // far beyond 2 G either way
        screen.Expose();
        view.Clear();
        QVERIFY(asDrawnWhole(screen));
        // Two pictures that both still held the line would pass the comparison above; this count
        // makes sure it is gone from the screen.
        QCOMPARE(CountNear(screen.Image(), QRect(0, 0, view.width(), view.height()), kAxisColors[0], 30), 0);
    }
}

void ViewsWidgetTest::sensorKeepsWhatCanBeDrawnAndScalesWithoutAScale()
{
    CWndSensor view;
    SensorRecord record{};
    record.x = 0;
    record.y = 5;
    record.z = -5;
    // A scale of 0 must still give values between 0 and 255: a raw 0 is stored as 0, and 5 and -5
    // end at opposite limits. The sign is turned round, so 5 goes to the low end and -5 to the
    // high end.
    record.scale = 0;
    view.AddRawSample(1, &record);
    QCOMPARE(view.GetSeries(0).back().value, 0);
    QCOMPARE(view.GetSeries(1).back().value, 0);
    QCOMPARE(view.GetSeries(2).back().value, 255);
    record.scale = 1;
    record.x = -5;
    view.AddRawSample(2, &record);
    QCOMPARE(view.GetSeries(0).back().value, 254);
    // Far more samples than the view keeps. The size stops at kMaxSamples and the last one is
    // still number 9999, so room is made at the old end.
    for (int i = 0; i < 10000; ++i)
        view.AddSample(i, i % 256, 127, 127);
    QCOMPARE(view.GetSeries(0).size(), CWndSensor::kMaxSamples);
    QCOMPARE(view.GetSeries(0).back().frameTime, int64_t(9999));
    view.Clear();
    QVERIFY(view.GetSeries(2).empty());
    // The duration goes back to 0 with the samples, so the strip draws nothing again until
    // SetDuration is called.
    QCOMPARE(view.GetDuration(), 0);
}

void ViewsWidgetTest::sensorStripPaintsOnlyWithADuration()
{
    CWndSensor view;
    QVERIFY(Settle(view));
    for (int i = 0; i < 300; ++i)
        view.AddSample(i, 127 + (i % 20) - 10, 150, 100);
    const QRect plot = view.GetLayout().plotRect.ToQRect();
    // The samples came before the duration. Nothing is drawn yet, but the same samples appear once
    // a duration is set, without being fed again.
    QCOMPARE(CountNear(view.grab().toImage(), plot, kAxisColors[0], 30), 0);   // duration 0: stored, not drawn
    view.SetDuration(600000);
    const QImage image = view.grab().toImage();
    for (int axis = 0; axis < 3; ++axis)
        QVERIFY2(CountNear(image, plot, kAxisColors[axis], 30) > 100, qPrintable(QString::number(axis)));
    // Y at 150 lies above the middle line, Z at 100 below it.
    const int middle = CWndSensor::ValueToY(plot.top(), plot.top() + plot.height(), 127.5);
    // Larger values lie higher: 150 is 22.5 steps above the middle value and 100 is 27.5 below it.
    // Each half is searched only for the axis that belongs there.
    QVERIFY(CountNear(image, QRect(plot.left(), plot.top(), plot.width(), middle - plot.top()), kAxisColors[1], 30) >
            100);
    const int below = CountNear(image, QRect(plot.left(), middle, plot.width(), plot.bottom() - middle), kAxisColors[2], 30);
    QVERIFY2(below > 100, qPrintable(QString::number(below) + " " + QString::number(middle)));
}

void ViewsWidgetTest::inputRowsTakeEightBitsAndTrim()
{
    CWndIO view;
    QCOMPARE(view.GetRow(0).GetTitle(), QStringLiteral("I/O_1"));
    QCOMPARE(view.GetRow(15).GetTitle(), QStringLiteral("I/O_16"));
    const FileInfo info = Recording(10, 5000000);
    view.SetFileInfo(&info);
    // 0x05 has bits 0 and 2 set, so rows 0 and 2 get level 1. The other six rows of this byte get
    // a sample as well, with level 0, so each row has a full history.
    view.AddSample(65500000, 0x05, 0);
    for (int bit = 0; bit < 8; ++bit) {
        QCOMPARE(view.GetRow(bit).GetSamples().size(), size_t(1));
        QCOMPARE(view.GetRow(bit).GetSamples()[0].level, (bit == 0 || bit == 2) ? 1 : 0);
        QCOMPARE(view.GetRow(bit).GetSamples()[0].time, 36060u);
    }
    QVERIFY(view.GetRow(8).GetSamples().empty());
    view.AddSample(5000000 + 301000000, 0xFF, 0);
    view.AddSample(INT64_MIN, 0xFF, 0);   // dropped
    QCOMPARE(view.GetRow(7).GetSamples().size(), size_t(2));
    // Seconds from the recording's start again: the limit is 36300, so the sample at 36301 goes
    // and the one at 36060 stays.
    view.RemoveAllAfter(300);
    QCOMPARE(view.GetRow(7).GetSamples().size(), size_t(1));
    view.ClearAll();
    QVERIFY(view.GetRow(0).GetSamples().empty());
}

void ViewsWidgetTest::inputNamesSetRowsAndTheRowSlider()
{
    CWndIO view;
    QVERIFY(Settle(view));
    IoNames names = Names(16);
    view.SetIoNames(&names);
    QCOMPARE(view.GetRowCount(), 16u);
    QCOMPARE(view.GetRow(15).GetTitle(), QStringLiteral("Input P"));
    QCOMPARE(view.GetRowSlider()->GetRangeMax(), 24);
    // Four of the sixteen rows fit in the window, hence a quarter.
    QCOMPARE(view.GetRowSlider()->GetThumbRatio(), 0.25);
    QVERIFY(view.IsRowSliderShown());
    // Positions past 12 stop at first row 12, the furthest at which four rows still fill the
    // window (16 - 4). The message is only queued by PostMessage, so the events have to be
    // processed before the row is read.
    for (int position : {12, 20, 24}) {
        PostMessage(&view, WM_SLIDER_SET, CWndCurveBase::kRowSliderId, position);
        QCoreApplication::processEvents();
        QCOMPARE(view.GetFirstRow(), 12u);
    }
    view.SetFirstRow(3);
    QCOMPARE(view.GetFirstRow(), 3u);

    // More names than rows: the count stops at sixteen and nothing overruns.
    names = Names(16);
    names.count = 1000;
    memset(names.names[0], 'Z', sizeof(names.names[0]));   // no terminator in the field
    view.SetIoNames(&names);
    QCOMPARE(view.GetRowCount(), 16u);
    // The name field is 20 bytes and full, so the title must end at the field's size and not run
    // on into the next name.
    QCOMPARE(view.GetRow(0).GetTitle(), QString(20, 'Z'));

    CWndIO three;
    names = Names(3);
    three.SetIoNames(&names);
    QCOMPARE(three.GetRowCount(), 3u);
    QVERIFY(!three.IsRowSliderShown());
    // Rows beyond the count keep their default title.
    QCOMPARE(three.GetRow(3).GetTitle(), QStringLiteral("I/O_4"));
    // With three rows and room for four there is nothing to scroll, so the first row stays 0.
    three.SetFirstRow(1);
    QCOMPARE(three.GetFirstRow(), 0u);
    // Each row takes a quarter of the height even when fewer than four exist: 200 / 4 = 50, giving
    // 40 to 90, 90 to 140 and 140 to 190, with the last quarter empty.
    const std::vector<ViewRect> rects = three.VisibleRowRects(MakeViewRect(50, 40, 550, 240));
    QCOMPARE(rects.size(), size_t(3));
    QCOMPARE(rects[0], MakeViewRect(50, 40, 550, 90));
    QCOMPARE(rects[2], MakeViewRect(50, 140, 550, 190));   // the top three quarters
    // A count of 0 is ignored and leaves the three rows in place.
    names.count = 0;
    three.SetIoNames(&names);
    QCOMPARE(three.GetRowCount(), 3u);

    // A folder with fewer inputs after scrolling a larger one shows its rows
    // from the top, and the slider starts at the top again.
    names = Names(16);
    view.SetIoNames(&names);
    PostMessage(&view, WM_SLIDER_SET, CWndCurveBase::kRowSliderId, 12);
    QCoreApplication::processEvents();
    QCOMPARE(view.GetFirstRow(), 12u);
    names = Names(3);
    view.SetIoNames(&names);
    QCOMPARE(view.GetFirstRow(), 0u);
    QCOMPARE(view.GetRowSlider()->GetPos(), 0);
    QCOMPARE(view.VisibleRowRects(MakeViewRect(50, 40, 550, 240)).size(), size_t(3));
    // Going back to sixteen rows does not bring back the old scroll position.
    names = Names(16);
    view.SetIoNames(&names);
    QCOMPARE(view.GetFirstRow(), 0u);
}

void ViewsWidgetTest::inputRowsPaintTheirPulses()
{
    CWndIO view;
    QVERIFY(Settle(view));
    const FileInfo info = Recording(0, 0);
    view.SetFileInfo(&info);
    view.ResetRange();
    const QRect plot = view.GetLayout().plotRect.ToQRect();
    QCOMPARE(CountNear(view.grab().toImage(), plot, kPulseColor), 0);
    // One sample each half hour, carrying its own number from 0 to 47. Bit 0 changes with each
    // sample, bit 1 after two, bit 2 after four and bit 3 after eight, so each of the four visible
    // rows has pulses to paint.
    for (int s = 0; s < 86400; s += 1800)
        view.AddSample(int64_t(s) * 1000000, static_cast<uint8_t>(s / 1800), 0);
    const QImage image = view.grab().toImage();
    const std::vector<ViewRect> rows = view.VisibleRowRects(view.GetLayout().plotRect);
    QCOMPARE(rows.size(), size_t(4));
    for (const ViewRect& row : rows)
        QVERIFY(CountNear(image, row.ToQRect(), kPulseColor) > 200);
}

void ViewsWidgetTest::timeSliderEndsTheWindowAtMidnight()
{
    CWndSpeedCurve view;
    QVERIFY(Settle(view));
    view.ZoomIn();
    view.ZoomIn();   // "6H"
    // The slider's position is the end of the window. 85600 is only 800 seconds short of midnight
    // and is taken as 86400, which puts the start of the six-hour window at 64800; the 30000 sent
    // further down is used as it is.
    PostMessage(&view, WM_SLIDER_DRAG, CWndCurveBase::kTimeSliderId, 85600);
    QCoreApplication::processEvents();
    QCOMPARE(view.GetTimeScale().GetEnd(), 86400.0);
    QCOMPARE(view.GetTimeScale().GetStart(), 86400.0 - 21600);
    QCOMPARE(view.GetCurve().GetXMin(), 86400.0 - 21600);   // the speed curve follows the range
    PostMessage(&view, WM_SLIDER_SET, CWndCurveBase::kTimeSliderId, 30000);
    QCoreApplication::processEvents();
    QCOMPARE(view.GetTimeScale().GetEnd(), 30000.0);
    // Six hours of twenty-four: 21600 / 86400.
    QCOMPARE(view.GetTimeSlider()->GetThumbRatio(), 0.25);
}

void ViewsWidgetTest::wheelZoomsAboutThePointerAndShowsTheLevel()
{
    CWndSpeedCurve view;
    QVERIFY(Settle(view));
    // The pointer over 10:00 of the day, in the plot: that time stays under it.
    const CDrawTimeScale& scale = view.GetTimeScale();
    const ViewRect ruler = scale.GetArea();
    const QPointF at(ruler.left + ruler.Width() * 36000.0 / 86400, view.GetLayout().plotRect.top + 10);
    const double secondsPerPixel = 86400.0 / ruler.Width();
    // The pointer's x is cut to a whole pixel, so the time under it may be off by up to one
    // pixel's worth of seconds.
    QVERIFY(std::abs(scale.XToTime(int(at.x())) - 36000) <= secondsPerPixel);
    Wheel(&view, 120, at);
    QCOMPARE(scale.GetLevelName(), QStringLiteral("12H"));
    QVERIFY2(std::abs(scale.XToTime(int(at.x())) - 36000) <= secondsPerPixel,
             qPrintable(QString::number(scale.XToTime(int(at.x())))));
    QVERIFY(scale.GetStart() > 0 && scale.GetEnd() < 86400);
    QCOMPARE(view.GetCurve().GetXMin(), scale.GetStart());      // the curve follows the window
    QVERIFY(view.IsZoomTipShown());
    const QImage image = view.grab().toImage();
    const QRect tip = view.GetLayout().tipRect.ToQRect();
    QVERIFY(CountNear(image, tip, QColor(0xFA, 0xFA, 0xFA), 3) > 100);
    // The tip goes away by itself after a while. The check is repeated until then, with a generous
    // limit for slow machines.
    QTRY_VERIFY_WITH_TIMEOUT(!view.IsZoomTipShown(), 30000);
    Wheel(&view, -120);
    QCOMPARE(view.GetTimeScale().GetLevelName(), QStringLiteral("24H"));
}

void ViewsWidgetTest::clicksMoveTheCursorOnlyInside()
{
    CWndSpeedCurve view;
    QVERIFY(Settle(view));
    // A reference to the view's own layout, so later reads give its current rectangles.
    const CurveLayout& l = view.GetLayout();
    const QPoint inside((l.plotRect.left + l.plotRect.right) / 2, l.plotRect.top + 20);
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, inside);
    QCOMPARE(view.GetCursorX(), inside.x());
    const int second = view.GetTimeScale().GetCursor();
    // The middle of the plot is midday while the whole day is shown. The allowance covers
    // whole-pixel steps, each worth over a hundred seconds at this width.
    QVERIFY2(std::abs(second - 43200) < 200, qPrintable(QString::number(second)));
    QVERIFY(view.GetShownCursorText().endsWith(CDrawTimeScale::FormatTime(second)));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(10, inside.y()));   // left margin
    QCOMPARE(view.GetCursorX(), inside.x());
    // The ruler takes clicks as well as the plot; the left margin does not.
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(inside.x() / 2, l.scaleRect.top + 2));   // ruler
    QCOMPARE(view.GetCursorX(), inside.x() / 2);
}

void ViewsWidgetTest::cursorTextStaysInsideTheWindow()
{
    CWndIO view;
    QVERIFY(Settle(view));
    const CurveLayout& l = view.GetLayout();
    // Placed when the cursor moves, before any paint: the place repainted is
    // the place the whole text is drawn in (a date cut to "2023-02-2" otherwise).
    auto holdsTheText = [&] {
        // The width is measured in the font size and weight assumed for the text, so this has to
        // change along with the font the view draws it in.
        const int textWidth = QFontMetrics(CreateUIFont(12, 400)).horizontalAdvance(view.GetShownCursorText());
        return !view.GetShownCursorText().isEmpty() && l.cursorTextRect.Width() >= textWidth &&
               l.cursorTextRect.left >= 1 && l.cursorTextRect.right <= view.width() - 1;
    };
    // Close to the right end the text box cannot be centred on the cursor. It is pushed back until
    // it ends one pixel inside the window, keeping its full width of 160.
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(l.innerRect.right - 2, l.plotRect.top + 10));
    QCOMPARE(l.cursorTextRect.right, view.width() - 1);
    QCOMPARE(l.cursorTextRect.Width(), 160);
    QVERIFY(holdsTheText());
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(l.innerRect.left + 1, l.plotRect.top + 10));
    QCOMPARE(l.cursorTextRect.left, 1);
    QVERIFY(holdsTheText());
    // Painting must not move the box that was placed by the click.
    view.grab();
    QCOMPARE(l.cursorTextRect.left, 1);
}

void ViewsWidgetTest::skinnedSliderWithoutImagesDrawsNothing()
{
    QWidget parent;
    // A loud colour that the slider pictures do not contain, so each pixel the slider leaves
    // unpainted can be counted.
    parent.setStyleSheet(QStringLiteral("background: rgb(255, 0, 255)"));
    parent.resize(200, 12);
    auto* slider = new CWndSliderEx(&parent, 9);
    slider->setGeometry(0, 0, 200, 12);
    slider->SetBackgroundImages(QString(), QStringLiteral("/missing.jpg"), QString());
    QVERIFY(!slider->HasBackgroundImages());
    const QImage bare = parent.grab().toImage();
    QCOMPARE(CountNear(bare, bare.rect(), QColor(255, 0, 255), 3), 200 * 12);
    const QString s = QString::fromLatin1(TRAMVUE_BIN_DIR "/Theme/slider/");
    // With pictures that load, the three parts cover the whole strip and none of the parent's
    // colour shows through. They are read from the Theme folder beside the binaries, which has to
    // be there for this test.
    slider->SetBackgroundImages(s + "slider_bk_left.jpg", s + "slider_bk_mid.jpg", s + "slider_bk_right.jpg");
    QVERIFY(slider->HasBackgroundImages());
    const QImage skinned = parent.grab().toImage();
    QCOMPARE(CountNear(skinned, skinned.rect(), QColor(255, 0, 255), 3), 0);
}

void ViewsWidgetTest::screenshotOfTheThreeViews()
{
    QWidget panel;
    panel.resize(760, 690);
    panel.setStyleSheet(QStringLiteral("background: rgb(230, 230, 230)"));
    auto* speed = new CWndSpeedCurve(&panel);
    auto* sensor = new CWndSensor(&panel);
    auto* io = new CWndIO(&panel);
    speed->setGeometry(8, 8, 744, 220);
    sensor->setGeometry(8, 236, 744, 220);
    io->setGeometry(8, 464, 744, 220);
    const FileInfo info = Recording(9, 0, 3 * 3600 * 1000);
    speed->SetFileInfo(&info);
    speed->UpdateTimeAxis();
    sensor->SetDuration(info.durationMs);
    io->SetFileInfo(&info);
    io->ResetRange();
    IoNames names = Names(6);
    // The text has to fit the 20-byte field with its terminator, as strcpy does not check. The
    // last two rows keep "Input E" and "Input F".
    strcpy(names.names[0], "ACC");
    strcpy(names.names[1], "Left turn");
    strcpy(names.names[2], "Right turn");
    strcpy(names.names[3], "Brake");
    io->SetIoNames(&names);
    for (int s = 0; s < 3 * 3600; s += 20) {
        const int64_t t = int64_t(s) * 1000000;
        const double phase = s / 900.0;
        // The sum runs between 5 and 105, so it never turns negative before the cast to unsigned.
        speed->AddSample(t, static_cast<uint32_t>(55 + 35 * std::sin(phase) + 15 * std::sin(phase * 3.7)));
        // Bit 0 is constantly on, bit 1 changes every 10 minutes, bit 2 every 25, and bit 3 is on
        // for 7 minutes of every 21. At s = 600 that gives 1 | 2 = 3.
        io->AddSample(t, static_cast<uint8_t>(1 | ((s / 600) % 2 << 1) | ((s / 1500) % 2 << 2) | ((s / 420) % 3 == 0) << 3), 0);
    }
    for (int i = 0; i < 200; ++i)
        sensor->AddSample(i, static_cast<int>(127 + 18 * std::sin(i / 6.0)), static_cast<int>(140 + 8 * std::cos(i / 9.0)),
                          static_cast<int>(112 + 12 * std::sin(i / 4.0)));
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.grab();   // the rulers take their geometry from a first paint
    speed->SetCursorTime(10 * 3600 + 25 * 60);
    speed->ZoomIn();
    speed->ZoomIn();
    speed->ZoomIn();
    speed->UpdateCursorText();
    // The zoom tip would cover the speed curve in the picture, so the screenshot waits until it is
    // gone.
    QTRY_VERIFY_WITH_TIMEOUT(!speed->IsZoomTipShown(), 30000);
    const QString path = scratch_ + "telemetry-views.png";
    QVERIFY(panel.grab().save(path));
    qInfo("screenshot: %s", qPrintable(path));
}

// Supplies main() with a QApplication. The moc output is included below because the Q_OBJECT class
// is declared in this source file and not in a header.
QTEST_MAIN(ViewsWidgetTest)
#include "ViewsWidgetTest.moc"
