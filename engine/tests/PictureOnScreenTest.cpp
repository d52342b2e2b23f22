// What the program is shown is the picture the engine holds, with its
// readings: a repeat of the last picture (drawn by the channel's thread
// while a seek on another thread draws the new ones) never comes after a
// newer picture; and the side data a recorder writes behind its picture
// (with the picture's time) reaches the program while that picture is on
// screen, paused too: after a pause, after a paused seek whose first
// pictures stand ahead of the clock, and after one whose clock reaches
// pictures behind them. Played on from there, every side-data frame still
// comes once.
#include <gtest/gtest.h>
#include <algorithm>
#include <condition_variable>
#include <set>
#include "DrawOutput.h"
#include "PlayerHarness.h"
#include "TestMedia.h"
#include "VideoDecoder.h"

namespace {

constexpr int64_t kBase = 1000000000;   // first frame time of the fake recordings, µs
constexpr int64_t kStepUs = 1000000 / kFakeFps;
constexpr int kFrames = 100;

int64_t NewestPicture(CPlayerHarness& h)
{
    int64_t newest = 0;
    for (const PictureSeen& p : h.Pictures())
        newest = std::max(newest, p.time);
    return newest;
}

bool Delivered(CPlayerHarness& h, int64_t time)
{
    const std::vector<SideDataSeen> seen = h.SideData();
    return std::any_of(seen.begin(), seen.end(), [&](const SideDataSeen& s) { return s.time == time; });
}

// A draw output that remembers the last picture it finished showing (by the
// mean of its first row) and can hold a repeat of the last picture (time 0)
// half-drawn until the test lets it go.
class CGatedDraw : public CDrawOutput {
public:
    int InitDraw(int, int) override { return 0; }
    int DrawYUV420(const uint8_t* y, int, const uint8_t*, const uint8_t*, int, uint32_t timeLow,
                   uint32_t timeHigh) override
    {
        const int64_t time = int64_t(uint64_t(timeHigh) << 32 | timeLow);
        std::unique_lock<std::mutex> guard(lock_);
        if (time == 0 && holdRepeat_) {
            repeatHeld_ = true;
            changed_.notify_all();
            changed_.wait(guard, [this] { return !holdRepeat_; });
        } else if (time != 0) {
            newDrawing_ = true;
            changed_.notify_all();
        }
        shown_ = RowMean(y);
        return 0;
    }
    static int RowMean(const uint8_t* y)
    {
        int sum = 0;
        for (int x = 0; x < 64; ++x)
            sum += y[x];
        return sum / 64;
    }
    void HoldRepeat(bool hold)
    {
        std::lock_guard<std::mutex> guard(lock_);
        holdRepeat_ = hold;
        changed_.notify_all();
    }
    // Waits for the condition up to the guard time; whether it holds.
    template <typename Condition>
    bool WaitFor(Condition condition, std::chrono::milliseconds guardTime)
    {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, guardTime, [&] { return condition(); });
    }
    bool RepeatHeld() const { return repeatHeld_; }
    bool NewDrawing() const { return newDrawing_; }
    int Shown()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return shown_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool holdRepeat_ = false;
    bool repeatHeld_ = false;
    bool newDrawing_ = false;
    int shown_ = -1;
};

}  // namespace

// The channel's thread repeats the last picture while a seek, on the
// program's thread, draws a new one: the new one is what stays shown.
TEST(PictureOnScreen, ARepeatOfTheLastPictureNeverComesAfterANewerOne)
{
    const EncodedVideo video = EncodeH264(176, 144, 2, 10);
    ASSERT_EQ(video.frames.size(), 2u);
    CH264Decoder decoder;
    CGatedDraw draw;
    decoder.SetDrawOutput(&draw);
    ASSERT_EQ(decoder.Open(0), 1);
    ASSERT_EQ(decoder.Decode(0, video.frames[0].data(), int(video.frames[0].size()), 1000, 0), 1);
    const int first = draw.Shown();

    draw.HoldRepeat(true);
    std::thread repeat([&] { decoder.Redraw(); });
    ASSERT_TRUE(draw.WaitFor([&] { return draw.RepeatHeld(); }, std::chrono::seconds(30)));
    std::thread seek([&] { decoder.Decode(1, video.frames[1].data(), int(video.frames[1].size()), 2000, 0); });
    // Drawn whole before the repeat ends, the new picture would be covered
    // by it; held back, it comes after. (A guard, not a timing check: the
    // order is judged below either way.)
    draw.WaitFor([&] { return draw.NewDrawing(); }, std::chrono::seconds(2));
    draw.HoldRepeat(false);
    repeat.join();
    seek.join();
    std::vector<uint8_t> y, u, v;
    int width = 0, height = 0;
    ASSERT_TRUE(decoder.CopyLastPicture(y, u, v, width, height));
    EXPECT_NE(draw.Shown(), first);
    EXPECT_EQ(draw.Shown(), CGatedDraw::RowMean(y.data()));
}

TEST(PictureOnScreen, ThePausedPicturesReadingsReachTheProgram)
{
    struct Case {
        const char* what;
        int seekMs;                 // -1: paused while playing, no seek
        int64_t shownUs;            // the picture the paused group shows (0: wherever the pause fell)
    };
    const Case cases[] = {
        {"paused while playing", -1, 0},
        // The seek draws the key frame at 2.0 s and the two behind it, ahead of the clock.
        {"paused seek to a key frame", 2000, 2080000},
        // The clock at 2.3 s reaches pictures behind the seek's own three.
        {"paused seek between key frames", 2300, 2320000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPlayerHarness h;
        ASSERT_EQ(h.Open({kBase}, kFrames), 0);
        h.RegisterEnd();
        ASSERT_EQ(AVPLAY_Play(h.handle), 0);
        ASSERT_TRUE(WaitUntil([&] { return h.PlayTime() >= 600; }));
        ASSERT_EQ(AVPLAY_Pause(h.handle, 1), 0);
        const size_t before = h.SideData().size();
        if (c.seekMs >= 0) {
            ASSERT_EQ(AVPLAY_SetPlayTime(h.handle, c.seekMs), 0);
        }
        // Paused, the picture on screen keeps its reading: it must come
        // without the next picture being due.
        const auto settled = [&] {
            const int64_t shown = NewestPicture(h);
            return (c.shownUs == 0 || shown == kBase + c.shownUs) && Delivered(h, shown);
        };
        EXPECT_TRUE(WaitUntil(settled, 10)) << "picture " << NewestPicture(h) - kBase << " us";

        if (c.seekMs < 0)
            continue;
        // Played on to the end: every frame from the key frame on, once.
        ASSERT_EQ(AVPLAY_SetPlayRate(h.handle, 3), 0);
        ASSERT_EQ(AVPLAY_Pause(h.handle, 0), 0);
        ASSERT_TRUE(WaitUntil([&] { return h.ends > 0; }));
        std::multiset<int64_t> expected, delivered;
        for (int i = 50; i < kFrames; ++i)
            expected.insert(kBase + i * kStepUs);
        // What the pause delivered before the seek lies in front of 2 s.
        const std::vector<SideDataSeen> seen = h.SideData();
        for (size_t i = before; i < seen.size(); ++i)
            if (seen[i].time >= kBase + 50 * kStepUs)
                delivered.insert(seen[i].time);
        EXPECT_EQ(delivered, expected);
    }
}
