/*
 * Plays and measures AVI recordings through the _AR_ calls on one handle, file_. Open allocates
 * the buffers and reads on to the first video frame, while OpenForSearch only measures the file;
 * both end in TakeRecords, which fills the length, start time, input names and frame rate. After
 * Open, each read puts raw bytes into frame_, and Convert turns them into the caller's
 * FrameRecord. lock_ keeps Close from releasing the handle in the middle of a read or a seek to a
 * given time.
 */
#include "AmberAviReader.h"
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include "FormatManager.h"
#include "LogFile.h"
#include "SideDataBlock.h"

CFileAvi::CFileAvi(CFormatManager* manager) : manager_(manager)
{
    audioCodec_ = 2;
    codecParam_ = 0;
}

CFileAvi::~CFileAvi()
{
    Close();
}

int CFileAvi::Open(const char* path, int, const PasswordEntry*, int, int)
{
    // The buffers of play (the search reads no frame).
    if (!frame_)
        frame_.reset(new uint8_t[kFrameBufferSize]);
    if (!sideData_)
        sideData_.reset(new uint8_t[kSideDataBufferSize]());
    file_ = path ? _AR_OpenFile(path) : nullptr;
    if (!file_) {
        if (CLogFile* log = CLogFile::GetInstance())
            log->WriteFormat(2, "CFileAvi: cannot open %s", path ? path : "(null)");
        return RESULT_FAIL;
    }
    path_ = path;
    // The first video frame's time; the position stays after it.
    bool found = false;
    // The first block need not be video, so reading goes on until a video frame turns up or the
    // file gives no more. Its time becomes the firstFrameTime of the file information.
    if (_AR_Seek_FirstIFrame(file_) == 0) {
        int kind = -1, key = 0;
        int64_t time = 0, second = 0;
        while (_AR_ReadFrame(file_, frame_.get(), &kind, &key, &time, &second) > 0) {
            if (kind == AR_KIND_VIDEO) {
                fileInfo_.firstFrameTime = time;
                found = true;
                break;
            }
        }
    }
    if (!found) {
        if (CLogFile* log = CLogFile::GetInstance())
            log->WriteFormat(2, "CFileAvi: no video frame in %s", path);
        // The handle is released and cleared here, so a later Close, or the one in the destructor,
        // does not close it a second time.
        _AR_CloseFile(file_);
        file_ = nullptr;
        return RESULT_FAIL;
    }
    lastVideoTime_ = 0;
    TakeRecords(path);
    return RESULT_OK;
}

// No buffers are allocated on this path and frame_ stays null, so a reader opened this way must
// not be asked for frames.
int CFileAvi::OpenForSearch(const char* path, int)
{
    file_ = path ? _AR_OpenFileForLength(path) : nullptr;
    if (!file_) {
        if (CLogFile* log = CLogFile::GetInstance())
            log->WriteFormat(2, "CFileAvi: cannot open %s, or it holds no video frame", path ? path : "(null)");
        return RESULT_FAIL;
    }
    path_ = path;
    TakeRecords(path);
    return RESULT_OK;
}

void CFileAvi::TakeRecords(const char* path)
{
    // Seconds beyond what the millisecond field holds saturate; none are negative.
    const int64_t seconds = std::clamp<int64_t>(_AR_Get_Total_Time(file_), 0, INT32_MAX / 1000);
    // 3,000,000 seconds are clamped to 2,147,483, which gives 2,147,483,000 ms; unclamped, the
    // product would not fit in int32_t.
    fileInfo_.durationMs = int32_t(seconds * 1000);
    // Cleared first because the manager may leave the time untouched when the name does not have
    // the expected layout; the start then reads as all zeros.
    std::memset(&fileInfo_.start, 0, sizeof(fileInfo_.start));
    if (manager_)
        manager_->GetTimeFromName(path, &fileInfo_.start);
    for (int i = 0; i < kDefaultInputNames; ++i)
        std::snprintf(ioNames_.names[i], sizeof(ioNames_.names[i]), "input%d", i + 1);
    ioNames_.count = kDefaultInputNames;
    if (manager_)
        manager_->GetFrameRateFromName(path, &fileInfo_.frameRate);
}

int CFileAvi::Close()
{
    CScopedLock guard(&lock_);
    if (file_) {
        _AR_CloseFile(file_);
        file_ = nullptr;
    }
    return RESULT_OK;
}

int CFileAvi::SeekBegin()
{
    if (!file_)
        return RESULT_FAIL;
    _AR_Seek_FirstIFrame(file_);
    return RESULT_OK;
}

// Fills main from the block just read. The data pointer refers to the reader's own buffers, so it
// holds good only until the next read overwrites them. A kind other than the three handled here
// leaves main->type as the caller had it.
void CFileAvi::Convert(int length, int kind, int key, int64_t time, FrameRecord* main)
{
    main->time = time;
    main->data = frame_.get();
    main->length = uint32_t(length);
    if (kind == AR_KIND_SIDE_DATA) {
        uint32_t recordLength = 0;
        DecodeSideData(frame_.get(), length, sideData_.get(), &recordLength);
        main->type = FRAME_SIDE_DATA;
        // Side data takes the time of the video frame before it: after a video frame at 5000, a
        // side-data block is stamped 5000 whatever its own time says.
        main->time = lastVideoTime_;
        main->data = sideData_.get();
        main->length = recordLength;
    } else if (kind == AR_KIND_VIDEO) {
        main->type = key ? FRAME_VIDEO_KEY : FRAME_VIDEO;
        lastVideoTime_ = time;
    } else if (kind == AR_KIND_AUDIO) {
        main->reserved2 = FRAME_AUDIO_RESERVED_MARK;
        main->type = FRAME_AUDIO;
    }
}

int CFileAvi::ReadFrame(FrameRecord* main, FrameRecord*)
{
    CScopedLock guard(&lock_);
    if (!file_ || !main)
        return RESULT_FAIL;
    int kind = -1, key = 0;
    int64_t time = 0, second = 0;
    const int n = _AR_ReadFrame(file_, frame_.get(), &kind, &key, &time, &second);
    // The end of the file and a read error both arrive as a count of 0 or less, and the caller
    // gets the same RESULT_FAIL for either.
    if (n <= 0)
        return RESULT_FAIL;
    Convert(n, kind, key, time, main);
    return RESULT_OK;
}

int CFileAvi::SeekIFrame(int64_t timeUs, int)
{
    CScopedLock guard(&lock_);
    if (file_) {
        int64_t found = 0;
        // The library takes the time as two 32-bit halves, low half first: 5,000,000,000 is passed
        // as 705,032,704 and 1. Going through uint64_t keeps the shift free of sign extension.
        _AR_Seek_IFrame(file_, uint32_t(uint64_t(timeUs)), uint32_t(uint64_t(timeUs) >> 32), &found);
    }
    return RESULT_OK;
}

int CFileAvi::BackwardIFrame(FrameRecord* main, FrameRecord*)
{
    CScopedLock guard(&lock_);
    if (!file_ || !main)
        return RESULT_FAIL;
    int kind = -1, key = 0;
    int64_t time = 0, second = 0;
    const int n = _AR_ForwardIFrame(file_, frame_.get(), &kind, &key, &time, &second);
    if (n <= 0)
        return RESULT_FAIL;
    Convert(n, kind, key, time, main);
    return RESULT_OK;
}

int CFileAvi::ForwardIFrame(FrameRecord*, FrameRecord*)
{
    CScopedLock guard(&lock_);
    return RESULT_FAIL;
}
