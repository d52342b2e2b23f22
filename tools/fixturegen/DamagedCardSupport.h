// What the tests of damaged recordings share: a card that fixturegen writes
// with one damaged picture in every recording (--damage-*), an H.264 stream
// that ffmpeg makes in the test (another size and profile than the built-in
// clip, taken in with --clip), what a plug-in delivers from a file and the
// length it reports, read through fendra-probe as the engine reads them, and
// seeks through the plug-in loaded as the engine loads it. Each check is a
// table of damages that every family's tests run on their own cards. Needs
// TRAMVUE_BIN_DIR.
#pragma once
#include <dlfcn.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>
#include "AmberWriters.h"
#include "ClipCache.h"
#include "FixtureCard.h"
#include "FixtureTestSupport.h"
#include "Manifest.h"
#include "PluginExports.h"

namespace damaged_card {

inline std::string Bin(const std::string& name)
{
    return std::string(TRAMVUE_BIN_DIR) + "/" + name;
}

// The logs of the plug-ins that fendra-probe loads go to a scratch folder of
// the test program's own, never the user's.
inline void UseScratchLogFolder()
{
    static const TempFolder folder;
    static const bool set = setenv("XDG_STATE_HOME", folder.Path().c_str(), 1) == 0;
    (void)set;
}

// Writes a one-channel card of the family into folder with fixturegen's
// further arguments; its manifest's files, none when fixturegen failed.
inline std::vector<ManifestFile> WriteCard(const std::string& family, const std::string& folder, int seconds,
                                           const std::vector<std::string>& extra)
{
    UseScratchLogFolder();
    std::vector<std::string> args = {Bin("fixturegen"), family, "--out", folder, "--channels", "1",
                                     "--seconds", std::to_string(seconds)};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<ManifestFile> files;
    if (RunProgram(args).status != 0 || !Manifest::Read(folder + "manifest.txt", files, nullptr))
        files.clear();
    return files;
}

// ffmpeg's stream where play is judged by the pictures' times and the
// readings alone: its pictures decode, and scale to the window, in about a
// third of the time of the 640x360 ones, and it is still a size other than
// fixturegen's clip. Where a card's bytes are damaged and read back, its
// records are alike too (the same bit rate), and ffmpeg makes it in half the
// time.
inline const std::string kPlayedClipSize = "320x180";

// A 2-second H.264 stream of ffmpeg's own in the folder: 640x360 (or the
// size given), main profile, a key frame every 25 frames, an access-unit
// delimiter before each frame, 400 kbit/s at any size (the records' sizes,
// where damage to a card's bytes falls, stay alike). Its path, or "" when
// ffmpeg cannot make it.
inline std::string MakeFfmpegClip(const std::string& folder, const std::string& size = "640x360")
{
    const std::string path = folder + "ffmpeg-clip.h264";
    const bool made = MakeClipFile(
        {"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
         "testsrc2=size=" + size + ":rate=25:duration=2", "-c:v", "libx264", "-profile:v", "main", "-preset", "fast",
         "-b:v", "400k", "-pix_fmt", "yuv420p", "-x264-params",
         "keyint=25:min-keyint=25:scenecut=0:bframes=0:aud=1:repeat-headers=1", "-bsf:v", "h264_mp4toannexb", "-f",
         "h264", path});
    return made ? path : "";
}

// The records the plug-in delivers from the file, from its start to its end,
// as manifest frame lines (with the password of the cards' protected recordings).
inline std::vector<std::string> ProbeFrames(const std::string& plugin, const std::string& path, int channel)
{
    std::vector<std::string> lines;
    for (const std::string& line :
         SplitLines(RunProgram({Bin("fendra-probe"), Bin(plugin + ".so"), "frames", path, "--channel",
                                std::to_string(channel), "--password", kAmberPassword})
                        .out))
        if (!line.empty() && line[0] >= '0' && line[0] <= '9')
            lines.push_back(line);
    return lines;
}

// The duration the plug-in reports for the file, -1 when it cannot open it.
inline int64_t ProbeDurationMs(const std::string& plugin, const std::string& path)
{
    for (const std::string& line : SplitLines(RunProgram({Bin("fendra-probe"), Bin(plugin + ".so"), "info", path}).out))
        if (line.rfind("duration ", 0) == 0)
            return std::strtoll(line.c_str() + 9, nullptr, 10);
    return -1;
}

// The duration the plug-in's search of a card lists for the file, searched in
// a folder of its own (so that its channels alone make the group), -1 when it
// lists none.
inline int64_t SearchedDurationMs(const std::string& plugin, const std::string& path, const std::string& folder)
{
    if (!CreateFolderTree(folder) || link(path.c_str(), (folder + path.substr(path.rfind('/') + 1)).c_str()) != 0)
        return -1;
    for (const std::string& line : SplitLines(RunProgram({Bin("fendra-probe"), Bin(plugin + ".so"), "files", folder}).out)) {
        const size_t at = line.find(" duration ");
        if (at != std::string::npos)
            return std::strtoll(line.c_str() + at + 10, nullptr, 10);
    }
    return -1;
}

// The time of the first frame the plug-in reports for the file (its start), -1
// when it cannot open it.
inline int64_t ProbeFirstTimeUs(const std::string& plugin, const std::string& path)
{
    for (const std::string& line : SplitLines(RunProgram({Bin("fendra-probe"), Bin(plugin + ".so"), "info", path}).out))
        if (line.rfind("first ", 0) == 0)
            return std::strtoll(line.c_str() + 6, nullptr, 10);
    return -1;
}

inline int64_t TimeOfLine(const std::string& line)
{
    return std::strtoll(line.c_str(), nullptr, 10);
}

inline bool IsPictureLine(const std::string& line)
{
    long long time = 0;
    unsigned type = 9;
    std::istringstream(line) >> time >> type;
    return type <= 1;
}

// The pictures among the lines from the time on.
inline size_t PicturesFrom(const std::vector<std::string>& lines, int64_t from)
{
    size_t n = 0;
    for (const std::string& line : lines)
        n += IsPictureLine(line) && TimeOfLine(line) >= from;
    return n;
}

// The time of the first picture among the lines, 0 when there is none.
inline int64_t FirstPictureTime(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        if (IsPictureLine(line))
            return TimeOfLine(line);
    return 0;
}

// Where two runs of frame lines first differ, in words; empty when equal.
inline std::string FirstDifference(const std::vector<std::string>& got, const std::vector<std::string>& want)
{
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i])
        ++i;
    if (i == got.size() && i == want.size())
        return "";
    std::ostringstream out;
    out << "record " << i << " of " << want.size() << ": got \"" << (i < got.size() ? got[i] : "(the end)")
        << "\", the recording holds \"" << (i < want.size() ? want[i] : "(nothing more)") << "\" ("
        << got.size() << " records delivered)";
    return out.str();
}

