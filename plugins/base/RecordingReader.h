// Base of every plug-in's reader: one object per opened recording (one channel
// of it), and itself the handle the export layer hands out. The base keeps the
// records every reader reports; each format implements the seven operations.
#pragma once
#include <cstdint>
#include <string>
#include "RecordTypes.h"
#include "WorkThread.h"

class CRecordingReader {
public:
    CRecordingReader();
    virtual ~CRecordingReader();
    CRecordingReader(const CRecordingReader&) = delete;
    CRecordingReader& operator=(const CRecordingReader&) = delete;

    // 0 opened; 1 failed (nothing stays open); 2 protected and no password matched
    // while requirePassword was nonzero.
    virtual int Open(const char* path, int channel, const PasswordEntry* passwords, int count,
                     int requirePassword) = 0;
    // Releases the file; a second call does nothing.
    virtual int Close() = 0;
    virtual int SeekBegin() = 0;
    // 0 when a frame was delivered, nonzero at the end or on an error.
    virtual int ReadFrame(FrameRecord* main, FrameRecord* aux) = 0;
    virtual int SeekIFrame(int64_t timeUs, int unused) = 0;
    virtual int BackwardIFrame(FrameRecord* main, FrameRecord* aux) = 0;
    virtual int ForwardIFrame(FrameRecord* main, FrameRecord* aux) = 0;

    // Writes the 18 bytes of the wave format header, never the filler.
    int GetWaveFormat(AudioFormat* format, int* frameBytes, int* audioCodec, int* codecParam) const;
    int GetFileInfo(FileInfo* info) const;
    // Copy always; 0 only when the recording gave the record.
    int GetTerminalInfo(TerminalInfo* terminal) const;
    int GetIoNames(IoNames* ioNames) const;

protected:
    CSectionLock lock_;
    std::string path_;
    AudioFormat audioFormat_{};
    int32_t frameBytes_ = 1280;
    int32_t audioCodec_ = 0;
    int32_t codecParam_ = 1;
    FileInfo fileInfo_{};
    int32_t terminalInfoPresent_ = 0;
    TerminalInfo terminalInfo_{};
    int32_t ioNamesPresent_ = 0;
    IoNames ioNames_{};
    int32_t protected_ = 0;
};

// The distance of two frame times from a file, without any signed overflow.
inline uint64_t TimeDistance(int64_t a, int64_t b)
{
    return a > b ? uint64_t(a) - uint64_t(b) : uint64_t(b) - uint64_t(a);
}

// No recorder leaves this long between two pictures (or two key frames) of
// one recording: a time further from its neighbour is a damaged one.
constexpr uint64_t kMaxPictureGapUs = 10ULL * 60 * 1000000;

// Whether the time of a picture fits the picture before it (earlier) in a
// recording: not before it, and not further than kMaxPictureGapUs after it.
inline bool TimesAdjoin(int64_t earlier, int64_t later)
{
    return later >= earlier && TimeDistance(earlier, later) <= kMaxPictureGapUs;
}

// Whether a frame time lies in the recording whose pictures run from first
// to last (as its reader found them at open), give or take kMaxPictureGapUs.
// A frame far outside is damage: the engine would wait on it for hours.
inline bool TimeInRecording(int64_t time, int64_t first, int64_t last)
{
    return !(time < first && TimeDistance(time, first) > kMaxPictureGapUs) &&
           !(time > last && TimeDistance(time, last) > kMaxPictureGapUs);
}

// Whether a recording's pictures, timed first to last, contradict the length
// (in microseconds from first) that one header word gives: they span a second
// or more (fewer show nothing of the recording's extent) and end more than
// two seconds (a header's rounding) before it. The length is then theirs: a
// damaged word, or a file cut short.
inline bool PicturesContradictLength(int64_t first, int64_t last, uint64_t lengthUs)
{
    constexpr uint64_t kMinSpanUs = 1000000;
    constexpr uint64_t kToleranceUs = 2000000;
    if (last < first)
        return false;
    const uint64_t span = TimeDistance(first, last);
    return span >= kMinSpanUs && lengthUs > span + kToleranceUs;
}

// A span of frame times in microseconds as a FileInfo duration in milliseconds;
// a span of a day or more comes from damaged times and gives no length (0).
int32_t DurationMsOfSpan(uint64_t spanUs);

// Copies at most maxChars characters of src, stopping at its first zero byte
// and never reading past srcSize bytes, into dst (dstSize bytes, always ended
// with a zero).
void CopyBoundedText(char* dst, size_t dstSize, const char* src, size_t srcSize, size_t maxChars);
// Copies a zero-terminated text; false (and dst emptied) when it does not fit.
bool CopyPathText(char* dst, size_t dstSize, const std::string& src);
