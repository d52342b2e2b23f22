// MDV files built byte by byte from the layout in README.md.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>
#include "PathUtil.h"
#include "Tressil.h"

namespace {

// The library's reads at offsets (this program lends it its pread), noted
// as offset and count while gReads is set.
std::vector<std::pair<int64_t, int64_t>>* gReads = nullptr;

}  // namespace

extern "C" __attribute__((visibility("default"))) ssize_t pread(int fd, void* buffer, size_t count, off_t offset)
{
    const ssize_t got = ssize_t(syscall(SYS_pread64, fd, buffer, count, offset));
    if (gReads && got > 0)
        gReads->push_back({int64_t(offset), int64_t(got)});
    return got;
}

extern "C" __attribute__((visibility("default"))) ssize_t pread64(int fd, void* buffer, size_t count, off_t offset)
{
    return pread(fd, buffer, count, offset);
}

namespace {

class MdvBytes {
public:
    MdvBytes()
    {
        bytes_.resize(2048, 0);
        std::memcpy(&bytes_[0], "MDVH", 4);
        Put32(4, 1);
    }
    MdvBytes& Channel(int c, uint64_t lengthUs)
    {
        const size_t at = 1024 + 32 * size_t(c);
        std::memcpy(&bytes_[at], "H264", 4);
        Put16(at + 4, 352);
        Put16(at + 6, 288);
        Put32(at + 8, 25);
        Put64(at + 16, lengthUs);
        bytes_[8] |= uint8_t(1u << c);
        return *this;
    }
    MdvBytes& Text(size_t at, const char* text)
    {
        std::memcpy(&bytes_[at], text, std::strlen(text));
        return *this;
    }
    MdvBytes& Frame(int channel, int kind, uint64_t time, uint32_t length, uint8_t fill = 0xAB)
    {
        const size_t at = bytes_.size();
        bytes_.resize(at + 16 + length, fill);
        heads_.push_back(at);
        bytes_[at] = 'M';
        bytes_[at + 1] = 'F';
        bytes_[at + 2] = uint8_t(channel);
        bytes_[at + 3] = uint8_t(kind);
        Put32(at + 4, length);
        Put64(at + 8, time);
        return *this;
    }
    std::vector<uint8_t>& Bytes() { return bytes_; }
    size_t Size() const { return bytes_.size(); }
    // Where each frame's head lies, in the order the frames were added.
    const std::vector<size_t>& Heads() const { return heads_; }
    bool Write(const std::string& path) const
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes_.data()), std::streamsize(bytes_.size()));
        return bool(out);
    }

private:
    void Put16(size_t at, uint16_t v) { for (int i = 0; i < 2; ++i) bytes_[at + i] = uint8_t(v >> (8 * i)); }
    void Put32(size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) bytes_[at + i] = uint8_t(v >> (8 * i)); }
    void Put64(size_t at, uint64_t v) { for (int i = 0; i < 8; ++i) bytes_[at + i] = uint8_t(v >> (8 * i)); }
    std::vector<uint8_t> bytes_;
    std::vector<size_t> heads_;
};

struct Frame {
    int result = -1;
    unsigned size = 0;
    int channel = -1;
    int kind = -1;
    uint64_t time = 0;
};

Frame Next(unsigned long handle, unsigned capacity = 4096)
{
    std::vector<uint8_t> buffer(capacity);
    Frame f;
    f.size = capacity;
    uint64_t second = 0;
    f.result = MDV_ReadFrame(handle, buffer.data(), &f.size, &f.channel, &f.kind, &f.time, &second);
    return f;
}

class Tressil : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tressil-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = std::string(pattern) + "/";
    }
    void TearDown() override { DeleteFolderTree(folder_); }

    // Writes the bytes and opens them; 0 when the open failed.
    unsigned long OpenBytes(const MdvBytes& b, int* result = nullptr)
    {
        const std::string path = folder_ + "H20230115-101500N000F.mdv";
        EXPECT_TRUE(b.Write(path));
        unsigned long handle = 0;
        int r = MDV_OpenFile(&handle, path.c_str(), 0);
        if (result)
            *result = r;
        return r == MDV_OK ? handle : 0;
    }

    std::string folder_;
};

