// Writes fendra_cobalt recordings and cards. The layout here is written from
// the format's tables on its own; the readers' tests add hand-built bytes.
#include "CobaltFixture.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include "FixtureBytes.h"
#include "FixtureCard.h"
#include "FixtureClip.h"
#include "RecordTypes.h"
#include "SideItems.h"
#include "TimeUtil.h"
#include "VoiceEncoder.h"

namespace {

constexpr int kVoiceFramesPerChunk = 2;     // 40 ms of sound in every audio chunk
// The same 40 ms in microseconds. It must change together with kVoiceFramesPerChunk: SoundDue
// counts blocks by this length, NextBlock fills them by frames.
constexpr int64_t kVoiceBlockUs = 40000;

void PadTo8(std::vector<uint8_t>& b)
{
    // Aligns to the start of the whole file, which also aligns each chunk because the file header
    // (176 bytes) is a multiple of 8. A buffer of 269 bytes gets 3 zeros; the length fields in the
    // chunks leave this padding out.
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
    // Room for the flags and the total length, filled in last, when the records behind them are
    // known.
    std::vector<uint8_t> out(4, 0);
    uint16_t flags = SIDE_HAS_SENSOR | SIDE_HAS_STATUS;
    // Only key frames have a GPS item in their chunk header, so only their record holds one.
    if (key) {
        flags |= SIDE_HAS_GPS;
        GpsRecord gps{};
        GpsSample g = GpsAt(index);
        // Without a valid fix the GPS record stays all zero, speed and unit included, but is still
        // present and flagged.
        if (g.valid) {
            gps.valid = 1;
            gps.speedUnit = g.speedUnit;
            gps.direction = uint16_t(g.direction * 100);
            gps.speed = uint16_t(g.speed * 100);
            gps.longitude = g.Longitude();
            gps.latitude = g.Latitude();
        }
        AppendBytesOf(out, gps);
    }
    SensorReading s = SensorAt(index);
    SensorRecord sensor{};
    sensor.x = s.x;
    sensor.y = s.y;
    sensor.z = s.z;
    sensor.scale = s.scale;
    AppendBytesOf(out, sensor);
    StatusRecord status{};
    status.bytes[0] = IgnitionOnAt(index) ? 1 : 0;
    status.bytes[7] = InputLinesAt(index);
    AppendBytesOf(out, status);
    Put16(out, 0, flags);
    // The length counts these four leading bytes too.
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
    // An unfinished recording repeats its start as its end, just as CobaltFileName does.
    SYSTEMTIME end = plan.unfinished ? plan.start : ClockAt(plan.start, endSeconds);
    // The end has a time of day but no date, so a recording running past midnight ends at an
    // earlier time than it starts.
    h[51] = uint8_t(end.wHour);
    h[52] = uint8_t(end.wMinute);
    h[53] = uint8_t(end.wSecond);
    h[54] = plan.special ? 3 : 1;
    PutText(h, 108, FixtureCompany("PLATE-B12345"), 17);
    PutText(h, 125, FixturePlate("DRIVER-LI"), 17);
    PutText(h, 142, FixtureDriver("FLEET-CO"), 17);
    h[159] = 7;
    PutText(h, 160, "AB12", 5);
    PutText(h, 165, "DEV000123", 9);
    return h;
}

// index: the picture's slot (its vehicle data); sinceStartUs: its time in the recording.
void AppendVideoChunk(std::vector<uint8_t>& b, const CobaltRecordingSpec& plan, const ClipFrame& frame,
                      int64_t index, int64_t time, int64_t sinceStartUs)
{
    const size_t at = b.size();
    // The 24 bytes more in a key frame's header hold the GPS item at 56, which pushes the clock
    // from 56 to 80.
    const size_t headerSize = frame.key ? 88 : 64;
    b.resize(at + headerSize, 0);
    b[at] = uint8_t(0x30 | (plan.channel & 0x0F));    // the low nibble is free
    b[at + 1] = frame.key ? '0' : '1';
    b[at + 2] = 'd';
    b[at + 3] = 'c';
    std::memcpy(&b[at + 4], "H264", 4);
    // The picture's own length, without the padding added at the end.
    Put32(b, at + 8, uint32_t(frame.bytes.size()));
    Put64(b, at + 16, uint64_t(time));
    PutSensorItem(b, at + 24, SensorAt(index));
    b[at + 38] = InputLinesAt(index);
    // Inverted against the expected status record: here 0 means ignition on, there 1 does.
    b[at + 39] = IgnitionOnAt(index) ? 0 : 1;
    if (frame.key)
        PutGpsItem(b, at + 56, WholeUnitGpsItem(GpsAt(index)));
    // The clock has whole seconds only; the finer time is the 64-bit one at 16. A picture
    // 1,960,000 microseconds in shows the start plus 1 second.
    SYSTEMTIME clock = ClockAt(plan.start, sinceStartUs / 1000000);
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

void AppendAudioChunk(std::vector<uint8_t>& b, const std::vector<uint8_t>& block)
{
    const size_t at = b.size();
    b.resize(at + 8, 0);
    // The id is the same for each channel; unlike the video id it does not carry the channel
    // number.
    std::memcpy(&b[at], "03wb", 4);
    // A 16-bit length, so a block must stay below 65536 bytes.
    Put16(b, at + 4, uint16_t(block.size()));
    b.insert(b.end(), block.begin(), block.end());
    PadTo8(b);
}

}  // namespace

int64_t CobaltBaseTime(const SYSTEMTIME& start)
{
    return StartUs(start);
}

std::string CobaltFileName(const CobaltRecordingSpec& plan)
{
    SYSTEMTIME end = plan.unfinished ? plan.start : ClockAt(plan.start, plan.timing.SpanSeconds(plan.seconds));
    char name[96];
    // Channels count from 1 in the name: channel 0 is written '1', channel 8 '9'.
    std::snprintf(name, sizeof(name), "%02u%02u%02u-%02u%02u%02u-%02u%02u%02u-%c0100%c000000-0001.h264",
                  plan.start.wYear % 100u, plan.start.wMonth, plan.start.wDay, plan.start.wHour,
                  plan.start.wMinute, plan.start.wSecond, end.wHour, end.wMinute, end.wSecond,
                  char('1' + plan.channel), RateCharacter(NamedRate(plan.timing, "cobalt")));
    return name;
}

std::vector<uint8_t> BuildCobaltRecording(const CobaltRecordingSpec& plan, ManifestFile& manifest,
                                          std::vector<CobaltChunk>* chunks)
{
    return BuildCobaltRecordingOf(FixtureClip::Builtin(), plan, manifest, chunks);
}

// Builds the file's bytes and, in step with them, the manifest of what a reader must deliver, so a
// change to one usually needs the same change to the other. Frames are added to the manifest as
// passed in, so hand over a fresh one. chunks may be null.
std::vector<uint8_t> BuildCobaltRecordingOf(const FixtureClip& clip, const CobaltRecordingSpec& plan,
                                            ManifestFile& manifest, std::vector<CobaltChunk>* chunks)
{
    const RecordingTimeline timeline(plan.timing, plan.seconds, clip, plan.channel);
    const PictureDamage damage = timeline.Placed(plan.damage);
    const int64_t slots = timeline.Slots();
    const int64_t base = CobaltBaseTime(plan.start);
    std::vector<uint8_t> b = BuildHeader(plan, timeline.SpanSeconds());
    ChannelVoice voice(plan.channel);

    // Call right after a chunk is appended and before anything else is: its length is taken from
    // offset to the present end of b, padding included.
    auto note = [&](int type, int64_t offset, int64_t time) {
        if (chunks)
            chunks->push_back({offset, int64_t(b.size()) - offset, type, time});
    };
    // Sound before the first picture carries time 0: the recorder's sound
    // runs a block ahead of its pictures.
    int64_t offset = int64_t(b.size());
    std::vector<uint8_t> block = voice.NextBlock(kVoiceFramesPerChunk);
    AppendAudioChunk(b, block);
    note(FRAME_AUDIO, offset, 0);
    manifest.AddFrame(0, FRAME_AUDIO, block);
    // Counts the leading block just written, hence the 1 added to SoundDue in the loop below.
    int64_t blocks = 1;

    // Sound takes the time of the last picture a reader delivered.
    int64_t lastPicture = 0;
    const int64_t first = base + timeline.FirstKeptUs(damage);
    const int64_t last = base + timeline.LastKeptUs(damage);
    for (int64_t i = 0; i < slots; ++i) {
        const ClipFrame& frame = clip.FrameAt(i);
        const int64_t time = base + timeline.PictureUs(i);
        // A dropped slot writes no picture, but the sound due by then is still written below.
        if (!timeline.Dropped(i)) {
            offset = int64_t(b.size());
            AppendVideoChunk(b, plan, frame, i, time, timeline.PictureUs(i));
            // Noted before the damage is applied, so the list keeps the undamaged time.
            note(frame.key ? FRAME_VIDEO_KEY : FRAME_VIDEO, offset, time);
            // The two positions are the length and time fields AppendVideoChunk wrote at 8 and 16
            // of this chunk.
            if (damage.Hits(i, slots))
                ApplyPictureDamage(b, damage, size_t(offset) + 8, size_t(offset) + 16);
            // A damaged picture is left out of the manifest, and its side data with it, unless the
            // damage only moves its time.
            if (!damage.Hits(i, slots) || damage.MovesOnly(i, slots)) {
                // Before a picture has been delivered lastPicture is 0, so the first kept
                // picture's time stands in for it.
                const int64_t placed =
                    damage.Hits(i, slots)
                        ? PlacedMovedTime(time + damage.timeShiftUs, std::max(lastPicture, first), first, last, i == 0)
                        : time;
                manifest.AddPicture(placed, frame);
                manifest.AddFrame(placed, FRAME_SIDE_DATA, ExpectedSideData(frame.key, i));
                lastPicture = placed;
            }
        }
        for (; blocks < 1 + timeline.SoundDue(i, kVoiceBlockUs); ++blocks) {
            offset = int64_t(b.size());
            block = voice.NextBlock(kVoiceFramesPerChunk);
            AppendAudioChunk(b, block);
            // The list takes this slot's time, the manifest the last delivered picture's; they
            // differ after a dropped or lost picture.
            note(FRAME_AUDIO, offset, time);
            manifest.AddFrame(lastPicture, FRAME_AUDIO, block);
        }
    }

    manifest.channel = plan.channel;
    manifest.start = plan.start;
    manifest.special = plan.special ? 1 : 0;
    // Set only for an irregular timing; otherwise the manifest's own value stays.
    if (!plan.timing.Regular())
        manifest.frameRate = NamedRate(plan.timing, "cobalt");
    // Without a written end time a reader takes the last picture's clock second.
    manifest.durationMs = plan.unfinished ? int(timeline.PictureUs(timeline.LastPicture()) / 1000000 * 1000)
                                          : timeline.SpanSeconds() * 1000;
    return b;
}

bool WriteCobaltRecording(const std::string& path, const CobaltRecordingSpec& plan, ManifestFile& manifest,
                          std::vector<CobaltChunk>* chunks)
{
    return WriteFileBytes(path, BuildCobaltRecording(plan, manifest, chunks));
}

int RunCobaltFixture(const FixtureOptions& options)
{
    if (!OptionsFit(options, "cobalt", 9, 0))
        return 2;
    FixtureCard card(options, "cobalt");
    return card.Write([&] {
        // Group 1 is an unfinished alarm recording whose channels started a second apart.
        return card.WriteChannelGroups<CobaltRecordingSpec>([&](CobaltRecordingSpec& plan, int group) {
            plan.unfinished = group == 1;
            // Must come before the recording is built, since its name, header and picture times
            // all start from plan.start. Channels 0 to 3 get seconds 0 to 3, and channel 4 gets 0
            // again.
            if (plan.unfinished)
                plan.start.wSecond = uint16_t(plan.channel % 4);
            ManifestFile file;
            // Four channels share a manifest group: in group 1, channels 0 to 3 get 10 and
            // channels 4 to 7 get 11.
            file.group = group * 10 + plan.channel / 4;
            const std::vector<uint8_t> bytes = BuildCobaltRecording(plan, file);
            return card.AddRecording(CobaltFileName(plan), bytes, std::move(file));
        });
    });
}
