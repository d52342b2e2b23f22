#include "PicturePlacement.h"
#include <algorithm>
#include "PictureTimes.h"

namespace {

// How far the distance over two intervals (doubled) is from twice the
// interval beside it (single): how unevenly three pictures lie.
unsigned __int128 Unevenness(uint64_t single, uint64_t doubled)
{
    const unsigned __int128 twice = static_cast<unsigned __int128>(single) * 2;
    return twice > doubled ? twice - doubled : doubled - twice;
}

// from + steps * (to - from), for two pictures that adjoin (a gap of at most
// kMaxPictureGapUs, so the product cannot overflow), held to the range of the type.
int64_t Extrapolated(int64_t from, int64_t to, int64_t steps)
{
    return AddTimes(from, int64_t(TimeDistance(from, to)) * steps);
}

// Two pictures in order, apart, and close enough to run on at their spacing.
bool RunOn(int64_t earlier, int64_t later)
{
    return earlier < later && TimesAdjoin(earlier, later);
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

// The first picture after a new position, with no picture before it: a
// picture in front of the ones behind it lies an interval of theirs before
// the next. A time two intervals before that, or after the pictures behind
// it, is out of line. On or past the next one's time, either it or the next
// one is out of line (the next moved back onto it or past it): the one whose
// time leaves the pictures behind more evenly spaced keeps it.
int64_t First(int64_t own, const int64_t* behind, int count)
{
    if (count < 2 || !RunOn(behind[0], behind[1]))
        return own;
    const int64_t twoBefore = Extrapolated(behind[0], behind[1], -2);
    const int64_t inFront = HalfwayBetween(twoBefore, behind[0]);
    if (own > behind[1] || own <= twoBefore)
        return inFront;
    if (own < behind[0] || count < 3 || !RunOn(behind[1], behind[2]))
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
    // At the end of the recording the pictures missing behind it would
    // follow at the interval of the two before it.
    if (recordingEnds && count < kPicturesBehindWeighed && known_ >= 2 && RunOn(before_[1], before_[0])) {
        for (int i = count; i < kPicturesBehindWeighed; ++i)
            next[i] = Extrapolated(before_[1], before_[0], i + 3);
        count = kPicturesBehindWeighed;
    }
    return count > 0 ? Between(before_[0], own, next, count) : own;
}

void CPicturePlacement::Take(int64_t placed)
{
    before_[1] = before_[0];
    before_[0] = placed;
    if (known_ < 2)
        ++known_;
}
