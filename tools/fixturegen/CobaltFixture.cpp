// Writes fendra_cobalt recordings and cards. The layout here is written from
// the format's tables on its own; the readers' tests add hand-built bytes.
#include "CobaltFixture.h"
#include <cstdio>
#include <cstring>
#include <fstream>
#include "FixtureClip.h"
#include "FixtureFamily.h"
#include "PathUtil.h"
#include "RecordTypes.h"
#include "TimeUtil.h"
#include "VehicleData.h"
#include "VoiceEncoder.h"

namespace {

constexpr int64_t kFrameStepUs = 1000000 / FixtureClip::kFrameRate;
constexpr int kVoiceFramesPerChunk = 2;     // 40 ms of sound after every frame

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
    size_t n = std::strlen(text);
    std::memcpy(&b[at], text, n < field ? n : field);
}

void PadTo8(std::vector<uint8_t>& b)
{
    while (b.size() % 8)
        b.push_back(0);
}

SYSTEMTIME ClockAt(const SYSTEMTIME& start, int64_t seconds)
{
    return OffsetSystemTime(start, seconds);
}

// The side-data record a reader must build for a video frame.
std::vector<uint8_t> ExpectedSideData(bool key, int64_t index)
{
    std::vector<uint8_t> out(4, 0);
    uint16_t flags = SIDE_HAS_SENSOR | SIDE_HAS_STATUS;
    if (key) {
        flags |= SIDE_HAS_GPS;
        GpsRecord gps{};
        GpsSample g = GpsAt(index);
        if (g.valid) {
            gps.valid = 1;
            gps.speedUnit = g.speedUnit;
            gps.direction = uint16_t(g.direction * 100);
            gps.speed = uint16_t(g.speed * 100);
            gps.longitude = g.Longitude();
            gps.latitude = g.Latitude();
        }
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&gps);
        out.insert(out.end(), p, p + sizeof(gps));
    }
    SensorSample s = SensorAt(index);
    SensorRecord sensor{};
    sensor.x = s.x;
    sensor.y = s.y;
    sensor.z = s.z;
    sensor.scale = s.scale;
    const uint8_t* ps = reinterpret_cast<const uint8_t*>(&sensor);
    out.insert(out.end(), ps, ps + sizeof(sensor));
    StatusRecord status{};
    status.bytes[0] = IgnitionOnAt(index) ? 1 : 0;
    status.bytes[7] = InputLinesAt(index);
    const uint8_t* pt = reinterpret_cast<const uint8_t*>(&status);
    out.insert(out.end(), pt, pt + sizeof(status));
    Put16(out, 0, flags);
    Put16(out, 2, uint16_t(out.size()));
    return out;
}

std::vector<uint8_t> BuildHeader(const CobaltRecordingSpec& plan, int endSeconds)
{
    std::vector<uint8_t> h(176, 0);
    Put32(h, 0, 0x55662345);
    h[45] = uint8_t(plan.start.wYear % 100);
    h[46] = uint8_t(plan.start.wMonth);
    h[47] = uint8_t(plan.start.wDay);
    h[48] = uint8_t(plan.start.wHour);
    h[49] = uint8_t(plan.start.wMinute);
    h[50] = uint8_t(plan.start.wSecond);
    SYSTEMTIME end = plan.unfinished ? plan.start : ClockAt(plan.start, endSeconds);
    h[51] = uint8_t(end.wHour);
    h[52] = uint8_t(end.wMinute);
    h[53] = uint8_t(end.wSecond);
    h[54] = plan.special ? 3 : 1;
    PutText(h, 108, "PLATE-B12345", 17);
    PutText(h, 125, "DRIVER-LI", 17);
    PutText(h, 142, "FLEET-CO", 17);
    h[159] = 7;
    PutText(h, 160, "AB12", 5);
    PutText(h, 165, "DEV000123", 9);
    return h;
}

