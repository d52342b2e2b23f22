// The search's open of a dune recording: the length it finds is play's, on
// small files read whole, long ones read at their head and tail, tails that
// the look backwards reads far into, damaged last pictures, unfinished and
// cut recordings; the last pictures it stops at settle the end as all of
// them would; its reads give the file's bytes in the order a search reads.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "DuneBytes.h"
#include "DuneReader.h"
#include "DuneSearchBytes.h"
#include "FixtureTestSupport.h"
#include "PictureTimes.h"

namespace {

// The plug-ins' logs go to a scratch folder, never the user's.
const TempFolder g_stateFolder;
const bool g_stateSet = setenv("XDG_STATE_HOME", g_stateFolder.Path().c_str(), 1) == 0;

constexpr uint32_t kStart = 1234567890;
constexpr uint64_t kStartUs = uint64_t(kStart) * 1000000;
constexpr uint64_t kSlotUs = 40000;

// Slots first .. first + count - 1 of four channels, as a recorder writes
// them: the four pictures of a moment under one time, then their sound.
void Slots(DuneBytes& f, int first, int count, int32_t pictureBytes)
{
    for (int i = first; i < first + count; ++i) {
        for (int c = 0; c < 4; ++c)
            f.Video(c, i % 50 == 0, kStartUs + uint64_t(i) * kSlotUs, pictureBytes);
        for (int c = 0; c < 4; ++c)
            f.Audio(c, kStartUs + uint64_t(i) * kSlotUs, 40);
    }
}

TEST(DuneSearch, FindsTheLengthPlaysOpenFinds)
{
    TempFolder tmp;
    struct Case {
        const char* name;
        DuneBytes file;
        size_t cut;
        int durationMs;
    };
    std::vector<Case> cases;
    {
        DuneBytes f(kStart, kStart + 10);
        Slots(f, 0, 20, 60);
        cases.push_back({"small, read whole", f, SIZE_MAX, 10000});
    }
    // 30 s of pictures under a header that claims 100: the pictures' end counts.
    DuneBytes longer(kStart, kStart + 100);
    Slots(longer, 0, 750, 600);
    cases.push_back({"long, the header's end contradicted", longer, SIZE_MAX, 30000});
    cases.push_back({"long, cut inside its last record", longer, longer.Size() - 300, 30000});
    {
        DuneBytes f = longer;
        f.Video(3, false, kStartUs + 3600ull * 1000000, 600);
        cases.push_back({"the last picture an hour ahead", f, SIZE_MAX, 30000});
    }
    {
        // The look backwards reads through more sound than the tail holds.
        DuneBytes f = longer;
        for (int i = 0; i < 3000; ++i)
            f.Audio(i % 4, kStartUs + 29000000 + uint64_t(i) * 10, 400);
        cases.push_back({"a megabyte of sound behind the pictures", f, SIZE_MAX, 30000});
    }
    {
        DuneBytes f(kStart, kStart + 20);
        for (int i = 0; i < 800; ++i)
            f.Audio(i % 4, kStartUs + uint64_t(i) * kSlotUs, 400);
        cases.push_back({"sound only", f, SIZE_MAX, 20000});
    }
    {
        // Unfinished: a chain mark every second, in front of its pictures.
        DuneBytes f(kStart, kStart);
        size_t chain = f.Chain(kStart, 0);
        for (int second = 0; second < 12; ++second) {
            Slots(f, second * 25, 25, 600);
            const size_t next = f.Size();
            f.Link(chain, uint32_t(next));
            chain = f.Chain(kStart + uint32_t(second) + 1, uint32_t(next + 28 + 4096));
        }
        cases.push_back({"unfinished, its chain through the file", f, SIZE_MAX, 12000});
    }
    for (Case& c : cases) {
        const std::string path = tmp.Path() + "DVSMEDIADATA-s.H264";
        ASSERT_TRUE(c.file.Write(path, c.cut)) << c.name;
        CFileDune played, searched;
        ASSERT_EQ(played.Open(path.c_str(), 0, nullptr, 0, 0), RESULT_OK) << c.name;
        ASSERT_EQ(searched.OpenForSearch(path.c_str(), 0), RESULT_OK) << c.name;
        FileInfo play{}, search{};
        played.GetFileInfo(&play);
        searched.GetFileInfo(&search);
        EXPECT_EQ(play.durationMs, c.durationMs) << c.name;
        EXPECT_EQ(search.durationMs, play.durationMs) << c.name;
        // The records are packed: their times are compared as copies.
        EXPECT_EQ(int64_t(search.firstFrameTime), int64_t(play.firstFrameTime)) << c.name;
        EXPECT_EQ(int64_t(search.lastFrameTime), int64_t(play.lastFrameTime)) << c.name;
        EXPECT_EQ(std::memcmp(&search.start, &play.start, sizeof(play.start)), 0) << c.name;
        // A recording opened for the search plays nothing.
        FrameRecord main{}, aux{};
        EXPECT_NE(searched.ReadFrame(&main, &aux), RESULT_OK) << c.name;
    }
}

// Wherever the search stops at the last pictures, LastCrediblePicture takes
// the last of them however many more it weighed: on times stepping by
// nothing (channels of one moment), by less than, about and more than the
// least interval, backwards, and far.
TEST(DuneSearch, TheLastPicturesItStopsAtSettleTheEndAsAllWould)
{
    const int64_t steps[] = {0, 0, 0, 500, 1000, 1001, 2999, 3000, 3001, 3500, 40000, -40000, -1, 600000000000};
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    std::vector<std::vector<int64_t>> runs;
    // The pictures of a moment, each channel's under one time: settled at the second.
    runs.push_back({400000, 400000, 400000, 400000, 360000, 360000, 360000, 360000, 320000});
    // One step of 3.5 ms, then the least interval: the second picture is the end, not the first.
    runs.push_back({10000000, 9996500, 9995500, 9994500, 9993500, 9992500, 9991500, 9990500, 9989500, 9988500});
    for (int r = 0; r < 20000; ++r) {
        std::vector<int64_t> times = {int64_t(1) << 50};
        for (size_t i = 1; i < kEndPicturesWeighed; ++i)
            times.push_back(times.back() - steps[next() % (sizeof(steps) / sizeof(steps[0]))]);
        runs.push_back(times);
    }
    size_t settled = 0;
    for (const std::vector<int64_t>& times : runs) {
        for (size_t n = 1; n <= times.size(); ++n) {
            if (!CFileDune::LastPictureBorneOut(times.data(), n))
                continue;
            ++settled;
            for (size_t more = n; more <= times.size(); ++more)
                ASSERT_EQ(LastCrediblePicture(times.data(), more), 0u)
                    << "stopped at " << n << " of a run whose second step is " << times[1] - times[2];
            break;
        }
    }
    EXPECT_TRUE(CFileDune::LastPictureBorneOut(runs[0].data(), 2));
    EXPECT_FALSE(CFileDune::LastPictureBorneOut(runs[1].data(), runs[1].size()));
    EXPECT_GT(settled, runs.size() / 4);
}

// The search's reads give the file's bytes: the head, a look backwards from
// the end in steps reaching a little into the step behind, reads at record
// ends behind it, the marks of a chain read apart, on a small file read
// whole and on one whose tail is held only in part.
TEST(DuneSearch, ItsReadsGiveTheFilesBytes)
{
    TempFolder tmp;
    const std::string path = tmp.Path() + "bytes";
    std::vector<uint8_t> bytes(3 * CDuneSearchBytes::kMostHeld + 12345);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 131 + (i >> 12) * 7 + (i >> 16));
    for (const size_t size : {size_t(100), CDuneSearchBytes::kWholeFile, CDuneSearchBytes::kWholeFile + 1000,
                              bytes.size()}) {
        FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, size, out), size);
        std::fclose(out);
        CRecordingFile file;
        ASSERT_TRUE(file.Open(path.c_str()));
        CDuneSearchBytes reads;
        auto expect = [&](int64_t offset, size_t n, bool apart) {
            std::vector<uint8_t> got(n + 1, 0xEE);
            const size_t count = apart ? reads.ReadApart(offset, got.data(), n) : reads.ReadAt(offset, got.data(), n);
            const size_t want = offset < 0 || size_t(offset) >= size ? 0 : std::min(n, size - size_t(offset));
            ASSERT_EQ(count, want) << size << " bytes: " << n << " at " << offset;
            EXPECT_TRUE(std::equal(got.begin(), got.begin() + count, bytes.begin() + (count ? offset : 0)))
                << size << " bytes: " << n << " at " << offset;
            EXPECT_EQ(got[count], 0xEE) << size << " bytes: written past those read, at " << offset;
        };
        reads.Start(&file, int64_t(size));
        reads.ExpectTail(size / 7);
        expect(0, 44, false);
        for (int64_t end = int64_t(size); end > 0; end -= 4096) {
            const int64_t start = std::max<int64_t>(0, end - 4096);
            expect(start, size_t(end - start + 2), false);
            expect(start + 7, 16, false);
            expect(std::min<int64_t>(end + 600, int64_t(size) - 3), 8, false);
        }
        expect(int64_t(size) - 8, 8, false);
        expect(int64_t(size), 8, false);
        expect(-1, 8, false);
        reads.Start(&file, int64_t(size));
        for (int64_t at = 44; at < int64_t(size); at += 100003)
            expect(at, 28, true);
        expect(int64_t(size) - 20, 28, true);
        reads.Stop();
        uint8_t none[8];
        EXPECT_EQ(reads.ReadAt(0, none, sizeof(none)), 0u) << size << " bytes: read after the search stopped";
    }
}

}  // namespace
