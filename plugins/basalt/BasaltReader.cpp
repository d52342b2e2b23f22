/*
 * Maps the MDV library's calls onto the reader interface. Both opens end in TakeRecords, which
 * fills the length, the header's texts and what the file name tells, but only Open allocates the
 * buffers that frame reads need. Reads hand out pointers into those buffers, so a delivered record
 * holds good only until the next read. A handle_ of 0 marks the reader as closed.
 */
#include "BasaltReader.h"
#include <climits>
#include <cstring>
#include "FormatManager.h"
#include "LogFile.h"
#include "SideDataBlock.h"
#include "Tressil.h"

namespace {

// The parts of the 2048-byte MDV header the reader takes.
constexpr size_t kHeaderText2 = 20;
constexpr size_t kHeaderText4 = 60;
constexpr size_t kHeaderText5 = 80;
constexpr size_t kHeaderFlags = 100;
// Name i starts at 180 + 60 * i, so the last of the eight takes bytes 600 to 619, well inside the
// header.
constexpr size_t kHeaderInputNames = 180;
constexpr size_t kHeaderInputNameStep = 60;
constexpr size_t kHeaderInputNameSize = 20;
constexpr int kInputNameCount = 8;

}  // namespace

CFileMdv::CFileMdv(CFormatManager* manager) : manager_(manager)
{
    // Fixed for every recording: nothing read from a file changes the codec or its parameter.
    audioCodec_ = 3;
    codecParam_ = 1;
}

CFileMdv::~CFileMdv()
{
    // The library handle has no owner object, so it must be given back here; the buffers free
    // themselves.
    Close();
}

// The password parameters are ignored. Each failure leaves handle_ at 0, so later reads are
// refused.
int CFileMdv::Open(const char* path, int channel, const PasswordEntry*, int, int)
{
    // The buffers of play (the search reads no frame).
    if (!frame_)
        frame_.reset(new uint8_t[kFrameBufferSize]);
    if (!sideData_)
        sideData_.reset(new uint8_t[kSideDataBufferSize]());
    if (!path || MDV_OpenFile(&handle_, path, MDV_MODE_INDEX) != MDV_OK) {
        handle_ = 0;
        if (CLogFile* log = CLogFile::GetInstance())
            log->WriteFormat(2, "cannot open %s", path ? path : "(null)");
        return RESULT_FAIL;
    }
    // ReadFrame, SeekIFrame and BackwardIFrame all filter or seek by this channel.
    channel_ = channel;

    // The channel's own first picture starts it: another channel's may be
    // damaged, or come later.
    av_s video{};
    // A channel without video, or with no picture to start at, is refused, and the handle just
    // opened is closed with it.
    if (MDV_Get_Video(handle_, &video, channel) != MDV_OK || MDV_Seek_First(handle_, channel) != MDV_OK) {
        MDV_CloseFile(handle_);
        handle_ = 0;
        return RESULT_FAIL;
    }
    // Stays in microseconds, while TakeRecords turns the length into milliseconds.
    fileInfo_.firstFrameTime = static_cast<int64_t>(video.firstTimeUs);
    TakeRecords(path, video.lengthUs);
    return RESULT_OK;
}

// Allocates no frame buffers and leaves firstFrameTime alone: it serves for the records only.
int CFileMdv::OpenForSearch(const char* path, int channel)
{
    uint64_t lengthUs = 0;
    if (!path || MDV_OpenFile(&handle_, path, MDV_MODE_LENGTH) != MDV_OK ||
        MDV_Get_Length(handle_, channel, &lengthUs) != MDV_OK) {
        // Nonzero when the file opened and just its length failed; that handle must be closed
        // before it is dropped.
        if (handle_)
            MDV_CloseFile(handle_);
        handle_ = 0;
        if (CLogFile* log = CLogFile::GetInstance())
            log->WriteFormat(2, "cannot open %s, or its channel %d holds no picture", path ? path : "(null)",
                             channel + 1);
        return RESULT_FAIL;
    }
    channel_ = channel;
    TakeRecords(path, lengthUs);
    return RESULT_OK;
}

// Needs an open handle, since the header is read through it.
void CFileMdv::TakeRecords(const char* path, uint64_t lengthUs)
{
    // Rounds down: 4000000 us give 4000 ms. A length too large for the 32-bit field is held at
    // INT32_MAX.
    const uint64_t lengthMs = lengthUs / 1000;
    fileInfo_.durationMs = lengthMs > INT32_MAX ? INT32_MAX : static_cast<int32_t>(lengthMs);
    ReadHeaderRecords();
    if (manager_) {
        manager_->GetTimeFromName(path, &fileInfo_.start);
        manager_->GetFrameRateFromName(path, &fileInfo_.frameRate);
    }
}

