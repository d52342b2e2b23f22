// Writes fendra_amber cards: ASF or AVI channel recordings in a day folder
// (a normal and a special group), a protected ASF recording, and device event
// logs of both kinds with the events a search must report (events.txt).
#include <cstdio>
#include <cstring>
#include <fstream>
#include "AmberWriters.h"
#include "FixtureClip.h"
#include "FixtureFamily.h"
#include "G726Encoder.h"
#include "Manifest.h"
#include "PathUtil.h"
#include "RecordTypes.h"
#include "TimeUtil.h"
#include "VoiceEncoder.h"

namespace {

constexpr int64_t kFrameStepUs = 1000000 / FixtureClip::kFrameRate;
constexpr uint32_t kPrerollMs = 10000;
constexpr int kG726Bits = 5;                    // 40 kbit/s
constexpr size_t kG726Payload = 100;            // 20 ms
constexpr int kVoicePerFrame = 2;               // 20 ms voice frames per 40 ms picture
const SYSTEMTIME kDay{2023, 2, 0, 20, 0, 0, 0, 0};

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return static_cast<bool>(out);
}

// "A20230220-101500" "00" mark channel rate "0" extension: 26 characters.
std::string AmberName(char group, const SYSTEMTIME& t, bool special, int channel, const char* extension)
{
    char name[64];
    std::snprintf(name, sizeof(name), "%c%04u%02u%02u-%02u%02u%02u00%c%cP0%s", group, t.wYear, t.wMonth, t.wDay,
                  t.wHour, t.wMinute, t.wSecond, special ? 'S' : 'N', char('1' + channel), extension);
    return name;
}

std::vector<int16_t> Tone(int channel, int seconds)
{
    ToneSource tone(440.0 + 110.0 * channel, 8000);
    std::vector<int16_t> samples(size_t(seconds) * 8000);
    for (size_t at = 0; at + kVoiceSamplesPerFrame <= samples.size(); at += kVoiceSamplesPerFrame)
        tone.Next(&samples[at]);
    return samples;
}

const ClipFrame& ClipAt(int64_t i)
{
    const auto& frames = FixtureClip::Builtin().Frames();
    return frames[size_t(i % int64_t(frames.size()))];
}

bool BuildAvi(int channel, int seconds, std::vector<uint8_t>& bytes, ManifestFile& manifest)
{
    const std::vector<uint8_t> voice = EncodeG726(Tone(channel, seconds), kG726Bits, true);
    if (voice.empty())
        return false;
    std::vector<AmberAviChunk> chunks;
    const int64_t frames = int64_t(seconds) * FixtureClip::kFrameRate;
    size_t voiceAt = 0;
    int64_t voiceIndex = 0;
    for (int64_t i = 0; i < frames; ++i) {
        const ClipFrame& f = ClipAt(i);
        const int64_t time = i * kFrameStepUs;
        chunks.push_back({0, f.key, f.bytes});
        manifest.frameLines.push_back(
            FrameLine(time, f.key ? FRAME_VIDEO_KEY : FRAME_VIDEO, f.bytes.data(), uint32_t(f.bytes.size())));
        chunks.push_back({2, true, AmberSideBlock(i)});
        const std::vector<uint8_t> record = AmberExpectedSideRecord(i);
        manifest.frameLines.push_back(FrameLine(time, FRAME_SIDE_DATA, record.data(), uint32_t(record.size())));
        for (int k = 0; k < kVoicePerFrame && voiceAt + kG726Payload <= voice.size(); ++k) {
            std::vector<uint8_t> frame;
            AppendG726VoiceFrame(frame, voice.data() + voiceAt, kG726Payload);
            voiceAt += kG726Payload;
            manifest.frameLines.push_back(
                FrameLine(voiceIndex * 20000, FRAME_AUDIO, frame.data(), uint32_t(frame.size())));
            chunks.push_back({1, true, std::move(frame)});
            voiceIndex++;
        }
    }
    bytes = BuildAmberAvi(chunks, FixtureClip::kFrameRate);
    manifest.durationMs = seconds * 1000;
    return true;
}

