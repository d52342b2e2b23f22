#include "ConvertSource.h"
#include <algorithm>
#include <climits>
#include <cstring>
#include "PictureTimes.h"
extern "C" {
#include <libswscale/swscale.h>
}

namespace {

constexpr size_t kRawOutputBytes = 1048576;
// The largest picture side the codec codes (13 bits), kept to whole macroblocks.
constexpr int kMaxCodedSide = 8176;
// Largest video chunk one raw step writes (the channels' records together).
constexpr size_t kMaxRawStepBytes = 32 * 1024 * 1024;
// A range ends with the first picture this long after its end.
constexpr int64_t kEndGraceUs = 500000;

void GridFor(int count, int& columns, int& rows)
{
    if (count <= 1) {
        columns = 1;
        rows = 1;
    } else if (count == 2) {
        columns = 2;
        rows = 1;
    } else if (count <= 4) {
        columns = 2;
        rows = 2;
    } else if (count <= 6) {
        columns = 3;
        rows = 2;
    } else {
        columns = 3;
        rows = 3;
    }
}

// Microseconds from first to time, 0 when time is earlier; measured without
// overflow for any pair of times a damaged file gives.
uint64_t Since(int64_t first, int64_t time)
{
    return time > first ? uint64_t(time) - uint64_t(first) : 0;
}

// Where a channel's recording ends by its length; INT64_MAX when it does not say.
int64_t OwnEnd(const CConvertReader& reader)
{
    return reader.GetDurationMs() > 0 ? AddTimes(reader.GetFirstTime(), int64_t(reader.GetDurationMs()) * 1000)
                                      : INT64_MAX;
}

// Whether a's pictures come faster than b's.
bool Faster(const CConvertReader& a, const CConvertReader& b)
{
    return a.GetFrameRate().PerSecond() > b.GetFrameRate().PerSecond();
}

// Copies rows of a plane into a cell of the mosaic, clipped to the cell.
void CopyPlane(const uint8_t* src, int srcStride, int srcWidth, int srcHeight, uint8_t* dst, int dstStride,
               int cellWidth, int cellHeight)
{
    const int w = std::min(srcWidth, cellWidth);
    const int h = std::min(srcHeight, cellHeight);
    for (int row = 0; row < h; ++row)
        memcpy(dst + size_t(row) * dstStride, src + size_t(row) * srcStride, size_t(w));
}

}  // namespace

CConvertSource::~CConvertSource() { Close(); }

void CConvertSource::Close()
{
    for (auto& reader : readers_)
        reader.reset();
    encoder_.Destroy();
    sws_freeContext(scaler_);
    scaler_ = nullptr;
    scaled_ = false;
    picture_.clear();
    output_.clear();
    count_ = 0;
    referenceIndex_ = -1;
    firstReference_ = -1;
    lengthMs_ = 0;
}

CConvertReader* CConvertSource::GetReader(int index) const
{
    return index >= 0 && index < count_ ? readers_[index].get() : nullptr;
}

int CConvertSource::GetRefusedFrames() const
{
    int refused = 0;
    for (int i = 0; i < count_; ++i)
        refused += readers_[i]->GetRefusedFrames();
    return refused;
}

