// One group of a card played through the engine's exports as the program
// plays it, in a forked child with a time limit: the rate changes, pauses and
// seeks of a script are made when the play clock reaches their times, and
// every picture drawn on each channel and every reading that reached the
// program is told in the order it came, with the steps among them. The play
// is then judged against the card: what each channel's recording holds
// (CardRecording) and what play must have shown and delivered of it.
#pragma once
#include <cstdint>
#include <cstddef>
#include <string>
#include <vector>
#include "Manifest.h"

// Instrumented code runs several times slower: play's time limits grow by this much.
#ifdef TRAMVUE_SANITIZED
constexpr double kPlaySlower = 4;
#else
constexpr double kPlaySlower = 1;
#endif

struct PlayStep {
    enum Kind { Rate, Pause, Resume, Seek };
    Kind kind = Rate;
    int value = 0;          // the rate, or the time a seek asks for (ms from the start)
    int atClockMs = 0;      // made once the play clock has reached this (ms from the start)
    int holdMs = 0;         // wall time waited after it (how long a pause lasts)
};

struct GroupMember {
    std::string path;
    int channel = 0;
};

struct PlayEvent {
    enum Kind { Picture, Reading, Step };
    Kind kind = Picture;
    int channel = 0;        // a picture's or reading's channel index; a step's index in the script
    int64_t time = 0;       // a picture's or reading's time
    int clockMs = 0;        // the play clock when it came (a step: right after it was made)
};

struct GroupPlayed {
    std::string fault;      // a crash, a sanitizer's report or a hang
    bool opened = false;
    int lengthMs = -1;
    int ends = 0;
    int endClockMs = -1;    // the play clock when the end was reported
    std::vector<PlayEvent> events;

    // Each step's clock (ms) as it was made; -1 for one not made.
    std::vector<int> StepClocks(size_t steps) const;
};

// Plays the group from its start until the end is reported or limitSeconds
// of wall time have passed.
GroupPlayed PlayGroup(const std::vector<GroupMember>& members, const std::vector<PlayStep>& script,
                      double limitSeconds);

// What one channel's recording holds, in file order: its pictures and the
// readings, each reading with the picture in front of it.
struct CardRecording {
    struct Reading {
        int64_t time;
        int after;          // index of the picture in front of it, -1 for none
    };
    std::vector<int64_t> pictures;
    std::vector<bool> key;
    std::vector<Reading> readings;

    static CardRecording Of(const std::vector<std::string>& frameLines);
    // The picture of that time, -1 for none.
    int IndexOf(int64_t time) const;
};

// The first group of a card that fixturegen wrote into folder (at most
// maxMembers of its files): its members, what each holds, its start (the
// earliest first picture) and its length.
struct CardGroup {
    std::vector<GroupMember> members;
    std::vector<CardRecording> cards;
    int64_t startUs = INT64_MAX;
    int lengthMs = 0;
};
CardGroup FirstGroupOf(const std::vector<ManifestFile>& files, const std::string& folder,
                       size_t maxMembers = SIZE_MAX);

// A time of the card as the play clock tells it: "<ms from startUs> ms".
std::string MsFrom(int64_t timeUs, int64_t startUs);

// Figures of one play against the card, for the failure message and the notes.
struct PlayFigures {
    std::vector<int> shown;         // per channel: pictures of the card drawn at least once
    std::vector<int> onCard;        // per channel: pictures on the card
    int readingsDelivered = 0;      // reading times of the card delivered at least once
    int readingsOnCard = 0;
    std::string Text() const;
};
PlayFigures FiguresOf(const GroupPlayed& played, const std::vector<CardRecording>& cards);

// Where play lost what it had to show or deliver, in words (empty when
// nothing): every picture of each channel is drawn in file order, one after
// the other, from the first to the last; after a seek from the key frame at
// or in front of the time asked; at rate 4 (key frames only) no key frame is
// passed over, and at a change into it nothing already read is, nor at a
// change out of it a picture from the clock on; a reading
// between two pictures drawn one after the other reaches the program, and in
// key-frame play the reading of each key frame drawn (its own, or the last
// one in front of it) comes with it. startUs: the group's start.
// lostLeavingFast (when given): how many pictures from the clock on were
// lost at the changes out of key-frame play, on all channels.
std::vector<std::string> PlayFaults(const GroupPlayed& played, const std::vector<PlayStep>& script,
                                    const std::vector<CardRecording>& cards, int64_t startUs,
                                    int* lostLeavingFast = nullptr);
