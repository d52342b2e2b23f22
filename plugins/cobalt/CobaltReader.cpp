#include "CobaltReader.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include "FormatManager.h"
#include "GpsReadings.h"
#include "LogFile.h"

namespace {

// GPS item inside the side block (key frames only).
constexpr int kGpsStatus = 0;
constexpr int kGpsSpeedUnit = 1;
constexpr int kGpsSpeed = 2;
constexpr int kGpsLatDegrees = 4;
constexpr int kGpsLatMinutes = 5;
constexpr int kGpsLonDegrees = 6;
constexpr int kGpsLonMinutes = 7;
constexpr int kGpsLatFraction = 8;
constexpr int kGpsLonFraction = 12;
constexpr int kGpsDirection = 16;
constexpr int kGpsNorthSouth = 18;
constexpr int kGpsEastWest = 19;

// Header times inside CBF_HEADINFO::times.
constexpr int kStartHour = 3;
constexpr int kEndHour = 6;

constexpr int kIoNameCount = 8;

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
int32_t Le32s(const uint8_t* p)
{
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                uint32_t(p[3]) << 24);
}

// The fraction counts 1/10000 minute.
constexpr int64_t kFractionPerMinute = 10000;

double Coordinate(uint8_t degrees, uint8_t minutes, int32_t fraction)
{
    return degrees + minutes / 60.0 + fraction / 600000.0;
}

// The file name's start and end times (positions 7-12 and 14-19) are equal
// in a file whose end time the recorder never wrote.
bool NameShowsUnfinished(const char* name)
{
    return name && std::strlen(name) >= 20 && std::memcmp(name + 7, name + 14, 6) == 0;
}

}  // namespace

CFileCobalt::CFileCobalt(CFormatManager* manager)
    : manager_(manager)
{
    audioCodec_ = 1;
    codecParam_ = 1;
    frameBytes_ = 1280;
}

CFileCobalt::~CFileCobalt()
{
    Close();
}

int CFileCobalt::Open(const char* path, int channel, const PasswordEntry*, int, int)
{
    return OpenFile(path, channel, false);
}

int CFileCobalt::OpenForSearch(const char* path, int channel)
{
    return OpenFile(path, channel, true);
}

int CFileCobalt::OpenFile(const char* path, int channel, bool forSearch)
{
    // The buffer of play (the search reads no frame).
    if (!forSearch && !sideData_)
        sideData_.reset(new uint8_t[kSideDataBufferSize]());
    if (!path || CBF_Open(&file_, path, forSearch ? CFileBlocks::kPageSize : CFileBlocks::kBlockSize) != 0) {
        file_ = nullptr;
        if (CLogFile* log = CLogFile::GetInstance())
            log->WriteFormat(2, "cannot open %s", path ? path : "(null)");
        return RESULT_FAIL;
    }
    path_ = path;
    ioNames_.count = kIoNameCount;
    for (int i = 0; i < kIoNameCount; ++i) {
        static_assert(kIoNameCount <= 9, "one digit");
        std::memcpy(ioNames_.names[i], "IO_", 3);
        ioNames_.names[i][3] = char('1' + i);
        ioNames_.names[i][4] = '\0';
    }
    channel_ = channel;

    CBF_TEXTS texts{};
    CBF_HEADINFO info{};
    const bool headerRead = (forSearch ? CBF_ReadLength(file_, &texts, &info) : CBF_ReadHeader(file_, &texts, &info)) == 0;
    special_ = headerRead && info.kind == CBF_KIND_SPECIAL ? 1 : 0;
    // A damaged header still lets the chunks play, but a file with neither a
    // header nor a picture (zeros named like a recording) is none.
    if (!headerRead && (CBF_SeekData(file_) != 0 || ReadFirstVideoTime() == 0)) {
        if (CLogFile* log = CLogFile::GetInstance())
            log->WriteFormat(2, "not a recording of this family: %s", path);
        Close();
        return RESULT_FAIL;
    }
    if (headerRead && manager_) {
        const char* name = manager_->CheckFileName(path);
        uint8_t dateTime[8];
        // Nothing writes the card: the end time the recorder left out is taken
        // from the last video chunk in memory.
        if (NameShowsUnfinished(name) && CBF_ReadEndTime(file_, dateTime) == 0)
            std::memcpy(info.times + kEndHour, dateTime + 3, 3);
    }
    ComputeDuration(info);
    fileInfo_.firstFrameTime = info.firstKeyTime;
    fileInfo_.lastFrameTime = info.lastKeyTime;
    // The pictures' own times bound what the header's clock times may claim,
    // and which pictures belong to the recording at all.
    const int64_t lastPicture = file_->lastVideoTime;
    timesKnown_ = headerRead && lastPicture > 0 && lastPicture >= info.firstKeyTime;
    if (timesKnown_ && fileInfo_.durationMs > 0 &&
        PicturesContradictLength(info.firstKeyTime, lastPicture, uint64_t(fileInfo_.durationMs) * 1000))
        fileInfo_.durationMs = DurationMsOfSpan(uint64_t(lastPicture - info.firstKeyTime));
    FillTerminalInfo(texts);
    // The texts come from the header: given when it was read.
    terminalInfoPresent_ = headerRead ? 1 : 0;
    if (manager_) {
        manager_->GetTimeFromName(path, &fileInfo_.start);
        manager_->GetFrameRateFromName(path, &fileInfo_.frameRate);
    }
    return RESULT_OK;
}

