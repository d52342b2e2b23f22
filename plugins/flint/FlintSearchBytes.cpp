/*
 * Answers reads within [start_, end_) from two in-memory pieces that grow on demand, and turns to
 * the file directly for bytes neither piece can reach. A search runs Start, reads near the
 * beginning, StartTail, reads near the end, then Stop. The switch to the tail phase decides which
 * piece may grow, in which direction, and which reach is recorded. Those reaches feed gLearned,
 * which is shared by all instances and sizes the next first reads.
 */
#include "FlintSearchBytes.h"
#include <algorithm>
#include <cstring>
#include "LearnedSpans.h"
#include "RecordingFile.h"

namespace {

// How far the steps of the last search went at the data's head (bytes from
// its start) and at its tail (bytes in front of its end): the next file's
// first reads reach as far and a sixteenth more (its pictures may be a little
// larger). The buffers of the pieces are kept for the next file's; a damaged
// file's large pieces are not.
enum End : size_t { kHead, kTail };
CLearnedSpans gLearned({{.first = CFlintSearchBytes::kFirstHead, .room = 16, .least = CFlintSearchBytes::kLeastFirst},
                        {.first = CFlintSearchBytes::kFirstTail, .room = 16, .least = CFlintSearchBytes::kLeastFirst}},
                       {.kept = 2, .mostKept = 256 * 1024});

int64_t PageDown(int64_t at) { return at / CFlintSearchBytes::kPage * CFlintSearchBytes::kPage; }
// 4097 goes up to 8192, while 4096 is on a boundary already and stays.
int64_t PageUp(int64_t at) { return PageDown(at + CFlintSearchBytes::kPage - 1); }

}  // namespace

void CFlintSearchBytes::Start(CRecordingFile* file, int64_t start, int64_t end)
{
    // Nothing is learned from a search cut off here. If the arguments are then refused, file_
    // stays null, so Held gives null and ReadAt gives 0.
    Stop(false);
    if (!file || end <= start)
        return;
    file_ = file;
    start_ = start;
    end_ = end;
    headReach_ = start;
    tailReach_ = end;
    const bool whole = gLearned.ReadsWhole(kHead, kTail, end - start, kGapReadAlong);
    Extend(head_, start, whole ? end : std::min(end, start + gLearned.FirstRead(kHead)));
}

void CFlintSearchBytes::StartTail()
{
    if (!file_ || tailPhase_)
        return;
    // Set even when the head already reaches the end, so that later reads count towards the tail's
    // reach.
    tailPhase_ = true;
    if (head_.end >= end_)
        return;
    int64_t from = std::max(head_.end, end_ - gLearned.FirstRead(kTail));
    // With a head ending at 98304, data ending at 170000 and a first tail read of 49152, the tail
    // would start at 120848. The gap of 22544 is below 32768, so it starts at 98304 instead.
    if (from - head_.end < kGapReadAlong)
        from = head_.end;
    Extend(tail_, std::max(from, apartTo_), end_);
}

void CFlintSearchBytes::Stop(bool done)
{
    // A reach still at its starting value means that no read was made in that phase, and the
    // learned span is left alone.
    if (file_ && done) {
        if (headReach_ > start_)
            gLearned.Learn(kHead, headReach_ - start_);
        if (tailPhase_ && tailReach_ < end_)
            gLearned.Learn(kTail, end_ - tailReach_);
    }
    file_ = nullptr;
    for (Piece* piece : {&head_, &tail_}) {
        piece->start = piece->end = 0;
        gLearned.GiveBack(piece->bytes);
    }
    tailPhase_ = false;
    apartFrom_ = INT64_MAX;
    apartTo_ = 0;
}

bool CFlintSearchBytes::Extend(Piece& piece, int64_t from, int64_t to)
{
    const bool empty = piece.end <= piece.start;
    const int64_t held = empty ? 0 : piece.end - piece.start;
    const bool before = !empty && to == piece.start;
    if (to <= from || (!empty && !before && from != piece.end))
        return false;
    const int64_t size = held + (to - from);
    CLearnedSpans::Buffer bytes;
    uint8_t* into = nullptr;
    // Growing forwards can use the spare capacity in place. Growing backwards needs a new buffer,
    // since the held bytes have to move up behind the new ones.
    if (size_t(size) > piece.bytes.capacity || before) {
        bytes = gLearned.Take(size_t(size));
        if (!bytes)
            return false;
        into = before ? bytes.get() : bytes.get() + held;
    } else {
        into = piece.bytes.get() + held;
    }
    const size_t got = file_->ReadUnheld(from, into, size_t(to - from));
    if (empty) {
        piece.start = from;
        piece.end = from + int64_t(got);
    } else if (before) {
        // A short read leaves a gap in front of the piece: it is not joined.
        if (got < size_t(to - from))
            return false;
        std::memcpy(bytes.get() + (to - from), piece.bytes.get(), size_t(held));
        piece.start = from;
    } else {
        if (bytes)
            std::memcpy(bytes.get(), piece.bytes.get(), size_t(held));
        piece.end += int64_t(got);
    }
    // The old buffer goes back only now, after its bytes were copied. Pointers into it are dead
    // from here on.
    if (bytes) {
        gLearned.GiveBack(piece.bytes);
        piece.bytes = std::move(bytes);
    }
    return got == size_t(to - from);
}