void BuildAsf(int channel, int seconds, const SYSTEMTIME& start, const std::string& password,
              std::vector<uint8_t>& bytes, ManifestFile& manifest)
{
    AmberAsfSpec plan;
    // The recorders count the preroll into the length; readers take 9 seconds off.
    plan.playDuration = (uint64_t(seconds) * 1000 + kPrerollMs) * 10000;
    plan.prerollMs = kPrerollMs;
    AmberUserDataSpec user;
    user.year = start.wYear;
    user.month = start.wMonth;
    user.day = start.wDay;
    user.hour = start.wHour;
    user.minute = start.wMinute;
    user.second = start.wSecond;
    user.password = password;
    plan.userData = BuildAmberUserData(user);
    VoiceEncoder encoder;
    ToneSource tone(440.0 + 110.0 * channel, 8000);
    std::vector<AmberAsfFrame> frames;
    const int64_t count = int64_t(seconds) * FixtureClip::kFrameRate;
    for (int64_t i = 0; i < count; ++i) {
        const ClipFrame& f = ClipAt(i);
        const int64_t time = i * kFrameStepUs;
        const uint32_t ms = kPrerollMs + uint32_t(time / 1000);
        const bool scramble = f.key && !password.empty();
        frames.push_back({kAmberAsfVideo, ms, f.key, scramble ? AmberScramble(f.bytes, password, user.checkLength)
                                                              : f.bytes});
        manifest.frameLines.push_back(
            FrameLine(time, f.key ? FRAME_VIDEO_KEY : FRAME_VIDEO, f.bytes.data(), uint32_t(f.bytes.size())));
        frames.push_back({kAmberAsfSideData, ms, true, AmberSideBlock(i)});
        const std::vector<uint8_t> record = AmberExpectedSideRecord(i);
        manifest.frameLines.push_back(FrameLine(time, FRAME_SIDE_DATA, record.data(), uint32_t(record.size())));
        for (int k = 0; k < kVoicePerFrame; ++k) {
            int16_t samples[kVoiceSamplesPerFrame];
            tone.Next(samples);
            std::vector<uint8_t> voice;
            encoder.EncodeFrame(samples, voice);
            const uint32_t voiceMs = ms + uint32_t(k * 20);
            manifest.frameLines.push_back(
                FrameLine(int64_t(voiceMs - kPrerollMs) * 1000, FRAME_AUDIO, voice.data(), uint32_t(voice.size())));
            frames.push_back({kAmberAsfAudio, voiceMs, true, std::move(voice)});
        }
    }
    bytes = BuildAmberAsf(plan, frames);
    manifest.durationMs = (seconds + int(kPrerollMs / 1000) - 9) * 1000;
}

int RunCard(const FixtureOptions& options, bool asf)
{
    const char* family = asf ? "amber-asf" : "amber-avi";
    if (options.days < 1 || options.channels < 1 || options.channels > 9 || options.seconds < 1) {
        std::fprintf(stderr, "fixturegen %s: days >= 1, channels 1..9, seconds >= 1\n", family);
        return 2;
    }
    Manifest manifest(asf ? "amber-asf" : "amber-avi");
    for (int d = 0; d < options.days; ++d) {
        const SYSTEMTIME day = OffsetSystemTime(kDay, int64_t(d) * 86400);
        char dayName[32];
        std::snprintf(dayName, sizeof(dayName), "%04u-%02u-%02u", day.wYear, day.wMonth, day.wDay);
        const std::string dayFolder = options.outFolder + dayName + "/";
        if (!CreateFolderTree(dayFolder))
            return 1;
        // Group 0 is a normal recording, group 1 an alarm recording.
        for (int group = 0; group < 2; ++group) {
            SYSTEMTIME start = day;
            start.wHour = 10;
            start.wMinute = group == 0 ? 15 : 20;
            for (int channel = 0; channel < options.channels; ++channel) {
                ManifestFile file;
                const std::string name = AmberName('A', start, group == 1, channel, asf ? ".264" : ".avi");
                file.relativePath = std::string(dayName) + "/" + name;
                file.channel = channel;
                file.start = start;
                file.special = group;
                file.group = d * 10 + group;
                std::vector<uint8_t> bytes;
                if (asf)
                    BuildAsf(channel, options.seconds, start, "", bytes, file);
                else if (!BuildAvi(channel, options.seconds, bytes, file)) {
                    std::fprintf(stderr, "fixturegen %s: no G.726 encoder\n", family);
                    return 1;
                }
                if (!WriteBytes(dayFolder + name, bytes))
                    return 1;
                manifest.Add(std::move(file));
            }
        }
        std::ofstream(dayFolder + "readme.txt") << "not a recording\n";
    }
    if (asf) {
        // A protected recording, kept out of the card so that the card opens without a password.
        const std::string folder = options.outFolder + "protected/";
        if (!CreateFolderTree(folder))
            return 1;
        SYSTEMTIME start = kDay;
        start.wHour = 11;
        ManifestFile file;
        const std::string name = AmberName('P', start, false, 0, ".264");
        file.relativePath = "protected/" + name;
        file.start = start;
        file.group = 100;
        std::vector<uint8_t> bytes;
        BuildAsf(0, options.seconds, start, kAmberPassword, bytes, file);
        if (!WriteBytes(folder + name, bytes))
            return 1;
        manifest.Add(std::move(file));
    }
    if (!manifest.Write(options.outFolder + "manifest.txt")) {
        std::fprintf(stderr, "fixturegen %s: cannot write the manifest\n", family);
        return 1;
    }
    return 0;
}