void CFileCobalt::ComputeDuration(const CBF_HEADINFO& info)
{
    const uint8_t* s = info.times + kStartHour;
    const uint8_t* e = info.times + kEndHour;
    // Equal times, or one that is no time of day (a damaged header): no length.
    auto isTime = [](const uint8_t* t) { return t[0] < 24 && t[1] < 60 && t[2] < 60; };
    if (std::memcmp(s, e, 3) == 0 || !isTime(s) || !isTime(e)) {
        fileInfo_.durationMs = 0;
        return;
    }
    int32_t start = s[0] * 3600 + s[1] * 60 + s[2];
    int32_t end = e[0] * 3600 + e[1] * 60 + e[2];
    if (start > end)
        end += 86400;
    fileInfo_.durationMs = (end - start) * 1000;
}

// The header's recorder name (165), company (108), plate (125) and driver (142).
void CFileCobalt::FillTerminalInfo(const CBF_TEXTS& texts)
{
    CopyBoundedText(terminalInfo_.text1, sizeof(terminalInfo_.text1), texts.text165, sizeof(texts.text165), 9);
    CopyBoundedText(terminalInfo_.text2, sizeof(terminalInfo_.text2), texts.text108, sizeof(texts.text108), 17);
    CopyBoundedText(terminalInfo_.text3, sizeof(terminalInfo_.text3), texts.text125, sizeof(texts.text125), 17);
    CopyBoundedText(terminalInfo_.text4, sizeof(terminalInfo_.text4), texts.text142, sizeof(texts.text142), 17);
    // The 5-byte field runs on into the next one when it holds no zero byte.
    char shortText[sizeof(texts.text160) + sizeof(texts.text165)];
    std::memcpy(shortText, texts.text160, sizeof(texts.text160));
    std::memcpy(shortText + sizeof(texts.text160), texts.text165, sizeof(texts.text165));
    CopyBoundedText(terminalInfo_.text5, sizeof(terminalInfo_.text5), shortText, sizeof(shortText), 9);
}

int CFileCobalt::Close()
{
    CScopedLock guard(&lock_);
    if (file_) {
        CBF_Close(file_);
        file_ = nullptr;
    }
    return RESULT_OK;
}

int CFileCobalt::SeekBegin()
{
    CScopedLock guard(&lock_);
    if (!file_)
        return RESULT_FAIL;
    placedBefore_ = INT64_MIN;
    return CBF_SeekData(file_) == 0 ? RESULT_OK : RESULT_FAIL;
}

int64_t CFileCobalt::PlacedTime(int64_t own) const
{
    return timesKnown_ ? PlacedPictureTime(own, placedBefore_, file_->firstKeyTime, file_->lastVideoTime,
                                           file_->chunkStart < file_->startOffset)
                       : own;
}

int CFileCobalt::ReadFrame(FrameRecord* main, FrameRecord* aux)
{
    // Under the lock: a Close on another thread must not free the file mid-read.
    CScopedLock guard(&lock_);
    CBF_FRAME frame{}, side{};
    if (!file_ || CBF_ReadFrame(file_, &frame, &side) != 0)
        return RESULT_FAIL;
    if (frame.type == CBF_TYPE_NONE)
        return RESULT_OK;       // an empty chunk: the record keeps length 0
    main->data = frame.data;
    main->length = frame.length;
    main->time = frame.time;
    if (frame.type == CBF_TYPE_KEY || frame.type == CBF_TYPE_PREDICTED) {
        main->type = frame.type == CBF_TYPE_KEY ? FRAME_VIDEO_KEY : FRAME_VIDEO;
        main->time = PlacedTime(frame.time);
        lastVideoTime_ = placedBefore_ = main->time;
        aux->length = BuildSideData(frame.type == CBF_TYPE_KEY, side.data, sideData_.get());
        aux->data = sideData_.get();
        aux->time = lastVideoTime_;
        aux->type = FRAME_SIDE_DATA;
    } else {
        main->type = FRAME_AUDIO;
        main->time = lastVideoTime_;
    }
    return RESULT_OK;
}