int CConvertSource::Open(const char* pluginName, const char (*paths)[MAX_PATH_LEN], const int* channels,
                         int count, int reencode, int audioIndex, const PasswordEntry* list, int listCount,
                         int* widths, int* heights, ConvertAudioCallBack audioCallBack, void* audioUser)
{
    Close();
    if (!paths || !channels || count < 1 || count > CONVERT_MAX_CHANNELS || audioIndex < 0 || audioIndex >= count)
        return 1;
    reencode_ = reencode;
    referenceIndex_ = -1;
    referenceFirstTime_ = 0;
    double highest = 0;
    int highestIndex = 0;
    for (int i = 0; i < count; ++i) {
        readers_[i] = std::make_unique<CConvertReader>();
        count_ = i + 1;
        const int result = readers_[i]->Open(pluginName, paths[i], channels[i], reencode, list, listCount);
        if (result != 0) {
            Close();
            return result;
        }
        CConvertReader& reader = *readers_[i];
        if (reader.GetFrameRate().PerSecond() > highest) {
            highest = reader.GetFrameRate().PerSecond();
            highestIndex = i;
        }
        if (widths)
            widths[i] = reader.GetWidth();
        if (heights)
            heights[i] = reader.GetHeight();
        if (i == 0 || reader.GetFirstTime() < referenceFirstTime_) {
            referenceIndex_ = i;
            referenceFirstTime_ = reader.GetFirstTime();
        }
        if (reencode && (reader.GetWidth() != readers_[0]->GetWidth() ||
                         reader.GetHeight() != readers_[0]->GetHeight())) {
            Close();
            return 1;
        }
    }
    if (readers_[referenceIndex_]->GetFrameRate().PerSecond() < highest) {
        referenceIndex_ = highestIndex;
        referenceFirstTime_ = readers_[highestIndex]->GetFirstTime();
    }
    // The file runs at the rate of the fastest channel's pictures.
    frameRate_ = readers_[referenceIndex_]->GetFrameRate();
    firstReference_ = referenceIndex_;
    // The channels of a group may start and end apart: the recording runs
    // from the reference's first frame to the last of their ends.
    int64_t lastEnd = INT64_MIN;
    for (int i = 0; i < count; ++i)
        lastEnd = std::max(lastEnd, OwnEnd(*readers_[i]));
    lengthMs_ = lastEnd == INT64_MAX ? 0 : int(std::min<uint64_t>(Since(referenceFirstTime_, lastEnd) / 1000, INT_MAX));
    readers_[audioIndex]->SetAudioCallBack(audioCallBack, audioUser);
    GridFor(count, columns_, rows_);
    primed_ = false;
    writeFailed_ = false;

    if (!reencode) {
        width_ = readers_[0]->GetWidth();
        height_ = readers_[0]->GetHeight();
        output_.assign(kRawOutputBytes, 0);
        return 0;
    }
    // 4:2:0 cells need even sizes (a picture one pixel wide takes two).
    const int pictureWidth = readers_[0]->GetWidth();
    const int pictureHeight = readers_[0]->GetHeight();
    if (pictureWidth <= 0 || pictureHeight <= 0) {
        Close();
        return 1;
    }
    cellWidth_ = std::max(2, pictureWidth & ~1);
    cellHeight_ = std::max(2, pictureHeight & ~1);
    // The codec writes the picture's width and height in 13 bits: a larger
    // mosaic is made smaller, every cell alike, keeping its proportions.
    const double fit = std::min({1.0, double(kMaxCodedSide) / (double(columns_) * cellWidth_),
                                 double(kMaxCodedSide) / (double(rows_) * cellHeight_)});
    scaled_ = fit < 1.0;
    if (scaled_) {
        cellWidth_ = std::max(2, int(cellWidth_ * fit) & ~1);
        cellHeight_ = std::max(2, int(cellHeight_ * fit) & ~1);
    }
    width_ = columns_ * cellWidth_;
    height_ = rows_ * cellHeight_;
    const size_t lumaBytes = size_t(width_) * size_t(height_);
    picture_.assign(2 * lumaBytes, 0);
    output_.assign(CXvidEncoder::OutputBytesFor(width_, height_), 0);
    if (encoder_.Create(width_, height_, frameRate_) != 1) {
        Close();
        return 1;
    }
    return 0;
}

bool CConvertSource::EndedEarly() const
{
    for (int i = 0; i < count_; ++i)
        if (readers_[i]->EndedEarly())
            return true;
    return false;
}

bool CConvertSource::HoldsRange(int startMs, int endMs) const
{
    if (firstReference_ < 0 || startMs < 0 || endMs < startMs)
        return false;
    return lengthMs_ <= 0 || startMs < lengthMs_;
}

int CConvertSource::PaceAt(int64_t time) const
{
    if (time < OwnEnd(*readers_[firstReference_]))
        return firstReference_;
    int pace = -1;
    for (int i = 0; i < count_; ++i)
        if (time < OwnEnd(*readers_[i]) && (pace < 0 || Faster(*readers_[i], *readers_[pace])))
            pace = i;
    return pace;
}

bool CConvertSource::HandOver()
{
    // At the range's end every channel ends: nothing runs on.
    if (readers_[referenceIndex_]->PassedEnd())
        return false;
    int pace = -1;
    for (int i = 0; i < count_; ++i)
        if (i != referenceIndex_ && !readers_[i]->IsEnded() && (pace < 0 || Faster(*readers_[i], *readers_[pace])))
            pace = i;
    if (pace < 0)
        return false;
    // It is in step with the pace (at its last picture at or before the
    // time reached): it goes on with its next picture.
    const int64_t reached = readers_[referenceIndex_]->GetCurrentTime();
    referenceIndex_ = pace;
    CConvertReader& reference = *readers_[pace];
    reference.Advance(reached);
    reference.Step();
    if (reference.IsEnded())
        return HandOver();
    // The other channels still running come to the new pace's picture in
    // this step, as in every other: left behind, each showed its last picture
    // once more and passed over the one of that moment in the next step.
    for (int i = 0; i < count_; ++i)
        if (i != pace)
            readers_[i]->Advance(reference.GetCurrentTime());
    return true;
}

