/*
 * Collects what the engine reports through three static callbacks, which find their object through
 * the user pointer, and prints it as text lines. After Attach, the picture and side-data callbacks
 * fill their lists under one mutex, while the end count is an atomic outside it. Mark and
 * FirstTimeSinceMark are called around a seek to find the first picture drawn after it.
 */
#include "PlayReport.h"
#include <zlib.h>
#include <algorithm>
#include <cstring>

namespace {

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Nearest rank: 100 values and p 0.99 give size_t(98.51), index 98. The min keeps the index
    // inside the vector.
    const size_t i = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[i];
}

}  // namespace

CPlayReport::CPlayReport(int channels) : channels_(channels) {}

void CPlayReport::Attach(AVPLAY_HANDLE handle, int64_t startTime)
{
    // Set before the callbacks are registered, since OnPicture reads both without the lock.
    handle_ = handle;
    startTime_ = startTime;
    AVPLAY_SetDisplayCallBack(handle, this, &CPlayReport::OnPicture);
    AVPLAY_SetBFrameCallBack(handle, this, &CPlayReport::OnSideData);
    AVPLAY_SetEndCallBack(handle, this, &CPlayReport::OnEnd);
}

int CPlayReport::PictureCount(int channel)
{
    std::lock_guard<std::mutex> guard(lock_);
    return channel >= 0 && channel < int(channels_.size()) ? channels_[channel].pictures : 0;
}

void CPlayReport::Mark()
{
    std::lock_guard<std::mutex> guard(lock_);
    // A seek jumps on purpose: order is checked again from its first picture.
    for (ChannelStats& c : channels_) {
        // The index the next picture will get, so no earlier one counts as drawn after the mark.
        c.markIndex = c.times.size();
        c.lastTime = 0;
    }
}

int64_t CPlayReport::FirstTimeSinceMark(int channel)
{
    std::lock_guard<std::mutex> guard(lock_);
    const ChannelStats& c = channels_[channel];
    return c.markIndex < c.times.size() ? c.times[c.markIndex] : 0;
}

void CPlayReport::OnPicture(int32_t channel, AvShowDC*, int32_t, int32_t, uint32_t low, uint32_t high, int32_t,
                            int32_t, int32_t, void* user)
{
    auto* self = static_cast<CPlayReport*>(user);
    const int64_t time = int64_t(uint64_t(high) << 32 | low);
    // The play clock is read without a lock; this callback may call it.
    int clockMs = 0;
    AVPLAY_GetPlayTime(self->handle_, &clockMs);
    std::lock_guard<std::mutex> guard(self->lock_);
    if (channel < 0 || channel >= int(self->channels_.size()))
        return;
    ChannelStats& c = self->channels_[channel];
    // A time of 0 stands for a repeat of the last picture; it must not touch the order check, the
    // times or the lateness.
    if (time == 0) {
        ++c.repeats;
        return;
    }
    if (time < c.lastTime)
        ++c.outOfOrder;
    c.lastTime = time;
    ++c.pictures;
    c.times.push_back(time);
    // Times are in microseconds, the clock in milliseconds: a picture 40000 us after the start,
    // drawn at clock 55, is 15 ms late. Early pictures give negative values.
    c.latenessMs.push_back(clockMs - double(time - self->startTime_) / 1000.0);
}

void CPlayReport::OnSideData(int channel, const uint8_t* data, int length, uint32_t low, uint32_t high, void* user)
{
    auto* self = static_cast<CPlayReport*>(user);
    const int64_t time = int64_t(uint64_t(high) << 32 | low);
    char line[256];
    double longitude = 0, latitude = 0;
    int valid = 0;
    // The record sits behind a four-byte head whose first byte holds the flags; it is copied out
    // because data + 4 need not be aligned for it.
    if (length >= 4 + int(sizeof(GpsRecord)) && (data[0] & SIDE_HAS_GPS)) {
        GpsRecord gps;
        memcpy(&gps, data + 4, sizeof(gps));
        valid = gps.valid;
        longitude = gps.longitude;
        latitude = gps.latitude;
    }
    // The CRC covers the whole frame, head included.
    const uint32_t crc = uint32_t(crc32(0L, data, uInt(length)));
    snprintf(line, sizeof(line), "side %d %lld %d %08x gps %d %.7f %.7f", channel, static_cast<long long>(time),
             length, crc, valid, longitude, latitude);
    std::lock_guard<std::mutex> guard(self->lock_);
    self->sideLines_.push_back(line);
}

void CPlayReport::OnEnd(int, void* user)
{
    ++static_cast<CPlayReport*>(user)->ends_;
}

void CPlayReport::Print(FILE* out)
{
    std::lock_guard<std::mutex> guard(lock_);
    for (size_t i = 0; i < channels_.size(); ++i) {
        const ChannelStats& c = channels_[i];
        fprintf(out, "channel %zu pictures %d repeats %d order %s late_p50_ms %.1f late_p99_ms %.1f\n", i,
                c.pictures, c.repeats, c.outOfOrder == 0 ? "ok" : "wrong", Percentile(c.latenessMs, 0.5),
                Percentile(c.latenessMs, 0.99));
    }
    for (const std::string& line : sideLines_)
        fprintf(out, "%s\n", line.c_str());
    fprintf(out, "sideframes %zu\n", sideLines_.size());
    fprintf(out, "end %d\n", ends_.load());
}
