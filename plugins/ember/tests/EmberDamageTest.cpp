// Damaged ember recordings, cut short or with bytes overwritten, read through
// the reader from start to end with seeks and key steps: a clean end, never a
// crash (the sanitizer build checks every access), and up to the damage the
// frames the manifest lists.
#include <gtest/gtest.h>
#include <fstream>
#include <memory>
#include <sstream>
#include "EmberManager.h"
#include "EmberReader.h"
#include "FixtureTestSupport.h"
#include "KeptFrames.h"
#include "Manifest.h"
#include "RecordMap.h"

namespace {

const std::string kBin = TRAMVUE_BIN_DIR;
constexpr int kRecordLimit = 5000;

std::vector<uint8_t> Load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Store(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Every frame from the start, then seeks and key steps both ways; the lines
// read before the first seek are returned.
std::vector<std::string> Exercise(CRecordingReader& reader)
{
    std::vector<std::string> lines;
    FrameRecord main{}, aux{};
    reader.SeekBegin();
    for (int i = 0; i < kRecordLimit && reader.ReadFrame(&main, &aux) == RESULT_OK; ++i) {
        lines.push_back(FrameLine(main.time, main.type, main.data, main.length));
        EXPECT_LE(main.type, FRAME_SIDE_DATA);
        main = {};
    }
    EXPECT_LT(lines.size(), size_t(kRecordLimit));
    FileInfo info{};
    reader.GetFileInfo(&info);
    const int64_t first = info.firstFrameTime, last = info.lastFrameTime;
    const uint64_t span = last > first ? uint64_t(last) - uint64_t(first) : 0;
    for (int64_t t : {first, int64_t(uint64_t(first) + span / 2), last}) {
        reader.SeekIFrame(t, 0);
        for (int i = 0; i < kRecordLimit && reader.BackwardIFrame(&main, &aux) == RESULT_OK; ++i)
            FrameLine(main.time, main.type, main.data, main.length);
        reader.SeekIFrame(t, 0);
        for (int i = 0; i < kRecordLimit && reader.ForwardIFrame(&main, &aux) == RESULT_OK; ++i)
            FrameLine(main.time, main.type, main.data, main.length);
        for (int i = 0; i < 20 && reader.ReadFrame(&main, &aux) == RESULT_OK; ++i)
            FrameLine(main.time, main.type, main.data, main.length);
    }
    return lines;
}

class EmberDamage : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string card = tmp_.Path() + "card/";
        ASSERT_EQ(RunProgram({kBin + "/fixturegen", "ember", "--out", card, "--channels", "1", "--seconds", "1"})
                      .status,
                  0);
        ASSERT_TRUE(Manifest::Read(card + "manifest.txt", files_, nullptr));
        ASSERT_EQ(files_.size(), 2u);
        card_ = card;
    }
    std::unique_ptr<CRecordingReader> OpenBytes(const ManifestFile& f, const std::vector<uint8_t>& bytes)
    {
        // The damaged copy keeps the recording's name: the manager reads it.
        const std::string folder = tmp_.Path() + "damaged/";
        CreateFolderTree(folder);
        const std::string path = folder + f.relativePath.substr(f.relativePath.find('/') + 1);
        Store(path, bytes);
        int result = -1;
        return std::unique_ptr<CRecordingReader>(manager_.Open(path.c_str(), 0, nullptr, 0, 0, &result));
    }
    TempFolder tmp_;
    std::string card_;
    std::vector<ManifestFile> files_;
    CEmberManager manager_;
};

// A cut file delivers the manifest's frames up to the cut, every chunk that
// lies wholly in front of it, and then ends; only a file cut in front of its
// first whole picture may be refused. A damaged length word costs only its chunk.
TEST_F(EmberDamage, TruncatedFilesEndCleanlyAfterTheFramesBeforeTheCut)
{
    for (const ManifestFile& f : files_) {
        SCOPED_TRACE(f.relativePath);
        const std::vector<uint8_t> whole = Load(card_ + f.relativePath);
        std::vector<RecordSpan> records;
        std::string why;
        ASSERT_TRUE(MapRecords("ember", whole, f.channel, records, why)) << why;
        for (size_t size = 0; size < whole.size(); size += size < 1024 ? 37 : 1499) {
            SCOPED_TRACE(size);
            const std::vector<uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(size));
            const KeptExpectation kept = ExpectKept(records, {size, whole.size()});
            auto reader = TestReaderKeepsNothing() ? nullptr : OpenBytes(f, cut);
            if (!reader) {
                EXPECT_EQ(kept.picturesBefore, 0u) << "refused, though pictures lie wholly in front of the cut";
                continue;
            }
            const std::vector<std::string> lines = Exercise(*reader);
            ASSERT_LE(lines.size(), f.frameLines.size());
            EXPECT_TRUE(std::equal(lines.begin(), lines.end(), f.frameLines.begin()));
            EXPECT_GE(lines.size(), kept.framesBefore) << "frames of the chunks wholly in front of the cut";
        }
        // One picture's length word in the middle damaged: only its chunk is
        // lost, the pictures behind it come from the next key frame on.
        EXPECT_EQ(JudgeDamagedLengthWords(whole, records, f.frameLines,
                                          [&](const std::vector<uint8_t>& copy, std::vector<std::string>& lines) {
                                              auto reader = OpenBytes(f, copy);
                                              if (reader)
                                                  lines = Exercise(*reader);
                                              return reader != nullptr;
                                          }),
                  "");
    }
}

TEST_F(EmberDamage, OverwrittenBytesNeverCrash)
{
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (const ManifestFile& f : files_) {
        SCOPED_TRACE(f.relativePath);
        const std::vector<uint8_t> whole = Load(card_ + f.relativePath);
        for (int round = 0; round < 120; ++round) {
            std::vector<uint8_t> bytes = whole;
            // Header fields, chunk lengths and index entries all take their turn.
            const int hits = 1 + int(next() % 8);
            for (int i = 0; i < hits; ++i) {
                const size_t at = round % 3 == 0 ? next() % 172 : next() % bytes.size();
                bytes[at] = uint8_t(round % 2 ? next() : 0xFF);
            }
            auto reader = OpenBytes(f, bytes);
            if (reader)
                Exercise(*reader);
        }
    }
}

TEST_F(EmberDamage, ProbeReportsAnUnreadableFileWithoutCrashing)
{
    const std::string path = card_ + files_.front().relativePath;
    std::vector<uint8_t> bytes = Load(path);
    bytes.resize(300);
    Store(path, bytes);
    const ProgramResult r = RunProgram({kBin + "/fendra-probe", kBin + "/fendra_ember.so", "frames", path});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.empty());
}

}  // namespace
