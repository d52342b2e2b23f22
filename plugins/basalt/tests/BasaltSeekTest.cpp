// A seek lands on a key frame with the reading the recorder wrote in front of
// it, as play from the start meets it: on fixturegen's card (a reading in
// front of every fifth picture, a key frame every tenth) the key frame's own;
// on ffmpeg's stream (a key frame every twelfth picture) mostly one written a
// few pictures before. Nothing older comes, and the frames behind the key
// frame follow in file order. Every channel's reader of a two-channel card,
// at every key frame.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "BasaltManager.h"
#include "BasaltReader.h"
#include "FixtureTestSupport.h"
#include "KeptFrames.h"
#include "Manifest.h"

namespace {

const std::string kBin = TRAMVUE_BIN_DIR "/";

// Two seconds of ffmpeg's own H.264, a key frame every twelfth picture; its
// path, "" when ffmpeg cannot make it.
std::string MakeClipKeyEveryTwelfth(const std::string& folder)
{
    const std::string path = folder + "key-every-12.h264";
    const ProgramResult r = RunProgram(
        {"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
         "testsrc2=size=320x240:rate=25:duration=2", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
         "-x264-params", "keyint=12:min-keyint=12:scenecut=0:bframes=0:aud=1:repeat-headers=1", "-f", "h264", path});
    return r.status == 0 ? path : "";
}

// The reading in force at the key frame at line key: the last one in front
// of it; none when no reading lies between it and the key frame before.
std::vector<std::string> ReadingOf(const std::vector<std::string>& lines, size_t key)
{
    for (size_t i = key; i-- > 0;) {
        if (LineType(lines[i]) == int(FRAME_VIDEO_KEY))
            break;
        if (LineType(lines[i]) == int(FRAME_SIDE_DATA))
            return {lines[i]};
    }
    return {};
}

}  // namespace

TEST(BasaltSeek, ASeekDeliversTheReadingOfTheKeyFrameItLandsOn)
{
    TempFolder tmp;
    const std::string ffmpegClip = MakeClipKeyEveryTwelfth(tmp.Path());
    ASSERT_FALSE(ffmpegClip.empty()) << "ffmpeg made no H.264 stream";
    CBasaltManager manager;
    for (const std::string& clip : {std::string(), ffmpegClip}) {
        const std::string card = tmp.Path() + (clip.empty() ? "builtin/" : "ffmpeg/");
        std::vector<std::string> args = {kBin + "fixturegen", "basalt", "--out", card, "--channels", "2",
                                          "--seconds", "12"};
        if (!clip.empty())
            args.insert(args.end(), {"--clip", clip});
        ASSERT_EQ(RunProgram(args).status, 0);
        std::vector<ManifestFile> files;
        ASSERT_TRUE(Manifest::Read(card + "manifest.txt", files, nullptr));
        ASSERT_FALSE(files.empty());
        int readingsBeforeThePictureInFront = 0;
        for (const ManifestFile& f : files) {
            SCOPED_TRACE(f.relativePath + " channel " + std::to_string(f.channel) + (clip.empty() ? "" : ", ffmpeg's stream"));
            int result = -1;
            std::unique_ptr<CRecordingReader> reader(
                manager.Open((card + f.relativePath).c_str(), f.channel, nullptr, 0, 0, &result));
            ASSERT_TRUE(reader);
            const std::vector<std::string>& lines = f.frameLines;
            for (size_t key = 0; key < lines.size(); ++key) {
                if (LineType(lines[key]) != int(FRAME_VIDEO_KEY))
                    continue;
                // Between the key frame and the picture behind it; before the first picture for the first.
                const int64_t keyTime = std::stoll(lines[key]);
                const int64_t t = key < 3 ? keyTime - 1000000 : keyTime + 20000;
                std::vector<std::string> want = ReadingOf(lines, key);
                if (!want.empty() && LineType(lines[key - 1]) != int(FRAME_SIDE_DATA))
                    ++readingsBeforeThePictureInFront;
                for (size_t i = key; i < lines.size() && i < key + 6; ++i)
                    want.push_back(lines[i]);
                reader->SeekBegin();
                ASSERT_EQ(reader->SeekIFrame(t, 0), RESULT_OK);
                std::vector<std::string> got;
                FrameRecord main{}, aux{};
                while (got.size() < want.size() && reader->ReadFrame(&main, &aux) == RESULT_OK) {
                    got.push_back(FrameLine(main.time, main.type, main.data, main.length));
                    main = {};
                }
                EXPECT_EQ(got, want) << "a seek to " << t;
            }
        }
        // ffmpeg's key frames fall between the readings: most of theirs lie further back.
        if (!clip.empty()) {
            EXPECT_GT(readingsBeforeThePictureInFront, 10);
        }
    }
}
