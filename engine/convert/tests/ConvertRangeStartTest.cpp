// A range starts at the key frame at or before its start in every family,
// whatever the time a later key frame was stamped with: the key frame at 6 s
// stamped seconds earlier, before the range's start of 4 s, took the start
// in amber's ASF recordings (63 pictures from 6 s, where the range holds 113
// from 4 s, reported as a success). Cards of ffmpeg's 10-second stream, a key
// frame every second, converted copied and re-encoded from 4,000 to 8,000 ms
// and read back by ffprobe's demuxer and ffmpeg's decoders (in the test
// process; ffmpeg itself reads the first card's files too).
#include <gtest/gtest.h>
#include <array>
#include <string>
#include <vector>
#include "AVFileManager.h"
#include "AVPlayConvert.h"
#include "ConvertCheck.h"
#include "FixtureTestSupport.h"
#include "Manifest.h"

namespace {

const std::string kBin = TRAMVUE_BIN_DIR "/";
constexpr double kPictureS = 0.040;
// Small pictures: the counts and which picture comes first are what is
// looked at, and 99 macroblocks tell a picture from its neighbours.
constexpr int kWidth = 176, kHeight = 144;

// 250 pictures of that size that all differ, a key frame every 25; its path,
// empty when ffmpeg could not make it.
std::string MakeClip(const std::string& folder)
{
    const std::string path = folder + "clip.h264";
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    const ToolRun run = RunTool({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                 "testsrc2=size=" + size + ":rate=25:duration=10", "-c:v", "libx264", "-preset",
                                 "veryfast", "-pix_fmt", "yuv420p", "-x264-params",
                                 "keyint=25:min-keyint=25:scenecut=0:bframes=0:aud=1:repeat-headers=1", "-bsf:v",
                                 "h264_mp4toannexb", "-f", "h264", path},
                                folder);
    return run.status == 0 ? path : "";
}

// The luma plane of the first picture ffmpeg decodes with the input options given.
std::vector<uint8_t> FirstLuma(const std::vector<std::string>& input, const std::string& scratch)
{
    const std::string out = scratch + "picture.yuv";
    std::vector<std::string> args = {"/usr/bin/ffmpeg", "-nostdin", "-v", "error"};
    args.insert(args.end(), input.begin(), input.end());
    args.insert(args.end(), {"-map", "0:v", "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-y", out});
    RunTool(args, scratch);
    std::vector<uint8_t> bytes = ReadFileBytes(out);
    bytes.resize(bytes.size() >= size_t(kWidth) * kHeight ? size_t(kWidth) * kHeight : 0);
    return bytes;
}

struct Damage {
    const char* family;
    const char* plugin;
    const char* shiftUs;        // the key frame at 6 s moved by this much
};

class ConvertRangeStartTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CAVFileManager::GetInstance()->ScanFolder(TRAMVUE_BIN_DIR); }
    static void TearDownTestSuite() { CAVFileManager::ReleaseInstance(); }

    // Converts the recording from 4,000 to 8,000 ms; the end state.
    static int ConvertRange(const Damage& d, const std::string& path, int channel, int reencode,
                            const std::string& avi)
    {
        std::array<char, MAX_PATH_LEN> name{};
        snprintf(name.data(), name.size(), "%s", path.c_str());
        AVPLAY_CONVERT_HANDLE handle = nullptr;
        if (AVPLAY_OpenConvert(d.plugin, reinterpret_cast<const char(*)[MAX_PATH_LEN]>(name.data()), &channel, 1,
                               reencode, 0, nullptr, 0, nullptr, nullptr, &handle) != 0)
            return -1;
        Progress progress;
        AVPLAY_SetConvertCallBack(handle, &progress, &Progress::CallBack);
        const int state = AVPLAY_StartConvert(handle, 4000, 8000, avi.c_str(), 0) == 0 ? progress.WaitEnd() : -1;
        AVPLAY_CloseConvert(handle);
        return state;
    }

    TempFolder folder_;
};

}  // namespace

TEST_F(ConvertRangeStartTest, AKeyFrameStampedBeforeTheRangesStartDoesNotMoveIt)
{
    const std::string clip = MakeClip(folder_.Path());
    ASSERT_FALSE(clip.empty()) << "ffmpeg made no stream";
    // The picture at 4 s, where the range starts.
    const std::vector<uint8_t> atFour =
        FirstLuma({"-i", clip, "-vf", "select=eq(n\\,100)"}, folder_.Path());
    ASSERT_FALSE(atFour.empty());
    const Damage cases[] = {
        {"amber-asf", "fendra_amber.so", "-3000000"}, {"amber-asf", "fendra_amber.so", "-2500000"},
        {"amber-asf", "fendra_amber.so", "-6000000"}, {"amber-avi", "fendra_amber.so", "-3000000"},
        {"basalt", "fendra_basalt.so", "-3000000"},   {"cobalt", "fendra_cobalt.so", "-3000000"},
        {"dune", "fendra_dune.so", "-3000000"},       {"ember", "fendra_ember.so", "-3000000"},
        {"flint", "fendra_flint.so", "-3000000"},
    };
    int card = 0;
    for (const Damage& d : cases) {
        const std::string what = std::string(d.family) + ", the key frame at 6 s moved by " + d.shiftUs + " us";
        SCOPED_TRACE(what);
        const std::string out = folder_.Path() + "card" + std::to_string(card++) + "/";
        std::vector<ManifestFile> files;
        ASSERT_EQ(RunProgram({kBin + "fixturegen", d.family, "--out", out, "--days", "1", "--channels", "1",
                              "--seconds", "10", "--clip", clip, "--damage-at", "6", "--damage-time", d.shiftUs})
                      .status,
                  0);
        ASSERT_TRUE(Manifest::Read(out + "manifest.txt", files, nullptr) && !files.empty());
        for (const int reencode : {0, 1}) {
            SCOPED_TRACE(reencode ? "re-encoded" : "copied");
            const std::string avi = out + (reencode ? "reencoded.avi" : "copied.avi");
            EXPECT_EQ(ConvertRange(d, out + files[0].relativePath, files[0].channel, reencode, avi),
                      CONVERT_STATE_END);
            // From the picture at 4 s to the one at 8.5 s.
            const PacketEnds ends = ReadPacketEnds(avi);
            EXPECT_EQ(ends.pictures, 113);
            EXPECT_NEAR(ends.audio, ends.video, kPictureS + 1e-6) << "the sound ends with the pictures";
            const std::vector<uint8_t> first = FirstPictureLuma(avi);
            // ffmpeg decodes the first card's files to the same picture, byte for byte.
            if (card == 1) {
                EXPECT_EQ(FirstLuma({"-i", avi}, out), first) << "the picture read in the test process";
            }
            ASSERT_EQ(first.size(), atFour.size());
            EXPECT_GE(PlanePsnr(first.data(), kWidth, atFour.data(), kWidth, kWidth, kHeight), 30.0)
                << "the range's first picture is not the one at 4 s";
        }
    }
}
