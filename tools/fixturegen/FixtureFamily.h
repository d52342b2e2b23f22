// What every family's generator takes, and the table of families that
// fixturegen's command line chooses from. A new family adds one source file
// with its Run function and one line in main.cpp.
#pragma once
#include <cstdint>
#include <string>

// The vehicle's texts that a card's headers carry (--plate, --driver,
// --company); an empty one leaves the family's own sample text in its place.
struct FixtureVehicleTexts {
    std::string plate;
    std::string driver;
    std::string company;
};

// Readings that no GPS receiver gives, written over one GPS item (fixturegen
// --damage-gps): a place of 255 degrees 255 minutes (259.25 degrees), a
// direction or a speed of 0xFFFF, or minute fractions of -2^31.
enum class GpsDamage { None, Position, Direction, Speed, Fraction };

// One damaged picture in every recording written (fixturegen --damage-*), as
// cards pulled out of vehicles carry them: its length word overwritten, or its
// time stamp moved out of the recording's range. A picture whose length is
// damaged the manifest leaves out (and what the reader derives from its
// record): readers pass over it and deliver the rest. One whose time stamp
// alone is moved it lists where readers place it (PlacedMovedTime), with
// what they derive from it. A GPS damage leaves the picture whole and
// damages the first GPS item at or after it of a sample with a fix; the
// manifest then still lists the side record as it was before the damage.
struct PictureDamage {
    static constexpr int64_t kNone = -1;
    static constexpr int64_t kLast = -2;
    // Its index in a recording of 25 pictures a second (the second named,
    // times 25), or kLast; the recorder-like cards' writers place it on their
    // own slots (RecordingTimeline::Placed: the first picture from that time on).
    int64_t picture = kNone;
    bool setLength = false;
    uint32_t length = 0;            // the length word's new value
    int64_t timeShiftUs = 0;        // added to its time stamp (formats that store one)
    GpsDamage gps = GpsDamage::None;

    bool Hits(int64_t index, int64_t count) const
    {
        return (setLength || timeShiftUs != 0) && (picture == index || (picture == kLast && index == count - 1));
    }
    // Whether it hits the picture and leaves it readable, its time stamp moved.
    bool MovesOnly(int64_t index, int64_t count) const { return Hits(index, count) && !setLength; }
    // The first and last of count pictures that keep their own times.
    int64_t FirstKept(int64_t count) const { return Hits(0, count) && count > 1 ? 1 : 0; }
    int64_t LastKept(int64_t count) const { return Hits(count - 1, count) && count > 1 ? count - 2 : count - 1; }
};

// Damage to the key-frame index that a family writes behind a recording
// (ember's): the entries [first, first + count) have their times and their
// chunks' offsets moved.
struct IndexDamage {
    int64_t first = 0;
    int64_t count = 0;
    int64_t timeShiftUs = 0;
    int64_t offsetShift = 0;

    bool Hits(int64_t entry) const { return entry >= first && entry - first < count; }
};

