// Conversions of recordings made for the case: a picture size that changes
// in the middle, frames larger than a megabyte, and a sound channel whose
// codec differs from the reference channel's.
#include <gtest/gtest.h>
#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include "AVFileManager.h"
#include "AVPlayConvert.h"
#include "AudioDecoder.h"
#include "ConvertCheck.h"
#include "ConvertReader.h"
#include "ConvertTask.h"
#include "FakeGroup.h"
#include "FakeRecording.h"
#include "FixtureTestSupport.h"
#include "SessionReaper.h"
#include "TestMedia.h"

namespace {

const char* const kFakePlugin = "fendra_b_second.so";
constexpr int64_t kStepUs = 40000;

struct EndWait {
    std::mutex lock;
    std::condition_variable changed;
    int state = -1;
    int low = INT_MAX, high = INT_MIN, last = 0;     // positions reported
    static void CallBack(int state, int position, void* user)
    {
        EndWait* w = static_cast<EndWait*>(user);
        std::lock_guard<std::mutex> guard(w->lock);
        w->low = std::min(w->low, position);
        w->high = std::max(w->high, position);
        w->last = position;
        if (state != CONVERT_STATE_PROGRESS)
            w->state = state;
        w->changed.notify_all();
    }
    int Wait()
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait_for(guard, std::chrono::minutes(5), [&] { return state >= 0; });
        return state;
    }
};

void AddVideo(FakeRecording& r, const EncodedVideo& video, int64_t firstTime)
{
    for (size_t i = 0; i < video.frames.size(); ++i)
        r.frames.push_back({video.keyFrames[i] ? uint32_t(FRAME_VIDEO_KEY) : uint32_t(FRAME_VIDEO),
                            firstTime + int64_t(i) * kStepUs, video.frames[i]});
}

class ConvertEdgeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CAVFileManager::GetInstance()->ScanFolder(FAKE_PLUGIN_DIR); }
    static void TearDownTestSuite() { CAVFileManager::ReleaseInstance(); }

    // Converts the recordings whole; the job's task is handed to inspect before it closes.
    static int Convert(const std::vector<std::string>& files, int reencode, int audio, const std::string& out,
                       int* refused = nullptr, int endMs = 1 << 20, EndWait* seen = nullptr, int startMs = 0)
    {
        AVPLAY_CONVERT_HANDLE handle = nullptr;
        const int opened = OpenConvertOf(kFakePlugin, files, reencode, audio, &handle);
        if (opened != 0)
            return -10 - opened;
        EndWait own;
        EndWait& wait = seen ? *seen : own;
        AVPLAY_SetConvertCallBack(handle, &wait, &EndWait::CallBack);
        if (AVPLAY_StartConvert(handle, startMs, endMs, out.c_str(), 0) != 0) {
            AVPLAY_CloseConvert(handle);
            return -20;
        }
        const int state = wait.Wait();
        if (refused)
            *refused = handle->GetSource()->GetRefusedFrames();
        AVPLAY_CloseConvert(handle);
        return state;
    }

    TempFolder folder;
};

