// Where a picture plays and converts: at its own time, unless that time lies
// out of line with the pictures around it (a damaged time on a card). Play
// and conversion place every picture through this one rule, so that a
// damaged time costs only its own picture in both. A time is judged damaged
// by the pictures on both sides of it: a gap the recorder left (pictures it
// dropped, a pause) and its clock's jitter keep their times.
#pragma once
#include <cstdint>
#include "PictureTimes.h"

// The pictures behind one that its place is weighed against, and the
// pictures before it that are kept: as many as the readers weigh a time by.
constexpr int kPicturesBehindWeighed = int(kPicturesWeighed);

class CPicturePlacement {
public:
    // The time the next picture takes: its own (own), unless that lies
    // outside the picture before it and the one behind it while they lie in
    // order; then halfway between them. Of two pictures out of order or on
    // one time, the one whose time leaves the pictures around them more
    // evenly spaced keeps it, weighed against the picture behind the next.
    // behind[0 .. count): the own times of up to kPicturesBehindWeighed
    // pictures behind it. A picture with none on one side is weighed by the
    // other side alone: the first after a new position keeps its time where
    // the pictures behind it bear it out (PicturesBearOut), else it takes its
    // place an interval of theirs in front of them; the last, where the
    // recording ends (recordingEnds), keeps its time where it follows the
    // pictures before it at their interval, else it is weighed as if they ran
    // on beyond it.
    int64_t Place(int64_t own, const int64_t* behind, int count, bool recordingEnds) const;
    // Whether the first picture after a new position (no picture before it
    // known) lies in line with the pictures behind it: an interval of theirs
    // in front of them, give or take their jitter. Where it does not (a gap,
    // a pause, a damaged time), or where fewer of them are given than it is
    // weighed by (the recording ends soon behind it), the pictures in front
    // of it tell: a caller that can read them gives them by Take before
    // placing it.
    bool FirstInLine(int64_t own, const int64_t* behind, int count) const;
    // The picture was taken at that placed time: it is the one before the next.
    void Take(int64_t placed);
    // A new position: no picture before the next is known.
    void Forget() { *this = CPicturePlacement(); }
    bool HasBefore() const { return known_ > 0; }
    // The placed time of the last picture taken (HasBefore).
    int64_t Before() const { return before_[0]; }

private:
    int64_t before_[kPicturesBehindWeighed] = {};  // placed times of the last pictures taken, the latest first
    int known_ = 0;                                 // how many of them are known
};
