// Seeks and key-frame steps of the built fendra_ember.so on generated
// recordings, with and without a key-frame index, long and short: where each
// lands is checked against the generator's manifest.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <cstdlib>
#include <sstream>
#include "FixtureTestSupport.h"
#include "Manifest.h"
#include "PluginExports.h"

namespace {

const std::string kBin = TRAMVUE_BIN_DIR;

struct Plugin {
    void* library = nullptr;
    PFN_AVFILE_FEOpenFile open = nullptr;
    PFN_AVFILE_FECloseFile close = nullptr;
    PFN_AVFILE_FEGetFileInfo fileInfo = nullptr;
    PFN_AVFILE_FESeekBegin seekBegin = nullptr;
    PFN_AVFILE_FEReadFrame readFrame = nullptr;
    PFN_AVFILE_FESeekIFrame seekIFrame = nullptr;
    PFN_AVFILE_FEBackwardIFrame backwardIFrame = nullptr;
    PFN_AVFILE_FEForwardIFrame forwardIFrame = nullptr;
};

std::string LineOf(const FrameRecord& r) { return FrameLine(r.time, r.type, r.data, r.length); }

int64_t TimeOfLine(const std::string& line) { return std::strtoll(line.c_str(), nullptr, 10); }

unsigned TypeOfLine(const std::string& line)
{
    std::istringstream words(line);
    int64_t time = 0;
    unsigned type = 9;
    words >> time >> type;
    return type;
}

struct Recording {
    std::string path;
    bool indexed = false;
    std::vector<std::string> lines;
    std::vector<std::string> keys;      // key-frame lines in file order
    int64_t lastVideoTime = 0;
};

class EmberSeek : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite()
    {
        plugin_.library = dlopen((kBin + "/fendra_ember.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(plugin_.library, nullptr) << dlerror();
        auto bind = [](auto& out, const char* name) {
            out = reinterpret_cast<std::remove_reference_t<decltype(out)>>(dlsym(plugin_.library, name));
        };
        bind(plugin_.open, "AVFILE_FEOpenFile");
        bind(plugin_.close, "AVFILE_FECloseFile");
        bind(plugin_.fileInfo, "AVFILE_FEGetFileInfo");
        bind(plugin_.seekBegin, "AVFILE_FESeekBegin");
        bind(plugin_.readFrame, "AVFILE_FEReadFrame");
        bind(plugin_.seekIFrame, "AVFILE_FESeekIFrame");
        bind(plugin_.backwardIFrame, "AVFILE_FEBackwardIFrame");
        bind(plugin_.forwardIFrame, "AVFILE_FEForwardIFrame");
    }

    // A card of one channel: the first group scanned, the second indexed.
    void SetUp() override
    {
        ASSERT_NE(plugin_.forwardIFrame, nullptr);
        const std::string card = tmp_.Path() + "card/";
        ASSERT_EQ(RunProgram({kBin + "/fixturegen", "ember", "--out", card, "--channels", "1", "--seconds",
                              std::to_string(GetParam())})
                      .status,
                  0);
        std::vector<ManifestFile> files;
        ASSERT_TRUE(Manifest::Read(card + "manifest.txt", files, nullptr));
        ASSERT_EQ(files.size(), 2u);
        for (const ManifestFile& f : files) {
            Recording r;
            r.path = card + f.relativePath;
            r.indexed = f.group >= 10;
            r.lines = f.frameLines;
            for (const std::string& l : f.frameLines) {
                if (TypeOfLine(l) == FRAME_VIDEO_KEY)
                    r.keys.push_back(l);
                if (TypeOfLine(l) <= FRAME_VIDEO)
                    r.lastVideoTime = TimeOfLine(l);
            }
            ASSERT_GE(r.keys.size(), 2u);
            recordings_.push_back(r);
        }
    }

    void* Open(const Recording& r)
    {
        void* handle = nullptr;
        EXPECT_EQ(plugin_.open(r.path.c_str(), 0, nullptr, 0, 0, &handle), RESULT_OK);
        return handle;
    }
    int Seek(void* handle, int64_t t)
    {
        return plugin_.seekIFrame(handle, uint32_t(uint64_t(t)), uint32_t(uint64_t(t) >> 32));
    }
    std::string Read(void* handle)
    {
        FrameRecord main{}, aux{};
        if (plugin_.readFrame(handle, &main, &aux) != RESULT_OK)
            return "end";
        EXPECT_EQ(aux.length, 0u);
        return LineOf(main);
    }

    static Plugin plugin_;
    TempFolder tmp_;
    std::vector<Recording> recordings_;
};

Plugin EmberSeek::plugin_;

TEST_P(EmberSeek, StepsForwardThroughEveryKeyFrameAndReadsOnFromTheLast)
{
    for (const Recording& r : recordings_) {
        SCOPED_TRACE(r.path);
        void* handle = Open(r);
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(plugin_.seekBegin(handle), RESULT_OK);
        std::vector<std::string> stepped;
        FrameRecord main{}, aux{};
        while (stepped.size() <= r.keys.size() && plugin_.backwardIFrame(handle, &main, &aux) == RESULT_OK) {
            stepped.push_back(LineOf(main));
            main = {};
        }
        // A scanned recording steps from its first key frame; the index's
        // bisection may start up to a second later. Either way every key frame
        // from there to the last comes in turn.
        ASSERT_FALSE(stepped.empty());
        const size_t from = size_t(std::find(r.keys.begin(), r.keys.end(), stepped.front()) - r.keys.begin());
        EXPECT_EQ(stepped, std::vector<std::string>(r.keys.begin() + std::ptrdiff_t(std::min(from, r.keys.size())),
                                                    r.keys.end()));
        if (!r.indexed) {
            EXPECT_EQ(from, 0u);
        }
        EXPECT_LE(TimeOfLine(stepped.front()) - TimeOfLine(r.keys.front()), 1000000);

        // Reading ends the stepping. After up to three new steps the next
        // read delivers the last key frame stepped to again and goes on in
        // file order.
        ASSERT_EQ(plugin_.seekBegin(handle), RESULT_OK);
        EXPECT_EQ(Read(handle), r.lines.front());
        ASSERT_EQ(plugin_.seekBegin(handle), RESULT_OK);
        const size_t steps = std::min<size_t>(3, stepped.size());
        for (size_t i = 0; i < steps; ++i)
            ASSERT_EQ(plugin_.backwardIFrame(handle, &main, &aux), RESULT_OK);
        const std::string reached = stepped[steps - 1];
        EXPECT_EQ(LineOf(main), reached);
        const size_t at = size_t(std::find(r.lines.begin(), r.lines.end(), reached) - r.lines.begin());
        for (size_t i = at; i < r.lines.size() && i < at + 12; ++i)
            EXPECT_EQ(Read(handle), r.lines[i]);
        plugin_.close(handle);
    }
}

TEST_P(EmberSeek, SeeksLandOnAKeyFrameWithinASecond)
{
    for (const Recording& r : recordings_) {
        SCOPED_TRACE(r.path);
        void* handle = Open(r);
        ASSERT_NE(handle, nullptr);
        FileInfo info{};
        plugin_.fileInfo(handle, &info);
        const int64_t first = info.firstFrameTime, last = info.lastFrameTime;
        EXPECT_EQ(first, TimeOfLine(r.keys.front()));
        EXPECT_EQ(last, r.indexed ? TimeOfLine(r.keys.back()) : r.lastVideoTime);
        std::vector<int64_t> targets = {first, first + 500000, (first + last) / 2, last - 1, last};
        for (const std::string& k : r.keys)
            targets.push_back(TimeOfLine(k));
        for (int64_t t : targets) {
            SCOPED_TRACE(t);
            ASSERT_EQ(Seek(handle, t), RESULT_OK);
            const std::string landed = Read(handle);
            ASSERT_NE(std::find(r.keys.begin(), r.keys.end(), landed), r.keys.end()) << landed;
            EXPECT_LE(std::llabs(TimeOfLine(landed) - t), 1000000);
        }
        // The ends of a scanned recording are found exactly, the end by the
        // backward search.
        if (!r.indexed) {
            ASSERT_EQ(Seek(handle, first), RESULT_OK);
            EXPECT_EQ(Read(handle), r.keys.front());
            ASSERT_EQ(Seek(handle, last), RESULT_OK);
            EXPECT_EQ(Read(handle), r.keys.back());
        }
        // Past the last indexed key frame, up to the last picture, a seek
        // lands on that key frame; past the last picture it fails.
        if (r.indexed) {
            ASSERT_EQ(Seek(handle, r.lastVideoTime), RESULT_OK);
            const std::string landed = Read(handle);
            ASSERT_NE(std::find(r.keys.begin(), r.keys.end(), landed), r.keys.end()) << landed;
            EXPECT_LE(std::llabs(TimeOfLine(landed) - r.lastVideoTime), 1000000);
        }
        EXPECT_EQ(Seek(handle, first - 1), RESULT_FAIL);
        EXPECT_EQ(Seek(handle, r.lastVideoTime + 1), RESULT_FAIL);
        plugin_.close(handle);
    }
}

// A seek between two key frames lands at or before its time on a key frame
// within a second of it, so that the picture at the time is shown, none
// passed over: a seek to 1.0 s lands at 0.8 s (or before), not at 1.2 s.
TEST_P(EmberSeek, ASeekBetweenTwoKeyFramesLandsAtOrBeforeItsTime)
{
    for (const Recording& r : recordings_) {
        SCOPED_TRACE(r.path);
        void* handle = Open(r);
        ASSERT_NE(handle, nullptr);
        for (size_t k = 0; k + 1 < r.keys.size(); ++k) {
            const int64_t before = TimeOfLine(r.keys[k]), after = TimeOfLine(r.keys[k + 1]);
            ASSERT_LT(after - before, 1000000);
            const int64_t t = before + (after - before) / 2;
            ASSERT_EQ(Seek(handle, t), RESULT_OK);
            const std::string landed = Read(handle);
            ASSERT_NE(std::find(r.keys.begin(), r.keys.end(), landed), r.keys.end()) << landed;
            EXPECT_TRUE(TimeOfLine(landed) <= t && t - TimeOfLine(landed) < 1000000)
                << "a seek to " << t - TimeOfLine(r.keys.front()) << " us lands at "
                << TimeOfLine(landed) - TimeOfLine(r.keys.front()) << " us";
        }
        plugin_.close(handle);
    }
}

TEST_P(EmberSeek, StepsBackwardFromASeekDownToTheFirstKeyFrame)
{
    for (const Recording& r : recordings_) {
        SCOPED_TRACE(r.path);
        void* handle = Open(r);
        ASSERT_NE(handle, nullptr);
        FileInfo info{};
        plugin_.fileInfo(handle, &info);
        ASSERT_EQ(Seek(handle, info.lastFrameTime), RESULT_OK);
        std::vector<std::string> stepped;
        FrameRecord main{}, aux{};
        while (stepped.size() <= r.keys.size() && plugin_.forwardIFrame(handle, &main, &aux) == RESULT_OK) {
            stepped.push_back(LineOf(main));
            main = {};
        }
        ASSERT_FALSE(stepped.empty());
        // From the key frame the seek chose, every earlier one in turn.
        const size_t from = size_t(std::find(r.keys.begin(), r.keys.end(), stepped.front()) - r.keys.begin());
        ASSERT_LT(from, r.keys.size());
        std::vector<std::string> want(r.keys.rend() - 1 - from, r.keys.rend());
        EXPECT_EQ(stepped, want);
        if (!r.indexed) {
            EXPECT_EQ(stepped.front(), r.keys.back());
        }
        // Forward steps wait until reading resumes.
        EXPECT_EQ(plugin_.backwardIFrame(handle, &main, &aux), RESULT_FAIL);
        EXPECT_EQ(Read(handle), r.keys.front());
        plugin_.close(handle);
    }
}

INSTANTIATE_TEST_SUITE_P(Seconds, EmberSeek, ::testing::Values(1, 4));

}  // namespace
