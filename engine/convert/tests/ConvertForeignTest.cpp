// Conversions of recordings whose pictures fixturegen did not write: streams
// that ffmpeg makes here (tiny and huge sizes, noise, other profiles and
// codecs) wrapped in the cobalt layout, and copies of a recording cut short
// or damaged. What a job says at its end is held against what its AVI file
// holds, as ffprobe and ffmpeg read it.
#include <gtest/gtest.h>
#include <unistd.h>
#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include "AVFileManager.h"
#include "AVPlayConvert.h"
#include "ConvertCheck.h"
#include "FfmpegClip.h"
#include "FixtureTestSupport.h"

namespace {

const std::string kBin = TRAMVUE_BIN_DIR "/";
const char* const kPlugin = "fendra_cobalt.so";

struct JobResult {
    int open = -1;
    int state = -1;
    int position = 0;
    std::vector<int> widths;
    int width = 0, height = 0, scaled = 0;
};

// Opens the files as one conversion and, when that succeeds, converts from
// startMs to endMs (endMs < 0: the whole of the first file).
// afterOpen runs once the job has opened the recordings, before it starts.
JobResult Convert(const std::vector<std::string>& files, int reencode, const std::string& out, int startMs = 0,
                  int endMs = -1, const std::function<void()>& afterOpen = {})
{
    JobResult r;
    std::vector<std::array<char, MAX_PATH_LEN>> paths(files.size());
    std::vector<int> channels;
    for (size_t i = 0; i < files.size(); ++i) {
        snprintf(paths[i].data(), MAX_PATH_LEN, "%s", files[i].c_str());
        channels.push_back(int(i));
    }
    r.widths.assign(files.size(), -1);
    std::vector<int> heights(files.size(), -1);
    AVPLAY_CONVERT_HANDLE handle = nullptr;
    r.open = AVPLAY_OpenConvert(kPlugin, reinterpret_cast<const char(*)[MAX_PATH_LEN]>(paths.data()),
                                channels.data(), int(files.size()), reencode, 0, nullptr, 0, r.widths.data(),
                                heights.data(), &handle);
    if (r.open != 0) {
        EXPECT_EQ(handle, nullptr);
        return r;
    }
    AVPLAY_GetConvertSize(handle, &r.width, &r.height, &r.scaled);
    if (endMs < 0) {
        int result = 1;
        std::unique_ptr<CAVFileReader> reader(
            CAVFileManager::GetInstance()->OpenReader(kPlugin, files[0].c_str(), 0, nullptr, 0, 1, &result));
        FileInfo info{};
        if (reader)
            reader->GetFileInfo(&info);
        endMs = info.durationMs;
    }
    if (afterOpen)
        afterOpen();
    Progress job;
    AVPLAY_SetConvertCallBack(handle, &job, &Progress::CallBack);
    if (AVPLAY_StartConvert(handle, startMs, endMs, out.c_str(), 0) == 0) {
        r.state = job.WaitEnd();
        r.position = job.LastPosition();
    }
    AVPLAY_CloseConvert(handle);
    return r;
}

// A cobalt recording, in a folder of its own, of the stream ffmpeg makes
// from `source` with the encoder options given; a clip of fewer pictures
// than the recording's seconds need is repeated.
std::string ForeignRecording(const std::string& folder, const std::string& source, int seconds,
                             const std::vector<std::string>& encode, int channel = 0, int pictures = 0)
{
    return FfmpegCobaltRecording(folder, source, pictures > 0 ? pictures : seconds * 25, encode, seconds, channel);
}

const std::vector<std::string> kH264 = {"-pix_fmt", "yuv420p", "-c:v", "libx264", "-g", "10", "-bf", "0",
                                        "-f", "h264"};

std::string Noise(int width, int height)
{
    return "nullsrc=s=" + std::to_string(width) + "x" + std::to_string(height) +
           ":r=25,geq=lum='random(1)*255':cb='random(2)*255':cr='random(3)*255'";
}

std::string TestPicture(int width, int height)
{
    return "testsrc=size=" + std::to_string(width) + "x" + std::to_string(height) + ":rate=25";
}

class ConvertForeignTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CAVFileManager::GetInstance()->ScanFolder(TRAMVUE_BIN_DIR); }
    static void TearDownTestSuite() { CAVFileManager::ReleaseInstance(); }

    // ffprobe's view, and every picture decodes without a word (in the same
    // run: ffprobe decodes them all to count them, and reads the file once).
    static std::map<std::string, std::string> ExpectCleanAvi(const std::string& path)
    {
        TempFolder scratch;
        ToolRun decode;
        auto p = ProbeAvi(path, scratch.Path(), &decode);
        EXPECT_EQ(p["format"], "avi") << path;
        EXPECT_EQ(p["v.nb_read_frames"], p["v.nb_frames"]) << path;
        EXPECT_EQ(decode.status, 0) << path;
        EXPECT_EQ(decode.err, "") << path;
        return p;
    }

    // The AVI file ends with its index, which lists every chunk.
    static void ExpectIndex(const std::string& path)
    {
        const std::vector<uint8_t> b = ReadFileBytes(path);
        ASSERT_GT(b.size(), 2056u) << path;
        const uint32_t moviBytes = uint32_t(b[2040] | b[2041] << 8 | b[2042] << 16 | uint32_t(b[2043]) << 24);
        const size_t index = 2044 + size_t(moviBytes);
        ASSERT_LE(index + 8, b.size()) << path;
        EXPECT_EQ(std::string(b.begin() + long(index), b.begin() + long(index) + 4), "idx1") << path;
        EXPECT_EQ(b[44] & 0x10, 0x10) << "has-index flag of " << path;
    }
};

