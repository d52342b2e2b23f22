// The header objects and the media-object index of one ASF file. Every size,
// count and length field is checked against the bytes that really follow it;
// a damaged packet is skipped, a damaged header refuses the file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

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
    std::vector<AsfFragment> fragments;
};

class AsfIndex {
public:
    bool Build(int fd, int64_t fileSize);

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

    // The name of the extended-content descriptor that holds the recorder's user data.
    static constexpr const char* kUserDataName = "RecorderUserData";

private:
    bool ReadAt(int64_t offset, void* out, size_t size) const;
    bool ParseHeader(const std::vector<uint8_t>& header);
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
    Assembly assemblies_[128];
    std::vector<AsfObject> objects_;
};