// Event logs: what each searched folder must report, in fendra-probe's words.
struct ExpectedEvents {
    std::string folder;
    std::vector<std::string> lines;
};

std::string EventLine(const SYSTEMTIME& t, int category, int code)
{
    char line[96];
    std::snprintf(line, sizeof(line), "%04u-%02u-%02u %02u:%02u:%02u category %d code %d", t.wYear, t.wMonth, t.wDay,
                  t.wHour, t.wMinute, t.wSecond, category, code);
    return line;
}

void PutLe32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

void PutTime(std::vector<uint8_t>& b, size_t at, const SYSTEMTIME& t)
{
    b[at] = uint8_t(t.wYear - 2000);
    b[at + 1] = uint8_t(t.wMonth);
    b[at + 2] = uint8_t(t.wDay);
    b[at + 3] = uint8_t(t.wHour);
    b[at + 4] = uint8_t(t.wMinute);
    b[at + 5] = uint8_t(t.wSecond);
}

SYSTEMTIME At(int hour, int minute, int second)
{
    SYSTEMTIME t = kDay;
    t.wHour = uint16_t(hour);
    t.wMinute = uint16_t(minute);
    t.wSecond = uint16_t(second);
    return t;
}

std::vector<uint8_t> MdvrLog(ExpectedEvents& expected)
{
    struct Record { SYSTEMTIME time; uint32_t kind; uint8_t b12, b13; uint32_t type; std::vector<int> codes; };
    const Record records[] = {
        {At(8, 0, 1), 10002, 0x03, 0x21, 0, {1017, 1018, 1001, 1006}},
        {At(8, 5, 0), 10001, 0, 0, 5, {}},              // operations: only a day read reports them
        {At(8, 6, 0), 10000, 0, 0, 1, {}},
        {At(9, 30, 15), 10002, 0x08, 0x1C, 0, {1019, 1003, 1004, 1005}},
        {At(23, 59, 59), 10002, 0x04, 0x42, 0, {1002}},  // bit 2 of byte 12, bit 6 of byte 13: not events
    };
    const size_t count = sizeof(records) / sizeof(records[0]);
    std::vector<uint8_t> b(32, 0);
    PutLe32(b, 4, uint32_t(count + 1));                 // promises one more than is there
    for (const Record& r : records) {
        const size_t at = b.size();
        b.resize(at + 48, 0);
        PutTime(b, at, r.time);
        PutLe32(b, at + 8, r.kind);
        if (r.kind == 10002) {
            b[at + 12] = r.b12;
            b[at + 13] = r.b13;
        } else {
            PutLe32(b, at + 12, r.type);
        }
        for (int code : r.codes)
            expected.lines.push_back(EventLine(r.time, EVENT_ALARM, code));
    }
    b.resize(b.size() + 20, 0xEE);                      // a cut-off last record
    return b;
}

