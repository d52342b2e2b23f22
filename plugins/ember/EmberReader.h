// The reader of fendra_ember's ".grec" recordings: parses the chunk stream
// through a read buffer, turns side-data chunks into side-data frames of their
// own, seeks through the key-frame index when the file has one (by estimate
// and scanning when not) and steps through key frames in both directions.
#pragma once
#include <functional>
#include <memory>
#include <vector>
#include "EmberFormat.h"
#include "EmberSpans.h"
#include "RecordingFile.h"
#include "RecordingReader.h"

class CFormatManager;

struct EmberIndexEntry {
    int64_t offset = 0;     // file offset of the key frame's chunk
    int64_t time = 0;       // microseconds: the entry's own, placed in line where it does not fit (searches)
    int64_t own = 0;        // the entry's own time, which its chunk bears
};

class CFileEmber : public CRecordingReader {
public:
    explicit CFileEmber(CFormatManager* manager);
    ~CFileEmber() override;

    int Open(const char* path, int channel, const PasswordEntry* passwords, int count,
             int requirePassword) override;
    // The header, the index and the times of the first and last pictures,
    // read a page at a time; such a reader does not play.
    int OpenForSearch(const char* path, int channel) override;
    int Close() override;
    int SeekBegin() override;
    int ReadFrame(FrameRecord* main, FrameRecord* aux) override;
    int SeekIFrame(int64_t timeUs, int unused) override;
    int BackwardIFrame(FrameRecord* main, FrameRecord* aux) override;
    int ForwardIFrame(FrameRecord* main, FrameRecord* aux) override;

    // Writes the side-data record of one side-data payload into out (at least
    // 48 bytes) and returns the frame's length: 48 with a GPS block, else 4.
    // A payload too short for its GPS item gives the empty record.
    static uint32_t BuildGpsRecord(const uint8_t* payload, size_t length, uint8_t* out);
    // Bisection over entries[low, high) for time t; high may equal the count.
    static size_t FindIndexEntry(const std::vector<EmberIndexEntry>& entries, size_t low, size_t high,
                                 int64_t t);

    static constexpr size_t kReadBufferSize = 512000;
    static constexpr size_t kSideDataBufferSize = 10240;

private:
    int OpenFile(const char* path, bool forSearch);
    bool LoadIndex();
    // lastPicture: the recording's last picture's time (FindLastPictureTime),
    // when it has one.
    bool IndexHolds(const int64_t* lastPicture);
    bool LastEntryEndsTheKeyFrames(const int64_t* lastPicture) const;
    bool EntryHolds(const EmberIndexEntry& entry, uint8_t* header);
    void ForgetIndex();
    bool FindFirstTime();
    // Walks the chunks forwards from `from` (skipping damaged ones) and calls
    // visit with each chunk's offset and tag until it returns true; false
    // when the data ended first.
    bool WalkChunks(int64_t from, const std::function<bool(int64_t offset, ember::Tag tag)>& visit);
    // found: whether FindLastPictureTime found the last picture, read
    // already into lastPictureTime_.
    bool FindLastTime(bool found);
    bool FindLastPictureTime(int64_t* time);
    // Whether the chunk at offset (its header given) lies whole in the data
    // and what follows it bears its length out: the data's end or the next
    // chunk's tag, or else (a damaged chunk behind it, space the recorder has
    // not written yet) a length that takes in no other chunk's tag.
    bool ChunkFitsAt(int64_t offset, const uint8_t* header);
    // Whether a chunk's tag starts in [from, end) of the data, its last bytes
    // wherever they lie.
    bool TagStartsIn(int64_t from, int64_t end);
    // Whether the video chunk at offset (its header given) holds a key frame,
    // as its picture says: an IDR picture is one whatever the tag says.
    bool KeyChunkAt(int64_t offset, const uint8_t* header);
    bool ChunkFitsInBuffer(size_t at, size_t size) const;
    bool InRecording(ember::Tag tag, const uint8_t* chunk) const;
    // The time the picture of the chunk at offset is delivered with (its
    // video header given): its own where it fits the recording, else
    // `before`, the picture's before it, or the start's in front of it.
    int64_t PlacedTime(const uint8_t* header, int64_t offset, int64_t before) const;
    bool TimeFits(const uint8_t* header) const;
    int64_t LastTime() const;
    void FillStartTime(const char* path);
    void FillTerminalInfo();

