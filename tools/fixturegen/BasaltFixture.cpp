// Writes fendra_basalt cards: ".mdv" files that hold several channels each,
// with G.726 voice (40 kbit/s, ITU packing) and side-data blocks in their MDV
// layout. The byte layout is platform/tressil/README.md, written again here
// on its own. Per day folder:
//   group 0: one file with every channel (10:15:00);
//   group 1: two alarm files of the same second sharing the channels (10:20:00);
//   group 2: one file of one channel, its extension in capitals (10:25:00).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>
#include "FixtureClip.h"
#include "FixtureFamily.h"
#include "G726Encoder.h"
#include "Manifest.h"
#include "PathUtil.h"
#include "RecordTypes.h"
#include "TimeUtil.h"
#include "VehicleData.h"
#include "VoiceEncoder.h"

namespace {

constexpr int64_t kFrameStepUs = 1000000 / FixtureClip::kFrameRate;
constexpr int kSideDataEvery = 5;               // one side-data block every 200 ms
constexpr int kVoiceSamples = 160;              // per voice frame
constexpr int kVoiceFramesPerPicture = 2;       // 40 ms of sound with every picture
constexpr int kG726Bits = 5;                    // 40 kbit/s
constexpr size_t kVoicePayload = kVoiceSamples * kG726Bits / 8;
constexpr size_t kHeaderSize = 2048;
constexpr size_t kFrameHeadSize = 16;

// The header texts every fixture file carries (tests compare with them).
constexpr const char* kText2 = "PLATE-B12345";
constexpr const char* kText3 = "NOT-COPIED";
constexpr const char* kText4 = "FLEET-CO";
constexpr const char* kText5 = "DEV0001234";    // all 10 bytes: a reader keeps 9

void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}
void Put64(std::vector<uint8_t>& b, size_t at, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}
void PutText(std::vector<uint8_t>& b, size_t at, const char* text, size_t field)
{
    const size_t n = std::strlen(text);
    std::memcpy(&b[at], text, n < field ? n : field);
}

struct BasaltFileSpec {
    std::string name;
    SYSTEMTIME start{};
    std::vector<int> channels;
    bool special = false;
    int group = 0;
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
    SensorSample s = SensorAt(index);
    Put16(b, 12, uint16_t(s.x));
    Put16(b, 14, uint16_t(s.y));
    Put16(b, 16, uint16_t(s.z));
    Put16(b, 18, uint16_t(s.scale));
    b[20] = IgnitionOnAt(index) ? 1 : 0;
    b[27] = InputLinesAt(index);
    GpsSample g = GpsAt(index);
    b[32] = g.valid ? 'A' : 'V';
    b[33] = g.speedUnit;
    Put16(b, 34, uint16_t(g.speed * 100));
    b[36] = g.latDegrees;
    b[37] = g.latMinutes;
    b[38] = g.lonDegrees;
    b[39] = g.lonMinutes;
    Put32(b, 40, MdvFraction(g.latFraction));
    Put32(b, 44, MdvFraction(g.lonFraction));
    Put16(b, 48, uint16_t(g.direction * 100));
    b[50] = g.north ? 'N' : 'S';
    b[51] = g.east ? 'E' : 'W';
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
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&gps);
    out.insert(out.end(), p, p + sizeof(gps));
    return out;
}

