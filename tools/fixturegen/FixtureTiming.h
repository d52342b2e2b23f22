// One recording's clock as its recorder kept it (TimingPlan, FixtureFamily.h):
// its picture slots, which of them it dropped, each picture's true time, the
// times of its sound blocks and where they fall among the pictures. Every
// family's writer walks a recording slot by slot through this and keeps only
// its byte layout. Times are microseconds from the recording's start.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "FixtureFamily.h"

class FixtureClip;

class RecordingTimeline {
public:
    // The recording's `seconds` of clock at the plan's rates; a channel's
    // pictures are clip frames from clipOffset on (what tells key pictures)
    // and its jitter is its own.
    RecordingTimeline(const TimingPlan& plan, int seconds, const FixtureClip& clip, int channel = 0,
                      int64_t clipOffset = 0);

    int64_t Slots() const { return int64_t(slotUs_.size()); }
    bool Dropped(int64_t slot) const { return dropped_[size_t(slot)]; }
    // The slot's time: the recorder's clock, the pause taken in.
    int64_t SlotUs(int64_t slot) const { return slotUs_[size_t(slot)]; }
    // The picture's true time: its slot's, moved by its jitter.
    int64_t PictureUs(int64_t slot) const { return pictureUs_[size_t(slot)]; }
    // The slot's time on the recorder's clock, the pause left out; and the
    // time of what the recorder took at such a time (a reading), the pause
    // taken in as for a picture.
    int64_t RecordedUs(int64_t slot) const { return recordedUs_[size_t(slot)]; }
    int64_t ClockUs(int64_t recordedUs) const;
    // The recording's length: its seconds and the pause.
    int64_t SpanUs() const;
    int SpanSeconds() const { return int(SpanUs() / 1000000); }
    // The slots the pause left out where a layout's place is its time
    // (amber-avi): the pause's length at the first rate, 0 without one.
    int64_t PauseSlots() const;
    // Whether the pause falls right behind this slot.
    bool PauseBehind(int64_t slot) const { return pauseBehind_ == slot; }

    // The sound: blocks of blockUs each from the start, as many as the
    // recording's seconds hold; block k's time is k x blockUs, moved by the
    // pause when it starts at or behind it.
    int64_t SoundBlocks(int64_t blockUs) const;
    int64_t SoundUs(int64_t block, int64_t blockUs) const;
    // How many blocks are written once the slot's picture is: those that
    // start before the next slot (all, at the last slot).
    int64_t SoundDue(int64_t slot, int64_t blockUs) const;
    // The first block the pause moves; SoundBlocks when there is none.
    int64_t FirstSoundBehindPause(int64_t blockUs) const;

    // The first slot with a picture whose time is at or behind us (Slots()
    // when none), the last one with a picture, and the damage with its
    // picture ("last" too) placed on this recording's slots.
    int64_t PictureAt(int64_t us) const;
    int64_t LastPicture() const;
    PictureDamage Placed(const PictureDamage& damage) const;
    // The times of the first and last pictures the damage leaves their own
    // (the bounds of a recording whose picture's time it moved); where it
    // moved the first picture's, the start the readers give the recording in
    // front of the pictures behind it, where that picture is listed.
    int64_t FirstKeptUs(const PictureDamage& placed) const;
    int64_t LastKeptUs(const PictureDamage& placed) const;

private:
    TimingPlan plan_;
    int seconds_ = 0;
    std::vector<int64_t> recordedUs_;   // the slot's time on the recorder's clock, the pause left out
    std::vector<int64_t> slotUs_;
    std::vector<int64_t> pictureUs_;
    std::vector<bool> dropped_;
    int64_t pauseBehind_ = -1;
};

// Whether the plan fits recordings of `seconds`, said on stderr as fixturegen's
// usage error when not (family: its name, for what only some families can do).
bool TimingFits(const TimingPlan& plan, int seconds, const std::string& family, int channels);
// The rate a recording's file names under the plan: the one asked for, else
// the pictures' first rate where the family can state it, else 25.
int NamedRate(const TimingPlan& plan, const std::string& family);
// The character a name carries for a rate: '0'-'9', then 'A' = 10 to 'Z' = 35.
char RateCharacter(int rate);
