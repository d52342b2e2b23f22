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
    int64_t picture = kNone;        // its index in the recording, or kLast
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

struct FixtureOptions {
    std::string outFolder;      // ends with '/'
    int days = 1;
    int channels = 4;
    int seconds = 4;
    FixtureVehicleTexts vehicle;
    PictureDamage damage;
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
