// One open MDV recording: its header, an index of every whole frame, and a
// read position. The index is built once at open. A damaged head (a bad sync
// mark, channel or kind, or a length the bytes after it contradict) costs only
// its frame: the index goes on at the next sync mark the file bears out. A
// picture whose time does not fit its channel's recording is placed at the
// time of the picture before it; sound or side data timed far outside the
// recording's video is left out.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "FileBlocks.h"
#include "MdvSpans.h"
#include "Tressil.h"

class MdvFile {
public:
    ~MdvFile();
    // MDV_OK, or MDV_ERR_OPEN when the file cannot be read or its header is not
    // an MDV header. With lengthOnly nothing is indexed (MDV_MODE_LENGTH).
    int Open(const std::string& path, bool lengthOnly = false);

    int GetVideo(av_s* video, int channel);
    int GetLength(int channel, uint64_t* lengthUs);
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
        bool moved;             // a picture whose own time did not fit: time is the one it was given
    };

    void BuildIndex(uint64_t fileSize);
    // The frame whose head lies at offset, as the index takes it, or the next
    // one the file bears out (the offset moves on to it); false at the end.
    // next receives the offset behind it.
    bool FrameAt(uint64_t* offset, IndexEntry* e, uint64_t* next);
    // The frame whose head lies at offset: 1 when the file bears it out, 0
    // when not, -1 when no head fits in the file there.
    int FrameHere(uint64_t offset, IndexEntry* e);
    // The time the index gives the channel's first picture and its last, from
    // the frames at the file's head and tail only (MDV_MODE_LENGTH); false
    // when the channel has no picture.
    bool ChannelEnds(int channel, uint64_t* first, uint64_t* last);
    // The length of a channel whose first and last pictures the index times
    // first and last: the header's word, unless the pictures contradict it.
    uint64_t LengthOf(int channel, uint64_t first, uint64_t last) const;
    // Whether the head read at offset starts a frame the file bears out; next
    // receives the 16 bytes behind the frame where they were read (*haveNext).
    bool HeadFits(uint64_t offset, const uint8_t* head, uint64_t fileSize, uint8_t* next, bool* haveNext);
    // Whether the picture of a video frame is a key frame, whatever its head
    // says: the picture itself tells (an IDR picture is one).
    bool KeyPicture(const IndexEntry& e, bool headSaysKey);
    // The offset of the next sync mark from `from` on, fileSize when none.
    uint64_t NextSync(uint64_t from, uint64_t fileSize);
    void PlacePictures();
    // Whether the key frame at index entry key has its own time, and the
    // channel's pictures on either side of it bear that out (KeyTimeInLine).
    bool KeyInLine(size_t key) const;
    // The side-data blocks in front of the key frame at index entry key that
    // go with it, in file order.
    std::vector<size_t> ReadingsOf(size_t key) const;
    // ReadAt for the walks through the file, served from blocks_ (spans_
    // with MDV_MODE_LENGTH).
    bool ReadForIndex(uint64_t offset, void* buffer, size_t length);

    std::mutex lock_;
    int fd_ = -1;
    uint64_t fileSize_ = 0;
    bool lengthOnly_ = false;
    uint8_t header_[MDV_HEADER_BYTES] = {};
    std::vector<IndexEntry> index_;
    size_t position_ = 0;
    // Index entries handed out before position_: a seek's key frame's readings.
    std::vector<size_t> lead_;
    size_t leadNext_ = 0;
    // While the index is built: the file's bytes held in blocks, each read once.
    CFileBlocks blocks_;
    // With MDV_MODE_LENGTH, for the whole open: the bytes at the file's head
    // and at its end that the walks read, each read once.
    MdvSpans spans_;
};
