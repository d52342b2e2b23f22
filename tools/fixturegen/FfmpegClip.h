// Clips that fixturegen's own is not: a stream made by ffmpeg in a test
// (other sizes, profiles and codecs, B-frames), cut into the packets ffprobe
// reads from it, in the stream's own (decoding) order, and wrapped in the
// cobalt layout, so that tests play and convert recordings whose pictures
// fixturegen did not write.
#pragma once
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>
#include "ClipCache.h"
#include "CobaltFixture.h"
#include "FixtureCard.h"
#include "FixtureClip.h"
#include "FixtureTestSupport.h"

// Runs "ffmpeg -nostdin -v error -y <args> <streamPath>" and cuts what it wrote
// into the clip's frames. False when ffmpeg or ffprobe fails or nothing came out.
inline bool MakeFfmpegClip(const std::vector<std::string>& args, const std::string& streamPath, FixtureClip& clip)
{
    std::vector<std::string> encode = {"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y"};
    encode.insert(encode.end(), args.begin(), args.end());
    encode.push_back(streamPath);
    std::string packets;
    if (!MakeClipFile(encode,
                      {"/usr/bin/ffprobe", "-v", "error", "-show_entries", "packet=pos,size,flags", "-of", "compact=p=0",
                       streamPath},
                      &packets))
        return false;
    const std::vector<uint8_t> bytes = ReadFileBytes(streamPath);
    // Lines of "key=value|key=value|..." in ffprobe's own field order.
    auto field = [](const std::string& line, const char* key) {
        const std::string k = std::string(key) + "=";
        const size_t at = ("|" + line).find("|" + k);
        return at == std::string::npos ? std::string() : line.substr(at + k.size(), line.find('|', at) - at - k.size());
    };
    std::vector<ClipFrame> frames;
    for (const std::string& line : SplitLines(packets)) {
        const long long pos = std::atoll(field(line, "pos").c_str());
        const long long size = std::atoll(field(line, "size").c_str());
        if (field(line, "pos").empty() || pos < 0 || size <= 0 || size_t(pos + size) > bytes.size())
            return false;
        frames.push_back({std::vector<uint8_t>(bytes.begin() + pos, bytes.begin() + pos + size),
                          field(line, "flags").rfind('K', 0) == 0});
    }
    clip = FixtureClip::FromFrames(std::move(frames));
    return !clip.Frames().empty();
}

// x264's stream refreshed without IDR pictures (a recovery point message in
// front of every tenth picture) but for an IDR picture every 2 s, 200
// pictures of 320x180, made in folder; in front of each recovery point the
// same unit gets user data of 40 zeros, stored with the emulation prevention
// bytes they take (00 00 03 behind every two). refreshed[i] tells the
// refreshed pictures, which a recorder marks as key frames.
inline bool MakeRefreshedClipBehindZeros(const std::string& folder, FixtureClip& clip, std::vector<bool>& refreshed)
{
    FixtureClip made;
    if (!MakeFfmpegClip({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25", "-frames:v", "200", "-c:v", "libx264",
                         "-preset", "veryfast", "-g", "10", "-bf", "0", "-force_key_frames", "expr:gte(t,n_forced*2)",
                         "-x264-params", "intra-refresh=1:aud=1", "-pix_fmt", "yuv420p", "-f", "h264"},
                        folder + "refreshed.h264", made))
        return false;
    std::vector<uint8_t> zeros = {5, 40};       // user data, 40 bytes
    for (int k = 0; k < 40; ++k) {
        if (k > 0 && k % 2 == 0)
            zeros.push_back(3);
        zeros.push_back(0);
    }
    // x264's unit: start code, type 6, then the recovery point message (type 6).
    static const uint8_t kRecoveryUnit[] = {0, 0, 1, 6, 6};
    std::vector<ClipFrame> frames = made.Frames();
    refreshed.assign(frames.size(), false);
    for (size_t i = 0; i < frames.size(); ++i) {
        std::vector<uint8_t>& bytes = frames[i].bytes;
        const auto unit = std::search(bytes.begin(), bytes.end(), std::begin(kRecoveryUnit), std::end(kRecoveryUnit));
        if (unit == bytes.end())
            continue;
        bytes.insert(unit + 4, zeros.begin(), zeros.end());
        refreshed[i] = true;
    }
    clip = FixtureClip::FromFrames(std::move(frames));
    return std::count(refreshed.begin(), refreshed.end(), true) >= 10;
}

