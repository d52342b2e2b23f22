// What the conversion tests compare with: the source read straight through
// the plug-in (pictures, their bytes, the decoded voice and pictures), and the
// AVI file as ffprobe and ffmpeg see it.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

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
// to the end): from the key frame at the start, up to the picture at or after
// end + 0.5 s.
SourceRange ReadSourceRange(const char* pluginName, const std::string& path, int channel, int startMs, int endMs,
                            int decodePictures);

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
std::map<std::string, std::string> ProbeAvi(const std::string& path, const std::string& scratchFolder);

std::vector<uint8_t> ReadFileBytes(const std::string& path);
std::vector<int16_t> ToSamples(const std::vector<uint8_t>& bytes);

// Peak signal-to-noise ratio of a w x h plane region.
double PlanePsnr(const uint8_t* a, int strideA, const uint8_t* b, int strideB, int width, int height);
