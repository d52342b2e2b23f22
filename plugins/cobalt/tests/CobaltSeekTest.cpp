// Key-frame seeks and steps on a fixture recording: a seek lands on the last
// key frame at or before its time (before the first, on the first), from
// wherever the estimate by the file's length falls. The first and the last
// key frame's own times land on them. Small hand-built files reach the seek's
// cases that a whole recording does not: a header that reads like a chunk,
// and a first key frame whose time is damaged.
#include <gtest/gtest.h>
#include <memory>
#include "CobaltBytes.h"
#include "CobaltFile.h"
#include "CobaltFixture.h"
#include "CobaltManager.h"
#include "CobaltReader.h"
#include "FixtureTestSupport.h"

// The records are packed on 4 bytes: their 64-bit fields are read through a
// unary '+', since a reference to a misaligned field is undefined.
namespace {

class CobaltSeek : public ::testing::Test {
protected:
    void SetUp() override
    {
        spec_.start = SYSTEMTIME{2023, 1, 0, 15, 10, 15, 0, 0};
        spec_.seconds = 4;
        path_ = tmp_.Path() + CobaltFileName(spec_);
        ManifestFile manifest;
        ASSERT_TRUE(WriteCobaltRecording(path_, spec_, manifest, &chunks_));
        for (const CobaltChunk& c : chunks_) {
            if (c.type == FRAME_VIDEO_KEY)
                keys_.push_back(c.time);
            fileSize_ = c.offset + c.size;
        }
        ASSERT_EQ(keys_.size(), 10u);
        int result = RESULT_FAIL;
        reader_.reset(static_cast<CFileCobalt*>(manager_.Open(path_.c_str(), 0, nullptr, 0, 0, &result)));
        ASSERT_TRUE(reader_);
    }

    // The last key frame at or before t; before the first, the first.
    int64_t Expected(int64_t t) const
    {
        int64_t found = keys_.front();
        for (int64_t k : keys_)
            if (k <= t)
                found = k;
        return found;
    }

    int64_t NextVideoTime()
    {
        for (;;) {
            FrameRecord main{}, aux{};
            if (reader_->ReadFrame(&main, &aux) != RESULT_OK)
                return -1;
            if (main.length && main.type <= FRAME_VIDEO)
                return main.type == FRAME_VIDEO_KEY ? main.time : -2;
        }
    }

    TempFolder tmp_;
    CobaltRecordingSpec spec_;
    std::string path_;
    std::vector<CobaltChunk> chunks_;
    std::vector<int64_t> keys_;
    int64_t fileSize_ = 0;
    CCobaltManager manager_;
    std::unique_ptr<CFileCobalt> reader_;
};

}  // namespace

TEST_F(CobaltSeek, LandsOnTheLastKeyFrameAtOrBeforeTheTime)
{
    std::vector<int64_t> times;
    int64_t lastPicture = 0;
    for (const CobaltChunk& c : chunks_) {
        if (c.type == FRAME_AUDIO)
            continue;
        lastPicture = c.time;
        for (int64_t offset : std::vector<int64_t>{-1, 0, 1, 20000})
            times.push_back(c.time + offset);
    }
    // Forwards through the recording, then back again.
    times.insert(times.end(), times.rbegin(), times.rend());
    for (int64_t t : times) {
        if (t < keys_.front() || t > lastPicture)
            continue;
        ASSERT_EQ(reader_->SeekIFrame(t, 0), RESULT_OK);
        EXPECT_EQ(NextVideoTime(), Expected(t)) << "seek to " << t;
    }
}

// No key frame lies before the first (the backward search finds none) nor
// after the last: their own times still land on them, from wherever the file
// stands (the header read leaves it at the last key frame).
TEST_F(CobaltSeek, ExactlyTheFirstOrTheLastKeyFrameSucceeds)
{
    CBF_FILE* file = nullptr;
    ASSERT_EQ(CBF_Open(&file, path_.c_str()), 0);
    ASSERT_EQ(CBF_ReadHeader(file, nullptr, nullptr), 0);
    for (int64_t key : {keys_.front(), keys_.back(), keys_.front()}) {
        EXPECT_EQ(CBF_SeekTime(file, uint64_t(key)), 0) << key;
        CBF_FRAME frame{}, side{};
        ASSERT_EQ(CBF_ReadFrame(file, &frame, &side), 0);
        EXPECT_EQ(frame.type, CBF_TYPE_KEY);
        EXPECT_EQ(frame.time, key);
    }
    CBF_Close(file);
}

// Outside the recording a seek fails, and the file stands before the first
// picture or after the last one, as the engine reads on from there.
TEST_F(CobaltSeek, OutsideTheRecordingASeekFailsAndTheFileStandsAtAnEnd)
{
    int64_t lastPicture = 0;
    for (const CobaltChunk& c : chunks_)
        if (c.type != FRAME_AUDIO)
            lastPicture = c.time;
    for (int64_t t : std::vector<int64_t>{keys_.front() - 1, 0}) {
        ASSERT_EQ(reader_->SeekIFrame(keys_[5], 0), RESULT_OK);
        EXPECT_EQ(reader_->SeekIFrame(t, 0), RESULT_FAIL) << t;
        EXPECT_EQ(NextVideoTime(), keys_.front()) << t;
    }
    for (int64_t t : std::vector<int64_t>{lastPicture + 1, INT64_MAX}) {
        ASSERT_EQ(reader_->SeekIFrame(keys_[5], 0), RESULT_OK);
        EXPECT_EQ(reader_->SeekIFrame(t, 0), RESULT_FAIL) << t;
        EXPECT_EQ(NextVideoTime(), -1) << t;
    }
}

