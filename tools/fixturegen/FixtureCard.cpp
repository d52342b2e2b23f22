/*
 * Writes a card to disk: a folder for each day, recordings with GPS damage where asked for, and a
 * manifest gathered in memory along the way. The constructor also copies the vehicle texts into
 * file-wide state, which FixturePlate and its siblings read when headers are built. WriteDays sets
 * the day, opens its folder and runs the caller's writeDay, whose recordings go through
 * AddRecording into whichever folder was opened last. Finish belongs at the end, since it writes
 * the entries collected up to then.
 */
#include "FixtureCard.h"
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include "FixtureBytes.h"
#include "FixtureClip.h"
#include "PathUtil.h"
#include "SideItems.h"
#include "TimeUtil.h"

namespace {

// The vehicle texts of the card being written.
FixtureVehicleTexts g_vehicle;

// The pointer may lead into g_vehicle, so it holds only until the next FixtureCard is constructed.
const char* TextOr(const std::string& text, const char* sample)
{
    return text.empty() ? sample : text.c_str();
}

} // namespace

const char* FixturePlate(const char* sample) { return TextOr(g_vehicle.plate, sample); }
const char* FixtureDriver(const char* sample) { return TextOr(g_vehicle.driver, sample); }
const char* FixtureCompany(const char* sample) { return TextOr(g_vehicle.company, sample); }

int64_t StartUs(const SYSTEMTIME& start)
{
    return SystemTimeToSeconds(start) * 1000000;
}

void ApplyPictureDamage(std::vector<uint8_t>& bytes, const PictureDamage& damage, size_t lengthAt, size_t timeAt)
{
    if (damage.setLength)
        Put32(bytes, lengthAt, damage.length);
    if (damage.timeShiftUs != 0 && timeAt != SIZE_MAX) {
        uint64_t time = 0;
        // Puts the stamp together from its lowest byte up, which needs no alignment at timeAt.
        for (int i = 0; i < 8; ++i)
            time |= uint64_t(bytes[timeAt + size_t(i)]) << (8 * i);
        // A negative shift becomes a large unsigned number, and the wrapping sum is still the
        // earlier time: 5000000 with a shift of -2000000 gives 3000000.
        Put64(bytes, timeAt, time + uint64_t(damage.timeShiftUs));
    }
}

int64_t PlacedMovedTime(int64_t moved, int64_t before, int64_t first, int64_t last, bool isFirst)
{
    constexpr int64_t kTenMinutesUs = 600LL * 1000000;
    // No picture comes before the first one, so `before` has no meaning here and is not looked at.
    if (isFirst)
        return first;
    // With first at 0 s and last at 4 s the limit is 604 s: a stamp moved to 300 s is kept, one
    // moved to 700 s gives `before`.
    return moved >= first && moved <= last + kTenMinutesUs ? moved : before;
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return static_cast<bool>(out);
}

bool OptionsFit(const FixtureOptions& options, const char* family, int maxChannels, int maxSeconds)
{
    if (options.days >= 1 && options.channels >= 1 && options.channels <= maxChannels && options.seconds >= 1 &&
        (maxSeconds == 0 || options.seconds <= maxSeconds))
        return true;
    char seconds[32] = ">= 1";
    if (maxSeconds)
        std::snprintf(seconds, sizeof(seconds), "1..%d", maxSeconds);
    std::fprintf(stderr, "fixturegen %s: days >= 1, channels 1..%d, seconds %s\n", family, maxChannels, seconds);
    return false;
}

// The card keeps a reference to the options, so they must outlive it. manifest_ is built from the
// member family_, as the parameter is already moved from; this relies on family_ being declared
// first.
FixtureCard::FixtureCard(const FixtureOptions& options, std::string family, const SYSTEMTIME& firstDay)
    : options_(options), family_(std::move(family)), firstDay_(firstDay), manifest_(family_)
{
    // Replaces the texts of a card built earlier, so cards of different vehicles must be written
    // one after the other.
    g_vehicle = options.vehicle;
}

