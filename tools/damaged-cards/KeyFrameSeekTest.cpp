// Where a seek lands, through each family's plug-in as the engine loads it:
// on the last key frame at or before the time asked, so that the picture at
// that time is among those shown, none passed over; before the first key
// frame, on the first; past the last, on the last. On cards of fixturegen's
// clip and of a stream of ffmpeg's whose key frames lie 2.4 s and 1.2 s
// apart, every channel of a two-channel card, seeks in a row forwards and
// backwards as a user makes them, judged against the manifest's key frames.
#include <gtest/gtest.h>
#include <algorithm>
#include <sstream>
#include "DamagedCardSupport.h"
#include "FfmpegClip.h"
#include "FamilyParam.h"

namespace {

using namespace damaged_card;

// 6 s at 25 pictures a second, a key frame every 60 pictures: key frames at
// 0, 2.4 and 4.8 s of each pass of the clip. Its path, "" when ffmpeg failed.
std::string MakeLongGopClip(const std::string& folder)
{
    const std::string path = folder + "long-gop.h264";
    FixtureClip clip;
    return MakeFfmpegClip({"-f", "lavfi", "-i", "testsrc2=size=352x288:rate=25", "-frames:v", "150", "-c:v", "libx264",
                           "-preset", "veryfast", "-bf", "0", "-x264-params",
                           "keyint=60:min-keyint=60:scenecut=0:aud=1:repeat-headers=1", "-pix_fmt", "yuv420p", "-f",
                           "h264"},
                          path, clip)
               ? path
               : "";
}

std::vector<int64_t> KeyTimes(const ManifestFile& f)
{
    std::vector<int64_t> keys;
    for (const std::string& line : f.frameLines) {
        long long time = 0;
        unsigned type = 9;
        std::istringstream(line) >> time >> type;
        if (type == FRAME_VIDEO_KEY)
            keys.push_back(time);
    }
    return keys;
}

struct SeekCase {
    int64_t t;
    int64_t key;        // the key frame the seek lands on
    std::string what;
};

// Seeks in the order a user may make them: each key frame's time, the middle
// behind it and just before the next, forwards; past the last key frame;
// then back again, and before the first.
std::vector<SeekCase> SeeksOver(const std::vector<int64_t>& keys, const PictureEnds& ends)
{
    std::vector<SeekCase> cases;
    for (size_t k = 0; k < keys.size(); ++k) {
        cases.push_back({keys[k], keys[k], "on key frame " + std::to_string(k)});
        if (k + 1 < keys.size()) {
            cases.push_back({keys[k] + (keys[k + 1] - keys[k]) / 2, keys[k], "between key frames " + std::to_string(k)});
            cases.push_back({keys[k + 1] - 1, keys[k], "just before key frame " + std::to_string(k + 1)});
        }
    }
    cases.push_back({keys.back() + (ends.last - keys.back()) / 2, keys.back(), "past the last key frame"});
    cases.push_back({ends.last, keys.back(), "at the last picture"});
    for (size_t k = keys.size() - 1; k > 0; --k)
        cases.push_back({keys[k] - 1, keys[k - 1], "backwards, just before key frame " + std::to_string(k)});
    cases.push_back({keys.front() - 1, keys.front(), "before the first key frame"});
    return cases;
}

class KeyFrameSeek : public ::testing::TestWithParam<PlayFamily> {};

TEST_P(KeyFrameSeek, ASeekLandsOnTheLastKeyFrameAtOrBeforeItsTime)
{
    const PlayFamily family = GetParam();
    const LoadedPlugin p(family.plugin);
    ASSERT_TRUE(p.Ok()) << dlerror();
    TempFolder tmp;
    const std::string longGop = MakeLongGopClip(tmp.Path());
    ASSERT_FALSE(longGop.empty()) << "ffmpeg made no H.264 stream";
    int card = 0;
    for (const std::string& clip : {std::string(), longGop}) {
        std::vector<std::string> args = {"--channels", "2"};
        if (!clip.empty())
            args.insert(args.end(), {"--clip", clip});
        const std::string folder = tmp.Path() + "card" + std::to_string(card++) + "/";
        const std::vector<ManifestFile> files = WriteCard(family.name, folder, 14, args);
        ASSERT_FALSE(files.empty()) << "fixturegen wrote no card";
        for (const ManifestFile& f : files) {
            SCOPED_TRACE(f.relativePath + " channel " + std::to_string(f.channel) +
                         (clip.empty() ? "" : ", ffmpeg's stream"));
            const std::vector<int64_t> keys = KeyTimes(f);
            ASSERT_GE(keys.size(), 3u);
            void* handle = p.Open(folder + f.relativePath, f.channel);
            ASSERT_NE(handle, nullptr);
            for (const SeekCase& c : SeeksOver(keys, EndsOf(f))) {
                const int result = p.Seek(handle, c.t);
                // Before the recording a seek may fail: the reader stands at its start.
                if (c.t >= keys.front()) {
                    EXPECT_EQ(result, RESULT_OK) << c.what;
                }
                EXPECT_EQ(p.NextPicture(handle) - keys.front(), c.key - keys.front())
                    << "a seek " << c.what << ", to " << (c.t - keys.front()) / 1000 << " ms";
            }
            p.Close(handle);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Families, KeyFrameSeek,
                         ::testing::Values(PlayFamily{"flint", "fendra_flint"}, PlayFamily{"dune", "fendra_dune"},
                                           PlayFamily{"amber-asf", "fendra_amber"},
                                           PlayFamily{"amber-avi", "fendra_amber"},
                                           PlayFamily{"basalt", "fendra_basalt"}),
                         FamilyTestName);

}  // namespace