// One way of damaging a picture: fixturegen's --damage-* arguments.
struct PictureDamageCase {
    const char* what;
    std::vector<std::string> args;
};

// A picture 2 s into the recording (a key frame): its length word past the
// end of the file, past what a picture can be, or within both but past the
// picture; its time 20 hours later or an hour earlier.
inline std::vector<PictureDamageCase> DamageAtTwoSeconds()
{
    return {
        {"length 0x7FFFFFF0", {"--damage-at", "2", "--damage-length", "0x7FFFFFF0"}},
        {"length 0x00200000", {"--damage-at", "2", "--damage-length", "0x00200000"}},
        {"length 0x00040000", {"--damage-at", "2", "--damage-length", "0x00040000"}},
        {"time 20 h later", {"--damage-at", "2", "--damage-time", "72000000000"}},
        {"time an hour earlier", {"--damage-at", "2", "--damage-time", "-3600000000"}},
    };
}

// The last picture's time 20 hours later or earlier, or 300 s later (within
// ten minutes, where "adjoins" would let it set the end).
inline std::vector<PictureDamageCase> DamageToTheLastPictureTime()
{
    return {
        {"last picture 20 h later", {"--damage-at", "last", "--damage-time", "72000000000"}},
        {"last picture 20 h earlier", {"--damage-at", "last", "--damage-time", "-72000000000"}},
        {"last picture 300 s later", {"--damage-at", "last", "--damage-time", "300000000"}},
    };
}

