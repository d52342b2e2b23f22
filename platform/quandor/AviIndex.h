// The chunk index of one AVI file: every frame of the streams quandor hands
// out, with its file offset, size, time and key flag, built once at open
// from the RIFF structure. Every size read from the file is checked against
// the bytes that really follow it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "FileBlocks.h"
#include "H264Picture.h"

struct AviFrameEntry {
    int64_t offset = 0;     // of the chunk's data
    uint32_t size = 0;
    int kind = 0;           // AR_KIND_*
    bool key = false;
    int64_t timeUs = 0;
    int stream = 0;         // its number in the file
    int64_t units = 0;      // of its stream's time base before it
};

struct AviStream {
    uint32_t type = 0;          // strh fccType
    uint32_t scale = 0;
    uint32_t rate = 0;
    uint32_t start = 0;
    uint32_t sampleSize = 0;
    uint32_t length = 0;        // strh: the chunks (or samples) its writer counted
    int kind = -1;              // AR_KIND_* when quandor hands its frames out
    int64_t chunks = 0;         // counted while indexing
    int64_t bytes = 0;
};

class AviIndex {
public:
    // Frame times saturate here (some 73,000 years): a start field far out
    // cannot wrap a time round to a negative one, and a caller may still add
    // two times.
    static constexpr int64_t kMaxTimeUs = INT64_MAX / 4;

    // false when the file is not an AVI file with a header list.
    bool Build(int fd, int64_t fileSize);
    // The streams' lengths as Build gives them, for the search of a card.
    // A whole recording of one part whose header words and the ends of its
    // idx1 agree (CountFromHeaders) is taken at its header's word; else they
    // come from the header list and idx1 alone where idx1 names chunks that
    // lie one behind the other from the start of the movi list to its end,
    // the first and the last of them as it names them (else the file is
    // indexed as Build does). Frames() stays empty; PlayableVideo says
    // whether a video key frame a reader can hand out is there.
    bool BuildLength(int fd, int64_t fileSize);
    bool PlayableVideo() const { return playableVideo_; }

    const std::vector<AviFrameEntry>& Frames() const { return frames_; }
    int64_t VideoFrameCount() const;
    const AviStream* VideoStream() const;

private:
    // What idx1 says of a chunk it names (offset, stream and size all agree).
    enum class Indexed : uint8_t { kNotNamed, kKey, kNotKey };
    // A chunk an idx1 entry names: its header's offset, its size and the
    // stream its id names (-1 when none).
    struct NamedChunk {
        int64_t header = 0;
        uint32_t size = 0;
        int stream = -1;
    };
    // A stretch of a movi list where no chunk could be taken (a damaged size,
    // a block of a card lost), lying in front of frames_[framesBefore].
    struct LostStretch {
        int64_t begin = 0, end = 0;
        size_t framesBefore = 0;
        int stream = -1;            // the stream its damaged chunk header names, -1 when none
        // The idx1 entries (of the streams handed out) whose chunks lie in
        // it: their places among those entries, in order, and what they hold.
        size_t entries = 0, firstEntry = 0, lastEntry = 0;
        bool ordered = true;
        int64_t lastHeader = -1;
        int64_t chunks[3] = {}, bytes[3] = {};      // by AR_KIND_*
        std::vector<NamedChunk> named;              // every idx1 entry whose chunk lies in it
    };

