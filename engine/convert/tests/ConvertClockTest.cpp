// Conversions keep the recording's clock, over recordings of the engine
// tests' own format whose plug-in names every recording 25 a second: pictures
// that come at another rate, pictures missing, a rate that changes, jitter;
// channels that end apart; a picture exactly on a range's end; the sound of
// the channel that paces and of another. Each file is read back by ffprobe.
#include <gtest/gtest.h>
#include <algorithm>
#include <climits>
#include <cmath>
#include <random>
#include "AVFileManager.h"
#include "AVPlayConvert.h"
#include "AudioDecoder.h"
#include "ConvertCheck.h"
#include "FakeRecording.h"
#include "FixtureTestSupport.h"
#include "TestMedia.h"

namespace {

const char* const kFakePlugin = "fendra_b_second.so";
constexpr int64_t kFirstUs = 1000000;
constexpr int kSoundBlockSamples = 320;     // 40 ms at 8 kHz

// A 64x48 recording with a picture at each time (a key frame every keyEvery
// pictures) and, when voiced, 40 ms blocks of DVI4 tone over its span (a
// block at each 40 ms, filed behind the picture of its time), but for the
// recorder's pause from pauseFrom for pauseUs.
FakeRecording Recording(const std::vector<int64_t>& times, int keyEvery, bool voiced, int64_t pauseFrom = 0,
                        int64_t pauseUs = 0)
{
    const EncodedVideo video = EncodeH264(64, 48, int(times.size()), keyEvery);
    FakeRecording r;
    for (size_t i = 0; i < times.size(); ++i)
        r.frames.push_back({video.keyFrames[i] ? uint32_t(FRAME_VIDEO_KEY) : uint32_t(FRAME_VIDEO), times[i],
                            video.frames[i]});
    const int64_t end = times.back() + (times.size() > 1 ? times.back() - times[times.size() - 2] : 40000);
    r.durationMs = int((end - times.front()) / 1000);
    if (!voiced)
        return r;
    r.audioCodec = 1;       // DVI4
    r.codecParam = 0;
    const int64_t from = times.front();
    const size_t blocks = size_t((end - from + 39999) / 40000);
    const auto frames = EncodeDvi4Frames(MakeTone(int(blocks) * kSoundBlockSamples, 500.0, 6000.0),
                                         kSoundBlockSamples);
    for (size_t b = 0; b < blocks && b < frames.size(); ++b) {
        const int64_t time = from + int64_t(b) * 40000;
        if (time < pauseFrom || time >= pauseFrom + pauseUs)
            r.frames.push_back({FRAME_AUDIO, time, frames[b]});
    }
    std::stable_sort(r.frames.begin(), r.frames.end(), [](const FakeFrame& a, const FakeFrame& b) {
        return a.time < b.time || (a.time == b.time && a.type != FRAME_AUDIO && b.type == FRAME_AUDIO);
    });
    return r;
}

// Pictures on the slots given of a clock at 25 a second.
std::vector<int64_t> OnSlots(const std::vector<int>& slots)
{
    std::vector<int64_t> times;
    for (const int slot : slots)
        times.push_back(kFirstUs + int64_t(slot) * 40000);
    return times;
}

// Every slot of the first n.
std::vector<int> FirstSlots(int n)
{
    std::vector<int> slots;
    for (int i = 0; i < n; ++i)
        slots.push_back(i);
    return slots;
}

// Converts the recordings from startMs to endMs into avi; the job's end state.
int Convert(const std::vector<std::string>& files, int reencode, int audio, int startMs, int endMs,
            const std::string& avi)
{
    AVPLAY_CONVERT_HANDLE handle = nullptr;
    if (OpenConvertOf(kFakePlugin, files, reencode, audio, &handle) != 0)
        return -1;
    Progress progress;
    AVPLAY_SetConvertCallBack(handle, &progress, &Progress::CallBack);
    const int state = AVPLAY_StartConvert(handle, startMs, endMs, avi.c_str(), 0) == 0 ? progress.WaitEnd() : -2;
    AVPLAY_CloseConvert(handle);
    return state;
}

// The rate the Xvid stream's own header states: the stream copied out of the AVI file, read alone.
std::string StreamOwnRate(const std::string& avi, const std::string& scratch)
{
    const std::string m4v = scratch + "stream.m4v";
    if (RunTool({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", avi, "-map", "0:v", "-c", "copy", "-f", "m4v",
                 "-y", m4v},
                scratch)
            .status != 0)
        return "";
    return VideoField(m4v, "r_frame_rate", scratch, {"-f", "m4v"});
}

class ConvertClockTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CAVFileManager::GetInstance()->ScanFolder(FAKE_PLUGIN_DIR); }
    static void TearDownTestSuite() { CAVFileManager::ReleaseInstance(); }

    std::string Write(const FakeRecording& r, const std::string& name)
    {
        const std::string path = folder.Path() + name + ".fake";
        EXPECT_TRUE(WriteFakeRecording(path, r));
        return path;
    }

    TempFolder folder;
};

