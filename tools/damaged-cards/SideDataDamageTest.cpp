// Damaged side data: a card of every family that carries GPS, once as
// written and once with readings that cannot be in one GPS item (fixturegen
// --damage-gps: a place of 259.25 degrees, a direction or a speed of 0xFFFF,
// minute fractions of -2^31), each read through the plug-in as the engine
// binds it, in a forked child with a time limit. Judged on what was kept and
// what was read: every picture and sound block as from the undamaged card
// (times, lengths, bytes); every side record but the damaged one as from the
// undamaged card; the damaged one with its place taken away (or its speed
// marked not valid) and its other readings kept; and no GPS record anywhere
// with a fix at a place or in a direction that cannot be, or with a speed
// that cannot be other than the mark of one.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "ChildRun.h"
#include "FixtureCard.h"
#include "FixtureTestSupport.h"
#include "KeptFrames.h"
#include "Manifest.h"
#include "PluginBinding.h"

namespace {

const std::string kBin = TRAMVUE_BIN_DIR "/";

#ifdef TRAMVUE_SANITIZED
constexpr double kReadLimit = 80;
#else
constexpr double kReadLimit = 20;
#endif

// The bounds written plainly, apart from the readers' rule.
constexpr double kMaxLatitude = 90.0, kMaxLongitude = 180.0;
constexpr uint32_t kFullCircle = 36000;                     // hundredths of a degree
constexpr uint32_t kFastestKmh = 40000, kFastestMph = 25000; // hundredths
constexpr uint16_t kSpeedNotValid = 0xFFFF;

struct GpsFamily {
    const char* name;
    const char* plugin;
};

const GpsFamily kGpsFamilies[] = {
    {"amber-asf", "fendra_amber"}, {"amber-avi", "fendra_amber"}, {"basalt", "fendra_basalt"},
    {"cobalt", "fendra_cobalt"},   {"ember", "fendra_ember"},     {"flint", "fendra_flint"},
};

struct SideRecord {
    int64_t time = 0;
    std::vector<uint8_t> bytes;

    bool HasGps() const { return bytes.size() >= 4 + sizeof(GpsRecord) && (bytes[0] & SIDE_HAS_GPS); }
    GpsRecord Gps() const
    {
        GpsRecord gps{};
        std::memcpy(&gps, bytes.data() + 4, sizeof(gps));
        return gps;
    }
    // The blocks behind the GPS record (sensor, status).
    std::vector<uint8_t> Rest() const
    {
        return {bytes.begin() + long(4 + (HasGps() ? sizeof(GpsRecord) : 0)), bytes.end()};
    }
};

struct Reading {
    bool opened = false;
    std::vector<std::string> frames;    // pictures and sound, as manifest lines
    std::vector<SideRecord> sides;
};

std::string Hex(const uint8_t* data, uint32_t length)
{
    std::string text;
    char pair[3];
    for (uint32_t i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof(pair), "%02x", data[i]);
        text += pair;
    }
    return text;
}

// In the child: every record of the recording from its start, one line each.
int PrintRecords(const Plugin& p, const std::string& file, int channel, bool keepsNothing)
{
    p.initialize();
    void* handle = nullptr;
    if (keepsNothing || p.open(file.c_str(), channel, nullptr, 0, 0, &handle) != RESULT_OK || !handle)
        return 0;
    std::printf("opened\n");
    p.seekBegin(handle);
    for (int reads = 0; reads < 200000; ++reads) {
        FrameRecord main{}, aux{};
        if (p.readFrame(handle, &main, &aux) != RESULT_OK)
            break;
        for (const FrameRecord* r : {&main, &aux}) {
            if (r->length == 0 || !r->data)
                continue;
            if (r->type == FRAME_SIDE_DATA)
                std::printf("side %lld %s\n", static_cast<long long>(r->time), Hex(r->data, r->length).c_str());
            else
                std::printf("frame %s\n", FrameLine(r->time, r->type, r->data, r->length).c_str());
        }
    }
    p.close(handle);
    return 0;
}

Reading Parse(const std::string& out)
{
    Reading reading;
    for (const std::string& line : SplitLines(out)) {
        if (line == "opened") {
            reading.opened = true;
        } else if (line.rfind("frame ", 0) == 0) {
            reading.frames.push_back(line.substr(6));
        } else if (line.rfind("side ", 0) == 0) {
            SideRecord side;
            const size_t space = line.find(' ', 5);
            side.time = std::atoll(line.c_str() + 5);
            for (size_t i = space + 1; i + 1 < line.size(); i += 2)
                side.bytes.push_back(uint8_t(std::stoul(line.substr(i, 2), nullptr, 16)));
            reading.sides.push_back(side);
        }
    }
    return reading;
}

// What is wrong with one GPS record: a fix at a place or in a direction that
// cannot be, or a speed that cannot be but is not marked so.
std::string ImpossibleReadings(const GpsRecord& gps)
{
    std::string wrong;
    const double longitude = gps.longitude, latitude = gps.latitude;
    if (gps.valid && !(std::fabs(latitude) <= kMaxLatitude && std::fabs(longitude) <= kMaxLongitude))
        wrong += " a fix at " + std::to_string(longitude) + ", " + std::to_string(latitude);
    if (gps.valid && gps.direction >= kFullCircle)
        wrong += " a fix heading " + std::to_string(gps.direction);
    if (gps.speed > (gps.speedUnit == 1 ? kFastestMph : kFastestKmh) && gps.speed != kSpeedNotValid)
        wrong += " a speed of " + std::to_string(gps.speed);
    return wrong;
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    return ReadFileBytes(path);
}

