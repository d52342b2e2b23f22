// What the conversion tests compare with: the source read straight through
// the plug-in (pictures, their bytes, the decoded voice and pictures), and the
// AVI file as ffprobe and ffmpeg see it (its packets read by ffprobe's own
// demuxer in the test process); and the callbacks of a job.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>
#include "AVPlayConvert.h"
#include "FixtureCard.h"         // ReadFileBytes

// Callbacks of one job, kept in order.
struct Progress {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<int, int>> calls;     // (state, position)

    static void CallBack(int state, int position, void* user)
    {
        Progress* p = static_cast<Progress*>(user);
        std::lock_guard<std::mutex> guard(p->lock);
        p->calls.emplace_back(state, position);
        p->changed.notify_all();
    }
    // Waits for the end state (the guard only keeps a broken job from hanging the run).
    int WaitEnd()
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait_for(guard, std::chrono::minutes(10),
                         [&] { return !calls.empty() && calls.back().first != CONVERT_STATE_PROGRESS; });
        return calls.empty() ? -1 : calls.back().first;
    }
    int LastPosition()
    {
        std::lock_guard<std::mutex> guard(lock);
        return calls.empty() ? 0 : calls.back().second;
    }
};

struct SourceRange {
    std::vector<uint8_t> h264;                  // picture records back to back
    int pictures = 0;
    bool startsWithKey = false;
    std::vector<int16_t> pcm;                   // the voice, decoded
    std::vector<std::vector<uint8_t>> yuv;      // decoded I420 pictures (when asked)
    int width = 0;
    int height = 0;
};

// Reads a recording as a conversion from startMs to endMs does (endMs < 0:
// to the end): from the last key frame at or before the start, up to the
// picture at or after end + 0.5 s, the sound from the first picture on. The
// channel that sets a mosaic's time (the first) starts a range from 0 at the
// file's first record; the others are brought to the first one's key frame.
SourceRange ReadSourceRange(const char* pluginName, const std::string& path, int channel, int startMs, int endMs,
                            int decodePictures, bool setsTheTime = true);

// Opens a conversion of the recordings at paths, channel i of the i-th:
// AVPLAY_OpenConvert's result.
int OpenConvertOf(const char* pluginName, const std::vector<std::string>& paths, int reencode, int audio,
                  AVPLAY_CONVERT_HANDLE* handle);

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};
// Runs a program (argv[0] is its path), its output and errors kept.
ToolRun RunTool(const std::vector<std::string>& args, const std::string& scratchFolder);

// ffprobe's view of a file: "format", "v.codec_name", "v.codec_tag_string",
// "v.width", "v.height", "v.nb_frames", "v.nb_read_frames", "a.codec_name",
// "a.sample_rate", "a.channels", ...
// ffprobe decodes every picture and sound to count them: run, where given,
// gets its exit status and what it said (the decoders' complaints, as
// ffmpeg's own decoding of the file prints them).
std::map<std::string, std::string> ProbeAvi(const std::string& path, const std::string& scratchFolder,
                                            ToolRun* run = nullptr);

// The block align of the AVI file's sound as ffmpeg reads it (copied into a
// WAV file, whose header carries it); -1 when it cannot be read.
int SoundBlockAlign(const std::string& path, const std::string& scratchFolder);

// Runs job in a child process whose files may not grow past room bytes (what
// a full disk does, without a file system of its own, which needs root):
// the child's exit status (job's result), or -1 when it did not end normally
// (SIGXFSZ keeps its default action there: a write past the limit that is
// not guarded ends the child). The job may lift the limit again.
int RunWithFileSizeLimit(uint64_t room, const std::function<int()>& job);

// One packet of a file as ffprobe prints it (-show_entries
// packet=codec_type,dts_time,duration_time,flags): whether its stream is the
// pictures', its dts and duration in seconds as printed (six decimals, "N/A"
// read as 0), and whether it is marked key.
struct PacketTime {
    bool video = false;
    double dts = 0;
    double duration = 0;
    bool key = false;
    bool operator==(const PacketTime&) const = default;
};
// A file's packets in the order they are read, and the first video stream's
// avg_frame_rate ("25/1") and duration by the file's header, as printed.
struct FilePackets {
    std::vector<PacketTime> packets;
    std::string videoRate;
    double videoDuration = 0;
};
// Read in this process by libavformat's demuxer with the calls ffprobe
// makes: the tests read hundreds of files, and ffprobe's start costs more
// than reading a short file's packets. Nothing for a file it cannot open.
FilePackets ReadPackets(const std::string& path);
// Read by ffprobe itself, the outside judge the reading above is checked against.
FilePackets ProbePackets(const std::string& path, const std::string& scratchFolder);

// The luma plane (width x height, rows back to back) of the first picture of
// a file's first video stream, decoded in this process by libavcodec's
// decoder for it, as ffmpeg decodes it (-frames:v 1 -pix_fmt yuv420p): the
// start of ffmpeg cost more than decoding one picture. Empty when there is
// no picture of 4:2:0 samples to decode.
std::vector<uint8_t> FirstPictureLuma(const std::string& path);

// Where the last picture and the last sound of a file end, in seconds, by
// its packet times (dts + duration), as players and remuxers time them; -1
// for a stream without packets. With the pictures' packets, and those of
// them marked key.
struct PacketEnds {
    double video = -1;
    double audio = -1;
    int pictures = 0;
    int keys = 0;
    std::vector<double> keyTimes;       // dts of the key packets
    std::string videoRate;              // the first video stream's avg_frame_rate ("25/1")
    double videoDuration = 0;           // and its length by the file's header
};
PacketEnds EndsOf(const FilePackets& file);
// Of the file's packets read in this process.
PacketEnds ReadPacketEnds(const std::string& path);

// One field of the first video stream as ffprobe reads it from path
// ("r_frame_rate", "avg_frame_rate" ...), with the input options given.
std::string VideoField(const std::string& path, const std::string& field, const std::string& scratchFolder,
                       const std::vector<std::string>& format = {});

// The video chunks of an AVI file by its index: all of them (the file's
// slots), and those that hold a picture (an empty one keeps a slot no picture
// reached, shown as the picture before).
struct VideoChunks {
    int pictures = 0;
    int slots = 0;
};
VideoChunks ReadVideoChunks(const std::string& avi);

// Where the pictures of an AVI file end, in seconds: past the last picture's
// packet, or at the stream's length where empty chunks behind it keep the
// last picture on show for the slots it spans.
double VideoEnd(const PacketEnds& ends);

std::vector<int16_t> ToSamples(const std::vector<uint8_t>& bytes);

// Peak signal-to-noise ratio of a w x h plane region.
double PlanePsnr(const uint8_t* a, int strideA, const uint8_t* b, int strideB, int width, int height);
