/*
 * Logs in a child process what the engine draws and delivers, and turns that log back into a
 * Played in the parent. Open registers three engine callbacks, which append to vectors under lock_
 * or count ends atomically. The Tell methods print the log as one line per event, each starting
 * with a keyword. PlayInChild runs the child, then matches its output against the same formats, so
 * a printf here and its sscanf there must change together.
 */
#include "PlayLog.h"
#include <cstdio>
#include <cstring>
#include "ChildRun.h"
#include "FixtureTestSupport.h"

// The handle is still null when Open was never called or failed early. Closing happens in the
// body, before the members go, so the window, the lock and the vectors still exist during the
// call.
LoggingPlayer::~LoggingPlayer()
{
    if (handle_)
        AVPLAY_CloseFile(handle_);
}

bool LoggingPlayer::Open(const std::string& file)
{
    PluginName name{};
    char paths[1][MAX_PATH_LEN] = {};
    if (AVPLAY_CheckFileName(file.c_str(), &name) != 0 || file.size() >= MAX_PATH_LEN)
        return false;
    // The buffer is zero-filled and the length was checked to be below MAX_PATH_LEN, so at least
    // one zero byte remains to end the path.
    std::memcpy(paths[0], file.data(), file.size());
    WindowHandle* windows[] = {window_.Handle()};
    const int channel = 0;
    if (AVPLAY_OpenFile(name.name, paths, &channel, windows, 1, nullptr, 0, 0, &handle_) != 0)
        return false;
    FileInfo info{};
    AVPLAY_GetFileInfo(handle_, &info);
    std::printf("opened length_ms %d first %lld\n", info.durationMs, static_cast<long long>(info.firstFrameTime));
    AVPLAY_SetDisplayCallBack(handle_, this,
                              [](int32_t, AvShowDC*, int32_t, int32_t, uint32_t low, uint32_t high, int32_t, int32_t,
                                 int32_t, void* user) {
                                  auto* self = static_cast<LoggingPlayer*>(user);
                                  // The high half is widened before the shift, since shifting a
                                  // 32-bit value by 32 is undefined. High 1 and low 5 give
                                  // 4294967301.
                                  const int64_t time = int64_t(uint64_t(high) << 32 | low);
                                  int clockMs = 0;
                                  // Read before lock_ is taken, so this engine call is not made
                                  // while holding it.
                                  AVPLAY_GetPlayTime(self->handle_, &clockMs);
                                  std::lock_guard<std::mutex> guard(self->lock_);
                                  // Time 0 marks a repeat of the last picture, but
                                  // for a first picture at 0 (amber's time line).
                                  if (time != 0 || self->pictures_.empty() ||
                                      std::this_thread::get_id() == self->seekThread_) {
                                      self->pictures_.push_back({time, clockMs});
                                      // Pushed under the same guard as the picture: index i must
                                      // mean the same picture in both vectors.
                                      self->pictureThreads_.push_back(std::this_thread::get_id());
                                  }
                              });
    AVPLAY_SetBFrameCallBack(handle_, this, [](int, const uint8_t*, int length, uint32_t low, uint32_t high, void* user) {
        auto* self = static_cast<LoggingPlayer*>(user);
        std::lock_guard<std::mutex> guard(self->lock_);
        self->sides_.push_back({int64_t(uint64_t(high) << 32 | low), length});
        self->sideThreads_.push_back(std::this_thread::get_id());
    });
    AVPLAY_SetEndCallBack(handle_, this, [](int, void* user) { ++static_cast<LoggingPlayer*>(user)->ends_; });
    return true;
}

size_t LoggingPlayer::PicturesDrawn()
{
    std::lock_guard<std::mutex> guard(lock_);
    return pictures_.size();
}

void LoggingPlayer::TellSeek(int ms)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!pictures_.empty())
        std::printf("seek %d %lld\n", ms, static_cast<long long>(pictures_.back().time));
}

size_t LoggingPlayer::ReadingsDelivered()
{
    std::lock_guard<std::mutex> guard(lock_);
    return sides_.size();
}

// The counts come from PicturesDrawn and ReadingsDelivered, taken before the seek, and the call
// must be made on the thread that sought. With 40 pictures before and 43 now, entries 40 to 42 are
// looked at, and those drawn by other threads are skipped.
void LoggingPlayer::TellWhatTheSeekShowed(int ms, size_t picturesBefore, size_t readingsBefore)
{
    std::lock_guard<std::mutex> guard(lock_);
    const std::thread::id caller = std::this_thread::get_id();
    for (size_t i = picturesBefore; i < pictures_.size(); ++i)
        if (pictureThreads_[i] == caller)
            std::printf("seek_picture %d %lld\n", ms, static_cast<long long>(pictures_[i].time));
    for (size_t i = readingsBefore; i < sides_.size(); ++i)
        if (sideThreads_[i] == caller)
            std::printf("seek_reading %d %lld\n", ms, static_cast<long long>(sides_[i].first));
}

void LoggingPlayer::Forget()
{
    // All four vectors are emptied together to keep their indexes paired. The count of ends stays,
    // and counts taken earlier no longer fit.
    std::lock_guard<std::mutex> guard(lock_);
    pictures_.clear();
    sides_.clear();
    pictureThreads_.clear();
    sideThreads_.clear();
}

void LoggingPlayer::Tell()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (const Played::Picture& p : pictures_)
            std::printf("picture %lld %d\n", static_cast<long long>(p.time), p.clockMs);
        for (const auto& [time, length] : sides_)
            std::printf("side %lld %d\n", static_cast<long long>(time), length);
    }
    std::printf("ends %d\n", ends_.load());
}

void InitializeEngineOnce()
{
    // A function-local static is initialized on the first call only, even with several threads
    // calling.
    static const int initialized = AVPLAY_Initialize();
    (void)initialized;
}

Played PlayInChild(const std::function<int()>& body, double limitSeconds)
{
    InitializeEngineOnce();
    const ChildResult r = RunForkedWithLimit(body, limitSeconds);
    Played played;
    played.fault = r.Fault();
    if (!played.fault.empty())
        played.fault += "\n" + r.err.substr(0, 3000);
    for (const std::string& line : SplitLines(r.out)) {
        long long a = 0, b = 0;
        int n = 0;
        // sscanf returns how many values it converted, so a line cut off before its last number
        // matches nothing and is dropped.
        if (std::sscanf(line.c_str(), "opened length_ms %d first %lld", &n, &a) == 2) {
            played.opened = true;
            played.lengthMs = n;
            played.first = a;
        } else if (std::sscanf(line.c_str(), "seek_picture %d %lld", &n, &a) == 2) {
            played.seekPictures.push_back({n, a});
        } else if (std::sscanf(line.c_str(), "seek_reading %d %lld", &n, &a) == 2) {
            // The order of these tests does not matter: "seek %d" fails on "seek_reading 1500 40"
            // at the underscore.
            played.seekReadings.push_back({n, a});
        } else if (std::sscanf(line.c_str(), "seek %d %lld", &n, &a) == 2) {
            played.seeks.push_back({n, a});
        } else if (std::sscanf(line.c_str(), "picture %lld %lld", &a, &b) == 2) {
            played.pictures.push_back({a, int(b)});
        } else if (std::sscanf(line.c_str(), "side %lld %d", &a, &n) == 2) {
            // A multiset, so a record delivered twice counts twice, while the order of delivery is
            // not kept.
            played.sides.insert({a, n});
        } else if (std::sscanf(line.c_str(), "ends %d", &n) == 1) {
            played.ends = n;
        }
    }
    return played;
}