bool CFlintSearchBytes::ReadOnTo(int64_t at, int64_t end)
{
    const bool headEmpty = head_.end <= head_.start, tailEmpty = tail_.end <= tail_.start;
    if (!tailPhase_ && !headEmpty && at >= head_.end) {
        const int64_t held = head_.end - head_.start;
        // The piece at least doubles: a head of 32768 bytes asked for a byte 1696 behind its end
        // reads another 32768, unless a limit below cuts that short.
        const int64_t more = std::max(held, kLeastMore);
        if (at - head_.end > more || held >= kMostHeld)
            return false;
        const int64_t limit = std::min(tailEmpty ? end_ : tail_.start, apartFrom_);
        const int64_t to = std::min({limit, std::max(end, head_.end + more), head_.start + kMostHeld});
        if (to > head_.end)
            Extend(head_, head_.end, to);
        return head_.Holds(at);
    }
    if (tailPhase_ && !tailEmpty && at < tail_.start && at >= head_.end) {
        const int64_t held = tail_.end - tail_.start;
        const int64_t more = std::max(held, kLeastMore);
        if (tail_.start - at > more || held >= kMostHeld)
            return false;
        // The highest of these bounds wins, so the tail stops at the head, at bytes read apart, or
        // at its size cap, even if `at` then stays outside it.
        const int64_t from = std::max({head_.end, apartTo_, std::min(at, tail_.start - more), tail_.end - kMostHeld});
        if (from < tail_.start)
            Extend(tail_, from, tail_.start);
        return tail_.Holds(at);
    }
    return false;
}

// Counts what was asked for, also when memory served it, so the learned span follows need and not
// the amount read.
void CFlintSearchBytes::NoteReach(int64_t offset, size_t n)
{
    if (tailPhase_)
        tailReach_ = std::min(tailReach_, offset);
    else
        headReach_ = std::max(headReach_, offset + int64_t(n));
}

const uint8_t* CFlintSearchBytes::Held(int64_t offset, size_t n)
{
    // Comparing n with the bytes left avoids overflowing offset + n, and also refuses an offset
    // beyond end_.
    if (!file_ || offset < start_ || n == 0 || int64_t(n) > end_ - offset)
        return nullptr;
    NoteReach(offset, n);
    const int64_t last = offset + int64_t(n) - 1;
    const Piece* piece = Holder(offset);
    if (!piece || !piece->Holds(last)) {
        // Read on to the first byte, then the last: the tail reads on
        // backwards, the head forwards.
        ReadOnTo(tailPhase_ ? last : offset, offset + int64_t(n));
        // Does nothing if the first call already took in this end. The holder is looked up afresh
        // because growing may have changed it.
        ReadOnTo(tailPhase_ ? offset : last, offset + int64_t(n));
        piece = Holder(offset);
    }
    // Bytes split between head and tail give null even though both are in memory; ReadAt can join
    // them.
    return piece && piece->Holds(last) ? piece->bytes.get() + (offset - piece->start) : nullptr;
}

size_t CFlintSearchBytes::ReadAt(int64_t offset, uint8_t* dst, size_t n)
{
    if (!file_ || offset < start_ || offset >= end_)
        return 0;
    n = size_t(std::min<int64_t>(int64_t(n), end_ - offset));
    NoteReach(offset, n);
    size_t done = 0;
    while (done < n) {
        const int64_t at = offset + int64_t(done);
        const Piece* piece = Holder(at);
        if (!piece && ReadOnTo(at, offset + int64_t(n)))
            piece = Holder(at);
        if (piece) {
            const size_t take = size_t(std::min<int64_t>(int64_t(n - done), piece->end - at));
            std::memcpy(dst + done, piece->bytes.get() + (at - piece->start), take);
            done += take;
            continue;
        }
        // Far from both pieces: up to the next piece, the pages that lie
        // wholly between them through the blocks, and the bytes in front of
        // and behind those read by themselves (never a piece's again).
        const bool tailHeld = tail_.end > tail_.start && at < tail_.start;
        // Without a tail, pagesTo lies beyond any offset in the data, so only the head's side
        // limits the paged reads.
        const int64_t pagesFrom = PageUp(head_.end), pagesTo = tailHeld ? PageDown(tail_.start) : end_ + kPage;
        int64_t upTo = std::min(offset + int64_t(n), tailHeld ? tail_.start : end_);
        // With a head ending at 98404, pagesFrom is 102400: a read at 98500 takes the bytes up to
        // there by itself, and the next turn goes on in pages.
        const bool byItself = at < pagesFrom || at >= pagesTo;
        if (!byItself)
            upTo = std::min(upTo, pagesTo);
        else if (at < pagesFrom)
            upTo = std::min(upTo, pagesFrom);
        const size_t want = size_t(upTo - at);
        // Widened to whole pages for paged reads. Separate reads merge into one span, so bytes
        // between them count as read apart too.
        apartFrom_ = std::min(apartFrom_, byItself ? at : PageDown(at));
        apartTo_ = std::max(apartTo_, byItself ? upTo : PageUp(upTo));
        const size_t got = byItself ? file_->ReadUnheld(at, dst + done, want) : file_->ReadAt(at, dst + done, want);
        done += got;
        if (got < want)
            break;
    }
    return done;
}
