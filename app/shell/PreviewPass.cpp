#include "PreviewPass.h"
#include <cstring>
#include "MessageEvent.h"
#include "TimeUtil.h"
#include "UITool.h"

CPreviewPass::CPreviewPass(QObject* receiver) : receiver_(receiver)
{
}

CPreviewPass::~CPreviewPass()
{
    Stop();
}

bool CPreviewPass::Start(const std::vector<FileRecord>& playList, const PluginName& plugin)
{
    Stop();
    page_.assign(playList.begin(), playList.begin() + std::min<size_t>(playList.size(), kPageSize));
    plugin_ = plugin;
    ++generation_;
    stopped_ = false;
    {
        CScopedLock lock(&lock_);
        pictures_.clear();
    }
    return worker_.Start(&CPreviewPass::PreviewThread, this) != 0;
}

void CPreviewPass::Stop()
{
    // The message of a stopped pass may still be on its way: whoever stopped
    // it (a new search, a new play list) now owns the window, so the old
    // message must find the pass no longer current.
    if (worker_.Stop(WAIT_INFINITE))
        ++generation_;
}

std::vector<std::pair<int, std::string>> CPreviewPass::TakePictures()
{
    CScopedLock lock(&lock_);
    return std::exchange(pictures_, {});
}

int CPreviewPass::PreviewThread(void* self)
{
    auto* pass = static_cast<CPreviewPass*>(self);
    const std::function<bool()> stopRequested = [pass] { return pass->worker_.WaitForStop(0) != 0; };
    if (pass->pagePass_)
        pass->pagePass_(&pass->worker_);
    for (size_t i = 0; i < pass->page_.size() && pass->capture_ && !stopRequested(); ++i) {
        std::string picture;
        if (pass->capture_(pass->page_[i], pass->plugin_, picture, stopRequested) && !picture.empty()) {
            CScopedLock lock(&pass->lock_);
            pass->pictures_.emplace_back(int(i), picture);
        }
    }
    pass->stopped_ = stopRequested();
    PostMessage(pass->receiver_, WM_PREVIEW_DONE, pass->generation_);
    return 0;
}

namespace {

bool FilterIsOn(const std::vector<int>& values)
{
    return !values.empty() && !(values.size() == 1 && values[0] == -1);
}

bool HasWantedEvent(const FileRecord& record, const std::vector<EventRecord>& events, const std::vector<int>& codes)
{
    const int64_t start = SystemTimeToSeconds(record.start);
    const int64_t end = start + record.durationMs / 1000;
    for (const EventRecord& event : events) {
        const int64_t at = SystemTimeToSeconds(event.time);
        if (at >= start && at <= end && std::find(codes.begin(), codes.end(), event.code) != codes.end())
            return true;
    }
    return false;
}

} // namespace

int FilterFileRecords(const std::vector<FileRecord>& all, std::vector<FileRecord>& out,
                      const SYSTEMTIME* dayStart, const SYSTEMTIME* dayEnd, const std::vector<EventRecord>& events,
                      const std::vector<int>& codes, const std::vector<int>& hours)
{
    const bool byDay = dayStart && dayEnd;
    const bool byType = FilterIsOn(codes);
    const bool byHour = FilterIsOn(hours);
    if (!byDay && !byType && !byHour) {
        out = all;
        return 1;
    }
    const int64_t first = byDay ? SystemTimeToSeconds(*dayStart) : 0;
    const int64_t last = byDay ? SystemTimeToSeconds(*dayEnd) : 0;
    for (const FileRecord& record : all) {
        const int64_t start = SystemTimeToSeconds(record.start);
        if (byDay && (start < first || start > last))
            continue;
        if (byHour && FindSortedInt(hours.data(), int(hours.size()), record.start.wHour + 1) < 0)
            continue;
        if (byType && !HasWantedEvent(record, events, codes))
            continue;
        FileRecord copy{};
        CopyFileRecord(copy, record);
        out.push_back(copy);
    }
    return 1;
}

int PostSideData(QObject* receiver, const uint8_t* data, int length, int64_t frameTime)
{
    if (!data || length < int(sizeof(SideDataHeader)))
        return 0;
    uint16_t flags = 0;
    std::memcpy(&flags, data, sizeof(flags));
    struct Block {
        uint16_t flag;
        size_t size;
        unsigned message;
    };
    static const Block kBlocks[] = {
        {SIDE_HAS_GPS, sizeof(GpsRecord), WM_GPS_DATA},
        {SIDE_HAS_SENSOR, sizeof(SensorRecord), WM_SENSOR_DATA},
        {SIDE_HAS_STATUS, sizeof(StatusRecord), WM_STATUS_DATA},
    };
    size_t offset = sizeof(SideDataHeader);
    int posted = 0;
    for (const Block& block : kBlocks) {
        if (!(flags & block.flag))
            continue;
        if (offset + block.size > size_t(length))
            break;
        if (PostRecordMessage(receiver, block.message, data + offset, block.size, frameTime))
            ++posted;
        offset += block.size;
    }
    return posted;
}