// Xvid writes a tiny picture's headers and noise into far more than twice
// its pixels, and never looks at the room it was given: every size gets a
// buffer of its worst case, and the mosaic of tiny cells converts whole.
TEST_F(ConvertForeignTest, TinyNoisePicturesReencodeWhole)
{
    TempFolder folder;
    struct Size {
        int width, height, channels;
    };
    std::vector<Size> sizes;
    for (const int side : {2, 4, 6, 8, 14, 16, 18, 32})
        sizes.push_back({side, side, 1});
    for (const Size s : {Size{2, 32, 1}, Size{32, 2, 1}, Size{6, 30, 1}, Size{4, 4, 4}, Size{2, 2, 9}})
        sizes.push_back(s);
    for (const Size& s : sizes) {
        const std::string name = std::to_string(s.width) + "x" + std::to_string(s.height) + "x" +
                                 std::to_string(s.channels);
        SCOPED_TRACE(name);
        // One second of noise, encoded once for every channel.
        const std::vector<std::string> files =
            FfmpegCobaltRecordings(folder.Path() + name + "/", Noise(s.width, s.height), 25, kH264, 1, s.channels);
        ASSERT_EQ(files.size(), size_t(s.channels));
        // In a process of its own: an overrun must not take the test with it.
        const std::string avi = folder.Path() + name + ".avi";
        std::vector<std::string> args = {"/usr/bin/timeout", "120", kBin + "zentrik-probe", "convert", "--out", avi,
                                         "--reencode"};
        args.insert(args.end(), files.begin(), files.end());
        const ProgramResult run = RunProgram(args);
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_NE(run.out.find("state 1 "), std::string::npos) << run.out;
        if (run.status != 0)
            continue;
        auto p = ExpectCleanAvi(avi);
        const int columns = s.channels == 1 ? 1 : s.channels <= 4 ? 2 : 3;
        EXPECT_EQ(p["v.width"], std::to_string(columns * s.width));
        EXPECT_EQ(p["v.nb_frames"], "25");
    }
}

