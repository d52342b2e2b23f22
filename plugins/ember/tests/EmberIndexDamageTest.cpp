// A damaged key-frame index in a 30-second indexed ember recording (the
// built-in clip's and ffmpeg's stream): entries' times and offsets wrong,
// alone, in pairs and all of them, half the index zeroed or 0xFF, the index
// written half, entries left out. The recording must still last what its
// pictures span, deliver every frame, land seeks on the key frame at the time
// and step through every key frame both ways: an entry counts only where its
// chunk bears it out.
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <memory>
#include "DamagedCardSupport.h"
#include "EmberBytes.h"
#include "EmberIndexDamage.h"
#include "EmberManager.h"
#include "EmberReader.h"
#include "KeptFrames.h"

using namespace damaged_card;

namespace {

std::vector<uint8_t> Load(const std::string& path)
{
    return ReadFileBytes(path);
}

std::string LineOf(const FrameRecord& r) { return FrameLine(r.time, r.type, r.data, r.length); }

// What a reader made of one copy, in words; empty when it kept everything.
std::string Judge(CRecordingReader& reader, const ManifestFile& f)
{
    const PictureEnds ends = EndsOf(f);
    std::vector<std::string> keys;
    for (const std::string& line : f.frameLines)
        if (LineType(line) == int(FRAME_VIDEO_KEY))
            keys.push_back(line);
    std::ostringstream out;
    FileInfo info{};
    reader.GetFileInfo(&info);
    const int64_t first = info.firstFrameTime;
    if (first != ends.first)
        out << " starts at " << first << ", its first picture at " << ends.first << ";";
    if (info.durationMs < (ends.lastKey - ends.first) / 1000 || info.durationMs > (ends.last - ends.first) / 1000)
        out << " lasts " << info.durationMs << " ms, its pictures " << (ends.last - ends.first) / 1000 << " ms;";

    std::vector<std::string> frames;
    FrameRecord main{}, aux{};
    reader.SeekBegin();
    while (frames.size() <= f.frameLines.size() && reader.ReadFrame(&main, &aux) == RESULT_OK) {
        frames.push_back(LineOf(main));
        main = {};
    }
    const std::string difference = FirstDifference(frames, f.frameLines);
    if (!difference.empty())
        out << " reads " << difference << ";";

    // A seek lands on a key frame within a second of the time and reads on in file order.
    for (int64_t seconds : {5, 20}) {
        const int64_t t = ends.first + seconds * 1000000;
        if (reader.SeekIFrame(t, 0) != RESULT_OK) {
            out << " a seek to " << seconds << " s fails;";
            continue;
        }
        std::string landed = reader.ReadFrame(&main, &aux) == RESULT_OK ? LineOf(main) : "(the end)";
        const auto at = std::find(f.frameLines.begin(), f.frameLines.end(), landed);
        if (std::find(keys.begin(), keys.end(), landed) == keys.end() || std::llabs(TimeOfLine(landed) - t) > 1000000) {
            out << " a seek to " << seconds << " s lands on \"" << landed << "\";";
            continue;
        }
        for (auto next = at + 1; next != f.frameLines.end() && next < at + 8; ++next)
            if (reader.ReadFrame(&main, &aux) != RESULT_OK || LineOf(main) != *next) {
                out << " after a seek to " << seconds << " s reads \"" << LineOf(main) << "\";";
                break;
            }
    }

    // Fast play: from the start every key frame in turn (from the one the
    // index finds within a second of the start) to the last.
    std::vector<std::string> stepped;
    reader.SeekBegin();
    while (stepped.size() <= keys.size() && reader.BackwardIFrame(&main, &aux) == RESULT_OK)
        stepped.push_back(LineOf(main));
    const auto from = stepped.empty() ? keys.end() : std::find(keys.begin(), keys.end(), stepped.front());
    if (from == keys.end() || TimeOfLine(*from) - ends.first > 1000000 ||
        stepped != std::vector<std::string>(from, keys.end()))
        out << " fast play shows " << stepped.size() << " key pictures, the recording holds " << keys.size() << ";";

    // Reverse play: from the last key frame every one back to the first (a
    // seek and then the index's search each stop within a second of the time).
    stepped.clear();
    reader.SeekIFrame(ends.lastKey, 0);
    while (stepped.size() <= keys.size() && reader.ForwardIFrame(&main, &aux) == RESULT_OK)
        stepped.push_back(LineOf(main));
    const auto back = stepped.empty() ? keys.rend() : std::find(keys.rbegin(), keys.rend(), stepped.front());
    if (back == keys.rend() || ends.lastKey - TimeOfLine(*back) > 2000000 ||
        stepped != std::vector<std::string>(back, keys.rend()))
        out << " reverse play shows " << stepped.size() << " key pictures, the recording holds " << keys.size() << ";";
    return out.str();
}

TEST(EmberIndexDamage, AnIndexCountsOnlyWhereTheChunksBearItOut)
{
    TempFolder tmp;
    const std::string ffmpegClip = MakeFfmpegClip(tmp.Path());
    ASSERT_FALSE(ffmpegClip.empty()) << "ffmpeg made no H.264 stream";
    CEmberManager manager;
    for (const std::string& clip : {std::string(), ffmpegClip}) {
        const std::string card = tmp.Path() + (clip.empty() ? "builtin/" : "ffmpeg/");
        const std::vector<ManifestFile> files =
            WriteCard("ember", card, 30, clip.empty() ? std::vector<std::string>{} : std::vector<std::string>{"--clip", clip});
        // The second group's recording has the index.
        const auto indexed = std::find_if(files.begin(), files.end(), [](const ManifestFile& f) { return f.group >= 10; });
        ASSERT_NE(indexed, files.end());
        const std::string path = card + indexed->relativePath;
        const std::vector<uint8_t> original = Load(path);
        ASSERT_GT(EmberIndexEntries(original), 20u);

        std::vector<EmberIndexDamage> cases = {{"intact", [](std::vector<uint8_t>&) {}, false}};
        cases.insert(cases.end(), EmberIndexDamages().begin(), EmberIndexDamages().end());
        for (const EmberIndexDamage& c : cases) {
            std::vector<uint8_t> bytes = original;
            c.apply(bytes);
            ASSERT_TRUE(c.name == std::string("intact") || bytes != original) << c.name << ": no damage done";
            std::ofstream(path, std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            int result = -1;
            std::unique_ptr<CRecordingReader> reader(manager.Open(path.c_str(), 0, nullptr, 0, 0, &result));
            const std::string what = std::string(c.name) + (clip.empty() ? "" : ", ffmpeg's stream");
            ASSERT_NE(reader, nullptr) << what << ": refused";
            EXPECT_EQ(Judge(*reader, *indexed), "") << what;
        }
    }
}

// A recorder that leaves the key frames' distances 0: only the chunk's time
// tells that an entry in the middle names the key frame after its own. Fast
// play must still show every key frame, the one the index skips too.
TEST(EmberIndexDamage, AnEntryCountsOnlyWhereItsChunkBearsItsTime)
{
    constexpr uint64_t kT0 = 1673777700000000ull;
    EmberBytes bytes;
    std::vector<uint32_t> keys;
    for (int i = 0; i < 5; ++i) {
        keys.push_back(uint32_t(bytes.Size()));
        bytes.Video(true, kT0 + uint64_t(i) * 1000000, 40).Video(false, kT0 + uint64_t(i) * 1000000 + 500000, 40);
    }
    bytes.Index({{keys[0], kT0}, {keys[2], kT0 + 1000000}, {keys[3], kT0 + 3000000}, {keys[4], kT0 + 4000000}});
    TempFolder tmp;
    const std::string path = tmp.Path() + "EMBR0001-230115-101500-000000-00I00100.grec";
    ASSERT_TRUE(bytes.Write(path));
    CEmberManager manager;
    int result = -1;
    std::unique_ptr<CRecordingReader> reader(manager.Open(path.c_str(), 0, nullptr, 0, 0, &result));
    ASSERT_NE(reader, nullptr);
    std::vector<int64_t> stepped;
    FrameRecord main{}, aux{};
    while (stepped.size() < 10 && reader->BackwardIFrame(&main, &aux) == RESULT_OK)
        stepped.push_back(main.time - int64_t(kT0));
    EXPECT_EQ(stepped, (std::vector<int64_t>{0, 1000000, 2000000, 3000000, 4000000}));
}

// The search of a card believes an index on the terms the open does: where
// the index's last entry names no key chunk of its time (its offset or the
// chunk's time damaged), the search too ends the recording at its last
// picture, as the open does, however well the entry fits the pictures at the
// data's end. The last key frame lies far in front of the data's end here
// (0.96 s of 6 KB pictures), as in a recorder's long files.
TEST(EmberIndexDamage, TheSearchBelievesTheIndexAsTheOpenDoes)
{
    constexpr uint64_t kT0 = 1673777700000000ull;
    constexpr int kSeconds = 12, kPerSecond = 25;
    constexpr uint64_t kStep = 1000000 / kPerSecond;
    constexpr uint64_t kLastPicture = kT0 + uint64_t(kSeconds * kPerSecond - 1) * kStep;
    constexpr uint64_t kLastKey = kT0 + uint64_t(kSeconds - 1) * 1000000;
    EmberBytes recording;
    std::vector<std::pair<uint32_t, uint64_t>> entries;
    for (int i = 0; i < kSeconds * kPerSecond; ++i) {
        const bool key = i % kPerSecond == 0;
        if (key)
            entries.push_back({uint32_t(recording.Size()), kT0 + uint64_t(i) * kStep});
        recording.Video(key, kT0 + uint64_t(i) * kStep, 6000);
    }
    recording.Index(entries);
    const size_t lastEntry = recording.Size() - 64, lastKeyAt = entries.back().first;

    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        uint64_t last;      // the recording's last time
    };
    auto add = [](std::vector<uint8_t>& b, size_t at, uint64_t by, int width) {
        uint64_t v = 0;
        for (int i = 0; i < width; ++i)
            v |= uint64_t(b[at + size_t(i)]) << (8 * i);
        v += by;
        for (int i = 0; i < width; ++i)
            b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    const Case cases[] = {
        {"intact", [](std::vector<uint8_t>&) {}, kLastKey},
        {"the last entry's offset 100 bytes on", [&](std::vector<uint8_t>& b) { add(b, lastEntry + 4, 100, 4); },
         kLastPicture},
        {"the last key chunk's time an hour on",
         [&](std::vector<uint8_t>& b) { add(b, lastKeyAt + 16, 3600000000ull, 8); }, kLastPicture},
    };
    TempFolder tmp;
    CEmberManager manager;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmberBytes copy = recording;
        c.damage(copy.Bytes());
        const std::string path = tmp.Path() + "EMBR0001-230115-101500-000000-00I00100.grec";
        ASSERT_TRUE(copy.Write(path));
        CFileEmber opened(&manager), searched(&manager);
        ASSERT_EQ(opened.Open(path.c_str(), 0, nullptr, 0, 0), RESULT_OK);
        ASSERT_EQ(searched.OpenForSearch(path.c_str(), 0), RESULT_OK);
        FileInfo open{}, search{};
        opened.GetFileInfo(&open);
        searched.GetFileInfo(&search);
        EXPECT_EQ(int64_t(open.lastFrameTime), int64_t(c.last));
        EXPECT_EQ(int64_t(search.firstFrameTime), int64_t(open.firstFrameTime));
        EXPECT_EQ(int64_t(search.lastFrameTime), int64_t(open.lastFrameTime));
        EXPECT_EQ(int32_t(search.durationMs), int32_t(open.durationMs));
    }
}

// fixturegen's --damage-index, which seeds the fuzz target: the entries it
// names, and only those, name a time and an offset that far from their key
// frame's; every frame still reads as the manifest says.
TEST(EmberIndexDamage, FixturegenDamagesTheEntriesItIsAskedTo)
{
    TempFolder tmp;
    const std::vector<ManifestFile> intact = WriteCard("ember", tmp.Path() + "intact/", 2, {});
    const std::vector<ManifestFile> damaged =
        WriteCard("ember", tmp.Path() + "damaged/", 2, {"--damage-index", "1,2,-3600000000,100"});
    ASSERT_EQ(intact.size(), 2u);
    ASSERT_EQ(damaged.size(), 2u);
    const ManifestFile& f = damaged[1];
    const std::vector<uint8_t> before = Load(tmp.Path() + "intact/" + intact[1].relativePath);
    const std::vector<uint8_t> after = Load(tmp.Path() + "damaged/" + f.relativePath);
    ASSERT_EQ(before.size(), after.size());
    ASSERT_EQ(EmberIndexEntries(after), 5u);
    const size_t first = size_t(FieldOf(after, 68, 4)) + 8;
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const size_t e = first + 64 * i;
        const bool hit = i == 1 || i == 2;
        EXPECT_EQ(FieldOf(after, e + 4, 4), FieldOf(before, e + 4, 4) + (hit ? 100 : 0));
        EXPECT_EQ(int64_t(FieldOf(after, e + 8, 8)), int64_t(FieldOf(before, e + 8, 8)) - (hit ? 3600000000LL : 0));
    }
    const std::vector<uint8_t> data(before.begin(), before.begin() + std::ptrdiff_t(first));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), after.begin())) << "the recording's data changed";
    EXPECT_EQ(FirstDifference(ProbeFrames("fendra_ember", tmp.Path() + "damaged/" + f.relativePath, f.channel),
                              f.frameLines),
              "");
}

}  // namespace