// Where a reader's seeks to 1.5 s, 5.3 s and 7.3 s of a recording of that
// clip (a picture every 40 ms from `start`) land: seek(time) positions it and
// gives the time of the frame it then reads, -1 when that is no key frame.
// In words; empty when each lands on a refreshed picture at or before its
// time, within a second of it.
inline std::string SeeksBesideRefreshedPictures(const std::vector<bool>& refreshed, int64_t start,
                                                const std::function<int64_t(int64_t time)>& seek)
{
    std::ostringstream out;
    for (const int64_t ms : {1500, 5300, 7300}) {
        const int64_t landed = seek(start + ms * 1000);
        const int64_t picture = (landed - start) / 40000;
        const bool onRefreshed = landed >= start && (landed - start) % 40000 == 0 && size_t(picture) < refreshed.size() &&
                                 refreshed[size_t(picture)];
        if (landed < 0 || !onRefreshed || landed > start + ms * 1000 || start + ms * 1000 - landed >= 1000000)
            out << " a seek to " << ms << " ms landed at " << (landed < 0 ? -1 : (landed - start) / 1000) << " ms;";
    }
    return out.str();
}

// Writes a cobalt recording of the clip's pictures (25 a second, the clip
// repeated to fill the time) into folder, named as the recorders name them;
// its path, or empty when it cannot be written.
inline std::string WriteCobaltClipRecording(const FixtureClip& clip, const std::string& folder, int seconds,
                                            int channel = 0, ManifestFile* manifest = nullptr)
{
    CobaltRecordingSpec plan;
    plan.start = SYSTEMTIME{2023, 1, 0, 15, 10, 15, 0, 0};
    plan.channel = channel;
    plan.seconds = seconds;
    ManifestFile file;
    const std::string path = folder + CobaltFileName(plan);
    if (!WriteFileBytes(path, BuildCobaltRecordingOf(clip, plan, file)))
        return {};
    if (manifest)
        *manifest = file;
    return path;
}

// Cobalt recordings, made in folder (created when missing), of the stream
// ffmpeg encodes with the options given from `pictures` pictures of a lavfi
// source ("testsrc=size=352x288:rate=25"), encoded once: one for each of
// `channels` channels from firstChannel on. The stream is kept as
// folder/stream.es. Their paths, or none when anything failed.
inline std::vector<std::string> FfmpegCobaltRecordings(const std::string& folder, const std::string& source,
                                                       int pictures, const std::vector<std::string>& encode,
                                                       int seconds, int channels, int firstChannel = 0)
{
    CreateFolderTree(folder);
    std::vector<std::string> args = {"-f", "lavfi", "-i", source, "-frames:v", std::to_string(pictures)};
    args.insert(args.end(), encode.begin(), encode.end());
    FixtureClip clip;
    if (!MakeFfmpegClip(args, folder + "stream.es", clip))
        return {};
    std::vector<std::string> paths;
    for (int channel = firstChannel; channel < firstChannel + channels; ++channel) {
        paths.push_back(WriteCobaltClipRecording(clip, folder, seconds, channel));
        if (paths.back().empty())
            return {};
    }
    return paths;
}

// One channel's recording of such a stream: its path, or empty when anything failed.
inline std::string FfmpegCobaltRecording(const std::string& folder, const std::string& source, int pictures,
                                         const std::vector<std::string>& encode, int seconds, int channel = 0)
{
    const std::vector<std::string> paths = FfmpegCobaltRecordings(folder, source, pictures, encode, seconds, 1, channel);
    return paths.empty() ? std::string() : paths[0];
}