TEST_F(ConvertEdgeTest, PictureThatGrowsMidStreamIsClippedToItsCell)
{
    FakeRecording steady, growing;
    const EncodedVideo small = EncodeH264(64, 48, 40, 10);
    AddVideo(steady, small, 1000000);
    AddVideo(growing, EncodeH264(64, 48, 20, 10), 1000000);
    const EncodedVideo large = EncodeH264(128, 96, 20, 10);
    AddVideo(growing, large, 1000000 + 20 * kStepUs);
    steady.durationMs = growing.durationMs = 1600;
    const std::string a = folder.Path() + "steady.fake", b = folder.Path() + "growing.fake";
    ASSERT_TRUE(WriteFakeRecording(a, steady));
    ASSERT_TRUE(WriteFakeRecording(b, growing));
    const std::string avi = folder.Path() + "grow.avi";
    ASSERT_EQ(Convert({a, b}, 1, 0, avi), CONVERT_STATE_END);

    const std::string yuvPath = folder.Path() + "grow.yuv";
    ASSERT_EQ(RunTool({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", avi, "-map", "0:v", "-f", "rawvideo",
                       "-pix_fmt", "yuv420p", "-y", yuvPath}, folder.Path()).status, 0);
    const std::vector<uint8_t> yuv = ReadFileBytes(yuvPath);
    const size_t frameBytes = 128 * 48 * 3 / 2;
    ASSERT_GE(yuv.size(), frameBytes * 38);
    // Decoded pictures of each channel to hold the cells against.
    const SourceRange left = ReadSourceRange(kFakePlugin, a, 0, 0, -1, 40);
    const SourceRange right = ReadSourceRange(kFakePlugin, b, 1, 0, -1, 40);
    ASSERT_EQ(right.width, 128);
    for (int f : {5, 15, 25, 35}) {
        SCOPED_TRACE("frame " + std::to_string(f));
        const uint8_t* frame = yuv.data() + frameBytes * size_t(f);
        EXPECT_GE(PlanePsnr(frame, 128, left.yuv[size_t(f)].data(), 64, 64, 48), 30.0);
        // After the change the right cell shows the top-left 64 x 48 of the larger picture.
        const int stride = f < 20 ? 64 : 128;
        EXPECT_GE(PlanePsnr(frame + 64, 128, right.yuv[size_t(f)].data(), stride, 64, 48), 30.0);
    }
}

TEST_F(ConvertEdgeTest, FramesOverAMegabyteAreCopiedAndOversizedOnesRefused)
{
    FakeRecording r;
    const EncodedVideo video = EncodeH264(64, 48, 10, 10);
    AddVideo(r, video, 1000000);
    // Not pictures a decoder would take, but raw copying only carries bytes.
    std::vector<uint8_t> twoMegabytes(2 * 1024 * 1024, 0x5A);
    std::vector<uint8_t> fiveMegabytes(5 * 1024 * 1024, 0x6B);
    r.frames.push_back({FRAME_VIDEO, 1000000 + 10 * kStepUs, twoMegabytes});
    r.frames.push_back({FRAME_VIDEO, 1000000 + 11 * kStepUs, fiveMegabytes});
    r.frames.push_back({FRAME_VIDEO, 1000000 + 12 * kStepUs, twoMegabytes});
    r.frames.push_back({FRAME_VIDEO, 1000000 + 13 * kStepUs, video.frames[1]});
    r.durationMs = 560;
    const std::string file = folder.Path() + "big.fake";
    ASSERT_TRUE(WriteFakeRecording(file, r));
    // Two channels of it: a step appends both, over four megabytes together.
    const std::string avi = folder.Path() + "big.avi";
    int refused = -1;
    ASSERT_EQ(Convert({file, file}, 0, 0, avi, &refused), CONVERT_STATE_END);
    EXPECT_EQ(refused, 2);

    const std::vector<uint8_t> b = ReadFileBytes(avi);
    ASSERT_GT(b.size(), 2048u + 8u * 1024 * 1024);
    auto u32 = [&](size_t at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
    };
    const size_t indexAt = 2044 + u32(2040);
    ASSERT_EQ(memcmp(b.data() + indexAt, "idx1", 4), 0);
    std::vector<uint32_t> lengths;
    for (size_t at = indexAt + 8; at + 16 <= b.size(); at += 16)
        if (memcmp(b.data() + at, "00db", 4) == 0)
            lengths.push_back(u32(at + 12));
    // Ten clip frames, then two 2 MB frames per step; the 5 MB frames are
    // left out, their slot kept by an empty chunk.
    const uint32_t pair = uint32_t(2 * twoMegabytes.size());
    EXPECT_EQ(std::count(lengths.begin(), lengths.end(), pair), 2);
    EXPECT_EQ(std::count(lengths.begin(), lengths.end(), 0u), 1);
    EXPECT_EQ(lengths.size(), 10u + 2u + 1u + 1u);
}

