// Writes fendra_flint cards: one ".h264" file per camera channel, a 592-byte
// header and, from offset 65536, unaligned chunks found by their tags. Each
// day holds a group whose files give the data-end field (with stale bytes
// behind it), an alarm group without it, and one long recording in which a
// chunk's tag crosses the reader's first refill of 512000 bytes. The layout
// here is written from the format's tables on its own.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "FixtureBytes.h"
#include "FixtureCard.h"
#include "FixtureClip.h"
#include "RecordTypes.h"
#include "SideItems.h"
#include "VoiceEncoder.h"

namespace {

constexpr size_t kHeaderSize = 592;
constexpr size_t kDataStart = 65536;
constexpr size_t kReaderBuffer = 512000;
constexpr size_t kFirstRefill = kDataStart + kReaderBuffer;
constexpr size_t kTagBeforeRefill = 8;      // the tag's first 8 bytes in the first fill
constexpr int kVoiceFramesPerChunk = 2;
constexpr int64_t kVoiceBlockUs = 40000;
constexpr uint16_t kSideLength = 48;        // the reader uses 44 of them
constexpr int kLongSeconds = 32;            // enough data to pass the first refill at 25 pictures a second

struct FlintSpec : RecordingPlan {
    bool dataEndField = false;      // header field 68 set, stale bytes behind the data
    bool crossRefill = false;       // a tag straddles the reader's first refill
    const char* deviceType = "QWV_REC_77ZZ";
};

std::string FlintFileName(const FlintSpec& plan)
{
    char name[64];
    std::snprintf(name, sizeof(name), "CAM-A%c-%02u%02u%02u-%02u%02u%02u-QWVy%cN.h264", char('1' + plan.channel),
                  plan.start.wHour, plan.start.wMinute, plan.start.wSecond, plan.start.wYear % 100u,
                  plan.start.wMonth, plan.start.wDay, plan.special ? 'A' : '0');
    return name;
}

// degrees + minutes / 60 + (the fraction's digits after "0.") / 60.
double FlintDegrees(uint8_t degrees, uint8_t minutes, int32_t fraction)
{
    double digits = 0.0;
    if (fraction > 0) {
        char text[32];
        std::snprintf(text, sizeof(text), "%d", fraction);
        double scale = 1.0;
        for (size_t i = 0; i < std::strlen(text); ++i)
            scale *= 10.0;
        digits = double(fraction) / scale;
    }
    return degrees + minutes / 60.0 + digits / 60.0;
}

int8_t AccelAt(int64_t i, int axis)
{
    return int8_t((i * 7 + axis * 40) % 200 - 100);
}

bool HasSide(bool key, int64_t i) { return key || i % 7 != 3; }
bool HasAccel(int64_t i) { return i % 2 == 0; }

std::vector<uint8_t> SideInfo(int64_t i, uint32_t keyDistance)
{
    std::vector<uint8_t> s(kSideLength, 0);
    // Speed and direction in hundredths, as the record carries them; the
    // fraction's digits follow the minutes' decimal point.
    GpsItem gps = HundredthsGpsItem(GpsAt(i));
    gps.latHemisphere = gps.lonHemisphere = 0;      // this layout has no hemisphere letters
    PutGpsItem(s, 8, gps);
    Put32(s, 32, keyDistance);
    if (HasAccel(i)) {
        s[40] = uint8_t(AccelAt(i, 0));
        s[41] = uint8_t(AccelAt(i, 1));
        s[42] = uint8_t(AccelAt(i, 2));
        s[43] = 1;
    }
    return s;
}

// The side-data record a reader must build from SideInfo(i).
std::vector<uint8_t> ExpectedSideData(int64_t i)
{
    std::vector<uint8_t> out(4, 0);
    uint16_t flags = SIDE_HAS_GPS;
    GpsRecord gps{};
    const GpsSample g = GpsAt(i);
    if (g.valid) {
        gps.valid = 1;
        gps.longitude = FlintDegrees(g.lonDegrees, g.lonMinutes, g.lonFraction);
        gps.latitude = FlintDegrees(g.latDegrees, g.latMinutes, g.latFraction);
        gps.speedUnit = int8_t(g.speedUnit);
        gps.speed = uint16_t(g.speed * 100);
        gps.direction = uint16_t(g.direction * 100);
    }
    AppendBytesOf(out, gps);
    if (HasAccel(i)) {
        flags |= SIDE_HAS_SENSOR;
        SensorRecord sensor{};
        sensor.x = AccelAt(i, 0);
        sensor.y = AccelAt(i, 1);
        sensor.z = AccelAt(i, 2);
        AppendBytesOf(out, sensor);
    }
    Put16(out, 0, flags);
    Put16(out, 2, uint16_t(out.size()));
    return out;
}

std::vector<uint8_t> BuildHeader(const FlintSpec& plan)
{
    std::vector<uint8_t> h(kHeaderSize, 0);
    std::memcpy(&h[0], "FLINTREC", 8);
    h[37] = uint8_t(plan.start.wYear - 2000);
    h[38] = uint8_t(plan.start.wMonth);
    h[39] = uint8_t(plan.start.wDay);
    h[40] = uint8_t(plan.start.wHour);
    h[41] = uint8_t(plan.start.wMinute);
    h[42] = uint8_t(plan.start.wSecond);
    PutText(h, 80, plan.deviceType, 12);
    // The first text fills its 16-byte field: the fourth follows without a zero.
    PutText(h, 372, "PLATE-ABCDEF1234", 16);
    PutText(h, 388, FixtureDriver("DRIVER-WANG"), 19);
    PutText(h, 512, FixturePlate("FLEET-NORTH"), 19);
    PutText(h, 532, FixtureCompany("DEV-0042"), 19);
    return h;
}

// What the area the reader skips may hold: here a chunk that must never be read.
void FillSkippedArea(std::vector<uint8_t>& b)
{
    b.resize(kDataStart, 0);
    const size_t at = 60000;
    std::memcpy(&b[at], "00ip", 4);
    Put32(b, at + 8, 16);
    Put64(b, at + 16, 1);
}

struct Chunk {
    size_t offset;
    size_t size;
};

void AppendVideo(std::vector<uint8_t>& b, const FlintSpec& plan, const ClipFrame& frame, int64_t i, int64_t time,
                 uint32_t keyDistance)
{
    const size_t at = b.size();
    const std::vector<uint8_t> side = HasSide(frame.key, i) ? SideInfo(i, keyDistance) : std::vector<uint8_t>();
    b.resize(at + 24, 0);
    b[at] = uint8_t(0x30 + plan.channel);
    b[at + 1] = frame.key ? '0' : '1';
    b[at + 2] = 'i';
    b[at + 3] = 'p';
    Put32(b, at + 8, uint32_t(frame.bytes.size()));
    Put16(b, at + 12, uint16_t(side.size()));
    Put64(b, at + 16, uint64_t(time));
    b.insert(b.end(), side.begin(), side.end());
    b.insert(b.end(), frame.bytes.begin(), frame.bytes.end());
}

void AppendAudio(std::vector<uint8_t>& b, const std::vector<uint8_t>& block)
{
    const size_t at = b.size();
    b.resize(at + 8, 0);
    std::memcpy(&b[at], "00aa", 4);
    Put16(b, at + 4, uint16_t(block.size()));
    b.insert(b.end(), block.begin(), block.end());
}

// Every byte of the data is tested for a tag by the backward searches: only
// the chunks' own starts may look like one.
bool OnlyRealTags(const std::vector<uint8_t>& b, size_t end, const std::vector<Chunk>& chunks)
{
    auto digit = [](uint8_t c) { return c >= 0x30 && c <= 0x3F; };
    size_t next = 0;
    for (size_t p = kDataStart; p + 4 <= end; ++p) {
        const uint8_t* t = &b[p];
        const bool tag = digit(t[0]) && ((t[2] == 'i' && t[3] == 'p' && (t[1] == '0' || t[1] == '1')) ||
                                         (digit(t[1]) && t[2] == 'a' && t[3] == 'a'));
        while (next < chunks.size() && chunks[next].offset < p)
            ++next;
        const bool real = next < chunks.size() && chunks[next].offset == p;
        if (tag && !real) {
            std::fprintf(stderr, "fixturegen flint: a false chunk tag at offset %zu\n", p);
            return false;
        }
    }
    return true;
}

bool BuildFlintRecording(const FlintSpec& plan, ManifestFile& manifest, std::vector<uint8_t>& b)
{
    const FixtureClip& clip = FixtureClip::Builtin();
    const RecordingTimeline timeline(plan.timing, plan.seconds, clip, plan.channel);
    const PictureDamage damage = timeline.Placed(plan.damage);
    const int64_t slots = timeline.Slots();
    const int64_t base = StartUs(plan.start);
    b = BuildHeader(plan);
    FillSkippedArea(b);
    ChannelVoice voice(plan.channel);
    std::vector<Chunk> chunks;
    // Sound before the first picture takes the first picture's time: the
    // recorder's sound runs a block ahead of its pictures.
    // The recording starts at the first picture that keeps its time.
    const int64_t first = base + timeline.FirstKeptUs(damage);
    const int64_t last = base + timeline.LastKeptUs(damage);
    std::vector<uint8_t> block = voice.NextBlock(kVoiceFramesPerChunk);
    chunks.push_back({b.size(), 8 + block.size()});
    AppendAudio(b, block);
    manifest.AddFrame(first, FRAME_AUDIO, block);
    int64_t blocks = 1;

    size_t lastKey = 0;
    // Sound takes the time of the last picture a reader delivered.
    int64_t lastPicture = first;
    bool crossed = !plan.crossRefill;
    // The first chunk that would end behind the tag's place at the refill
    // starts there instead, behind a zero filler (no tag).
    auto crossRefill = [&](size_t size) {
        if (!crossed && b.size() + size > kFirstRefill - kTagBeforeRefill) {
            b.resize(kFirstRefill - kTagBeforeRefill, 0);
            crossed = true;
        }
    };
    for (int64_t i = 0; i < slots; ++i) {
        const ClipFrame& frame = clip.FrameAt(i);
        const int64_t time = base + timeline.PictureUs(i);
        const size_t videoSize = 24 + (HasSide(frame.key, i) ? kSideLength : 0) + frame.bytes.size();
        if (!timeline.Dropped(i)) {
            crossRefill(videoSize);
            const uint32_t distance = frame.key && lastKey ? uint32_t(b.size() - lastKey) : 0;
            if (frame.key)
                lastKey = b.size();
            const size_t at = b.size();
            chunks.push_back({at, videoSize});
            AppendVideo(b, plan, frame, i, time, distance);
            if (damage.Hits(i, slots))
                ApplyPictureDamage(b, damage, at + 8, at + 16);
            if (!damage.Hits(i, slots) || damage.MovesOnly(i, slots)) {
                const int64_t placed = damage.Hits(i, slots)
                                           ? PlacedMovedTime(time + damage.timeShiftUs, lastPicture, first, last, i == 0)
                                           : time;
                manifest.AddPicture(placed, frame);
                if (HasSide(frame.key, i))
                    manifest.AddFrame(placed, FRAME_SIDE_DATA, ExpectedSideData(i));
                lastPicture = placed;
            }
        }
        for (; blocks < 1 + timeline.SoundDue(i, kVoiceBlockUs); ++blocks) {
            block = voice.NextBlock(kVoiceFramesPerChunk);
            crossRefill(8 + block.size());
            chunks.push_back({b.size(), 8 + block.size()});
            AppendAudio(b, block);
            manifest.AddFrame(lastPicture, FRAME_AUDIO, block);
        }
    }
    if (plan.crossRefill && (!crossed || b.size() <= kFirstRefill)) {
        std::fprintf(stderr, "fixturegen flint: the long recording does not pass the first refill\n");
        return false;
    }
    const size_t dataEnd = b.size();
    if (!OnlyRealTags(b, dataEnd, chunks))
        return false;
    if (plan.dataEndField) {
        Put32(b, 68, uint32_t(dataEnd));
        // Stale bytes of an earlier recording behind the data: a later key frame.
        const ClipFrame& stale = clip.Frames()[0];
        AppendVideo(b, plan, stale, 0, base + timeline.SpanUs() + 250 * FixtureClip::kFrameStepUs, 0);
        AppendAudio(b, block);
    }
    manifest.channel = plan.channel;
    manifest.start = plan.start;
    manifest.special = plan.special ? 1 : 0;
    if (!plan.timing.Regular())
        manifest.frameRate = NamedRate(plan.timing, "flint");
    manifest.durationMs = int((last - first) / 1000);
    return true;
}

}  // namespace