// The file's rate is the one the pictures bear out, its clock theirs: copied,
// each picture once in its slot and the slots without one empty; re-encoded,
// a picture a slot, the one before repeated where none came and one that
// another takes the slot of given way; the Xvid stream states the rate the
// file does; the pictures end with the sound. (A copy kept the picture count
// at the named 25: 60 pictures every 33 ms made 2.4 s beside 2 s of sound,
// 30 every 80 ms 1.2 s beside 2.4; re-encoded likewise, the Xvid stream at 25.)
TEST_F(ConvertClockTest, PicturesKeepTheirClockAtTheRateTheyBearOut)
{
    struct Case {
        const char* name;
        std::vector<int64_t> times;
        int keyEvery;
        const char* rate;
        int slots;
    };
    std::vector<int64_t> thirty, twelveAndAHalf, jitter, fastThenSlow;
    for (int i = 0; i < 60; ++i)
        thirty.push_back(kFirstUs + int64_t(i) * 100000 / 3);
    for (int i = 0; i < 30; ++i)
        twelveAndAHalf.push_back(kFirstUs + int64_t(i) * 80000);
    std::mt19937 random(65);
    std::uniform_int_distribution<int64_t> jitterUs(-12000, 12000);
    for (int i = 0; i < 50; ++i)
        jitter.push_back(kFirstUs + int64_t(i) * 40000 + jitterUs(random));
    for (int i = 0; i < 40; ++i)
        fastThenSlow.push_back(kFirstUs + (i < 25 ? int64_t(i) * 40000 : 1000000 + int64_t(i - 25) * 200000 / 3));
    std::vector<int> twoMissing;
    for (int slot = 0; slot < 50; ++slot)
        if (slot < 10 || (slot % 10 != 1 && slot % 10 != 2))
            twoMissing.push_back(slot);
    const Case cases[] = {
        {"every 33 1/3 ms", thirty, 10, "30/1", 60},
        {"every 80 ms", twelveAndAHalf, 10, "25/2", 30},
        {"25 a second, two missing in every ten after the first", OnSlots(twoMissing), 8, "25/1", 50},
        // The last picture, at 1.933 s, takes the slot at 1.92 s and the one behind it.
        {"25 a second, then 15", fastThenSlow, 10, "25/1", 50},
        {"25 a second, 12 ms of jitter", jitter, 10, "25/1", 50},
    };
    for (const Case& c : cases) {
        const std::string file = Write(Recording(c.times, c.keyEvery, true), "clock");
        int frames = 0, seconds = 0;
        ASSERT_EQ(sscanf(c.rate, "%d/%d", &frames, &seconds), 2);
        const double rate = double(frames) / seconds;
        for (const int reencode : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + (reencode ? ", re-encoded" : ", copied"));
            const std::string avi = folder.Path() + "clock.avi";
            ASSERT_EQ(Convert({file}, reencode, 0, 0, INT_MAX / 2, avi), CONVERT_STATE_END);
            const PacketEnds ends = ReadPacketEnds(avi);
            EXPECT_EQ(ends.videoRate, c.rate);
            if (reencode) {
                EXPECT_EQ(StreamOwnRate(avi, folder.Path()), c.rate);
            }
            const VideoChunks chunks = ReadVideoChunks(avi);
            EXPECT_EQ(chunks.slots, c.slots);
            EXPECT_EQ(chunks.pictures, reencode ? c.slots : int(c.times.size()));
            const double video = VideoEnd(ends);
            EXPECT_NEAR(video, c.slots / rate, 1e-3);
            EXPECT_NEAR(ends.audio, video, 1.0 / rate + 1e-6);
        }
    }
}