void CFileMdv::ReadHeaderRecords()
{
    // Zeroed first, so fields a short read does not reach come out empty.
    uint8_t header[MDV_HEADER_BYTES] = {};
    unsigned size = sizeof(header);
    // An unreadable header does not fail the open; the records just stay as they were.
    if (MDV_ReadHeader(handle_, header, &size) != MDV_OK)
        return;
    const char* text = reinterpret_cast<const char*>(header);
    terminalInfo_.flags = header[kHeaderFlags];
    // The company and the driver; the header carries no plate and no recorder name.
    CopyBoundedText(terminalInfo_.text2, sizeof(terminalInfo_.text2), text + kHeaderText2, 20, 19);
    // At most 19 characters of a 20-byte field are kept, which leaves room for the terminator.
    CopyBoundedText(terminalInfo_.text4, sizeof(terminalInfo_.text4), text + kHeaderText4, 20, 19);
    CopyBoundedText(terminalInfo_.text5, sizeof(terminalInfo_.text5), text + kHeaderText5, 10, 9);
    terminalInfoPresent_ = 1;
    for (int i = 0; i < kInputNameCount; ++i)
        CopyBoundedText(ioNames_.names[i], sizeof(ioNames_.names[i]),
                        text + kHeaderInputNames + kHeaderInputNameStep * i, kHeaderInputNameSize, 19);
    // The names are always the recorder's defaults: they are not reported as given.
    ioNames_.count = kInputNameCount;
}

int CFileMdv::Close()
{
    // Keeps the handle from being closed while another thread is inside a read.
    CScopedLock guard(&lock_);
    if (handle_) {
        MDV_CloseFile(handle_);
        handle_ = 0;
    }
    return RESULT_OK;
}

int CFileMdv::SeekBegin()
{
    if (!handle_)
        return RESULT_FAIL;
    MDV_Seek_First(handle_, 0);
    return RESULT_OK;
}

// The caller must hold lock_ and have checked handle_.
bool CFileMdv::NextFrame(MdvFrame& frame)
{
    for (;;) {
        // The size word is in and out: set it before every read, or one small
        // frame would shrink the buffer for all that follow.
        frame.length = kFrameBufferSize;
        uint64_t offset = 0;
        const int result = MDV_ReadFrame(handle_, frame_.get(), &frame.length, &frame.channel, &frame.kind,
                                         &frame.time, &offset);
        if (result == MDV_ERR_BUFFER)
            continue;   // larger than the buffer: nothing was copied, pass it over
        // The length is checked again because callers trust it as the number of valid bytes in
        // frame_.
        if (result != MDV_OK || frame.length > kFrameBufferSize)
            return false;
        return true;
    }
}

int CFileMdv::ReadFrame(FrameRecord* main, FrameRecord*)
{
    CScopedLock guard(&lock_);
    if (!handle_ || !main)
        return RESULT_FAIL;
    MdvFrame frame;
    // Side data passes whatever its channel; pictures and sound must belong to channel_.
    do {
        if (!NextFrame(frame))
            return RESULT_FAIL;
    } while (frame.kind != MDV_KIND_SIDE_DATA && frame.channel != channel_);

    main->time = static_cast<int64_t>(frame.time);
    main->data = frame_.get();
    main->length = frame.length;
    switch (frame.kind) {
    case MDV_KIND_KEY:
        main->type = FRAME_VIDEO_KEY;
        break;
    case MDV_KIND_PREDICTED:
        main->type = FRAME_VIDEO;
        break;
    case MDV_KIND_AUDIO:
        main->type = FRAME_AUDIO;
        break;
    case MDV_KIND_SIDE_DATA: {
        uint32_t length = 0;
        // The decoded record replaces the raw block, so both pointer and length must change
        // together.
        DecodeMdvSideData(frame_.get(), static_cast<int>(frame.length), sideData_.get(), &length);
        main->type = FRAME_SIDE_DATA;
        main->data = sideData_.get();
        main->length = length;
        break;
    }
    default:
        break;
    }
    return RESULT_OK;
}

int CFileMdv::SeekIFrame(int64_t timeUs, int)
{
    CScopedLock guard(&lock_);
    // The library puts the readings written in front of the key frame for it first.
    MDV_Seek_IFrame(handle_, channel_, static_cast<uint64_t>(timeUs));
    return RESULT_OK;
}

// Reads on from the current position to the channel's next key frame, passing over side data too;
// repeated calls move towards the file's end.
int CFileMdv::BackwardIFrame(FrameRecord* main, FrameRecord*)
{
    CScopedLock guard(&lock_);
    if (!handle_ || !main)
        return RESULT_FAIL;
    MdvFrame frame;
    do {
        if (!NextFrame(frame))
            return RESULT_FAIL;
    } while (frame.kind != MDV_KIND_KEY || frame.channel != channel_);
    main->time = static_cast<int64_t>(frame.time);
    main->data = frame_.get();
    main->length = frame.length;
    main->type = FRAME_VIDEO_KEY;
    return RESULT_OK;
}

// Not offered for this format: it fails and leaves both records untouched.
int CFileMdv::ForwardIFrame(FrameRecord*, FrameRecord*)
{
    CScopedLock guard(&lock_);
    return RESULT_FAIL;
}
