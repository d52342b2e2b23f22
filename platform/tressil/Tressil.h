// tressil: the MDV reading library that fendra_basalt's reader calls. It
// indexes the frames of one ".mdv" recording (up to eight channels with their
// sound and side data in one file) and hands them out in file order. The byte
// layout of the file is in README.md; MdvLayout.h holds it for the code.
#pragma once
#include <cstddef>
#include <cstdint>

// Error codes; every function returns 0 on success.
enum : int {
    MDV_OK = 0,
    MDV_ERR_END = 1,            // no further frame
    MDV_ERR_HANDLE = 2,         // unknown or closed handle, bad argument
    MDV_ERR_OPEN = 3,           // the file cannot be read or is not an MDV file
    MDV_ERR_NO_VIDEO = 4,       // the channel has no video frame
    MDV_ERR_BUFFER = 5,         // the caller's buffer is too small; nothing copied
    MDV_ERR_READ = 6,           // the file could not be read where its index points
};

// Frame kinds of MDV_ReadFrame.
enum : int {
    MDV_KIND_KEY = 0,
    MDV_KIND_PREDICTED = 1,
    MDV_KIND_AUDIO = 2,
    MDV_KIND_SIDE_DATA = 3,
};

// Modes of MDV_OpenFile.
enum : int {
    MDV_MODE_INDEX = 0,         // every frame indexed, to be handed out
    // For the search of a card, which wants the channels' lengths: only the
    // header, and the frames at the file's head and tail that MDV_Get_Length
    // needs, are read. No frame is handed out; MDV_Get_Video answers nothing.
    MDV_MODE_LENGTH = 1,
};

constexpr int MDV_CHANNELS = 8;
constexpr unsigned MDV_HEADER_BYTES = 2048;

#pragma pack(push, 4)
// Video description of one channel. Callers zero it and read lengthUs.
struct av_s {
    uint32_t codec;             // four characters, "H264"
    uint16_t width;
    uint16_t height;
    uint32_t frameRate;         // as the header gives it, 0 when unknown
    uint32_t frameCount;        // video frames of the channel in the file
    uint32_t keyFrameCount;
    uint32_t reserved[4];
    uint64_t firstTimeUs;       // time of the channel's first video frame
    uint64_t lengthUs;          // the channel's length in microseconds
    uint32_t reserved2;
};
#pragma pack(pop)
static_assert(sizeof(av_s) == 56);
static_assert(offsetof(av_s, lengthUs) == 44);

extern "C" {

// Opens the file read-only and (MDV_MODE_INDEX) indexes it; *handle gets a
// number that is never reused while the process runs.
int MDV_OpenFile(unsigned long* handle, const char* path, int mode);
int MDV_CloseFile(unsigned long handle);
int MDV_Get_Video(unsigned long handle, av_s* video, int channel);
// The channel's length, as MDV_Get_Video gives it (lengthUs), in either mode.
int MDV_Get_Length(unsigned long handle, int channel, uint64_t* lengthUs);
// Positions before the file's first frame, whatever the channel (0..7).
int MDV_Seek_First(unsigned long handle, int channel);
// Copies the 2048-byte header; *size holds the buffer's size on the call and
// the header's size on return.
int MDV_ReadHeader(unsigned long handle, void* buffer, unsigned* size);
// The next frame in file order. *size holds the buffer's size on the call and
// the frame's length on return. A frame larger than the buffer is passed over
// (MDV_ERR_BUFFER, *size its length, nothing copied): the next call goes on
// after it. secondValue receives the frame's offset in the file.
int MDV_ReadFrame(unsigned long handle, void* buffer, unsigned* size, int* channel, int* kind,
                  uint64_t* time, uint64_t* secondValue);
// Positions at the channel's last key frame at or before the time (or at its
// first key frame when the time lies before it); the side data written in
// front of it for it comes first (README.md, Positions).
int MDV_Seek_IFrame(unsigned long handle, int channel, uint64_t time);

}  // extern "C"