// How the recorder's clock lays out a recording's pictures: cards as real
// recorders leave them. Without an option every family writes its regular
// card, byte for byte; every family's writer takes its pictures' times, and
// which of them it dropped, from this plan alone (RecordingTimeline,
// FixtureTiming.h), and keeps only its byte layout.
//
// A recording has `seconds` of recorder's clock (--seconds), laid into
// picture slots at the pictures' rate. A dropped picture leaves its slot
// empty: the pictures behind keep their slots' times. A picture's true time
// is its slot's, moved by its jitter and, behind a pause, by the pause. The
// sound (8 kHz, in blocks at their own times) and the side readings keep the
// recorder's clock through dropped pictures: only a pause stops them. Where a
// reading lies in the picture's own chunk (cobalt, flint), it goes with the
// picture; every other family writes it as if the picture were there.
// The manifest lists each picture at its true time, the sound and side
// records at the times their readers give them (at their own, or at the
// picture's before them where the layout keeps none), and on each file line
// "framerate N": the rate the file names, as its reader reports it.
//
// Options, and one card of each kind (any may be combined; --seconds small):
//   --missing-behind-key N  the N pictures behind each key picture dropped (a
//                           gap of N + 1 intervals behind it):
//       fixturegen cobalt --out card --channels 2 --seconds 4 --missing-behind-key 2
//   --missing-every N       one predicted picture in N dropped (slots N-1, 2N-1, ...;
//                           never a key picture): scattered gaps
//       fixturegen dune --out card --seconds 4 --missing-every 12
//   --jitter MS [--jitter-seed N]  every picture but a recording's first off
//                           its slot by 3..MS ms, earlier or later (seeded, the
//                           order kept: MS below half an interval):
//       fixturegen flint --out card --seconds 4 --jitter 15 --jitter-seed 7
//   --pause SECOND,LENGTH   the recorder stops behind the picture at SECOND for
//                           LENGTH seconds (pictures, sound and readings alike;
//                           the file's end time and name take the pause in):
//       fixturegen ember --out card --seconds 12 --pause 10,60
//   --rate R                pictures a second: 30, 15, 12.5 (1 to 60, tenths)
//       fixturegen basalt --out card --seconds 4 --rate 30
//       fixturegen cobalt --out card --seconds 4 --rate 12.5      (names 12)
//   --rate-change SECOND,R  from SECOND of the recording on, R pictures a second
//       fixturegen amber-asf --out card --seconds 6 --rate 25 --rate-change 3,15
//   --named-rate N          the rate the file's name or header states (default
//                           the pictures' first rate, whole part, where the
//                           family can state it, else 25)
//       fixturegen cobalt --out card --seconds 4 --rate 30 --named-rate 25
// What each family can state and do:
//   amber-asf   times in milliseconds (the recorder's own: slots of 30 a second
//               fall on whole milliseconds); names 0..35 (name character 20).
//   amber-avi   no time of its own: a chunk's place in its stream is its time
//               (strh scale/rate, the pictures' rate). A dropped picture is an
//               empty video chunk, a pause LENGTH x rate empty video chunks
//               (LENGTH x 50 empty sound chunks): the readers pass over them
//               and the pictures behind keep their times. Jitter and a rate
//               change it cannot express. Names 0..35 (name character 20).
//   basalt      names 16..35 in files of up to four channels (name character
//               20, also the channel mask's first digit; the header's channel
//               rate too); a file of more channels names what its mask's first
//               digit says.
//   cobalt      names 0..35 (name character 26).
//   dune, flint name no rate: their readers say 25 (--named-rate 25 only).
//   ember       names 1..42 but 10, 12, 14 and 15, whose name characters a
//               card's file system refuses (name character 32).
struct TimingPlan {
    int rateTenths = 250;           // pictures a second, in tenths
    int changeAtSecond = -1;        // from this second of the recording on,
    int changedRateTenths = 0;      // pictures come at this rate
    int namedRate = -1;             // -1: the family's choice
    int missingBehindKey = 0;
    int missingEvery = 0;           // 0: none
    int jitterMs = 0;               // 0: none
    uint32_t jitterSeed = 1;
    int pauseAtSecond = -1;         // -1: none
    int pauseSeconds = 0;

    bool Regular() const
    {
        return rateTenths == 250 && changeAtSecond < 0 && namedRate < 0 && missingBehindKey == 0 &&
               missingEvery == 0 && jitterMs == 0 && pauseAtSecond < 0;
    }
    bool HasPause() const { return pauseAtSecond >= 0 && pauseSeconds > 0; }
    // How long a recording of `seconds` of clock lasts: its pause taken in.
    int SpanSeconds(int seconds) const { return seconds + (HasPause() ? pauseSeconds : 0); }
    // The pictures' first rate, whole part: what a recorder names by default.
    int FirstWholeRate() const { return rateTenths / 10; }
};

struct FixtureOptions {
    std::string outFolder;      // ends with '/'
    int days = 1;
    int channels = 4;
    int seconds = 4;
    FixtureVehicleTexts vehicle;
    PictureDamage damage;
    TimingPlan timing;
    std::string aviIndexDamage;     // amber-avi: how its idx1 is damaged (AviIndexDamage.h)
    int asfStartDamage = -1;        // amber-asf: the byte its start's date and time bytes all hold
    IndexDamage indexDamage;
};

// Writes a whole card and its manifest.txt under options.outFolder; 0 on success.
int RunCobaltFixture(const FixtureOptions& options);
int RunAmberAsfFixture(const FixtureOptions& options); int RunAmberAviFixture(const FixtureOptions& options); int RunAmberEventLogFixture(const FixtureOptions& options);
int RunBasaltFixture(const FixtureOptions& options);
int RunDuneFixture(const FixtureOptions& options);
int RunFlintFixture(const FixtureOptions& options);
int RunEmberFixture(const FixtureOptions& options);