// Recordings that give themselves no length (0): one that holds one picture
// is whole whatever range is asked; one whose pictures run on for seconds
// stops short of a range that reaches further, which is said.
TEST_F(ConvertEdgeTest, ARecordingWithoutALengthEndsEarlyOnlyPastItsFirstSecond)
{
    const EncodedVideo video = EncodeH264(64, 48, 100, 10);
    struct Case {
        const char* name;
        int pictures, durationMs, endMs, state;
    };
    const Case cases[] = {
        {"one picture, to the end", 1, 0, 1 << 20, CONVERT_STATE_END},
        {"one picture, ten seconds", 1, 0, 10000, CONVERT_STATE_END},
        {"four seconds, ten asked", 100, 0, 10000, CONVERT_STATE_ENDED_EARLY},
        {"four seconds, three asked", 100, 0, 3000, CONVERT_STATE_END},
        {"one picture of a second's length", 1, 1000, 10000, CONVERT_STATE_END},
        {"one picture of ten seconds' length", 1, 10000, 1 << 20, CONVERT_STATE_ENDED_EARLY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRecording r;
        AddVideo(r, video, 1000000);
        r.frames.resize(size_t(c.pictures));
        r.durationMs = c.durationMs;
        const std::string file = folder.Path() + "short.fake";
        ASSERT_TRUE(WriteFakeRecording(file, r));
        for (const int reencode : {0, 1})
            EXPECT_EQ(Convert({file}, reencode, 0, folder.Path() + "short.avi", nullptr, c.endMs), c.state)
                << "reencode " << reencode;
    }
}

// Nine channels whose frames are each just under the per-frame bound: a step
// that cannot hold them all writes what fits and refuses the rest.
TEST_F(ConvertEdgeTest, NineLargeFramesInOneStepStayWithinTheStepBound)
{
    FakeRecording r;
    const EncodedVideo video = EncodeH264(64, 48, 10, 10);
    AddVideo(r, video, 1000000);
    std::vector<uint8_t> large(CConvertReader::kMaxRawFrameBytes - 100 * 1024, 0x3C);
    r.frames.push_back({FRAME_VIDEO, 1000000 + 10 * kStepUs, large});
    r.durationMs = 440;
    const std::string file = folder.Path() + "nine.fake";
    ASSERT_TRUE(WriteFakeRecording(file, r));
    const std::string avi = folder.Path() + "nine.avi";
    int refused = -1;
    ASSERT_EQ(Convert(std::vector<std::string>(9, file), 0, 0, avi, &refused), CONVERT_STATE_END);
    const size_t fit = (32u * 1024 * 1024) / large.size();
    ASSERT_LT(fit, 9u);
    EXPECT_EQ(refused, int(9 - fit));
    const std::vector<uint8_t> b = ReadFileBytes(avi);
    EXPECT_GT(b.size(), fit * large.size());
    EXPECT_LT(b.size(), (fit + 1) * large.size());
}

// A recording of the pictures from firstTime with a DVI4 tone behind each
// picture (frames of 240 samples, 128 bytes, two to a block: not a multiple
// of 88); the tone as the player decodes it comes back.
FakeRecording VoicedRecording(const EncodedVideo& video, int64_t firstTime, std::vector<int16_t>& expected)
{
    FakeRecording voiced;
    AddVideo(voiced, video, firstTime);
    voiced.audioCodec = 1;          // DVI4
    voiced.codecParam = 0;
    const std::vector<int16_t> tone = MakeTone(240 * 2 * video.frames.size(), 600.0, 8000.0);
    const auto frames = EncodeDvi4Frames(tone, 240);
    CAudioDecoder88 decoder;
    std::vector<FakeFrame> withSound;
    for (size_t i = 0; i < voiced.frames.size() && 2 * i + 1 < frames.size(); ++i) {
        withSound.push_back(voiced.frames[i]);
        std::vector<uint8_t> block = frames[2 * i];
        block.insert(block.end(), frames[2 * i + 1].begin(), frames[2 * i + 1].end());
        withSound.push_back({FRAME_AUDIO, voiced.frames[i].time, block});
        for (int k = 0; k < 2; ++k) {
            int16_t pcm[1024];
            int samples = 0;
            const auto& f = frames[2 * i + size_t(k)];
            decoder.Decode(f.data(), int(f.size()), pcm, 1024, &samples);
            expected.insert(expected.end(), pcm, pcm + samples);
        }
    }
    voiced.frames = withSound;
    voiced.durationMs = int(video.frames.size() * kStepUs / 1000);
    return voiced;
}

TEST_F(ConvertEdgeTest, SoundIsCutByFrameHeadsAndDecodedWithItsOwnChannelsCodec)
{
    const EncodedVideo video = EncodeH264(64, 48, 25, 10);
    FakeRecording reference;
    AddVideo(reference, video, 1000000);
    reference.audioCodec = 2;       // G.726: wrong for the voiced channel's bytes
    reference.codecParam = 1;
    std::vector<int16_t> expected;
    const FakeRecording voiced = VoicedRecording(video, 1000000, expected);
    reference.durationMs = 1000;
    const std::string a = folder.Path() + "reference.fake", b = folder.Path() + "voiced.fake";
    ASSERT_TRUE(WriteFakeRecording(a, reference));
    ASSERT_TRUE(WriteFakeRecording(b, voiced));
    const std::string avi = folder.Path() + "voice.avi";
    ASSERT_EQ(Convert({a, b}, 1, 1, avi), CONVERT_STATE_END);

    const std::string pcmPath = folder.Path() + "voice.raw";
    ASSERT_EQ(RunTool({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", avi, "-map", "0:a", "-f", "s16le", "-y",
                       pcmPath}, folder.Path()).status, 0);
    const std::vector<int16_t> sound = ToSamples(ReadFileBytes(pcmPath));
    ASSERT_EQ(expected.size(), 240u * 50u);
    EXPECT_TRUE(sound == expected) << sound.size() << " samples";
}

// The sound of a channel that started a second after the one whose pictures
// open the file begins with a second of silence: it plays with its pictures.
TEST_F(ConvertEdgeTest, SoundOfALaterChannelBeginsWithItsPictures)
{
    FakeRecording reference;
    AddVideo(reference, EncodeH264(64, 48, 50, 10), 1000000);
    reference.durationMs = 2000;
    std::vector<int16_t> expected;
    const FakeRecording voiced = VoicedRecording(EncodeH264(64, 48, 25, 10), 2000000, expected);
    const std::string a = folder.Path() + "first.fake", b = folder.Path() + "later.fake";
    ASSERT_TRUE(WriteFakeRecording(a, reference));
    ASSERT_TRUE(WriteFakeRecording(b, voiced));
    const std::string avi = folder.Path() + "later.avi";
    ASSERT_EQ(Convert({a, b}, 1, 1, avi), CONVERT_STATE_END);

    const std::string pcmPath = folder.Path() + "later.raw";
    ASSERT_EQ(RunTool({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", avi, "-map", "0:a", "-f", "s16le", "-y",
                       pcmPath}, folder.Path()).status, 0);
    std::vector<int16_t> sound = ToSamples(ReadFileBytes(pcmPath));
    ASSERT_GE(sound.size(), 8000u);
    EXPECT_TRUE(std::all_of(sound.begin(), sound.begin() + 8000, [](int16_t s) { return s == 0; }));
    sound.erase(sound.begin(), sound.begin() + 8000);
    EXPECT_TRUE(sound == expected) << sound.size() << " samples after the silence";
}

// The recorder's clock jumps an hour forward in the middle of a 4-second
// recording, or one frame's time is damaged: the mosaic keeps its pictures
// instead of an hour of copies, and the reported position stays within the
// recording and reaches its end, with or without re-encoding.
TEST_F(ConvertEdgeTest, ClockJumpIsABreakNotAnHourOfCopies)
{
    struct Case {
        const char* what;
        size_t from, to;        // frames whose time moves (a progress report falls on frame 60)
        int64_t by;
    };
    const Case cases[] = {
        {"an hour forward from the middle on", 50, 100, 3600LL * 1000000},
        {"one frame a day ahead", 60, 61, 86400LL * 1000000},
        {"one frame at an absurd time", 60, 61, INT64_MAX / 2},
    };
    const EncodedVideo video = EncodeH264(64, 48, 100, 10);
    for (const Case& c : cases) {
        FakeRecording r;
        AddVideo(r, video, 1000000);
        for (size_t i = c.from; i < c.to; ++i)
            r.frames[i].time += c.by;
        r.durationMs = 4000;
        const std::string file = folder.Path() + "jump.fake";
        ASSERT_TRUE(WriteFakeRecording(file, r));
        for (int reencode : {1, 0}) {
            SCOPED_TRACE(std::string(c.what) + (reencode ? ", re-encoded" : ", copied"));
            const std::string avi = folder.Path() + "jump.avi";
            EndWait seen;
            ASSERT_EQ(Convert({file}, reencode, 0, avi, nullptr, r.durationMs, &seen), CONVERT_STATE_END);
            EXPECT_GE(seen.low, 0);
            EXPECT_LE(seen.high, r.durationMs);
            EXPECT_GE(seen.last, 3000);
            if (reencode) {
                auto p = ProbeAvi(avi, folder.Path());
                EXPECT_NEAR(atoi(p["v.nb_frames"].c_str()), 100, 2);
            }
        }
    }
}

// The job closed or stopped from inside its own progress callback: the
// thread ends after the callback, the file is complete, no call follows.
TEST_F(ConvertEdgeTest, ClosingOrStoppingFromItsOwnCallbackEndsTheJob)
{
    FakeRecording r;
    AddVideo(r, EncodeH264(64, 48, 100, 10), 1000000);
    r.durationMs = 4000;
    const std::string file = folder.Path() + "own.fake";
    ASSERT_TRUE(WriteFakeRecording(file, r));
    struct Job {
        AVPLAY_CONVERT_HANDLE handle = nullptr;
        bool close = false;
        std::mutex lock;
        std::condition_variable changed;
        int calls = 0;
        int ended = -1;
        bool done = false;
        static void CallBack(int state, int, void* user)
        {
            Job* job = static_cast<Job*>(user);
            int calls;
            {
                std::lock_guard<std::mutex> guard(job->lock);
                calls = ++job->calls;
                if (state != CONVERT_STATE_PROGRESS)
                    job->ended = state;
            }
            if (calls == 2) {
                EXPECT_EQ(job->close ? AVPLAY_CloseConvert(job->handle) : AVPLAY_StopConvert(job->handle), 0);
            }
            std::lock_guard<std::mutex> guard(job->lock);
            job->done = calls == 2 || job->ended >= 0;
            job->changed.notify_all();
        }
        void WaitDone()
        {
            std::unique_lock<std::mutex> guard(lock);
            changed.wait_for(guard, std::chrono::minutes(2), [&] { return done; });
            done = false;
        }
    };
    char paths[1][MAX_PATH_LEN] = {};
    snprintf(paths[0], MAX_PATH_LEN, "%s", file.c_str());
    const int channels[1] = {0};
    for (bool close : {true, false}) {
        SCOPED_TRACE(close ? "closed" : "stopped");
        Job job;
        job.close = close;
        ASSERT_EQ(AVPLAY_OpenConvert(kFakePlugin, paths, channels, 1, 1, 0, nullptr, 0, nullptr, nullptr,
                                     &job.handle), 0);
        AVPLAY_SetConvertCallBack(job.handle, &job, &Job::CallBack);
        const std::string avi = folder.Path() + (close ? "closed.avi" : "stopped.avi");
        ASSERT_EQ(AVPLAY_StartConvert(job.handle, 0, r.durationMs, avi.c_str(), 0), 0);
        job.WaitDone();
        if (close) {
            DrainSessionReaper();       // the job is destroyed once its thread has returned
        } else {
            // Started again from here: a new whole file, then closed as usual.
            const std::string again = folder.Path() + "again.avi";
            ASSERT_EQ(AVPLAY_StartConvert(job.handle, 0, r.durationMs, again.c_str(), 0), 0);
            job.WaitDone();
            EXPECT_EQ(job.ended, CONVERT_STATE_END);
            EXPECT_EQ(AVPLAY_CloseConvert(job.handle), 0);
            auto whole = ProbeAvi(again, folder.Path());
            EXPECT_NEAR(atoi(whole["v.nb_read_frames"].c_str()), 100, 2);
        }
        if (close) {
            std::lock_guard<std::mutex> guard(job.lock);
            EXPECT_EQ(job.calls, 2) << "no call after the close";
        }
        auto p = ProbeAvi(avi, folder.Path());
        EXPECT_EQ(p["v.codec_name"], "mpeg4");
        EXPECT_GE(atoi(p["v.nb_read_frames"].c_str()), 20);
        EXPECT_EQ(p["v.nb_read_frames"], p["v.nb_frames"]) << "the file was completed";
    }
}

// Four channels of 20 s that started 0, 1, 2 and 3 s apart: the recording
// lasts 23 s, and so does the mosaic; every cell shows its channel to its
// last picture. The reference (the first channel) runs out first.
TEST_F(ConvertEdgeTest, ChannelsThatStartApartConvertToTheLastEnd)
{
    const EncodedVideo video = EncodeH264(64, 48, 500, 10);
    std::vector<std::string> files;
    for (int c = 0; c < 4; ++c) {
        FakeRecording r;
        AddVideo(r, video, 1000000 + int64_t(c) * 1000000);
        r.durationMs = 20000;
        files.push_back(folder.Path() + "apart" + std::to_string(c) + ".fake");
        ASSERT_TRUE(WriteFakeRecording(files.back(), r));
    }
    const std::string avi = folder.Path() + "apart.avi";
    EndWait seen;
    ASSERT_EQ(Convert(files, 1, 0, avi, nullptr, 1 << 20, &seen), CONVERT_STATE_END);
    EXPECT_GE(seen.last, 22900);
    EXPECT_LE(seen.high, 23000);
    const PacketEnds ends = ReadPacketEnds(avi);
    EXPECT_NEAR(ends.video, 23.0, 0.05);

    const std::string yuvPath = folder.Path() + "apart.yuv";
    ASSERT_EQ(RunTool({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-sseof", "-1", "-i", avi, "-map", "0:v", "-f",
                       "rawvideo", "-pix_fmt", "yuv420p", "-y", yuvPath}, folder.Path()).status, 0);
    const size_t frameBytes = 128 * 96 * 3 / 2;
    const std::vector<uint8_t> yuv = ReadFileBytes(yuvPath);
    ASSERT_GE(yuv.size(), frameBytes);
    const uint8_t* last = yuv.data() + yuv.size() - frameBytes;
    const SourceRange source = ReadSourceRange(kFakePlugin, files[0], 0, 0, -1, 500);
    ASSERT_EQ(source.yuv.size(), 500u);
    for (int cell = 0; cell < 4; ++cell) {
        SCOPED_TRACE("cell " + std::to_string(cell));
        const int x = (cell % 2) * 64, y = (cell / 2) * 48;
        EXPECT_GE(PlanePsnr(last + y * 128 + x, 128, source.yuv.back().data(), 64, 64, 48), 30.0);
    }

    // A range that ends after the first channel's end, and before the last's:
    // every channel ends it half a second after its end.
    const std::string middle = folder.Path() + "middle.avi";
    ASSERT_EQ(Convert(files, 1, 0, middle, nullptr, 21000), CONVERT_STATE_END);
    EXPECT_NEAR(ReadPacketEnds(middle).video, 21.5, 0.05);

    // A range after the first two channels' ends starts at the key frame (one
    // every 0.4 s) at or before its start of a channel that runs then.
    const std::string tail = folder.Path() + "tail.avi";
    ASSERT_EQ(Convert(files, 1, 0, tail, nullptr, 1 << 20, nullptr, 21500), CONVERT_STATE_END);
    const PacketEnds tailEnds = ReadPacketEnds(tail);
    EXPECT_GE(tailEnds.video, 1.5);
    EXPECT_LE(tailEnds.video, 1.5 + 0.45);
}

TEST_F(ConvertEdgeTest, ChannelsOfDifferentSizesAreRefusedOnlyForTheMosaic)
{
    FakeRecording narrow, wide;
    AddVideo(narrow, EncodeH264(64, 48, 10, 10), 1000000);
    AddVideo(wide, EncodeH264(64, 96, 10, 10), 1000000);
    narrow.durationMs = wide.durationMs = 400;
    const std::string a = folder.Path() + "narrow.fake", b = folder.Path() + "wide.fake";
    ASSERT_TRUE(WriteFakeRecording(a, narrow));
    ASSERT_TRUE(WriteFakeRecording(b, wide));
    char paths[2][MAX_PATH_LEN] = {};
    snprintf(paths[0], MAX_PATH_LEN, "%s", a.c_str());
    snprintf(paths[1], MAX_PATH_LEN, "%s", b.c_str());
    const int channels[2] = {0, 1};
    for (int reencode : {1, 0}) {
        SCOPED_TRACE(reencode);
        int widths[2] = {}, heights[2] = {};
        AVPLAY_CONVERT_HANDLE handle = nullptr;
        const int result =
            AVPLAY_OpenConvert(kFakePlugin, paths, channels, 2, reencode, 0, nullptr, 0, widths, heights, &handle);
        EXPECT_EQ(result, reencode ? 1 : 0);
        EXPECT_EQ(handle != nullptr, reencode == 0);
        if (handle) {
            EXPECT_EQ(heights[1], 96);
            AVPLAY_CloseConvert(handle);
        }
    }
}

}  // namespace

