// quandor: the AVI reading library that fendra_amber's AVI reader calls.
// It indexes the chunks of a RIFF/AVI file (also OpenDML "AVIX" parts) and
// hands out the frames of the first video, audio and side-data streams in
// file order. The byte conventions are in README.md.
#pragma once
#include <cstdint>

struct QuandorFile;
typedef QuandorFile* AR_HANDLE;

// Frame kinds of _AR_ReadFrame.
enum : int {
    AR_KIND_VIDEO = 0,
    AR_KIND_AUDIO = 1,
    AR_KIND_SIDE_DATA = 2,
};

// The caller's frame buffer holds this many bytes; larger frames are skipped,
// never copied.
constexpr int AR_FRAME_BUFFER_BYTES = 512000;

// Null when the file cannot be opened or is not an AVI file with a stream list.
AR_HANDLE _AR_OpenFile(const char* path);
// For the search of a card, which wants a recording's length:
// _AR_Get_Total_Time gives what it gives for _AR_OpenFile's handle, read from
// the header words where the head and the ends of idx1 bear them out, else
// from the header list and idx1 where idx1 names the chunks of the movi list
// one behind the other from its start to its end (every chunk only where it
// does not). The handle hands out no frame. Null also when the file holds no
// video key frame that _AR_Seek_FirstIFrame would find.
AR_HANDLE _AR_OpenFileForLength(const char* path);
void _AR_CloseFile(AR_HANDLE file);
// Length of the video stream in whole seconds, at most INT32_MAX.
int _AR_Get_Total_Time(AR_HANDLE file);
// Positions at the first video key frame; 0, or -1 when there is none.
int _AR_Seek_FirstIFrame(AR_HANDLE file);
// The next frame in file order copied into buffer (AR_FRAME_BUFFER_BYTES);
// returns its length, 0 at the end, -1 on a read error. time in microseconds;
// second receives the frame's file offset.
int _AR_ReadFrame(AR_HANDLE file, uint8_t* buffer, int* kind, int* key, int64_t* time, int64_t* second);
// As _AR_ReadFrame, for the next video key frame at or after the position.
int _AR_ForwardIFrame(AR_HANDLE file, uint8_t* buffer, int* kind, int* key, int64_t* time, int64_t* second);
// Positions at the last video key frame at or before the time (microseconds),
// or at the first key frame; *found gets that frame's time. 0, or -1 without one.
int _AR_Seek_IFrame(AR_HANDLE file, uint32_t timeLow, uint32_t timeHigh, int64_t* found);
