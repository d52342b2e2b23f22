/*
 * Runs a plug-in over a recording in a forked child and turns the text it prints back into a
 * PluginRead; separately, judges delivered pictures against the recording's manifest lines.
 * TellRead and ReadThroughPlugin share a line format (opened, frame, side, landed, step), so a
 * change to one needs the same change in the other: lines that fit no form are dropped.
 */
#include "PluginReads.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include "ChildRun.h"
#include "DamagedCardSupport.h"
#include "KeptFrames.h"
#include "Manifest.h"

using namespace damaged_card;

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    return ReadFileBytes(path);
}

namespace {

// Skips empty and non-picture records. -1 stands for a failed read as well as for the cap, which
// ends the loop on a reader that never stops.
int64_t NextPicture(const Plugin& p, void* handle)
{
    for (int i = 0; i < 100000; ++i) {
        FrameRecord main{}, aux{};
        if (p.readFrame(handle, &main, &aux) != RESULT_OK)
            return -1;
        if (main.length && main.type <= FRAME_VIDEO)
            return main.time;
    }
    return -1;
}

// The child's side: every record from the start, the seeks, the key steps.
int TellRead(const Plugin& p, const std::string& path, int channel, const std::vector<int64_t>& seeks,
             int64_t stepsFrom)
{
    p.initialize();
    void* handle = nullptr;
    // Returning without a line leaves opened false and durationMs at -1 in the parent.
    if (p.open(path.c_str(), channel, nullptr, 0, 0, &handle) != RESULT_OK || !handle)
        return 0;
    FileInfo info{};
    p.fileInfo(handle, &info);
    std::printf("opened duration_ms %d\n", info.durationMs);
    p.seekBegin(handle);
    for (int i = 0; i < 200000; ++i) {
        FrameRecord main{}, aux{};
        if (p.readFrame(handle, &main, &aux) != RESULT_OK)
            break;
        // One read can fill both records; a length of 0 marks an unused one.
        for (const FrameRecord* r : {&main, &aux}) {
            if (!r->length)
                continue;
            std::printf("frame %s\n", FrameLine(r->time, r->type, r->data, r->length).c_str());
            if (r->type == FRAME_SIDE_DATA && r->data) {
                std::printf("side ");
                for (uint32_t k = 0; k < r->length; ++k)
                    std::printf("%02x", r->data[k]);
                std::printf("\n");
            }
        }
    }
    for (int64_t t : seeks) {
        // Back to the start each time, so that a landing doesn't depend on the seek before it.
        p.seekBegin(handle);
        // The time goes in as low and high halves: 5000000000 becomes 705032704 and 1.
        p.seekIFrame(handle, uint32_t(uint64_t(t)), uint32_t(uint64_t(t) >> 32));
        std::printf("landed %lld %lld\n", (long long)t, (long long)NextPicture(p, handle));
    }
    if (stepsFrom >= 0) {
        p.seekIFrame(handle, uint32_t(uint64_t(stepsFrom)), uint32_t(uint64_t(stepsFrom) >> 32));
        for (int i = 0; i < 10000; ++i) {
            FrameRecord main{}, aux{};
            // Steps run backward from the seek, so keySteps keeps them in that order.
            if (p.backwardIFrame(handle, &main, &aux) != RESULT_OK)
                break;
            if (main.length && main.type <= FRAME_VIDEO)
                std::printf("step %lld\n", (long long)main.time);
        }
    }
    p.close(handle);
    return 0;
}

}  // namespace

