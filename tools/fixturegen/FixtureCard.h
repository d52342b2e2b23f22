// What every family's card shares: day folders named "YYYY-MM-DD" from a
// first day on, the recordings written into them with their manifest entries,
// a readme.txt in each that the search must pass over, and manifest.txt last.
// A family's source keeps only its byte layout and the plan of its days.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "FixtureFamily.h"
#include "FixtureTiming.h"
#include "Manifest.h"
#include "SystemTime.h"

// The first day of every family's card but amber's.
constexpr SYSTEMTIME kFixtureFirstDay{2023, 1, 0, 15, 0, 0, 0, 0};

// What every family's plan of a recording holds; each family adds its own.
struct RecordingPlan {
    SYSTEMTIME start{};
    int channel = 0;            // 0-based
    int seconds = 4;
    bool special = false;       // an alarm recording
    PictureDamage damage;
    TimingPlan timing;          // regular unless the card is recorder-like
};

// The microsecond time stamp of a recording's first picture.
int64_t StartUs(const SYSTEMTIME& start);

// Writes a damaged picture's length word (32 bits at lengthAt) and moves its
// 64-bit time stamp at timeAt (SIZE_MAX: the format stores none).
void ApplyPictureDamage(std::vector<uint8_t>& bytes, const PictureDamage& damage, size_t lengthAt, size_t timeAt);

// The time readers give a picture whose time stamp the damage moved to
// `moved`: its own where it fits its recording (from `first` to ten minutes
// behind `last`, the first and last kept pictures' times), else `before`,
// the time of the picture delivered before it. The recording's first
// picture (`isFirst`) takes `first`: the recording then starts behind it.
int64_t PlacedMovedTime(int64_t moved, int64_t before, int64_t first, int64_t last, bool isFirst);

// Writes the bytes to a file of their own; false when it cannot be written.
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// Whether the options lie in a family's ranges (maxSeconds 0: no upper bound);
// says which ranges on stderr when not.
bool OptionsFit(const FixtureOptions& options, const char* family, int maxChannels, int maxSeconds);

// The text a family writes into the header field that holds the vehicle's
// plate, driver or company (the places its reader gives the third, fourth and
// second terminal text): the card's own when one was given, else the sample.
const char* FixturePlate(const char* sample);
const char* FixtureDriver(const char* sample);
const char* FixtureCompany(const char* sample);

class FixtureCard {
public:
    // Takes the options' vehicle texts for the headers that the card's recordings get.
    FixtureCard(const FixtureOptions& options, std::string family, const SYSTEMTIME& firstDay = kFixtureFirstDay);

    // Opens each day's folder in turn, has writeDay fill it, then leaves a
    // readme.txt in the folder open last. False at the first failure.
    bool WriteDays(const std::function<bool()>& writeDay);
    // WriteDays, then the manifest: fixturegen's exit status.
    int Write(const std::function<bool()>& writeDay) { return WriteDays(writeDay) ? Finish() : 1; }

    // The day most families write: a normal group of recordings at 10:15 and
    // an alarm group at 10:20, one of every channel in each. writeOne(plan,
    // group) gets the plan with the common fields set; false at its first false.
    template <typename Plan, typename WriteOne>
    bool WriteChannelGroups(WriteOne&& writeOne) const
    {
        for (int group = 0; group < 2; ++group) {
            for (int channel = 0; channel < options_.channels; ++channel) {
                Plan plan;
                plan.start = DayAt(10, group == 0 ? 15 : 20);
                plan.channel = channel;
                plan.seconds = options_.seconds;
                plan.special = group == 1;
                plan.damage = options_.damage;
                plan.timing = options_.timing;
                if (!writeOne(plan, group))
                    return false;
            }
        }
        return true;
    }
    int DayIndex() const { return dayIndex_; }
    const std::string& DayName() const { return dayName_; }
    // The day's clock at the time given.
    SYSTEMTIME DayAt(int hour, int minute, int second = 0) const;

    // Makes the folder (relative to the card, ending in '/') the one that
    // recordings go to; false, said on stderr, when it cannot be made.
    bool OpenFolder(const std::string& relativeFolder);
    // Writes a recording into the open folder and adds its manifest entries
    // (one per channel it holds) with their paths.
    bool AddRecording(const std::string& name, const std::vector<uint8_t>& bytes, std::vector<ManifestFile> entries);
    bool AddRecording(const std::string& name, const std::vector<uint8_t>& bytes, ManifestFile entry);
    // A file beside the recordings that is not one.
    void AddNotRecording(const std::string& name) const;
    // Writes manifest.txt: 0 on success, 1 (said on stderr) when it cannot.
    int Finish() const;

private:
    const FixtureOptions& options_;
    std::string family_;
    SYSTEMTIME firstDay_;
    Manifest manifest_;
    int dayIndex_ = 0;
    SYSTEMTIME day_{};
    std::string dayName_;
    std::string folder_;        // relative to the card
};
