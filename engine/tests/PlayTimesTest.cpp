// The play clock and the times of pictures and side data as a file gives
// them: a seek after the end plays from the asked time at the set rate,
// however long play stood at the end; the clock holds at the farthest times
// a file can carry; every side-data frame reaches the program once; a picture
// whose time is out of line costs only itself; pictures beyond the length
// known at the open that follow on play at their own times.
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include "PlayerHarness.h"

namespace {

using namespace std::chrono_literals;
using std::chrono::steady_clock;

constexpr int64_t kBase = 1000000000;   // first frame time of the fake recordings, µs
constexpr int64_t kStepUs = 1000000 / kFakeFps;
// A picture drawn this long before the clock reached its time was drawn
// early (a picture is due 50 ms ahead, and the clock moves in ticks).
constexpr int kEarlyMs = 250;

// The clock speed of a play rate.
double Speed(int rate)
{
    return rate > 0 ? 2.0 * rate : rate < 0 ? 1.0 / -rate : 1.0;
}

// The pictures drawn, each with the play clock when it was drawn.
class CDrawnLog {
public:
    struct Drawn {
        int64_t time;
        int clockMs;
    };

    void Attach(AVPLAY_HANDLE handle)
    {
        handle_ = handle;
        AVPLAY_SetDisplayCallBack(handle, this, &CDrawnLog::OnPicture);
    }
    std::vector<Drawn> Pictures()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return drawn_;
    }

private:
    static void OnPicture(int32_t, AvShowDC*, int32_t, int32_t, uint32_t low, uint32_t high, int32_t, int32_t,
                          int32_t, void* user)
    {
        auto* self = static_cast<CDrawnLog*>(user);
        const int64_t time = int64_t(uint64_t(high) << 32 | low);
        if (time == 0)
            return;                     // a repeat of the last picture
        int clockMs = 0;
        AVPLAY_GetPlayTime(self->handle_, &clockMs);
        std::lock_guard<std::mutex> guard(self->lock_);
        self->drawn_.push_back({time, clockMs});
    }

    AVPLAY_HANDLE handle_ = nullptr;
    std::mutex lock_;
    std::vector<Drawn> drawn_;
};

std::multiset<int64_t> SideTimesOf(const FakeRecording& recording)
{
    std::multiset<int64_t> times;
    for (const FakeFrame& f : recording.frames)
        if (f.type == FRAME_SIDE_DATA)
            times.insert(f.time);
    return times;
}

std::multiset<int64_t> DeliveredTimes(const std::vector<SideDataSeen>& seen, size_t from = 0)
{
    std::multiset<int64_t> times;
    for (size_t i = from; i < seen.size(); ++i)
        times.insert(seen[i].time);
    return times;
}

}  // namespace

// Play reaches the end of a 4 s group and stands there; a seek back to 1 s
// then plays on from 1 s at the rate set, whether it stood there briefly or
// long, at 1x, 1/2x and 4x.
TEST(PlayTimes, SeekAfterTheEndPlaysFromTheAskedTimeAtTheSetRate)
{
    for (int rate : {0, -2, 2}) {
        for (auto wait : {300ms, 2000ms}) {
            SCOPED_TRACE("rate " + std::to_string(rate) + " after " + std::to_string(wait.count()) +
                         " ms at the end");
            CPlayerHarness h;
            ASSERT_EQ(h.Open({kBase}, 100), 0);
            h.RegisterEnd();
            ASSERT_EQ(AVPLAY_Play(h.handle), 0);
            ASSERT_EQ(AVPLAY_SetPlayRate(h.handle, rate), 0);
            ASSERT_EQ(AVPLAY_SetPlayTime(h.handle, 3800), 0);
            ASSERT_TRUE(WaitUntil([&] { return h.ends > 0; }));
            std::this_thread::sleep_for(wait);
            // From the call: the clock may start on before the seek returns
            // (on a loaded machine the return came 22 ms after it).
            const auto asked = steady_clock::now();
            ASSERT_EQ(AVPLAY_SetPlayTime(h.handle, 1000), 0);
            std::this_thread::sleep_for(500ms);
            const int clockMs = h.PlayTime();
            const double wallMs = std::chrono::duration<double, std::milli>(steady_clock::now() - asked).count();
            // Never ahead of the time played since the seek was asked, give
            // or take a tick; a loaded machine may only hold it back.
            EXPECT_LE(clockMs, 1000 + (wallMs + 20) * Speed(rate));
            EXPECT_GE(clockMs, 1000);
        }
    }
}