std::vector<uint8_t> Header(const BasaltFileSpec& plan, int seconds)
{
    std::vector<uint8_t> h(kHeaderSize, 0);
    std::memcpy(&h[0], "MDVH", 4);
    Put32(h, 4, 1);
    for (int c : plan.channels)
        h[8] |= uint8_t(1u << c);
    PutText(h, 20, kText2, 20);
    PutText(h, 40, kText3, 20);
    PutText(h, 60, kText4, 20);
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
        Put32(h, at + 8, FixtureClip::kFrameRate);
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

// The channel's tone as one G.726 stream, enough for every picture.
std::vector<uint8_t> VoiceStream(int channel, int64_t pictures)
{
    ToneSource tone(440.0 + 110.0 * channel, 8000);
    std::vector<int16_t> samples(size_t(pictures * kVoiceFramesPerPicture * kVoiceSamples));
    for (size_t pos = 0; pos < samples.size(); pos += kVoiceSamples)
        tone.Next(&samples[pos]);
    return EncodeG726(samples, kG726Bits, false);
}

// Writes one file; fills one manifest entry per channel it holds.
bool WriteBasaltFile(const std::string& dayFolder, const std::string& dayName, const BasaltFileSpec& plan,
                     int seconds, Manifest& manifest)
{
    const FixtureClip& clip = FixtureClip::Builtin();
    const int64_t pictures = int64_t(seconds) * FixtureClip::kFrameRate;
    const int64_t base = SystemTimeToSeconds(plan.start) * 1000000;
    std::vector<ManifestFile> entries(plan.channels.size());
    std::vector<std::vector<uint8_t>> voice;
    for (int c : plan.channels) {
        voice.push_back(VoiceStream(c, pictures));
        if (voice.back().size() < size_t(pictures) * kVoiceFramesPerPicture * kVoicePayload) {
            std::fprintf(stderr, "fixturegen basalt: the G.726 encoder is missing or failed\n");
            return false;
        }
    }

    std::vector<uint8_t> b = Header(plan, seconds);
    for (int64_t i = 0; i < pictures; ++i) {
        const int64_t time = base + i * kFrameStepUs;
        if (i % kSideDataEvery == 0) {
            std::vector<uint8_t> block = SideBlock(i);
            AppendFrame(b, plan.channels.front(), FRAME_SIDE_DATA, time, block.data(), block.size());
            std::vector<uint8_t> record = ExpectedSideData(i);
            for (ManifestFile& e : entries)
                e.frameLines.push_back(FrameLine(time, FRAME_SIDE_DATA, record.data(), uint32_t(record.size())));
        }
        const ClipFrame& frame = clip.Frames()[size_t(i % int64_t(clip.Frames().size()))];
        const uint32_t type = frame.key ? FRAME_VIDEO_KEY : FRAME_VIDEO;
        for (size_t k = 0; k < plan.channels.size(); ++k) {
            AppendFrame(b, plan.channels[k], int(type), time, frame.bytes.data(), frame.bytes.size());
            entries[k].frameLines.push_back(FrameLine(time, type, frame.bytes.data(), uint32_t(frame.bytes.size())));
        }
        for (size_t k = 0; k < plan.channels.size(); ++k) {
            std::vector<uint8_t> audio;
            for (int v = 0; v < kVoiceFramesPerPicture; ++v)
                AppendG726VoiceFrame(audio, &voice[k][size_t(i * kVoiceFramesPerPicture + v) * kVoicePayload],
                                     kVoicePayload);
            AppendFrame(b, plan.channels[k], FRAME_AUDIO, time, audio.data(), audio.size());
            entries[k].frameLines.push_back(FrameLine(time, FRAME_AUDIO, audio.data(), uint32_t(audio.size())));
        }
    }

    const std::string path = dayFolder + plan.name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    if (!out) {
        std::fprintf(stderr, "fixturegen basalt: cannot write %s\n", path.c_str());
        return false;
    }
    for (size_t k = 0; k < plan.channels.size(); ++k) {
        entries[k].relativePath = dayName + "/" + plan.name;
        entries[k].channel = plan.channels[k];
        entries[k].start = plan.start;
        entries[k].durationMs = seconds * 1000;
        entries[k].special = plan.special ? 1 : 0;
        entries[k].group = plan.group;
        manifest.Add(std::move(entries[k]));
    }
    return true;
}

// Positions 20-21 of a name: the channel mask in hex, its first character also
// the frame rate. Up to four channels 'P' (25 frames/s, no channel bits) leads.
std::string MaskText(const std::vector<int>& channels)
{
    unsigned mask = 0;
    for (int c : channels)
        mask |= 1u << c;
    char text[12];
    if (mask <= 0xF)
        std::snprintf(text, sizeof(text), "P%X", mask);
    else
        std::snprintf(text, sizeof(text), "%02X", mask);
    return text;
}

std::string FileName(const SYSTEMTIME& start, bool special, const char* serial, const std::vector<int>& channels,
                     const char* extension)
{
    char name[64];
    std::snprintf(name, sizeof(name), "H%04u%02u%02u-%02u%02u%02u%c%s%s%s", start.wYear, start.wMonth, start.wDay,
                  start.wHour, start.wMinute, start.wSecond, special ? 'A' : 'N', serial,
                  MaskText(channels).c_str(), extension);
    return name;
}

std::vector<BasaltFileSpec> DayFiles(const SYSTEMTIME& day, int channels, int dayIndex)
{
    auto at = [&](uint16_t minute) {
        SYSTEMTIME t = day;
        t.wHour = 10;
        t.wMinute = minute;
        t.wSecond = 0;
        return t;
    };
    std::vector<int> all, firstHalf, secondHalf;
    for (int c = 0; c < channels; ++c) {
        all.push_back(c);
        (c < (channels + 1) / 2 ? firstHalf : secondHalf).push_back(c);
    }
    std::vector<BasaltFileSpec> files;
    files.push_back({FileName(at(15), false, "000", all, ".mdv"), at(15), all, false, dayIndex * 10});
    files.push_back({FileName(at(20), true, "001", firstHalf, ".mdv"), at(20), firstHalf, true, dayIndex * 10 + 1});
    if (!secondHalf.empty())
        files.push_back({FileName(at(20), true, "002", secondHalf, ".mdv"), at(20), secondHalf, true,
                         dayIndex * 10 + 1});
    const std::vector<int> last{channels - 1};
    files.push_back({FileName(at(25), false, "000", last, ".MDV"), at(25), last, false, dayIndex * 10 + 2});
    return files;
}

}  // namespace

int RunBasaltFixture(const FixtureOptions& options)
{
    if (options.days < 1 || options.channels < 1 || options.channels > 8 || options.seconds < 1 ||
        options.seconds > 600) {
        std::fprintf(stderr, "fixturegen basalt: days >= 1, channels 1..8, seconds 1..600\n");
        return 2;
    }
    Manifest manifest("basalt");
    const SYSTEMTIME firstDay{2023, 1, 0, 15, 0, 0, 0, 0};
    for (int d = 0; d < options.days; ++d) {
        const SYSTEMTIME day = OffsetSystemTime(firstDay, int64_t(d) * 86400);
        char dayName[32];
        std::snprintf(dayName, sizeof(dayName), "%04u-%02u-%02u", day.wYear, day.wMonth, day.wDay);
        const std::string dayFolder = options.outFolder + dayName + "/";
        if (!CreateFolderTree(dayFolder)) {
            std::fprintf(stderr, "fixturegen basalt: cannot create %s\n", dayFolder.c_str());
            return 1;
        }
        for (const BasaltFileSpec& plan : DayFiles(day, options.channels, d))
            if (!WriteBasaltFile(dayFolder, dayName, plan, options.seconds, manifest))
                return 1;
        // Neither is a recording: the search passes over both.
        std::ofstream(dayFolder + "readme.txt") << "not a recording\n";
        std::ofstream(dayFolder + "H20230115-101500N000PF.txt") << "not a recording\n";
    }
    if (!manifest.Write(options.outFolder + "manifest.txt")) {
        std::fprintf(stderr, "fixturegen basalt: cannot write the manifest\n");
        return 1;
    }
    return 0;
}