// Two channels interleaved with sound and side data.
MdvBytes TwoChannels()
{
    MdvBytes b;
    b.Channel(0, 2000000).Channel(1, 0).Text(20, "PLATE").Text(100, "\x01");
    b.Frame(0, 3, 900, 30)
        .Frame(0, 0, 1000, 100).Frame(1, 0, 1000, 90).Frame(0, 2, 1000, 104)
        .Frame(0, 1, 41000, 50).Frame(1, 1, 41000, 40)
        .Frame(0, 0, 81000, 120).Frame(1, 1, 81000, 45).Frame(1, 0, 121000, 95);
    return b;
}

}  // namespace

TEST_F(Tressil, DeliversFramesInFileOrderWithTheirHeads)
{
    unsigned long h = OpenBytes(TwoChannels());
    ASSERT_NE(h, 0u);
    struct Want { int channel, kind; uint64_t time; unsigned size; };
    const Want want[] = {
        {0, 3, 900, 30}, {0, 0, 1000, 100}, {1, 0, 1000, 90}, {0, 2, 1000, 104}, {0, 1, 41000, 50},
        {1, 1, 41000, 40}, {0, 0, 81000, 120}, {1, 1, 81000, 45}, {1, 0, 121000, 95},
    };
    for (const Want& w : want) {
        Frame f = Next(h);
        ASSERT_EQ(f.result, MDV_OK);
        EXPECT_EQ(f.channel, w.channel);
        EXPECT_EQ(f.kind, w.kind);
        EXPECT_EQ(f.time, w.time);
        EXPECT_EQ(f.size, w.size);
    }
    EXPECT_EQ(Next(h).result, MDV_ERR_END);
    EXPECT_EQ(MDV_Seek_First(h, 5), MDV_OK);
    EXPECT_EQ(Next(h).time, 900u) << "back before the first frame, whatever the channel";

    uint8_t header[2048];
    unsigned size = 2047;
    EXPECT_EQ(MDV_ReadHeader(h, header, &size), MDV_ERR_BUFFER);
    size = 2048;
    ASSERT_EQ(MDV_ReadHeader(h, header, &size), MDV_OK);
    EXPECT_EQ(size, 2048u);
    EXPECT_STREQ(reinterpret_cast<const char*>(header + 20), "PLATE");
    EXPECT_EQ(header[100], 1);
    EXPECT_EQ(MDV_CloseFile(h), MDV_OK);
}

TEST_F(Tressil, VideoDescriptionTakesTheLengthFromTheHeaderOrTheFrames)
{
    unsigned long h = OpenBytes(TwoChannels());
    ASSERT_NE(h, 0u);
    av_s v{};
    ASSERT_EQ(MDV_Get_Video(h, &v, 0), MDV_OK);
    uint64_t length = v.lengthUs, first = v.firstTimeUs;
    EXPECT_EQ(length, 2000000u);
    EXPECT_EQ(first, 1000u);
    EXPECT_EQ(v.frameCount, 3u);
    EXPECT_EQ(v.keyFrameCount, 2u);
    EXPECT_EQ(v.width, 352);
    EXPECT_EQ(std::memcmp(&v.codec, "H264", 4), 0);
    ASSERT_EQ(MDV_Get_Video(h, &v, 1), MDV_OK);
    length = v.lengthUs;
    EXPECT_EQ(length, 120000u) << "not written: first to last video frame";
    uint8_t raw[56];
    std::memcpy(raw, &v, sizeof(raw));
    uint64_t at44 = 0;
    std::memcpy(&at44, raw + 44, 8);
    EXPECT_EQ(at44, 120000u);
    EXPECT_EQ(MDV_Get_Video(h, &v, 2), MDV_ERR_NO_VIDEO);
    EXPECT_EQ(MDV_Get_Video(h, &v, 8), MDV_ERR_HANDLE);
    EXPECT_EQ(MDV_Get_Video(h, &v, -1), MDV_ERR_HANDLE);
    MDV_CloseFile(h);
}

