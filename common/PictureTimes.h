// The times of a recording's pictures on a damaged card: how far apart two
// pictures of one recording may lie, which pictures' times their neighbours
// bear out (and so where a recording starts and ends), which frames lie so
// far outside the recording that they are damage, which time a picture whose
// own time does not fit is given, and when the pictures contradict a length
// that one header word gives. The readers and the outside readers' stand-ins
// weigh their files' times alike.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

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

// How many pictures next to a picture weigh its time, and how many of a
// recording's first (or last) pictures its reader weighs for its start (or
// end): twice as many, so that each of the first half has all its weighers.
constexpr size_t kPicturesWeighed = 8;
constexpr size_t kEndPicturesWeighed = 2 * kPicturesWeighed;

// The interval taken for pictures that show none of their own (fewer than
// two), and the least one (recorders that stamp pictures alike).
constexpr uint64_t kSlowestPictureIntervalUs = 1000000;
constexpr uint64_t kLeastPictureIntervalUs = 1000;

// Whether the pictures next to a picture bear its time out. `next` holds
// their times in file order away from it: the pictures behind it, nearest
// first, or (inFront) those in front of it, nearest first. They bear it out
// when one of them follows it (precedes it) at picture intervals: the i-th
// within i + 3 of their own interval, room for pictures a recorder dropped
// and its clock's jitter. Their interval is the longest step between them,
// but for the longest of three or more (a damaged time among them makes one
// step long; pictures that come in uneven steps are weighed by their longer
// ones). A damaged time among
// them decides nothing, as one of them suffices; "adjoins" would let a time
// minutes off pass. With none of them, nothing contradicts the time.
inline bool PicturesBearOut(int64_t time, const int64_t* next, size_t count, bool inFront = false)
{
    count = std::min(count, kPicturesWeighed);
    if (count == 0)
        return true;
    // How far `to` lies from `from`, away from the picture; false when it lies towards it.
    auto away = [inFront](int64_t from, int64_t to, uint64_t* distance) {
        if (inFront ? to > from : to < from)
            return false;
        *distance = TimeDistance(from, to);
        return true;
    };
    uint64_t steps[kPicturesWeighed];
    size_t n = 0;
    for (size_t i = 1; i < count; ++i)
        if (away(next[i - 1], next[i], &steps[n]) && steps[n] <= kMaxPictureGapUs)
            ++n;
    uint64_t interval = kSlowestPictureIntervalUs;
    if (n > 0) {
        const size_t at = n >= 3 ? n - 2 : n - 1;
        std::nth_element(steps, steps + at, steps + n);
        interval = std::max(steps[at], kLeastPictureIntervalUs);
    }
    for (size_t i = 0; i < count; ++i) {
        uint64_t distance = 0;
        if (away(time, next[i], &distance) && distance <= (i + 3) * interval)
            return true;
    }
    return false;
}

// How many of a recording's first (or last) pictures settle its start (end)
// by themselves when their times lie in line (EndPicturesInLine): a reader
// reads these first, and more only where they do not.
constexpr size_t kEndPicturesInLine = 3;

// Whether a recording's first kEndPicturesInLine pictures (or, inFront, its
// last ones backwards) lie in line: each steps away from the one before it
// by an interval, and the longest step is at most twice the shortest, room
// for a recorder clock's jitter. One damaged time among them makes one step
// long or turns one around (and the step beside it with it), so they settle
// nothing then; nor do pictures stamped alike, or with a pause among them.
inline bool EndPicturesInLine(const int64_t* times, size_t count, bool inFront = false)
{
    if (count < kEndPicturesInLine)
        return false;
    uint64_t shortest = kMaxPictureGapUs, longest = 0;
    for (size_t i = 1; i < kEndPicturesInLine; ++i) {
        if (inFront ? times[i] >= times[i - 1] : times[i] <= times[i - 1])
            return false;
        const uint64_t step = TimeDistance(times[i - 1], times[i]);
        shortest = std::min(shortest, step);
        longest = std::max(longest, step);
    }
    return shortest >= kLeastPictureIntervalUs && longest <= kMaxPictureGapUs && longest <= 2 * shortest;
}

// Whether the pictures a reader has read so far settle a recording's start
// (or, inFront, its end): times holds them in file order from its first key
// frame (backwards from its last picture), and the first few of them lie in
// line (EndPicturesInLine), or the first of them is borne out by the
// kPicturesWeighed behind (in front of) it. FirstCrediblePicture
// (LastCrediblePicture) then takes it whatever pictures follow: the reader
// reads no more of them; else it reads on up to kEndPicturesWeighed.
inline bool EndPicturesSettled(const int64_t* times, size_t count, bool inFront = false)
{
    return EndPicturesInLine(times, count, inFront) ||
           (count > kPicturesWeighed && PicturesBearOut(times[0], times + 1, kPicturesWeighed, inFront));
}

// Whether a key frame's own time lies in line with the pictures next to it,
// so that a seek may go by it: the pictures behind it bear it out, or those
// in front of it do (a key frame right before a pause the recorder left).
// One out of line, even within the recording (stamped seconds early), says
// nothing of where a time lies. behind and inFront as PicturesBearOut takes
// them; with none behind it, nothing contradicts it.
inline bool KeyTimeInLine(int64_t time, const int64_t* behind, size_t behindCount, const int64_t* inFront,
                          size_t inFrontCount)
{
    return PicturesBearOut(time, behind, behindCount) ||
           (inFrontCount > 0 && PicturesBearOut(time, inFront, inFrontCount, true));
}

