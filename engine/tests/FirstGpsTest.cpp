// The first fix of a generated recording, asked of a player: it is the
// recording's first one wherever the plug-in leaves its reader after the
// open, and asking for it while the player plays leaves play where it was.
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "AVFileManager.h"
#include "AVPlay.h"
#include "FixtureTestSupport.h"
#include "Manifest.h"
#include "MemoryWindow.h"
#include "VehicleData.h"

namespace {

constexpr const char* kPlugin = "fendra_cobalt.so";
constexpr int64_t kFrameUs = 40000;         // the fixture clip's 25 frames a second
constexpr uint32_t kSideWithGps = 100;      // a side-data frame of this family that carries a GPS record

// Polls until done() or the guard time has passed (a guard against hanging,
// not a timing check).
template <typename Done>
bool WaitUntil(Done done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

struct Fix {
    double longitude;
    double latitude;
};

// What the player saw while it played.
struct Seen {
    std::mutex lock;
    std::vector<int64_t> sideData;
    std::vector<int64_t> pictures;
    std::atomic<int> ends{0};

    static void OnSideData(int, const uint8_t*, int, uint32_t low, uint32_t high, void* user)
    {
        auto* self = static_cast<Seen*>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->sideData.push_back(int64_t(uint64_t(high) << 32 | low));
    }
    static void OnPicture(int32_t, AvShowDC*, int32_t, int32_t, uint32_t low, uint32_t high, int32_t, int32_t,
                          int32_t, void* user)
    {
        const int64_t time = int64_t(uint64_t(high) << 32 | low);
        if (time == 0)
            return;                 // the last picture shown again
        auto* self = static_cast<Seen*>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->pictures.push_back(time);
    }
    static void OnEnd(int, void* user) { ++static_cast<Seen*>(user)->ends; }
    size_t SideDataCount()
    {
        std::lock_guard<std::mutex> guard(lock);
        return sideData.size();
    }
};

class FirstGpsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        card = new TempFolder();
        ASSERT_EQ(RunProgram({TRAMVUE_BIN_DIR "/fixturegen", "cobalt", "--out", card->Path(), "--days", "1",
                              "--channels", "1", "--seconds", "3"})
                      .status,
                  0);
        std::vector<ManifestFile> files;
        ASSERT_TRUE(Manifest::Read(card->Path() + "manifest.txt", files, nullptr));
        ASSERT_FALSE(files.empty());
        file = new ManifestFile(files.front());
    }
    static void TearDownTestSuite()
    {
        delete file;
        delete card;
        file = nullptr;
        card = nullptr;
    }

    void SetUp() override
    {
        CAVFileManager::ReleaseInstance();
        CAVFileManager::GetInstance()->ScanFolder(TRAMVUE_BIN_DIR "/");
        char paths[1][MAX_PATH_LEN] = {};
        std::snprintf(paths[0], MAX_PATH_LEN, "%s%s", card->Path().c_str(), file->relativePath.c_str());
        const int channels[1] = {0};
        WindowHandle* windows[1] = {window.Handle()};
        ASSERT_EQ(AVPLAY_OpenFile(kPlugin, paths, channels, windows, 1, nullptr, 0, 0, &handle), 0);
    }
    void TearDown() override
    {
        if (handle)
            AVPLAY_CloseFile(handle);
        CAVFileManager::ReleaseInstance();
    }

