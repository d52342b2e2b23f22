#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <memory>
#include "AVFileManager.h"
#include "AVPlayConvert.h"
#include "ConvertCheck.h"
#include "ConvertTask.h"
#include "FileSizeLimit.h"
#include "FixtureCard.h"
#include "FixtureTestSupport.h"
#include "Manifest.h"

namespace {

const std::string kBin = TRAMVUE_BIN_DIR "/";
const char* const kPlugin = "fendra_cobalt.so";

struct Card {
    TempFolder folder;
    std::vector<ManifestFile> group;
    std::vector<ManifestFile> alarm;        // the alarm group: its channels started a second apart

    bool Make(int channels, int seconds)
    {
        const ProgramResult made = RunProgram({kBin + "fixturegen", "cobalt", "--out", folder.Path(), "--days", "1",
                                               "--channels", std::to_string(channels), "--seconds",
                                               std::to_string(seconds)});
        std::vector<ManifestFile> files;
        int keyInterval = 0;
        if (made.status != 0 || !Manifest::Read(folder.Path() + "manifest.txt", files, &keyInterval))
            return false;
        for (const ManifestFile& f : files) {
            if (f.group == 0)
                group.push_back(f);
            else if (f.group == 10)
                alarm.push_back(f);
        }
        auto byChannel = [](auto& a, auto& b) { return a.channel < b.channel; };
        std::sort(group.begin(), group.end(), byChannel);
        std::sort(alarm.begin(), alarm.end(), byChannel);
        return !group.empty();
    }
    std::string Path(int index) const { return folder.Path() + group[size_t(index)].relativePath; }
};

// The first and the last picture time of a recording, as its manifest lists them.
std::pair<int64_t, int64_t> PictureTimes(const ManifestFile& file)
{
    int64_t first = INT64_MAX, last = INT64_MIN;
    for (const std::string& line : file.frameLines) {
        long long time = 0;
        int type = -1;
        if (sscanf(line.c_str(), "%lld %d", &time, &type) == 2 && (type == FRAME_VIDEO_KEY || type == FRAME_VIDEO)) {
            first = std::min<int64_t>(first, time);
            last = std::max<int64_t>(last, time);
        }
    }
    return {first, last};
}

// A job that stays in its first progress report, its file open, until released.
struct HeldJob {
    Progress progress;
    std::mutex lock;
    std::condition_variable changed;
    bool inside = false;
    bool released = false;
    static void CallBack(int state, int position, void* user)
    {
        auto* self = static_cast<HeldJob*>(user);
        Progress::CallBack(state, position, &self->progress);
        std::unique_lock<std::mutex> guard(self->lock);
        self->inside = true;
        self->changed.notify_all();
        self->changed.wait(guard, [self] { return self->released; });
    }
    bool WaitInside()
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::minutes(2), [&] { return inside; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> guard(lock);
        released = true;
        changed.notify_all();
    }
};

class ConvertJobTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        CAVFileManager::GetInstance()->ScanFolder(TRAMVUE_BIN_DIR);
        card = new Card();
        ASSERT_TRUE(card->Make(4, 8));
        ASSERT_EQ(card->group.size(), 4u);
    }
    static void TearDownTestSuite()
    {
        delete card;
        card = nullptr;
        CAVFileManager::ReleaseInstance();
    }

    // Opens the given channels of a card (indexes into its group).
    static int Open(const Card& from, const std::vector<int>& which, int reencode, int audio,
                    AVPLAY_CONVERT_HANDLE* handle, std::vector<int>* widths = nullptr)
    {
        std::vector<std::array<char, MAX_PATH_LEN>> paths(which.size());
        std::vector<int> channels;
        for (size_t i = 0; i < which.size(); ++i) {
            snprintf(paths[i].data(), MAX_PATH_LEN, "%s", from.Path(which[i]).c_str());
            channels.push_back(from.group[size_t(which[i])].channel);
        }
        std::vector<int> w(which.size() + 1), h(which.size() + 1);
        const int result = AVPLAY_OpenConvert(kPlugin, reinterpret_cast<const char(*)[MAX_PATH_LEN]>(paths.data()),
                                              channels.data(), int(which.size()), reencode, audio, nullptr, 0,
                                              w.data(), h.data(), handle);
        if (widths)
            *widths = w;
        return result;
    }

    // Opens recordings of a card by their manifest entries.
    static int OpenFiles(const Card& from, const std::vector<ManifestFile>& files, int reencode, int audio,
                         AVPLAY_CONVERT_HANDLE* handle)
    {
        std::vector<std::array<char, MAX_PATH_LEN>> paths(files.size());
        std::vector<int> channels;
        for (size_t i = 0; i < files.size(); ++i) {
            snprintf(paths[i].data(), MAX_PATH_LEN, "%s", (from.folder.Path() + files[i].relativePath).c_str());
            channels.push_back(files[i].channel);
        }
        return AVPLAY_OpenConvert(kPlugin, reinterpret_cast<const char(*)[MAX_PATH_LEN]>(paths.data()),
                                  channels.data(), int(files.size()), reencode, audio, nullptr, 0, nullptr, nullptr,
                                  handle);
    }

    // Converts and closes; the callbacks come back.
    static std::vector<std::pair<int, int>> Convert(AVPLAY_CONVERT_HANDLE handle, int startMs, int endMs,
                                                    const std::string& out, uint64_t sizeLimit = 0)
    {
        Progress progress;
        AVPLAY_SetConvertCallBack(handle, &progress, &Progress::CallBack);
        if (sizeLimit)
            handle->SetFileSizeLimit(sizeLimit);
        EXPECT_EQ(AVPLAY_StartConvert(handle, startMs, endMs, out.c_str(), 0), 0);
        progress.WaitEnd();
        EXPECT_EQ(AVPLAY_CloseConvert(handle), 0);
        std::lock_guard<std::mutex> guard(progress.lock);
        return progress.calls;
    }

    static int DurationMs(const Card& from, int index) { return from.group[size_t(index)].durationMs; }

    // ffprobe reads it as we wrote it, ffmpeg decodes it without a word, and a
    // seek into the middle lands there (the index is right).
    static void ExpectSoundFile(const std::string& path, const std::string& codec, const std::string& tag,
                                int width, int height, int frames, double middleS)
    {
        TempFolder scratch;
        auto p = ProbeAvi(path, scratch.Path());
        EXPECT_EQ(p["format"], "avi");
        EXPECT_EQ(p["v.codec_name"], codec);
        if (!tag.empty()) {
            EXPECT_EQ(p["v.codec_tag_string"], tag);
        }
        EXPECT_EQ(p["v.width"], std::to_string(width));
        EXPECT_EQ(p["v.height"], std::to_string(height));
        EXPECT_EQ(p["v.nb_frames"], std::to_string(frames));
        EXPECT_EQ(p["v.nb_read_frames"], p["v.nb_frames"]);
        EXPECT_EQ(p["a.codec_name"], "pcm_s16le");
        EXPECT_EQ(p["a.sample_rate"], "8000");
        EXPECT_EQ(p["a.channels"], "1");
        EXPECT_EQ(SoundBlockAlign(path, scratch.Path()), 2) << "16-bit mono PCM";
        const ToolRun decode = RunTool({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "null", "-"},
                                       scratch.Path());
        EXPECT_EQ(decode.status, 0);
        EXPECT_EQ(decode.err, "");
        EXPECT_EQ(decode.out, "");
        // The seek lands on the last key frame at or before the middle (the
        // key frames read by ffprobe's demuxer in this process, the seek by
        // ffprobe itself).
        double expected = -1;
        for (const PacketTime& t : ReadPackets(path).packets)
            if (t.video && t.key && t.dts <= middleS + 1e-6)
                expected = t.dts;
        ASSERT_GE(expected, 0.0);
        const std::string interval = std::to_string(middleS) + "%+#1";
        const ToolRun seek = RunTool({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v", "-read_intervals",
                                      interval, "-show_entries", "packet=dts_time,flags", "-of", "csv=p=0", path},
                                     scratch.Path());
        ASSERT_EQ(seek.status, 0);
        EXPECT_NEAR(atof(seek.out.c_str()), expected, 1e-6) << seek.out;
        EXPECT_NE(seek.out.find(",K"), std::string::npos) << seek.out;
    }

    static std::vector<int16_t> AviSound(const std::string& path, const TempFolder& scratch)
    {
        const std::string pcm = scratch.Path() + "sound.raw";
        const ToolRun run = RunTool({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:a", "-f",
                                     "s16le", "-y", pcm}, scratch.Path());
        EXPECT_EQ(run.status, 0) << run.err;
        return ToSamples(ReadFileBytes(pcm));
    }

    static std::vector<uint8_t> AviH264(const std::string& path, const TempFolder& scratch)
    {
        const std::string es = scratch.Path() + "copy.h264";
        const ToolRun run = RunTool({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:v", "-c",
                                     "copy", "-f", "h264", "-y", es}, scratch.Path());
        EXPECT_EQ(run.status, 0) << run.err;
        return ReadFileBytes(es);
    }

    static void ExpectProgressThenOneEnd(const std::vector<std::pair<int, int>>& calls, int endState)
    {
        ASSERT_GE(calls.size(), 2u);
        int ends = 0;
        for (size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].first != CONVERT_STATE_PROGRESS)
                ++ends;
            if (i > 0) {
                EXPECT_GE(calls[i].second, calls[i - 1].second) << "call " << i;
            }
        }
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(calls.back().first, endState);
    }

    static Card* card;
};