uint32_t CFileCobalt::BuildSideData(bool keyFrame, const uint8_t* side, uint8_t* out)
{
    SideDataHeader head{};
    size_t pos = sizeof(SideDataHeader);
    if (keyFrame) {
        head.flags |= SIDE_HAS_GPS;
        GpsRecord gps{};
        const uint8_t* item = side + CBF_SIDE_GPS;
        if (item[kGpsStatus] == 'A') {
            gps.valid = 1;
            gps.speedUnit = static_cast<int8_t>(item[kGpsSpeedUnit]);
            // Whole units: one the record's hundredths cannot hold is no reading.
            gps.direction = GpsHundredths(Le16(item + kGpsDirection));
            gps.speed = GpsHundredths(Le16(item + kGpsSpeed));
            gps.longitude = Coordinate(item[kGpsLonDegrees], item[kGpsLonMinutes], Le32s(item + kGpsLonFraction));
            gps.latitude = Coordinate(item[kGpsLatDegrees], item[kGpsLatMinutes], Le32s(item + kGpsLatFraction));
            if (item[kGpsEastWest] != 'E')
                gps.longitude = -gps.longitude;
            if (item[kGpsNorthSouth] != 'N')
                gps.latitude = -gps.latitude;
        }
        MarkImpossibleGpsReadings(gps, GpsItemPlacePossible(item, kFractionPerMinute, true));
        std::memcpy(out + pos, &gps, sizeof(gps));
        pos += sizeof(gps);
    }
    head.flags |= SIDE_HAS_SENSOR;
    SensorRecord sensor{};
    sensor.x = static_cast<int16_t>(Le16(side + CBF_SIDE_SENSOR));
    sensor.y = static_cast<int16_t>(Le16(side + CBF_SIDE_SENSOR + 2));
    sensor.z = static_cast<int16_t>(Le16(side + CBF_SIDE_SENSOR + 4));
    sensor.scale = static_cast<int16_t>(Le16(side + CBF_SIDE_SENSOR + 6));
    std::memcpy(out + pos, &sensor, sizeof(sensor));
    pos += sizeof(sensor);

    head.flags |= SIDE_HAS_STATUS;
    StatusRecord status{};
    status.bytes[0] = side[CBF_SIDE_IGNITION] == 0 ? 1 : 0;
    status.bytes[7] = side[CBF_SIDE_INPUTS];
    std::memcpy(out + pos, &status, sizeof(status));
    pos += sizeof(status);

    head.length = static_cast<uint16_t>(pos);
    std::memcpy(out, &head, sizeof(head));
    return static_cast<uint32_t>(pos);
}

int CFileCobalt::SeekIFrame(int64_t timeUs, int)
{
    CScopedLock guard(&lock_);
    if (!file_)
        return RESULT_FAIL;
    placedBefore_ = INT64_MIN;
    if (CBF_SeekTime(file_, static_cast<uint64_t>(timeUs)) == 0)
        return RESULT_OK;
    // Outside the recording the engine reads on from here: before it, from
    // the start; after it, nothing more. (Without the pictures' times, as in
    // a file whose header is damaged, the file stays where it was.)
    if (timesKnown_) {
        const uint64_t t = uint64_t(timeUs);
        if (t < uint64_t(file_->firstKeyTime))
            CBF_SeekData(file_);
        else if (t > uint64_t(std::max(file_->lastKeyTime, file_->lastVideoTime)))
            CBF_SeekEnd(file_);
    }
    return RESULT_FAIL;
}

int CFileCobalt::BackwardIFrame(FrameRecord* main, FrameRecord*)
{
    CScopedLock guard(&lock_);
    CBF_FRAME frame{}, side{};
    if (!file_ || CBF_ReadNextIFrame(file_, &frame, &side) != 0)
        return RESULT_FAIL;
    main->data = frame.data;
    main->length = frame.length;
    main->time = PlacedTime(frame.time);
    main->type = FRAME_VIDEO_KEY;
    lastVideoTime_ = placedBefore_ = main->time;
    return RESULT_OK;
}

int CFileCobalt::ForwardIFrame(FrameRecord*, FrameRecord*)
{
    CScopedLock guard(&lock_);
    return RESULT_FAIL;
}

int CFileCobalt::ReadFirstVideoTime()
{
    CScopedLock guard(&lock_);
    CBF_FRAME frame{}, side{};
    while (file_ && CBF_ReadFrame(file_, &frame, &side) == 0) {
        if (frame.type == CBF_TYPE_KEY || frame.type == CBF_TYPE_PREDICTED) {
            fileInfo_.firstFrameTime = frame.time;
            return 1;
        }
    }
    return 0;
}
