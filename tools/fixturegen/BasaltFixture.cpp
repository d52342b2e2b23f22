// Writes fendra_basalt cards: ".mdv" files that hold several channels each,
// with G.726 voice (40 kbit/s, ITU packing) and side-data blocks in their MDV
// layout. The byte layout is platform/tressil/README.md, written again here
// on its own. Per day folder:
//   group 0: one file with every channel (10:15:00);
//   group 1: two alarm files of the same second sharing the channels (10:20:00);
//   group 2: one file of one channel, its extension in capitals (10:25:00).
#include <cstdio>
#include <string>
#include <vector>
#include "FixtureBytes.h"
#include "FixtureCard.h"
#include "FixtureClip.h"
#include "G726Encoder.h"
#include "RecordTypes.h"
#include "SideItems.h"
#include "VoiceEncoder.h"

namespace {

constexpr int64_t kReadingEveryUs = 200000;     // one side-data block every 200 ms
constexpr int kVoiceSamples = 160;              // per voice frame
constexpr int kVoiceFramesPerBlock = 2;         // 40 ms of sound in every audio frame
constexpr int64_t kVoiceBlockUs = 40000;
constexpr int kG726Bits = 5;                    // 40 kbit/s: 5 bits a sample
constexpr size_t kVoicePayload = kVoiceSamples * kG726Bits / 8;
constexpr size_t kHeaderSize = 2048;
constexpr size_t kFrameHeadSize = 16;

// The header texts every fixture file carries (tests compare with them).
constexpr const char* kText2 = "PLATE-B12345";
constexpr const char* kText3 = "NOT-COPIED";
constexpr const char* kText4 = "FLEET-CO";
constexpr const char* kText5 = "DEV0001234";    // all 10 bytes: a reader keeps 9

struct BasaltFileSpec {
    std::string name;
    SYSTEMTIME start{};
    std::vector<int> channels;
    bool special = false;
    int group = 0;
    int rate = 25;              // what the name says, as its reader reports it (the header's says the named rate)
};

// Recorder's fraction of a minute: the MDV block counts 1/600,000,000 minute.
uint32_t MdvFraction(int32_t tenThousandths) { return uint32_t(tenThousandths) * 60000u; }

double Degrees(uint8_t degrees, uint8_t minutes, uint32_t fraction)
{
    const double sum = fraction * (1.0 / 3600.0) + minutes * (10000000.0 / 60.0);
    return degrees + double(uint32_t(int64_t(sum))) * 1e-7;
}

// Side-data block in the MDV layout: sensor at 12, status at 20, GPS at 32
// (the offset the block names at 2); only the GPS item is decoded.
std::vector<uint8_t> SideBlock(int64_t index)
{
    std::vector<uint8_t> b(52, 0);
    Put16(b, 0, 0x000D);
    Put16(b, 2, 32);
    PutSensorItem(b, 12, SensorAt(index));
    b[20] = IgnitionOnAt(index) ? 1 : 0;
    b[27] = InputLinesAt(index);
    PutGpsItem(b, 32, FineUnitGpsItem(GpsAt(index)));
    return b;
}

// The record a reader must build from SideBlock(index).
std::vector<uint8_t> ExpectedSideData(int64_t index)
{
    GpsSample g = GpsAt(index);
    GpsRecord gps{};
    if (g.valid) {
        gps.valid = 1;
        double lat = Degrees(g.latDegrees, g.latMinutes, MdvFraction(g.latFraction));
        double lon = Degrees(g.lonDegrees, g.lonMinutes, MdvFraction(g.lonFraction));
        gps.latitude = g.north ? lat : -lat;
        gps.longitude = g.east ? lon : -lon;
        gps.direction = uint16_t(g.direction * 100);
    }
    gps.speedUnit = g.speedUnit;
    gps.speed = uint16_t(g.speed * 100);
    std::vector<uint8_t> out(4, 0);
    Put16(out, 0, SIDE_HAS_GPS);
    AppendBytesOf(out, gps);
    return out;
}

std::vector<uint8_t> Header(const BasaltFileSpec& plan, int seconds, int rate)
{
    std::vector<uint8_t> h(kHeaderSize, 0);
    std::memcpy(&h[0], "MDVH", 4);
    Put32(h, 4, 1);
    for (int c : plan.channels)
        h[8] |= uint8_t(1u << c);
    PutText(h, 20, FixtureCompany(kText2), 20);
    PutText(h, 40, kText3, 20);     // not a text of the reader's: the format carries no plate
    PutText(h, 60, FixtureDriver(kText4), 20);
    PutText(h, 80, kText5, 10);
    for (int i = 0; i < 8; ++i) {
        char name[20];
        std::snprintf(name, sizeof(name), "IN-%d", i + 1);
        PutText(h, 180 + 60 * size_t(i), name, 20);
    }
    for (int c : plan.channels) {
        const size_t at = 1024 + 32 * size_t(c);
        std::memcpy(&h[at], "H264", 4);
        Put16(h, at + 4, FixtureClip::kWidth);
        Put16(h, at + 6, FixtureClip::kHeight);
        Put32(h, at + 8, uint32_t(rate));
        Put64(h, at + 16, uint64_t(seconds) * 1000000u);
    }
    return h;
}

void AppendFrame(std::vector<uint8_t>& b, int channel, int kind, int64_t time, const uint8_t* data, size_t length)
{
    const size_t at = b.size();
    b.resize(at + kFrameHeadSize, 0);
    b[at] = 'M';
    b[at + 1] = 'F';
    b[at + 2] = uint8_t(channel);
    b[at + 3] = uint8_t(kind);
    Put32(b, at + 4, uint32_t(length));
    Put64(b, at + 8, uint64_t(time));
    b.insert(b.end(), data, data + length);
}

// The channel's tone as one G.726 stream of `blocks` blocks.
std::vector<uint8_t> VoiceStream(int channel, int64_t blocks)
{
    return EncodeG726At40k(ChannelToneSamples(channel, size_t(blocks * kVoiceFramesPerBlock)), false);
}

// Writes one file with one manifest entry per channel it holds; the damage
// falls on its first channel. Its pictures, sound and readings follow the
// timing plan; a reading every 200 ms of the recorder's clock, in front of
// the first picture slot at or after it.
bool WriteBasaltFile(FixtureCard& card, const BasaltFileSpec& plan, int seconds, const PictureDamage& damage,
                     const TimingPlan& timing)
{
    const FixtureClip& clip = FixtureClip::Builtin();
    std::vector<RecordingTimeline> timelines;
    for (int c : plan.channels)
        timelines.emplace_back(timing, seconds, clip, c);
    const RecordingTimeline& clock = timelines.front();
    const int64_t slots = clock.Slots();
    const int64_t base = StartUs(plan.start);
    const PictureDamage placed = clock.Placed(damage);
    std::vector<ManifestFile> entries(plan.channels.size());
    std::vector<std::vector<uint8_t>> voice;
    for (int c : plan.channels)
        voice.push_back(VoiceStream(c, clock.SoundBlocks(kVoiceBlockUs)));

    std::vector<uint8_t> b = Header(plan, clock.SpanSeconds(), NamedRate(timing, "basalt"));
    // The first channel's kept pictures bound its recording.
    const int64_t first = base + clock.FirstKeptUs(placed);
    const int64_t last = base + clock.LastKeptUs(placed);
    int64_t lastPicture = first;
    int64_t readings = 0, blocks = 0;
    for (int64_t i = 0; i < slots; ++i) {
        for (; readings * kReadingEveryUs <= clock.RecordedUs(i); ++readings) {
            const int64_t time = base + clock.ClockUs(readings * kReadingEveryUs);
            std::vector<uint8_t> block = SideBlock(i);
            AppendFrame(b, plan.channels.front(), FRAME_SIDE_DATA, time, block.data(), block.size());
            std::vector<uint8_t> record = ExpectedSideData(i);
            for (ManifestFile& e : entries)
                e.AddFrame(time, FRAME_SIDE_DATA, record);
        }
        const ClipFrame& frame = clip.FrameAt(i);
        const uint32_t type = frame.key ? FRAME_VIDEO_KEY : FRAME_VIDEO;
        for (size_t k = 0; k < plan.channels.size() && !clock.Dropped(i); ++k) {
            const int64_t time = base + timelines[k].PictureUs(i);
            const size_t at = b.size();
            AppendFrame(b, plan.channels[k], int(type), time, frame.bytes.data(), frame.bytes.size());
            if (k == 0 && placed.Hits(i, slots)) {
                ApplyPictureDamage(b, placed, at + 4, at + 8);
                if (placed.MovesOnly(i, slots)) {
                    lastPicture = PlacedMovedTime(time + placed.timeShiftUs, lastPicture, first, last, i == 0);
                    entries[k].AddPicture(lastPicture, frame);
                }
            } else {
                entries[k].AddPicture(time, frame);
                if (k == 0)
                    lastPicture = time;
            }
        }
        for (; blocks < clock.SoundDue(i, kVoiceBlockUs); ++blocks) {
            const int64_t time = base + clock.SoundUs(blocks, kVoiceBlockUs);
            for (size_t k = 0; k < plan.channels.size(); ++k) {
                std::vector<uint8_t> audio;
                for (int v = 0; v < kVoiceFramesPerBlock; ++v)
                    AppendG726VoiceFrame(audio, &voice[k][size_t(blocks * kVoiceFramesPerBlock + v) * kVoicePayload],
                                         kVoicePayload);
                AppendFrame(b, plan.channels[k], FRAME_AUDIO, time, audio.data(), audio.size());
                entries[k].AddFrame(time, FRAME_AUDIO, audio);
            }
        }
    }
    for (size_t k = 0; k < plan.channels.size(); ++k) {
        entries[k].channel = plan.channels[k];
        entries[k].start = plan.start;
        entries[k].durationMs = clock.SpanSeconds() * 1000;
        entries[k].special = plan.special ? 1 : 0;
        entries[k].group = plan.group;
        if (!timing.Regular())
            entries[k].frameRate = plan.rate;
    }
    return card.AddRecording(plan.name, b, std::move(entries));
}

unsigned Mask(const std::vector<int>& channels)
{
    unsigned mask = 0;
    for (int c : channels)
        mask |= 1u << c;
    return mask;
}

// Positions 20-21 of a name: the channel mask in hex, its first character also
// the frame rate. Up to four channels the rate's character (16..35: no channel
// bits, 'P' 25 frames/s) leads.
std::string MaskText(const std::vector<int>& channels, int rate)
{
    const unsigned mask = Mask(channels);
    char text[12];
    if (mask <= 0xF)
        std::snprintf(text, sizeof(text), "%c%X", RateCharacter(rate), mask);
    else
        std::snprintf(text, sizeof(text), "%02X", mask);
    return text;
}

// The rate a file's name says: the one asked for, or its mask's first digit.
int RateOfName(const std::vector<int>& channels, int rate)
{
    const unsigned mask = Mask(channels);
    return mask <= 0xF ? rate : int(mask >> 4);
}

BasaltFileSpec FileOf(const SYSTEMTIME& start, bool special, const char* serial, const std::vector<int>& channels,
                      const char* extension, int group, int rate)
{
    char name[64];
    std::snprintf(name, sizeof(name), "H%04u%02u%02u-%02u%02u%02u%c%s%s%s", start.wYear, start.wMonth, start.wDay,
                  start.wHour, start.wMinute, start.wSecond, special ? 'A' : 'N', serial,
                  MaskText(channels, rate).c_str(), extension);
    return {name, start, channels, special, group, RateOfName(channels, rate)};
}

std::vector<BasaltFileSpec> DayFiles(const FixtureCard& card, int channels, int rate)
{
    const int dayIndex = card.DayIndex();
    auto at = [&](int minute) { return card.DayAt(10, minute); };
    std::vector<int> all, firstHalf, secondHalf;
    for (int c = 0; c < channels; ++c) {
        all.push_back(c);
        (c < (channels + 1) / 2 ? firstHalf : secondHalf).push_back(c);
    }
    std::vector<BasaltFileSpec> files;
    files.push_back(FileOf(at(15), false, "000", all, ".mdv", dayIndex * 10, rate));
    files.push_back(FileOf(at(20), true, "001", firstHalf, ".mdv", dayIndex * 10 + 1, rate));
    if (!secondHalf.empty())
        files.push_back(FileOf(at(20), true, "002", secondHalf, ".mdv", dayIndex * 10 + 1, rate));
    const std::vector<int> last{channels - 1};
    files.push_back(FileOf(at(25), false, "000", last, ".MDV", dayIndex * 10 + 2, rate));
    return files;
}

}  // namespace

int RunBasaltFixture(const FixtureOptions& options)
{
    if (!OptionsFit(options, "basalt", 8, 600))
        return 2;
    FixtureCard card(options, "basalt");
    return card.Write([&] {
        for (const BasaltFileSpec& plan : DayFiles(card, options.channels, NamedRate(options.timing, "basalt")))
            if (!WriteBasaltFile(card, plan, options.seconds, options.damage, options.timing))
                return false;
        // Not a recording either, though named like one: the search passes over it.
        card.AddNotRecording("H20230115-101500N000PF.txt");
        return true;
    });
}
