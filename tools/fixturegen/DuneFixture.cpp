// Writes fendra_dune cards: "DVSMEDIADATA" files of four channels each, in a
// day folder or in its "MEDIADATA" sub-folder. One file per day has its end
// time in the header; the other was never finished and ends in chain records.
// The layout here is written from the format's tables on its own.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "FixtureBytes.h"
#include "FixtureCard.h"
#include "FixtureClip.h"
#include "RecordTypes.h"
#include "TimeUtil.h"
#include "VoiceEncoder.h"

namespace {

constexpr int kChannels = 4;
constexpr int kVoiceFramesPerFrame = 2;     // 40 ms of sound in every audio record
constexpr int64_t kVoiceBlockUs = 40000;
constexpr int kMaxSeconds = 1000;           // the reader takes recordings shorter than 1024 s
constexpr int kRecordHeaderSize = 16;
constexpr int kChainPayloadSize = 12;

struct DuneSpec {
    SYSTEMTIME start{};         // UTC clock of the header's start seconds
    int seconds = 4;
    bool unfinished = false;    // header end = start: the chain gives the end
    const char* text3 = "";     // up to 12 bytes
    PictureDamage damage;       // in channel 0
    TimingPlan timing;
};

void AppendRecord(std::vector<uint8_t>& b, uint8_t stream, uint8_t kind, uint64_t time,
                  const uint8_t* payload, uint32_t length)
{
    const size_t at = b.size();
    b.resize(at + kRecordHeaderSize, 0);
    b[at] = 'P';
    b[at + 1] = 'H';
    b[at + 2] = stream;
    b[at + 3] = kind;
    Put32(b, at + 4, length);
    Put64(b, at + 8, time);
    b.insert(b.end(), payload, payload + length);
}

// A chain record; its next offset is patched once the next one is placed.
size_t AppendChain(std::vector<uint8_t>& b, uint64_t seconds)
{
    const uint8_t payload[kChainPayloadSize] = {};
    const size_t at = b.size();
    AppendRecord(b, 'Z', 0, seconds, payload, kChainPayloadSize);
    Put32(b, at + 24, uint32_t(b.size()));              // just behind itself
    Put32(b, at + 20, uint32_t(b.size()) + 4096);       // where the recorder would put the next
    return at;
}

void LinkChain(std::vector<uint8_t>& b, size_t previous, size_t next)
{
    Put32(b, previous + 20, uint32_t(next));
}

// The file's bytes and one manifest entry for each of its channels. The
// recorder marks each second of its clock with a chain record, in front of
// the first pictures of that second.
std::vector<uint8_t> BuildDuneRecording(const DuneSpec& plan, std::vector<ManifestFile>& channels)
{
    channels.assign(kChannels, ManifestFile());
    const FixtureClip& clip = FixtureClip::Builtin();
    const int keyInterval = clip.KeyInterval();
    const int64_t startSeconds = SystemTimeToSeconds(plan.start);
    // Each channel starts at another key frame of the clip, so channels differ.
    std::vector<RecordingTimeline> timelines;
    for (int c = 0; c < kChannels; ++c)
        timelines.emplace_back(plan.timing, plan.seconds, clip, c, int64_t(c) * keyInterval);
    const RecordingTimeline& clock = timelines.front();
    const int64_t slots = clock.Slots();
    const int span = clock.SpanSeconds();
    const PictureDamage damage = clock.Placed(plan.damage);

    std::vector<uint8_t> b(44, 0);
    std::memcpy(&b[0], "DVSMEDIADATAV1.0", 16);
    PutText(b, 16, plan.text3, 12);
    Put32(b, 28, uint32_t(startSeconds));
    Put32(b, 32, uint32_t(plan.unfinished ? startSeconds : startSeconds + span));
    b[41] = 'R';

    ChannelVoice voices[kChannels] = {ChannelVoice(0), ChannelVoice(1), ChannelVoice(2), ChannelVoice(3)};
    size_t chain = AppendChain(b, uint64_t(startSeconds));
    int64_t chainSecond = 0, blocks = 0;
    // The header's times bound the recording; a moved time is placed within them.
    const int64_t first = startSeconds * 1000000, last = (startSeconds + span) * 1000000;
    int64_t lastPicture = first;
    for (int64_t i = 0; i < slots; ++i) {
        if (clock.SlotUs(i) / 1000000 > chainSecond) {
            chainSecond = clock.SlotUs(i) / 1000000;
            const size_t next = b.size();
            LinkChain(b, chain, next);
            chain = AppendChain(b, uint64_t(startSeconds + chainSecond));
        }
        for (int c = 0; c < kChannels && !clock.Dropped(i); ++c) {
            const ClipFrame& frame = clip.FrameAt(i + int64_t(c) * keyInterval);
            const int64_t time = startSeconds * 1000000 + timelines[size_t(c)].PictureUs(i);
            const size_t at = b.size();
            AppendRecord(b, uint8_t(0x10 + c), frame.key ? 1 : 0, uint64_t(time), frame.bytes.data(),
                         uint32_t(frame.bytes.size()));
            if (c == 0 && damage.Hits(i, slots)) {
                ApplyPictureDamage(b, damage, at + 4, at + 8);
                if (damage.MovesOnly(i, slots)) {
                    lastPicture = PlacedMovedTime(time + damage.timeShiftUs, lastPicture, first, last, i == 0);
                    channels[c].AddPicture(lastPicture, frame);
                }
            } else {
                channels[c].AddPicture(time, frame);
                if (c == 0)
                    lastPicture = time;
            }
        }
        for (; blocks < clock.SoundDue(i, kVoiceBlockUs); ++blocks) {
            const int64_t time = startSeconds * 1000000 + clock.SoundUs(blocks, kVoiceBlockUs);
            for (int c = 0; c < kChannels; ++c) {
                const std::vector<uint8_t> block = voices[c].NextBlock(kVoiceFramesPerFrame);
                AppendRecord(b, uint8_t(0x20 + c), 0, uint64_t(time), block.data(), uint32_t(block.size()));
                channels[c].AddFrame(time, FRAME_AUDIO, block);
            }
        }
    }
    // The file ends in the chain's last mark, which points past the end where
    // the recorder would have put the next one.
    LinkChain(b, chain, b.size());
    AppendChain(b, uint64_t(startSeconds + span));

    for (int c = 0; c < kChannels; ++c) {
        channels[c].channel = c;
        channels[c].start = plan.start;
        channels[c].durationMs = span * 1000;
        channels[c].special = 0;
        if (!plan.timing.Regular())
            channels[c].frameRate = NamedRate(plan.timing, "dune");
    }
    return b;
}

std::string DuneFileName(int64_t startSeconds, int64_t endSeconds)
{
    // The recorder names files by its local clock.
    std::string name = "DVSMEDIADATA" + std::string(16, '0');
    name += FormatDateTime(UnixTimeToSystemTime(startSeconds)).GetString();
    name += "-";
    name += FormatDateTime(UnixTimeToSystemTime(endSeconds)).GetString();
    name += "-00.H264";
    return name;
}

}  // namespace