// First frame times at either end of the 64-bit range, and two channels a
// whole range apart: the length, the clock, seeks and play give times from
// the start without wrapping (the sanitised tree stops at any overflow).
TEST(PlayTimes, ClockHoldsAtTheFarthestTimesAFileGives)
{
    struct Case {
        const char* what;
        std::vector<int64_t> firstTimes;
        int lengthMs;
    };
    const Case cases[] = {
        {"a recording at the top of the range", {INT64_MAX - 2000000}, 1000},
        {"a recording at the bottom of the range", {INT64_MIN + 1000}, 1000},
        {"channels at both ends", {INT64_MIN + 1000, INT64_MAX - 2000000}, INT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPlayerHarness h;
        ASSERT_EQ(h.Open(c.firstTimes, 25), 0);
        FileInfo info{};
        ASSERT_EQ(AVPLAY_GetFileInfo(h.handle, &info), 0);
        EXPECT_EQ(info.durationMs, c.lengthMs);
        h.RegisterEnd();
        ASSERT_EQ(AVPLAY_Play(h.handle), 0);
        ASSERT_EQ(AVPLAY_SetPlayRate(h.handle, 4), 0);
        ASSERT_EQ(AVPLAY_SetPlayTime(h.handle, 500), 0);
        EXPECT_GE(h.PlayTime(), 500);
        // Past every end the clock can reach: it stands at the end of the range.
        ASSERT_EQ(AVPLAY_SetPlayTime(h.handle, INT_MAX), 0);
        EXPECT_GE(h.PlayTime(), std::min(c.lengthMs, 2000));
        if (c.lengthMs < INT_MAX) {
            EXPECT_TRUE(WaitUntil([&] { return h.ends > 0; })) << "clock at " << h.PlayTime() << " ms";
        }
        ASSERT_EQ(AVPLAY_SetPlayTime(h.handle, 0), 0);
        EXPECT_GE(h.PlayTime(), 0);
        EXPECT_LT(h.PlayTime(), 60000);
    }
}

// The side-data frames of a recording, each with its own time, reach the
// program once each, whatever their times: the first one at the first
// picture's time, one alone, one whose time lies ahead of its place, all in
// reverse.
TEST(PlayTimes, EverySideDataFrameReachesTheProgramOnce)
{
    struct Case {
        const char* what;
        std::function<void(FakeRecording&)> edit;
    };
    const Case cases[] = {
        {"as written", [](FakeRecording&) {}},
        {"the first alone",
         [](FakeRecording& r) {
             bool first = true;
             std::erase_if(r.frames, [&](const FakeFrame& f) {
                 if (f.type != FRAME_SIDE_DATA)
                     return false;
                 return !std::exchange(first, false);
             });
         }},
        {"one 1.5 s ahead of its place",
         [](FakeRecording& r) {
             int side = 0;
             for (FakeFrame& f : r.frames)
                 if (f.type == FRAME_SIDE_DATA && side++ == 5)
                     f.time += 1500000;
         }},
        {"in reverse",
         [](FakeRecording& r) {
             std::vector<int64_t> times;
             for (const FakeFrame& f : r.frames)
                 if (f.type == FRAME_SIDE_DATA)
                     times.push_back(f.time);
             for (FakeFrame& f : r.frames)
                 if (f.type == FRAME_SIDE_DATA) {
                     f.time = times.back();
                     times.pop_back();
                 }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPlayerHarness h;
        std::multiset<int64_t> given;
        ASSERT_EQ(h.Open({kBase}, 50, false,
                         [&](FakeRecording& r) {
                             c.edit(r);
                             given = SideTimesOf(r);
                         }),
                  0);
        h.RegisterEnd();
        ASSERT_EQ(AVPLAY_Play(h.handle), 0);
        ASSERT_EQ(AVPLAY_SetPlayRate(h.handle, 3), 0);
        ASSERT_TRUE(WaitUntil([&] { return h.ends > 0; }));
        EXPECT_EQ(DeliveredTimes(h.SideData()), given);
    }
}

// Side data behind the last picture, taking the program a while: the end of
// play is reported once all of it has been delivered.
TEST(PlayTimes, TheEndComesAfterTheLastSideData)
{
    constexpr int kTrailing = 20;
    CPlayerHarness h;
    std::multiset<int64_t> given;
    ASSERT_EQ(h.Open({kBase}, 10, false,
                     [&](FakeRecording& r) {
                         const FakeFrame side = r.frames.back();
                         for (int i = 0; i < kTrailing; ++i)
                             r.frames.push_back(side);
                         given = SideTimesOf(r);
                     }),
              0);
    // The program takes each frame 20 ms after it came.
    struct Slow {
        std::atomic<size_t> taken{0}, takenAtTheEnd{0};
    } slow;
    AVPLAY_SetBFrameCallBack(h.handle, &slow, [](int, const uint8_t*, int, uint32_t, uint32_t, void* user) {
        std::this_thread::sleep_for(20ms);
        ++static_cast<Slow*>(user)->taken;
    });
    AVPLAY_SetEndCallBack(h.handle, &slow, [](int, void* user) {
        auto* s = static_cast<Slow*>(user);
        s->takenAtTheEnd = s->taken.load();
    });
    ASSERT_EQ(AVPLAY_Play(h.handle), 0);
    ASSERT_TRUE(WaitUntil([&] { return slow.takenAtTheEnd > 0; }));
    EXPECT_EQ(slow.takenAtTheEnd.load(), given.size());
}

// The channels of a group carry the vehicle's one set of readings: side data
// of the same time on two channels reaches the program once, after a seek
// back too.
TEST(PlayTimes, SideDataOfOneTimeOnTwoChannelsReachesTheProgramOnce)
{
    CPlayerHarness h;
    ASSERT_EQ(h.Open({kBase, kBase}, 25), 0);
    h.RegisterEnd();
    ASSERT_EQ(AVPLAY_Play(h.handle), 0);
    ASSERT_EQ(AVPLAY_SetPlayRate(h.handle, 3), 0);
    ASSERT_TRUE(WaitUntil([&] { return h.ends > 0; }));
    std::multiset<int64_t> once;
    for (int i = 0; i < 25; ++i)
        once.insert(kBase + i * kStepUs);
    EXPECT_EQ(DeliveredTimes(h.SideData()), once);
    // Played again from the start: each time once more.
    const size_t before = h.SideData().size();
    ASSERT_EQ(AVPLAY_SetPlayTime(h.handle, 0), 0);
    ASSERT_TRUE(WaitUntil([&] { return h.ends > 1; }));
    EXPECT_EQ(DeliveredTimes(h.SideData(), before), once);
}

// A seek shows its first pictures at once with their side data, and play
// then reads on from the same key frame: every frame from the key frame on
// reaches the program once, those up to the asked time included.
TEST(PlayTimes, ASeekDeliversTheSideDataFromItsKeyFrameOnOnce)
{
    CPlayerHarness h;
    ASSERT_EQ(h.Open({kBase}, 100), 0);
    h.RegisterEnd();
    ASSERT_EQ(AVPLAY_Play(h.handle), 0);
    ASSERT_TRUE(WaitUntil([&] { return h.PlayTime() >= 300; }));
    const size_t before = h.SideData().size();
    ASSERT_EQ(AVPLAY_SetPlayTime(h.handle, 2200), 0);       // the key frame at 2.0 s
    ASSERT_EQ(AVPLAY_SetPlayRate(h.handle, 3), 0);
    ASSERT_TRUE(WaitUntil([&] { return h.ends > 0; }));
    std::multiset<int64_t> expected, delivered;
    for (int i = 50; i < 100; ++i)
        expected.insert(kBase + i * kStepUs);
    // What play delivered just before the seek lies in front of 2 s.
    for (int64_t t : DeliveredTimes(h.SideData(), before))
        if (t >= kBase + 50 * kStepUs)
            delivered.insert(t);
    EXPECT_EQ(delivered, expected);
}

// One picture's time, and its side data's, moved by a little or a lot
// either way inside a 4 s recording, a predicted picture or a key frame:
// that picture is shown in its place between its neighbours, the pictures
// around it (those behind a key frame too) at their own times (never held
// until the moved time), and its side data goes with it.
TEST(PlayTimes, APictureTimeOutOfLineCostsOnlyItself)
{
    constexpr int kFrames = 100;
    constexpr int64_t kMinuteUs = 60LL * 1000000;
    struct Case {
        int picture;                    // 20 is a key frame
        int64_t shift;
    };
    const Case cases[] = {
        {25, 2500000}, {25, -500000}, {25, -2 * kStepUs}, {25, -kStepUs * 3 / 2}, {25, kStepUs * 3 / 2},
        {20, -kStepUs}, {20, -2 * kStepUs}, {20, -3 * kStepUs}, {20, kStepUs}, {20, 2 * kStepUs},
        {20, kMinuteUs}, {20, -60 * kMinuteUs}, {20, 120 * kMinuteUs},
    };
    for (const Case& c : cases) {
        const int kDamaged = c.picture;
        const int64_t own = kBase + kDamaged * kStepUs;
        const int64_t shift = c.shift;
        SCOPED_TRACE("picture " + std::to_string(kDamaged) + " moved by " + std::to_string(shift) + " µs");
        CPlayerHarness h;
        ASSERT_EQ(h.Open({kBase}, kFrames, false,
                         [&](FakeRecording& r) {
                             for (FakeFrame& f : r.frames)
                                 if (f.time == own)
                                     f.time += shift;
                         }),
                  0);
        CDrawnLog log;
        log.Attach(h.handle);
        h.RegisterEnd();
        ASSERT_EQ(AVPLAY_Play(h.handle), 0);
        ASSERT_EQ(AVPLAY_SetPlayRate(h.handle, 2), 0);
        ASSERT_TRUE(WaitUntil([&] { return h.ends > 0; }));
        const auto drawn = log.Pictures();
        ASSERT_EQ(drawn.size(), size_t(kFrames));
        for (int i = 0; i < kFrames; ++i) {
            SCOPED_TRACE("picture " + std::to_string(i));
            // The moved picture in its own place, halfway between its neighbours.
            EXPECT_EQ(drawn[i].time, kBase + i * kStepUs);
        }
        // The picture behind it is not held until the moved time.
        if (shift > 1000000) {
            EXPECT_LT(drawn[kDamaged + 1].clockMs, (own + shift - kBase) / 1000 - 1000);
        }
        std::multiset<int64_t> expected;
        for (const CDrawnLog::Drawn& d : drawn)
            expected.insert(d.time);
        EXPECT_EQ(DeliveredTimes(h.SideData()), expected);
    }
}

// A recording whose pictures run on past the length its reader knew at the
// open (it grew): they play at their own times, none early, and play ends
// after the last.
TEST(PlayTimes, PicturesBeyondTheLengthKnownAtTheOpenPlayAtTheirTimes)
{
    constexpr int kFrames = 75;
    CPlayerHarness h;
    ASSERT_EQ(h.Open({kBase}, kFrames, false, [](FakeRecording& r) { r.durationMs = 1000; }), 0);
    CDrawnLog log;
    log.Attach(h.handle);
    h.RegisterEnd();
    ASSERT_EQ(AVPLAY_Play(h.handle), 0);
    ASSERT_EQ(AVPLAY_SetPlayRate(h.handle, 1), 0);
    ASSERT_TRUE(WaitUntil([&] { return h.ends > 0; }));
    const auto drawn = log.Pictures();
    EXPECT_EQ(drawn.size(), size_t(kFrames));
    for (const CDrawnLog::Drawn& d : drawn)
        EXPECT_GE(d.clockMs, (d.time - kBase) / 1000 - kEarlyMs) << "picture at " << (d.time - kBase) / 1000 << " ms";
    EXPECT_GE(h.PlayTime(), (kFrames - 1) * kStepUs / 1000 - kEarlyMs);
}

// A reading timed after the last picture in front of a gap in the
// recording (every frame from 2 s on 3 s later) reaches the program at its
// own time, not with the picture behind the gap; at normal and fast play.
TEST(PlayTimes, AReadingInAGapComesAtItsOwnTime)
{
    constexpr int kFrames = 100;
    constexpr int kGapAt = 50;                  // a key frame
    constexpr int64_t kGapUs = 3000000;
    const int64_t reading = kBase + (kGapAt - 1) * kStepUs + kStepUs / 2;
    for (int rate : {0, 2}) {
        SCOPED_TRACE("rate " + std::to_string(rate));
        CPlayerHarness h;
        ASSERT_EQ(h.Open({kBase}, kFrames, false,
                         [&](FakeRecording& r) {
                             for (FakeFrame& f : r.frames)
                                 if (f.time >= kBase + kGapAt * kStepUs)
                                     f.time += kGapUs;
                             // In front of the first frame behind the gap, a record of its own.
                             const auto behind = std::find_if(r.frames.begin(), r.frames.end(),
                                                              [&](const FakeFrame& f) { return f.time > reading; });
                             FakeFrame side = r.frames[1];
                             side.time = reading;
                             r.frames.insert(behind, side);
                         }),
                  0);
        struct Seen {
            CPlayerHarness* h;
            std::atomic<int> clockMs{-1};
            int64_t reading;
        } seen{&h, -1, reading};
        AVPLAY_SetBFrameCallBack(h.handle, &seen,
                                 [](int, const uint8_t*, int, uint32_t low, uint32_t high, void* user) {
                                     auto* s = static_cast<Seen*>(user);
                                     if (int64_t(uint64_t(high) << 32 | low) == s->reading)
                                         s->clockMs = s->h->PlayTime();
                                 });
        ASSERT_EQ(AVPLAY_Play(h.handle), 0);
        ASSERT_EQ(AVPLAY_SetPlayRate(h.handle, rate), 0);
        ASSERT_TRUE(WaitUntil([&] { return seen.clockMs >= 0; }));
        // Well before the clock reaches the picture behind the gap.
        EXPECT_LT(seen.clockMs.load(), (kGapAt * kStepUs + kGapUs) / 1000 - 1000);
        EXPECT_GE(seen.clockMs.load(), (reading - kBase) / 1000 - kEarlyMs);
    }
}

// Key-frame play (rate 4) of a recording whose readings come with their
// pictures, of one whose readings are records of their own behind them
// (sound between), and of one whose readings stand in front of them: every
// key frame is drawn with its own reading and with no other (one passed over
// in front of it is older: it came with it, before its own, the map stepping
// back), and the last picture's reading comes at the end.
TEST(PlayTimes, KeyFramePlayDeliversTheReadingOfEveryKeyFrame)
{
    constexpr int kFrames = 100;
    enum Layout { WithTheirPictures, BehindThem, InFrontOfThem };
    for (const Layout layout : {WithTheirPictures, BehindThem, InFrontOfThem}) {
        SCOPED_TRACE(layout == WithTheirPictures ? "readings with their pictures"
                     : layout == BehindThem     ? "readings of their own behind them"
                                                : "readings in front of them");
        CPlayerHarness h;
        ASSERT_EQ(h.Open({kBase}, kFrames, true,
                         [&](FakeRecording& r) {
                             // Each picture's frames come as picture, side data, sound.
                             for (size_t i = 0; layout != WithTheirPictures && i + 2 < r.frames.size(); ++i) {
                                 if (r.frames[i + 1].type != FRAME_SIDE_DATA || r.frames[i + 2].type != FRAME_AUDIO)
                                     continue;
                                 if (layout == BehindThem)
                                     std::swap(r.frames[i + 1], r.frames[i + 2]);
                                 else
                                     std::rotate(r.frames.begin() + std::ptrdiff_t(i),
                                                 r.frames.begin() + std::ptrdiff_t(i + 1),
                                                 r.frames.begin() + std::ptrdiff_t(i + 2));
                             }
                         }),
                  0);
        h.RegisterEnd();
        ASSERT_EQ(AVPLAY_Play(h.handle), 0);
        ASSERT_EQ(AVPLAY_SetPlayRate(h.handle, 4), 0);
        ASSERT_TRUE(WaitUntil([&] { return h.ends > 0; }));
        // Judged from the first key frame drawn in key-frame play on: pictures
        // may come at normal play before the rate is set.
        int64_t from = kBase;
        for (const PictureSeen& p : h.Pictures())
            if (p.time != 0 && (p.time - kBase) % (kFakeGop * kStepUs) != 0)
                from = p.time + kStepUs;
        std::multiset<int64_t> keys = {kBase + (kFrames - 1) * kStepUs}, delivered;
        for (const PictureSeen& p : h.Pictures())
            if (p.time > from && (p.time - kBase) % (kFakeGop * kStepUs) == 0)
                keys.insert(p.time);
        ASSERT_GE(keys.size(), size_t(kFrames / kFakeGop - 2));
        for (const int64_t t : DeliveredTimes(h.SideData()))
            if (t > from)
                delivered.insert(t);
        EXPECT_EQ(delivered, keys);
    }
}

namespace {

// The pictures the seek drew on the calling thread, in order.
std::vector<int64_t> DrawnBySeek(CPlayerHarness& h, size_t from)
{
    std::vector<int64_t> drawn;
    const std::vector<PictureSeen> pictures = h.Pictures();
    for (size_t i = from; i < pictures.size(); ++i)
        if (pictures[i].thread == std::this_thread::get_id() && pictures[i].time != 0)
            drawn.push_back(pictures[i].time);
    return drawn;
}

}  // namespace

// Recordings timed as recorders time them: two pictures left out behind
// each key picture, the clock's jitter, a pause of a minute behind a key
// picture, 12.5 pictures a second. Right after the open, and after a paused
// seek into every key frame's run (and into the pause), forwards and
// backwards from the end of the file, the picture drawn
// first is the key frame at its own time, and its reading has that time too:
// the key picture behind two left-out ones was drawn 80 ms late, a jittered
// one re-timed, the one in front of the pause stamped a minute late. A key
// frame whose own time was moved back two intervals (damage, which only the
// picture in front of it tells from a gap) is still drawn in its place.
TEST(PlayTimes, TheKeyFrameASeekLandsOnKeepsItsOwnTime)
{
    constexpr int kFrames = 60;
    const RecorderTimes recorders[] = {
        {"two left out behind each key picture", kStepUs, true, 0, -1, 0},
        {"jitter of 15 ms", kStepUs, false, 15000, -1, 0},
        {"a pause of a minute behind the key picture at 0.8 s", kStepUs, false, 0, 2, 60000000},
        {"12.5 a second, all of it", 2 * kStepUs, true, 15000, 2, 60000000},
    };
    for (const RecorderTimes& r : recorders) {
        SCOPED_TRACE(r.what);
        CPlayerHarness h;
        ASSERT_EQ(h.Open({kBase}, kFrames, false, [&](FakeRecording& f) { r.Apply(f, kBase); }), 0);
        ASSERT_EQ(AVPLAY_Play(h.handle), 0);
        ASSERT_EQ(AVPLAY_Pause(h.handle, 1), 0);
        ASSERT_TRUE(WaitUntil([&] { return !h.Pictures().empty(); }));
        EXPECT_EQ(h.Pictures().front().time, r.TimeOf(kBase, 0)) << "the first picture after the open";
        std::set<int64_t> ownTimes;
        for (int i = 0; i < kFrames; ++i)
            ownTimes.insert(r.TimeOf(kBase, i));
        std::vector<std::pair<int64_t, int64_t>> seeks;   // the time asked, the key frame at or before it
        for (int key = 0; key < kFrames; key += kFakeGop) {
            seeks.push_back({r.TimeOf(kBase, key + 3) - kBase, r.TimeOf(kBase, key)});
            if (key / kFakeGop == r.pauseAfterKey)
                seeks.push_back({r.TimeOf(kBase, key) + r.pauseUs / 2 - kBase, r.TimeOf(kBase, key)});
        }
        // Forwards, then backwards, each from the last run, read to the end of the file.
        const size_t forwards = seeks.size();
        for (size_t i = forwards; i-- > 0;)
            seeks.insert(seeks.end(), {seeks[forwards - 1], seeks[i]});
        for (size_t i = 0; i < seeks.size(); ++i) {
            const auto& [askedUs, key] = seeks[i];
            SCOPED_TRACE(i < forwards ? "forwards" : "backwards");
            const size_t before = h.Pictures().size();
            const size_t readingsBefore = h.SideData().size();
            ASSERT_EQ(AVPLAY_SetPlayTime(h.handle, int(askedUs / 1000)), 0);
            const std::vector<int64_t> drawn = DrawnBySeek(h, before);
            ASSERT_FALSE(drawn.empty()) << "the seek to " << askedUs / 1000 << " ms drew nothing";
            EXPECT_EQ(drawn.front(), key) << "the seek to " << askedUs / 1000 << " ms";
            const std::multiset<int64_t> readings = DeliveredTimes(h.SideData(), readingsBefore);
            EXPECT_TRUE(readings.count(key)) << "the seek to " << askedUs / 1000 << " ms";
            for (const int64_t t : readings)
                EXPECT_TRUE(ownTimes.count(t)) << "a reading at " << (t - kBase) / 1000 << " ms, where no picture is";
        }
    }
    // A key frame's own time moved back two intervals: damage, drawn in its place.
    CPlayerHarness h;
    const int64_t key = kBase + 3 * kFakeGop * kStepUs;
    ASSERT_EQ(h.Open({kBase}, kFrames, false,
                     [&](FakeRecording& f) {
                         for (FakeFrame& frame : f.frames)
                             if (frame.time == key)
                                 frame.time -= 2 * kStepUs;
                     }),
              0);
    ASSERT_EQ(AVPLAY_Play(h.handle), 0);
    ASSERT_EQ(AVPLAY_Pause(h.handle, 1), 0);
    const size_t before = h.Pictures().size();
    ASSERT_EQ(AVPLAY_SetPlayTime(h.handle, int((key - kBase) / 1000)), 0);
    const std::vector<int64_t> drawn = DrawnBySeek(h, before);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.front(), key) << "the key frame moved back two intervals";
}

// A read of the channel held at one frame, by the fake plug-in, on any
// thread but the one that holds it, until it is let go.
class CHeldRead {
public:
    explicit CHeldRead(int64_t time) : time_(time), tester_(std::this_thread::get_id())
    {
        const auto set = FakePluginFunction<void (*)(void (*)(int64_t, void*), void*)>("FAKE_SetFrameReadHook");
        if (set)
            set(&CHeldRead::OnRead, this);
        set_ = set;
    }
    ~CHeldRead()
    {
        LetGo();
        if (set_)
            set_(nullptr, nullptr);
    }
    bool Hooked() const { return set_ != nullptr; }
    bool Held() const { return held_; }
    void LetGo()
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            letGo_ = true;
        }
        wake_.notify_all();
    }

private:
    static void OnRead(int64_t time, void* user)
    {
        auto* self = static_cast<CHeldRead*>(user);
        if (time != self->time_ || std::this_thread::get_id() == self->tester_)
            return;
        std::unique_lock<std::mutex> guard(self->lock_);
        self->held_ = true;
        self->wake_.wait(guard, [self] { return self->letGo_; });
    }

    const int64_t time_;
    const std::thread::id tester_;
    void (*set_)(void (*)(int64_t, void*), void*) = nullptr;
    std::mutex lock_;
    std::condition_variable wake_;
    std::atomic<bool> held_{false};
    bool letGo_ = false;
};