// The recorder paused (pictures and sound) for 5 s, or for a minute, behind
// the picture at 1 s: re-encoded and copied, the pictures and the sound keep
// their clock together. A pause the pictures' slots fill is filled in the
// sound with silence; a longer one is a break in both. (Re-encoded, the
// pictures filled 5 s that the sound went on through: 7 s of pictures beside
// 2 s of sound.)
TEST_F(ConvertClockTest, RecorderPauseKeepsPicturesAndSoundTogether)
{
    struct Case {
        const char* name;
        int pausedSlots;
        double seconds;         // of the file
    };
    for (const Case c : {Case{"five seconds", 125, 7.0}, Case{"a minute", 1500, 2.0}}) {
        std::vector<int> slots = FirstSlots(50);
        for (int& slot : slots)
            slot += slot > 25 ? c.pausedSlots : 0;
        const int64_t pauseFrom = kFirstUs + 26 * 40000;
        const std::string file = Write(Recording(OnSlots(slots), 10, true, pauseFrom, c.pausedSlots * 40000LL), "pause");
        for (const int reencode : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + (reencode ? ", re-encoded" : ", copied"));
            const std::string avi = folder.Path() + "pause.avi";
            ASSERT_EQ(Convert({file}, reencode, 0, 0, INT_MAX / 2, avi), CONVERT_STATE_END);
            const PacketEnds ends = ReadPacketEnds(avi);
            EXPECT_NEAR(ends.video, c.seconds, 0.041);
            EXPECT_NEAR(ends.audio, ends.video, 0.04 + 1e-6);
        }
    }
}

// The picture of the source that a cell of a decoded mosaic shows: the one of
// near (three either way) that it is closest to.
int ShownPicture(const uint8_t* cell, int stride, const SourceRange& source, int near)
{
    int best = -1;
    double bestPsnr = 0;
    for (int n = std::max(0, near - 3); n <= near + 3 && n < int(source.yuv.size()); ++n) {
        const double psnr = PlanePsnr(cell, stride, source.yuv[size_t(n)].data(), 64, 64, 48);
        if (psnr > bestPsnr) {
            bestPsnr = psnr;
            best = n;
        }
    }
    return best;
}

// Three channels of one group that end apart (at 1, 1.6 and 2.4 s), as a
// re-encoded mosaic: at each hand-over of the pace every channel still
// running shows the picture of that moment, one a slot. (Each other channel
// showed its last picture once more there and never the one of the moment.)
TEST_F(ConvertClockTest, ChannelsThatEndApartShowEveryPictureAcrossTheHandOvers)
{
    const int lengths[] = {25, 40, 60};
    std::vector<std::string> files;
    std::vector<SourceRange> sources;
    for (int c = 0; c < 3; ++c) {
        files.push_back(Write(Recording(OnSlots(FirstSlots(lengths[c])), 10, false), "apart" + std::to_string(c)));
        sources.push_back(ReadSourceRange(kFakePlugin, files.back(), c, 0, -1, lengths[c]));
        ASSERT_EQ(int(sources.back().yuv.size()), lengths[c]);
    }
    const std::string avi = folder.Path() + "apart.avi";
    ASSERT_EQ(Convert(files, 1, 0, 0, INT_MAX / 2, avi), CONVERT_STATE_END);
    const std::string yuvPath = folder.Path() + "apart.yuv";
    ASSERT_EQ(RunTool({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", avi, "-map", "0:v", "-f", "rawvideo",
                       "-pix_fmt", "yuv420p", "-y", yuvPath},
                      folder.Path())
                  .status,
              0);
    const std::vector<uint8_t> yuv = ReadFileBytes(yuvPath);
    const size_t pictureBytes = 128 * 96 * 3 / 2;
    ASSERT_EQ(yuv.size(), pictureBytes * 60);
    for (int c = 0; c < 3; ++c) {
        std::vector<int> wrong;
        for (int slot = 0; slot < lengths[c]; ++slot) {
            const uint8_t* cell = yuv.data() + pictureBytes * size_t(slot) + (c / 2) * 48 * 128 + (c % 2) * 64;
            if (ShownPicture(cell, 128, sources[size_t(c)], slot) != slot)
                wrong.push_back(slot);
        }
        EXPECT_TRUE(wrong.empty()) << "channel " << c + 1 << ": " << wrong.size() << " slots, the first "
                                   << (wrong.empty() ? -1 : wrong[0]);
    }
}