Card* ConvertJobTest::card = nullptr;

TEST_F(ConvertJobTest, RawChannelIsCopiedByteForByteWithItsSound)
{
    TempFolder out;
    const std::string avi = out.Path() + "raw.avi";
    AVPLAY_CONVERT_HANDLE handle = nullptr;
    ASSERT_EQ(Open(*card, {1}, 0, 0, &handle), 0);
    const auto calls = Convert(handle, 0, DurationMs(*card, 1), avi);
    ExpectProgressThenOneEnd(calls, CONVERT_STATE_END);
    EXPECT_GE(calls.back().second, DurationMs(*card, 1) - 100);

    const SourceRange source = ReadSourceRange(kPlugin, card->Path(1), card->group[1].channel, 0, -1, 0);
    ASSERT_GT(source.pictures, 100);
    ExpectSoundFile(avi, "h264", "h264", 352, 288, source.pictures, 4.0);
    EXPECT_TRUE(AviH264(avi, out) == source.h264);
    const std::vector<int16_t> sound = AviSound(avi, out);
    ASSERT_FALSE(source.pcm.empty());
    EXPECT_EQ(sound.size(), source.pcm.size());
    EXPECT_TRUE(sound == source.pcm);
}

TEST_F(ConvertJobTest, RawRangeStartsAtTheKeyFrameAndEndsHalfASecondPastTheEnd)
{
    struct RangeCase {
        int startMs, endMs;
    };
    for (const RangeCase c : {RangeCase{2000, 5000}, RangeCase{2100, 3000}, RangeCase{0, 1000}}) {
        SCOPED_TRACE(std::to_string(c.startMs) + ".." + std::to_string(c.endMs));
        TempFolder out;
        const std::string avi = out.Path() + "range.avi";
        AVPLAY_CONVERT_HANDLE handle = nullptr;
        ASSERT_EQ(Open(*card, {0}, 0, 0, &handle), 0);
        ExpectProgressThenOneEnd(Convert(handle, c.startMs, c.endMs, avi), CONVERT_STATE_END);
        const SourceRange source =
            ReadSourceRange(kPlugin, card->Path(0), card->group[0].channel, c.startMs, c.endMs, 0);
        ASSERT_TRUE(source.startsWithKey);
        // From the key frame at or before the start to half a second past the end.
        EXPECT_NEAR(source.pictures, (c.endMs + 500 - c.startMs) / 40, 11);
        ExpectSoundFile(avi, "h264", "h264", 352, 288, source.pictures, (c.endMs - c.startMs) / 2000.0);
        EXPECT_TRUE(AviH264(avi, out) == source.h264);
        EXPECT_TRUE(AviSound(avi, out) == source.pcm);
    }
}

