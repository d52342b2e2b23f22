// vorsel: the ASF reading library that fendra_amber's ASF reader calls. It
// reads the header objects and indexes the media objects of every data packet
// at open, then hands the frames out in file order. The byte conventions
// (where the recorder's user data and the side-data stream sit) are in README.md.
#pragma once
#include <cstdint>

struct VorselReader;
typedef VorselReader* ASF_READER;

// What ASF_ReadFileInfo reports.
struct ASF_FILE_INFO {
    uint64_t playDuration;      // 100-ns units, the preroll included
    uint32_t prerollMs;
    uint32_t packetSize;
    uint64_t packetCount;       // data packets found
    int32_t hours;              // playDuration as a clock length
    int32_t minutes;
    int32_t seconds;
    int32_t videoStream;        // stream numbers 1..127, 0 when the file has none
    int32_t audioStream;
    int32_t dataStream;
    const uint8_t* userData;    // the recorder's user-data block, owned by the reader
    uint32_t userDataLength;
};

// One frame (a whole ASF media object).
struct ASF_FRAME {
    uint64_t time;              // presentation time in milliseconds, as stored (preroll included)
    const uint8_t* data;        // released by ASF_FreeFrame
    uint32_t length;
    int32_t stream;
    int32_t keyFrame;
};

// Objects larger than this are taken for damage and skipped.
constexpr uint32_t ASF_MAX_OBJECT_BYTES = 16u << 20;

// 0 on success, nonzero when the file is not a readable ASF file.
int ASF_CreateReader(ASF_READER* reader, const char* path);
// A reader for the search of a card, which wants a recording's length: it
// reads the header and the data packets at the file's head and tail, as far
// as the video objects there settle the start and the end (every packet
// only where they do not), and ASF_ReadFileInfo gives what it gives for
// ASF_CreateReader's; it hands out no frames. Nonzero also when the file
// holds no media object.
int ASF_CreateLengthReader(ASF_READER* reader, const char* path);
int ASF_ReadFileInfo(ASF_READER reader, ASF_FILE_INFO* info);
// The next frame of any stream in file order; nonzero at the end or on an error.
int ASF_ReadFrame(ASF_READER reader, ASF_FRAME* frame);
// The key-frame step of fast play: the next video key frame at or after the
// position (the one a seek found, or the first after the frame last handed
// out); the position moves behind it. Nonzero when there is none.
int ASF_BackwardIFrame(ASF_READER reader, ASF_FRAME* frame);
void ASF_FreeFrame(ASF_FRAME* frame);
// Positions at the last key frame of the video stream (stream 0 or its
// number) whose time is at or before timeMs; before every frame when there is
// none. A key frame whose own time lies out of line with the pictures next
// to it is passed over. 0 on success.
int ASF_SeekFrame(ASF_READER reader, int stream, int64_t timeMs, int flags);
void ASF_DestroyReader(ASF_READER reader);