void AppendVideoChunk(std::vector<uint8_t>& b, const CobaltRecordingSpec& plan, const ClipFrame& frame,
                      int64_t index, int64_t time)
{
    const size_t at = b.size();
    const size_t headerSize = frame.key ? 88 : 64;
    b.resize(at + headerSize, 0);
    b[at] = uint8_t(0x30 | (plan.channel & 0x0F));    // the low nibble is free
    b[at + 1] = frame.key ? '0' : '1';
    b[at + 2] = 'd';
    b[at + 3] = 'c';
    std::memcpy(&b[at + 4], "H264", 4);
    Put32(b, at + 8, uint32_t(frame.bytes.size()));
    Put64(b, at + 16, uint64_t(time));
    SensorSample s = SensorAt(index);
    Put16(b, at + 24, uint16_t(s.x));
    Put16(b, at + 26, uint16_t(s.y));
    Put16(b, at + 28, uint16_t(s.z));
    Put16(b, at + 30, uint16_t(s.scale));
    b[at + 38] = InputLinesAt(index);
    b[at + 39] = IgnitionOnAt(index) ? 0 : 1;
    if (frame.key) {
        GpsSample g = GpsAt(index);
        const size_t gps = at + 56;
        b[gps] = g.valid ? 'A' : 'V';
        b[gps + 1] = g.speedUnit;
        Put16(b, gps + 2, g.speed);
        b[gps + 4] = g.latDegrees;
        b[gps + 5] = g.latMinutes;
        b[gps + 6] = g.lonDegrees;
        b[gps + 7] = g.lonMinutes;
        Put32(b, gps + 8, uint32_t(g.latFraction));
        Put32(b, gps + 12, uint32_t(g.lonFraction));
        Put16(b, gps + 16, g.direction);
        b[gps + 18] = g.north ? 'N' : 'S';
        b[gps + 19] = g.east ? 'E' : 'W';
    }
    SYSTEMTIME clock = ClockAt(plan.start, index * kFrameStepUs / 1000000);
    const size_t dt = at + (frame.key ? 80 : 56);
    b[dt] = uint8_t(clock.wYear % 100);
    b[dt + 1] = uint8_t(clock.wMonth);
    b[dt + 2] = uint8_t(clock.wDay);
    b[dt + 3] = uint8_t(clock.wHour);
    b[dt + 4] = uint8_t(clock.wMinute);
    b[dt + 5] = uint8_t(clock.wSecond);
    b.insert(b.end(), frame.bytes.begin(), frame.bytes.end());
    PadTo8(b);
}

std::vector<uint8_t> NextAudioBlock(VoiceEncoder& encoder, ToneSource& tone)
{
    std::vector<uint8_t> block;
    int16_t samples[kVoiceSamplesPerFrame];
    for (int i = 0; i < kVoiceFramesPerChunk; ++i) {
        tone.Next(samples);
        encoder.EncodeFrame(samples, block);
    }
    return block;
}

void AppendAudioChunk(std::vector<uint8_t>& b, const std::vector<uint8_t>& block)
{
    const size_t at = b.size();
    b.resize(at + 8, 0);
    std::memcpy(&b[at], "03wb", 4);
    Put16(b, at + 4, uint16_t(block.size()));
    b.insert(b.end(), block.begin(), block.end());
    PadTo8(b);
}

}  // namespace

int64_t CobaltBaseTime(const SYSTEMTIME& start)
{
    return SystemTimeToSeconds(start) * 1000000;
}

std::string CobaltFileName(const CobaltRecordingSpec& plan)
{
    SYSTEMTIME end = plan.unfinished ? plan.start : ClockAt(plan.start, plan.seconds);
    char name[96];
    std::snprintf(name, sizeof(name), "%02u%02u%02u-%02u%02u%02u-%02u%02u%02u-%c0100P000000-0001.h264",
                  plan.start.wYear % 100u, plan.start.wMonth, plan.start.wDay, plan.start.wHour,
                  plan.start.wMinute, plan.start.wSecond, end.wHour, end.wMinute, end.wSecond,
                  char('1' + plan.channel));
    return name;
}