// A slower rate set while key-frame play searches for its next key frame,
// and that key frame becomes due at the slower rate before the search ends
// (a slow card, a loaded machine): the key frame is not shown by key-frame
// play, and the run in front of it, from the clock at the change on, comes
// in order (the key frame was drawn at once and the run lost). The read is
// held in the search, a key frame every 2 s. A run that starts before the
// key frame key-frame play drew last (it is drawn up to 50 ms early, and the
// change may come in those 50 ms) starts behind that key frame instead: a
// picture in front of the one on screen never comes.
TEST(PlayTimes, ASlowerRateSetDuringAKeyFrameSearchLosesNothing)
{
    constexpr int64_t kKeyRunUs = 2000000;
    CPlayerHarness h;
    ASSERT_EQ(h.Open({kBase}, 250, false,
                     [&](FakeRecording& f) {
                         for (FakeFrame& frame : f.frames)
                             if (frame.type == FRAME_VIDEO_KEY && (frame.time - kBase) % kKeyRunUs != 0)
                                 frame.type = FRAME_VIDEO;
                         // The key frame at 4 s without a reading: none is
                         // left queued for the step that searches behind it.
                         std::erase_if(f.frames, [](const FakeFrame& frame) {
                             return frame.type == FRAME_SIDE_DATA && frame.time == kBase + 4000000;
                         });
                     }),
              0);
    ASSERT_EQ(AVPLAY_Play(h.handle), 0);
    ASSERT_EQ(AVPLAY_Pause(h.handle, 1), 0);
    ASSERT_EQ(AVPLAY_SetPlayRate(h.handle, 4), 0);
    ASSERT_EQ(AVPLAY_SetPlayTime(h.handle, 2000), 0);
    // Held in the search behind the key frame at 4 s, for the one at 6 s.
    CHeldRead held(kBase + 4400000);
    ASSERT_TRUE(held.Hooked());
    const size_t pictures = h.Pictures().size();
    ASSERT_EQ(AVPLAY_Pause(h.handle, 0), 0);
    ASSERT_TRUE(WaitUntil([&] { return held.Held(); }));
    ASSERT_EQ(AVPLAY_SetPlayRate(h.handle, 2), 0);
    const int changeMs = h.PlayTime();
    ASSERT_LT(changeMs, 5900) << "the clock passed the key frame searched for before the change";
    // The last key frame drawn by the change: only key frames come before it.
    int64_t keyOnScreen = 0;
    {
        const std::vector<PictureSeen> before = h.Pictures();
        for (size_t i = pictures; i < before.size(); ++i)
            if (before[i].time != 0 && (before[i].time - kBase) % kKeyRunUs == 0 &&
                before[i].time <= kBase + int64_t(changeMs) * 1000 + 50000)
                keyOnScreen = std::max(keyOnScreen, before[i].time);
    }
    // Let go once the key frame at 6 s is due at the slower rate.
    ASSERT_TRUE(WaitUntil([&] { return h.PlayTime() >= 6000; }));
    held.LetGo();
    ASSERT_TRUE(WaitUntil([&] {
        const std::vector<PictureSeen> seen = h.Pictures();
        return seen.size() > pictures && seen.back().time >= kBase + 6400000;
    }));
    std::vector<int64_t> drawn;
    const std::vector<PictureSeen> seen = h.Pictures();
    for (size_t i = pictures; i < seen.size(); ++i)
        if (seen[i].time != 0)      // not a repeat of the picture on screen
            drawn.push_back(seen[i].time);
    std::string lost, all;
    for (const int64_t t : drawn)
        all += " " + std::to_string((t - kBase) / 1000);
    for (int64_t t = std::max(kBase + int64_t(changeMs) * 1000 / kStepUs * kStepUs, keyOnScreen) + kStepUs;
         t <= kBase + 6400000; t += kStepUs)
        if (std::find(drawn.begin(), drawn.end(), t) == drawn.end())
            lost += " " + std::to_string((t - kBase) / 1000);
    EXPECT_EQ(lost, "") << "lost after the change at " << changeMs << " ms;" << all;
    EXPECT_TRUE(std::is_sorted(drawn.begin(), drawn.end())) << all;
}