int64_t CConvertSource::SoundOffset(int64_t time) const
{
    // Time 0 is sound the reader could not place in time. The channel that
    // paces the start is weighed as every other: the sound a recorder wrote
    // in front of its first picture is left out of every channel alike.
    if (startPace_ < 0 || time == 0 || time == startTime_)
        return 0;
    if (time < startTime_)
        return -int64_t(std::min<uint64_t>(Since(time, startTime_), uint64_t(INT64_MAX)));
    // No channel of the recording starts later than its length (a damaged time would).
    const uint64_t gap = Since(startTime_, time);
    const uint64_t longest = lengthMs_ > 0 ? uint64_t(lengthMs_) * 1000 : uint64_t(CFramePacer::kMaxFilledGapUs);
    return gap <= longest ? int64_t(gap) : 0;
}

void CConvertSource::Start(int startMs, int endMs)
{
    if (firstReference_ < 0)
        return;
    // A range that starts after the reference's recording has run out starts
    // with a channel that still runs then.
    const int64_t startTime = AddTimes(referenceFirstTime_, int64_t(startMs) * 1000);
    referenceIndex_ = PaceAt(startTime);
    if (referenceIndex_ < 0)
        referenceIndex_ = firstReference_;
    CConvertReader& reference = *readers_[referenceIndex_];
    reference.SetStart(int(std::min<uint64_t>(Since(reference.GetFirstTime(), startTime) / 1000, INT_MAX)));
    startPace_ = referenceIndex_;
    startTime_ = reference.GetStartPictureTime();
    reference.ReadFirstPicture();
    startTime_ = reference.GetStartPictureTime();
    for (int i = 0; i < count_; ++i)
        if (i != referenceIndex_)
            readers_[i]->SyncTo(reference.GetCurrentTime());
    // Every channel ends the range at one time: half a second past the end
    // asked, or none for the whole recording (an end at or past its length).
    const bool whole = lengthMs_ > 0 && endMs >= lengthMs_;
    const int64_t askedEnd = whole ? INT64_MAX : AddTimes(referenceFirstTime_, int64_t(endMs) * 1000);
    const int64_t endTime = whole ? 0 : AddTimes(askedEnd, kEndGraceUs);
    for (int i = 0; i < count_; ++i) {
        readers_[i]->SetEndTime(endTime);
        readers_[i]->SetWantedEnd(askedEnd);
    }
    pacer_.SetFrameRate(frameRate_);
    positionTime_ = reference.GetCurrentTime();
    positionUs_ = int64_t(std::min<uint64_t>(Since(referenceFirstTime_, positionTime_), uint64_t(INT64_MAX / 2)));
    FollowPosition();
    primed_ = true;
    writeFailed_ = false;
}

int CConvertSource::ReadAll()
{
    CConvertReader& reference = *readers_[referenceIndex_];
    reference.Step();
    for (int i = 0; i < count_; ++i)
        if (i != referenceIndex_)
            readers_[i]->Advance(reference.GetCurrentTime());
    return reference.IsEnded() ? 0 : 1;
}

int CConvertSource::Step(int* positionMs)
{
    if (referenceIndex_ < 0)
        return 0;
    // The first step writes the pictures that positioning found (the key
    // frame), so that the file starts decodable; later steps read on first.
    if (primed_)
        primed_ = false;
    else
        ReadAll();
    // A channel that started later runs on after the reference has run out.
    const bool ended = readers_[referenceIndex_]->IsEnded() && !HandOver();
    FollowPosition();
    if (positionMs)
        *positionMs = int(std::min<int64_t>(positionUs_ / 1000, INT_MAX));
    if (writeFailed_)
        return -1;
    if (ended)
        return (reencode_ ? WriteLast() : WriteEmptyAfterLast()) != 0 ? -1 : 0;
    const int written = reencode_ ? WriteMosaic() : WriteRaw();
    return written != 0 || writeFailed_ ? -1 : 1;
}

int CConvertSource::WriteEmptyAfterLast()
{
    for (int empty = pacer_.EmptyAfterLast(); empty > 0; --empty)
        if (AVI_put_empty_video(avi_) != 0)
            return -1;
    return 0;
}

int CConvertSource::WriteLast()
{
    // The held mosaic takes its slot; the pictures held back for reordering
    // follow it, one a slot.
    if (WriteEncoded(pacer_.Finish()) != 0)
        return -1;
    while (readers_[referenceIndex_]->DrainNext()) {
        for (int i = 0; i < count_; ++i)
            if (i != referenceIndex_)
                readers_[i]->DrainNext();
        ComposeMosaic();
        if (WriteEncoded(1) != 0)
            return -1;
    }
    return writeFailed_ ? -1 : 0;
}

void CConvertSource::FollowPosition()
{
    const int64_t time = readers_[referenceIndex_]->GetCurrentTime();
    const uint64_t gap = Since(positionTime_, time);
    if (gap <= uint64_t(CFramePacer::kMaxFilledGapUs))
        positionUs_ += int64_t(gap);
    positionTime_ = time;
    if (lengthMs_ > 0)
        positionUs_ = std::min(positionUs_, int64_t(lengthMs_) * 1000);
}