// The first key frame's time 300 s or an hour earlier, or 5 s later: the
// recording starts an interval in front of the picture behind it, where the
// key frame keeps its place, and keeps its length.
inline std::vector<PictureDamageCase> DamageToTheFirstKeyFrameTime()
{
    return {
        {"first key frame 300 s early", {"--damage-at", "0", "--damage-time", "-300000000"}},
        {"first key frame an hour early", {"--damage-at", "0", "--damage-time", "-3600000000"}},
        {"first key frame 5 s late", {"--damage-at", "0", "--damage-time", "5000000"}},
    };
}

// The first picture's time 20 hours later, or its length word past the file.
inline std::vector<PictureDamageCase> DamageToTheFirstPicture()
{
    return {
        {"first picture 20 h later", {"--damage-at", "0", "--damage-time", "72000000000"}},
        {"first picture's length damaged", {"--damage-at", "0", "--damage-length", "0x7FFFFFF0"}},
    };
}

// Writes 30-second cards of the family, with the built-in clip and with a
// stream of ffmpeg's, each with every damage; every file must read exactly as
// its manifest says (which leaves a picture whose length is damaged out, and
// places one whose time is). Says on standard
// output how many of the pictures from the damage on (700 in 30 seconds) each
// delivered.
inline void ExpectDamageCostsOnlyItsPicture(const std::string& family, const std::string& plugin,
                                            const std::vector<PictureDamageCase>& cases)
{
    TempFolder tmp;
    const std::string ffmpegClip = MakeFfmpegClip(tmp.Path());
    ASSERT_FALSE(ffmpegClip.empty()) << "ffmpeg made no H.264 stream";
    int card = 0;
    for (const std::string& clip : {std::string(), ffmpegClip}) {
        for (const PictureDamageCase& c : cases) {
            std::vector<std::string> args = c.args;
            if (!clip.empty()) {
                args.push_back("--clip");
                args.push_back(clip);
            }
            const std::string what = std::string(c.what) + (clip.empty() ? "" : ", ffmpeg's stream");
            const std::string folder = tmp.Path() + "card" + std::to_string(card++) + "/";
            const std::vector<ManifestFile> files = WriteCard(family, folder, 30, args);
            ASSERT_FALSE(files.empty()) << what << ": fixturegen wrote no card";
            for (const ManifestFile& f : files) {
                const std::vector<std::string> got = ProbeFrames(plugin, folder + f.relativePath, f.channel);
                EXPECT_EQ(FirstDifference(got, f.frameLines), "") << what << ": " << f.relativePath << " channel "
                                                                  << f.channel;
                // The manifest leaves a picture whose length is damaged out.
                const bool leftOut = std::find(c.args.begin(), c.args.end(), "--damage-length") != c.args.end();
                const int64_t damage = FirstPictureTime(f.frameLines) + 2000000;
                std::printf("%s, %s: %s channel %d: %zu of %zu pictures from 2 s on\n", family.c_str(),
                            what.c_str(), f.relativePath.c_str(), f.channel, PicturesFrom(got, damage),
                            PicturesFrom(f.frameLines, damage) + (f.channel == 0 && leftOut ? 1 : 0));
            }
        }
    }
}

// Writes short cards of the family with each damage and expects every file
// to start with its manifest's first picture and to last what its pictures
// hold: its manifest's duration, give or take toleranceMs (where a reader
// takes the recording's start or end from a neighbouring key frame), the
// search of a card listing it with the length it plays, and (with
// framesAsManifest) to read as its manifest says.
inline void ExpectLengthFromThePictures(const std::string& family, const std::string& plugin, int seconds,
                                        const std::vector<PictureDamageCase>& cases, int64_t toleranceMs,
                                        bool framesAsManifest = true)
{
    TempFolder tmp;
    int card = 0;
    for (const PictureDamageCase& c : cases) {
        const std::string folder = tmp.Path() + "card" + std::to_string(card++) + "/";
        const std::vector<ManifestFile> files = WriteCard(family, folder, seconds, c.args);
        ASSERT_FALSE(files.empty()) << c.what << ": fixturegen wrote no card";
        for (const ManifestFile& f : files) {
            const std::string path = folder + f.relativePath;
            const int64_t duration = ProbeDurationMs(plugin, path);
            EXPECT_LE(std::llabs(duration - f.durationMs), toleranceMs)
                << c.what << ": " << f.relativePath << " lasts " << duration << " ms, its pictures "
                << f.durationMs << " ms";
            // The search reads the file's head and its last records only.
            EXPECT_EQ(SearchedDurationMs(plugin, path, folder + "alone" + std::to_string(&f - files.data()) + "/"),
                      duration)
                << c.what << ": " << f.relativePath << " is listed with another length than it plays";
            // (A picture whose length is damaged is left out: the first key frame behind it starts the recording.)
            if (std::find(c.args.begin(), c.args.end(), "--damage-length") == c.args.end()) {
                EXPECT_EQ(ProbeFirstTimeUs(plugin, path), FirstPictureTime(f.frameLines))
                    << c.what << ": " << f.relativePath << " starts elsewhere than its first picture";
            }
            if (framesAsManifest) {
                EXPECT_EQ(FirstDifference(ProbeFrames(plugin, path, f.channel), f.frameLines), "")
                    << c.what << ": " << f.relativePath << " channel " << f.channel;
            }
        }
    }
}