bool FixtureCard::WriteDays(const std::function<bool()>& writeDay)
{
    // The counter is a member so that writeDay can ask for it through DayIndex.
    for (dayIndex_ = 0; dayIndex_ < options_.days; ++dayIndex_) {
        day_ = OffsetSystemTime(firstDay_, int64_t(dayIndex_) * 86400);
        char name[32];
        std::snprintf(name, sizeof(name), "%04u-%02u-%02u", day_.wYear, day_.wMonth, day_.wDay);
        dayName_ = name;
        if (!OpenFolder(dayName_ + "/") || !writeDay())
            return false;
        AddNotRecording("readme.txt");
    }
    return true;
}

SYSTEMTIME FixtureCard::DayAt(int hour, int minute, int second) const
{
    // Copies the date from day_, which is all zeros until WriteDays has set it.
    SYSTEMTIME t = day_;
    t.wHour = uint16_t(hour);
    t.wMinute = uint16_t(minute);
    t.wSecond = uint16_t(second);
    return t;
}

bool FixtureCard::OpenFolder(const std::string& relativeFolder)
{
    folder_ = relativeFolder;
    const std::string path = options_.outFolder + folder_;
    if (CreateFolderTree(path))
        return true;
    std::fprintf(stderr, "fixturegen %s: cannot create %s\n", family_.c_str(), path.c_str());
    return false;
}

bool FixtureCard::AddRecording(const std::string& name, const std::vector<uint8_t>& bytes,
                               std::vector<ManifestFile> entries)
{
    const std::string path = options_.outFolder + folder_ + name;
    const PictureDamage& damage = options_.damage;
    std::vector<uint8_t> damaged;
    // A picture of kLast or kNone is negative and gets no GPS damage here.
    if (damage.gps != GpsDamage::None && damage.picture >= 0) {
        // A recording's readings are numbered by its picture slots; the
        // clock is taken long enough to hold the damage's second.
        int64_t slot = damage.picture;
        if (!options_.timing.Regular()) {
            // Picture 250 lies in second 10, so a card of 4 seconds gets a clock of 11 here;
            // otherwise no slot would reach the damage's time.
            const int seconds = std::max(options_.seconds, int(damage.picture / FixtureClip::kFrameRate) + 1);
            slot = RecordingTimeline(options_.timing, seconds, FixtureClip::Builtin()).Placed(damage).picture;
        }
        // A file whose items lie scrambled (a protected recording) stays as it is.
        const size_t at = FindGpsItemWithFix(bytes, slot);
        if (at != SIZE_MAX) {
            // The damage goes into a copy, as the caller's bytes are const; an empty `damaged`
            // below means that nothing was changed.
            damaged = bytes;
            DamageGpsItem(damaged, at, damage.gps);
        }
    }
    if (!WriteFileBytes(path, damaged.empty() ? bytes : damaged)) {
        std::fprintf(stderr, "fixturegen %s: cannot write %s\n", family_.c_str(), path.c_str());
        return false;
    }
    // Entries join the manifest only after the file was written, and all channels of one file get
    // the same path.
    for (ManifestFile& entry : entries) {
        entry.relativePath = folder_ + name;
        manifest_.Add(std::move(entry));
    }
    return true;
}

bool FixtureCard::AddRecording(const std::string& name, const std::vector<uint8_t>& bytes, ManifestFile entry)
{
    std::vector<ManifestFile> entries;
    entries.push_back(std::move(entry));
    return AddRecording(name, bytes, std::move(entries));
}

void FixtureCard::AddNotRecording(const std::string& name) const
{
    std::ofstream(options_.outFolder + folder_ + name) << "not a recording\n";
}

int FixtureCard::Finish() const
{
    if (manifest_.Write(options_.outFolder + "manifest.txt"))
        return 0;
    std::fprintf(stderr, "fixturegen %s: cannot write the manifest\n", family_.c_str());
    return 1;
}
