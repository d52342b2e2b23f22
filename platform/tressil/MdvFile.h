// One open MDV recording: its header, an index of every whole frame, and a
// read position. The index is built once at open; a damaged tail (a cut head,
// a bad sync mark, data running past the end) ends it.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>
#include "Tressil.h"

class MdvFile {
public:
    ~MdvFile();
    // MDV_OK, or MDV_ERR_OPEN when the file cannot be read or its header is not
    // an MDV header.
    int Open(const std::string& path);

    int GetVideo(av_s* video, int channel);
    int SeekFirst(int channel);
    int ReadHeader(void* buffer, unsigned* size);
    int ReadFrame(void* buffer, unsigned* size, int* channel, int* kind, uint64_t* time, uint64_t* offset);
    int SeekIFrame(int channel, uint64_t time);

private:
    struct IndexEntry {
        uint64_t offset;        // of the frame's data
        uint64_t time;
        uint32_t length;
        uint8_t channel;
        uint8_t kind;
    };

    void BuildIndex(uint64_t fileSize);

    std::mutex lock_;
    int fd_ = -1;
    uint8_t header_[MDV_HEADER_BYTES] = {};
    std::vector<IndexEntry> index_;
    size_t position_ = 0;
};
