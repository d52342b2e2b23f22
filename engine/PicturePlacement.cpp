#include "PicturePlacement.h"
#include "PictureTimes.h"

namespace {

// How far the distance over two intervals (doubled) is from twice the
// interval beside it (single): how unevenly three pictures lie.
unsigned __int128 Unevenness(uint64_t single, uint64_t doubled)
{
    const unsigned __int128 twice = static_cast<unsigned __int128>(single) * 2;
    return twice > doubled ? twice - doubled : doubled - twice;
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

}  // namespace

int64_t CPicturePlacement::Place(int64_t own, const int64_t* behind, int count) const
{
    if (known_ > 0 && count > 0)
        return Between(before_[0], own, behind, count);
    return own;
}

void CPicturePlacement::Take(int64_t placed)
{
    before_[1] = before_[0];
    before_[0] = placed;
    if (known_ < 2)
        ++known_;
}
