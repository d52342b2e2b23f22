// The AVI 1.0 writer of conversions: a fixed 2,048-byte header reserved at the
// start, stream chunks behind it, an in-memory index, and at the end the idx1
// chunk and the final header with the real counts. POSIX file calls.
// A write that fails is remembered with its cause, so the job can say why.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int AVI_HEADER_BYTES = 2048;
constexpr int AVI_MAX_AUDIO_TRACKS = 8;
// Chunks stop here so that the file and its index stay under 4 GiB.
constexpr uint64_t AVI_MAX_FILE_BYTES = 0xFEFFF7FFull;

struct AviAudioTrack {
    int format = 0;
    int channels = 0;
    int samplesPerSec = 0;
    int bits = 0;
    int rateKbps = 0;
    uint64_t audioBytes = 0;
};

struct AviIndexEntry {
    char id[4];
    uint32_t flags;
    uint32_t offset;
    uint32_t length;
};

// Why the file stopped growing.
enum AviFailure : int {
    AVI_FAIL_NONE = 0,
    AVI_FAIL_FULL = 1,          // no room on the disk (or the process's file size limit)
    AVI_FAIL_TOO_LARGE = 2,     // the AVI format's own size bound
    AVI_FAIL_WRITE = 3,         // any other write error (the disk went away)
    AVI_FAIL_GONE = 4,          // the file (or its folder) was removed while it was written
};

struct AviOutput {
    int fd = -1;
    std::string path;                   // the name it was created at; empty when given a descriptor
    uint64_t device = 0;                // the file's, while this writer has it
    uint64_t inode = 0;
    int writeMode = 1;
    int width = 0;
    int height = 0;
    double fps = 0.0;
    char compressor[4] = {0, 0, 0, 0};
    int videoFrames = 0;
    int mustUseIndex = 0;
    int trackCount = 0;
    int currentTrack = 0;
    AviAudioTrack tracks[AVI_MAX_AUDIO_TRACKS];
    uint64_t position = AVI_HEADER_BYTES;
    std::vector<AviIndexEntry> index;
    uint32_t largestChunk = 0;
    uint64_t lastVideoPosition = 0;
    uint32_t lastVideoLength = 0;
    // Where chunks are refused; below the format's bound only in tests.
    uint64_t sizeLimit = AVI_MAX_FILE_BYTES;
    int failure = AVI_FAIL_NONE;        // the first write that failed
};

// Creates or reuses a regular file at path; a symbolic link or any other
// kind of file there is refused (null), and so is a file that another writer
// (of this process or another) has open until it finishes. A file it made
// and could not start (no room for the header) is removed again.
AviOutput* AVI_create_output(const char* path);
// Writes into a regular file the caller opened for writing (a name it
// reserved): the descriptor is duplicated, the caller keeps its own. A file
// another writer has open is refused as above, and so is a descriptor opened
// for appending (every write would land at the end, the header too). The
// writer locks the open file (an advisory lock the system drops with the
// last descriptor, or when the process dies); the lock stays with the
// caller's descriptor after the finish, until the caller closes it.
AviOutput* AVI_create_output_fd(int fd);
int AVI_define_video(AviOutput* avi, int width, int height, double fps, const char* compressor);
int AVI_define_audio(AviOutput* avi, int channels, int samplesPerSec, int bits, int format, int rateKbps);
// 0, or -1 when nothing was added (the file and its index stay as before).
int AVI_put_video_frame(AviOutput* avi, const uint8_t* data, int length, int keyFrame);
// An empty video chunk: a slot of the file's clock that no picture reached
// (players show the picture before). Counted as a frame; 0 or -1 as above.
int AVI_put_empty_video(AviOutput* avi);
int AVI_put_audio(AviOutput* avi, const uint8_t* data, int length);
// Writes the index and the final header, cuts the file, closes it and frees
// the handle (also on failure). 0 or -1; *failure (when given) says why, and
// also holds the cause of a chunk that was refused earlier. A file that is no
// longer there (at its name, or anywhere for a descriptor's) is a failure.
int AVI_finish(AviOutput* avi, int* failure = nullptr);
// Test hook: chunks that would end the file past limit bytes are refused.
void AVI_set_size_limit(AviOutput* avi, uint64_t limit);
