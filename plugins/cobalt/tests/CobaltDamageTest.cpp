// Damaged recordings: files cut anywhere and files with bytes overwritten give
// fewer frames or an error, never a crash, a hang or a read out of bounds (the
// sanitizer build runs these).
#include <gtest/gtest.h>
#include <atomic>
#include <fstream>
#include <memory>
#include <random>
#include <thread>
#include "CobaltFile.h"
#include "CobaltFixture.h"
#include "CobaltManager.h"
#include "CobaltReader.h"
#include "FixtureTestSupport.h"

namespace {

// Feeds altered copies of one generated recording to the reader and checks what comes out. The
// fixture builds the intact bytes, the chunk table and the expected record lines; a test alters a
// copy, Write stores it and Exercise opens, reads and steps through it. The cut test compares the
// lines with the intact list, while the random one relies on the limits Exercise checks itself.
// The last test keeps the bytes intact and closes the reader under two running threads.
constexpr int kRecordLimit = 100000;    // far above what any test file holds

class CobaltDamage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SYSTEMTIME puts the day of the week before the day, so this is 15 January 2023,
        // 10:15:00.
        spec_.start = SYSTEMTIME{2023, 1, 0, 15, 10, 15, 0, 0};
        spec_.seconds = 1;
        ManifestFile manifest;
        original_ = BuildCobaltRecording(spec_, manifest, &chunks_);
        frames_ = manifest.frameLines;
        path_ = tmp_.Path() + CobaltFileName(spec_);
    }

    void Write(const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // Reads everything, then seeks and steps around; returns the records read.
    std::vector<std::string> Exercise(bool withSeeks)
    {
        std::vector<std::string> lines;
        int result = RESULT_FAIL;
        std::unique_ptr<CRecordingReader> reader(manager_.Open(path_.c_str(), 0, nullptr, 0, 0, &result));
        if (!reader)
            return lines;
        FileInfo info{};
        reader->GetFileInfo(&info);
        reader->SeekBegin();
        for (int i = 0; i < kRecordLimit; ++i) {
            // Fresh records each round: ReadFrame leaves both untouched for an empty chunk and aux
            // untouched for audio, so lengths from the round before would be counted again.
            FrameRecord main{}, aux{};
            if (reader->ReadFrame(&main, &aux) != RESULT_OK)
                break;
            EXPECT_LE(main.type, FRAME_SIDE_DATA);
            EXPECT_LE(main.length, CBF_FRAME_BUFFER_SIZE);
            if (main.length) {
                EXPECT_NE(main.data, nullptr);
                lines.push_back(FrameLine(main.time, main.type, main.data, main.length));
            }
            if (aux.length) {
                EXPECT_EQ(aux.type, FRAME_SIDE_DATA);
                EXPECT_LE(aux.length, SIDE_DATA_MAX_LENGTH);
                lines.push_back(FrameLine(aux.time, aux.type, aux.data, aux.length));
            }
            // Fails just in the last allowed round, i = 99999, so a reader that never ends shows
            // up as a failed check and not as a hang.
            EXPECT_LT(i + 1, kRecordLimit) << "the reader does not come to an end";
        }
        if (!withSeeks)
            return lines;
        const int64_t span = info.lastFrameTime - info.firstFrameTime;
        for (int64_t t : {info.firstFrameTime, info.firstFrameTime + span / 3, info.lastFrameTime,
                          info.lastFrameTime + 1}) {
            // The result is ignored: a damaged file may refuse the seek, and the steps after it
            // must still come to an end.
            reader->SeekIFrame(t, 0);
            FrameRecord main{}, aux{};
            for (int i = 0; i < kRecordLimit && reader->BackwardIFrame(&main, &aux) == RESULT_OK; ++i)
                EXPECT_EQ(main.type, FRAME_VIDEO_KEY);
        }
        return lines;
    }

    TempFolder tmp_;
    CobaltRecordingSpec spec_;
    std::vector<uint8_t> original_;
    std::vector<CobaltChunk> chunks_;
    std::vector<std::string> frames_;
    std::string path_;
    CCobaltManager manager_;
};

bool IsPrefix(const std::vector<std::string>& part, const std::vector<std::string>& whole)
{
    // The size test has to come first, since std::equal with three iterators would read past a
    // shorter second list. An empty list passes, which covers a cut that leaves nothing to open.
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

}  // namespace