int RunFlintFixture(const FixtureOptions& options)
{
    if (!OptionsFit(options, "flint", 4, 600))
        return 2;
    FixtureCard card(options, "flint");
    auto write = [&](const FlintSpec& plan, int group) {
        ManifestFile file;
        file.group = card.DayIndex() * 10 + group;
        std::vector<uint8_t> bytes;
        return BuildFlintRecording(plan, file, bytes) && card.AddRecording(FlintFileName(plan), bytes, std::move(file));
    };
    return card.Write([&] {
        // The normal group gives the data-end field (stale bytes behind it).
        // The alarm group: channels started a second apart, no data-end field,
        // the device type written in lower case.
        const bool groups = card.WriteChannelGroups<FlintSpec>([&](FlintSpec& plan, int group) {
            plan.dataEndField = !plan.special;
            if (plan.special) {
                plan.start.wSecond = uint16_t(plan.channel);
                plan.deviceType = "net_900_64zz";
            }
            return write(plan, group);
        });
        FlintSpec longSpec;
        longSpec.start = card.DayAt(10, 30);
        // Fewer pictures a second take longer to fill the reader's buffer.
        const TimingPlan& t = options.timing;
        const int slowest = t.changeAtSecond >= 0 ? std::min(t.rateTenths, t.changedRateTenths) : t.rateTenths;
        const int longSeconds = (kLongSeconds * 250 + slowest - 1) / slowest;
        longSpec.seconds = longSeconds > options.seconds ? longSeconds : options.seconds;
        longSpec.crossRefill = true;
        longSpec.damage = options.damage;
        longSpec.timing = options.timing;
        return groups && write(longSpec, 2);
    });
}