class SideDataDamage : public ::testing::TestWithParam<GpsFamily> {
protected:
    // A one-channel card of the family with fixturegen's further arguments,
    // and its first recording.
    void MakeCard(const std::string& folder, const std::vector<std::string>& extra, ManifestFile& first)
    {
        std::vector<std::string> args = {kBin + "fixturegen", GetParam().name, "--out", folder, "--channels", "1",
                                         "--seconds", "3"};
        args.insert(args.end(), extra.begin(), extra.end());
        const ProgramResult made = RunProgram(args);
        ASSERT_EQ(made.status, 0) << "fixturegen " << GetParam().name;
        std::vector<ManifestFile> files;
        ASSERT_TRUE(Manifest::Read(folder + "manifest.txt", files, nullptr));
        ASSERT_FALSE(files.empty());
        first = files.front();
    }

    Reading Read(const std::string& file, int channel, bool damaged)
    {
        const ChildResult r = RunForkedWithLimit(
            [&] { return PrintRecords(plugin_, file, channel, damaged && TestReaderKeepsNothing()); }, kReadLimit);
        EXPECT_EQ(r.Fault(), "") << GetParam().name << " " << file << "\n" << r.err;
        return Parse(r.out);
    }

    TempFolder tmp_;
    Plugin plugin_;
};

}  // namespace

TEST_P(SideDataDamage, ReadingsThatCannotBeAreMarkedAndTheRestIsKept)
{
    ASSERT_TRUE(plugin_.Load(kBin + GetParam().plugin + ".so")) << dlerror();
    ManifestFile target;
    ASSERT_NO_FATAL_FAILURE(MakeCard(tmp_.Path() + "undamaged/", {}, target));
    const std::string undamagedPath = tmp_.Path() + "undamaged/" + target.relativePath;
    const Reading undamaged = Read(undamagedPath, target.channel, false);
    ASSERT_TRUE(undamaged.opened);
    ASSERT_FALSE(undamaged.sides.empty());

    struct Case {
        const char* damage;
        bool takesTheFix;           // the place or direction cannot be: no fix, the other readings kept
        bool marksTheSpeed;         // the speed cannot be: marked, the other readings kept
    };
    const Case cases[] = {
        {"position", true, false},
        {"direction", true, false},
        {"speed", false, true},
        {"fraction", false, false},  // a place that can be in some families, not in others
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(GetParam().name) + " damage " + c.damage);
        const std::string folder = tmp_.Path() + c.damage + "/";
        ManifestFile file;
        ASSERT_NO_FATAL_FAILURE(MakeCard(folder, {"--damage-at", "1", "--damage-gps", c.damage}, file));
        ASSERT_EQ(file.relativePath, target.relativePath);
        // The damage lies in one GPS item and nowhere else.
        const DamageSpot spot = FindDamage(ReadBytes(undamagedPath), ReadBytes(folder + file.relativePath));
        ASSERT_GT(spot.end, spot.first) << "no GPS item was damaged";
        ASSERT_LE(spot.end - spot.first, 20u);

        const Reading damaged = Read(folder + file.relativePath, file.channel, true);
        EXPECT_TRUE(damaged.opened);
        // Every picture and sound block, with its time, length and bytes.
        EXPECT_EQ(damaged.frames, undamaged.frames);
        ASSERT_EQ(damaged.sides.size(), undamaged.sides.size());

        int changed = 0;
        for (size_t i = 0; i < damaged.sides.size(); ++i) {
            const SideRecord& now = damaged.sides[i];
            const SideRecord& was = undamaged.sides[i];
            EXPECT_EQ(now.time, was.time) << "side record " << i;
            if (now.HasGps()) {
                EXPECT_EQ(ImpossibleReadings(now.Gps()), "") << "side record " << i;
            }
            if (now.bytes == was.bytes)
                continue;
            ++changed;
            ASSERT_TRUE(now.HasGps() && was.HasGps()) << "side record " << i;
            EXPECT_EQ(now.Rest(), was.Rest()) << "the sensor and status readings of side record " << i;
            const GpsRecord gps = now.Gps(), before = was.Gps();
            ASSERT_EQ(before.valid, 1) << "the damaged item's sample had a fix";
            EXPECT_EQ(gps.speedUnit, before.speedUnit);
            if (c.takesTheFix) {
                const double longitude = gps.longitude, latitude = gps.latitude;
                EXPECT_EQ(gps.valid, 0) << "side record " << i;
                EXPECT_EQ(longitude, 0.0);
                EXPECT_EQ(latitude, 0.0);
                EXPECT_EQ(gps.direction, 0);
                EXPECT_EQ(gps.speed, before.speed) << "the speed could be";
            }
            if (c.marksTheSpeed) {
                EXPECT_EQ(gps.speed, kSpeedNotValid) << "side record " << i;
                const double longitude = gps.longitude, latitude = gps.latitude;
                const double longitudeWas = before.longitude, latitudeWas = before.latitude;
                EXPECT_EQ(gps.valid, 1) << "the fix could be";
                EXPECT_EQ(longitude, longitudeWas);
                EXPECT_EQ(latitude, latitudeWas);
                EXPECT_EQ(gps.direction, before.direction);
            }
        }
        if (c.takesTheFix || c.marksTheSpeed)
            EXPECT_EQ(changed, 1) << "side records changed";
        else
            EXPECT_LE(changed, 1) << "side records changed";
    }
}

namespace {

// gtest names a family by its name in the case's listing.
void PrintTo(const GpsFamily& family, std::ostream* out)
{
    *out << family.name;
}

std::string GpsFamilyName(const ::testing::TestParamInfo<GpsFamily>& info)
{
    std::string name = info.param.name;
    for (char& c : name)
        if (c == '-')
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Families, SideDataDamage, ::testing::ValuesIn(kGpsFamilies), GpsFamilyName);

}  // namespace