TEST_F(Tressil, SeekIFrameGoesToTheChannelsKeyFrameAtOrBeforeTheTime)
{
    unsigned long h = OpenBytes(TwoChannels());
    ASSERT_NE(h, 0u);
    // reading: the time of the side data handed out in front of the key frame, 0 for none.
    struct Case { int channel; uint64_t time; int result; uint64_t reading; int nextChannel; uint64_t nextTime; };
    const Case cases[] = {
        {0, 0, MDV_OK, 900, 0, 1000},       // before the first key frame: the first one
        {0, 80999, MDV_OK, 900, 0, 1000},
        {0, 81000, MDV_OK, 0, 0, 81000},
        {0, 999999, MDV_OK, 0, 0, 81000},
        {1, 121000, MDV_OK, 0, 1, 121000},
        {1, 50000, MDV_OK, 900, 1, 1000},   // channel 0's key frame between is passed over
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MDV_Seek_IFrame(h, c.channel, c.time), c.result);
        Frame f = Next(h);
        if (c.reading) {
            EXPECT_EQ(f.kind, MDV_KIND_SIDE_DATA) << c.channel << " at " << c.time;
            EXPECT_EQ(f.time, c.reading) << c.channel << " at " << c.time;
            f = Next(h);
        }
        EXPECT_EQ(f.channel, c.nextChannel) << c.channel << " at " << c.time;
        EXPECT_EQ(f.kind, 0);
        EXPECT_EQ(f.time, c.nextTime) << c.channel << " at " << c.time;
    }
    MDV_Seek_First(h, 0);
    Next(h);
    EXPECT_EQ(MDV_Seek_IFrame(h, 3, 0), MDV_ERR_NO_VIDEO);
    EXPECT_EQ(Next(h).time, 1000u) << "a failed seek leaves the position";
    MDV_CloseFile(h);
}

// The side data written in front of a key frame for it comes before it: the
// blocks after the channel's picture before it, whatever their times, else
// the reading still in force since the key frame before; never an older one.
TEST_F(Tressil, ASeekHandsOutTheKeyFramesReadingsFirst)
{
    MdvBytes b;
    b.Channel(0, 0).Channel(1, 0);
    b.Frame(1, 3, 0, 12, 0xA0)                                          // another channel's
        .Frame(0, 0, 0, 60).Frame(0, 1, 40000, 40)
        .Frame(0, 3, 70000, 12, 0xB0).Frame(0, 1, 80000, 40)            // two pictures in front
        .Frame(0, 0, 120000, 60).Frame(0, 1, 160000, 40)
        .Frame(1, 3, 190000, 12, 0xC0).Frame(0, 3, 200000, 12, 0xD0)    // two of its own
        .Frame(0, 0, 200000, 60).Frame(0, 1, 240000, 40)
        .Frame(0, 3, 300000, 12, 0xE0)                                  // its, though timed after it
        .Frame(0, 0, 280000, 60).Frame(0, 1, 320000, 40)
        .Frame(0, 0, 360000, 60).Frame(0, 1, 400000, 40)
        .Frame(0, 3, 410000, 12, 0xF0).Frame(0, 3, 420000, 12, 0xF1)    // two in front of the picture before
        .Frame(0, 1, 440000, 40).Frame(0, 0, 480000, 60).Frame(0, 1, 520000, 40);
    unsigned long h = OpenBytes(b);
    ASSERT_NE(h, 0u);
    struct Case { uint64_t time; std::vector<uint64_t> readings; uint64_t key; };
    const Case cases[] = {
        {0, {0}, 0},
        {130000, {70000}, 120000},
        {210000, {190000, 200000}, 200000},
        {290000, {300000}, 280000},
        {370000, {}, 360000},       // the block in front of the key frame before is not its
        {490000, {420000}, 480000}, // the reading in force: the last of them only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        // Read on first: where the last seek left the reader does not count.
        Next(h);
        ASSERT_EQ(MDV_Seek_IFrame(h, 0, c.time), MDV_OK);
        for (uint64_t reading : c.readings) {
            const Frame f = Next(h);
            EXPECT_EQ(f.kind, MDV_KIND_SIDE_DATA);
            EXPECT_EQ(f.time, reading);
        }
        const Frame key = Next(h);
        EXPECT_EQ(key.kind, MDV_KIND_KEY);
        EXPECT_EQ(key.channel, 0);
        EXPECT_EQ(key.time, c.key);
        EXPECT_EQ(Next(h).kind, MDV_KIND_PREDICTED) << "then on in file order";
    }
    MDV_Seek_IFrame(h, 0, 210000);
    MDV_Seek_First(h, 0);
    EXPECT_EQ(Next(h).time, 0u) << "a rewind forgets the readings a seek put first";
    EXPECT_EQ(Next(h).kind, MDV_KIND_KEY);
    MDV_CloseFile(h);
}

