/*
 * Cuts an H.264 stream into access units and holds the one clip that recordings repeat. Parse
 * opens a frame at each delimiter and marks it as key when an IDR unit follows before the next
 * one. The compiled-in data is parsed on first use; UseFile replaces that clip for whoever asks
 * afterwards.
 */
#include "FixtureClip.h"
#include "FixtureCard.h"

extern const unsigned char kFixtureClipData[];
extern const size_t kFixtureClipSize;

namespace {

// Start of the NAL unit at i (after a 3- or 4-byte start code), or 0.
size_t NalStart(const uint8_t* d, size_t size, size_t i)
{
    if (i + 3 <= size && d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1)
        return i + 3;
    if (i + 4 <= size && d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 0 && d[i + 3] == 1)
        return i + 4;
    // A real result is at least 3, so 0 is free to mean none.
    return 0;
}

constexpr uint8_t kNalIdr = 5;
constexpr uint8_t kNalDelimiter = 9;

FixtureClip& CurrentClip()
{
    static FixtureClip clip = [] {
        FixtureClip c;
        c.Parse(kFixtureClipData, kFixtureClipSize);
        return c;
    }();
    return clip;
}

}  // namespace

const FixtureClip& FixtureClip::Builtin()
{
    return CurrentClip();
}

bool FixtureClip::UseFile(const std::string& path)
{
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    // Parsing into a local clip leaves the current one untouched on failure.
    FixtureClip clip;
    if (bytes.empty() || !clip.Parse(bytes.data(), bytes.size()))
        return false;
    CurrentClip() = std::move(clip);
    return true;
}

bool FixtureClip::Parse(const uint8_t* d, size_t size)
{
    frames_.clear();
    size_t unitStart = 0;
    bool haveUnit = false;
    bool key = false;
    for (size_t i = 0; i < size; ++i) {
        size_t nal = NalStart(d, size, i);
        if (!nal || nal >= size)
            continue;
        uint8_t type = d[nal] & 0x1F;
        if (type == kNalDelimiter) {
            // Bytes in front of the first delimiter belong to no frame and are dropped.
            if (haveUnit)
                frames_.push_back({std::vector<uint8_t>(d + unitStart, d + i), key});
            unitStart = i;
            haveUnit = true;
            key = false;
        } else if (type == kNalIdr) {
            key = true;
        }
        i = nal;
    }
    if (haveUnit)
        frames_.push_back({std::vector<uint8_t>(d + unitStart, d + size), key});
    return !frames_.empty() && frames_.front().key;
}

int FixtureClip::KeyInterval() const
{
    // Key frames at 0 and 12 give 12; a lone one gives the clip's length, as the clip repeats.
    for (size_t i = 1; i < frames_.size(); ++i)
        if (frames_[i].key)
            return static_cast<int>(i);
    return static_cast<int>(frames_.size());
}
