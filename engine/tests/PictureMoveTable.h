// One picture's time moved, by a little or a lot, either way: the moves that
// the rule placing a picture between its neighbours, play and conversion are
// each tried with, so that every one of them meets the same damage.
#pragma once
#include <cstdint>

struct PictureMove {
    const char* what;
    int64_t byUs;
};

// The cards and streams these moves are made on run at 25 pictures a second.
constexpr int64_t kMoveIntervalUs = 40000;
constexpr int64_t kMoveMinuteUs = 60LL * 1000000;

inline constexpr PictureMove kPictureMoves[] = {
    {"back one interval", -kMoveIntervalUs},
    {"back one and a half intervals", -kMoveIntervalUs * 3 / 2},
    {"back two intervals", -2 * kMoveIntervalUs},
    {"back three intervals", -3 * kMoveIntervalUs},
    {"ahead one interval", kMoveIntervalUs},
    {"ahead one and a half intervals", kMoveIntervalUs * 3 / 2},
    {"ahead two intervals", 2 * kMoveIntervalUs},
    {"a minute ahead", kMoveMinuteUs},
    {"nine minutes back", -9 * kMoveMinuteUs},
    // Past what the plug-ins keep today.
    {"an hour back", -60 * kMoveMinuteUs},
    {"two hours ahead", 120 * kMoveMinuteUs},
};

// Moves within the longest gap a recording may hold, tried on a picture with
// no neighbour on one side (the last, the first after a seek): re-encoded,
// the last one moved ahead held the file's end back by its move.
inline constexpr PictureMove kEdgeMoves[] = {
    {"five seconds ahead", 5000000},
    {"three seconds back", -3000000},
};