TEST_F(Tressil, AFrameLargerThanTheBufferIsPassedOverNotCopied)
{
    MdvBytes b;
    b.Channel(0, 0).Frame(0, 0, 1, 64, 0x11).Frame(0, 1, 2, 5000, 0x22).Frame(0, 1, 3, 64, 0x33);
    unsigned long h = OpenBytes(b);
    ASSERT_NE(h, 0u);
    std::vector<uint8_t> buffer(4096 + 16, 0xEE);
    unsigned size = 4096;
    int channel = 0, kind = 0;
    uint64_t time = 0, second = 0;
    ASSERT_EQ(MDV_ReadFrame(h, buffer.data(), &size, &channel, &kind, &time, &second), MDV_OK);
    EXPECT_EQ(size, 64u);
    EXPECT_EQ(second, 2048u);
    size = 4096;
    EXPECT_EQ(MDV_ReadFrame(h, buffer.data(), &size, &channel, &kind, &time, &second), MDV_ERR_BUFFER);
    EXPECT_EQ(size, 5000u);
    EXPECT_EQ(time, 2u);
    EXPECT_EQ(buffer[64], 0xEE) << "nothing of the large frame was copied";
    EXPECT_EQ(buffer[4096], 0xEE);
    size = 4096;
    ASSERT_EQ(MDV_ReadFrame(h, buffer.data(), &size, &channel, &kind, &time, &second), MDV_OK);
    EXPECT_EQ(time, 3u);
    EXPECT_EQ(buffer[0], 0x33);
    MDV_CloseFile(h);
}

// A damaged head costs only its frame; a cut file opens to its last whole frame.
TEST_F(Tressil, DamagedFilesOpenAndAHeadOnlyCostsItsFrame)
{
    struct Case { const char* name; int openResult; size_t frames; };
    std::vector<std::pair<Case, MdvBytes>> cases;
    {
        MdvBytes b;
        b.Bytes().resize(2047);
        cases.push_back({{"shorter than the header", MDV_ERR_OPEN, 0}, b});
    }
    {
        MdvBytes b;
        b.Bytes()[0] = 'X';
        cases.push_back({{"no magic", MDV_ERR_OPEN, 0}, b});
    }
    {
        MdvBytes b;
        cases.push_back({{"header only", MDV_OK, 0}, b});
    }
    {
        MdvBytes b = TwoChannels();
        b.Bytes().resize(b.Bytes().size() - 1);
        cases.push_back({{"last frame cut", MDV_OK, 8}, b});
    }
    {
        MdvBytes b = TwoChannels();
        b.Bytes().resize(b.Bytes().size() - 95 - 3);
        cases.push_back({{"last head cut", MDV_OK, 8}, b});
    }
    {
        MdvBytes b = TwoChannels();
        b.Bytes()[2048 + 16 + 30] = 'X';             // second head's sync
        cases.push_back({{"bad sync", MDV_OK, 8}, b});
    }
    {
        MdvBytes b = TwoChannels();
        b.Bytes()[2048 + 16 + 30 + 2] = 8;           // channel 8
        cases.push_back({{"channel out of range", MDV_OK, 8}, b});
    }
    {
        MdvBytes b = TwoChannels();
        b.Bytes()[2048 + 16 + 30 + 3] = 4;           // kind 4
        cases.push_back({{"unknown kind", MDV_OK, 8}, b});
    }
    {
        MdvBytes b = TwoChannels();
        b.Bytes()[2048 + 4 + 3] = 0x80;              // first length 2^31 + 30
        cases.push_back({{"length past the end", MDV_OK, 8}, b});
    }
    for (auto& [c, bytes] : cases) {
        int result = -1;
        unsigned long h = OpenBytes(bytes, &result);
        EXPECT_EQ(result, c.openResult) << c.name;
        if (!h)
            continue;
        size_t frames = 0;
        while (Next(h).result == MDV_OK)
            ++frames;
        EXPECT_EQ(frames, c.frames) << c.name;
        MDV_CloseFile(h);
    }
}

