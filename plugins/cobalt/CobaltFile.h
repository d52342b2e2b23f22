// The file library of fendra_cobalt's chunked ".h264" recordings: a 176-byte
// header, then 8-byte aligned chunks of key frames, predicted frames and audio
// blocks. Every function returns 0 on success and -1 on failure. Files are
// opened read-only and never written: recordings come from cards that may be
// write-protected, and a player must not change the evidence it shows.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include "FileBlocks.h"

constexpr int CBF_HEADER_SIZE = 176;
constexpr uint32_t CBF_MAGIC = 0x55662345;
constexpr int CBF_KEY_HEADER_SIZE = 88;
constexpr int CBF_PREDICTED_HEADER_SIZE = 64;
constexpr int CBF_AUDIO_HEADER_SIZE = 8;
constexpr uint32_t CBF_FRAME_BUFFER_SIZE = 0x129000;    // 1,216,512 bytes
constexpr int CBF_SIDE_BLOCK_SIZE = 64;
constexpr uint8_t CBF_KIND_SPECIAL = 3;

enum : int32_t {
    CBF_TYPE_KEY = 0,
    CBF_TYPE_PREDICTED = 1,
    CBF_TYPE_AUDIO = 2,
    CBF_TYPE_SIDE = 3,
    CBF_TYPE_NONE = 4,      // the chunk carried no data
};

// Side block, rebuilt at every video chunk read.
enum : int {
    CBF_SIDE_SENSOR = 0,        // chunk header bytes 24..55
    CBF_SIDE_INPUTS = 14,       // chunk header byte 38
    CBF_SIDE_IGNITION = 15,     // chunk header byte 39
    CBF_SIDE_GPS = 32,          // GPS item of the last key frame read (24 bytes)
    CBF_SIDE_DATE_TIME = 56,    // the chunk's frame date and time (8 bytes)
};

struct CBF_FRAME {
    int64_t time;
    const uint8_t* data;        // inside the CBF_FILE, valid until its next call
    uint32_t length;
    int32_t type;               // CBF_TYPE_*
};

struct CBF_TEXTS {
    char text125[20];
    char text142[20];
    char text108[20];
    uint8_t byte159;
    char text160[5];            // read on into text165 when it holds no zero byte
    char text165[9];
};

struct CBF_HEADINFO {
    uint8_t times[9];           // header bytes 45..53: three bytes, start h m s, end h m s
    int64_t firstKeyTime;
    int64_t lastKeyTime;
    uint8_t kind;               // header byte 54: CBF_KIND_SPECIAL marks an alarm recording
    uint8_t extra[5];           // header bytes 55, 56, 84, 85, 86
    char block88[20];           // header bytes 88..107
};

struct CBF_FILE {
    uint8_t header[CBF_HEADER_SIZE] = {};
    // The recording's start: the first key frame's time where the pictures
    // behind it bear it out, else an interval of theirs in front of the first
    // of them that those behind it do (CredibleStartTime).
    int64_t firstKeyTime = 0;
    int64_t lastKeyTime = 0;    // of the last key frame whose time the pictures in front bear out
    int64_t lastVideoTime = 0;  // of the last picture whose time the pictures in front bear out
    int64_t duration = 0;
    int64_t fileSize = 0;
    int64_t firstKeyOffset = 0; // chunk start of the first key frame, 0 when unknown
    int64_t startOffset = 0;    // chunk start of the picture the recording starts with
    int64_t chunkStart = 0;     // chunk start of the frame read last
    int64_t lastKeyOffset = 0;  // chunk start of the last key frame, 0 when unknown
    std::mutex mutex;
    int fd = -1;
    // The position is kept in memory and the file read through blocks held
    // in memory: the chunk walks step and seek every eight bytes, and a
    // system call for each would cost more than the walk.
    int64_t position = 0;                   // where the next read starts
    CFileBlocks blocks;
    int64_t sizeSeen = 0;                   // the file's size when last asked (it may grow)
    // The bytes the steps of a walk have looked at since last cleared,
    // [reachFrom, reachTo): how far the search's steps go at either end.
    int64_t reachFrom = INT64_MAX;
    int64_t reachTo = 0;
    // What the search of a card has read ahead: the head up to headReadTo,
    // the tail from tailReadFrom on (-1: not reading ahead at that end). A
    // step past either reads on as far again in one call.
    int64_t headReadTo = -1;
    int64_t tailReadFrom = -1;
    std::unique_ptr<uint8_t[]> frameBuffer; // made when a frame's bytes are first read
    uint8_t chunkHeader[CBF_KEY_HEADER_SIZE] = {};
    uint8_t sideBlock[CBF_SIDE_BLOCK_SIZE] = {};
};

// blockSize: the bytes of the blocks it is read through (CFileBlocks::Attach);
// the search of a card reads pages.
int CBF_Open(CBF_FILE** out, const char* path, size_t blockSize = CFileBlocks::kBlockSize);
int CBF_Close(CBF_FILE* file);
int CBF_ReadHeader(CBF_FILE* file, CBF_TEXTS* texts, CBF_HEADINFO* info);
// As CBF_ReadHeader for the search of a card, which wants the recording's
// length: the start and the last picture's time, read from the file's head and
// its last chunks; the last key frame is not looked for (info->lastKeyTime
// and the file's lastKeyTime stay 0).
int CBF_ReadLength(CBF_FILE* file, CBF_TEXTS* texts, CBF_HEADINFO* info);
int CBF_SeekData(CBF_FILE* file);
int CBF_SeekEnd(CBF_FILE* file);
// A time after the last key frame, up to the last picture, lands on the last
// key frame; a time outside the recording fails.
int CBF_SeekTime(CBF_FILE* file, uint64_t timeUs);
// A chunk whose length runs past the end of the file, or past the frame
// buffer or the next chunk's tag, is no chunk: the scan goes on behind its tag.
int CBF_ReadFrame(CBF_FILE* file, CBF_FRAME* frame, CBF_FRAME* side);
int CBF_ReadNextIFrame(CBF_FILE* file, CBF_FRAME* frame, CBF_FRAME* side);
int CBF_ReadPrevIFrame(CBF_FILE* file, CBF_FRAME* frame, CBF_FRAME* side);
// The 8-byte frame date and time of the last video chunk of the file (found
// backwards from its end). Stands in for rewriting the header's end time: the
// caller uses it in memory.
int CBF_ReadEndTime(CBF_FILE* file, uint8_t dateTime[8]);
