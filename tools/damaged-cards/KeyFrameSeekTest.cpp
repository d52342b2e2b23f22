// Where a seek lands, through each family's plug-in as the engine loads it:
// on the last key frame at or before the time asked, so that the picture at
// that time is among those shown, none passed over; before the first key
// frame, on the first; past the last, on the last. A key frame whose time is
// out of line with the pictures around it (stamped seconds early, even
// within the recording) says nothing of where a time lies: a seek passes
// over it to the key frame before. On cards of fixturegen's clip and of
// ffmpeg's streams whose key frames lie 2.4 s and 1 s apart, one with a key
// frame 5 s early and one with its last key frame 300 s early, and cards as
// recorders leave them (pictures missing, jitter, a 60 s pause, 12.5
// pictures a second), every channel of a two-channel card, seeks in a row
// forwards and backwards as a user makes them, judged against the key frames
// of the undamaged card.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include "DamagedCardSupport.h"
#include "FfmpegClip.h"
#include "FamilyParam.h"

namespace {

using namespace damaged_card;

// 6 s at 25 pictures a second, a key frame every 60 pictures: key frames at
// 0, 2.4 and 4.8 s of each pass of the clip. Seeks are judged by the key
// frames' times alone: its pictures are small (another size than fixturegen's
// clip still), which is most of what ffmpeg spends. Its path, "" when ffmpeg
// failed.
std::string MakeLongGopClip(const std::string& folder)
{
    const std::string path = folder + "long-gop.h264";
    FixtureClip clip;
    return MakeFfmpegClip({"-f", "lavfi", "-i", "testsrc2=size=176x144:rate=25", "-frames:v", "150", "-c:v", "libx264",
                           "-preset", "veryfast", "-bf", "0", "-x264-params",
                           "keyint=60:min-keyint=60:scenecut=0:aud=1:repeat-headers=1", "-pix_fmt", "yuv420p", "-f",
                           "h264"},
                          path, clip)
               ? path
               : "";
}

// Each picture's time in the manifest, and whether it is a key frame.
std::vector<std::pair<int64_t, bool>> PicturesOf(const ManifestFile& f)
{
    std::vector<std::pair<int64_t, bool>> pictures;
    for (const std::string& line : f.frameLines) {
        long long time = 0;
        unsigned type = 9;
        std::istringstream(line) >> time >> type;
        if (type <= FRAME_VIDEO)
            pictures.push_back({time, type == FRAME_VIDEO_KEY});
    }
    return pictures;
}

// The key frames of the undamaged file, and those of them whose time the
// damaged one moved.
struct KeyFrames {
    std::vector<int64_t> all;
    std::set<int64_t> moved;
};

KeyFrames KeysOf(const ManifestFile& intact, const ManifestFile& damaged)
{
    KeyFrames keys;
    const auto truth = PicturesOf(intact), placed = PicturesOf(damaged);
    for (size_t i = 0; i < truth.size(); ++i) {
        if (!truth[i].second)
            continue;
        keys.all.push_back(truth[i].first);
        if (i >= placed.size() || placed[i].first != truth[i].first)
            keys.moved.insert(truth[i].first);
    }
    return keys;
}

struct SeekCase {
    int64_t t;
    std::string what;
};

// Seeks in the order a user may make them: each key frame's time, the middle
// behind it and just before the next, forwards; past the last key frame;
// then back again, and before the first.
std::vector<SeekCase> SeeksOver(const std::vector<int64_t>& keys, const PictureEnds& ends)
{
    std::vector<SeekCase> cases;
    for (size_t k = 0; k < keys.size(); ++k) {
        cases.push_back({keys[k], "on key frame " + std::to_string(k)});
        if (k + 1 < keys.size()) {
            cases.push_back({keys[k] + (keys[k + 1] - keys[k]) / 2, "between key frames " + std::to_string(k)});
            cases.push_back({keys[k + 1] - 1, "just before key frame " + std::to_string(k + 1)});
        }
    }
    cases.push_back({keys.back() + (ends.last - keys.back()) / 2, "past the last key frame"});
    cases.push_back({ends.last, "at the last picture"});
    for (size_t k = keys.size() - 1; k > 0; --k)
        cases.push_back({keys[k] - 1, "backwards, just before key frame " + std::to_string(k)});
    cases.push_back({keys.front() - 1, "before the first key frame"});
    return cases;
}

// Where a seek to t must land: the last key frame at or before it whose time
// was not moved; before the first, the first.
int64_t LandingOf(const KeyFrames& keys, int64_t t)
{
    int64_t landing = -1;
    for (int64_t k : keys.all) {
        if (keys.moved.count(k))
            continue;
        if (landing < 0 || k <= t)
            landing = k;
        if (k > t)
            break;
    }
    return landing;
}

// A card: which stream, and fixturegen's arguments for the kind of card
// (a damage is judged against the card without it).
struct SeekCard {
    const char* what;
    enum Clip { Builtin, LongGop, SecondGop } clip;
    std::vector<std::string> damage;
};

class KeyFrameSeek : public ::testing::TestWithParam<PlayFamily> {};

TEST_P(KeyFrameSeek, ASeekLandsOnTheLastKeyFrameAtOrBeforeItsTime)
{
    const PlayFamily family = GetParam();
    const LoadedPlugin p(family.plugin);
    ASSERT_TRUE(p.Ok()) << dlerror();
    TempFolder tmp;
    const std::string clips[] = {"", MakeLongGopClip(tmp.Path()), MakeFfmpegClip(tmp.Path(), kPlayedClipSize)};
    ASSERT_FALSE(clips[SeekCard::LongGop].empty() || clips[SeekCard::SecondGop].empty()) << "ffmpeg made no stream";
    const SeekCard cards[] = {
        {"fixturegen's clip", SeekCard::Builtin, {}},
        {"key frames 2.4 s apart", SeekCard::LongGop, {}},
        {"key frames 1 s apart, the one at 5 s stamped 5 s early", SeekCard::SecondGop,
         {"--damage-at", "5", "--damage-time", "-5000000"}},
        {"key frames 1 s apart, the last stamped 300 s early", SeekCard::SecondGop,
         {"--damage-at", "13", "--damage-time", "-300000000"}},
        // As recorders leave them.
        {"two pictures missing behind each key picture, one in 12, jitter", SeekCard::Builtin,
         {"--missing-behind-key", "2", "--missing-every", "12", "--jitter", "15"}},
        {"key frames 1 s apart, a 60 s pause behind the one at 10 s", SeekCard::SecondGop, {"--pause", "10,60"}},
        {"12.5 pictures a second", SeekCard::Builtin, {"--rate", "12.5"}},
    };
    int card = 0, seeks = 0, landed = 0;
    for (const SeekCard& c : cards) {
        std::vector<std::string> args = {"--channels", "2"};
        if (c.clip != SeekCard::Builtin)
            args.insert(args.end(), {"--clip", clips[c.clip]});
        std::vector<std::string> kind = c.damage;
        // An AVI chunk's place is its time: amber's AVI recordings cannot be jittered.
        const auto jitter = std::find(kind.begin(), kind.end(), "--jitter");
        if (family.name == std::string("amber-avi") && jitter != kind.end())
            kind.erase(jitter, jitter + 2);
        const bool damaged = std::find(kind.begin(), kind.end(), "--damage-at") != kind.end();
        if (!damaged)
            args.insert(args.end(), kind.begin(), kind.end());
        const std::string intactFolder = tmp.Path() + "card" + std::to_string(card++) + "/";
        const std::vector<ManifestFile> intact = WriteCard(family.name, intactFolder, 14, args);
        ASSERT_FALSE(intact.empty()) << c.what << ": fixturegen wrote no card";
        std::string folder = intactFolder;
        std::vector<ManifestFile> files = intact;
        if (damaged) {
            args.insert(args.end(), kind.begin(), kind.end());
            folder = tmp.Path() + "card" + std::to_string(card++) + "/";
            files = WriteCard(family.name, folder, 14, args);
            ASSERT_EQ(files.size(), intact.size()) << c.what << ": fixturegen wrote no damaged card";
        }
        const int seeksBefore = seeks, landedBefore = landed;
        for (size_t i = 0; i < files.size(); ++i) {
            const ManifestFile& f = files[i];
            SCOPED_TRACE(std::string(c.what) + ": " + f.relativePath + " channel " + std::to_string(f.channel));
            const KeyFrames keys = KeysOf(intact[i], f);
            ASSERT_GE(keys.all.size(), 3u);
            void* handle = p.Open(folder + f.relativePath, f.channel);
            ASSERT_NE(handle, nullptr);
            for (const SeekCase& s : SeeksOver(keys.all, EndsOf(intact[i]))) {
                const int64_t want = LandingOf(keys, s.t);
                const int result = p.Seek(handle, s.t);
                // Before the recording a seek may fail: the reader stands at its start.
                if (s.t >= keys.all.front()) {
                    EXPECT_EQ(result, RESULT_OK) << s.what;
                }
                const int64_t got = p.NextPicture(handle);
                ++seeks;
                landed += got == want;
                EXPECT_EQ(got - keys.all.front(), want - keys.all.front())
                    << "a seek " << s.what << ", to " << (s.t - keys.all.front()) / 1000 << " ms";
            }
            p.Close(handle);
        }
        std::printf("%s, %s: %d of %d seeks land on the last key frame at or before their time\n", family.name,
                    c.what, landed - landedBefore, seeks - seeksBefore);
    }
    std::printf("%s: %d of %d seeks land on the last key frame at or before their time\n", family.name, landed,
                seeks);
}

INSTANTIATE_TEST_SUITE_P(Families, KeyFrameSeek,
                         ::testing::Values(PlayFamily{"flint", "fendra_flint"}, PlayFamily{"dune", "fendra_dune"},
                                           PlayFamily{"amber-asf", "fendra_amber"},
                                           PlayFamily{"amber-avi", "fendra_amber"},
                                           PlayFamily{"basalt", "fendra_basalt"},
                                           PlayFamily{"cobalt", "fendra_cobalt"},
                                           PlayFamily{"ember", "fendra_ember"}),
                         FamilyTestName);

}  // namespace
