// Writes fendra_amber cards: ASF or AVI channel recordings in a day folder
// (a normal and a special group), a protected ASF recording, and device event
// logs of both kinds with the events a search must report (events.txt).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include "AmberWriters.h"
#include "AviIndexDamage.h"
#include "FixtureBytes.h"
#include "FixtureCard.h"
#include "FixtureClip.h"
#include "G726Encoder.h"
#include "PathUtil.h"
#include "RecordTypes.h"
#include "VoiceEncoder.h"

namespace {

constexpr uint32_t kPrerollMs = 10000;
constexpr size_t kG726Payload = 100;            // 20 ms
constexpr int64_t kVoiceBlockUs = 20000;        // one voice frame a sound chunk or object
const SYSTEMTIME kDay{2023, 2, 0, 20, 0, 0, 0, 0};

// "A20230220-101500" "00" mark channel rate "0" extension: 26 characters.
std::string AmberName(char group, const SYSTEMTIME& t, bool special, int channel, int rate, const char* extension)
{
    char name[64];
    std::snprintf(name, sizeof(name), "%c%04u%02u%02u-%02u%02u%02u00%c%c%c0%s", group, t.wYear, t.wMonth, t.wDay,
                  t.wHour, t.wMinute, t.wSecond, special ? 'S' : 'N', char('1' + channel), RateCharacter(rate),
                  extension);
    return name;
}

// The AVI unit of time of the pictures' rate (in tenths), shortened.
AviFrameRate AviRateOf(int rateTenths)
{
    uint32_t scale = 10, rate = uint32_t(rateTenths);
    for (uint32_t d : {2u, 5u})
        while (scale % d == 0 && rate % d == 0) {
            scale /= d;
            rate /= d;
        }
    return {scale, rate};
}

// A chunk's place in its stream is its time: a dropped picture is an empty
// video chunk, and a pause as many empty video, side-data and sound chunks as
// its slots hold, so that what follows keeps its time.
bool BuildAvi(int channel, int seconds, const TimingPlan& timing, const PictureDamage& plannedDamage,
              const std::string& indexDamage, std::vector<uint8_t>& bytes, ManifestFile& manifest)
{
    const FixtureClip& clip = FixtureClip::Builtin();
    const RecordingTimeline timeline(timing, seconds, clip, channel);
    const PictureDamage damage = timeline.Placed(plannedDamage);
    const size_t voiceFrames = size_t(timeline.SoundBlocks(kVoiceBlockUs));
    const std::vector<uint8_t> voice = EncodeG726At40k(ChannelToneSamples(channel, voiceFrames), true);
    std::vector<AmberAviChunk> chunks;
    const int64_t frames = timeline.Slots();
    size_t voiceAt = 0;
    int64_t voiceIndex = 0;
    // Side data takes the time of the last picture a reader delivered.
    int64_t lastPicture = 0;
    for (int64_t i = 0; i < frames; ++i) {
        const ClipFrame& f = clip.FrameAt(i);
        const int64_t time = timeline.PictureUs(i);
        if (timeline.Dropped(i)) {
            chunks.push_back({0, false, {}});
        } else {
            chunks.push_back({0, f.key, f.bytes});
            if (damage.Hits(i, frames) && damage.setLength) {
                chunks.back().sizeWord = damage.length;
            } else {
                manifest.AddPicture(time, f);
                lastPicture = time;
            }
        }
        chunks.push_back({2, true, AmberSideBlock(i)});
        manifest.AddFrame(lastPicture, FRAME_SIDE_DATA, AmberExpectedSideRecord(i));
        for (int64_t k = 0; timeline.PauseBehind(i) && k < timeline.PauseSlots(); ++k) {
            chunks.push_back({0, false, {}});
            chunks.push_back({2, true, {}});
        }
        for (; voiceIndex < timeline.SoundDue(i, kVoiceBlockUs) && voiceAt + kG726Payload <= voice.size();
             ++voiceIndex) {
            for (int64_t k = 0; voiceIndex == timeline.FirstSoundBehindPause(kVoiceBlockUs) &&
                                k < int64_t(timing.pauseSeconds) * 1000000 / kVoiceBlockUs;
                 ++k)
                chunks.push_back({1, true, {}});
            std::vector<uint8_t> frame;
            AppendG726VoiceFrame(frame, voice.data() + voiceAt, kG726Payload);
            voiceAt += kG726Payload;
            manifest.AddFrame(timeline.SoundUs(voiceIndex, kVoiceBlockUs), FRAME_AUDIO, frame);
            chunks.push_back({1, true, std::move(frame)});
        }
    }
    bytes = BuildAmberAvi(chunks, AviRateOf(timing.rateTenths));
    // The reader's length: the video chunks, empty ones too, in whole seconds.
    manifest.durationMs = int((frames + timeline.PauseSlots()) * 10 / timing.rateTenths * 1000);
    if (!timing.Regular())
        manifest.frameRate = NamedRate(timing, "amber-avi");
    // The chunks are untouched: a reader delivers every frame as the manifest says.
    return indexDamage.empty() || DamageAviIndex(bytes, indexDamage);
}

void BuildAsf(int channel, int seconds, const SYSTEMTIME& start, const std::string& password,
              const FixtureOptions& options, std::vector<uint8_t>& bytes, ManifestFile& manifest)
{
    const FixtureClip& clip = FixtureClip::Builtin();
    const RecordingTimeline timeline(options.timing, seconds, clip, channel);
    const PictureDamage damage = timeline.Placed(options.damage);
    AmberAsfSpec plan;
    // The recorders count the preroll into the length; readers take 9 seconds off.
    plan.playDuration = (uint64_t(timeline.SpanSeconds()) * 1000 + kPrerollMs) * 10000;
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
    // A start that is no date: readers take the name's, which is the same.
    if (options.asfStartDamage >= 0)
        std::fill(plan.userData.begin() + 1, plan.userData.begin() + 7, uint8_t(options.asfStartDamage));
    ChannelVoice voice(channel);
    std::vector<AmberAsfFrame> frames;
    const int64_t count = timeline.Slots();
    // The recorder stamps its objects in milliseconds, the preroll ahead.
    auto stamp = [](int64_t us) { return kPrerollMs + uint32_t(us / 1000); };
    auto timeOf = [](uint32_t ms) { return (int64_t(ms) - int64_t(kPrerollMs)) * 1000; };
    const int64_t first = timeOf(stamp(timeline.FirstKeptUs(damage)));
    const int64_t last = timeOf(stamp(timeline.LastKeptUs(damage)));
    int64_t lastPicture = first;
    int64_t voiceIndex = 0;
    for (int64_t i = 0; i < count; ++i) {
        const ClipFrame& f = clip.FrameAt(i);
        const uint32_t ms = stamp(timeline.Dropped(i) ? timeline.SlotUs(i) : timeline.PictureUs(i));
        const int64_t time = timeOf(ms);
        const bool scramble = f.key && !password.empty();
        if (!timeline.Dropped(i)) {
            frames.push_back({kAmberAsfVideo, ms, f.key,
                              scramble ? AmberScramble(f.bytes, password, user.checkLength) : f.bytes});
            if (damage.Hits(i, count)) {
                frames.back().sizeWord = damage.setLength ? damage.length : 0;
                frames.back().timeMs = uint32_t(int64_t(ms) + damage.timeShiftUs / 1000);
                // The stream's 32-bit milliseconds, the preroll taken off.
                const int64_t moved = timeOf(frames.back().timeMs);
                if (damage.MovesOnly(i, count)) {
                    lastPicture = PlacedMovedTime(moved, lastPicture, first, last, i == 0);
                    manifest.AddPicture(lastPicture, f);
                }
            } else {
                manifest.AddPicture(time, f);
                lastPicture = time;
            }
        }
        // The reading of the slot, written whether its picture was or not.
        frames.push_back({kAmberAsfSideData, ms, true, AmberSideBlock(i)});
        manifest.AddFrame(time, FRAME_SIDE_DATA, AmberExpectedSideRecord(i));
        for (; voiceIndex < timeline.SoundDue(i, kVoiceBlockUs); ++voiceIndex) {
            std::vector<uint8_t> block = voice.NextBlock(1);
            const uint32_t voiceMs = stamp(timeline.SoundUs(voiceIndex, kVoiceBlockUs));
            manifest.AddFrame(timeOf(voiceMs), FRAME_AUDIO, block);
            frames.push_back({kAmberAsfAudio, voiceMs, true, std::move(block)});
        }
    }
    bytes = BuildAmberAsf(plan, frames);
    manifest.durationMs = (timeline.SpanSeconds() + int(kPrerollMs / 1000) - 9) * 1000;
    if (!options.timing.Regular())
        manifest.frameRate = NamedRate(options.timing, "amber-asf");
}

int RunCard(const FixtureOptions& options, bool asf)
{
    const char* family = asf ? "amber-asf" : "amber-avi";
    if (!OptionsFit(options, family, 9, 0))
        return 2;
    FixtureCard card(options, family, kDay);
    // Group 0 is a normal recording, group 1 an alarm recording.
    const bool written = card.WriteDays([&] {
        return card.WriteChannelGroups<RecordingPlan>([&](const RecordingPlan& plan, int group) {
            ManifestFile file;
            file.channel = plan.channel;
            file.start = plan.start;
            file.special = group;
            file.group = card.DayIndex() * 10 + group;
            std::vector<uint8_t> bytes;
            if (asf) {
                BuildAsf(plan.channel, plan.seconds, plan.start, "", options, bytes, file);
            } else if (!BuildAvi(plan.channel, plan.seconds, plan.timing, plan.damage, options.aviIndexDamage, bytes,
                                 file)) {
                std::fprintf(stderr, "fixturegen %s: no index to damage\n", family);
                return false;
            }
            const std::string name = AmberName('A', plan.start, plan.special, plan.channel,
                                               NamedRate(plan.timing, family), asf ? ".264" : ".avi");
            return card.AddRecording(name, bytes, std::move(file));
        });
    });
    if (!written)
        return 1;
    if (asf) {
        // A protected recording, kept out of the card so that the card opens without a password.
        if (!card.OpenFolder("protected/"))
            return 1;
        SYSTEMTIME start = kDay;
        start.wHour = 11;
        ManifestFile file;
        file.start = start;
        file.group = 100;
        std::vector<uint8_t> bytes;
        BuildAsf(0, options.seconds, start, kAmberPassword, options, bytes, file);
        if (!card.AddRecording(AmberName('P', start, false, 0, NamedRate(options.timing, family), ".264"), bytes,
                               std::move(file)))
            return 1;
    }
    return card.Finish();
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
    Put32(b, 4, uint32_t(count + 1));                 // promises one more than is there
    for (const Record& r : records) {
        const size_t at = b.size();
        b.resize(at + 48, 0);
        PutTime(b, at, r.time);
        Put32(b, at + 8, r.kind);
        if (r.kind == 10002) {
            b[at + 12] = r.b12;
            b[at + 13] = r.b13;
        } else {
            Put32(b, at + 12, r.type);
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
        Put32(b, at + 4, r.type);
        PutTime(b, at + 8, t);
        Put32(b, at + 68, r.limit1);
        Put32(b, at + 72, r.limit2);
        Put32(b, at + 76, r.value);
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
        Put32(b, at + 12, type);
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
        if (!CreateFolderTree(folder) || !WriteFileBytes(options.outFolder + "withlog/mdvr.log", MdvrLog(e)) ||
            !WriteFileBytes(folder + "Alarm_20230220.bin", AlarmLog(ignored)))
            return 1;
        all.push_back(std::move(e));
    }
    // .bin logs: alarms first, whatever the names sort like; the case of a name does not matter.
    {
        ExpectedEvents e{"binlogs/2023-02-20/", {}};
        const std::string folder = options.outFolder + e.folder;
        std::vector<uint8_t> alarms = AlarmLog(e);
        std::vector<uint8_t> operations = OperateLog(e);
        if (!CreateFolderTree(folder) || !WriteFileBytes(folder + "ALARM_z.BIN", alarms) ||
            !WriteFileBytes(folder + "Operate_a.bin", operations) || !WriteFileBytes(folder + "notes.bin", alarms))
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
    if (!out)
        return 1;
    return FixtureCard(options, "eventlogs").Finish();
}
