// Writes fendra_ember cards: one ".grec" file per channel, a 172-byte header,
// unaligned video, audio and side-data chunks from offset 512 on, and in the
// second group of every day a key-frame index behind the data (whose headers
// also leave the start hour out, so the start comes from the file name).
// The layout here is written from the format's tables on its own.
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

constexpr int64_t kAudioLagUs = 20000;      // sound chunks carry their own stamps
constexpr int kVoiceFramesPerChunk = 2;     // 88-byte DVI4 frames: codec 0 picks that decoder by size
constexpr int64_t kVoiceBlockUs = 40000;
constexpr size_t kHeaderSize = 172;
constexpr size_t kDataBase = 512;

// The terminal texts the headers carry (tests compare them with the folder check).
constexpr const char* kText1 = "EMBER-DEVICE-000123";  // 19 characters: the header runs on behind it
constexpr const char* kText2 = "PLATE-E12345";
constexpr const char* kText3 = "DRIVER-WANG";
constexpr const char* kText4 = "FLEET-EMBER";

// An ember recording; an alarm recording (special) has the name mark '2'.
struct EmberSpec : RecordingPlan {
    bool withIndex = false;
    bool hourInHeader = true;   // false: header hour 255
    bool southWest = false;     // the GPS fix lies south and west
    uint32_t dataStartField = 0;
    IndexDamage indexDamage;
};

std::string EmberFileName(const EmberSpec& s)
{
    char name[64];
    std::snprintf(name, sizeof(name), "EMBR%04d-%02u%02u%02u-%02u%02u%02u-000000-00%c%c0%c00.grec", 1,
                  s.start.wYear % 100u, s.start.wMonth, s.start.wDay, s.start.wHour, s.start.wMinute,
                  s.start.wSecond, char('0' + NamedRate(s.timing, "ember")), s.special ? '2' : '0', char('1' + s.channel));
    return name;
}

std::vector<uint8_t> BuildHeader(const EmberSpec& s)
{
    std::vector<uint8_t> h(kHeaderSize, 0);
    Put32(h, 0, 0x12345678);
    Put32(h, 4, 0xA5A5A5A5);
    PutText(h, 8, kText1, 19);
    h[27] = 'X';
    h[37] = uint8_t(s.start.wYear - 2000);
    h[38] = uint8_t(s.start.wMonth);
    h[39] = uint8_t(s.start.wDay);
    h[40] = s.hourInHeader ? uint8_t(s.start.wHour) : 255;
    h[41] = uint8_t(s.start.wMinute);
    h[42] = uint8_t(s.start.wSecond);
    Put32(h, 72, s.dataStartField);
    PutText(h, 112, FixtureDriver(kText4), 20);
    PutText(h, 132, FixtureCompany(kText2), 20);
    PutText(h, 152, FixturePlate(kText3), 20);
    return h;
}

void AppendChunk(std::vector<uint8_t>& b, uint8_t tagByte, const char* kind, size_t headerSize,
                 const std::vector<uint8_t>& payload)
{
    const size_t at = b.size();
    b.resize(at + headerSize, 0);
    b[at] = tagByte;
    std::memcpy(&b[at + 1], kind, 3);
    Put32(b, at + 4, uint32_t(payload.size()));
    b.insert(b.end(), payload.begin(), payload.end());
}

// Degrees as a reader computes them from the recorder's whole minutes and
// fraction (1/3600 of 10^-7 degree).
double EmberDegrees(uint8_t degrees, uint8_t minutes, uint32_t fraction)
{
    return degrees + uint32_t(fraction / 3600.0 + minutes * 166666.66666666666) / 10000000.0;
}

// Layout of a frame's side-data payload, cycling through the format's forms.
enum class SideForm { FirstLayout, SecondWithBits01, SecondWithAllBits, NoGps };

struct SideChunk {
    std::vector<uint8_t> payload;
    std::vector<uint8_t> record;        // what a reader must deliver
};