// A damaged header field of a recording: what it does to the file's bytes.
struct FieldDamageCase {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
};

// A little-endian field of `width` bytes at `at` set to value.
inline void PutField(std::vector<uint8_t>& bytes, size_t at, uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes.at(at + size_t(i)) = uint8_t(value >> (8 * i));
}

inline uint64_t FieldOf(const std::vector<uint8_t>& bytes, size_t at, int width)
{
    uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value |= uint64_t(bytes.at(at + size_t(i))) << (8 * i);
    return value;
}

// Writes a 30-second card of the family and damages a header field of its
// first recording in each way: the recording then lasts no longer than its
// pictures, and still delivers them all. The intact recording lasts its
// manifest's duration.
inline void ExpectHeaderLengthBoundByThePictures(const std::string& family, const std::string& plugin,
                                                 const std::vector<FieldDamageCase>& cases)
{
    TempFolder tmp;
    const std::vector<ManifestFile> files = WriteCard(family, tmp.Path(), 30, {});
    ASSERT_FALSE(files.empty());
    const ManifestFile& f = files.front();
    const std::string path = tmp.Path() + f.relativePath;
    const std::vector<uint8_t> original = ReadFileBytes(path);
    EXPECT_EQ(ProbeDurationMs(plugin, path), f.durationMs) << "the intact recording";
    for (const FieldDamageCase& c : cases) {
        std::vector<uint8_t> bytes = original;
        c.damage(bytes);
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        const int64_t duration = ProbeDurationMs(plugin, path);
        EXPECT_GE(duration, 0) << c.what;
        EXPECT_LE(duration, f.durationMs) << c.what;
        EXPECT_EQ(FirstDifference(ProbeFrames(plugin, path, f.channel), f.frameLines), "") << c.what;
    }
}

