// Where a picture plays and converts: at its own time, unless that time lies
// out of line with the pictures around it (a damaged time on a card). Play
// and conversion place every picture through this one rule, so that a
// damaged time costs only its own picture in both.
#pragma once
#include <cstdint>

// The pictures behind one that its place is weighed against (three for the
// first after a new position, which has none before it).
constexpr int kPicturesBehindWeighed = 3;

class CPicturePlacement {
public:
    // The time the next picture takes: its own (own), unless that lies
    // outside the picture before it and the one behind it while they lie in
    // order; then halfway between them. Of two pictures out of order or on
    // one time, the one whose time leaves the pictures around them more
    // evenly spaced keeps it, weighed against the picture behind the next.
    // behind[0 .. count): the own times of up to kPicturesBehindWeighed
    // pictures behind it. A picture with none on one side (the first after a
    // new position; the last, where the recording ends: recordingEnds) is
    // weighed against the pictures on the other side as if they ran on
    // beyond it at their spacing, so that it costs only itself too.
    int64_t Place(int64_t own, const int64_t* behind, int count, bool recordingEnds) const;
    // The picture was taken at that placed time: it is the one before the next.
    void Take(int64_t placed);
    // A new position: no picture before the next is known.
    void Forget() { *this = CPicturePlacement(); }
    bool HasBefore() const { return known_ > 0; }
    // The placed time of the last picture taken (HasBefore).
    int64_t Before() const { return before_[0]; }

private:
    int64_t before_[2] = {};    // placed times of the last pictures taken, the latest first
    int known_ = 0;             // how many of them are known
};
