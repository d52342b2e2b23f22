#include "PicturePlacement.h"
#include <algorithm>

namespace {

// How far the distance over two intervals (doubled) is from twice the
// interval beside it (single): how unevenly three pictures lie.
unsigned __int128 Unevenness(uint64_t single, uint64_t doubled)
{
    const unsigned __int128 twice = static_cast<unsigned __int128>(single) * 2;
    return twice > doubled ? twice - doubled : doubled - twice;
}

// Two pictures in order, apart, and close enough to run on at their spacing.
bool RunOn(int64_t earlier, int64_t later)
{
    return earlier < later && TimesAdjoin(earlier, later);
}

// The spacing of a run of pictures: its interval, the middle one of the
// steps between them that run on (a gap, the jitter of one picture or a
// damaged time among them does not set it; 0 when no two run on), and its
// jitter, how far a step lies at most from a whole number of intervals.
struct RunSpacing {
    uint64_t interval = 0;
    uint64_t jitter = 0;

    // A distance of one interval, give or take twice the run's jitter (the
    // few steps weighed show less than the clock may give the next), at
    // least half an interval and less than a whole one: a picture moved by
    // an interval is never in line.
    bool OneInterval(uint64_t distance) const
    {
        const uint64_t room = std::min(std::max(2 * jitter, interval / 2), interval - 1);
        return interval > 0 && TimeDistance(int64_t(distance), int64_t(interval)) <= room;
    }
};

// times: nearest first, going away from the picture weighed (backwards for
// the pictures before it).
RunSpacing SpacingOf(const int64_t* times, int count, bool backwards)
{
    uint64_t steps[kPicturesBehindWeighed];
    int n = 0;
    for (int i = 1; i < count && n < kPicturesBehindWeighed; ++i) {
        const int64_t earlier = backwards ? times[i] : times[i - 1];
        const int64_t later = backwards ? times[i - 1] : times[i];
        if (RunOn(earlier, later))
            steps[n++] = TimeDistance(earlier, later);
    }
    RunSpacing run;
    if (n == 0)
        return run;
    uint64_t sorted[kPicturesBehindWeighed];
    std::copy(steps, steps + n, sorted);
    std::nth_element(sorted, sorted + n / 2, sorted + n);
    run.interval = sorted[n / 2];
    for (int i = 0; i < n; ++i) {
        const uint64_t whole = std::max<uint64_t>(1, (steps[i] + run.interval / 2) / run.interval);
        run.jitter = std::max(run.jitter, TimeDistance(int64_t(steps[i]), int64_t(whole * run.interval)));
    }
    return run;
}

// The place of a picture a number of intervals (of at most kMaxPictureGapUs) from a time.
int64_t IntervalsFrom(int64_t time, uint64_t interval, int64_t intervals)
{
    return AddTimes(time, int64_t(interval) * intervals);
}

// The rule between a picture before it and one or two behind it (next[0], next[1]).
int64_t Between(int64_t before, int64_t own, const int64_t* next, int count)
{
    // Neighbours out of order (a clock set back between them): nothing to go by.
    if (next[0] < before)
        return own;
    if (before < own && own < next[0])
        return own;
    // On a neighbour's time with nothing behind to weigh it by: in line.
    if (count < 2 && (own == before || own == next[0]))
        return own;
    // The picture behind it may be the one out of line instead, moved back
    // past this one or onto its time; or this one lies on the time of the
    // one before it: of this one and the next, the one whose time leaves the
    // pictures more evenly spaced keeps it.
    if (count >= 2 && before <= own && own <= next[1] &&
        Unevenness(TimeDistance(own, before), TimeDistance(next[1], own)) <
            Unevenness(TimeDistance(next[1], next[0]), TimeDistance(next[0], before)))
        return own;
    return HalfwayBetween(before, next[0]);
}

// The first picture after a new position, with no picture before it known:
// the pictures behind it alone weigh it. In front of them it keeps its time
// where they bear it out (at their intervals, room for pictures the recorder
// dropped and its clock's jitter: the readers' own rule), else it takes its
// place an interval of theirs in front of them. On or past the next one's
// time, either it or the next one is out of line (the next moved back onto
// it or past it): the one whose time leaves the pictures behind more evenly
// spaced keeps it.
int64_t First(int64_t own, const int64_t* behind, int count)
{
    if (count < 1)
        return own;
    const uint64_t interval = SpacingOf(behind, count, false).interval;
    const int64_t inFront = IntervalsFrom(behind[0], interval, -1);
    if (own < behind[0])
        return PicturesBearOut(own, behind, size_t(count)) || interval == 0 ? own : inFront;
    if (count < 2 || !RunOn(behind[0], behind[1]))
        return own;
    if (own > behind[1])
        return inFront;
    if (count < 3 || !RunOn(behind[1], behind[2]))
        return own;
    const uint64_t single = TimeDistance(behind[1], behind[2]);
    return Unevenness(single, TimeDistance(own, behind[1])) < Unevenness(single, TimeDistance(behind[0], behind[2]))
               ? own
               : inFront;
}

}  // namespace

int64_t CPicturePlacement::Place(int64_t own, const int64_t* behind, int count, bool recordingEnds) const
{
    count = std::clamp(count, 0, kPicturesBehindWeighed);
    if (known_ == 0)
        return First(own, behind, count);
    int64_t next[kPicturesBehindWeighed] = {};
    std::copy(behind, behind + count, next);
    // At the end of the recording: the last picture in its place an interval
    // behind the one before it (within the jitter of those before it) keeps
    // its time; otherwise the pictures missing behind it are weighed as
    // following at the interval of those before it.
    const RunSpacing run =
        recordingEnds && count < kPicturesBehindWeighed ? SpacingOf(before_, known_, true) : RunSpacing{};
    if (run.interval > 0) {
        if (count == 0 && own > before_[0] && run.OneInterval(TimeDistance(own, before_[0])))
            return own;
        for (int i = count; i < kPicturesBehindWeighed; ++i)
            next[i] = IntervalsFrom(before_[0], run.interval, i + 2);
        count = kPicturesBehindWeighed;
    }
    return count > 0 ? Between(before_[0], own, next, count) : own;
}

bool CPicturePlacement::FirstInLine(int64_t own, const int64_t* behind, int count) const
{
    if (count < kPicturesBehindWeighed)
        return false;
    const RunSpacing run = SpacingOf(behind, count, false);
    return own < behind[0] && run.OneInterval(TimeDistance(own, behind[0]));
}

void CPicturePlacement::Take(int64_t placed)
{
    std::copy_backward(before_, before_ + kPicturesBehindWeighed - 1, before_ + kPicturesBehindWeighed);
    before_[0] = placed;
    if (known_ < kPicturesBehindWeighed)
        ++known_;
}