// A range that starts at a key frame timed as recorders time them (two
// pictures left out behind it, a pause of a minute behind it, the clock's
// jitter, 12.5 pictures a second), and a later channel of a mosaic brought
// to a time in its run: the key frame keeps its own time, as in play (the
// key picture behind two left-out ones started the range 80 ms late, the one
// in front of the pause a minute late). One whose time was moved back two
// intervals, damage that only the picture in front of it tells from a gap,
// is placed between its neighbours.
TEST_F(ConvertEdgeTest, TheKeyFrameARangeStartsAtKeepsItsOwnTime)
{
    constexpr int kPictures = 60;
    constexpr int64_t kFirst = 1000000;
    const RecorderTimes recorders[] = {
        {"two left out behind each key picture", kStepUs, true, 0, -1, 0},
        {"a pause of a minute behind the key picture at 0.8 s", kStepUs, false, 0, 2, 60000000},
        {"12.5 a second, all of it", 2 * kStepUs, true, 15000, 2, 60000000},
        {"the key frame at 1.2 s moved back two intervals", kStepUs, false, 0, -1, 0},
    };
    const EncodedVideo video = EncodeH264(64, 48, kPictures, kFakeGop);
    for (const RecorderTimes& r : recorders) {
        FakeRecording recording;
        AddVideo(recording, video, kFirst);
        r.Apply(recording, kFirst);
        const bool moved = std::string(r.what).find("moved") != std::string::npos;
        if (moved)
            recording.frames[3 * kFakeGop].time -= 2 * kStepUs;
        const std::string file = folder.Path() + "recorder.fake";
        ASSERT_TRUE(WriteFakeRecording(file, recording));
        CConvertReader reader;
        ASSERT_EQ(reader.Open(kFakePlugin, file.c_str(), 0, 0, nullptr, 0), 0) << r.what;
        for (int key = moved ? 3 * kFakeGop : 0; key < kPictures; key += kFakeGop) {
            std::vector<int64_t> asked = {r.TimeOf(kFirst, key + 3)};
            if (key / kFakeGop == r.pauseAfterKey)
                asked.push_back(r.TimeOf(kFirst, key) + r.pauseUs / 2);
            for (const int64_t time : asked) {
                SCOPED_TRACE(std::string(r.what) + ", at " + std::to_string((time - kFirst) / 1000) + " ms");
                reader.SetStart(int((time - reader.GetFirstTime()) / 1000));
                EXPECT_EQ(reader.GetStartPictureTime(), r.TimeOf(kFirst, key)) << "a range from there";
                reader.SyncTo(time);
                EXPECT_EQ(reader.GetStartPictureTime(), r.TimeOf(kFirst, key)) << "a channel brought there";
            }
            if (moved)
                break;
        }
    }
}
