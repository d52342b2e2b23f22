// The packets ffprobe lists for a file, and a small file made by ffmpeg from
// the fixture clip with 8 kHz sound (the stand-ins' tests compare with both).
#pragma once
#include <cmath>
#include <sstream>
#include <string>
#include <vector>
#include "FixtureTestSupport.h"

struct ProbePacket {
    int stream = 0;
    int64_t timeUs = 0;     // pts, or dts where ffprobe gives no pts
    int size = 0;
    bool key = false;
};

inline std::vector<ProbePacket> FfprobePackets(const std::string& path)
{
    ProgramResult r = RunProgram({"/usr/bin/ffprobe", "-v", "error", "-show_entries",
                                  "packet=stream_index,pts_time,dts_time,size,flags", "-of", "csv=p=0", path});
    std::vector<ProbePacket> out;
    for (const std::string& line : SplitLines(r.out)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string item;
        while (std::getline(ss, item, ','))
            f.push_back(item);
        if (f.size() < 5)
            continue;
        ProbePacket p;
        p.stream = std::stoi(f[0]);
        const std::string& t = f[1] != "N/A" ? f[1] : f[2];
        p.timeUs = t == "N/A" ? -1 : std::llround(std::stod(t) * 1e6);
        p.size = std::stoi(f[3]);
        p.key = f[4].find('K') != std::string::npos;
        out.push_back(p);
    }
    return out;
}

// ffmpeg copies the clip's access units into the container, with an 8 kHz tone.
inline bool MakeFfmpegFile(const std::string& out, const char* audioCodec)
{
    const std::string clip = std::string(TRAMVUE_SOURCE_DIR) + "/tools/fixturegen/data/clip.h264";
    ProgramResult r = RunProgram({"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-fflags",
                                  "+genpts", "-r", "25", "-f", "h264", "-i", clip, "-f", "lavfi", "-i",
                                  "sine=frequency=440:sample_rate=8000:duration=2", "-c:v", "copy", "-c:a",
                                  audioCodec, "-shortest", out});
    return r.status == 0;
}

// An AVI file that ffmpeg encodes itself: libx264 of its own test picture
// (640x360, high profile, a key frame every 25 pictures, two B-frames) and
// 8 kHz 16-bit sound, the given number of seconds. Refreshed: no IDR
// pictures but the first, the key frames being predicted pictures behind a
// recovery point (x264's periodic intra refresh).
inline bool MakeFfmpegEncodedAvi(const std::string& out, int seconds, bool refreshed = false)
{
    const std::string length = std::to_string(seconds);
    ProgramResult r = RunProgram({"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                  "testsrc2=size=640x360:rate=25:duration=" + length, "-f", "lavfi", "-i",
                                  "sine=frequency=440:sample_rate=8000:duration=" + length, "-c:v", "libx264",
                                  "-preset", "veryfast", "-g", "25", "-bf", "2", "-sc_threshold", "0", "-x264-params",
                                  refreshed ? "intra-refresh=1" : "open-gop=0", "-pix_fmt", "yuv420p", "-c:a",
                                  "pcm_s16le", "-shortest", out});
    return r.status == 0;
}