    // The valid fixes of the recording's GPS-carrying side-data frames, in order.
    static std::vector<Fix> ExpectedFixes()
    {
        std::vector<Fix> fixes;
        int64_t first = -1;
        for (int64_t time : FrameTimes(&first, kSideWithGps)) {
            const GpsSample g = GpsAt((time - first) / kFrameUs);
            if (g.valid)
                fixes.push_back({g.Longitude(), g.Latitude()});
        }
        return fixes;
    }
    // Times of the side-data frames (of that length, or every one with 0).
    static std::vector<int64_t> FrameTimes(int64_t* firstFrame = nullptr, uint32_t onlyLength = 0)
    {
        std::vector<int64_t> times;
        for (const std::string& line : file->frameLines) {
            long long time = 0;
            unsigned type = 0, length = 0;
            // Time 0 marks the file's header, not a frame.
            if (std::sscanf(line.c_str(), "%lld %u %u", &time, &type, &length) != 3 || time == 0)
                continue;
            if (firstFrame && *firstFrame < 0)
                *firstFrame = time;
            if (type == FRAME_SIDE_DATA && (onlyLength == 0 || length == onlyLength))
                times.push_back(time);
        }
        return times;
    }
    static Fix Read(const GpsRecord& gps)
    {
        Fix fix;
        std::memcpy(&fix.longitude, reinterpret_cast<const uint8_t*>(&gps) + offsetof(GpsRecord, longitude), 8);
        std::memcpy(&fix.latitude, reinterpret_cast<const uint8_t*>(&gps) + offsetof(GpsRecord, latitude), 8);
        return fix;
    }

    static TempFolder* card;
    static ManifestFile* file;
    CMemoryWindow window{176, 144};
    AVPLAY_HANDLE handle = nullptr;
};

TempFolder* FirstGpsTest::card = nullptr;
ManifestFile* FirstGpsTest::file = nullptr;

TEST_F(FirstGpsTest, RightAfterTheOpenIsTheRecordingsFirstFix)
{
    const std::vector<Fix> fixes = ExpectedFixes();
    ASSERT_GE(fixes.size(), 2u);
    ASSERT_NE(fixes.front().longitude, fixes.back().longitude) << "the card needs distinct fixes";

    for (int attempt = 0; attempt < 2; ++attempt) {
        GpsRecord gps{};
        ASSERT_EQ(AVPLAY_ReadFirstGPSInfo(handle, 0, 500, &gps), 0) << "attempt " << attempt;
        const Fix fix = Read(gps);
        EXPECT_NEAR(fix.longitude, fixes.front().longitude, 1e-9) << "attempt " << attempt;
        EXPECT_NEAR(fix.latitude, fixes.front().latitude, 1e-9) << "attempt " << attempt;
    }
}

TEST_F(FirstGpsTest, AskedWhilePlayingLeavesPlayWhereItWas)
{
    Seen seen;
    AVPLAY_SetBFrameCallBack(handle, &seen, &Seen::OnSideData);
    AVPLAY_SetDisplayCallBack(handle, &seen, &Seen::OnPicture);
    AVPLAY_SetEndCallBack(handle, &seen, &Seen::OnEnd);
    ASSERT_EQ(AVPLAY_Play(handle), 0);
    ASSERT_TRUE(WaitUntil([&] { return seen.SideDataCount() >= 5; }));

    GpsRecord gps{};
    ASSERT_EQ(AVPLAY_ReadFirstGPSInfo(handle, 0, 500, &gps), 0);
    EXPECT_NEAR(Read(gps).longitude, ExpectedFixes().front().longitude, 1e-9);
    ASSERT_TRUE(WaitUntil([&] { return seen.ends.load() > 0; }));
    AVPLAY_Stop(handle);

    std::lock_guard<std::mutex> guard(seen.lock);
    // No picture shown twice or out of order: play was not sent back.
    for (size_t i = 1; i < seen.pictures.size(); ++i)
        ASSERT_LT(seen.pictures[i - 1], seen.pictures[i]) << "picture " << i;
    // Every side-data frame from the first one delivered on, none skipped:
    // play was not sent ahead. The one after the last picture is dropped.
    const std::vector<int64_t> all = FrameTimes();
    ASSERT_FALSE(seen.sideData.empty());
    size_t k = 0;
    while (k < all.size() && all[k] != seen.sideData.front())
        ++k;
    ASSERT_LT(k, all.size());
    for (size_t j = 0; j < seen.sideData.size(); ++j) {
        ASSERT_LT(k + j, all.size());
        ASSERT_EQ(seen.sideData[j], all[k + j]) << "side-data frame " << j;
    }
    EXPECT_GE(k + seen.sideData.size() + 1, all.size()) << "play reached the end";
}

}  // namespace