TEST_F(ConvertJobTest, MosaicOfFourChannelsKeepsEveryCellAndTheChosenSound)
{
    TempFolder out;
    const std::string avi = out.Path() + "mosaic.avi";
    AVPLAY_CONVERT_HANDLE handle = nullptr;
    std::vector<int> widths;
    ASSERT_EQ(Open(*card, {0, 1, 2, 3}, 1, 2, &handle, &widths), 0);
    EXPECT_EQ(widths[0], 352);
    ExpectProgressThenOneEnd(Convert(handle, 0, DurationMs(*card, 0), avi), CONVERT_STATE_END);

    const int kCompared = 60;
    std::vector<SourceRange> sources;
    for (int i = 0; i < 4; ++i)
        sources.push_back(
            ReadSourceRange(kPlugin, card->Path(i), card->group[size_t(i)].channel, 0, -1, kCompared, i == 0));
    ExpectSoundFile(avi, "mpeg4", "xvid", 704, 576, sources[0].pictures, 4.0);
    EXPECT_TRUE(AviSound(avi, out) == sources[2].pcm);

    const std::string yuvPath = out.Path() + "mosaic.yuv";
    ASSERT_EQ(RunTool({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", avi, "-map", "0:v", "-frames:v",
                       std::to_string(kCompared), "-f", "rawvideo", "-pix_fmt", "yuv420p", "-y", yuvPath},
                      out.Path()).status, 0);
    const std::vector<uint8_t> yuv = ReadFileBytes(yuvPath);
    const size_t frameBytes = 704 * 576 * 3 / 2;
    ASSERT_EQ(yuv.size(), frameBytes * kCompared);
    for (int f = 0; f < kCompared; f += 7) {
        const uint8_t* frame = yuv.data() + frameBytes * size_t(f);
        for (int cell = 0; cell < 4; ++cell) {
            SCOPED_TRACE("frame " + std::to_string(f) + " cell " + std::to_string(cell));
            ASSERT_GT(sources[size_t(cell)].yuv.size(), size_t(f));
            const uint8_t* picture = sources[size_t(cell)].yuv[size_t(f)].data();
            const int x = (cell % 2) * 352, y = (cell / 2) * 288;
            EXPECT_GE(PlanePsnr(frame + y * 704 + x, 704, picture, 352, 352, 288), 30.0);
            const uint8_t* u = frame + 704 * 576;
            EXPECT_GE(PlanePsnr(u + (y / 2) * 352 + x / 2, 352, picture + 352 * 288, 176, 176, 144), 30.0);
        }
    }
}

TEST_F(ConvertJobTest, FiveChannelsMakeAThreeByTwoGridWithTheSixthCellZero)
{
    TempFolder out;
    const std::string avi = out.Path() + "five.avi";
    AVPLAY_CONVERT_HANDLE handle = nullptr;
    ASSERT_EQ(Open(*card, {0, 1, 2, 3, 0}, 1, 0, &handle), 0);
    ExpectProgressThenOneEnd(Convert(handle, 0, 1000, avi), CONVERT_STATE_END);
    TempFolder scratch;
    auto p = ProbeAvi(avi, scratch.Path());
    EXPECT_EQ(p["v.width"], "1056");
    EXPECT_EQ(p["v.height"], "576");
    const std::string yuvPath = out.Path() + "five.yuv";
    ASSERT_EQ(RunTool({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", avi, "-map", "0:v", "-frames:v", "5",
                       "-f", "rawvideo", "-pix_fmt", "yuv420p", "-y", yuvPath}, out.Path()).status, 0);
    const std::vector<uint8_t> yuv = ReadFileBytes(yuvPath);
    const int w = 1056, h = 576;
    ASSERT_GE(yuv.size(), size_t(w * h * 3 / 2) * 5);
    const uint8_t* frame = yuv.data() + size_t(w * h * 3 / 2) * 4;
    // Cell (row 1, column 2): zero bytes in all three planes, kept by the coder.
    uint64_t ySum = 0, uvSum = 0;
    for (int y = 288; y < 576; ++y)
        for (int x = 704; x < 1056; ++x)
            ySum += frame[y * w + x];
    for (int y = 144; y < 288; ++y)
        for (int x = 352; x < 528; ++x)
            uvSum += frame[w * h + y * (w / 2) + x] + frame[w * h * 5 / 4 + y * (w / 2) + x];
    EXPECT_LT(double(ySum) / (352 * 288), 2.0);
    EXPECT_LT(double(uvSum) / (176 * 144 * 2), 2.0);
    // The filled cells are pictures, not zero.
    uint64_t firstCell = 0;
    for (int y = 0; y < 288; ++y)
        for (int x = 0; x < 352; ++x)
            firstCell += frame[y * w + x];
    EXPECT_GT(double(firstCell) / (352 * 288), 16.0);
}

