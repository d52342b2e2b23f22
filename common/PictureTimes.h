// The times of a recording's pictures on a damaged card: how far apart two
// pictures of one recording may lie, which frames lie so far outside the
// recording that they are damage, and when the pictures contradict a length
// that one header word gives. The readers and the outside readers' stand-ins
// weigh their files' times alike.
#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

// The distance of two frame times from a file, without any signed overflow.
inline uint64_t TimeDistance(int64_t a, int64_t b)
{
    return a > b ? uint64_t(a) - uint64_t(b) : uint64_t(b) - uint64_t(a);
}

// a + b held to the range of the type: a frame time from a file may lie
// anywhere in it, and a clock or an end reckoned from one must not wrap.
inline int64_t AddTimes(int64_t a, int64_t b)
{
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return sum;
}

// The time halfway from earlier to later (earlier <= later), without overflow.
inline int64_t HalfwayBetween(int64_t earlier, int64_t later)
{
    return int64_t(uint64_t(earlier) + TimeDistance(earlier, later) / 2);
}

// No recorder leaves this long between two pictures (or two key frames) of
// one recording: a time further from its neighbour is a damaged one.
constexpr uint64_t kMaxPictureGapUs = 10ULL * 60 * 1000000;

// Whether the time of a picture fits the picture before it (earlier) in a
// recording: not before it, and not further than kMaxPictureGapUs after it.
inline bool TimesAdjoin(int64_t earlier, int64_t later)
{
    return later >= earlier && TimeDistance(earlier, later) <= kMaxPictureGapUs;
}

// Whether a recording's first picture time is borne out by the pictures
// behind it that its reader found (the next key frames, a picture in front
// of one): it adjoins at least one of them. A damaged time on one of those
// decides nothing; a damaged first time adjoins none. With nothing behind
// it, nothing contradicts it.
inline bool FirstTimeBorneOut(int64_t first, const int64_t* behind, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (TimesAdjoin(first, behind[i]))
            return true;
    return count == 0;
}

// How many of a recording's leading key frames a reader tries for its start
// before it keeps the first (a card damaged that much has no better start).
constexpr int kStartCandidates = 4;

// Whether a frame time lies in the recording whose pictures run from first
// to last (as its reader found them at open), give or take kMaxPictureGapUs.
// A frame far outside is damage: the engine would wait on it for hours.
inline bool TimeInRecording(int64_t time, int64_t first, int64_t last)
{
    return !(time < first && TimeDistance(time, first) > kMaxPictureGapUs) &&
           !(time > last && TimeDistance(time, last) > kMaxPictureGapUs);
}

// Whether a recording's pictures, timed first to last, contradict the length
// (in microseconds from first) that one header word gives: they span a second
// or more (fewer show nothing of the recording's extent) and end more than
// two seconds (a header's rounding) before it. The length is then theirs: a
// damaged word, or a file cut short.
inline bool PicturesContradictLength(int64_t first, int64_t last, uint64_t lengthUs)
{
    constexpr uint64_t kMinSpanUs = 1000000;
    constexpr uint64_t kToleranceUs = 2000000;
    if (last < first)
        return false;
    const uint64_t span = TimeDistance(first, last);
    return span >= kMinSpanUs && lengthUs > span + kToleranceUs;
}

// The first and last of a recording's picture times (in file order) that their
// neighbours bear out: the first whose next picture adjoins it, the last that
// adjoins the one before it (a damaged time at either end is passed over).
// maxGap in the times' own unit. times must not be empty.
template <typename Time>
void CredibleEnds(const std::vector<Time>& times, Time maxGap, size_t* first, size_t* last)
{
    auto adjoin = [maxGap](Time earlier, Time later) { return later >= earlier && later - earlier <= maxGap; };
    size_t f = 0, l = times.size() - 1;
    while (f < l && !adjoin(times[f], times[f + 1]))
        ++f;
    while (l > f && !adjoin(times[l - 1], times[l]))
        --l;
    *first = f;
    *last = l;
}
