/*
 * Shows the last values it was given as one line of text: three axes, two speed columns and a
 * counter with an image. The setters store values, and most also ask for a repaint; SetX, SetY and
 * SetZ do not, so Refresh has to follow them. LayoutTexts turns the state into positioned,
 * coloured texts without painting, and Draw paints that list and adds the image.
 */
#include "WndStatus.h"
#include <QFontMetrics>
#include <QPainter>
#include <cmath>
#include <cstdlib>
#include "GPSTool.h"
#include "RecordTypes.h"
#include "UITool.h"

namespace {

// 0..255 becomes -5000..5000.
constexpr double kAxisScale = 39.21568627450981;

// "%d.%d" of the tenths, with the sign once in front.
QString TenthsText(int tenths)
{
    // The sign is written apart because -5 has the whole part 0, which would lose it: -5 gives
    // -0.5.
    const int whole = std::abs(tenths / 10), fraction = std::abs(tenths % 10);
    return QStringLiteral("%1%2.%3").arg(tenths < 0 ? "-" : "").arg(whole).arg(fraction);
}

}  // namespace

CWndStatus::CWndStatus(QWidget* parent) : QWidget(parent), font_(CreateUIFont(14, 400)) {}

void CWndStatus::SetScaled(bool scaled)
{
    scaled_ = scaled;
    update();
}

void CWndStatus::SetSpeed(int tenths, bool mph)
{
    speed_ = tenths;
    mph_ = mph;
    update();
}

void CWndStatus::SetSensor(int, int, const SensorRecord* record)
{
    if (!record)
        return;
    const SensorRecord sensor = *record;       // packed fields: copied before use
    x_ = int(CGPSTool::ScaleAcceleration(sensor.x, sensor.scale));
    y_ = int(CGPSTool::ScaleAcceleration(sensor.y, sensor.scale));
    z_ = int(CGPSTool::ScaleAcceleration(sensor.z, sensor.scale));
    update();
}

// The speed unit, the counter and the image are kept. With scaling off, the axes show their labels
// alone.
void CWndStatus::Clear()
{
    x_ = y_ = z_ = 0;
    speed_ = 0;
    scaled_ = false;
    update();
}

bool CWndStatus::LoadImage(const QString& path)
{
    return image_.Load(path);
}

// Six columns between margins of 20. At width 640 the step is 100: axes at 20, 120 and 220, speeds
// at 360 and 460, counter at 560.
std::vector<StripText> CWndStatus::LayoutTexts(const QRect& client) const
{
    std::vector<StripText> texts;
    const int l = client.left();
    const int w = client.width() - 40;
    if (w <= 0)
        return texts;
    const int step = w / 6;
    const int x0 = l + 20;
    const QFontMetrics metrics(font_);

    const struct { const char* label; int value; COLORREF color; } axes[] = {
        {"X: ", x_, kXColor}, {"Y: ", y_, kYColor}, {"Z: ", z_, kZColor}};
    for (int i = 0; i < 3; ++i) {
        QString text = QString::fromLatin1(axes[i].label);
        // The fraction is cut before the shift: 128 gives 5019.6, then 5019, then 19.
        if (scaled_)
            text = QStringLiteral("%1 %2").arg(text).arg(int(std::trunc(axes[i].value * kAxisScale)) - 5000);
        texts.push_back({text, x0 + i * step, 2, axes[i].color});
    }
    const auto speedAt = [&](int x, int value, const char* unit) {
        const QString number = TenthsText(value);
        // Right-aligned, so that the number ends at x + 20 however many digits it has.
        texts.push_back({number, x + 20 - metrics.horizontalAdvance(number), 2, kSpeedColor});
        texts.push_back({QString::fromLatin1(unit), x + 40, 2, kUnitColor});
    };
    // The speed is not converted: it stands under its own unit, and the other column shows 0.0.
    speedAt(x0 + 3 * step + 40, mph_ ? 0 : speed_, "km/h");
    speedAt(x0 + 4 * step + 40, mph_ ? speed_ : 0, "mp/h");
    const int counterX = x0 + 5 * step + 40;
    const QString counter = QString::number(counter_);
    texts.push_back({counter, counterX + 60 - metrics.horizontalAdvance(counter), 2, kCounterColor});
    return texts;
}

void CWndStatus::Draw(QPainter* dc, const QRect& client)
{
    FillSolidRect(dc, client, kBackColor);
    const std::vector<StripText> texts = LayoutTexts(client);
    if (texts.empty())
        return;
    dc->save();
    dc->setFont(font_);
    dc->setBackgroundMode(Qt::TransparentMode);
    const QFontMetrics metrics(font_);
    for (const StripText& text : texts) {
        dc->setPen(ToQColor(text.color));
        // drawText takes the baseline, so the ascent is added to the top.
        dc->drawText(text.x, text.y + metrics.ascent(), text.text);
    }
    // The same column sums as in LayoutTexts; change both together, or the image and counter drift
    // apart.
    const int step = (client.width() - 40) / 6;
    const int counterX = client.left() + 20 + 5 * step + 40;
    image_.DrawToRect(dc, QRect(counterX, 2, 30, 16));
    dc->restore();
}

void CWndStatus::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    Draw(&dc, rect());
}