    bool ReadAt(int64_t offset, void* out, size_t size) const;
    // The RIFF parts of the file (blocks_ reads it): the header list parsed,
    // the movi lists scanned (with scanMovi) or their first one's place kept,
    // idx1's place. With toMovi the walk stops at the first movi list. false
    // without a header list. *parts gets the number of RIFF parts, *cut
    // whether a size was left 0 (a recording cut off before its sizes were
    // written).
    bool ReadParts(bool scanMovi, bool toMovi, int* parts, bool* cut);
    // Build's work on the file blocks_ reads (what it holds already is not
    // read again).
    bool IndexAll();
    // Forgets all that was read of the file.
    void Clear();
    // The streams' chunks as the header words count them, where the file,
    // read up to its first movi list, is one whole RIFF part and its words
    // bear that out: the sizes put idx1 right behind the movi list with an
    // entry for each chunk the stream headers count (the video's count the
    // main header's too) up to the file's end, and idx1's first and last
    // entries name the chunks at the list's two ends, the entries in the
    // file's last 4 KiB one behind the other. false where they do not (a
    // recording cut off or never finished, a damaged word or index).
    bool CountFromHeaders();
    // Whether a video key frame a reader can hand out comes first among the
    // list's video chunks (the pictures from its first video chunk on are
    // looked at until one is): flagged(header offset, place among the
    // list's chunks, &key) says whether idx1 marks a chunk as a key frame,
    // false where it cannot tell (the look stops there, false).
    template <typename Flagged>
    bool FindPlayableVideo(Flagged&& flagged);
    // The streams' chunks and bytes from idx1's entries, where they tile the
    // movi list [begin, end) as BuildLength wants; false where they do not.
    bool CountFromOldIndex(int64_t begin, int64_t end);
    // Whether the chunk header at offset reads id and size.
    bool ChunkHeaderIs(int64_t offset, uint32_t id, uint32_t size) const;
    bool ParseHeaderList(int64_t begin, int64_t end);
    void ParseStreamList(int64_t begin, int64_t end);
    void ScanMovi(int64_t begin, int64_t end, int depth);
    // Whether the chunk header at `at` (its 8 bytes given) starts a chunk the
    // list bears out: whole in it, and followed by the next chunk, the list's
    // end or unwritten zeros, or else holding no chunk header of a stream.
    bool ChunkFits(int64_t at, const uint8_t* header, int64_t end) const;
    bool LooksLikeChunk(const uint8_t* header, int64_t at, int64_t end) const;
    // The next offset from `from` on (even, as chunks lie) where a chunk the
    // list bears out starts; end when none.
    int64_t NextChunk(int64_t from, int64_t end) const;
    // Calls visit(id, flags, header offset, size) for each idx1 entry, the
    // offsets counted from base.
    template <typename Visit>
    void ForEachOldIndexEntry(int64_t base, Visit&& visit) const;
    // The frame an idx1 entry names (offset, stream and size agree), or SIZE_MAX.
    size_t FrameNamed(uint32_t id, int64_t header, uint32_t size) const;
    // Pairs idx1's entries with the chunks found (indexed_, entryOf_) and
    // with the lost stretches their chunks lay in.
    void MatchOldIndex();
    void DecideKeyFrames();
    // Whether idx1 says what a lost stretch held: its entries there are all
    // those between the entries of the frames found on either side of it.
    bool OldIndexTellsLost(const LostStretch& s) const;
    // Whether idx1's entries in a lost stretch, taken by their offsets
    // whatever their order (an entry named twice counts once), lie one
    // behind the other from its start to its end, so that they say what it
    // held even where a few of them are out of place; the chunks and bytes
    // of each kind they name are added to chunks and bytes.
    bool OldIndexTilesLost(const LostStretch& s, int64_t chunks[3], int64_t bytes[3]) const;
    // Each frame's units of its stream's time base, counting the chunks lost
    // in front of it; the streams' totals follow.
    void CountUnits();
    void WeighVideoUnit();
    void AssignTimes();
    void AddChunk(uint32_t id, int64_t headerOffset, uint32_t size);
    H264PictureKind ClassifyPicture(const AviFrameEntry& e) const;

    int fd_ = -1;
    int64_t fileSize_ = 0;
    mutable CFileBlocks blocks_;            // while the index is built
    std::vector<AviStream> streams_;
    std::vector<AviFrameEntry> frames_;
    std::vector<int64_t> chunkHeaders_;     // chunk header offset of each frame, for idx1
    std::vector<LostStretch> lost_;
    int64_t oldIndexBegin_ = -1, oldIndexEnd_ = -1;     // the first idx1's entries
    int64_t oldIndexBase_ = -1;             // CountFromHeaders: where its offsets count from
    size_t oldIndexEntries_ = 0;            // those of the streams handed out
    std::vector<Indexed> indexed_;          // of each frame
    std::vector<size_t> entryOf_;           // of each frame: its place among those entries, SIZE_MAX when none
    int64_t firstMovi_ = -1;                // offset of the first "movi" list type
    int64_t firstMoviEnd_ = -1;             // the end of its list
    uint32_t usPerFrame_ = 0;               // the main header's frame duration, 0 when none
    uint32_t totalFrames_ = 0;              // the main header's count of video frames
    bool playableVideo_ = false;
    std::vector<int64_t> keysNamed_;        // BuildLength: the video chunks idx1 marks as key frames, in order
};