PluginRead ReadThroughPlugin(const Plugin& p, const std::string& path, int channel, const std::vector<int64_t>& seeks,
                             int64_t stepsFrom)
{
    const ChildResult r =
        RunForkedWithLimit([&] { return TellRead(p, path, channel, seeks, stepsFrom); }, kPluginReadLimit);
    PluginRead read;
    read.fault = r.Fault();
    // Parsed even when fault is set, so what the child's output holds still counts.
    for (const std::string& line : SplitLines(r.out)) {
        long long a = 0, b = 0;
        if (std::sscanf(line.c_str(), "opened duration_ms %lld", &a) == 1) {
            read.opened = true;
            read.durationMs = a;
        } else if (line.rfind("frame ", 0) == 0) {
            read.frames.push_back(line.substr(6));
        } else if (std::sscanf(line.c_str(), "landed %lld %lld", &a, &b) == 2) {
            read.landed[a] = b;
        } else if (line.rfind("side ", 0) == 0) {
            std::vector<uint8_t> bytes;
            // Two hex digits a byte from behind "side ": "side 0aff" gives 0a and ff, and an odd
            // last digit is dropped.
            for (size_t i = 5; i + 1 < line.size(); i += 2)
                bytes.push_back(uint8_t(std::stoul(line.substr(i, 2), nullptr, 16)));
            read.sides.push_back(bytes);
        } else if (std::sscanf(line.c_str(), "step %lld", &a) == 1) {
            read.keySteps.push_back(a);
        }
    }
    return read;
}

PicturesBehind JudgePicturesBehind(const std::vector<RecordSpan>& records, const std::vector<std::string>& original,
                                   const std::vector<std::string>& delivered, const std::vector<LostBytes>& blocks)
{
    // The recording's pictures outside every block, in order, with whether a
    // block lies in front of them since the picture before.
    struct Expected {
        size_t line;
        bool afterBlock;
    };
    std::vector<Expected> expected;
    size_t line = 0;
    bool lostSince = false;
    for (const RecordSpan& r : records) {
        bool lost = false;
        // Ends are exclusive: a record 100 to 200 is untouched by a block 200 to 300.
        for (const LostBytes& b : blocks)
            lost = lost || (r.start < b.end && r.end > b.first);
        // line counts every frame, pictures or not, so the records' frames must not add up to more
        // than original holds.
        for (int k = 0; k < r.frames; ++k, ++line) {
            const int type = LineType(original[line]);
            if (type != int(FRAME_VIDEO_KEY) && type != int(FRAME_VIDEO))
                continue;
            if (lost) {
                lostSince = true;
            } else {
                expected.push_back({line, lostSince});
                lostSince = false;
            }
        }
    }
    // Cuts off the first field, so that a picture delivered at a wrong time still matches; the
    // times are compared below.
    auto content = [](const std::string& l) { return l.substr(l.find(' ') + 1); };
    PicturesBehind out;
    bool behind = false, keySeen = false;
    std::vector<bool> behindFirst(expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        behind = behind || expected[k].afterBlock;
        // A block clears keySeen unless the picture behind it is itself a key. Block, P, P, key, P
        // gives outside 4 and fromKey 2.
        keySeen = (keySeen && !expected[k].afterBlock) || LineType(original[expected[k].line]) == int(FRAME_VIDEO_KEY);
        behindFirst[k] = behind;
        out.outside += behind;
        out.fromKey += behind && keySeen;
    }
    // Each delivered picture is the next of the expected ones with its bytes.
    size_t next = 0;
    for (const std::string& d : delivered) {
        if (LineType(d) != int(FRAME_VIDEO_KEY) && LineType(d) != int(FRAME_VIDEO))
            continue;
        size_t k = next;
        while (k < expected.size() && content(original[expected[k].line]) != content(d))
            ++k;
        // An unmatched picture leaves next alone, so it uses up no expected one.
        if (k == expected.size())
            continue;
        // Matches only move forward: with A, B, C expected and A, C, B delivered, B is not
        // counted.
        next = k + 1;
        // Pictures in front of the first block advance next too, but aren't judged.
        if (!behindFirst[k])
            continue;
        const int64_t error = std::llabs(TimeOfLine(d) - TimeOfLine(original[expected[k].line]));
        out.kept++;
        out.atTheirTimes += error == 0;
        out.largestErrorUs = std::max(out.largestErrorUs, error);
    }
    return out;
}