// A picture exactly on a range's end (and its half second) ends it unwritten,
// re-encoded and copied: the range from 0 to 1.5 s holds the pictures up to
// 2 s, that at 2 s not; from 0.5 s, from the key frame at 0.4 s.
TEST_F(ConvertClockTest, PictureExactlyOnTheRangesEndIsNotWritten)
{
    const std::string file = Write(Recording(OnSlots(FirstSlots(75)), 10, true), "range");
    struct Case {
        int startMs, endMs, pictures;
    };
    for (const Case c : {Case{0, 1500, 50}, Case{500, 1500, 40}}) {
        for (const int reencode : {0, 1}) {
            SCOPED_TRACE(std::to_string(c.startMs) + " to " + std::to_string(c.endMs) +
                         (reencode ? ", re-encoded" : ", copied"));
            const std::string avi = folder.Path() + "range.avi";
            ASSERT_EQ(Convert({file}, reencode, 0, c.startMs, c.endMs, avi), CONVERT_STATE_END);
            const PacketEnds ends = ReadPacketEnds(avi);
            EXPECT_EQ(ReadVideoChunks(avi).slots, c.pictures);
            EXPECT_NEAR(ends.video, c.pictures * 0.04, 1e-3);
            EXPECT_NEAR(ends.audio, ends.video, 0.04 + 1e-6);
        }
    }
}

// Two channels of one recording whose recorder wrote sound from before the
// first picture: a block in front of it that it could not time (0), and
// behind it one timed 40 ms before it. The sound of the channel that paces
// and of the other start alike, with the first picture. (The pacing
// channel's began 80 ms early, so that choosing another channel's sound
// moved it by that much.)
TEST_F(ConvertClockTest, SoundFromBeforeTheFirstPictureIsLeftOutOfEveryChannelAlike)
{
    FakeRecording early = Recording(OnSlots(FirstSlots(50)), 10, true);
    const std::vector<uint8_t> block = early.frames[1].bytes;
    ASSERT_EQ(early.frames[1].type, uint32_t(FRAME_AUDIO));
    early.frames.insert(early.frames.begin() + 1, {FRAME_AUDIO, kFirstUs - 40000, block});
    early.frames.insert(early.frames.begin(), {FRAME_AUDIO, 0, block});
    const std::string file = Write(early, "early");
    for (const int reencode : {0, 1}) {
        SCOPED_TRACE(reencode ? "re-encoded" : "copied");
        std::vector<std::vector<int16_t>> sounds;
        for (const int audio : {0, 1}) {
            const std::string avi = folder.Path() + "early" + std::to_string(audio) + ".avi";
            ASSERT_EQ(Convert({file, file}, reencode, audio, 0, INT_MAX / 2, avi), CONVERT_STATE_END);
            const std::string pcm = folder.Path() + "early.raw";
            ASSERT_EQ(RunTool({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", avi, "-map", "0:a", "-f", "s16le",
                               "-y", pcm},
                              folder.Path())
                          .status,
                      0);
            sounds.push_back(ToSamples(ReadFileBytes(pcm)));
        }
        // Two seconds of sound from the first picture on.
        EXPECT_EQ(sounds[0].size(), 16000u);
        EXPECT_TRUE(sounds[0] == sounds[1]) << sounds[0].size() << " and " << sounds[1].size() << " samples";
    }
}

}  // namespace