SideChunk BuildSide(int64_t index, bool southWest)
{
    const SideForm form = SideForm(index % 4);
    SideChunk side;
    std::vector<uint8_t>& p = side.payload;
    if (form == SideForm::NoGps) {
        p.assign(12, 0);
        Put16(p, 0, 0x0001);
        Put16(p, 2, 12);
        side.record.assign(4, 0);
        return side;
    }
    const uint16_t flags = form == SideForm::FirstLayout ? 0x0008 : form == SideForm::SecondWithBits01 ? 0x000B : 0x000F;
    const size_t itemAt = form == SideForm::FirstLayout ? 4 : form == SideForm::SecondWithBits01 ? 24 : 36;
    p.assign(itemAt + 20, 0);
    Put16(p, 0, flags);
    Put16(p, 2, form == SideForm::FirstLayout ? 4 : uint16_t(itemAt));
    GpsItem item = FineUnitGpsItem(GpsAt(index));
    if (index % 3 == 0)
        item.speedUnit = 1;
    item.latHemisphere = southWest ? 'S' : 'N';
    item.lonHemisphere = southWest ? 'W' : 'E';
    PutGpsItem(p, itemAt, item);

    GpsRecord gps{};
    if (item.valid) {
        gps.valid = 1;
        const double lat = EmberDegrees(item.latDegrees, item.latMinutes, item.latFraction);
        const double lon = EmberDegrees(item.lonDegrees, item.lonMinutes, item.lonFraction);
        gps.latitude = southWest ? -lat : lat;
        gps.longitude = southWest ? -lon : lon;
        gps.direction = item.direction;
    }
    gps.speedUnit = int8_t(item.speedUnit);
    gps.speed = item.speed;
    side.record.assign(4, 0);
    Put16(side.record, 0, SIDE_HAS_GPS);
    AppendBytesOf(side.record, gps);
    return side;
}

// A tag as the readers test it at every byte: first byte 0x00..0x3F, then
// "0dc", "1dc", "1wb" or "9dc".
bool LooksLikeTag(const uint8_t* p)
{
    if (p[0] > 0x3F)
        return false;
    return std::memcmp(p + 1, "0dc", 3) == 0 || std::memcmp(p + 1, "1dc", 3) == 0 ||
           std::memcmp(p + 1, "1wb", 3) == 0 || std::memcmp(p + 1, "9dc", 3) == 0;
}

// The readers scan forwards and backwards byte by byte: a tag anywhere but at
// a chunk start would make them deliver frames that were never written.
bool HasFalseTag(const std::vector<uint8_t>& b, size_t dataEnd, const std::vector<size_t>& chunkStarts)
{
    size_t next = 0;
    for (size_t p = kDataBase; p + 4 <= dataEnd; ++p) {
        while (next < chunkStarts.size() && chunkStarts[next] < p)
            ++next;
        const bool chunkStart = next < chunkStarts.size() && chunkStarts[next] == p;
        if (LooksLikeTag(&b[p]) != chunkStart) {
            std::fprintf(stderr, "fixturegen ember: a false chunk tag at offset %zu\n", p);
            return true;
        }
    }
    return false;
}