std::vector<uint8_t> AlarmLog(ExpectedEvents& expected)
{
    struct Record { uint32_t type; uint32_t limit1, limit2, value; int code; };
    const Record records[] = {
        {0x10001, 0, 0, 0, 1001}, {0x10008, 0, 0, 0, 1008}, {0x10009, 0, 0, 0, 0}, {0x1000B, 0, 0, 0, 1101},
        {0x1000C, 80, 60, 90, 1019}, {0x1000C, 80, 60, 70, 1020}, {0x1000C, 80, 60, 60, 0},
        {0x1000F, 0, 0, 0, 1103}, {0x10013, 0, 0, 0, 1107}, {1102, 0, 0, 0, 1102}, {0x10014, 0, 0, 0, 0},
    };
    std::vector<uint8_t> b(768, 0x11);
    int n = 0;
    for (const Record& r : records) {
        const size_t at = b.size();
        b.resize(at + 100, 0);
        const SYSTEMTIME t = At(12, 0, n++);
        PutLe32(b, at + 4, r.type);
        PutTime(b, at + 8, t);
        PutLe32(b, at + 68, r.limit1);
        PutLe32(b, at + 72, r.limit2);
        PutLe32(b, at + 76, r.value);
        if (r.code)
            expected.lines.push_back(EventLine(t, EVENT_ALARM, r.code));
    }
    b.resize(b.size() + 50, 0);                         // a cut-off last record
    return b;
}

std::vector<uint8_t> OperateLog(ExpectedEvents& expected)
{
    const uint32_t types[] = {0x20001, 0x2001E, 0x2001F, 0x20010, 0x20000};
    std::vector<uint8_t> b(768, 0x22);
    int n = 0;
    for (uint32_t type : types) {
        const size_t at = b.size();
        b.resize(at + 32, 0);
        const SYSTEMTIME t = At(13, 30, n++);
        PutTime(b, at + 4, t);
        PutLe32(b, at + 12, type);
        if (type >= 0x20001 && type <= 0x2001E)
            expected.lines.push_back(EventLine(t, EVENT_OPERATION, int(2100 + (type - 0x20000))));
    }
    return b;
}

}  // namespace

int RunAmberAsfFixture(const FixtureOptions& options)
{
    return RunCard(options, true);
}

int RunAmberAviFixture(const FixtureOptions& options)
{
    return RunCard(options, false);
}

int RunAmberEventLogFixture(const FixtureOptions& options)
{
    std::vector<ExpectedEvents> all;
    // One log above the recording folder: the .bin logs beside it are not read.
    {
        ExpectedEvents e{"withlog/2023-02-20/", {}};
        const std::string folder = options.outFolder + e.folder;
        ExpectedEvents ignored;
        if (!CreateFolderTree(folder) || !WriteBytes(options.outFolder + "withlog/mdvr.log", MdvrLog(e)) ||
            !WriteBytes(folder + "Alarm_20230220.bin", AlarmLog(ignored)))
            return 1;
        all.push_back(std::move(e));
    }
    // .bin logs: alarms first, whatever the names sort like; the case of a name does not matter.
    {
        ExpectedEvents e{"binlogs/2023-02-20/", {}};
        const std::string folder = options.outFolder + e.folder;
        std::vector<uint8_t> alarms = AlarmLog(e);
        std::vector<uint8_t> operations = OperateLog(e);
        if (!CreateFolderTree(folder) || !WriteBytes(folder + "ALARM_z.BIN", alarms) ||
            !WriteBytes(folder + "Operate_a.bin", operations) || !WriteBytes(folder + "notes.bin", alarms))
            return 1;
        all.push_back(std::move(e));
    }
    std::ofstream out(options.outFolder + "events.txt", std::ios::trunc);
    for (const ExpectedEvents& e : all) {
        out << "folder " << e.folder << "\n";
        for (const std::string& line : e.lines)
            out << line << "\n";
        out << "end\n";
    }
    Manifest manifest("eventlogs");
    return out && manifest.Write(options.outFolder + "manifest.txt") ? 0 : 1;
}