// A minute of pictures and sound: the written sound lasts as long as the
// written pictures, to within one frame.
TEST_F(ConvertJobTest, SoundAndPicturesStayTogetherOverAMinute)
{
    Card longCard;
    ASSERT_TRUE(longCard.Make(1, 61));
    TempFolder out;
    const std::string avi = out.Path() + "minute.avi";
    AVPLAY_CONVERT_HANDLE handle = nullptr;
    ASSERT_EQ(Open(longCard, {0}, 1, 0, &handle), 0);
    ExpectProgressThenOneEnd(Convert(handle, 0, DurationMs(longCard, 0), avi), CONVERT_STATE_END);
    TempFolder scratch;
    auto p = ProbeAvi(avi, scratch.Path());
    const int frames = atoi(p["v.nb_read_frames"].c_str());
    EXPECT_GE(frames, 60 * 25);
    const double pictureSeconds = frames / 25.0;
    const double soundSeconds = double(AviSound(avi, out).size()) / 8000.0;
    EXPECT_NEAR(soundSeconds, pictureSeconds, 0.040);
    // Players and remuxers time the sound by its packets, which the stream
    // header times: they end with the pictures, not at half their time.
    const PacketEnds ends = ReadPacketEnds(avi);
    EXPECT_NEAR(ends.video, pictureSeconds, 0.001);
    EXPECT_NEAR(ends.audio, soundSeconds, 0.001);
    // A copy into another container keeps them together.
    const std::string mkv = out.Path() + "minute.mkv";
    ASSERT_EQ(RunTool({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", avi, "-c", "copy", "-y", mkv},
                      scratch.Path()).status, 0);
    const PacketEnds copied = ReadPacketEnds(mkv);
    EXPECT_NEAR(copied.audio, copied.video, 0.080);
}

// The card's alarm group: four channels that started at :00, :01, :02 and
// :03. The recording runs to the end of the last of them: the mosaic holds
// every channel's pictures to its own end, the last channel's to the end of
// the file, and a range in the tail that only later channels cover converts.
TEST_F(ConvertJobTest, ChannelsThatStartApartAreConvertedToTheLastEnd)
{
    ASSERT_EQ(card->alarm.size(), 4u);
    int64_t origin = INT64_MAX, last = INT64_MIN;
    for (const ManifestFile& f : card->alarm) {
        origin = std::min(origin, PictureTimes(f).first);
        last = std::max(last, PictureTimes(f).second);
    }
    ASSERT_GE(PictureTimes(card->alarm[3]).first - origin, 2900000) << "the channels start apart";
    const double span = double(last - origin) / 1e6 + 0.040;

    TempFolder out;
    const std::string avi = out.Path() + "alarm.avi";
    AVPLAY_CONVERT_HANDLE handle = nullptr;
    ASSERT_EQ(OpenFiles(*card, card->alarm, 1, 0, &handle), 0);
    const auto calls = Convert(handle, 0, INT_MAX / 2, avi);
    ExpectProgressThenOneEnd(calls, CONVERT_STATE_END);
    EXPECT_GE(calls.back().second, int(span * 1000) - 1100);
    const PacketEnds ends = ReadPacketEnds(avi);
    EXPECT_NEAR(ends.video, span, 0.041);
    // The sound is the first channel's, as long as its recording.
    const auto [soundFirst, soundLast] = PictureTimes(card->alarm[0]);
    EXPECT_NEAR(ends.audio, double(soundLast - soundFirst) / 1e6 + 0.040, 0.1);

    // The last picture of the file: every cell shows its channel's last picture.
    const std::string yuvPath = out.Path() + "last.yuv";
    ASSERT_EQ(RunTool({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-sseof", "-1", "-i", avi, "-map", "0:v", "-f",
                       "rawvideo", "-pix_fmt", "yuv420p", "-y", yuvPath}, out.Path()).status,
              0);
    const size_t frameBytes = 704 * 576 * 3 / 2;
    std::vector<uint8_t> frame = ReadFileBytes(yuvPath);
    ASSERT_GE(frame.size(), frameBytes);
    frame.erase(frame.begin(), frame.end() - ptrdiff_t(frameBytes));
    for (int cell = 0; cell < 4; ++cell) {
        SCOPED_TRACE("cell " + std::to_string(cell));
        const ManifestFile& file = card->alarm[size_t(cell)];
        const SourceRange source =
            ReadSourceRange(kPlugin, card->folder.Path() + file.relativePath, file.channel, 0, -1, 1 << 20);
        ASSERT_FALSE(source.yuv.empty());
        const int x = (cell % 2) * 352, y = (cell / 2) * 288;
        EXPECT_GE(PlanePsnr(frame.data() + y * 704 + x, 704, source.yuv.back().data(), 352, 352, 288), 30.0);
    }

    // A range that starts after the first channel's recording has ended.
    const int tailMs = int((PictureTimes(card->alarm[0]).second - origin) / 1000) + 500;
    const std::string tail = out.Path() + "tail.avi";
    ASSERT_EQ(OpenFiles(*card, card->alarm, 1, 0, &handle), 0);
    ExpectProgressThenOneEnd(Convert(handle, tailMs, INT_MAX / 2, tail), CONVERT_STATE_END);
    const PacketEnds tailEnds = ReadPacketEnds(tail);
    EXPECT_GE(tailEnds.video, span - tailMs / 1000.0 - 0.1);
    // From the key frame at or before its start (one every 0.4 s) of a channel that runs then.
    EXPECT_LE(tailEnds.video, span - tailMs / 1000.0 + 0.45);
}

TEST_F(ConvertJobTest, WriteFailureEndsTheJobWithStateTwoAndAReadableFile)
{
    struct FailCase {
        const char* name;
        std::vector<int> which;
        int reencode;
    };
    for (const FailCase& c : {FailCase{"raw", {0}, 0}, FailCase{"mosaic", {0, 1}, 1}}) {
        SCOPED_TRACE(c.name);
        TempFolder out;
        AVPLAY_CONVERT_HANDLE handle = nullptr;
        ASSERT_EQ(Open(*card, c.which, c.reencode, 0, &handle), 0);
        Convert(handle, 0, DurationMs(*card, 0), out.Path() + "whole.avi");
        // Half the room the whole job needs.
        const uint64_t limit = ReadFileBytes(out.Path() + "whole.avi").size() / 2;
        const std::string avi = out.Path() + "full.avi";
        ASSERT_EQ(Open(*card, c.which, c.reencode, 0, &handle), 0);
        const auto calls = Convert(handle, 0, DurationMs(*card, 0), avi, limit);
        ExpectProgressThenOneEnd(calls, CONVERT_STATE_DISK_FULL);
        EXPECT_LT(calls.back().second, DurationMs(*card, 0) - 1000);
        EXPECT_LE(ReadFileBytes(avi).size(), limit);
        TempFolder scratch;
        auto p = ProbeAvi(avi, scratch.Path());
        EXPECT_EQ(p["format"], "avi");
        EXPECT_GT(atoi(p["v.nb_frames"].c_str()), 0);
        EXPECT_EQ(p["v.nb_read_frames"], p["v.nb_frames"]);
        const ToolRun decode = RunTool({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", avi, "-f", "null", "-"},
                                       scratch.Path());
        EXPECT_EQ(decode.status, 0);
        EXPECT_EQ(decode.err, "");
    }
}

// A real full disk: the child process may not grow a file past its limit, so
// its writes fail (EFBIG) in the middle of the job.
TEST_F(ConvertJobTest, FileSizeLimitOfTheProcessEndsTheJobWithStateTwo)
{
    TempFolder out;
    AVPLAY_CONVERT_HANDLE whole = nullptr;
    ASSERT_EQ(Open(*card, {0}, 0, 0, &whole), 0);
    Convert(whole, 0, DurationMs(*card, 0), out.Path() + "whole.avi");
    const uint64_t room = ReadFileBytes(out.Path() + "whole.avi").size() / 2;
    const std::string avi = out.Path() + "limited.avi";
    const int state = RunWithFileSizeLimit(room, [&] {
        AVPLAY_CONVERT_HANDLE handle = nullptr;
        if (Open(*card, {0}, 0, 0, &handle) != 0)
            return 10;
        Progress progress;
        AVPLAY_SetConvertCallBack(handle, &progress, &Progress::CallBack);
        if (AVPLAY_StartConvert(handle, 0, DurationMs(*card, 0), avi.c_str(), 0) != 0)
            return 11;
        const int end = progress.WaitEnd();
        AVPLAY_CloseConvert(handle);
        return end;
    });
    EXPECT_EQ(state, CONVERT_STATE_DISK_FULL);
    EXPECT_LE(ReadFileBytes(avi).size(), size_t(room));
    TempFolder scratch;
    EXPECT_EQ(ProbeAvi(avi, scratch.Path())["v.codec_name"], "h264");
}

// A start whose header cannot be written (the disk is full) leaves the file
// to the next job: a claim it kept would refuse every later job into that
// name until the program restarts.
TEST_F(ConvertJobTest, StartThatCannotWriteItsHeaderLeavesTheFileToTheNextJob)
{
    TempFolder out;
    const std::string avi = out.Path() + "again.avi";
    const int state = RunWithFileSizeLimit(RLIM_INFINITY, [&] {
        AVPLAY_CONVERT_HANDLE handle = nullptr;
        if (Open(*card, {0}, 0, 0, &handle) != 0)
            return 10;
        SetFileSizeSoftLimit(1000);
        const int refused = AVPLAY_StartConvert(handle, 0, 2000, avi.c_str(), 0);
        SetFileSizeSoftLimit(RLIM_INFINITY);
        if (refused != 1)
            return 11;
        Progress progress;
        AVPLAY_SetConvertCallBack(handle, &progress, &Progress::CallBack);
        if (AVPLAY_StartConvert(handle, 0, 2000, avi.c_str(), 0) != 0)
            return 12;
        const int end = progress.WaitEnd();
        AVPLAY_CloseConvert(handle);
        return end;
    });
    EXPECT_EQ(state, CONVERT_STATE_END);
    const SourceRange source = ReadSourceRange(kPlugin, card->Path(0), card->group[0].channel, 0, 2000, 0);
    ASSERT_GT(source.pictures, 25);
    EXPECT_TRUE(AviH264(avi, out) == source.h264);
}

// A start refused for want of room for the header (a file-size limit of one
// block, as ulimit -f 1 sets) leaves nothing behind: no file at the name
// asked (a 1,024-byte file was left there), and a reserved file as it was.
// A file that was at the name before is not the engine's to remove: it stays,
// its length as it was.
TEST_F(ConvertJobTest, StartRefusedForWantOfRoomLeavesNothing)
{
    TempFolder out;
    const std::string avi = out.Path() + "refused.avi";
    const std::string reserved = out.Path() + "reserved.avi";
    const std::string existing = out.Path() + "existing.avi";
    ASSERT_TRUE(WriteFileBytes(existing, std::vector<uint8_t>(100, 'o')));
    const int refused = RunWithFileSizeLimit(RLIM_INFINITY, [&] {
        AVPLAY_CONVERT_HANDLE handle = nullptr;
        const int fd = open(reserved.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 || Open(*card, {0}, 0, 0, &handle) != 0)
            return 10;
        SetFileSizeSoftLimit(1024);
        const int byName = AVPLAY_StartConvert(handle, 0, 2000, avi.c_str(), 0);
        const int byDescriptor = AVPLAY_StartConvertFd(handle, 0, 2000, fd, 0);
        const int overExisting = AVPLAY_StartConvert(handle, 0, 2000, existing.c_str(), 0);
        SetFileSizeSoftLimit(RLIM_INFINITY);
        close(fd);
        AVPLAY_CloseConvert(handle);
        return byName * 4 + byDescriptor * 2 + overExisting;
    });
    EXPECT_EQ(refused, 7) << "all three starts refused";
    EXPECT_NE(access(avi.c_str(), F_OK), 0) << "a file was left at the name asked";
    EXPECT_EQ(ReadFileBytes(reserved).size(), 0u) << "the reserved file was left longer";
    EXPECT_EQ(ReadFileBytes(existing).size(), 100u) << "the file that was at the name was removed or changed length";
}

// A job whose file is removed while it is written (its output folder with
// it) wrote into a file that exists nowhere: the end is a write failure,
// whether the job was given a name or, as the program does, a descriptor.
TEST_F(ConvertJobTest, FileRemovedWhileWrittenEndsAsAWriteFailure)
{
    for (const bool byDescriptor : {false, true}) {
        SCOPED_TRACE(byDescriptor ? "by a descriptor" : "by a name");
        TempFolder parent;
        const std::string folder = parent.Path() + "out/";
        ASSERT_EQ(CreateFolderTree(folder), 1);
        const std::string avi = folder + "gone.avi";
        AVPLAY_CONVERT_HANDLE handle = nullptr;
        ASSERT_EQ(Open(*card, {0}, 0, 0, &handle), 0);
        HeldJob held;
        const std::unique_ptr<HeldJob, void (*)(HeldJob*)> releaseAtEnd(&held, [](HeldJob* h) { h->Release(); });
        AVPLAY_SetConvertCallBack(handle, &held, &HeldJob::CallBack);
        const int fd = byDescriptor ? open(avi.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666) : -1;
        const int started = byDescriptor ? AVPLAY_StartConvertFd(handle, 0, 3000, fd, 0)
                                         : AVPLAY_StartConvert(handle, 0, 3000, avi.c_str(), 0);
        if (fd >= 0)
            close(fd);
        ASSERT_EQ(started, 0);
        ASSERT_TRUE(held.WaitInside());
        ASSERT_EQ(DeleteFolderTree(folder), 1);
        held.Release();
        EXPECT_EQ(held.progress.WaitEnd(), CONVERT_STATE_WRITE_FAILED);
        EXPECT_EQ(AVPLAY_CloseConvert(handle), 0);
    }
}

// pwrite on a descriptor opened for appending writes at the end: the old
// content would stay first and the header land behind it. Such a descriptor
// is refused before a byte is written.
TEST_F(ConvertJobTest, AppendingDescriptorIsRefusedBeforeAByteIsWritten)
{
    TempFolder out;
    const std::string path = out.Path() + "append.avi";
    ASSERT_TRUE(WriteFileBytes(path, {'o', 'l', 'd'}));
    AVPLAY_CONVERT_HANDLE handle = nullptr;
    ASSERT_EQ(Open(*card, {0}, 0, 0, &handle), 0);
    Progress progress;
    AVPLAY_SetConvertCallBack(handle, &progress, &Progress::CallBack);
    for (const int flags : {O_WRONLY | O_APPEND, O_RDWR | O_APPEND}) {
        const int fd = open(path.c_str(), flags | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(AVPLAY_StartConvertFd(handle, 0, 1000, fd, 0), 1);
        close(fd);
    }
    EXPECT_EQ(ReadFileBytes(path), std::vector<uint8_t>({'o', 'l', 'd'}));
    {
        std::lock_guard<std::mutex> guard(progress.lock);
        EXPECT_TRUE(progress.calls.empty());
    }
    // The same file through a descriptor that places its bytes: a whole AVI.
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(AVPLAY_StartConvertFd(handle, 0, 1000, fd, 0), 0);
    close(fd);
    EXPECT_EQ(progress.WaitEnd(), CONVERT_STATE_END);
    EXPECT_EQ(AVPLAY_CloseConvert(handle), 0);
    TempFolder scratch;
    EXPECT_EQ(ProbeAvi(path, scratch.Path())["v.codec_name"], "h264");
}

// A stop closes the file at once; a new start positions the channels again,
// whether the earlier run was stopped at once or had run to its end, and
// whatever range that run had.
TEST_F(ConvertJobTest, StopThenStartAgainWritesANewWholeFile)
{
    struct RestartCase {
        const char* name;
        bool firstRunsToItsEnd;
        int firstStartMs, firstEndMs, startMs, endMs;
    };
    for (const RestartCase& c : {RestartCase{"stopped at once", false, 0, 2000, 0, 2000},
                                 RestartCase{"after its end, same range", true, 0, 2000, 0, 2000},
                                 RestartCase{"after its end, a later range", true, 0, 2000, 4000, 6000}}) {
        SCOPED_TRACE(c.name);
        TempFolder out;
        AVPLAY_CONVERT_HANDLE handle = nullptr;
        ASSERT_EQ(Open(*card, {0}, 0, 0, &handle), 0);
        Progress first;
        AVPLAY_SetConvertCallBack(handle, &first, &Progress::CallBack);
        ASSERT_EQ(AVPLAY_StartConvert(handle, c.firstStartMs, c.firstEndMs, (out.Path() + "first.avi").c_str(), 0),
                  0);
        if (c.firstRunsToItsEnd) {
            EXPECT_EQ(first.WaitEnd(), CONVERT_STATE_END);
        }
        EXPECT_EQ(AVPLAY_StopConvert(handle), 0);
        const std::string avi = out.Path() + "second.avi";
        const auto calls = Convert(handle, c.startMs, c.endMs, avi);
        ExpectProgressThenOneEnd(calls, CONVERT_STATE_END);
        const SourceRange source =
            ReadSourceRange(kPlugin, card->Path(0), card->group[0].channel, c.startMs, c.endMs, 0);
        ASSERT_GT(source.pictures, 25);
        EXPECT_TRUE(AviH264(avi, out) == source.h264);
        EXPECT_TRUE(AviSound(avi, out) == source.pcm);
    }
    // Two channels: the second is brought to the new range as well, not held
    // at the end of the earlier one (its records are copied beside the first's).
    TempFolder out;
    AVPLAY_CONVERT_HANDLE handle = nullptr;
    ASSERT_EQ(Open(*card, {0, 1}, 0, 0, &handle), 0);
    Progress first;
    AVPLAY_SetConvertCallBack(handle, &first, &Progress::CallBack);
    ASSERT_EQ(AVPLAY_StartConvert(handle, 0, 2000, (out.Path() + "first.avi").c_str(), 0), 0);
    EXPECT_EQ(first.WaitEnd(), CONVERT_STATE_END);
    EXPECT_EQ(AVPLAY_StopConvert(handle), 0);
    const std::string avi = out.Path() + "second.avi";
    ExpectProgressThenOneEnd(Convert(handle, 4000, 6000, avi), CONVERT_STATE_END);
    size_t sourceBytes = 0;
    for (int i = 0; i < 2; ++i)
        sourceBytes +=
            ReadSourceRange(kPlugin, card->Path(i), card->group[size_t(i)].channel, 4000, 6000, 0, i == 0).h264.size();
    EXPECT_NEAR(double(AviH264(avi, out).size()), double(sourceBytes), 0.1 * double(sourceBytes));
}

// In a shared output folder a link can be put where the video is to go:
// the engine refuses to follow one, and a name reserved beforehand is
// written through its descriptor, whatever the name points at by then (the
// file, named nowhere by then, ends the job as a write failure).
TEST_F(ConvertJobTest, OutputNeverGoesThroughALinkPutInItsPlace)
{
    TempFolder out;
    const std::string victim = out.Path() + "victim.txt";
    ASSERT_TRUE(WriteFileBytes(victim, {'k', 'e', 'e', 'p'}));
    const std::string link = out.Path() + "link.avi";
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    AVPLAY_CONVERT_HANDLE handle = nullptr;
    ASSERT_EQ(Open(*card, {0}, 0, 0, &handle), 0);
    EXPECT_EQ(AVPLAY_StartConvert(handle, 0, 1000, link.c_str(), 0), 1);
    EXPECT_EQ(AVPLAY_CloseConvert(handle), 0);

    const std::string reserved = out.Path() + "reserved.avi";
    const int fd = open(reserved.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(rename(link.c_str(), reserved.c_str()), 0);
    ASSERT_EQ(Open(*card, {0}, 0, 0, &handle), 0);
    Progress progress;
    AVPLAY_SetConvertCallBack(handle, &progress, &Progress::CallBack);
    ASSERT_EQ(AVPLAY_StartConvertFd(handle, 0, 1000, fd, 0), 0);
    EXPECT_EQ(progress.WaitEnd(), CONVERT_STATE_WRITE_FAILED);
    EXPECT_EQ(AVPLAY_CloseConvert(handle), 0);
    EXPECT_EQ(ReadFileBytes(victim), std::vector<uint8_t>({'k', 'e', 'e', 'p'}));
    // The reserved file, no longer named, holds the video.
    TempFolder scratch;
    auto p = ProbeAvi("/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd), scratch.Path());
    close(fd);
    EXPECT_EQ(p["v.codec_name"], "h264");
    EXPECT_GT(atoi(p["v.nb_frames"].c_str()), 25);
    EXPECT_EQ(AVPLAY_StartConvertFd(nullptr, 0, 1000, 0, 0), 1);
}

// A range that holds no picture of the recording is refused before any file
// is made or written: a job with it ended "complete" with no picture in the
// file, or one. An end past the recording converts to its end.
TEST_F(ConvertJobTest, RangeOutsideTheRecordingIsRefusedBeforeTheFileIsTouched)
{
    const int length = DurationMs(*card, 0);
    struct Case {
        const char* name;
        int startMs, endMs;
    };
    const Case refused[] = {
        {"after the end", length + 1000, length + 3000},
        {"at the end", length, length + 1000},
        {"reversed", 3000, 1000},
        {"before the start", -1000, 2000},
        {"the earliest start", INT_MIN, 2000},
    };
    TempFolder out;
    AVPLAY_CONVERT_HANDLE handle = nullptr;
    ASSERT_EQ(Open(*card, {0}, 0, 0, &handle), 0);
    Progress progress;
    AVPLAY_SetConvertCallBack(handle, &progress, &Progress::CallBack);
    const std::string reserved = out.Path() + "reserved.avi";
    const int fd = open(reserved.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        const std::string avi = out.Path() + "refused.avi";
        EXPECT_EQ(AVPLAY_StartConvert(handle, c.startMs, c.endMs, avi.c_str(), 0), 1);
        EXPECT_NE(access(avi.c_str(), F_OK), 0) << "a file was made";
        EXPECT_EQ(AVPLAY_StartConvertFd(handle, c.startMs, c.endMs, fd, 0), 1);
    }
    close(fd);
    EXPECT_TRUE(ReadFileBytes(reserved).empty()) << "the reserved file was written";
    {
        std::lock_guard<std::mutex> guard(progress.lock);
        EXPECT_TRUE(progress.calls.empty());
    }

    const std::string tail = out.Path() + "tail.avi";
    ASSERT_EQ(AVPLAY_StartConvert(handle, length - 2000, length + 5000, tail.c_str(), 0), 0);
    EXPECT_EQ(progress.WaitEnd(), CONVERT_STATE_END);
    EXPECT_EQ(AVPLAY_CloseConvert(handle), 0);
    const SourceRange source = ReadSourceRange(kPlugin, card->Path(0), card->group[0].channel, length - 2000, -1, 0);
    ASSERT_GT(source.pictures, 25);
    EXPECT_TRUE(AviH264(tail, out) == source.h264);
}

// Two jobs writing one file write over each other's chunks and both end
// "complete" with a file ffmpeg cannot read. While one job writes a file, a
// second is refused it: by its name, by another descriptor, by the same
// descriptor, and in another process; once the first is done it is free.
TEST_F(ConvertJobTest, SecondJobIntoAFileAnotherJobWritesIsRefused)
{
    // The first job stays in its first progress report, its file open, until released.
    HeldJob held;
    TempFolder out;
    const std::string avi = out.Path() + "shared.avi";
    const int fd = open(avi.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    AVPLAY_CONVERT_HANDLE first = nullptr, second = nullptr;
    ASSERT_EQ(Open(*card, {0}, 0, 0, &first), 0);
    ASSERT_EQ(Open(*card, {1}, 0, 0, &second), 0);
    // However the test ends, the first job is let go before it is closed.
    const std::unique_ptr<HeldJob, void (*)(HeldJob*)> releaseAtEnd(&held, [](HeldJob* h) { h->Release(); });
    AVPLAY_SetConvertCallBack(first, &held, &HeldJob::CallBack);
    ASSERT_EQ(AVPLAY_StartConvertFd(first, 0, 2000, fd, 0), 0);
    ASSERT_TRUE(held.WaitInside());

    EXPECT_EQ(AVPLAY_StartConvert(second, 0, 2000, avi.c_str(), 0), 1) << "by its name";
    const int other = open(avi.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    EXPECT_EQ(AVPLAY_StartConvertFd(second, 0, 2000, other, 0), 1) << "by another descriptor";
    close(other);
    EXPECT_EQ(AVPLAY_StartConvertFd(second, 0, 2000, fd, 0), 1) << "by the same descriptor";
    const ToolRun probe =
        RunTool({kBin + "zentrik-probe", "convert", "--out", avi, "--to", "2000", card->Path(1)}, out.Path());
    EXPECT_NE(probe.out.find("start 1"), std::string::npos) << "in another process: " << probe.out << probe.err;

    held.Release();
    EXPECT_EQ(held.progress.WaitEnd(), CONVERT_STATE_END);
    EXPECT_EQ(AVPLAY_CloseConvert(first), 0);
    close(fd);
    const SourceRange source = ReadSourceRange(kPlugin, card->Path(0), card->group[0].channel, 0, 2000, 0);
    ASSERT_GT(source.pictures, 25);
    EXPECT_TRUE(AviH264(avi, out) == source.h264) << "the first job's file holds its own pictures alone";
    const ToolRun decode =
        RunTool({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", avi, "-f", "null", "-"}, out.Path());
    EXPECT_EQ(decode.err, "");

    Progress progress;
    AVPLAY_SetConvertCallBack(second, &progress, &Progress::CallBack);
    ASSERT_EQ(AVPLAY_StartConvert(second, 0, 2000, avi.c_str(), 0), 0) << "free once the first is done";
    EXPECT_EQ(progress.WaitEnd(), CONVERT_STATE_END);
    EXPECT_EQ(AVPLAY_CloseConvert(second), 0);
}

TEST_F(ConvertJobTest, ProbeToolConvertsChosenChannelsOverARange)
{
    TempFolder out;
    const std::string avi = out.Path() + "probe.avi";
    // The user's umask decides the new file's mode, as for any file they save.
    const mode_t oldMask = umask(022);
    const ToolRun run = RunTool({kBin + "zentrik-probe", "convert", "--out", avi, "--reencode", "--from", "1000",
                                 "--to", "3000", "--audio", "1", card->Path(0), card->Path(1)},
                                out.Path());
    umask(oldMask);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("state 1 "), std::string::npos) << run.out;
    struct stat st {};
    ASSERT_EQ(stat(avi.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
#ifdef NDEBUG
    // Trace lines are for debug builds.
    EXPECT_EQ(run.err.find("ConvertProcess"), std::string::npos) << run.err;
#endif
    TempFolder scratch;
    auto p = ProbeAvi(avi, scratch.Path());
    EXPECT_EQ(p["v.codec_name"], "mpeg4");
    EXPECT_EQ(p["v.width"], "704");
    EXPECT_EQ(p["v.height"], "288");
    EXPECT_NEAR(atoi(p["v.nb_read_frames"].c_str()), 2500 / 40, 12);
    EXPECT_EQ(RunTool({kBin + "zentrik-probe", "convert", "--out", avi}, out.Path()).status, 2);
}

// A card from the field: one picture's time in an ember recording has a bit
// flipped, 19 hours on. The mosaic keeps the recording's own pictures; it is
// not flooded with copies of the one picture until the day runs out.
TEST_F(ConvertJobTest, DamagedEmberTimeConvertsTheRecordingsOwnPictures)
{
    TempFolder made, damaged;
    ASSERT_EQ(RunProgram({kBin + "fixturegen", "ember", "--out", made.Path(), "--channels", "1", "--seconds", "6"})
                  .status,
              0);
    std::vector<ManifestFile> files;
    ASSERT_TRUE(Manifest::Read(made.Path() + "manifest.txt", files, nullptr));
    ASSERT_FALSE(files.empty());
    const ManifestFile& file = files[0];
    std::vector<int64_t> predicted;
    for (const std::string& line : file.frameLines) {
        long long time = 0;
        int type = -1;
        if (sscanf(line.c_str(), "%lld %d", &time, &type) == 2 && type == FRAME_VIDEO)
            predicted.push_back(time);
    }
    ASSERT_GT(predicted.size(), 20u);
    std::vector<uint8_t> bytes = ReadFileBytes(made.Path() + file.relativePath);
    uint8_t needle[8];
    for (int i = 0; i < 8; ++i)
        needle[i] = uint8_t(uint64_t(predicted[predicted.size() / 2]) >> (8 * i));
    const auto at = std::search(bytes.begin(), bytes.end(), needle, needle + 8);
    ASSERT_NE(at, bytes.end());
    at[4] ^= 0x10;      // bit 36
    const std::string name = file.relativePath.substr(file.relativePath.rfind('/') + 1);
    const std::string path = damaged.Path() + name;
    FILE* out = fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
    fclose(out);

    char paths[1][MAX_PATH_LEN] = {};
    snprintf(paths[0], MAX_PATH_LEN, "%s", path.c_str());
    const int channels[1] = {file.channel};
    AVPLAY_CONVERT_HANDLE handle = nullptr;
    ASSERT_EQ(AVPLAY_OpenConvert("fendra_ember.so", paths, channels, 1, 1, 0, nullptr, 0, nullptr, nullptr, &handle),
              0);
    Progress progress;
    AVPLAY_SetConvertCallBack(handle, &progress, &Progress::CallBack);
    const std::string avi = damaged.Path() + "damaged.avi";
    ASSERT_EQ(AVPLAY_StartConvert(handle, 0, file.durationMs, avi.c_str(), 0), 0);
    // The guard only keeps a flood from holding up the run.
    std::unique_lock<std::mutex> guard(progress.lock);
    const bool ended = progress.changed.wait_for(guard, std::chrono::minutes(2), [&] {
        return !progress.calls.empty() && progress.calls.back().first != CONVERT_STATE_PROGRESS;
    });
    guard.unlock();
    EXPECT_TRUE(ended) << "still converting after two minutes";
    EXPECT_EQ(AVPLAY_CloseConvert(handle), 0);
    TempFolder scratch;
    auto p = ProbeAvi(avi, scratch.Path());
    EXPECT_NEAR(atoi(p["v.nb_frames"].c_str()), file.durationMs * 25 / 1000, 3);
}

TEST_F(ConvertJobTest, RefusedOpensAndStarts)
{
    AVPLAY_CONVERT_HANDLE handle = nullptr;
    struct OpenCase {
        const char* name;
        std::vector<int> which;
        int audio;
    };
    for (const OpenCase& c : {OpenCase{"audio index outside", {0, 1}, 2}, OpenCase{"negative audio index", {0}, -1},
                              OpenCase{"no channels", {}, 0},
                              OpenCase{"eleven channels", {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2}, 0}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Open(*card, c.which, 0, c.audio, &handle), 1);
        EXPECT_EQ(handle, nullptr);
    }
    char paths[1][MAX_PATH_LEN] = {};
    snprintf(paths[0], MAX_PATH_LEN, "%s", card->Path(0).c_str());
    const int channel = 0;
    EXPECT_EQ(AVPLAY_OpenConvert("fendra_none.so", paths, &channel, 1, 0, 0, nullptr, 0, nullptr, nullptr, &handle),
              1);
    snprintf(paths[0], MAX_PATH_LEN, "%s", (card->folder.Path() + "missing.264").c_str());
    EXPECT_EQ(AVPLAY_OpenConvert(kPlugin, paths, &channel, 1, 0, 0, nullptr, 0, nullptr, nullptr, &handle), 1);
    EXPECT_EQ(handle, nullptr);

    EXPECT_EQ(AVPLAY_SetConvertCallBack(nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(AVPLAY_StartConvert(nullptr, 0, 0, "x", 0), 1);
    EXPECT_EQ(AVPLAY_StopConvert(nullptr), 1);
    EXPECT_EQ(AVPLAY_CloseConvert(nullptr), 1);

    TempFolder out;
    ASSERT_EQ(Open(*card, {0}, 0, 0, &handle), 0);
    EXPECT_EQ(AVPLAY_StartConvert(handle, 0, 1000, "/nonexistent-folder-of-tramvue/a.avi", 0), 1);
    const std::string avi = out.Path() + "twice.avi";
    EXPECT_EQ(AVPLAY_StartConvert(handle, 0, 1000, avi.c_str(), 0), 0);
    EXPECT_EQ(AVPLAY_StartConvert(handle, 0, 1000, avi.c_str(), 0), 1);
    EXPECT_EQ(AVPLAY_StopConvert(handle), 0);
    EXPECT_EQ(AVPLAY_CloseConvert(handle), 0);
}

}  // namespace
