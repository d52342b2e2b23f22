// The chunk index of one AVI file: every frame of the streams quandor hands
// out, with its file offset, size, time and key flag, built once at open
// from the RIFF structure. Every size read from the file is checked against
// the bytes that really follow it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct AviFrameEntry {
    int64_t offset = 0;     // of the chunk's data
    uint32_t size = 0;
    int kind = 0;           // AR_KIND_*
    bool key = false;
    int64_t timeUs = 0;
    int stream = 0;         // its number in the file
    int64_t units = 0;      // of its stream's time base before it
};

struct AviStream {
    uint32_t type = 0;          // strh fccType
    uint32_t scale = 0;
    uint32_t rate = 0;
    uint32_t start = 0;
    uint32_t sampleSize = 0;
    int kind = -1;              // AR_KIND_* when quandor hands its frames out
    int64_t chunks = 0;         // counted while indexing
    int64_t bytes = 0;
};

class AviIndex {
public:
    // Frame times saturate here (some 73,000 years): a start field far out
    // cannot wrap a time round to a negative one, and a caller may still add
    // two times.
    static constexpr int64_t kMaxTimeUs = INT64_MAX / 4;

    // false when the file is not an AVI file with a header list.
    bool Build(int fd, int64_t fileSize);

    const std::vector<AviFrameEntry>& Frames() const { return frames_; }
    int64_t VideoFrameCount() const;
    const AviStream* VideoStream() const;

private:
    bool ReadAt(int64_t offset, void* out, size_t size) const;
    bool ParseHeaderList(int64_t begin, int64_t end);
    void ParseStreamList(int64_t begin, int64_t end);
    void ScanMovi(int64_t begin, int64_t end, int depth);
    // Whether the chunk header at `at` (its 8 bytes given) starts a chunk the
    // list bears out: whole in it, and followed by the next chunk, the list's
    // end or unwritten zeros, or else holding no chunk header of a stream.
    bool ChunkFits(int64_t at, const uint8_t* header, int64_t end) const;
    bool LooksLikeChunk(const uint8_t* header, int64_t at, int64_t end) const;
    // The next offset from `from` on (even, as chunks lie) where a chunk the
    // list bears out starts; end when none.
    int64_t NextChunk(int64_t from, int64_t end) const;
    void ApplyOldIndex(int64_t begin, int64_t end);
    void WeighVideoUnit();
    void AssignTimes();
    // A chunk of a stream; one not whole (its size damaged, or cut off by the
    // end of the file) is counted for the times of the chunks after it.
    void AddChunk(uint32_t id, int64_t headerOffset, uint32_t size, bool whole);
    bool LooksLikeKeyFrame(const AviFrameEntry& e) const;

    int fd_ = -1;
    int64_t fileSize_ = 0;
    std::vector<AviStream> streams_;
    std::vector<AviFrameEntry> frames_;
    std::vector<int64_t> chunkHeaders_;     // chunk header offset of each frame, for idx1
    std::vector<bool> keyKnown_;
    int64_t firstMovi_ = -1;                // offset of the first "movi" list type
    uint32_t usPerFrame_ = 0;               // the main header's frame duration, 0 when none
};