bool BuildRecording(const EmberSpec& s, std::vector<uint8_t>& b, ManifestFile& manifest)
{
    const FixtureClip& clip = FixtureClip::Builtin();
    const RecordingTimeline timeline(s.timing, s.seconds, clip, s.channel);
    const PictureDamage damage = timeline.Placed(s.damage);
    const int64_t slots = timeline.Slots();
    const int64_t base = StartUs(s.start);
    b = BuildHeader(s);
    b.resize(kDataBase + s.dataStartField, 0);
    ChannelVoice voice(s.channel);
    std::vector<size_t> chunkStarts;
    struct Key { size_t offset; int64_t time; };
    std::vector<Key> keys;
    int64_t firstVideo = 0, lastVideo = 0;
    const int64_t first = base + timeline.FirstKeptUs(damage);
    const int64_t last = base + timeline.LastKeptUs(damage);
    int64_t lastPicture = first;
    // Side data takes the time of the last picture or sound before it.
    int64_t lastDelivered = first;
    int64_t blocks = 0;

    for (int64_t i = 0; i < slots; ++i) {
        const ClipFrame& frame = clip.FrameAt(i);
        const int64_t time = base + timeline.PictureUs(i);
        const uint8_t tagByte = uint8_t((i * 7 + s.channel) & 0x3F);

        if (!timeline.Dropped(i)) {
            const size_t at = b.size();
            chunkStarts.push_back(at);
            AppendChunk(b, tagByte, frame.key ? "0dc" : "1dc", 32, frame.bytes);
            if (frame.key) {
                Put32(b, at + 12, keys.empty() ? 0 : uint32_t(at - keys.back().offset));
                keys.push_back({at, time});
            }
            Put64(b, at + 16, uint64_t(time));
            if (damage.Hits(i, slots)) {
                ApplyPictureDamage(b, damage, at + 4, at + 16);
                if (damage.MovesOnly(i, slots)) {
                    lastPicture = PlacedMovedTime(time + damage.timeShiftUs, lastPicture, first, last, i == 0);
                    manifest.AddPicture(lastPicture, frame);
                    lastDelivered = lastPicture;
                }
            } else {
                manifest.AddPicture(time, frame);
                if (lastVideo == 0)
                    firstVideo = time;
                lastVideo = time;
                lastPicture = time;
                lastDelivered = time;
            }
        }

        for (; blocks < timeline.SoundDue(i, kVoiceBlockUs); ++blocks) {
            const std::vector<uint8_t> block = voice.NextBlock(kVoiceFramesPerChunk);
            const int64_t audioTime = base + timeline.SoundUs(blocks, kVoiceBlockUs) + kAudioLagUs;
            chunkStarts.push_back(b.size());
            const size_t audioAt = b.size();
            AppendChunk(b, tagByte, "1wb", 16, block);
            Put64(b, audioAt + 8, uint64_t(audioTime));
            manifest.AddFrame(audioTime, FRAME_AUDIO, block);
            lastDelivered = audioTime;
        }

        // The recorder's reading of the slot, written whether its picture was or not.
        const SideChunk side = BuildSide(i, s.southWest);
        chunkStarts.push_back(b.size());
        AppendChunk(b, tagByte, "9dc", 16, side.payload);
        manifest.AddFrame(lastDelivered, FRAME_SIDE_DATA, side.record);
    }
    const size_t dataEnd = b.size();
    if (HasFalseTag(b, dataEnd, chunkStarts))
        return false;
    int64_t lastTime = lastVideo;
    if (s.withIndex) {
        Put32(b, 68, uint32_t(dataEnd));
        b.resize(dataEnd + 8, 0);
        Put32(b, dataEnd, 0x08070620);
        for (size_t i = 0; i < keys.size(); ++i) {
            // A damaged entry names another offset and time than its key frame's.
            const bool damaged = s.indexDamage.Hits(int64_t(i));
            const size_t e = b.size();
            b.resize(e + 64, 0);
            Put32(b, e + 4, uint32_t(keys[i].offset + uint64_t(damaged ? s.indexDamage.offsetShift : 0)));
            Put64(b, e + 8, uint64_t(keys[i].time) + uint64_t(damaged ? s.indexDamage.timeShiftUs : 0));
        }
        // Indexed recordings end, for the reader, at their last key frame;
        // unless the first key frame's chunk no longer bears its entry's time
        // out (its time damaged): the reader then reads the chunks instead.
        if (!damage.MovesOnly(0, slots)) {
            firstVideo = keys.front().time;
            lastTime = keys.back().time;
        }
    }
    manifest.channel = s.channel;
    manifest.start = s.start;
    manifest.special = s.special ? 1 : 0;
    // From the start the readers give it: in front of the first undamaged
    // picture where the first one's time is damaged.
    manifest.durationMs = int((lastTime - std::min(firstVideo, first)) / 1000);
    if (!s.timing.Regular())
        manifest.frameRate = NamedRate(s.timing, "ember");
    return true;
}

}  // namespace

int RunEmberFixture(const FixtureOptions& options)
{
    if (!OptionsFit(options, "ember", 9, 3600))
        return 2;
    FixtureCard card(options, "ember");
    return card.Write([&] {
        // Group 0: plain recordings, scanned by the reader. Group 1: alarm
        // recordings with an index and no start hour in their headers.
        return card.WriteChannelGroups<EmberSpec>([&](EmberSpec& plan, int group) {
            plan.withIndex = plan.special;
            plan.hourInHeader = !plan.special;
            plan.southWest = plan.channel % 2 == 1;
            plan.dataStartField = uint32_t(37 * plan.channel);
            plan.indexDamage = options.indexDamage;
            ManifestFile file;
            file.group = group * 10 + plan.channel / 4;
            std::vector<uint8_t> bytes;
            return BuildRecording(plan, bytes, file) && card.AddRecording(EmberFileName(plan), bytes, std::move(file));
        });
    });
}
