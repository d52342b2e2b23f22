#include "FramePacer.h"
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

constexpr int64_t kSecond = 1000000;

// a / b rounded down, for b > 0 and a of either sign.
int64_t FloorDiv(int64_t a, int64_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// How far a rate may lie from the one the pictures show and still be theirs:
// a 12 named for pictures at 12.5 a second is not (4 %), 30 for 29.97 is.
constexpr double kRateTolerance = 0.03;
// Times closer than this rate allows are no recorder's pictures.
constexpr double kMostPerSecond = 1000.0;

bool Near(double rate, double measured)
{
    return std::fabs(rate - measured) <= kRateTolerance * measured;
}

FrameRate Reduced(int frames, int seconds)
{
    const int common = std::gcd(frames, seconds);
    return {frames / common, seconds / common};
}

}  // namespace

FrameRate BorneOutFrameRate(int namedRate, const int64_t* times, size_t count)
{
    const FrameRate named{namedRate > 0 ? namedRate : 25, 1};
    std::vector<int64_t> steps;
    size_t same = 0;
    for (size_t i = 1; i < count; ++i) {
        same += times[i] == times[i - 1];
        if (times[i] > times[i - 1] && times[i] - times[i - 1] <= CFramePacer::kMaxFilledGapUs)
            steps.push_back(times[i] - times[i - 1]);
    }
    // Pictures that share their times (a clock that counts whole seconds)
    // tell no interval.
    if (steps.empty() || same > steps.size() / 4)
        return named;
    // The usual interval: the mean of the steps near the median, so that the
    // gaps of missing pictures and a damaged time weigh nothing.
    std::vector<int64_t> sorted = steps;
    std::nth_element(sorted.begin(), sorted.begin() + ptrdiff_t(sorted.size() / 2), sorted.end());
    const int64_t median = sorted[sorted.size() / 2];
    double sum = 0;
    int usual = 0;
    for (const int64_t step : steps)
        if (2 * step >= median && 2 * step <= 3 * median) {
            sum += double(step);
            ++usual;
        }
    const double measured = double(kSecond) * usual / sum;
    if (Near(named.PerSecond(), measured) || measured > kMostPerSecond)
        return named;
    if (measured >= 2.0)
        return Reduced(int(std::lround(2 * measured)), 2);
    const long intervalMs = std::max(1L, std::lround(sum / usual / 1000.0));
    return Reduced(1000, int(std::min(intervalMs, long(CFramePacer::kMaxFilledGapUs / 1000))));
}

void CFramePacer::SetFrameRate(FrameRate rate)
{
    rate_ = rate.frames > 0 && rate.seconds > 0 ? rate : FrameRate{};
    started_ = false;
    held_ = false;
    slot_ = 0;
}

void CFramePacer::Begin(int64_t time)
{
    started_ = true;
    originTime_ = time;
    originSlot_ = 0;
    lastTime_ = time;
    slot_ = 0;
    stepCount_ = 0;
}

int CFramePacer::SlotsOfLast() const
{
    int64_t step = stepCount_ > 0 ? steps_[0] : 0;
    for (int i = 1; i < stepCount_; ++i)
        step = std::min(step, steps_[i]);
    const int64_t slotSpan = int64_t(rate_.seconds) * kSecond;
    const int64_t slots = FloorDiv(2 * step * rate_.frames + slotSpan - 1, 2 * slotSpan);
    return int(std::max<int64_t>(1, slots));
}

int64_t CFramePacer::SlotOf(int64_t time)
{
    // The gap is weighed before it is scaled: an absurd time must not
    // overflow the product.
    const int64_t slotSpan = int64_t(rate_.seconds) * kSecond;     // a slot, in microseconds times frames
    const bool ahead = time >= lastTime_;
    const uint64_t gap = ahead ? uint64_t(time) - uint64_t(lastTime_) : uint64_t(lastTime_) - uint64_t(time);
    lastTime_ = time;
    if ((ahead && gap > uint64_t(kMaxFilledGapUs)) ||
        (!ahead && (gap > uint64_t(kMaxFilledGapUs) || int64_t(gap) * rate_.frames > slotSpan))) {
        originTime_ = time;
        originSlot_ = slot_ + 1;
        stepCount_ = 0;
        return originSlot_;
    }
    if (ahead && gap > 0 && int64_t(gap) * rate_.frames <= 3 * slotSpan) {
        steps_[2] = steps_[1];
        steps_[1] = steps_[0];
        steps_[0] = int64_t(gap);
        stepCount_ = std::min(stepCount_ + 1, 3);
    }
    // The nearest slot; a picture halfway between two takes the earlier.
    // Gaps are bounded and breaks move the origin, so the product stays far
    // from overflowing over any recording's length.
    const int64_t scaled = (time - originTime_) * rate_.frames;
    return originSlot_ - FloorDiv(slotSpan - 2 * scaled, 2 * slotSpan);
}

int CFramePacer::Next(int64_t time)
{
    if (!started_) {
        Begin(time);
        held_ = true;
        return 0;
    }
    const int64_t slot = SlotOf(time);
    if (!held_) {
        held_ = true;
        slot_ = slot > slot_ ? slot : slot_ + 1;
        return 0;
    }
    if (slot <= slot_)
        return 0;
    const int64_t filled = slot - slot_;
    slot_ = slot;
    return int(filled);
}

int CFramePacer::Finish()
{
    if (!held_)
        return 0;
    held_ = false;
    return SlotsOfLast();
}

int CFramePacer::EmptyBefore(int64_t time)
{
    if (!started_) {
        Begin(time);
        return 0;
    }
    int64_t slot = SlotOf(time);
    if (slot <= slot_)
        slot = slot_ + 1;
    const int64_t empty = slot - slot_ - 1;
    slot_ = slot;
    return int(empty);
}
