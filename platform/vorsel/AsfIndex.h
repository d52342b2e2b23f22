// The header objects and the media-object index of one ASF file. Every size,
// count and length field is checked against the bytes that really follow it;
// a damaged packet is skipped, a damaged header refuses the file.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "FileBlocks.h"
#include "LearnedSpans.h"

struct AsfFragment {
    int64_t offset;
    uint32_t length;
};

struct AsfObject {
    uint64_t timeMs = 0;
    uint32_t size = 0;
    int stream = 0;
    bool key = false;
    bool moved = false;         // a video object whose own time did not fit: timeMs is the one it was given
    int64_t begun = 0;          // where its first bytes lie in the file
    std::vector<AsfFragment> fragments;
};

class AsfIndex {
public:
    bool Build(int fd, int64_t fileSize);
    // The header objects and the play duration as Build gives them, for the
    // search of a card: the duration is weighed by the video objects of the
    // data packets at the file's head and at its tail only (every packet is
    // read only where they do not settle the start and the end: a short
    // file, one without a key frame near its start). No objects are kept.
    bool BuildLength(int fd, int64_t fileSize);

    const std::vector<AsfObject>& Objects() const { return objects_; }
    // The File Properties' play duration, unless the video objects contradict
    // it (they span a second or more and end more than two seconds before it:
    // a damaged word, or a file cut short); then the last video object's time.
    uint64_t playDuration = 0;
    uint32_t prerollMs = 0;
    uint32_t packetSize = 0;
    uint64_t packetCount = 0;
    int videoStream = 0;
    int audioStream = 0;
    int dataStream = 0;
    std::vector<uint8_t> userData;
    bool anyObject = false;         // a media object was found

    // The name of the extended-content descriptor that holds the recorder's user data.
    static constexpr const char* kUserDataName = "RecorderUserData";

private:
    // The bytes of one stretch of the file that the search reads, held.
    struct Stretch {
        CLearnedSpans::Buffer bytes;
        int64_t start = 0;
        int64_t end = 0;
        bool Holds(int64_t at, int64_t n) const { return at >= start && at + n <= end; }
        const uint8_t* At(int64_t at) const { return bytes.get() + (at - start); }
    };

    bool ReadAt(int64_t offset, void* out, size_t size);
    // BuildLength's reads: the head's stretch grows on to `to` (false when
    // the file ends before it or it would hold more than kMaxHeld), the
    // tail's back to `from`.
    bool GrowHead(int64_t to);
    void GrowTail(int64_t from);
    // The packet at `at` of BuildLength: from the stretches held, else from
    // a window of the packets behind it read (only the bytes no stretch
    // holds); null when the file ends before it.
    const uint8_t* PacketAt(int64_t at, int64_t to);
    // Parses the packets [from, to) through PacketAt.
    void ParseStretch(int64_t from, int64_t to);
    // The times of up to kEndPicturesWeighed video objects indexed so far
    // that begin at or after `from`, from the last one back; how many.
    size_t TailTimes(int64_t from, int64_t* times) const;
    // The header objects and where the data packets lie: [*first, *end).
    bool ReadHeaderObjects(int fd, int64_t fileSize, int64_t* first, int64_t* end);
    // Indexes the packets [from, to) of the data into objects_.
    void ParsePackets(int64_t from, int64_t to);
    // The times of up to kEndPicturesWeighed video objects indexed so far:
    // from the first key frame on in file order, or (backwards) from the last
    // one back; how many.
    size_t VideoTimes(bool backwards, int64_t* times) const;
    // The play duration bounded by the video's first and last times (first
    // from the first key frame on, both weighed by their neighbours).
    void BoundPlayDuration(int64_t first, int64_t last);
    bool ParseHeader(const uint8_t* header, size_t headerSize);
    void ParseStreamProperties(const uint8_t* p, size_t size);
    void ParseExtendedContent(const uint8_t* p, size_t size);
    void ParsePacket(const uint8_t* p, int64_t packetOffset);
    void AddPayload(int stream, bool key, uint32_t objectNumber, uint32_t offsetInObject, uint32_t objectSize,
                    uint64_t timeMs, int64_t dataOffset, uint32_t length);
    void AddCompressed(int stream, bool key, uint64_t timeMs, uint8_t delta, const uint8_t* data, uint32_t length,
                       int64_t dataOffset);
    // Leaves out objects timed far outside the video's times (damage), and
    // bounds the play duration by the video.
    void WeighTimes();

    struct Assembly {
        bool open = false;
        uint32_t objectNumber = 0;
        uint32_t filled = 0;
        AsfObject object;
    };

    int fd_ = -1;
    int64_t fileSize_ = 0;
    std::unique_ptr<CFileBlocks> blocks_;   // Build: the header and the packets, while they are indexed
    bool stretches_ = false;        // BuildLength: the bytes come from head_, tail_ and window_
    Stretch head_, tail_, window_;
    std::vector<uint8_t> packetBytes_;
    bool keepFragments_ = true;     // where each object's bytes lie (play reads them)
    // One for each stream that a payload named (most files have three):
    // assemblyOf_[stream] - 1, 0 for none yet.
    std::vector<Assembly> assemblies_;
    uint8_t assemblyOf_[128] = {};
    std::vector<AsfObject> objects_;
};