// A mosaic of 4096-pixel channels is wider than the 13 bits in which the
// codec writes a width: it is made smaller, every cell alike, and the AVI
// header, the stream and the pictures agree.
TEST_F(ConvertForeignTest, MosaicWiderThanTheCodecCodesIsScaledToFit)
{
    // The width is what is tried; pictures half as high as 4096x2160 halve
    // every picture's cost, and their proportions are kept all the same
    // (a cell's rounding stays well within the bound below).
    constexpr int kWidth = 4096, kHeight = 1080;
    TempFolder folder;
    // One group of ten pictures, repeated for the second.
    std::vector<std::string> fast = kH264;
    fast.insert(fast.begin(), {"-preset", "ultrafast"});
    const std::string file = ForeignRecording(folder.Path() + "uhd/", TestPicture(kWidth, kHeight), 1, fast, 0, 10);
    ASSERT_FALSE(file.empty());
    struct Case {
        int channels, columns, rows;
    };
    for (const Case c : {Case{2, 2, 1}, Case{9, 3, 3}}) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels");
        const std::string avi = folder.Path() + std::to_string(c.channels) + ".avi";
        // Half a second is enough to see the pictures.
        const JobResult r = Convert(std::vector<std::string>(size_t(c.channels), file), 1, avi, 0, 0);
        ASSERT_EQ(r.open, 0);
        EXPECT_EQ(r.state, CONVERT_STATE_END);
        EXPECT_EQ(r.scaled, 1);
        EXPECT_LT(r.width, 8192);
        EXPECT_LT(r.height, 8192);
        EXPECT_EQ(r.width % (2 * c.columns), 0);
        const int cellWidth = r.width / c.columns, cellHeight = r.height / c.rows;
        // The proportions of the pictures stay.
        EXPECT_NEAR(double(cellWidth) / cellHeight, double(kWidth) / kHeight, 0.01);
        TempFolder scratch;
        const ToolRun stream = RunTool({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                        "stream=width,height", "-of", "csv=p=0", avi}, scratch.Path());
        EXPECT_EQ(stream.out, std::to_string(r.width) + "," + std::to_string(r.height) + "\n");
        const std::vector<uint8_t> b = ReadFileBytes(avi);
        EXPECT_EQ(uint32_t(b[64] | b[65] << 8 | b[66] << 16), uint32_t(r.width)) << "AVI header width";

        // Every cell holds the first picture, made smaller the way ffmpeg does it.
        const std::string mosaic = scratch.Path() + "mosaic.y", cell = scratch.Path() + "cell.y";
        ASSERT_EQ(RunTool({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", avi, "-frames:v", "1", "-f", "rawvideo",
                           "-pix_fmt", "gray", "-y", mosaic}, scratch.Path()).status, 0);
        ASSERT_EQ(RunTool({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", folder.Path() + "uhd/stream.es",
                           "-frames:v", "1", "-vf", "scale=" + std::to_string(cellWidth) + ":" +
                           std::to_string(cellHeight) + ":flags=area", "-f", "rawvideo", "-pix_fmt", "gray", "-y",
                           cell}, scratch.Path()).status, 0);
        const std::vector<uint8_t> m = ReadFileBytes(mosaic), expected = ReadFileBytes(cell);
        ASSERT_EQ(m.size(), size_t(r.width) * size_t(r.height));
        ASSERT_EQ(expected.size(), size_t(cellWidth) * size_t(cellHeight));
        for (int i = 0; i < c.channels; ++i) {
            const uint8_t* at = m.data() + size_t(i / c.columns) * cellHeight * r.width + size_t(i % c.columns) * cellWidth;
            EXPECT_GE(PlanePsnr(at, r.width, expected.data(), cellWidth, cellWidth, cellHeight), 28.0) << "cell " << i;
        }
    }
}