TEST_F(CobaltSeek, TheKeyFrameStepDeliversEveryKeyFrameForwards)
{
    ASSERT_EQ(reader_->SeekBegin(), RESULT_OK);
    std::vector<int64_t> stepped;
    FrameRecord main{}, aux{};
    while (reader_->BackwardIFrame(&main, &aux) == RESULT_OK) {
        EXPECT_EQ(main.type, FRAME_VIDEO_KEY);
        EXPECT_EQ(aux.length, 0u);
        stepped.push_back(+main.time);
        main = {};
    }
    EXPECT_EQ(stepped, keys_);
    EXPECT_EQ(reader_->ForwardIFrame(&main, &aux), RESULT_FAIL);

    // After a seek the step starts at the key frame the seek found.
    ASSERT_EQ(reader_->SeekIFrame(keys_[5] + 1, 0), RESULT_OK);
    const int64_t landed = Expected(keys_[5] + 1);
    ASSERT_EQ(reader_->BackwardIFrame(&main, &aux), RESULT_OK);
    EXPECT_EQ(+main.time, landed);
}

TEST_F(CobaltSeek, AudioAfterASeekCarriesTheLastVideoTime)
{
    ASSERT_EQ(reader_->SeekIFrame(keys_[3] + 1, 0), RESULT_OK);
    FrameRecord main{}, aux{};
    ASSERT_EQ(reader_->ReadFrame(&main, &aux), RESULT_OK);
    const int64_t video = main.time;
    main = {};
    aux = {};
    ASSERT_EQ(reader_->ReadFrame(&main, &aux), RESULT_OK);
    EXPECT_EQ(main.type, FRAME_AUDIO);
    EXPECT_EQ(+main.time, video);
    EXPECT_EQ(aux.length, 0u) << "an audio block fills no side record";
}

namespace {

const char* kBytesName = "230115-101500-101600-1abcdPxyzuvw-0001.h264";

// Key frames each second from 1 s to keys s, each with a predicted frame 40 ms behind it.
void AddSeconds(CobaltBytes& b, int keys)
{
    for (int k = 1; k <= keys; ++k)
        b.Video(true, uint64_t(k) * 1000000, 16).Video(false, uint64_t(k) * 1000000 + 40000, 16);
}

}  // namespace

// The header's free bytes (here bytes 8 to 95) may read like a key frame's
// chunk, from damage or whatever a recorder left there. A seek just after the
// first key frame estimates an offset inside the header: the search still
// starts behind it and lands on that key frame.
TEST(CobaltSeekBytes, AnEstimateInsideTheHeaderStartsBehindIt)
{
    TempFolder tmp;
    CobaltBytes b;
    b.Text(8, "00dcH264", 8);
    const char late[8] = {'\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '\x7f'};
    b.Text(24, late, sizeof(late));     // that chunk's time stamp
    AddSeconds(b, 4);
    const std::string path = tmp.Path() + kBytesName;
    ASSERT_TRUE(b.Write(path));
    CBF_FILE* file = nullptr;
    ASSERT_EQ(CBF_Open(&file, path.c_str()), 0);
    ASSERT_EQ(CBF_ReadHeader(file, nullptr, nullptr), 0);
    ASSERT_EQ(file->firstKeyTime, 1000000);
    for (uint64_t t : {1000001u, 2000001u}) {
        EXPECT_EQ(CBF_SeekTime(file, t), 0);
        CBF_FRAME frame{}, side{};
        ASSERT_EQ(CBF_ReadFrame(file, &frame, &side), 0);
        EXPECT_EQ(frame.type, CBF_TYPE_KEY);
        EXPECT_EQ(uint64_t(frame.time), t - 1);
    }
    CBF_Close(file);
}

// A first key frame whose time is damaged (the pictures behind it contradict
// it) leaves no key frame in line at or before a time just after the picture
// behind it: the seek lands on the first key frame, whose picture the one at
// the time needs, as a seek to the start does. The recording starts, and the
// key frame is delivered, an interval in front of the picture behind it.
TEST(CobaltSeekBytes, ASeekBeforeEveryKeyFrameInLineLandsOnTheFirst)
{
    TempFolder tmp;
    CobaltBytes b;
    b.Times(10, 15, 0, 10, 15, 4);
    b.Video(true, uint64_t(1) << 60, 16).Video(false, 960000, 2000);
    AddSeconds(b, 1);
    const std::string path = tmp.Path() + kBytesName;
    ASSERT_TRUE(b.Write(path));
    CCobaltManager manager;
    int result = RESULT_FAIL;
    std::unique_ptr<CFileCobalt> reader(
        static_cast<CFileCobalt*>(manager.Open(path.c_str(), 0, nullptr, 0, 0, &result)));
    ASSERT_TRUE(reader);
    FileInfo info{};
    reader->GetFileInfo(&info);
    ASSERT_EQ(+info.firstFrameTime, 920000);
    ASSERT_EQ(reader->SeekBegin(), RESULT_OK);
    for (int64_t time = 0; time != 1000000;) {
        FrameRecord main{}, aux{};
        ASSERT_EQ(reader->ReadFrame(&main, &aux), RESULT_OK);
        time = main.time;
    }
    ASSERT_EQ(reader->SeekIFrame(980000, 0), RESULT_OK);
    std::vector<std::pair<int64_t, uint32_t>> pictures;
    for (FrameRecord main{}, aux{}; pictures.size() < 3 && reader->ReadFrame(&main, &aux) == RESULT_OK;)
        if (main.type <= FRAME_VIDEO && main.length > 0)
            pictures.push_back({+main.time, main.type});
    const std::vector<std::pair<int64_t, uint32_t>> want = {
        {920000, FRAME_VIDEO_KEY}, {960000, FRAME_VIDEO}, {1000000, FRAME_VIDEO_KEY}};
    EXPECT_EQ(pictures, want);
}