void CConvertSource::ComposeMosaic()
{
    if (picture_.empty())
        return;
    const size_t lumaBytes = size_t(width_) * size_t(height_);
    uint8_t* planeY = picture_.data();
    uint8_t* planeU = planeY + lumaBytes;
    uint8_t* planeV = planeU + lumaBytes / 4;
    const int chromaStride = width_ / 2;
    for (int r = 0; r < rows_; ++r) {
        for (int c = 0; c < columns_; ++c) {
            const int index = r * columns_ + c;
            if (index >= count_)
                continue;
            int w = 0, h = 0;
            if (!readers_[index]->CopyPicture(planeY_, planeU_, planeV_, w, h) || w <= 0 || h <= 0)
                continue;
            const size_t cw = size_t(ChromaWidth(w)), ch = size_t(ChromaHeight(h));
            if (planeY_.size() < size_t(w) * size_t(h) || planeU_.size() < cw * ch || planeV_.size() < cw * ch)
                continue;
            const int x = c * cellWidth_;
            const int y = r * cellHeight_;
            const size_t chromaAt = size_t(y / 2) * chromaStride + x / 2;
            uint8_t* cell[3] = {planeY + size_t(y) * width_ + x, planeU + chromaAt, planeV + chromaAt};
            if (scaled_) {
                ScaleIntoCell(w, h, cell, chromaStride);
                continue;
            }
            // A picture whose size changed mid-stream stays inside its own cell.
            CopyPlane(planeY_.data(), w, w, h, cell[0], width_, cellWidth_, cellHeight_);
            CopyPlane(planeU_.data(), int(cw), int(cw), int(ch), cell[1], chromaStride, cellWidth_ / 2,
                      cellHeight_ / 2);
            CopyPlane(planeV_.data(), int(cw), int(cw), int(ch), cell[2], chromaStride, cellWidth_ / 2,
                      cellHeight_ / 2);
        }
    }
}

void CConvertSource::ScaleIntoCell(int width, int height, uint8_t* const cell[3], int chromaStride)
{
    scaler_ = sws_getCachedContext(scaler_, width, height, AV_PIX_FMT_YUV420P, cellWidth_, cellHeight_,
                                   AV_PIX_FMT_YUV420P, SWS_AREA, nullptr, nullptr, nullptr);
    if (!scaler_)
        return;
    const uint8_t* const source[3] = {planeY_.data(), planeU_.data(), planeV_.data()};
    const int sourceStrides[3] = {width, ChromaWidth(width), ChromaWidth(width)};
    const int cellStrides[3] = {width_, chromaStride, chromaStride};
    sws_scale(scaler_, source, sourceStrides, 0, height, cell, cellStrides);
}

int CConvertSource::WriteMosaic()
{
    // The mosaic composed in the last step fills the slots up to this
    // picture's (none when this one takes its slot); then this step's is
    // composed and held.
    if (WriteEncoded(pacer_.Next(readers_[referenceIndex_]->GetCurrentTime())) != 0)
        return -1;
    ComposeMosaic();
    return 0;
}

int CConvertSource::WriteEncoded(int times)
{
    for (int i = 0; i < times; ++i) {
        int key = 0, length = 0;
        if (encoder_.Encode(picture_.data(), width_, output_.data(), int(output_.size()), &key, &length) != 1)
            continue;
        if (AVI_put_video_frame(avi_, output_.data(), length, key) != 0)
            return -1;
    }
    return 0;
}

int CConvertSource::WriteRaw()
{
    output_.clear();
    bool startsWithKey = false;
    for (int r = 0; r < rows_; ++r) {
        for (int c = 0; c < columns_; ++c) {
            const int index = r * columns_ + c;
            if (index >= count_)
                continue;
            const bool first = output_.empty();
            if (output_.size() + readers_[index]->GetRawBytes() > kMaxRawStepBytes) {
                readers_[index]->DropRaw();
                continue;
            }
            bool key = false;
            readers_[index]->TakeRaw(output_, key);
            if (first && !output_.empty())
                startsWithKey = key;
        }
    }
    // Nothing new was read: a frame is never written twice.
    if (output_.empty())
        return 0;
    if (output_.size() > size_t(0x7FFFFFFF))
        return 0;
    // The picture keeps its time: the slots no picture reached since the
    // last one stay empty.
    for (int empty = pacer_.EmptyBefore(readers_[referenceIndex_]->GetCurrentTime()); empty > 0; --empty)
        if (AVI_put_empty_video(avi_) != 0)
            return -1;
    return AVI_put_video_frame(avi_, output_.data(), int(output_.size()), startsWithKey ? 1 : 0);
}