// Pictures the decoder cannot show, or no H.264 at all: the open says so,
// and no file of 0 x 0 pictures is ever made.
TEST_F(ConvertForeignTest, PicturesTheDecoderCannotShowAreRefusedWithTheirCause)
{
    TempFolder folder;
    // Small pictures, ten of them repeated for the recording's three
    // seconds: the profiles and codecs are what is tried (the open judges
    // the first key frame), and x265 takes its time over every pixel.
    constexpr int kWidth = 176, kPictures = 10;
    const std::string source = TestPicture(kWidth, 144);
    struct Case {
        const char* name;
        std::vector<std::string> encode;
    };
    const Case cases[] = {
        {"high422", {"-pix_fmt", "yuv422p", "-c:v", "libx264", "-profile:v", "high422", "-f", "h264"}},
        {"high10", {"-pix_fmt", "yuv420p10le", "-c:v", "libx264", "-profile:v", "high10", "-f", "h264"}},
        {"high444", {"-pix_fmt", "yuv444p", "-c:v", "libx264", "-profile:v", "high444", "-f", "h264"}},
        {"hevc", {"-pix_fmt", "yuv420p", "-c:v", "libx265", "-x265-params", "log-level=error", "-f", "hevc"}},
        {"mpeg4", {"-pix_fmt", "yuv420p", "-c:v", "mpeg4", "-f", "m4v"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = ForeignRecording(folder.Path() + c.name + "/", source, 3, c.encode, 0, kPictures);
        ASSERT_FALSE(file.empty());
        for (const int reencode : {0, 1}) {
            const std::string avi = folder.Path() + c.name + std::to_string(reencode) + ".avi";
            const JobResult r = Convert({file}, reencode, avi);
            EXPECT_EQ(r.open, CONVERT_RESULT_CANNOT_DECODE) << "reencode " << reencode;
            EXPECT_EQ(r.widths[0], -1) << "no size is made up";
            EXPECT_NE(access(avi.c_str(), F_OK), 0);
        }
    }
    // Beside a channel that decodes, the open still fails, for that cause.
    const std::string good = ForeignRecording(folder.Path() + "good/", source, 3, kH264, 1, kPictures);
    const JobResult mixed = Convert({good, folder.Path() + "hevc/" + "230115-101500-101503-10100P000000-0001.h264"},
                                    1, folder.Path() + "mixed.avi");
    EXPECT_EQ(mixed.open, CONVERT_RESULT_CANNOT_DECODE);
    EXPECT_EQ(mixed.widths[0], kWidth);
    // A recording without a picture (empty) is one that cannot be opened for conversion.
    const std::string empty = folder.Path() + "230115-101500-101503-10100P000000-0001.h264";
    WriteFileBytes(empty, {});
    EXPECT_EQ(Convert({empty}, 0, folder.Path() + "empty.avi").open, 1);
    EXPECT_NE(access((folder.Path() + "empty.avi").c_str(), F_OK), 0);
}

// A card pulled out during a job: the recording stops delivering before the
// range's end. The job ends saying so, with a whole, indexed file of what was
// there. A file cut before the job opened it is a shorter recording, and its
// conversion is whole.
TEST_F(ConvertForeignTest, RecordingCutShortEndsEarlyWithAWholeFile)
{
    TempFolder folder;
    // Noise: recordings far larger than what a reader holds in memory at a
    // time. A second of it, repeated, makes them as large.
    const std::vector<std::string> both =
        FfmpegCobaltRecordings(folder.Path() + "whole/", Noise(176, 144), 25, kH264, 10, 2);
    ASSERT_EQ(both.size(), 2u);
    const std::string whole = both[0], second = both[1];
    ASSERT_GT(std::filesystem::file_size(whole), 4u << 20);
    auto copyOf = [&](const std::string& path, const std::string& to) {
        CreateFolderTree(folder.Path() + to);
        const std::string copy = folder.Path() + to + path.substr(path.rfind('/') + 1);
        EXPECT_TRUE(WriteFileBytes(copy, ReadFileBytes(path)));
        return copy;
    };
    auto cut = [](const std::string& path) {
        ASSERT_EQ(truncate(path.c_str(), off_t(std::filesystem::file_size(path) * 4 / 10)), 0);
    };
    struct Case {
        const char* name;
        bool cutBeforeOpen;
        std::vector<bool> pulled;       // the files cut once the job has opened them
        int reencode, endMs, state;
    };
    const Case cases[] = {
        {"one channel as recorded", false, {true}, 0, -1, CONVERT_STATE_ENDED_EARLY},
        {"a range past the cut", false, {true}, 1, 8000, CONVERT_STATE_ENDED_EARLY},
        {"both channels of a mosaic", false, {true, true}, 1, -1, CONVERT_STATE_ENDED_EARLY},
        {"the second channel of a mosaic", false, {false, true}, 1, -1, CONVERT_STATE_ENDED_EARLY},
        {"a range before the cut", false, {true}, 0, 2000, CONVERT_STATE_END},
        {"the whole recording", false, {false, false}, 1, -1, CONVERT_STATE_END},
        {"a file cut before the job", true, {false}, 0, -1, CONVERT_STATE_END},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string to = "case" + std::to_string(n++) + "/";
        std::vector<std::string> files = {copyOf(whole, to)};
        if (c.pulled.size() > 1)
            files.push_back(copyOf(second, to));
        if (c.cutBeforeOpen)
            cut(files[0]);
        const std::string avi = folder.Path() + std::string(c.name) + ".avi";
        const JobResult r = Convert(files, c.reencode, avi, 0, c.endMs, [&] {
            for (size_t i = 0; i < files.size(); ++i)
                if (c.pulled[i])
                    cut(files[i]);
        });
        ASSERT_EQ(r.open, 0);
        EXPECT_EQ(r.state, c.state);
        ExpectIndex(avi);
        auto p = ExpectCleanAvi(avi);
        const int frames = atoi(p["v.nb_frames"].c_str());
        if (c.cutBeforeOpen || (c.state == CONVERT_STATE_ENDED_EARLY && c.pulled[0])) {
            EXPECT_LT(r.position, 4500);
            EXPECT_NEAR(frames, 100, 12);
        } else if (c.state == CONVERT_STATE_END) {
            EXPECT_GE(frames, c.endMs < 0 ? 249 : 2500 / 40 - 1);
        }
    }
}

// The first key frame's time is damaged to the end of the 64-bit range: the
// range from the start still converts the recording, with no picture that
// cannot be decoded.
TEST_F(ConvertForeignTest, FirstKeyFrameTimedAtTheEndOfTimeConvertsTheWholeRecording)
{
    TempFolder folder;
    const std::string file = ForeignRecording(folder.Path() + "time/", TestPicture(352, 288), 6, kH264);
    ASSERT_FALSE(file.empty());
    std::vector<uint8_t> bytes = ReadFileBytes(file);
    // The first video chunk after the 176-byte header and the first sound chunk.
    size_t at = 176;
    while (at + 24 <= bytes.size() && !(bytes[at + 1] == '0' && bytes[at + 2] == 'd' && bytes[at + 3] == 'c'))
        at += 8;
    ASSERT_LT(at + 24, bytes.size());
    const uint64_t late = uint64_t(INT64_MAX) - 5;
    for (int i = 0; i < 8; ++i)
        bytes[at + 16 + size_t(i)] = uint8_t(late >> (8 * i));
    ASSERT_TRUE(WriteFileBytes(file, bytes));
    for (const int reencode : {0, 1}) {
        SCOPED_TRACE(reencode);
        const std::string avi = folder.Path() + std::to_string(reencode) + ".avi";
        const JobResult r = Convert({file}, reencode, avi);
        ASSERT_EQ(r.open, 0);
        EXPECT_EQ(r.state, CONVERT_STATE_END);
        auto p = ExpectCleanAvi(avi);
        // The reader takes the damaged key frame for a damaged record: at most
        // its key interval (10 pictures) is lost, never the rest.
        const int frames = atoi(p["v.nb_frames"].c_str());
        EXPECT_GE(frames, 150 - 10 - 1);
        EXPECT_LE(frames, 152);
    }
}

// The first key frame's length is damaged (past the file's end, or cut to a
// few bytes): the damaged record costs only itself. The job opens the copy,
// tells the pictures' size from the pictures that follow (never 0 x 0), and
// converts them to the end; refusing the copy would lose the whole recording.
TEST_F(ConvertForeignTest, FirstKeyFrameOfADamagedLengthCostsOnlyItself)
{
    TempFolder folder;
    const std::string file = ForeignRecording(folder.Path() + "length/", TestPicture(352, 288), 4, kH264);
    ASSERT_FALSE(file.empty());
    const std::vector<uint8_t> bytes = ReadFileBytes(file);
    size_t at = 176;
    while (at + 24 <= bytes.size() && !(bytes[at + 1] == '0' && bytes[at + 2] == 'd' && bytes[at + 3] == 'c'))
        at += 8;
    ASSERT_LT(at + 24, bytes.size());
    for (const uint32_t length : {0xFFFFFFF0u, 5u}) {
        std::vector<uint8_t> damaged = bytes;
        for (int i = 0; i < 4; ++i)
            damaged[at + 8 + size_t(i)] = uint8_t(length >> (8 * i));
        const std::string copy = folder.Path() + std::to_string(length) + "/" + file.substr(file.rfind('/') + 1);
        CreateFolderTree(folder.Path() + std::to_string(length) + "/");
        ASSERT_TRUE(WriteFileBytes(copy, damaged));
        for (const int reencode : {0, 1}) {
            SCOPED_TRACE(std::to_string(length) + (reencode ? " re-encoded" : " as recorded"));
            const std::string avi = folder.Path() + std::to_string(length) + "-" + std::to_string(reencode) + ".avi";
            const JobResult r = Convert({copy}, reencode, avi);
            ASSERT_EQ(r.open, 0) << "the damaged copy was refused";
            EXPECT_EQ(r.widths[0], 352);
            EXPECT_EQ(r.state, CONVERT_STATE_END);
            // Copied as recorded, the damaged record and the pictures that
            // lean on it stay in the file as they were on the card.
            TempFolder scratch;
            auto p = reencode ? ExpectCleanAvi(avi) : ProbeAvi(avi, scratch.Path());
            EXPECT_EQ(p["v.width"], "352");
            // At most the damaged key frame's interval (10 of 100 pictures) is lost.
            const int frames = atoi(p["v.nb_read_frames"].c_str());
            EXPECT_GE(frames, 100 - 10 - 1);
            EXPECT_LE(frames, 101);
        }
    }
}

// A disk with room for the pictures but not for the index: the job does not
// say that it ended well. The process's file size limit stands in for the
// full disk (no file system can be made here without root).
TEST_F(ConvertForeignTest, IndexThatDoesNotFitIsAFullDisk)
{
    TempFolder folder;
    const std::string file = ForeignRecording(folder.Path() + "f/", TestPicture(352, 288), 4, kH264);
    ASSERT_FALSE(file.empty());
    const std::string whole = folder.Path() + "whole.avi";
    ASSERT_EQ(Convert({file}, 0, whole).state, CONVERT_STATE_END);
    const std::vector<uint8_t> b = ReadFileBytes(whole);
    const size_t index = 2044 + size_t(b[2040] | b[2041] << 8 | b[2042] << 16 | size_t(b[2043]) << 24);
    ASSERT_LT(index, b.size());
    // Every chunk fits, half of the index does not.
    const uint64_t room = index + (b.size() - index) / 2;
    const std::string avi = folder.Path() + "limited.avi";
    const int state = RunWithFileSizeLimit(room, [&] {
        const JobResult r = Convert({file}, 0, avi);
        return r.open == 0 ? r.state : 100 + r.open;
    });
    EXPECT_EQ(state, CONVERT_STATE_DISK_FULL);
    EXPECT_LE(ReadFileBytes(avi).size(), size_t(room));
}

}  // namespace
