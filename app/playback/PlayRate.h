// The play rates the user steps through, and how fast the engine really
// plays each one. The control bar's label and the engine's clock read the
// same table, so the text never claims a speed the clock does not run.
#pragma once
#include <QString>

constexpr int kMinPlayRate = -4;
constexpr int kMaxPlayRate = 4;

// Speed of a rate as a fraction of real time: the engine's clock runs
// 2 x rate times as fast above 0 and 1 / -rate as fast below it.
struct PlaySpeed {
    int numerator;
    int denominator;
};

constexpr PlaySpeed PlayRateSpeed(int rate)
{
    if (rate > 0)
        return {2 * rate, 1};
    if (rate < 0)
        return {1, -rate};
    return {1, 1};
}

// "1X" for real time, "2X" .. "8X" for the fast rates, "1/2X" .. "1/4X" for
// the slow ones (rate -1 plays in real time without sound: "1X").
inline QString PlayRateText(int rate)
{
    const PlaySpeed speed = PlayRateSpeed(rate);
    if (speed.denominator == 1)
        return QStringLiteral("%1X").arg(speed.numerator);
    return QStringLiteral("1/%1X").arg(speed.denominator);
}

// The volume the bar shows before the user touches it; the player applies it
// to every group it opens, so what the bar shows is what plays.
constexpr int kStartVolume = 50;