TEST_F(CobaltDamage, AFileCutAnywhereGivesTheFramesBeforeTheCut)
{
    std::vector<int64_t> cuts = {0, 3, 100, 175, 176};
    for (const CobaltChunk& c : chunks_)
        for (int64_t d : {int64_t(0), int64_t(1), int64_t(8), int64_t(30), c.size / 2, c.size - 1})
            if (d < c.size)
                cuts.push_back(c.offset + d);
    for (int64_t cut : cuts) {
        Write(std::vector<uint8_t>(original_.begin(), original_.begin() + cut));
        std::vector<std::string> got = Exercise(true);
        EXPECT_TRUE(IsPrefix(got, frames_)) << "cut at " << cut;
        // Every chunk that ends before the cut is delivered whole.
        size_t complete = 0;
        // A video chunk gives two lines, picture and side data, and an audio chunk one. This sum
        // is the lower bound, while the prefix check keeps out altered or invented records.
        for (const CobaltChunk& c : chunks_)
            if (c.offset + c.size <= cut)
                complete += c.type == FRAME_AUDIO ? 1 : 2;
        size_t minimum = complete;
        // The last chunk's padding may be missing without losing its frame.
        EXPECT_GE(got.size(), minimum) << "cut at " << cut;
    }
}

TEST_F(CobaltDamage, OverwrittenBytesNeverBreakTheReader)
{
    // The fixed seed makes a failing round come out the same in the next run.
    std::mt19937 random(20230115);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bytes = original_;
        // One to eight runs of 1 to 24 bytes, which may overlap and are clipped at the end of the
        // file.
        const int runs = 1 + int(random() % 8);
        for (int r = 0; r < runs; ++r) {
            size_t at = random() % bytes.size();
            size_t length = 1 + random() % 24;
            for (size_t i = 0; i < length && at + i < bytes.size(); ++i)
                bytes[at + i] = uint8_t(random());
        }
        Write(bytes);
        Exercise(round % 4 == 0);
    }
}

TEST_F(CobaltDamage, HostileLengthsAndTimesInChunkHeaders)
{
    // The offset counts from the start of the chunk: in a video chunk 8 is the length and 16 the
    // time, in an audio chunk 4 is the length. Values are low byte first, so 00 00 10 00 is a
    // length of 1048576.
    struct Case { const char* what; int chunk; int offset; std::vector<uint8_t> value; };
    const Case cases[] = {
        {"video length 4 GiB", 1, 8, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"video length past the end", 1, 8, {0x00, 0x00, 0x10, 0x00}},
        {"audio length 65535", 0, 4, {0xFF, 0xFF}},
        {"time stamp at the top", 1, 16, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"time stamp zero", 3, 16, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = original_;
        const CobaltChunk& chunk = chunks_[size_t(c.chunk)];
        std::copy(c.value.begin(), c.value.end(), bytes.begin() + chunk.offset + c.offset);
        Write(bytes);
        std::vector<std::string> got = Exercise(true);
        // The slack of two is what one more video chunk would give.
        EXPECT_LE(got.size(), frames_.size() + 2) << c.what;
    }
}

// The engine may close a channel while its worker still reads: Close waits for
// a read under way and every later call finds the file gone (the sanitizer
// build sees a file freed under a read).
TEST_F(CobaltDamage, CloseWhileReadingAndSteppingNeverUsesAFreedFile)
{
    Write(original_);
    for (int round = 0; round < 60; ++round) {
        int result = RESULT_FAIL;
        std::unique_ptr<CRecordingReader> reader(manager_.Open(path_.c_str(), 0, nullptr, 0, 0, &result));
        ASSERT_NE(reader, nullptr);
        std::atomic<int> calls{0};
        // Reads (or key-frame steps) from the start again and again until the file is gone.
        auto loop = [&](int (CRecordingReader::*next)(FrameRecord*, FrameRecord*)) {
            for (int i = 0; i < kRecordLimit; ++i) {
                FrameRecord main{}, aux{};
                // Counted before the call, so that Close can arrive while the read is still under
                // way.
                calls++;
                // At the end of the file SeekBegin succeeds and the loop goes on; after Close it
                // fails too, and that ends the thread.
                if ((reader.get()->*next)(&main, &aux) != RESULT_OK && reader->SeekBegin() != RESULT_OK)
                    return;
            }
        };
        std::thread reading(loop, &CRecordingReader::ReadFrame);
        std::thread stepping(loop, &CRecordingReader::BackwardIFrame);
        // Waits for 2 to 21 calls, depending on the round, so that Close falls at different
        // moments.
        while (calls < 2 + round % 20)
            std::this_thread::yield();
        // Close has to come before the joins, because it is what makes both loops stop.
        EXPECT_EQ(reader->Close(), RESULT_OK);
        reading.join();
        stepping.join();
        FrameRecord main{}, aux{};
        EXPECT_NE(reader->ReadFrame(&main, &aux), RESULT_OK);
        EXPECT_NE(reader->BackwardIFrame(&main, &aux), RESULT_OK);
    }
}
