// zentrik-probe over ffmpeg's own streams wrapped in the cobalt layout:
// streams with B-frames (ffmpeg -bf 2), whose decoder holds pictures back
// for reordering, show every picture at 1X, one per key frame in fast play,
// their first picture for a capture (and so the preview) and the new
// position after a seek; streams the decoder cannot show say so.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include "FfmpegClip.h"
#include "FixtureTestSupport.h"
#include "ProbeRun.h"

namespace {

// A five-second cobalt recording of 125 pictures of ffmpeg's stream.
std::string Recording(const std::string& folder, const std::vector<std::string>& encode)
{
    return FfmpegCobaltRecording(folder, "testsrc=size=352x288:rate=25", 125, encode, 5);
}

// How close a BMP file the probe wrote is to picture n (in showing order) of
// the stream ffmpeg made (PSNR in dB, 0 when it cannot be read).
double PsnrWithStreamPicture(const std::string& bmp, const std::string& stream, long long n)
{
    TempFolder scratch;
    const std::string picture = scratch.Path() + "picture.bmp";
    if (RunProgram({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", stream, "-vf",
                    "select=eq(n\\," + std::to_string(n) + ")", "-frames:v", "1", "-y", picture}).status != 0)
        return 0;
    const ProgramResult compare = RunProgram({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", bmp, "-i", picture,
                                              "-lavfi", "psnr=stats_file=-", "-f", "null", "-"});
    const size_t at = compare.out.find("psnr_avg:");
    return at == std::string::npos ? 0 : std::atof(compare.out.substr(at + 9).c_str());
}

TEST(ForeignStreamTest, BFramesShowEveryPictureInEveryWayOfPlaying)
{
    TempFolder folder;
    struct Case {
        const char* name;
        const char* keyInterval;
        int keyFrames;
    };
    // The recorders' group of ten, and ffmpeg's own default: one key frame in the file.
    for (const Case c : {Case{"gop10", "10", 13}, Case{"gop250", "250", 1}}) {
        SCOPED_TRACE(c.name);
        const std::string file = Recording(folder.Path() + c.name + "/", {"-pix_fmt", "yuv420p", "-c:v", "libx264",
                                                                          "-bf", "2", "-g", c.keyInterval, "-f",
                                                                          "h264"});
        ASSERT_FALSE(file.empty());
        const std::string bmp = folder.Path() + c.name + ".bmp";
        const ProgramResult capture = Probe({"capture", file, bmp});
        EXPECT_EQ(capture.status, 0) << capture.out;
        EXPECT_NE(capture.out.find("capture 0 size 352x288"), std::string::npos) << capture.out;
        // The captured picture is the stream's first.
        EXPECT_GE(PsnrWithStreamPicture(bmp, folder.Path() + c.name + "/stream.es", 0), 30.0);

        const ProgramResult normal = Probe({"play", "--seconds", "20", file});
        // Each with a time of its own (a repeat of the last picture has none).
        EXPECT_EQ(Value(normal.out, "pictures"), 125) << normal.out;
        EXPECT_NE(normal.out.find("order ok"), std::string::npos) << normal.out;
        EXPECT_EQ(Value(normal.out, "end"), 1) << normal.out;
        // Every key frame; before them, what was read ahead at 1X before
        // the rate was set (at most ten records) may show too.
        const ProgramResult fast = Probe({"play", "--rate", "4", "--seconds", "20", file});
        EXPECT_GE(Value(fast.out, "pictures"), c.keyFrames) << fast.out;
        EXPECT_LE(Value(fast.out, "pictures"), c.keyFrames + 10) << fast.out;
        EXPECT_EQ(Value(fast.out, "problem"), 0) << fast.out;
    }
    // After a seek the first picture shown is one of the new position, not
    // one the decoder held back from before it.
    const std::string file = folder.Path() + "gop10/230115-101500-101505-10100P000000-0001.h264";
    TempFolder shots;
    const ProgramResult seek = Probe({"play", "--seek", "3000", "--seconds", "20", "--shots", shots.Path(), file});
    const long long landed = Value(seek.out, "landed_ms");
    EXPECT_GE(landed, 2500) << seek.out;
    EXPECT_LE(landed, 3100) << seek.out;
    // The picture drawn is the key frame landed on or one just after it
    // (timed by the record that let it out), never one from before the seek
    // (those are 10-12 dB away; the shot carries the on-screen texts, so a
    // match stays below a capture's 30).
    double best = 0;
    for (long long n = landed / 40 - 3; n <= landed / 40; ++n)
        best = std::max(best, PsnrWithStreamPicture(shots.Path() + "seek-ch0.bmp", folder.Path() + "gop10/stream.es", n));
    EXPECT_GE(best, 24.0) << seek.out;
}

// Pictures in a format the player cannot show, or no H.264 at all: the
// engine says so for the channel (the program tells the user once).
TEST(ForeignStreamTest, StreamsThePlayerCannotShowAreSaidToBeSo)
{
    TempFolder folder;
    struct Case {
        const char* name;
        std::vector<std::string> encode;
        int problem;
    };
    const Case cases[] = {
        {"plain", {"-pix_fmt", "yuv420p", "-c:v", "libx264", "-f", "h264"}, 0},
        {"high422", {"-pix_fmt", "yuv422p", "-c:v", "libx264", "-profile:v", "high422", "-f", "h264"}, 1},
        {"high10", {"-pix_fmt", "yuv420p10le", "-c:v", "libx264", "-profile:v", "high10", "-f", "h264"}, 1},
        {"hevc", {"-pix_fmt", "yuv420p", "-c:v", "libx265", "-x265-params", "log-level=error", "-f", "hevc"}, 1},
        {"mpeg4", {"-pix_fmt", "yuv420p", "-c:v", "mpeg4", "-f", "m4v"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = Recording(folder.Path() + c.name + "/", c.encode);
        ASSERT_FALSE(file.empty());
        const ProgramResult play = Probe({"play", "--seconds", "20", file});
        EXPECT_EQ(Value(play.out, "problem"), c.problem) << play.out;
        EXPECT_EQ(Value(play.out, "pictures"), c.problem ? 0 : 125) << play.out;
    }
}

}  // namespace