// The reader functions of a plug-in loaded as the engine loads it.
class LoadedPlugin {
public:
    explicit LoadedPlugin(const std::string& plugin)
    {
        UseScratchLogFolder();
        library_ = dlopen(Bin(plugin + ".so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ok_ = library_ && Bind(open_, "AVFILE_FEOpenFile") && Bind(close_, "AVFILE_FECloseFile") &&
              Bind(seekBegin_, "AVFILE_FESeekBegin") && Bind(seek_, "AVFILE_FESeekIFrame") &&
              Bind(read_, "AVFILE_FEReadFrame");
    }
    ~LoadedPlugin()
    {
        if (library_)
            dlclose(library_);
    }
    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;

    bool Ok() const { return ok_; }
    void* Open(const std::string& path, int channel) const
    {
        void* handle = nullptr;
        return open_(path.c_str(), channel, nullptr, 0, 0, &handle) == RESULT_OK ? handle : nullptr;
    }
    void Close(void* handle) const { close_(handle); }
    int SeekBegin(void* handle) const { return seekBegin_(handle); }
    int Seek(void* handle, int64_t t) const { return seek_(handle, uint32_t(uint64_t(t)), uint32_t(uint64_t(t) >> 32)); }
    // The next picture's time, -1 at the end.
    int64_t NextPicture(void* handle) const
    {
        for (int i = 0; i < 100000; ++i) {
            FrameRecord main{}, aux{};
            if (read_(handle, &main, &aux) != RESULT_OK)
                return -1;
            if (main.length && main.type <= FRAME_VIDEO)
                return main.time;
        }
        return -1;
    }

private:
    template <typename F>
    bool Bind(F& out, const char* name)
    {
        out = reinterpret_cast<F>(dlsym(library_, name));
        return out != nullptr;
    }

    void* library_ = nullptr;
    bool ok_ = false;
    PFN_AVFILE_FEOpenFile open_ = nullptr;
    PFN_AVFILE_FECloseFile close_ = nullptr;
    PFN_AVFILE_FESeekBegin seekBegin_ = nullptr;
    PFN_AVFILE_FESeekIFrame seek_ = nullptr;
    PFN_AVFILE_FEReadFrame read_ = nullptr;
};

// The first picture's, last key frame's and last picture's times of a manifest file.
struct PictureEnds {
    int64_t first = -1, lastKey = -1, last = -1;
};

inline PictureEnds EndsOf(const ManifestFile& f)
{
    PictureEnds ends;
    for (const std::string& line : f.frameLines) {
        if (!IsPictureLine(line))
            continue;
        unsigned type = 9;
        long long time = 0;
        std::istringstream(line) >> time >> type;
        if (ends.first < 0)
            ends.first = time;
        ends.last = time;
        if (type == FRAME_VIDEO_KEY)
            ends.lastKey = time;
    }
    return ends;
}

// Writes a 30-second card of the family and hands each of its files, opened
// through the plug-in as the engine opens it, to check; closes it after.
inline void ForEachOpenedFile(
    const std::string& family, const std::string& plugin,
    const std::function<void(const LoadedPlugin&, void*, const ManifestFile&, const PictureEnds&)>& check)
{
    const LoadedPlugin p(plugin);
    ASSERT_TRUE(p.Ok()) << dlerror();
    TempFolder tmp;
    const std::vector<ManifestFile> files = WriteCard(family, tmp.Path(), 30, {});
    ASSERT_FALSE(files.empty());
    for (const ManifestFile& f : files) {
        void* handle = p.Open(tmp.Path() + f.relativePath, f.channel);
        ASSERT_NE(handle, nullptr) << f.relativePath;
        SCOPED_TRACE(f.relativePath + " channel " + std::to_string(f.channel));
        check(p, handle, f, EndsOf(f));
        p.Close(handle);
    }
}

// A seek after a recording's last key frame, up to its last picture, lands
// on that key frame (the engine shows the pictures from there), or one less
// than a second before it where an index search stops that near.
inline void ExpectSeekAfterTheLastKeyFrameLandsOnIt(const std::string& family, const std::string& plugin)
{
    ForEachOpenedFile(family, plugin, [](const LoadedPlugin& p, void* handle, const ManifestFile&, const PictureEnds& ends) {
        ASSERT_LT(ends.lastKey, ends.last);
        for (int64_t t : {ends.lastKey, ends.lastKey + 1, ends.lastKey + (ends.last - ends.lastKey) / 3, ends.last}) {
            EXPECT_EQ(p.SeekBegin(handle), RESULT_OK);
            EXPECT_EQ(p.Seek(handle, t), RESULT_OK) << "a seek to " << t;
            const int64_t landed = p.NextPicture(handle);
            EXPECT_TRUE(landed <= ends.lastKey && landed > ends.lastKey - 1000000)
                << "a seek to " << t << " lands at " << landed << ", the last key frame is at " << ends.lastKey;
        }
    });
}

// A seek outside the recording leaves the reader where the engine may read
// on from it: before it, at the first picture; after it, at the end (the seek
// fails). A seek to the first picture (the engine's seek to 0) lands on it.
inline void ExpectSeekOutsideTheRecordingStandsAtAnEnd(const std::string& family, const std::string& plugin)
{
    ForEachOpenedFile(family, plugin, [](const LoadedPlugin& p, void* handle, const ManifestFile&, const PictureEnds& ends) {
        struct Case { int64_t t; int64_t next; };
        for (const Case& c : {Case{ends.first - 1000000, ends.first}, Case{ends.first, ends.first},
                              Case{ends.last + 1000000, -1}, Case{ends.last + 1, -1}}) {
            EXPECT_EQ(p.Seek(handle, ends.first + 10000000), RESULT_OK);
            const int result = p.Seek(handle, c.t);
            if (c.next < 0) {
                EXPECT_EQ(result, RESULT_FAIL) << "a seek to " << c.t;
            }
            EXPECT_EQ(p.NextPicture(handle), c.next) << "a seek to " << c.t;
        }
    });
}

}  // namespace damaged_card
