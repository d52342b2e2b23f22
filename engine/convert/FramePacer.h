// The clock of a converted file: one slot a picture at the file's rate,
// counted from the first picture written. Each picture falls in the slot
// nearest its time (a half slot's jitter either way keeps it there).
// Re-encoding writes one picture a slot: the latest picture whose slot has
// come, repeated in the slots no picture reached, and a picture whose slot a
// newer one takes gives way to it. Copying writes every picture once, in its
// slot or, when an earlier picture holds that one, in the next free one; the
// slots no picture reached stay empty (a player shows the picture before).
#pragma once
#include <cstddef>
#include <cstdint>

// A rate of `frames` pictures in `seconds` seconds (12.5 a second is 25 in 2).
struct FrameRate {
    int frames = 25;
    int seconds = 1;
    double PerSecond() const { return double(frames) / double(seconds); }
    bool operator==(const FrameRate& other) const = default;
};

// The rate that a recording's pictures bear out, from the own times of its
// first pictures in file order: the name's (namedRate a second) when their
// usual interval keeps it, else the one that interval gives, in half
// pictures a second (in whole milliseconds a picture below two a second).
// Missing pictures, a pause and a damaged time leave the usual interval as
// it is; so does a clock's jitter, which their mean evens out (jitter that
// repeats over a few pictures does not even out). Fewer than two pictures in
// order, and pictures that share their times, bear out the name's.
FrameRate BorneOutFrameRate(int namedRate, const int64_t* times, size_t count);

class CFramePacer {
public:
    // Longest gap between two pictures that the slots between them fill. A
    // recorder's clock that jumps (set while recording, a damaged chunk
    // time) leaves a gap far beyond any real pause of the pictures: the
    // recording goes on from the new time in the next slot. So does a time
    // that goes back by more than a slot.
    static constexpr int64_t kMaxFilledGapUs = 10 * 1000000LL;

    // A rate of no pictures paces as the recorders' usual 25 a second.
    void SetFrameRate(FrameRate rate);
    // Re-encoding, the picture at time (microseconds) taken as the one held
    // now: how many slots the picture held before it fills (0 for the first,
    // and when the new one falls in the held one's slot: it gives way).
    int Next(int64_t time);
    // Re-encoding, at the end: the slots the picture held fills (0 when none
    // is held): as many as the last pictures' usual interval spans, at least
    // one, so that a file of pictures that came slower than its rate (at 15
    // a second in a file of 25) ends where they do.
    int Finish();
    // Copying, at the end: the empty slots behind the last picture, by the same measure.
    int EmptyAfterLast() const { return started_ ? SlotsOfLast() - 1 : 0; }
    // Copying, the picture at time written now: the empty slots in front of
    // it. Every picture takes a slot of its own.
    int EmptyBefore(int64_t time);
    // Slots counted so far, the held picture's included.
    int64_t GetSlots() const { return started_ ? slot_ + 1 : 0; }
    // Where the slot of the last picture taken starts in the file (microseconds).
    int64_t GetPositionUs() const { return started_ ? slot_ * rate_.seconds * 1000000 / rate_.frames : 0; }

private:
    // The slot of a picture at time (after the first); a break moves the
    // origin so that it takes the slot after the last one.
    int64_t SlotOf(int64_t time);
    // The first picture takes slot 0 and sets the origin.
    void Begin(int64_t time);
    // The slots the last picture spans: the lowest of the last steps between
    // pictures (a picture missing behind one makes a longer step), at least one.
    int SlotsOfLast() const;

    FrameRate rate_;
    bool started_ = false;      // a picture has taken a slot
    bool held_ = false;         // re-encoding: a picture waits for its slots
    int64_t originTime_ = 0;    // the time of slot originSlot_
    int64_t originSlot_ = 0;
    int64_t lastTime_ = 0;
    int64_t slot_ = 0;          // the slot of the last picture taken
    // The last steps between pictures of three slots or less, the latest
    // first (a longer one is a gap, not the pictures' pace).
    int64_t steps_[3] = {};
    int stepCount_ = 0;
};