TEST_F(Tressil, HandlesAreCheckedAndNeverReused)
{
    unsigned long h = OpenBytes(TwoChannels());
    ASSERT_NE(h, 0u);
    ASSERT_EQ(MDV_CloseFile(h), MDV_OK);
    EXPECT_EQ(MDV_CloseFile(h), MDV_ERR_HANDLE);
    unsigned size = 4096;
    uint8_t buffer[16];
    EXPECT_EQ(MDV_ReadFrame(h, buffer, &size, nullptr, nullptr, nullptr, nullptr), MDV_ERR_HANDLE);
    unsigned long again = OpenBytes(TwoChannels());
    EXPECT_NE(again, h);
    av_s v{};
    EXPECT_EQ(MDV_Get_Video(h, &v, 0), MDV_ERR_HANDLE);
    EXPECT_EQ(MDV_Get_Video(again, &v, 0), MDV_OK);
    MDV_CloseFile(again);

    unsigned long none = 0;
    EXPECT_EQ(MDV_OpenFile(&none, (folder_ + "missing.mdv").c_str(), 0), MDV_ERR_OPEN);
    EXPECT_EQ(MDV_OpenFile(&none, folder_.c_str(), 0), MDV_ERR_OPEN) << "a folder";
    EXPECT_EQ(MDV_OpenFile(nullptr, folder_.c_str(), 0), MDV_ERR_HANDLE);
}

namespace {

// A recorder's file of four channels that wrote no lengths (the pictures
// give them): 25 pictures a second, a key frame every 50, sound behind every
// picture and side data every fifth. Channel 1's pictures at huge are
// pictures of megabytes: 3 MiB in the first half, 5 MiB in the second.
MdvBytes FourChannels(int pictures, uint32_t keyLength, uint32_t pictureLength, std::vector<int> huge = {})
{
    MdvBytes b;
    for (int c = 0; c < 4; ++c)
        b.Channel(c, 0);
    for (int i = 0; i < pictures; ++i) {
        const uint64_t time = 5000000 + uint64_t(i) * 40000;
        if (i % 5 == 0)
            b.Frame(0, MDV_KIND_SIDE_DATA, time, 52);
        for (int c = 0; c < 4; ++c) {
            uint32_t length = (i % 50 == 0 ? keyLength : pictureLength) + 97 * uint32_t(c);
            if (c == 1 && std::count(huge.begin(), huge.end(), i) > 0)
                length = (i < pictures / 2 ? 3u : 5u) << 20;
            b.Frame(c, i % 50 == 0 ? MDV_KIND_KEY : MDV_KIND_PREDICTED, time, length);
        }
        for (int c = 0; c < 4; ++c)
            b.Frame(c, MDV_KIND_AUDIO, time, 208);
    }
    return b;
}

std::string ReadTwice(std::vector<std::pair<int64_t, int64_t>> reads)
{
    std::sort(reads.begin(), reads.end());
    std::string twice;
    int64_t end = 0;
    for (const auto& [offset, count] : reads) {
        if (offset < end)
            twice += " [" + std::to_string(offset) + ", " + std::to_string(std::min(end, offset + count)) + ")";
        end = std::max(end, offset + count);
    }
    return twice;
}

}  // namespace

