// Where a seek lands in a recording, the same in every reader: on the last
// key frame at or before the time asked, so that the picture at that time is
// among those shown and none passed over; before the first key frame, on the
// first. A key frame whose own time lies out of line with the pictures next
// to it (KeyTimeInLine: a damaged time, even one within the recording) says
// nothing of where the time lies: the walk passes over it.
#pragma once
#include <cstdint>

// The reader walks its key frames from `key`, one near the time (found by an
// estimate from the file's length, an index entry, or its first key frame):
//   next(k, out), prev(k, out): the key frame after or before k in the file;
//       false where there is none;
//   inLine(k): whether k's own time lies in line (and fits the recording);
//   timeOf(k): k's own time.
// On return key is the key frame landed on; false (key as it was) when no key
// frame in line lies on either side of it.
template <typename Key, typename Next, typename Prev, typename InLine, typename TimeOf>
bool LandOnKeyFrame(int64_t t, Key& key, Next next, Prev prev, InLine inLine, TimeOf timeOf)
{
    Key at = key, other{};
    // The first key frame in line from the one near the time: forwards, or
    // where none comes, backwards.
    bool found = inLine(at);
    while (!found && next(at, other)) {
        at = other;
        found = inLine(at);
    }
    for (at = found ? at : key; !found && prev(at, other);) {
        at = other;
        found = inLine(at);
    }
    if (!found)
        return false;
    Key landed = at;
    if (timeOf(landed) <= t) {
        while (next(at, other)) {
            at = other;
            if (!inLine(at))
                continue;
            if (timeOf(at) > t)
                break;
            landed = at;
        }
    } else {
        while (prev(at, other)) {
            at = other;
            if (!inLine(at))
                continue;
            landed = at;
            if (timeOf(at) <= t)
                break;
        }
    }
    key = landed;
    return true;
}
