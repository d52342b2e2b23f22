/*
 * Reads recordings through an ASF library reader and turns its frames into FrameRecords. Open
 * probes the first frame for its time, rewinds, then takes length, user data and password match
 * from the header; OpenForSearch takes the header records alone. ReadFrame and BackwardIFrame hold
 * lock_ and pass through Deliver, which skips oversized frames, and Convert, which sorts by stream
 * number and fills the one shared buffer frame_. A record's data therefore lasts only until the
 * next frame is delivered. The password kept at opening is what later unscrambles key frames.
 */
#include "AmberAsfReader.h"
#include <cinttypes>
#include <cstring>
#include "FormatManager.h"
#include "LogFile.h"
#include "ProcessUtil.h"
#include "SideDataBlock.h"
#include "TimeUtil.h"

using namespace AmberUserData;

namespace {

constexpr uint64_t kPrerollMs = 10000;
constexpr int kDurationCorrection = 9;

int32_t Le32s(const uint8_t* p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// The start the recorder wrote into its user data; false when it wrote none
// (all zero) or the bytes are no date and time of day (a damaged block).
bool RecordedStart(const uint8_t* u, SYSTEMTIME* out)
{
    // The byte is signed: 24 gives 2024 and 0xFF gives 1999. Nothing is written to out unless all
    // the checks pass, and the fields not set here keep the caller's values.
    const int year = int8_t(u[kYear]) + 2000;
    if (!IsValidDate(year, u[kMonth], u[kDay]) || u[kHour] > 23 || u[kMinute] > 59 || u[kSecond] > 59)
        return false;
    out->wYear = uint16_t(year);
    out->wMonth = u[kMonth];
    out->wDay = u[kDay];
    out->wHour = u[kHour];
    out->wMinute = u[kMinute];
    out->wSecond = u[kSecond];
    return true;
}

void Log(const char* format, const char* path)
{
    if (CLogFile* log = CLogFile::GetInstance())
        log->WriteFormat(2, format, path ? path : "(null)");
}

}  // namespace

CFileAsf::CFileAsf(CFormatManager* manager) : manager_(manager)
{
}

CFileAsf::~CFileAsf()
{
    Close();
}

int64_t CFileAsf::FrameTime(uint64_t ms)
{
    // The subtraction is unsigned and would wrap for times inside the preroll, so those become 0.
    // 10040 ms gives 40000 microseconds.
    if (ms <= kPrerollMs)
        return 0;
    return int64_t(ms - kPrerollMs) * 1000;
}

int32_t CFileAsf::DurationMs(int hours, int minutes, int seconds)
{
    // A clock length of 0:01:00 gives 60 - 9 = 51 s, or 51000 ms. Lengths of 9 s or less are kept
    // whole, so the correction cannot bring the result to zero or below.
    int64_t s = int64_t(hours) * 3600 + int64_t(minutes) * 60 + seconds;
    if (s > kDurationCorrection)
        s -= kDurationCorrection;
    const int64_t ms = s * 1000;
    return ms > INT32_MAX ? INT32_MAX : int32_t(ms);
}

int CFileAsf::Open(const char* path, int, const PasswordEntry* passwords, int count, int requirePassword)
{
    // The buffer of play (the search reads no frame).
    if (!frame_)
        frame_.reset(new uint8_t[kFrameBufferSize]);
    if (!path || ASF_CreateReader(&reader_, path) != 0) {
        reader_ = nullptr;
        Log("CFileAsf: cannot open %s", path);
        return RESULT_FAIL;
    }
    path_ = path;
    if (!ProbeFirstFrame()) {
        Log("CFileAsf: no frame in %s", path);
        ASF_DestroyReader(reader_);
        reader_ = nullptr;
        return RESULT_FAIL;
    }
    // TakeHeaderRecords has already destroyed the reader when it fails, so there is nothing to
    // release here.
    if (!TakeHeaderRecords(path, passwords, count))
        return RESULT_FAIL;
    // The reader stays open on this result until Close or the destructor. Without requirePassword
    // the file opens anyway, but its key frames are not unscrambled.
    if (protected_ && !matched_ && requirePassword)
        return RESULT_NEED_PASSWORD;
    return RESULT_OK;
}

int CFileAsf::OpenForSearch(const char* path, int)
{
    if (!path || ASF_CreateLengthReader(&reader_, path) != 0) {
        reader_ = nullptr;
        Log("CFileAsf: cannot open %s", path);
        return RESULT_FAIL;
    }
    path_ = path;
    // With no passwords a protected file still returns RESULT_OK. frame_ is not allocated on this
    // path, so reading frames needs Open.
    return TakeHeaderRecords(path, nullptr, 0) ? RESULT_OK : RESULT_FAIL;
}

bool CFileAsf::TakeHeaderRecords(const char* path, const PasswordEntry* passwords, int count)
{
    // Must come first: the user data read below and the stream numbers that Convert compares
    // against both come from info_.
    ASF_ReadFileInfo(reader_, &info_);
    fileInfo_.durationMs = DurationMs(info_.hours, info_.minutes, info_.seconds);
    if (!ReadUserData(path, passwords, count)) {
        Log("CFileAsf: damaged user data in %s", path);
        ASF_DestroyReader(reader_);
        reader_ = nullptr;
        return false;
    }
    if (manager_)
        manager_->GetFrameRateFromName(path, &fileInfo_.frameRate);
    return true;
}

bool CFileAsf::ProbeFirstFrame()
{
    ASF_FRAME frame{};
    const bool read = ASF_ReadFrame(reader_, &frame) == 0;
    if (read) {
        fileInfo_.firstFrameTime = FrameTime(frame.time);
        ASF_FreeFrame(&frame);
    }
    // Back before every frame: no frame is timed at or before a negative time.
    // (A second reader would index the whole file once more.)
    ASF_SeekFrame(reader_, 0, -1, 0);
    return read;
}

bool CFileAsf::ReadUserData(const char* path, const PasswordEntry* passwords, int count)
{
    const uint8_t* u = info_.userData;
    // A missing block counts as length 0 and passes as undamaged: under 108 bytes nothing is
    // taken, from 108 the texts and start, from 116 also the flags.
    const size_t length = u ? info_.userDataLength : 0;
    if (length >= kWithTerminal) {
        const uint8_t* t = u + kTerminal;
        // The block keeps TerminalInfo's own places: recorder, company, plate, driver.
        CopyBoundedText(terminalInfo_.text1, 20, reinterpret_cast<const char*>(t), 20, 19);
        CopyBoundedText(terminalInfo_.text2, 20, reinterpret_cast<const char*>(t + 20), 20, 19);
        CopyBoundedText(terminalInfo_.text3, 20, reinterpret_cast<const char*>(t + 40), 20, 19);
        CopyBoundedText(terminalInfo_.text4, 20, reinterpret_cast<const char*>(t + 60), 20, 19);
        CopyBoundedText(terminalInfo_.text5, 10, reinterpret_cast<const char*>(t + 80), 10, 9);
        terminalInfo_.flags = t[offsetof(TerminalInfo, flags)];
        terminalInfoPresent_ = 1;
        std::memset(&fileInfo_.start, 0, sizeof(fileInfo_.start));
        if (!RecordedStart(u, &fileInfo_.start) && manager_)
            manager_->GetTimeFromName(path, &fileInfo_.start);
    }
    if (length < kWithFlags)
        return true;
    const uint8_t flags = u[kFlags];
    const bool names = flags & kFlagNames;
    // Each block is read only when the user data holds it.
    if (names && length >= kNames + kNameCount * 20) {
        for (int i = 0; i < kNameCount; ++i)
            CopyBoundedText(ioNames_.names[i], 20, reinterpret_cast<const char*>(u + kNames + 20 * i), 20, 19);
        ioNamesPresent_ = 1;
    }
    if (flags & kFlagProtected) {
        protected_ = 1;
        // The check block follows the names block when there is one: at 116 + 180 = 296, needing
        // 364 bytes in all; otherwise it is at 116, needing 184.
        const size_t at = names ? kNames + kNamesBlock : kNames;
        if (length < at + kCheckBlock)
            return false;
        const int32_t n = Le32s(u + at);
        // The check block holds 32 bytes of each kind: a longer check is damage.
        if (n < 0 || n > kMaxCheckLength)
            return false;
        checkLength_ = n;
        std::memcpy(checkExpected_, u + at + kCheckExpected, kMaxCheckLength);
        std::memcpy(checkScrambled_, u + at + kCheckScrambled, kMaxCheckLength);
        MatchPassword(passwords, count);
    }
    return true;
}

// Subtracts the password text, repeated over the check length and modulo 256, from the scrambled
// bytes and compares the result with the expected ones; the first entry that fits is kept. With
// text "AB", scrambled 0x71 0x73 gives 0x30 0x31. A check of length 0 matches without any password
// and leaves kept_ empty.
void CFileAsf::MatchPassword(const PasswordEntry* passwords, int count)
{
    kept_ = PasswordEntry{};
    matched_ = 0;
    if (checkLength_ == 0) {
        matched_ = 1;
        return;
    }
    uint8_t work[kMaxCheckLength] = {};
    for (int i = 0; passwords && i < count; ++i) {
        const PasswordEntry& entry = passwords[i];
        const size_t l = strnlen(entry.text, sizeof(entry.text));
        for (size_t j = 0; l >= 1 && j < size_t(checkLength_); ++j)
            work[j] = uint8_t(checkScrambled_[j] - uint8_t(entry.text[j % l]));
        if (std::memcmp(work, checkExpected_, size_t(checkLength_)) == 0) {
            kept_ = entry;
            matched_ = 1;
            return;
        }
    }
}

int CFileAsf::Close()
{
    // Keeps the reader from being destroyed under a ReadFrame on another thread; clearing the
    // pointer lets a second Close do nothing.
    CScopedLock guard(&lock_);
    if (reader_) {
        ASF_DestroyReader(reader_);
        reader_ = nullptr;
    }
    return RESULT_OK;
}

int CFileAsf::SeekBegin()
{
    if (!reader_)
        return RESULT_FAIL;
    ASF_SeekFrame(reader_, info_.videoStream, 0, 0);
    return RESULT_OK;
}

void CFileAsf::Convert(const ASF_FRAME& frame, FrameRecord* main)
{
    // Set even for a frame whose stream matches none below; data, length and type then keep the
    // caller's values.
    main->time = FrameTime(frame.time);
    // Stream number 0 names a stream the file does not have: it matches no frame.
    if (frame.stream == 0)
        return;
    if (frame.stream == info_.dataStream) {
        uint32_t length = 0;
        DecodeSideData(frame.data, int(frame.length), frame_.get(), &length);
        main->data = frame_.get();
        main->length = length;
        main->type = FRAME_SIDE_DATA;
    } else if (frame.stream == info_.videoStream) {
        std::memcpy(frame_.get(), frame.data, frame.length);
        if (frame.length >= 4) {
            static const uint8_t kStartCode[4] = {0, 0, 0, 1};
            std::memcpy(frame_.get(), kStartCode, 4);
        }
        main->data = frame_.get();
        main->length = frame.length;
        if (frame.keyFrame) {
            main->type = FRAME_VIDEO_KEY;
            const size_t l = strnlen(kept_.text, sizeof(kept_.text));
            // Only the frame's own bytes are unscrambled, however long the check.
            const size_t n = std::min<size_t>(size_t(checkLength_), frame.length);
            // Reads from frame.data, since the copy's first four bytes are already the start code;
            // the unscrambled bytes then overwrite that code. Without a kept password l is 0 and
            // the key frame stays as copied.
            for (size_t j = 0; protected_ && l >= 1 && j < n; ++j)
                frame_[j] = uint8_t(frame.data[j] - uint8_t(kept_.text[j % l]));
        } else {
            main->type = FRAME_VIDEO;
        }
    } else if (frame.stream == info_.audioStream) {
        std::memcpy(frame_.get(), frame.data, frame.length);
        main->data = frame_.get();
        main->length = frame.length;
        main->reserved2 = FRAME_AUDIO_RESERVED_MARK;
        main->type = FRAME_AUDIO;
    }
}

int CFileAsf::Deliver(int (*next)(ASF_READER, ASF_FRAME*), FrameRecord* main)
{
    for (;;) {
        ASF_FRAME frame{};
        if (!reader_ || !main || next(reader_, &frame) != 0)
            return RESULT_FAIL;
        if (frame.length <= kFrameBufferSize) {
            // Convert copies out of frame.data, so it must run before the frame is freed.
            Convert(frame, main);
            ASF_FreeFrame(&frame);
            return RESULT_OK;
        }
        // Never copied: a frame larger than the buffer is passed over.
        if (CLogFile* log = CLogFile::GetInstance())
            log->WriteFormat(2, "CFileAsf: frame of %u bytes passed over", frame.length);
        ASF_FreeFrame(&frame);
    }
}

int CFileAsf::ReadFrame(FrameRecord* main, FrameRecord*)
{
    CScopedLock guard(&lock_);
    return Deliver(&ASF_ReadFrame, main);
}

int CFileAsf::SeekIFrame(int64_t timeUs, int)
{
    const int64_t first = fileInfo_.firstFrameTime;
    // Counts from the first frame: with first 40000 and timeUs 5040000, ms is 5000 and pts 15000.
    // Earlier times give ms 0 and pts 10000.
    const int32_t ms = timeUs >= first ? int32_t((timeUs - first) / 1000) : 0;
    const int64_t pts = int64_t(ms) + int64_t(kPrerollMs);
    TraceOutput("CFileAsf[%08" PRIXPTR "]::SeekIFrame nMinSecond:%d, pts:%" PRId64, uintptr_t(this), ms, pts);
    CScopedLock guard(&lock_);
    if (reader_)
        ASF_SeekFrame(reader_, 0, pts, 0);
    return RESULT_OK;
}

int CFileAsf::BackwardIFrame(FrameRecord* main, FrameRecord*)
{
    CScopedLock guard(&lock_);
    // Same size limit, conversion and shared buffer as ReadFrame; only the library call differs.
    return Deliver(&ASF_BackwardIFrame, main);
}

int CFileAsf::ForwardIFrame(FrameRecord*, FrameRecord*)
{
    CScopedLock guard(&lock_);
    return RESULT_FAIL;
}