// The search's length (MDV_MODE_LENGTH, which reads only the ends of the
// file) is the one play's index gives, file after file on one thread: the
// first reads of each take what the file before needed, whatever its size.
TEST_F(Tressil, TheSearchsLengthIsTheIndexsWhateverTheFilesBefore)
{
    std::vector<std::pair<std::string, MdvBytes>> cases;
    cases.push_back({"two channels", TwoChannels()});
    cases.push_back({"a minute's head and end", FourChannels(300, 40000, 10000)});
    cases.push_back({"pictures of megabytes at either end", FourChannels(120, 20000, 3000, {1, 118})});
    {
        MdvBytes b = FourChannels(200, 30000, 6000);
        b.Bytes().resize(b.Bytes().size() - 3000);
        cases.push_back({"cut in its last frames", b});
    }
    {
        MdvBytes b = FourChannels(200, 30000, 6000);
        // The sync of channel 0's picture before last and of its second, and
        // the length of its third from the end.
        const std::vector<size_t>& heads = b.Heads();
        b.Bytes()[heads[heads.size() - 16]] = 'X';
        b.Bytes()[heads[heads.size() - 24] + 6] = 0x40;
        b.Bytes()[heads[9]] = 'X';
        cases.push_back({"damaged heads at either end", b});
    }
    cases.push_back({"a short one after them", TwoChannels()});
    for (int round = 0; round < 2; ++round) {
        for (size_t k = 0; k < cases.size(); ++k) {
            const auto& [name, bytes] = cases[round == 0 ? k : cases.size() - 1 - k];
            const std::string path = folder_ + "H20230115-101500N000F.mdv";
            ASSERT_TRUE(bytes.Write(path));
            unsigned long index = 0, search = 0;
            ASSERT_EQ(MDV_OpenFile(&index, path.c_str(), MDV_MODE_INDEX), MDV_OK) << name;
            ASSERT_EQ(MDV_OpenFile(&search, path.c_str(), MDV_MODE_LENGTH), MDV_OK) << name;
            for (int channel = 0; channel < 3; ++channel) {
                av_s video{};
                uint64_t length = 0;
                const int played = MDV_Get_Video(index, &video, channel);
                EXPECT_EQ(MDV_Get_Length(search, channel, &length), played) << name << ", channel " << channel;
                if (played == MDV_OK)
                    EXPECT_EQ(length, uint64_t(video.lengthUs)) << name << ", channel " << channel;
            }
            MDV_CloseFile(index);
            MDV_CloseFile(search);
        }
    }
}

// A length reads no byte twice, and of a file like the one searched before
// it no more than its walks need (its first key picture's two pictures
// behind it, and its last three pictures) and a sixteenth and a page more,
// in one read at either end.
TEST_F(Tressil, TheSearchOfAFileLikeTheLastReadsItsEndsOnce)
{
    const MdvBytes before = FourChannels(300, 40000, 10000), alike = FourChannels(320, 40000, 10000);
    const std::string path = folder_ + "H20230115-101500N000F.mdv";
    std::vector<std::pair<int64_t, int64_t>> reads;
    uint64_t length = 0;
    for (const MdvBytes* bytes : {&before, &alike}) {
        ASSERT_TRUE(bytes->Write(path));
        reads.clear();
        unsigned long h = 0;
        gReads = &reads;
        const int opened = MDV_OpenFile(&h, path.c_str(), MDV_MODE_LENGTH);
        const int measured = opened == MDV_OK ? MDV_Get_Length(h, 0, &length) : opened;
        gReads = nullptr;
        MDV_CloseFile(h);
        ASSERT_EQ(measured, MDV_OK);
        EXPECT_EQ(ReadTwice(reads), "");
    }
    EXPECT_EQ(length, 319u * 40000u);
    // Heads: a side-data block, then each picture's four channels and four
    // sounds. The head walk reads up to the head behind channel 0's third
    // picture; the walk from the end back to channel 0's third picture from the end.
    const std::vector<size_t>& heads = alike.Heads();
    const int64_t head = int64_t(heads[1 + 8 + 8 + 1] + 16);
    const int64_t tail = int64_t(alike.Size() - heads[heads.size() - 8 - 8 - 8]);
    int64_t bytes = 0;
    for (const auto& r : reads)
        bytes += r.second;
    EXPECT_LE(reads.size(), 2u);
    EXPECT_LE(bytes, (head + tail) * 17 / 16 + 2 * 4096) << "of " << head << " at the head and " << tail << " at the end";
}
