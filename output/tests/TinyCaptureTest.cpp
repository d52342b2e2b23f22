// Tiny pictures from real H.264 streams that ffmpeg wrote: decoded by the
// engine's decoder, drawn through a drawing handle into an in-memory window
// (both drawing paths) and captured as BMP files, which ffmpeg must read back
// with the picture's colours.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "DrawOutput.h"
#include "MemoryWindow.h"
#include "TempFolder.h"
#include "TestPicture.h"
#include "VideoDecoder.h"

// POSIX leaves the declaration of this variable to the program; RunTool hands it on so that the
// tool inherits the environment.
extern char** environ;

namespace {

constexpr const char* kFallbackVariable = "TRAMVUE_DRAW_FALLBACK";

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, not an error, so callers have to check
    // the size before they index.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a program with its output in files of the folder; its exit status, or -1.
int RunTool(const std::vector<std::string>& args, const TempFolder& folder)
{
    // These actions are carried out in the child. Its input is /dev/null, so a tool that asks
    // something gets end of file and does not hang the test.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (folder / "tool.out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (folder / "tool.err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The pointers lead into the strings of args, which outlive the call, and the list must end
    // with a null pointer.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // The order matters: pid is meaningless if the spawn failed, and status is filled only by
    // waitpid. A program killed by a signal also gives -1.
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

struct Size {
    int width, height;
};

std::string SizeText(Size size)
{
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// ffmpeg's test pattern as H.264 elementary streams, one file per size, all
// in one run of ffmpeg.
bool EncodeWithFfmpeg(const std::vector<Size>& sizes, const TempFolder& folder)
{
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
    // All inputs come first, so that input number i is size number i for the "-map" options below.
    for (const Size size : sizes)
        args.insert(args.end(), {"-f", "lavfi", "-i", "testsrc=size=" + SizeText(size) + ":rate=25"});
    // ffmpeg options apply to the next output named, so each output repeats the full set. Without
    // B-frames the pictures are stored in the order they are shown, and aud=1 writes the
    // delimiters that AccessUnits cuts at.
    for (size_t i = 0; i < sizes.size(); ++i)
        args.insert(args.end(), {"-map", std::to_string(i), "-frames:v", "3", "-c:v", "libx264", "-pix_fmt",
                                 "yuv420p", "-bf", "0", "-x264-params", "aud=1", "-f", "h264",
                                 folder / ("clip" + std::to_string(i) + ".h264")});
    return RunTool(args, folder) == 0;
}

// A stream cut into its access units at the delimiters x264 was asked to write.
std::vector<std::vector<uint8_t>> AccessUnits(const std::vector<uint8_t>& stream)
{
    std::vector<size_t> starts;
    // Looks for a start code 00 00 01 followed by a NAL unit of type 9, the access unit delimiter.
    // A zero just before belongs to a four-byte start code: for 00 00 00 01 at offset 40 the match
    // is at 41 and the cut at 40. Writing i + 4 < size keeps streams under four bytes from
    // wrapping the unsigned size.
    for (size_t i = 0; i + 4 < stream.size(); ++i)
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1 && (stream[i + 3] & 0x1F) == 9)
            starts.push_back(i > 0 && stream[i - 1] == 0 ? i - 1 : i);
    std::vector<std::vector<uint8_t>> units;
    // Each unit ends where the next begins and the last one at the end of the stream. With starts
    // 0 and 700 in 1000 bytes, the units are 700 and 300 bytes long.
    for (size_t k = 0; k < starts.size(); ++k)
        units.emplace_back(stream.begin() + starts[k], k + 1 < starts.size() ? stream.begin() + starts[k + 1]
                                                                             : stream.end());
    return units;
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at)
{
    // The bytes are widened to unsigned first, as a byte of 0x80 or more shifted by 24 would not
    // fit a signed int. The caller sees to it that four bytes are there.
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

} // namespace

TEST(TinyCapture, FfmpegStreamsOfTinySizesDrawAndCapture)
{
    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    // x264 takes only even sizes for 4:2:0; the odd ones are covered by the
    // conversion and drawing tests.
    std::vector<Size> sizes;
    // Eight widths by four heights are 32 sizes, and 64 shots with both drawing paths.
    for (int w = 2; w <= 16; w += 2)
        for (int h : {2, 4, 6, 16})
            sizes.push_back(Size{w, h});
    ASSERT_TRUE(EncodeWithFfmpeg(sizes, folder));

    // What a shot needs for the check at the end, since the captures are read back together in a
    // single ffmpeg run.
    struct Shot {
        std::string what, bmp, raw;
        int width = 0, height = 0;
        std::vector<Rgb> expected;
    };
    std::vector<Shot> shots;
    for (size_t i = 0; i < sizes.size(); ++i)
        for (bool fallback : {false, true}) {
            Shot shot;
            shot.what = SizeText(sizes[i]) + (fallback ? " fallback" : " fast");
            const std::vector<std::vector<uint8_t>> units =
                AccessUnits(ReadBytes(folder / ("clip" + std::to_string(i) + ".h264")));
            ASSERT_EQ(units.size(), 3u) << shot.what << ": ffmpeg wrote no usable stream";
            // Set before the window, output and decoder of this shot are created, and removed
            // again after decoding.
            if (fallback)
                setenv(kFallbackVariable, "1", 1);
            else
                unsetenv(kFallbackVariable);

            CMemoryWindow window(352, 288);
            // Declared after the window and before the decoder, so that the decoder, which was
            // given a pointer to this output, is destroyed first and the window last.
            CDrawOutput output;
            ASSERT_EQ(output.SetHwnd(window.Handle()), 0);
            CH264Decoder decoder;
            decoder.SetDrawOutput(&output);
            ASSERT_EQ(decoder.Open(0), 1);
            for (size_t k = 0; k < units.size(); ++k)
                EXPECT_EQ(decoder.Decode(k == 0 ? 0 : 1, units[k].data(), int(units[k].size()), 0, 0), 1)
                    << shot.what << " record " << k;
            unsetenv(kFallbackVariable);
            // One presentation for each of the three units: no picture was held back or drawn
            // twice.
            EXPECT_EQ(window.GetPresentCount(), 3) << shot.what;
            EXPECT_EQ(window.GetLastPicture().width, 352) << shot.what;

            std::vector<uint8_t> y, u, v;
            ASSERT_TRUE(decoder.CopyLastPicture(y, u, v, shot.width, shot.height)) << shot.what;
            ASSERT_EQ(shot.width, sizes[i].width);
            ASSERT_EQ(shot.height, sizes[i].height);
            // The copied planes have no padding: a luma row is as long as the width, and a chroma
            // row is half of it, rounded up.
            const int chromaWidth = (shot.width + 1) / 2;
            for (int row = 0; row < shot.height; ++row)
                for (int x = 0; x < shot.width; ++x) {
                    const size_t c = size_t(row / 2) * chromaWidth + x / 2;
                    // The expected colour comes from the decoded planes, not from the test
                    // pattern, so coding losses do not count as errors.
                    shot.expected.push_back(Bt601(y[size_t(row) * shot.width + x], u[c], v[c]));
                }

            // Numbered by the shots already stored, so file k belongs to shots[k].
            shot.bmp = folder / ("shot" + std::to_string(shots.size()) + ".bmp");
            shot.raw = folder / ("shot" + std::to_string(shots.size()) + ".rgb");
            ASSERT_EQ(decoder.CaptureBMP(shot.bmp.c_str()), 0) << shot.what;
            const std::vector<uint8_t> file = ReadBytes(shot.bmp);
            // BMP rows are padded to a multiple of four bytes: width 2 needs 6 bytes and takes 8.
            // A 2 x 2 file is thus 54 + 16 = 70 bytes, 54 being the two headers.
            const size_t rowBytes = (size_t(shot.width) * 3 + 3) & ~size_t(3);
            ASSERT_EQ(file.size(), 54 + rowBytes * shot.height) << shot.what;
            EXPECT_EQ(Le32(file, 18), uint32_t(shot.width)) << shot.what;
            // A positive height in a BMP header means that the rows are stored from the bottom up.
            EXPECT_EQ(Le32(file, 22), uint32_t(shot.height)) << shot.what;
            shots.push_back(std::move(shot));
        }

    // ffmpeg reads every file back: each pixel has the decoded colour.
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
    for (const Shot& shot : shots)
        args.insert(args.end(), {"-i", shot.bmp});
    // Input i is the capture of shot i, and its raw pixels go to that shot's own file.
    for (size_t i = 0; i < shots.size(); ++i)
        args.insert(args.end(), {"-map", std::to_string(i), "-f", "rawvideo", "-pix_fmt", "rgb24", shots[i].raw});
    ASSERT_EQ(RunTool(args, folder), 0);
    for (const Shot& shot : shots) {
        const std::vector<uint8_t> rgb = ReadBytes(shot.raw);
        // Raw video has no header or row padding, only three bytes a pixel, red first. This check
        // also keeps the indexing below in range.
        ASSERT_EQ(rgb.size(), shot.expected.size() * 3) << shot.what;
        for (size_t p = 0; p < shot.expected.size(); ++p) {
            const Rgb& e = shot.expected[p];
            const Rgb got{rgb[p * 3], rgb[p * 3 + 1], rgb[p * 3 + 2]};
            EXPECT_TRUE(Near(got, e, 4))
                << shot.what << " pixel " << p % shot.width << "," << p / shot.width << ": " << got.r << ","
                << got.g << "," << got.b << " instead of " << e.r << "," << e.g << "," << e.b;
        }
    }
}