    // note: whether the search counts the bytes as needed (CEmberSpans::Read).
    size_t ReadAt(int64_t offset, uint8_t* dst, size_t n, int64_t limit, bool note = true);
    // Reads the search's stretches at the data's tail and around the index's last key frame.
    void LoadTail(bool whole);
    void LoadLastKey(bool whole);
    void EmptyBuffer(int64_t position);
    void DropParsed(size_t upTo);
    bool RefillBuffer();
    size_t FindTag(size_t from) const;
    void BuildFrame(const uint8_t* chunk, ember::Tag tag, int64_t offset, FrameRecord* main);

    bool FindNextIFrameHeader(int64_t from, uint8_t* header, int64_t* offset);
    bool FindPrevIFrameHeader(int64_t from, uint8_t* header, int64_t* offset);
    bool FindPrevVideoTag(int64_t from, size_t blockSize, bool keyOnly, uint8_t* header, int64_t* offset);
    void SeekNear(int64_t estimate, int64_t t);
    // From the key chunk at offset (its header given), the key frame a seek
    // to t lands on (LandOnKeyFrame); header receives its header.
    void RefineSeek(int64_t t, uint8_t* header, int64_t offset);
    // Whether the pictures on either side of the key chunk at offset bear its
    // own time out (KeyTimeInLine).
    bool KeyTimeInLineAt(int64_t offset, const uint8_t* header);
    // ownTime (when given) receives the chunk's own time, main the placed one.
    int ReadIFrameAt(int64_t offset, FrameRecord* main, uint32_t* distance, int64_t* ownTime = nullptr);
    bool ReadIndexedKeyFrame(size_t entry, size_t from, FrameRecord* main);
    void CloseStream();

    CFormatManager* manager_;
    CRecordingFile file_;
    // The search's reads (a search-only open): its stretches of the file.
    CEmberSpans spans_;
    int64_t fileSize_ = 0;
    int64_t dataStart_ = 0;
    int64_t dataEnd_ = 0;
    uint8_t header_[ember::kHeaderSize] = {};

    // Read buffer: bytes [0, count_) hold the file from bufferOffset_ on;
    // parsing has reached parse_. The next refill reads at filePos_. Play's,
    // made by its open (the search reads no frame).
    std::unique_ptr<uint8_t[]> buffer_;
    size_t count_ = 0;
    size_t parse_ = 0;
    int64_t bufferOffset_ = 0;
    int64_t filePos_ = 0;
    // Blocks of the key-frame searches, kept apart from the read buffer.
    std::unique_ptr<uint8_t[]> scan_;

    int64_t chunkOffset_ = ember::kDataBase;    // last frame delivered or the seek target
    int64_t firstPictureOffset_ = 0;            // the first picture's chunk, where reading from the start begins
    int64_t startOffset_ = 0;                   // the chunk of the picture the recording starts with
    int64_t lastTime_ = 0;                      // last video or audio frame delivered
    int64_t lastVideoTime_ = 0;                 // last picture delivered (or sought), as delivered
    int64_t lastPictureTime_ = 0;               // seeks reach up to it, also past the index

    bool steppingForward_ = false;      // BackwardIFrame: next key frames
    bool steppingBackward_ = false;     // ForwardIFrame: previous key frames
    int64_t steppedTime_ = 0;           // the key frame stepped to last (the last picture's at the first step)
    int64_t keyOffset_ = 0;
    uint32_t keyLength_ = 0;
    uint32_t keyDistance_ = 0;

    // The key-frame index, while the recording bears it out: every entry the
    // reader looks at must name a key chunk of its time (empty: none, or given up).
    std::vector<EmberIndexEntry> index_;
    size_t indexPos_ = 0;

    std::unique_ptr<uint8_t[]> sideData_;
};
