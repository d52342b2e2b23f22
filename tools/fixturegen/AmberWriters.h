// Writers of fendra_amber's recordings: the recorders' ASF files (".264": a
// video, an audio and a binary side-data stream, the recorder's user data in
// an extended-content descriptor) and AVI files (".avi": video, G.726 voice
// and a "dats" side-data stream), plus the recorder's side-data block. Both
// layouts follow platform/vorsel/README.md and platform/quandor/README.md.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One ASF media object in file order.
struct AmberAsfFrame {
    int stream = 0;             // 1 video, 2 audio, 3 side data
    uint32_t timeMs = 0;        // presentation time, preroll included
    bool key = false;
    std::vector<uint8_t> bytes;
    uint32_t sizeWord = 0;      // nonzero: the object size its payloads give (a damaged one)
};

struct AmberAsfSpec {
    uint64_t playDuration = 0;      // 100-ns units
    uint32_t prerollMs = 10000;
    uint32_t packetSize = 2048;
    std::vector<uint8_t> userData;  // empty: no descriptor
    bool sideDataStream = true;
};

constexpr int kAmberAsfVideo = 1;
constexpr int kAmberAsfAudio = 2;
constexpr int kAmberAsfSideData = 3;

std::vector<uint8_t> BuildAmberAsf(const AmberAsfSpec& plan, const std::vector<AmberAsfFrame>& frames);

// One AVI chunk in file order: stream 0 video, 1 audio, 2 side data.
struct AmberAviChunk {
    int stream = 0;
    bool key = false;
    std::vector<uint8_t> bytes;
    uint32_t sizeWord = 0;      // nonzero: the size its chunk header gives (a damaged one)
};

// The video's (and side data's) unit of time, strh scale / rate: a whole
// number of pictures a second, or e.g. 2 / 25 for 12.5.
struct AviFrameRate {
    uint32_t scale = 1;
    uint32_t rate = 25;
    AviFrameRate(int perSecond) : rate(uint32_t(perSecond)) {}     // implicit: a whole rate reads as one
    AviFrameRate(uint32_t scale_, uint32_t rate_) : scale(scale_), rate(rate_) {}
};

std::vector<uint8_t> BuildAmberAvi(const std::vector<AmberAviChunk>& chunks, AviFrameRate frameRate,
                                   bool writeIndex = true);

// The recorder's side-data block of one video frame (sensor, status and GPS
// items), and the SideDataRecord a reader must build from it.
std::vector<uint8_t> AmberSideBlock(int64_t frameIndex);
std::vector<uint8_t> AmberExpectedSideRecord(int64_t frameIndex);

// The recorder's user-data block: start time, terminal texts, optional input
// names and, with a password, the check block.
struct AmberUserDataSpec {
    int year = 2023, month = 2, day = 20, hour = 10, minute = 15, second = 0;
    bool names = true;
    std::string password;           // empty: not protected
    int checkLength = 16;
};
std::vector<uint8_t> BuildAmberUserData(const AmberUserDataSpec& plan);
// The key frame as a protected recording stores it.
std::vector<uint8_t> AmberScramble(const std::vector<uint8_t>& frame, const std::string& password, int checkLength);

// The password of the fixtures' protected recordings.
extern const char* const kAmberPassword;
// Texts the fixtures' user data carries.
extern const char* const kAmberTerminalTexts[5];
extern const uint8_t kAmberTerminalFlags;
extern const char* const kAmberInputNames[8];