// Which of a recording's first pictures starts it: times holds them in file
// order from its first key frame on (up to kEndPicturesWeighed). The first
// whose time the pictures behind it bear out; a damaged time costs its
// picture only the place of the start (the picture still plays, Placed-
// PictureTime). When none of them is (none of the first kPicturesWeighed
// with a picture behind it), the first: a card damaged that much, or a
// recording that short, has no better start.
inline size_t FirstCrediblePicture(const int64_t* times, size_t count)
{
    for (size_t j = 0; j + 1 < count && j < kPicturesWeighed; ++j)
        if (PicturesBearOut(times[j], times + j + 1, count - j - 1))
            return j;
    return 0;
}

// Where a recording starts whose first pictures (times, from its first key
// frame on) lie in front of the first one their neighbours bear out (start,
// FirstCrediblePicture): as many of its intervals in front of that one
// (the middle of its steps to the pictures behind it), where the recorder
// took them; their own times are damaged. The first key frame is delivered
// there (PlacedPictureTime), not on the next picture's time, and a group's
// other channels start beside it.
inline int64_t CredibleStartTime(const int64_t* times, size_t count, size_t start)
{
    if (start == 0 || start >= count)
        return start < count ? times[start] : 0;
    uint64_t steps[kPicturesWeighed];
    size_t n = 0;
    for (size_t i = start + 1; i < count && n < kPicturesWeighed; ++i)
        if (times[i] > times[i - 1] && TimeDistance(times[i - 1], times[i]) <= kMaxPictureGapUs)
            steps[n++] = TimeDistance(times[i - 1], times[i]);
    if (n == 0)
        return times[start];
    std::nth_element(steps, steps + n / 2, steps + n);
    return AddTimes(times[start], -int64_t(std::min<uint64_t>(steps[n / 2] * start, kMaxPictureGapUs)));
}

// Which of a recording's last pictures ends it: times holds them in file
// order backwards from its last one. The first of them whose time the
// pictures in front of it bear out; when none is, the first that at least
// adjoins the picture in front of it, or else the last of them: a time far
// from every picture before it does not make a recording end hours on.
inline size_t LastCrediblePicture(const int64_t* times, size_t count)
{
    for (size_t j = 0; j + 1 < count && j < kPicturesWeighed; ++j)
        if (PicturesBearOut(times[j], times + j + 1, count - j - 1, true))
            return j;
    for (size_t j = 0; j + 1 < count; ++j)
        if (TimesAdjoin(times[j + 1], times[j]))
            return j;
    return count > 0 ? count - 1 : 0;
}

// Whether a frame time lies in the recording whose pictures run from first
// to last (as its reader found them at open), give or take kMaxPictureGapUs.
// A frame far outside is damage: the engine would wait on it for hours.
inline bool TimeInRecording(int64_t time, int64_t first, int64_t last)
{
    return !(time < first && TimeDistance(time, first) > kMaxPictureGapUs) &&
           !(time > last && TimeDistance(time, last) > kMaxPictureGapUs);
}

// Whether a picture's own time fits the recording whose pictures run from
// first (its start) to last, as its reader found them at open: not before
// its start, nor far behind its last picture (one a little behind it may
// have been written since: a recording that grows while it plays).
// A recording that ends before it starts (its reader found no length) gives
// nothing to weigh by: every time fits.
inline bool PictureTimeFits(int64_t time, int64_t first, int64_t last)
{
    return last < first || (time >= first && !(time > last && TimeDistance(time, last) > kMaxPictureGapUs));
}

// The time a reader gives a picture: its own where it fits the recording,
// else that of the picture before it (`before`, the recording's start for
// the first). A picture in front of the start in the file (a first key frame
// whose time the pictures behind it do not bear out) takes the start's. A
// damaged time costs only itself: the picture, and the run of pictures that
// needs it, play in their places, and nothing waits on it.
inline int64_t PlacedPictureTime(int64_t own, int64_t before, int64_t first, int64_t last,
                                 bool inFrontOfStart = false)
{
    if (inFrontOfStart)
        return first;
    return PictureTimeFits(own, first, last) ? own : std::max(before, first);
}

// Gives each of a recording's pictures (count of them in file order, its
// first key frame at firstKey) the time its reader delivers it with:
// timeOf(i) gives picture i's own, place(i, time) takes the placed one.
// Returns the recording's start and end: the first picture's time from the
// first key frame on (CredibleStartTime) and the last picture's that their
// neighbours bear out.
template <typename TimeOf, typename Place>
void PlacePictureTimes(size_t count, size_t firstKey, TimeOf timeOf, Place place, int64_t* first, int64_t* last)
{
    int64_t times[kEndPicturesWeighed];
    size_t n = 0;
    for (size_t i = firstKey; i < count && n < kEndPicturesWeighed; ++i)
        times[n++] = timeOf(i);
    const size_t credible = FirstCrediblePicture(times, n);
    const size_t start = firstKey + credible;
    *first = CredibleStartTime(times, n, credible);
    n = 0;
    for (size_t i = count; i-- > 0 && n < kEndPicturesWeighed;)
        times[n++] = timeOf(i);
    *last = times[LastCrediblePicture(times, n)];
    int64_t before = *first;
    for (size_t i = 0; i < count; ++i) {
        before = PlacedPictureTime(timeOf(i), before, *first, *last, i < start);
        place(i, before);
    }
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
