/*
 * Runs CH264Decoder on streams made by EncodeH264 and checks its pictures, its size notices, its
 * answer to bad input and the BMP files it saves. A decoder is opened first, then given records,
 * and only then has a picture to copy or capture. Success is 1 for Open and Decode, with 0 for a
 * record that gives no picture, but CaptureBMP returns 0 when the file is saved and 1 when it is
 * not. Each test has decoders of its own.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include "TempFolder.h"
#include "TestMedia.h"
#include "VideoDecoder.h"

namespace {

// Keeps the announcements in order, so a test can check both how many came and which sizes they
// named.
struct SizeLog : CVideoSizeSink {
    std::vector<std::pair<int, int>> sizes;
    void OnVideoSize(int w, int h) override { sizes.emplace_back(w, h); }
};

// Opens the decoder and gives it one picture of the size, for a capture.
bool HoldsAPicture(CH264Decoder& decoder, int width, int height)
{
    // The first picture of a stream is a key frame, so this single record decodes without any
    // other.
    const EncodedVideo video = EncodeH264(width, height, 1, 10);
    return decoder.Open(0) == 1 && !video.frames.empty() &&
           decoder.Decode(0, video.frames[0].data(), static_cast<int>(video.frames[0].size()), 0, 0) == 1;
}

}  // namespace

// Twenty pictures with a key frame every ten cover both kinds of record. Each call must return 1
// itself: a decoder that held pictures back would fail at the first record.
TEST(VideoDecoder, EveryRecordGivesItsOwnPicture)
{
    const EncodedVideo video = EncodeH264(176, 144, 20, 10);
    ASSERT_EQ(video.frames.size(), 20u);
    CH264Decoder decoder;
    SizeLog log;
    decoder.SetSizeSink(&log);
    ASSERT_EQ(decoder.Open(0), 1);
    EXPECT_EQ(decoder.GetWidth(), 0);
    for (size_t i = 0; i < video.frames.size(); ++i) {
        const auto& f = video.frames[i];
        EXPECT_EQ(decoder.Decode(video.keyFrames[i] ? 0 : 1, f.data(), static_cast<int>(f.size()), i, 0), 1)
            << "record " << i;
    }
    EXPECT_EQ(decoder.GetWidth(), 176);
    EXPECT_EQ(decoder.GetHeight(), 144);
    // Twenty pictures of one size make one announcement, not one for each picture.
    EXPECT_EQ(log.sizes.size(), 1u);
}

TEST(VideoDecoder, SizeChangeIsAnnouncedAgain)
{
    const EncodedVideo small = EncodeH264(176, 144, 3, 10);
    const EncodedVideo large = EncodeH264(352, 288, 3, 10);
    CH264Decoder decoder;
    SizeLog log;
    decoder.SetSizeSink(&log);
    ASSERT_EQ(decoder.Open(0), 1);
    // Each stream begins with a key frame and its parameter sets, so the same open decoder can
    // pass from one size to another. Going back to the first size is a change too, which makes
    // three announcements.
    for (const auto* v : {&small, &large, &small})
        for (const auto& f : v->frames)
            decoder.Decode(1, f.data(), static_cast<int>(f.size()), 0, 0);
    ASSERT_EQ(log.sizes.size(), 3u);
    EXPECT_EQ(log.sizes[1], std::make_pair(352, 288));
    std::vector<uint8_t> y, u, v;
    int w = 0, h = 0;
    ASSERT_TRUE(decoder.CopyLastPicture(y, u, v, w, h));
    // The planes come without row padding: 176 * 144 = 25344 bytes of luma, and 88 * 72 = 6336 for
    // a chroma plane at half size each way.
    EXPECT_EQ(y.size(), size_t(176 * 144));
    EXPECT_EQ(u.size(), size_t(88 * 72));
}

TEST(VideoDecoder, GarbageAndEmptyRecordsDrawNothingAndNeverHang)
{
    CH264Decoder decoder;
    ASSERT_EQ(decoder.Open(0), 1);
    std::vector<uint8_t> garbage(5000);
    // A fixed formula instead of random bytes, so that a failure can be repeated.
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<uint8_t>(i * 131 + 7);
    EXPECT_EQ(decoder.Decode(0, garbage.data(), static_cast<int>(garbage.size()), 0, 0), 0);
    EXPECT_EQ(decoder.Decode(0, nullptr, 0, 0, 0), 0);
    // Start codes of four and three bytes with no unit between or after them.
    const uint8_t startCodesOnly[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1};
    EXPECT_EQ(decoder.Decode(0, startCodesOnly, sizeof(startCodesOnly), 0, 0), 0);
    // Still decodes a good stream afterwards.
    const EncodedVideo video = EncodeH264(176, 144, 2, 10);
    EXPECT_EQ(decoder.Decode(0, video.frames[0].data(), static_cast<int>(video.frames[0].size()), 0, 0), 1);
    // A decoder that was not opened must refuse even the record that the open one has just
    // decoded.
    CH264Decoder closed;
    EXPECT_EQ(closed.Decode(0, video.frames[0].data(), static_cast<int>(video.frames[0].size()), 0, 0), 0);
    EXPECT_EQ(closed.CaptureBMP("/nonexistent/x.bmp"), 1);
}

// Pictures that lost their key frame make libavcodec complain: in release
// builds none of it reaches the terminal.
TEST(VideoDecoder, CodecComplaintsStayOffTheTerminalInReleaseBuilds)
{
#ifndef NDEBUG
    GTEST_SKIP() << "debug builds show the codec's log";
#endif
    const EncodedVideo video = EncodeH264(176, 144, 5, 10);
    CH264Decoder decoder;
    ASSERT_EQ(decoder.Open(0), 1);
    // Capturing starts after the encoding, so what the encoder prints is not counted against the
    // decoder.
    testing::internal::CaptureStderr();
    // With a gop of 10 only record 0 is a key frame. Starting at 1 gives the decoder pictures
    // whose reference it has not seen; the first third of the key frame then adds a truncated one.
    for (size_t i = 1; i < video.frames.size(); ++i)
        decoder.Decode(0, video.frames[i].data(), static_cast<int>(video.frames[i].size()), 0, 0);
    std::vector<uint8_t> cut(video.frames[0].begin(), video.frames[0].begin() + video.frames[0].size() / 3);
    decoder.Decode(0, cut.data(), static_cast<int>(cut.size()), 0, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(VideoDecoder, CapturePadsRowsToFourBytes)
{
    // 90 pixels make 270 bytes a row: padded to 272 in the file.
    const EncodedVideo video = EncodeH264(90, 60, 1, 10);
    CH264Decoder decoder;
    ASSERT_EQ(decoder.Open(0), 1);
    EXPECT_EQ(decoder.CaptureBMP("/tmp/never-written.bmp"), 1) << "no picture yet";
    ASSERT_EQ(decoder.Decode(0, video.frames[0].data(), static_cast<int>(video.frames[0].size()), 0, 0), 1);
    char folder[] = "/tmp/zentrik-bmp-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/shot.bmp";
    ASSERT_EQ(decoder.CaptureBMP(path.c_str()), 0);
    FILE* file = fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // Far more room than the expected 54 + 272 * 60 = 16374 bytes, so a file that is too long
    // shows in the size check.
    std::vector<uint8_t> bytes(100000);
    bytes.resize(fread(bytes.data(), 1, bytes.size(), file));
    fclose(file);
    // The file and folder go before the checks on the contents, so a failed check leaves nothing
    // behind.
    remove(path.c_str());
    rmdir(folder);
    ASSERT_EQ(bytes.size(), size_t(54 + 272 * 60));
    // BMP numbers are little-endian. The offsets read below are file size (2), width (18), height
    // (22) and image size (34), in a head of 14 + 40 bytes.
    auto le32 = [&](size_t at) { return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24; };
    EXPECT_EQ(le32(2), 54 + 272 * 60);
    EXPECT_EQ(le32(18), 90);
    EXPECT_EQ(le32(22), 60);
    EXPECT_EQ(le32(34), 272 * 60);
    for (int row = 0; row < 60; ++row) {
        EXPECT_EQ(bytes[54 + row * 272 + 270], 0);
        EXPECT_EQ(bytes[54 + row * 272 + 271], 0);
    }
}

// A capture into a shared folder: a link put at the name by someone else
// must not carry the picture over a file of the user's, nor make one.
TEST(VideoDecoder, CaptureWritesOnlyARegularFileAtItsName)
{
    CH264Decoder decoder;
    ASSERT_TRUE(HoldsAPicture(decoder, 176, 144));
    TempFolder folder;
    const std::string victim = folder / "home-notes.txt", made = folder / "made-by-the-link.bmp";
    {
        FILE* file = fopen(victim.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fputs("the user's own", file);
        fclose(file);
    }
    // One link leads to an existing file, which must not be overwritten, and one to a name that
    // does not exist, which must not be created.
    const std::string link = folder / "shot.bmp", dangling = folder / "new.bmp";
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    ASSERT_EQ(symlink(made.c_str(), dangling.c_str()), 0);
    for (const std::string& name : {link, dangling}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(decoder.CaptureBMP(name.c_str()), 1);
        struct stat st {};
        // lstat looks at the link itself; stat would follow it and could not tell whether it is
        // still there.
        ASSERT_EQ(lstat(name.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
    }
    FILE* file = fopen(victim.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    char text[64] = {};
    EXPECT_EQ(fread(text, 1, sizeof text - 1, file), 14u);
    fclose(file);
    EXPECT_STREQ(text, "the user's own");
    EXPECT_NE(access(made.c_str(), F_OK), 0);

    // A regular file at the name is replaced by the whole picture.
    const std::string plain = folder / "plain.bmp";
    file = fopen(plain.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // Longer than the 76,086-byte picture, so a tail left from the old contents would show in the
    // size.
    fputs(std::string(200000, 'x').c_str(), file);
    fclose(file);
    ASSERT_EQ(decoder.CaptureBMP(plain.c_str()), 0);
    struct stat st {};
    ASSERT_EQ(stat(plain.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 54 + 176 * 3 * 144);
}

// A capture onto a disk that cannot take it (a file-size limit stands in, in
// a child process, with SIGXFSZ as the program has it) leaves the picture that
// stood at the name and nothing else; with room, the new picture replaces it
// whole and keeps its mode.
TEST(VideoDecoder, CaptureOntoAFullDiskKeepsThePictureThatWasThere)
{
    CH264Decoder decoder;
    ASSERT_TRUE(HoldsAPicture(decoder, 176, 144));
    TempFolder folder;
    const std::string shot = folder / "shot.bmp";
    const std::string earlier(30000, 'e');
    std::ofstream(shot, std::ios::binary) << earlier;
    // A mode of the owner's alone, so that a replacement made with wider default permissions is
    // noticed.
    ASSERT_EQ(chmod(shot.c_str(), 0600), 0);
    const auto readShot = [&] {
        std::ifstream in(shot, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    };
    const auto modeOfShot = [&] {
        struct stat st {};
        return stat(shot.c_str(), &st) == 0 ? st.st_mode & 0777 : 0u;
    };

    // The limit is set in a child because it holds for the whole process; the parent can still
    // write the full picture later.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(60);   // a hang ends the child, and the test fails
        // By default this signal ends the process, so a normal exit below shows that the capture
        // coped with the limit by itself.
        signal(SIGXFSZ, SIG_DFL);
        rlimit limit {};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 10000;   // the picture is 76,086 bytes
        // 99 differs from both results of CaptureBMP, so a limit that could not be set is not
        // taken for one.
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(99);
        // _exit hands the result to the parent without running the exit handlers the child has
        // copied from the test program.
        _exit(decoder.CaptureBMP(shot.c_str()));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the capture ended the process with signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1) << "the capture was called saved";
    const std::string kept = readShot();
    // Compared inside EXPECT_TRUE so that a failure prints a size and not 30000 characters.
    EXPECT_TRUE(kept == earlier) << "the name holds " << kept.size() << " bytes";
    // Lists the whole folder, since a partly written file under another name would also count as
    // something left behind.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"shot.bmp"});

    ASSERT_EQ(decoder.CaptureBMP(shot.c_str()), 0);
    EXPECT_EQ(readShot().size(), size_t(54 + 176 * 3 * 144));
    EXPECT_EQ(modeOfShot(), 0600u);
}
