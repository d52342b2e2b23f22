// Base of every plug-in's reader: one object per opened recording (one channel
// of it), and itself the handle the export layer hands out. The base keeps the
// records every reader reports; each format implements the seven operations.
#pragma once
#include <cstdint>
#include <string>
#include "PictureTimes.h"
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
    // Opens the recording for the search of a card, which lists its start and
    // its length: GetFileInfo's start and durationMs, GetIoNames and
    // GetTerminalInfo are what Open gives, read from the file's head and its
    // last records (further only where they do not bear the length out); such
    // a reader does not play. 0 opened, 1 failed. A family that reads no less
    // for the search opens the recording to play.
    virtual int OpenForSearch(const char* path, int channel) { return Open(path, channel, nullptr, 0, 0); }
    // Whether the file says it holds an alarm recording (1 or 0), once open;
    // -1 where only its name tells (the manager's IsSpecialName).
    virtual int SpecialRecording() const { return -1; }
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

// A span of frame times in microseconds as a FileInfo duration in milliseconds;
// a span of a day or more comes from damaged times and gives no length (0).
int32_t DurationMsOfSpan(uint64_t spanUs);

// Copies at most maxChars characters of src, stopping at its first zero byte
// and never reading past srcSize bytes, into dst (dstSize bytes, always ended
// with a zero).
void CopyBoundedText(char* dst, size_t dstSize, const char* src, size_t srcSize, size_t maxChars);
// Copies a zero-terminated text; false (and dst emptied) when it does not fit.
bool CopyPathText(char* dst, size_t dstSize, const std::string& src);