std::vector<uint8_t> BuildCobaltRecording(const CobaltRecordingSpec& plan, ManifestFile& manifest,
                                          std::vector<CobaltChunk>* chunks)
{
    const FixtureClip& clip = FixtureClip::Builtin();
    const int64_t frameCount = int64_t(plan.seconds) * FixtureClip::kFrameRate;
    const int64_t base = CobaltBaseTime(plan.start);
    std::vector<uint8_t> b = BuildHeader(plan, plan.seconds);
    VoiceEncoder encoder;
    ToneSource tone(440.0 + 110.0 * plan.channel, 8000);

    auto note = [&](int type, int64_t offset, int64_t time) {
        if (chunks)
            chunks->push_back({offset, int64_t(b.size()) - offset, type, time});
    };
    // Sound before the first picture carries time 0.
    int64_t offset = int64_t(b.size());
    std::vector<uint8_t> block = NextAudioBlock(encoder, tone);
    AppendAudioChunk(b, block);
    note(FRAME_AUDIO, offset, 0);
    manifest.frameLines.push_back(FrameLine(0, FRAME_AUDIO, block.data(), uint32_t(block.size())));

    for (int64_t i = 0; i < frameCount; ++i) {
        const ClipFrame& frame = clip.Frames()[size_t(i % int64_t(clip.Frames().size()))];
        const int64_t time = base + i * kFrameStepUs;
        offset = int64_t(b.size());
        AppendVideoChunk(b, plan, frame, i, time);
        note(frame.key ? FRAME_VIDEO_KEY : FRAME_VIDEO, offset, time);
        manifest.frameLines.push_back(FrameLine(time, frame.key ? FRAME_VIDEO_KEY : FRAME_VIDEO,
                                                frame.bytes.data(), uint32_t(frame.bytes.size())));
        std::vector<uint8_t> side = ExpectedSideData(frame.key, i);
        manifest.frameLines.push_back(FrameLine(time, FRAME_SIDE_DATA, side.data(), uint32_t(side.size())));

        offset = int64_t(b.size());
        block = NextAudioBlock(encoder, tone);
        AppendAudioChunk(b, block);
        note(FRAME_AUDIO, offset, time);
        manifest.frameLines.push_back(FrameLine(time, FRAME_AUDIO, block.data(), uint32_t(block.size())));
    }

    manifest.channel = plan.channel;
    manifest.start = plan.start;
    manifest.special = plan.special ? 1 : 0;
    // Without a written end time a reader takes the last picture's clock second.
    manifest.durationMs = plan.unfinished ? int(((frameCount - 1) * kFrameStepUs / 1000000) * 1000)
                                          : plan.seconds * 1000;
    return b;
}

bool WriteCobaltRecording(const std::string& path, const CobaltRecordingSpec& plan, ManifestFile& manifest,
                          std::vector<CobaltChunk>* chunks)
{
    std::vector<uint8_t> bytes = BuildCobaltRecording(plan, manifest, chunks);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return static_cast<bool>(out);
}

int RunCobaltFixture(const FixtureOptions& options)
{
    if (options.days < 1 || options.channels < 1 || options.channels > 9 || options.seconds < 1) {
        std::fprintf(stderr, "fixturegen cobalt: days >= 1, channels 1..9, seconds >= 1\n");
        return 2;
    }
    Manifest manifest("cobalt");
    const SYSTEMTIME firstDay{2023, 1, 0, 15, 0, 0, 0, 0};
    for (int d = 0; d < options.days; ++d) {
        SYSTEMTIME day = OffsetSystemTime(firstDay, int64_t(d) * 86400);
        char dayName[32];
        std::snprintf(dayName, sizeof(dayName), "%04u-%02u-%02u", day.wYear, day.wMonth, day.wDay);
        const std::string dayFolder = options.outFolder + dayName + "/";
        if (!CreateFolderTree(dayFolder)) {
            std::fprintf(stderr, "fixturegen cobalt: cannot create %s\n", dayFolder.c_str());
            return 1;
        }
        // Group 0 starts together; group 1 is an unfinished alarm recording
        // whose channels started a second apart.
        for (int group = 0; group < 2; ++group) {
            for (int channel = 0; channel < options.channels; ++channel) {
                CobaltRecordingSpec plan;
                plan.start = day;
                plan.start.wHour = 10;
                plan.start.wMinute = group == 0 ? 15 : 20;
                plan.start.wSecond = group == 0 ? 0 : uint16_t(channel % 4);
                plan.channel = channel;
                plan.seconds = options.seconds;
                plan.special = group == 1;
                plan.unfinished = group == 1;
                ManifestFile file;
                const std::string name = CobaltFileName(plan);
                file.relativePath = std::string(dayName) + "/" + name;
                file.group = group * 10 + channel / 4;
                if (!WriteCobaltRecording(dayFolder + name, plan, file)) {
                    std::fprintf(stderr, "fixturegen cobalt: cannot write %s\n", (dayFolder + name).c_str());
                    return 1;
                }
                manifest.Add(std::move(file));
            }
        }
        // Not a recording: the search passes over it.
        std::ofstream(dayFolder + "readme.txt") << "not a recording\n";
    }
    if (!manifest.Write(options.outFolder + "manifest.txt")) {
        std::fprintf(stderr, "fixturegen cobalt: cannot write the manifest\n");
        return 1;
    }
    return 0;
}
