// The stretches of a recording that the search of a card holds while it
// weighs its times: its head, its tail with the key-frame index behind it,
// and the pictures around the index's last key frame, each read whole in one
// call and looked at in place. A stretch is as long as the last file searched
// needed there (a recorder writes its files alike: CLearnedSpans), a little
// more for pictures that lie a little further; a read outside every stretch reads the
// pages it wants, more of them where it runs on from a stretch (a walk or a
// scan backwards goes on). Stretches start and end on pages and never
// overlap: no byte is read twice. Past kSpans of them (a badly damaged file)
// the pages are read through the file's blocks.
#pragma once
#include <cstddef>
#include <cstdint>
#include "LearnedSpans.h"

class CRecordingFile;

class CEmberSpans {
public:
    // Where a search's reads lie: what each needed sizes the next file's
    // stretch there. kOther: a walk that only a few files take.
    enum Region { kHead, kTail, kKey, kOther, kRegions };
    static constexpr size_t kSpans = 16;

    CEmberSpans() = default;
    CEmberSpans(const CEmberSpans&) = delete;
    CEmberSpans& operator=(const CEmberSpans&) = delete;
    ~CEmberSpans() { End(); }

    // Holds nothing of file (size bytes when it was opened) yet.
    void Begin(CRecordingFile* file, int64_t size);
    // Drops the stretches; the next file learns what the regions needed
    // (dataEnd and lastKey anchor the tail's and the key frame's; lastKey < 0: none).
    void End(int64_t dataEnd = -1, int64_t lastKey = -1);
    bool Active() const { return file_ != nullptr; }
    void SetRegion(Region region) { region_ = region; }

    // The stretches the last file's regions needed, from where they start
    // (head: offset 0; tail: back from the data's end; key frame: in front of
    // and behind it); 0 where it told nothing.
    static int64_t HeadNeeded();
    static int64_t TailNeeded();
    static int64_t KeyFrontNeeded();
    static int64_t KeyBackNeeded();
    // A stretch read for a need (0: fallback), a little more than it.
    static int64_t WithRoom(int64_t needed, int64_t fallback);

    // Reads the pages of [from, to) in one call, but for those held already
    // (the first run of pages nobody holds).
    void Load(int64_t from, int64_t to);
    // Up to n bytes at offset: fewer at the file's end. note: whether the
    // bytes count as needed by the current region (a scan notes the bytes it
    // found itself, Note).
    size_t Read(int64_t offset, uint8_t* dst, size_t n, bool note = true);
    // The bytes [offset, offset + n) in place where one stretch holds them all, else null.
    const uint8_t* View(int64_t offset, size_t n) const;
    // Where the stretch that holds offset starts; -1 where none does.
    int64_t HeldFrom(int64_t offset) const;
    void Note(int64_t offset, size_t n);

private:
    struct Span {
        int64_t start = 0;
        size_t count = 0;
        CLearnedSpans::Buffer bytes;
    };
    // The stretch that holds offset, else null; *below (*above) receive the
    // end of the stretch in front of it (the start of the one behind it).
    const Span* Find(int64_t offset, int64_t* below, int64_t* above) const;
    // Reads the pages a read of [offset, end) wants at offset; null where no
    // stretch is left.
    const Span* LoadFor(int64_t offset, int64_t end);
    const Span* LoadSpan(int64_t from, int64_t to);

    CRecordingFile* file_ = nullptr;
    int64_t size_ = 0;
    Span spans_[kSpans];        // by their starts, count_ of them
    size_t count_ = 0;
    Region region_ = kHead;
    int64_t low_[kRegions] = {};
    int64_t high_[kRegions] = {};
};