int RunDuneFixture(const FixtureOptions& options)
{
    if (options.days < 1 || options.seconds < 1 || options.timing.SpanSeconds(options.seconds) > kMaxSeconds) {
        std::fprintf(stderr, "fixturegen dune: days >= 1, seconds 1..%d with the pause (files always hold four channels)\n",
                     kMaxSeconds);
        return 2;
    }
    FixtureCard card(options, "dune");
    return card.Write([&] {
        // Every second day keeps its files in a "MEDIADATA" sub-folder.
        if (card.DayIndex() % 2 == 1 && !card.OpenFolder(card.DayName() + "/MEDIADATA/"))
            return false;
        for (int f = 0; f < 2; ++f) {
            DuneSpec plan;
            plan.start = card.DayAt(10, f == 0 ? 15 : 20);
            plan.seconds = options.seconds;
            plan.timing = options.timing;
            plan.unfinished = f == 1;
            // The second text fills its whole field: a reader must stop at its end.
            plan.text3 = FixturePlate(f == 0 ? "DUNE-7" : "DUNE-DVR-012");
            plan.damage = options.damage;
            std::vector<ManifestFile> channels;
            const std::vector<uint8_t> bytes = BuildDuneRecording(plan, channels);
            for (ManifestFile& file : channels)
                file.group = card.DayIndex() * 10 + f;
            const int64_t start = SystemTimeToSeconds(plan.start);
            const int span = plan.timing.SpanSeconds(plan.seconds);
            const std::string name = DuneFileName(start, plan.unfinished ? start : start + span);
            if (!card.AddRecording(name, bytes, std::move(channels)))
                return false;
        }
        return true;
    });
}
