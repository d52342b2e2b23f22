/*
 * Checks the AVI writer from the outside: the tests write small files, then read the raw bytes
 * back and compare them with fixed offsets of the header, the chunks and the index. Chunk data
 * starts at 2,048, behind a header of fixed size that is provisional until AVI_finish puts the
 * final counts in. Other tests cover the size limit, file modes, links and descriptors, and files
 * that vanish while being written. Expected sizes are built from the parts: 8 bytes of chunk
 * header, the data padded to an even length, and an index of 8 bytes plus 16 per chunk.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "AviWriter.h"
#include "FixtureTestSupport.h"

namespace {

// Reads the file as it is on disk at this moment, which also works while the writer still has it
// open. A file that cannot be opened gives an empty vector.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Little-endian, as RIFF stores its numbers. There is no bounds check: at + 4 must lie within b.
// Each byte is widened first, so that the shift by 24 stays unsigned.
uint32_t U32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

std::string Tag(const std::vector<uint8_t>& b, size_t at) { return std::string(b.begin() + at, b.begin() + at + 4); }

// One 16-byte record of idx1, in file order; offset counts from the start of the file and points
// at the chunk's own header, not at its data.
struct IndexEntry {
    std::string id;
    uint32_t flags, offset, length;
};

// Finds the index through the size of the movi list and returns its entries, or none when no idx1
// tag stands there. The bytes must reach at least to 2,044, since the list size is read unchecked.
std::vector<IndexEntry> ReadIndex(const std::vector<uint8_t>& b)
{
    // The size at 2040 counts from the movi tag at 2044 onwards. With one 7-byte chunk it is 4 +
    // 16 = 20, so the index starts at 2,064.
    const uint32_t indexAt = 2044 + U32(b, 2040);
    std::vector<IndexEntry> entries;
    if (indexAt + 8 > b.size() || Tag(b, indexAt) != "idx1")
        return entries;
    const uint32_t bytes = U32(b, indexAt + 4);
    // Bounded by the size the index claims and by the real end of the file, so a cut index yields
    // only its whole entries.
    for (uint32_t at = indexAt + 8; at + 16 <= indexAt + 8 + bytes && at + 16 <= b.size(); at += 16)
        entries.push_back({Tag(b, at), U32(b, at + 4), U32(b, at + 8), U32(b, at + 12)});
    return entries;
}

// Writes ten pictures and three sound blocks, then checks the finished header field by field and
// follows every index entry back to its chunk.
TEST(AviWriter, IndexesEveryChunkWithKeyFlagsPadsOddLengthsAndFinalCounts)
{
    TempFolder folder;
    const std::string path = folder.Path() + "out.avi";
    AviOutput* avi = AVI_create_output(path.c_str());
    ASSERT_NE(avi, nullptr);
    ASSERT_EQ(AVI_define_video(avi, 352, 288, 25.0, "h264"), 0);
    ASSERT_EQ(AVI_define_audio(avi, 1, 8000, 16, 1, 128), 0);
    std::vector<uint8_t> frame(102, 0xAB);
    std::vector<uint8_t> sound(320, 0x11);
    for (int i = 0; i < 10; ++i) {
        // Lengths alternate between 101 and 102, so every other picture needs a pad byte. Pictures
        // 0 and 5 are marked as key pictures, here with 2 where other tests pass 1.
        ASSERT_EQ(AVI_put_video_frame(avi, frame.data(), 101 + (i % 2), i % 5 == 0 ? 2 : 0), 0);
        // Sound follows pictures 0, 4 and 8: three blocks, which with the ten pictures make the 13
        // index entries expected below.
        if (i % 4 == 0) {
            ASSERT_EQ(AVI_put_audio(avi, sound.data(), int(sound.size())), 0);
        }
    }
    ASSERT_EQ(AVI_finish(avi), 0);

    const std::vector<uint8_t> b = ReadAll(path);
    ASSERT_GT(b.size(), 2048u);
    // The header table, byte for byte where it matters.
    EXPECT_EQ(Tag(b, 0), "RIFF");
    EXPECT_EQ(U32(b, 4), b.size() - 8);
    EXPECT_EQ(Tag(b, 8), "AVI ");
    // The sizes chain from one list to the next: 20 + 292 = 312, where the LIST checked further
    // down begins.
    EXPECT_EQ(U32(b, 16), 292u);
    // Microseconds per picture: 1,000,000 / 25.
    EXPECT_EQ(U32(b, 32), 40000u);
    // 0x10 says that the file has an index, 0x100 that its streams are interleaved.
    EXPECT_EQ(U32(b, 44), 0x110u);
    EXPECT_EQ(U32(b, 48), 10u);
    EXPECT_EQ(U32(b, 56), 2u);
    EXPECT_EQ(U32(b, 64), 352u);
    EXPECT_EQ(U32(b, 68), 288u);
    EXPECT_EQ(Tag(b, 108), "vids");
    EXPECT_EQ(Tag(b, 112), "h264");
    // The rate is stored as a fraction, 25,000,000 / 1,000,000 = 25 pictures a second, which
    // leaves room for rates that are not whole.
    EXPECT_EQ(U32(b, 128), 1000000u);
    EXPECT_EQ(U32(b, 132), 25000000u);
    EXPECT_EQ(U32(b, 140), 10u);
    EXPECT_EQ(U32(b, 148), 0xFFFFFFFFu);
    EXPECT_EQ(U32(b, 192), 352u * 288u * 3u);
    EXPECT_EQ(Tag(b, 232), "auds");
    // 16-bit mono PCM is counted in blocks of one sample (2 bytes): scale and
    // sample size are the block align, the rate the bytes per second, the
    // length the samples written.
    EXPECT_EQ(U32(b, 252), 2u);
    EXPECT_EQ(U32(b, 256), 16000u);
    EXPECT_EQ(U32(b, 264), 3u * 320u / 2u);
    EXPECT_EQ(U32(b, 276), 2u);
    EXPECT_EQ(U16(b, 296), 1);
    EXPECT_EQ(U16(b, 298), 1);
    EXPECT_EQ(U32(b, 300), 8000u);
    EXPECT_EQ(U32(b, 304), 16000u);
    EXPECT_EQ(U16(b, 308), 2) << "block align of 16-bit mono PCM";
    EXPECT_EQ(U16(b, 310), 16);
    EXPECT_EQ(Tag(b, 312), "LIST");
    EXPECT_EQ(U32(b, 316), 76u);
    EXPECT_EQ(Tag(b, 396), "JUNK");
    // The filler ends exactly where the movi list begins: 404 + 1,632 = 2,036.
    EXPECT_EQ(U32(b, 400), 1632u);
    EXPECT_EQ(Tag(b, 2036), "LIST");
    EXPECT_EQ(Tag(b, 2044), "movi");

    const std::vector<IndexEntry> index = ReadIndex(b);
    ASSERT_EQ(index.size(), 13u);
    EXPECT_EQ(index[0].offset, 2048u);
    int video = 0;
    for (const IndexEntry& e : index) {
        SCOPED_TRACE(e.id + " at " + std::to_string(e.offset));
        // Holds only if the 101-byte pictures were padded; without the pad the chunk behind each
        // would start at an odd offset.
        EXPECT_EQ(e.offset % 2, 0u);
        EXPECT_EQ(Tag(b, e.offset), e.id);
        // The chunk and its index entry both give the length without the pad byte, so a reader has
        // to round up to reach the next chunk.
        EXPECT_EQ(U32(b, e.offset + 4), e.length);
        if (e.id == "00db") {
            // The chunks stand in the order they were put, so the count of pictures seen so far
            // equals the i they were written with.
            EXPECT_EQ(e.length, 101u + (video % 2));
            EXPECT_EQ(e.flags, video % 5 == 0 ? 0x10u : 0u);
            ++video;
        } else {
            EXPECT_EQ(e.id, "01wb");
            EXPECT_EQ(e.flags, 0u);
        }
    }
    EXPECT_EQ(video, 10);
}

// A recording cut off before AVI_finish leaves a header with placeholder sizes and a picture count
// of 0. The bytes are read while the writer is still open, so this also shows that the header
// reaches the file once the streams are defined.
TEST(AviWriter, UnfinishedFileKeepsTheProvisionalHeader)
{
    TempFolder folder;
    const std::string path = folder.Path() + "cut.avi";
    AviOutput* avi = AVI_create_output(path.c_str());
    ASSERT_NE(avi, nullptr);
    AVI_define_video(avi, 704, 576, 25.0, "xvid");
    AVI_define_audio(avi, 1, 8000, 16, 1, 128);
    const std::vector<uint8_t> b = ReadAll(path);
    EXPECT_EQ(U32(b, 4), 0xFEFFF003u);
    EXPECT_EQ(U32(b, 48), 0u);
    EXPECT_EQ(Tag(b, 312), "JUNK");
    // The filler covers the place of the later LIST as well: 76 + 8 + 1,632 = 1,716. Finishing can
    // therefore fill in the header without moving any chunk.
    EXPECT_EQ(U32(b, 316), 1716u);
    EXPECT_EQ(U32(b, 2040), 0xFEFFF003u);
    // Called only after the bytes were taken, to end the writer; the finished file is not looked
    // at.
    AVI_finish(avi);
}

// Old content behind the new end must go: 100,000 bytes shrink to 2,088, and anything left over
// would follow the index as stray data.
TEST(AviWriter, ExistingLongerFileIsCutToTheWrittenLength)
{
    TempFolder folder;
    const std::string path = folder.Path() + "old.avi";
    std::ofstream(path, std::ios::binary) << std::string(100000, 'x');
    AviOutput* avi = AVI_create_output(path.c_str());
    ASSERT_NE(avi, nullptr);
    AVI_define_video(avi, 16, 16, 25.0, "h264");
    AVI_define_audio(avi, 1, 8000, 16, 1, 128);
    const uint8_t data[7] = {1, 2, 3, 4, 5, 6, 7};
    AVI_put_video_frame(avi, data, 7, 1);
    ASSERT_EQ(AVI_finish(avi), 0);
    // 2,048 header + 8 + 7 + pad + idx1 of one entry.
    EXPECT_EQ(ReadAll(path).size(), 2048u + 16u + 8u + 16u);
}

TEST(AviWriter, RefusedChunkLeavesNoIndexEntryAndTheFileStaysReadable)
{
    TempFolder folder;
    const std::string path = folder.Path() + "full.avi";
    AviOutput* avi = AVI_create_output(path.c_str());
    ASSERT_NE(avi, nullptr);
    AVI_define_video(avi, 16, 16, 25.0, "h264");
    AVI_define_audio(avi, 1, 8000, 16, 1, 128);
    // 5,200 bytes. Three chunks of 1,008 end at 5,072 and their index of 56 at 5,128, while a
    // fourth chunk alone would end at 6,080.
    AVI_set_size_limit(avi, 2048 + 3 * 1008 + 16 * 8);
    std::vector<uint8_t> frame(1000, 0x42);
    int accepted = 0;
    for (int i = 0; i < 6; ++i)
        if (AVI_put_video_frame(avi, frame.data(), int(frame.size()), 1) == 0)
            ++accepted;
    // Pictures four to six are refused, and the counters must not move for them, or the header and
    // index would name chunks that are not in the file.
    EXPECT_EQ(accepted, 3);
    EXPECT_EQ(avi->videoFrames, 3);
    EXPECT_EQ(avi->index.size(), 3u);
    ASSERT_EQ(AVI_finish(avi), 0);
    const std::vector<uint8_t> b = ReadAll(path);
    EXPECT_EQ(U32(b, 48), 3u);
    EXPECT_EQ(ReadIndex(b).size(), 3u);
    // Finishing still has room for the index of the accepted chunks: 2,048 + 3,024 + 56 = 5,128
    // bytes.
    EXPECT_EQ(b.size(), 2048u + 3u * 1008u + 8u + 48u);
}

TEST(AviWriter, NewFileFollowsTheUmaskAndAnExistingOneKeepsItsMode)
{
    TempFolder folder;
    struct Case { mode_t umaskBits; mode_t expected; };
    // The expected modes are 0666 less the umask bits, for example 0666 & ~027 = 0640. Each case
    // has a name of its own, so the file is new every time.
    for (const Case c : {Case{022, 0644}, Case{027, 0640}, Case{077, 0600}}) {
        const std::string path = folder.Path() + "mode" + std::to_string(c.umaskBits) + ".avi";
        const mode_t old = umask(c.umaskBits);
        AviOutput* avi = AVI_create_output(path.c_str());
        // The umask belongs to the whole process, so it is put back at once, before an assertion
        // can leave the test.
        umask(old);
        ASSERT_NE(avi, nullptr);
        AVI_finish(avi);
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.expected) << "umask " << std::oct << c.umaskBits;
    }
    // A file the caller made beforehand keeps its mode.
    const std::string made = folder.Path() + "made.avi";
    const int fd = open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    close(fd);
    // Set with chmod because the mode given to open is cut by the umask, which would make the
    // expected value depend on the environment.
    ASSERT_EQ(chmod(made.c_str(), 0640), 0);
    AviOutput* avi = AVI_create_output(made.c_str());
    ASSERT_NE(avi, nullptr);
    AVI_finish(avi);
    struct stat st {};
    ASSERT_EQ(stat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// In a shared folder someone may put a link or another kind of file where
// the video is to go: the path is refused rather than followed, and a file
// the caller opened (a name it reserved) is written through its descriptor.
TEST(AviWriter, WritesOnlyRegularFilesAndNeverThroughALink)
{
    TempFolder folder;
    const std::string victim = folder.Path() + "victim.txt";
    std::ofstream(victim, std::ios::binary) << "keep me";
    const std::string link = folder.Path() + "link.avi";
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    EXPECT_EQ(AVI_create_output(link.c_str()), nullptr);
    const std::string dangling = folder.Path() + "dangling.avi";
    ASSERT_EQ(symlink((folder.Path() + "made-by-the-link.avi").c_str(), dangling.c_str()), 0);
    EXPECT_EQ(AVI_create_output(dangling.c_str()), nullptr);
    // Following the dangling link would have created its target, so the target's absence shows
    // that the refusal came before anything was made.
    EXPECT_NE(access((folder.Path() + "made-by-the-link.avi").c_str(), F_OK), 0);
    const std::string fifo = folder.Path() + "fifo.avi";
    // A plain write-only open of a FIFO waits for a reader, so a writer that tried it would hang
    // here instead of failing.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(AVI_create_output(fifo.c_str()), nullptr);
    EXPECT_EQ(AVI_create_output(folder.Path().c_str()), nullptr);

    // The name reserved, then swapped for a link: the file reserved gets the
    // video (and, named nowhere by then, is no whole result).
    const std::string reserved = folder.Path() + "reserved.avi";
    const int fd = open(reserved.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // rename moves the link itself and does not follow it. The reserved file loses its only name
    // and lives on through fd alone, while the name now leads to the victim.
    ASSERT_EQ(rename(link.c_str(), reserved.c_str()), 0);
    AviOutput* avi = AVI_create_output_fd(fd);
    ASSERT_NE(avi, nullptr);
    AVI_define_video(avi, 16, 16, 25.0, "h264");
    const uint8_t data[4] = {1, 2, 3, 4};
    EXPECT_EQ(AVI_put_video_frame(avi, data, 4, 1), 0);
    int failure = -1;
    // The video was written in full, but into a file without a name, so finishing returns -1 and
    // gives that as the reason.
    EXPECT_EQ(AVI_finish(avi, &failure), -1);
    EXPECT_EQ(failure, AVI_FAIL_GONE);
    EXPECT_EQ(ReadAll(victim), std::vector<uint8_t>({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
    struct stat st {};
    // The caller's descriptor still works after the finish, so the writer leaves closing it to the
    // caller. The size shows a complete file: header, a 12-byte chunk and an index of one entry.
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(st.st_size, 2048 + 12 + 8 + 16);
    close(fd);
    // A descriptor that cannot write, or writes only at the end, or no file
    // at all, is refused, and the file is left as it was.
    const int readOnly = open(victim.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(AVI_create_output_fd(readOnly), nullptr);
    close(readOnly);
    // With O_APPEND Linux puts every write at the end of the file, so the header at the start
    // could never be completed.
    const int appending = open(victim.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    EXPECT_EQ(AVI_create_output_fd(appending), nullptr);
    close(appending);
    EXPECT_EQ(ReadAll(victim), std::vector<uint8_t>({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
    EXPECT_EQ(AVI_create_output_fd(-1), nullptr);
}

// Running out of room is no failure of the finish itself: it returns 0 because the file is
// readable, and only the reason tells a shortened file from a full one.
TEST(AviWriter, FinishSaysWhyTheFileStoppedGrowing)
{
    TempFolder folder;
    struct Case {
        const char* name;
        uint64_t limit;
        int failure;
    };
    for (const Case c : {Case{"room for all", AVI_MAX_FILE_BYTES, AVI_FAIL_NONE},
                         Case{"a full disk", 2048 + 1008 + 16 * 4, AVI_FAIL_FULL}}) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Path() + c.name + ".avi";
        AviOutput* avi = AVI_create_output(path.c_str());
        ASSERT_NE(avi, nullptr);
        AVI_define_video(avi, 16, 16, 25.0, "h264");
        AVI_set_size_limit(avi, c.limit);
        std::vector<uint8_t> frame(1000, 0x42);
        for (int i = 0; i < 3; ++i)
            AVI_put_video_frame(avi, frame.data(), int(frame.size()), 1);
        int failure = -1;
        EXPECT_EQ(AVI_finish(avi, &failure), 0);
        EXPECT_EQ(failure, c.failure);
    }
}

// A file that is gone by the end (removed, or replaced at its name) was
// written into nowhere: the finish says so, whole as the file may be.
TEST(AviWriter, FinishSaysWhenTheFileIsNoLongerThere)
{
    TempFolder folder;
    enum How { kRemoved, kMoved, kReplaced };
    struct Case {
        const char* name;
        bool byDescriptor;
        How how;
    };
    for (const Case c : {Case{"removed, by name", false, kRemoved}, Case{"moved away, by name", false, kMoved},
                         Case{"replaced, by name", false, kReplaced},
                         Case{"removed, by descriptor", true, kRemoved}}) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Path() + "gone.avi";
        const int fd = c.byDescriptor ? open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600) : -1;
        AviOutput* avi = c.byDescriptor ? AVI_create_output_fd(fd) : AVI_create_output(path.c_str());
        // Closed before anything is written, so the writer must go on through a descriptor of its
        // own.
        if (fd >= 0)
            close(fd);
        ASSERT_NE(avi, nullptr);
        AVI_define_video(avi, 16, 16, 25.0, "h264");
        const uint8_t data[4] = {1, 2, 3, 4};
        EXPECT_EQ(AVI_put_video_frame(avi, data, 4, 1), 0);
        const std::string away = folder.Path() + "away.avi";
        // Moved and replaced both rename the file, so its data survives under another name; by
        // path that still counts as gone, as the caller looks for it under the first name.
        ASSERT_EQ(c.how == kRemoved ? unlink(path.c_str()) : rename(path.c_str(), away.c_str()), 0);
        // Something exists at the path again, so testing only whether the name exists would
        // wrongly pass; it has to be the same file.
        if (c.how == kReplaced)
            std::ofstream(path, std::ios::binary) << "another";
        int failure = -1;
        EXPECT_EQ(AVI_finish(avi, &failure), -1);
        EXPECT_EQ(failure, AVI_FAIL_GONE);
        // Each case uses the same names, and the one by descriptor opens with O_EXCL, which fails
        // on a leftover. Either file may be missing here, so the results are ignored.
        unlink(path.c_str());
        unlink(away.c_str());
    }
    // A descriptor's file that is still there under another name is whole.
    const std::string path = folder.Path() + "moved.avi";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    AviOutput* avi = AVI_create_output_fd(fd);
    close(fd);
    ASSERT_NE(avi, nullptr);
    ASSERT_EQ(rename(path.c_str(), (folder.Path() + "renamed.avi").c_str()), 0);
    int failure = -1;
    // Opened by descriptor, the writer was never told a name, so a rename takes nothing away; what
    // counts is that the file still has one.
    EXPECT_EQ(AVI_finish(avi, &failure), 0);
    EXPECT_EQ(failure, AVI_FAIL_NONE);
}

// Bad arguments come back as plain failures, a null writer or -1, instead of a crash.
TEST(AviWriter, CannotCreateInAMissingFolder)
{
    EXPECT_EQ(AVI_create_output("/nonexistent-folder-of-tramvue/x.avi"), nullptr);
    EXPECT_EQ(AVI_create_output(nullptr), nullptr);
    EXPECT_EQ(AVI_put_video_frame(nullptr, nullptr, 0, 0), -1);
}

}  // namespace
