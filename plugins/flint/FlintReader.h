// The reader of fendra_flint: one channel file with a 592-byte header and,
// from offset 65536, unaligned chunks found by their tags: key frames,
// predicted frames (both with side information) and audio blocks. The byte
// layout lies in FlintReader.cpp, beside the code reading it.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include "FlintSearchBytes.h"
#include "RecordingFile.h"
#include "RecordingReader.h"

class CFileFlint : public CRecordingReader {
public:
    CFileFlint();
    ~CFileFlint() override;

    int Open(const char* path, int channel, const PasswordEntry* passwords, int count,
             int requirePassword) override;
    // The header and the times of the first and last pictures, read a page
    // at a time; such a reader does not play.
    int OpenForSearch(const char* path, int channel) override;
    int Close() override;
    int SeekBegin() override;
    int ReadFrame(FrameRecord* main, FrameRecord* aux) override;
    int SeekIFrame(int64_t timeUs, int unused) override;
    // The next key frame forwards (the engine's fast play).
    int BackwardIFrame(FrameRecord* main, FrameRecord* aux) override;
    // Key frames backwards, by the distance each one gives to the one before.
    int ForwardIFrame(FrameRecord* main, FrameRecord* aux) override;

    static constexpr int kHeaderSize = 592;
    static constexpr int64_t kDataStart = 65536;
    static constexpr int32_t kReadBufferSize = 512000;
    static constexpr int kSideDataBufferSize = 10240;
    static constexpr int kVideoHeaderSize = 24;
    static constexpr int kAudioHeaderSize = 8;
    static constexpr int kTagScanSpan = 16;     // a tag counts only with 16 bytes from it in hand
    static constexpr int kFarHeaderSize = 72;   // video header and the side information used

    enum class Tag { None, Key, Predicted, Audio };
    static Tag ClassifyTag(const uint8_t* p);
    // First tag at or after from with p + 16 <= count; -1 when none.
    static int64_t FindTag(const uint8_t* buffer, int64_t from, int64_t count);
    // Builds the side-data record of a video chunk's side information of
    // sideLength bytes into out; returns the record's length. A block too
    // short for the fields gives a record without blocks.
    static uint32_t BuildSideData(const uint8_t* side, uint32_t sideLength, uint8_t* out);
    // degrees + minutes / 60 + ("0." followed by the fraction's digits) / 60.
    static double GpsDegrees(uint8_t degrees, uint8_t minutes, int32_t fraction);

private:
    int OpenFile(const char* path, bool forSearch);

    struct KeyHeader {
        int64_t offset = -1;
        uint8_t bytes[kFarHeaderSize] = {};
    };

    // Bytes of the data area at offset, never at or beyond the data end.
    size_t ReadAt(int64_t offset, uint8_t* out, size_t size);
    size_t Refill();
    void EmptyBuffer(int64_t filePosition);
    // Walks the chunks forwards from `from` (skipping damaged ones) and calls
    // visit with each chunk's offset and tag until it returns true; false
    // when the data ended first.
    bool WalkChunks(int64_t from, const std::function<bool(int64_t offset, Tag tag)>& visit);
    bool FindNextIFrameHeader(int64_t from, KeyHeader& out);
    bool FindPrevIFrameHeader(int64_t before, KeyHeader& out);
    // The last video chunk before `before` (searched in blocks of blockSize).
    bool FindPrevVideoChunk(int64_t before, int64_t blockSize, bool keyOnly, KeyHeader& out);
    // The last picture whose time the pictures in front of it bear out.
    bool FindLastTime(int64_t& time);
    // The first picture, from the first key frame on, whose time the
    // pictures behind it bear out.
    bool FindStart(int64_t& time);
    // Whether the chunk at offset (its first 16 bytes given) lies whole in the
    // data and what follows it bears its length out: the data's end or the
    // next chunk's tag, or else (a damaged chunk behind it, space the recorder
    // has not written yet) a length that takes in no other chunk's tag.
    bool ChunkFitsAt(int64_t offset, const uint8_t* chunk);
    // Whether a chunk's tag starts in [from, end) of the data, its last bytes
    // wherever they lie.
    bool TagStartsIn(int64_t from, int64_t end);
    bool ChunkFitsInBuffer(int64_t at, int64_t size) const;
    // The time the picture of the chunk at offset is delivered with: its own
    // where it fits the recording, else the picture's before it, or the
    // start's in front of it (PlacedPictureTime).
    int64_t PlacedTime(const uint8_t* chunk, int64_t offset) const;
    bool TimeFits(const KeyHeader& key) const;
    bool SeekNear(int64_t estimate, KeyHeader& key);
    // From the key frame near the target, the one a seek to it lands on (LandOnKeyFrame).
    void RefineSeek(int64_t target, KeyHeader key);
    // Whether the pictures on either side of the key frame bear its own time
    // out (KeyTimeInLine).
    bool KeyTimeInLineAt(const KeyHeader& key);
    int ReadIFrameAt(int64_t offset, FrameRecord* main, FrameRecord* aux, uint32_t* distance);
    // Whether the video chunk at offset (its header given) holds a key frame,
    // as its picture says: an IDR picture is one whatever the tag says.
    bool KeyChunkAt(int64_t offset, const uint8_t* chunk);
    static bool IsVideo(Tag tag) { return tag == Tag::Key || tag == Tag::Predicted; }
    void CloseStream();
    void Compact(int64_t from);
    static int64_t ChunkSize(const uint8_t* chunk, Tag tag);

    CRecordingFile file_;
    CFlintSearchBytes search_;              // the search's reads, until its open is done
    int64_t fileSize_ = 0;
    int64_t dataEnd_ = 0;                   // header field 68 when set, else the file size
    uint8_t header_[kHeaderSize] = {};
    std::unique_ptr<uint8_t[]> buffer_;     // play's, made by its open (the search reads no frame)
    int64_t bufferOffset_ = kDataStart;     // file offset of buffer_[0]
    int64_t valid_ = 0;
    int64_t parse_ = 0;
    int64_t filePosition_ = kDataStart;     // where the next read of the file starts
    int64_t currentChunk_ = kDataStart;
    int64_t firstKeyOffset_ = kDataStart;   // the first key frame's chunk, where reading from the start begins
    int64_t startOffset_ = kDataStart;      // the chunk of the picture the recording starts with
    int64_t lastVideoTime_ = 0;
    bool steppingForwards_ = false;         // BackwardIFrame
    bool steppingBackwards_ = false;        // ForwardIFrame
    int64_t keyOffset_ = 0;
    int64_t keyChunkSize_ = 0;             // header, side information and video
    uint32_t keyDistance_ = 0;
    // The side-data records of play, made at the first (the search reads no frame).
    uint8_t* SideDataRecord();
    std::unique_ptr<uint8_t[]> sideData_;
    // The searches' block, with room for a crossing header, made when first
    // wanted (a search of a card mostly looks at the bytes where they are held).
    uint8_t* Window();
    std::unique_ptr<uint8_t[]> window_;
};