// Key-frame play (rate 4) left for slower rates in the middle of a
// recording, and for normal play just before its end, on a group of two
// channels: every picture of each channel and every reading of the group
// from the clock at the change on comes (those between the clock and the
// next key frame were passed over, and at the end the last run behind the
// last key frame), and play then ends once.
TEST(PlayTimes, LeavingKeyFramePlayLosesNothingFromTheClockOn)
{
    constexpr int kFrames = 250;
    constexpr int kChannels = 2;
    constexpr int kLengthMs = kFrames * 1000 / kFakeFps;
    constexpr int kJudgedMs = 600;      // of the clock after the change: more than a key frame's run
    constexpr int kLeadMs = 1000;       // of key-frame play in front of the change
    constexpr int64_t kKeyRunUs = kFakeGop * kStepUs;
    constexpr int64_t kLastKey = kBase + (kFrames - 1) / kFakeGop * kKeyRunUs;
    constexpr int64_t kLastPicture = kBase + (kFrames - 1) * kStepUs;
    constexpr int64_t kEarlyShowUs = 50000;     // how far ahead of the clock a picture may be drawn
    struct Case {
        int to;             // the rate left for
        int atMs;           // the clock of the change: halfway between key frames, the last run at the end
    };
    const Case cases[] = {{0, 3000}, {2, 4200}, {-2, 5000}, {-4, 6200}, {0, kLengthMs - 300}};
    CPlayerHarness h;
    ASSERT_EQ(h.Open(std::vector<int64_t>(kChannels, kBase), kFrames), 0);
    h.RegisterEnd();
    ASSERT_EQ(AVPLAY_Play(h.handle), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE("to rate " + std::to_string(c.to) + " at " + std::to_string(c.atMs) + " ms");
        // Each case's key-frame play starts from a seek its lead in front of
        // the change, made paused at rate 4: what the case before drew and
        // read ahead is gone, and the clock runs on nowhere else. (Played on
        // from the case before, a loaded machine, behind the clock at 4x,
        // left the clock past this case's change: the pictures drawn up to
        // 50 ms ahead of the clock there counted as lost here, and what
        // slower play had read ahead was still being shown when key-frame
        // play was left, so no run passed over was judged.)
        ASSERT_EQ(AVPLAY_Pause(h.handle, 1), 0);
        ASSERT_EQ(AVPLAY_SetPlayRate(h.handle, 4), 0);
        ASSERT_EQ(AVPLAY_SetPlayTime(h.handle, c.atMs - kLeadMs), 0);
        const size_t pictures = h.Pictures().size(), readings = h.SideData().size();
        const int ends = h.ends;
        ASSERT_EQ(AVPLAY_Pause(h.handle, 0), 0);
        // The pictures each channel drew in this case, in their order (not
        // the repeats of the picture on screen).
        const auto drawnBy = [&](int channel) {
            std::vector<int64_t> times;
            const std::vector<PictureSeen> seen = h.Pictures();
            for (size_t i = pictures; i < seen.size(); ++i)
                if (seen[i].channel == channel && seen[i].time != 0)
                    times.push_back(seen[i].time);
            return times;
        };
        // The change is made paused, once key-frame play stands at the clock
        // on every channel (a loaded machine shows key frames behind it at
        // 8x): the key frame due last is drawn with its reading, so the next
        // is read and the run in front of it passed over.
        ASSERT_TRUE(WaitUntil([&] { return h.PlayTime() >= c.atMs; }));
        ASSERT_EQ(AVPLAY_Pause(h.handle, 1), 0);
        const int changeMs = h.PlayTime();
        const int64_t changeUs = kBase + int64_t(changeMs) * 1000;
        const int64_t dueUs = std::min(changeUs + kEarlyShowUs, kLastKey) / kKeyRunUs * kKeyRunUs;
        ASSERT_TRUE(WaitUntil([&] {
            const std::multiset<int64_t> delivered = DeliveredTimes(h.SideData(), readings);
            for (int channel = 0; channel < kChannels; ++channel) {
                const std::vector<int64_t> drawn = drawnBy(channel);
                if (drawn.empty() || drawn.back() < dueUs || !delivered.count(drawn.back()))
                    return false;
            }
            return true;
        }));
        ASSERT_EQ(AVPLAY_SetPlayRate(h.handle, c.to), 0);
        ASSERT_EQ(AVPLAY_Pause(h.handle, 0), 0);
        const int untilMs = std::min(changeMs + kJudgedMs, kLengthMs);
        // Until each channel draws a picture past the judged time, or the
        // last (a loaded machine lags behind the clock): a guard, what did
        // not come is told below.
        const int64_t waitedUs = std::min(kBase + int64_t(untilMs) * 1000, kLastPicture);
        WaitUntil([&] {
            for (int channel = 0; channel < kChannels; ++channel) {
                const std::vector<int64_t> drawn = drawnBy(channel);
                if (drawn.empty() || *std::max_element(drawn.begin(), drawn.end()) < waitedUs)
                    return false;
            }
            return true;
        });
        // Play ends once, in the case that leaves key-frame play at the end.
        if (untilMs == kLengthMs) {
            EXPECT_TRUE(WaitUntil([&] { return h.ends > ends; }));
            EXPECT_EQ(h.ends - ends, 1);
        }
        // A reading of the group's comes once, from whichever channel reads it first.
        const std::multiset<int64_t> delivered = DeliveredTimes(h.SideData(), readings);
        for (int channel = 0; channel < kChannels; ++channel) {
            const std::vector<int64_t> drawn = drawnBy(channel);
            // A key frame that key-frame play drew up to 50 ms ahead of the
            // clock, as any picture may come, stands on screen: the pictures
            // in front of it would come after it, out of order. Key-frame
            // play drew the key frames in front of the first other picture.
            const auto firstOther = std::find_if(drawn.begin(), drawn.end(),
                                                 [](int64_t t) { return (t - kBase) % kKeyRunUs != 0; });
            const int64_t drawnAhead = firstOther == drawn.begin() ? 0 : *std::prev(firstOther);
            const int64_t fromUs =
                drawnAhead > changeUs && drawnAhead - changeUs <= kEarlyShowUs ? drawnAhead : changeUs;
            std::string lost, all;
            for (const int64_t t : drawn)
                all += " " + std::to_string((t - kBase) / 1000);
            for (int64_t t = fromUs / kStepUs * kStepUs + kStepUs; t < kBase + int64_t(untilMs) * 1000;
                 t += kStepUs) {
                const bool isDrawn = std::find(drawn.begin(), drawn.end(), t) != drawn.end();
                if (!isDrawn || !delivered.count(t))
                    lost += " " + std::to_string((t - kBase) / 1000) + (isDrawn ? " (its reading)" : "");
            }
            EXPECT_EQ(lost, "") << "channel " << channel << ": lost after the change at " << changeMs << " ms;" << all;
        }
    }
}
