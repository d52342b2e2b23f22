// zentrik-probe over recordings of one picture, whose headers give them no
// length (an ASF header's whole seconds, an AVI's frame count over its rate):
// play shows the picture and ends, and a conversion ends whole.
#include <gtest/gtest.h>
#include <unistd.h>
#include "AmberWriters.h"
#include "FixtureCard.h"
#include "FixtureClip.h"
#include "FixtureTestSupport.h"
#include "ProbeRun.h"

namespace {

const std::string kBin = TRAMVUE_BIN_DIR "/";

struct OnePicture {
    const char* family;
    std::string name;
    std::vector<uint8_t> bytes;
};

std::vector<OnePicture> OnePictureRecordings()
{
    const ClipFrame& key = FixtureClip::Builtin().Frames()[0];
    AmberAsfSpec asf;
    asf.playDuration = uint64_t(FixtureClip::kFrameStepUs) * 10;     // 40 ms: 0 whole seconds
    asf.userData = BuildAmberUserData(AmberUserDataSpec{});
    return {
        {"amber-asf", "A20230220-10150000N1P0.264",
         BuildAmberAsf(asf, {{kAmberAsfVideo, asf.prerollMs, true, key.bytes}})},
        {"amber-avi", "A20230220-10150000N1P0.avi", BuildAmberAvi({{0, true, key.bytes}}, FixtureClip::kFrameRate)},
    };
}

}  // namespace

TEST(OnePictureTest, PlayShowsThePictureAndAConversionEndsWhole)
{
    if (access((kBin + "fendra_amber.so").c_str(), F_OK) != 0)
        GTEST_SKIP() << "fendra_amber is not built";
    TempFolder folder;
    for (const OnePicture& r : OnePictureRecordings()) {
        SCOPED_TRACE(r.family);
        const std::string file = folder.Path() + r.name;
        ASSERT_TRUE(WriteFileBytes(file, r.bytes));
        const ProgramResult capture = Probe({"capture", file, folder.Path() + "shot.bmp"});
        ASSERT_NE(capture.out.find("capture 0 size 352x288"), std::string::npos) << capture.out;

        const ProgramResult play = Probe({"play", "--seconds", "10", file});
        EXPECT_EQ(play.status, 0) << play.out;
        // Drawn once, then the end; the callback counts the picture with
        // the repeats, as the recording's time 0 is the time a repeat carries.
        EXPECT_EQ(Value(play.out, "window 0 presented"), 1) << play.out;
        EXPECT_EQ(Value(play.out, "end"), 1) << play.out;

        for (const char* reencode : {"", "--reencode"}) {
            SCOPED_TRACE(reencode);
            std::vector<std::string> args = {"convert", "--out", folder.Path() + "out.avi", file};
            if (*reencode)
                args.insert(args.begin() + 1, reencode);
            const ProgramResult convert = Probe(args);
            EXPECT_EQ(Value(convert.out, "state"), 1) << convert.out;   // whole, not "ended early"
            const ProgramResult frames =
                RunProgram({"/usr/bin/ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                            "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", folder.Path() + "out.avi"});
            EXPECT_EQ(std::atoi(frames.out.c_str()), 1) << frames.out;
        }
    }
}
