// Writes fendra_dune cards: "DVSMEDIADATA" files of four channels each, in a
// day folder or in its "MEDIADATA" sub-folder. One file per day has its end
// time in the header; the other was never finished and ends in chain records.
// The layout here is written from the format's tables on its own.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>
#include "FixtureClip.h"
#include "FixtureFamily.h"
#include "Manifest.h"
#include "PathUtil.h"
#include "RecordTypes.h"
#include "TimeUtil.h"
#include "VoiceEncoder.h"

namespace {

constexpr int kChannels = 4;
constexpr int64_t kFrameStepUs = 1000000 / FixtureClip::kFrameRate;
constexpr int kVoiceFramesPerFrame = 2;     // 40 ms of sound with every picture
constexpr int kMaxSeconds = 1000;           // the reader takes recordings shorter than 1024 s
constexpr int kRecordHeaderSize = 16;
constexpr int kChainPayloadSize = 12;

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

struct DuneSpec {
    SYSTEMTIME start{};         // UTC clock of the header's start seconds
    int seconds = 4;
    bool unfinished = false;    // header end = start: the chain gives the end
    const char* text3 = "";     // up to 12 bytes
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

std::vector<uint8_t> BuildDuneRecording(const DuneSpec& plan, ManifestFile (&channels)[kChannels])
{
    const FixtureClip& clip = FixtureClip::Builtin();
    const size_t clipSize = clip.Frames().size();
    const int keyInterval = clip.KeyInterval();
    const int64_t startSeconds = SystemTimeToSeconds(plan.start);

    std::vector<uint8_t> b(44, 0);
    std::memcpy(&b[0], "DVSMEDIADATAV1.0", 16);
    std::memcpy(&b[16], plan.text3, std::min<size_t>(std::strlen(plan.text3), 12));
    Put32(b, 28, uint32_t(startSeconds));
    Put32(b, 32, uint32_t(plan.unfinished ? startSeconds : startSeconds + plan.seconds));
    b[41] = 'R';

    VoiceEncoder encoders[kChannels];
    ToneSource tones[kChannels] = {{440, 8000}, {550, 8000}, {660, 8000}, {770, 8000}};
    size_t chain = AppendChain(b, uint64_t(startSeconds));
    const int64_t frameCount = int64_t(plan.seconds) * FixtureClip::kFrameRate;
    for (int64_t i = 0; i < frameCount; ++i) {
        if (i > 0 && i % FixtureClip::kFrameRate == 0) {
            const size_t next = b.size();
            LinkChain(b, chain, next);
            chain = AppendChain(b, uint64_t(startSeconds + i / FixtureClip::kFrameRate));
        }
        const int64_t time = startSeconds * 1000000 + i * kFrameStepUs;
        for (int c = 0; c < kChannels; ++c) {
            // Each channel starts at another key frame of the clip, so channels differ.
            const ClipFrame& frame = clip.Frames()[size_t(i + int64_t(c) * keyInterval) % clipSize];
            AppendRecord(b, uint8_t(0x10 + c), frame.key ? 1 : 0, uint64_t(time), frame.bytes.data(),
                         uint32_t(frame.bytes.size()));
            channels[c].frameLines.push_back(FrameLine(time, frame.key ? FRAME_VIDEO_KEY : FRAME_VIDEO,
                                                       frame.bytes.data(), uint32_t(frame.bytes.size())));
        }
        for (int c = 0; c < kChannels; ++c) {
            std::vector<uint8_t> block;
            int16_t samples[kVoiceSamplesPerFrame];
            for (int v = 0; v < kVoiceFramesPerFrame; ++v) {
                tones[c].Next(samples);
                encoders[c].EncodeFrame(samples, block);
            }
            AppendRecord(b, uint8_t(0x20 + c), 0, uint64_t(time), block.data(), uint32_t(block.size()));
            channels[c].frameLines.push_back(FrameLine(time, FRAME_AUDIO, block.data(), uint32_t(block.size())));
        }
    }
    // The file ends in the chain's last mark, which points past the end where
    // the recorder would have put the next one.
    LinkChain(b, chain, b.size());
    AppendChain(b, uint64_t(startSeconds + plan.seconds));

    for (int c = 0; c < kChannels; ++c) {
        channels[c].channel = c;
        channels[c].start = plan.start;
        channels[c].durationMs = plan.seconds * 1000;
        channels[c].special = 0;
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
    if (options.days < 1 || options.seconds < 1 || options.seconds > kMaxSeconds) {
        std::fprintf(stderr, "fixturegen dune: days >= 1, seconds 1..%d (files always hold four channels)\n",
                     kMaxSeconds);
        return 2;
    }
    Manifest manifest("dune");
    const SYSTEMTIME firstDay{2023, 1, 0, 15, 0, 0, 0, 0};
    for (int d = 0; d < options.days; ++d) {
        SYSTEMTIME day = OffsetSystemTime(firstDay, int64_t(d) * 86400);
        char dayName[32];
        std::snprintf(dayName, sizeof(dayName), "%04u-%02u-%02u", day.wYear, day.wMonth, day.wDay);
        // Every second day keeps its files in a "MEDIADATA" sub-folder.
        const std::string relativeFolder = std::string(dayName) + (d % 2 == 1 ? "/MEDIADATA/" : "/");
        const std::string folder = options.outFolder + relativeFolder;
        if (!CreateFolderTree(folder)) {
            std::fprintf(stderr, "fixturegen dune: cannot create %s\n", folder.c_str());
            return 1;
        }
        for (int f = 0; f < 2; ++f) {
            DuneSpec plan;
            plan.start = day;
            plan.start.wHour = 10;
            plan.start.wMinute = f == 0 ? 15 : 20;
            plan.seconds = options.seconds;
            plan.unfinished = f == 1;
            // The second text fills its whole field: a reader must stop at its end.
            plan.text3 = f == 0 ? "DUNE-7" : "DUNE-DVR-012";
            ManifestFile channels[kChannels];
            std::vector<uint8_t> bytes = BuildDuneRecording(plan, channels);
            const int64_t start = SystemTimeToSeconds(plan.start);
            const std::string name = DuneFileName(start, plan.unfinished ? start : start + plan.seconds);
            std::ofstream out(folder + name, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            if (!out) {
                std::fprintf(stderr, "fixturegen dune: cannot write %s\n", (folder + name).c_str());
                return 1;
            }
            for (ManifestFile& file : channels) {
                file.relativePath = relativeFolder + name;
                file.group = d * 10 + f;
                manifest.Add(std::move(file));
            }
        }
        // Not a recording: the search passes over it.
        std::ofstream(folder + "readme.txt") << "not a recording\n";
    }
    if (!manifest.Write(options.outFolder + "manifest.txt")) {
        std::fprintf(stderr, "fixturegen dune: cannot write the manifest\n");
        return 1;
    }
    return 0;
}
