/*
 * Gathers both sides of a conversion test: the source recording, read through the plug-in and the
 * engine's decoders, and the written AVI, read by external tools, by libavformat and libavcodec,
 * or straight from its index bytes. The external tools run through RunTool, which keeps their
 * output in two files of fixed names in the scratch folder, so runs sharing a folder must not
 * overlap. ReadPackets and ProbePackets fill the same FilePackets, with times rounded alike so
 * that the two can be compared exactly. EndsOf reduces either to ends and counts, and VideoEnd
 * weighs those against the stream's stated length. A recording or file that cannot be opened gives
 * an empty result, not an error.
 */
#include "ConvertCheck.h"
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include "AVFileManager.h"
#include "AudioDecoder.h"
#include "FileSizeLimit.h"
#include "VideoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

// POSIX leaves this declaration to the program; RunTool hands it on so that a tool starts with the
// test's own environment.
extern char** environ;

// Works in two steps: the reader is first placed on the record to start from, then a single loop
// collects sound and pictures until the end time or the last record.
SourceRange ReadSourceRange(const char* pluginName, const std::string& path, int channel, int startMs, int endMs,
                            int decodePictures, bool setsTheTime)
{
    SourceRange range;
    int result = 1;
    std::unique_ptr<CAVFileReader> reader(
        CAVFileManager::GetInstance()->OpenReader(pluginName, path.c_str(), channel, nullptr, 0, 1, &result));
    if (!reader)
        return range;
    FileInfo info{};
    reader->GetFileInfo(&info);
    int codec = 0, param = 0, frameBytes = 0;
    AudioFormat format{};
    reader->GetWaveFormat(&format, &frameBytes, &codec, &param);
    std::unique_ptr<CAudioDecoder> voice(CreateAudioDecoderForCodec(codec, param));
    CH264Decoder decoder;
    decoder.Open(0);
    // Zero stands for no end. With the first frame at 1000000 us and endMs 1500 the end is 1000000
    // + 1500000 + 500000 = 3000000, so a picture 2 s after the first is already outside. The
    // widening to 64 bits comes before the multiplication because an endMs such as INT_MAX / 2
    // would overflow an int.
    const int64_t endTime = endMs < 0 ? 0 : info.firstFrameTime + int64_t(endMs) * 1000 + 500000;
    if (startMs == 0 && setsTheTime) {
        reader->SeekBegin();
    } else if (startMs == 0) {
        reader->SeekIFrame(info.firstFrameTime);
    } else {
        // From the last key frame at or before the start: the records before
        // its pair are passed over.
        const int64_t start = info.firstFrameTime + int64_t(startMs) * 1000;
        reader->SeekBegin();
        // Counts reads, not time. It stays 0 when no key frame lies at or before the start, and
        // then nothing is passed over.
        int keyPair = 0;
        for (int pair = 0;; ++pair) {
            FrameRecord records[2] = {};
            if (reader->ReadFrame(&records[0], &records[1]) != 0)
                break;
            bool later = false;
            for (const FrameRecord& r : records)
                if (r.length != 0 && (r.type == FRAME_VIDEO_KEY || r.type == FRAME_VIDEO)) {
                    // The scan stops at the first pair with a picture past the start, while a key
                    // frame exactly on the start still counts. With key frames at 0, 400 and 800
                    // ms and a start of 500 ms, keyPair is left on the one at 400.
                    later = later || r.time > start;
                    if (r.type == FRAME_VIDEO_KEY && r.time <= start)
                        keyPair = pair;
                }
            if (later)
                break;
        }
        // The scan has read beyond the key frame, so the reader goes back and repeats keyPair
        // reads; the next read then returns the pair that holds the key frame.
        reader->SeekBegin();
        FrameRecord records[2] = {};
        for (int pair = 0; pair < keyPair && reader->ReadFrame(&records[0], &records[1]) == 0; ++pair) {
        }
    }
    std::vector<int16_t> pcm(4096);
    for (;;) {
        FrameRecord records[2] = {};
        if (reader->ReadFrame(&records[0], &records[1]) != 0)
            break;
        // The break below leaves only the loop over the pair, so this flag carries the end out to
        // the loop over the file.
        bool ended = false;
        for (const FrameRecord& r : records) {
            // Either half of a pair may be empty.
            if (r.length == 0 || !r.data)
                continue;
            if (r.type == FRAME_AUDIO) {
                // Sound in front of the first picture is left out.
                if (range.pictures == 0)
                    continue;
                // Where the codec fields of the wave format gave no decoder, one is made from the
                // first voice frame that is kept, and it then serves the rest of the range.
                if (!voice)
                    voice.reset(CreateAudioDecoderFromFrame(codec, VoiceFrameAt(r.data, int(r.length), 0)));
                // One record can hold several voice frames, each decoded by itself; a frame that
                // fails adds no samples, and the others are still kept.
                for (const auto& [offset, length] : SplitVoiceBlock(r.data, int(r.length))) {
                    int samples = 0;
                    if (voice && voice->Decode(r.data + offset, length, pcm.data(), int(pcm.size()), &samples))
                        range.pcm.insert(range.pcm.end(), pcm.begin(), pcm.begin() + samples);
                }
            } else if (r.type == FRAME_VIDEO_KEY || r.type == FRAME_VIDEO) {
                // Only a picture ends the range. Sound read before that picture is kept whatever
                // its time, and a record behind it in the same pair is dropped.
                if (endTime != 0 && r.time >= endTime) {
                    ended = true;
                    break;
                }
                if (range.pictures++ == 0)
                    range.startsWithKey = r.type == FRAME_VIDEO_KEY;
                range.h264.insert(range.h264.end(), r.data, r.data + r.length);
                // The limit counts pictures that came out of the decoder, not records fed to it.
                // With decodePictures 0 nothing is decoded, while h264 and the picture count are
                // still filled.
                if (int(range.yuv.size()) < decodePictures &&
                    decoder.Decode(int(r.type), r.data, int(r.length), 0, 0)) {
                    std::vector<uint8_t> y, u, v;
                    decoder.CopyLastPicture(y, u, v, range.width, range.height);
                    y.insert(y.end(), u.begin(), u.end());
                    y.insert(y.end(), v.begin(), v.end());
                    range.yuv.push_back(std::move(y));
                }
            }
        }
        if (ended)
            break;
    }
    return range;
}

int OpenConvertOf(const char* pluginName, const std::vector<std::string>& paths, int reencode, int audio,
                  AVPLAY_CONVERT_HANDLE* handle)
{
    // The engine takes a pointer to rows of MAX_PATH_LEN characters, so the paths are copied into
    // one contiguous block of such rows. snprintf ends each row with a null and cuts a path that
    // is too long.
    std::vector<std::array<char, MAX_PATH_LEN>> names(paths.size());
    std::vector<int> channels;
    for (size_t i = 0; i < paths.size(); ++i) {
        snprintf(names[i].data(), MAX_PATH_LEN, "%s", paths[i].c_str());
        channels.push_back(int(i));
    }
    return AVPLAY_OpenConvert(pluginName, reinterpret_cast<const char(*)[MAX_PATH_LEN]>(names.data()),
                              channels.data(), int(paths.size()), reencode, audio, nullptr, 0, nullptr, nullptr, handle);
}

// No shell is involved: arguments reach the program as they are, without quoting, and args must
// hold at least the program's path, since PATH is not searched. The status stays -1 when the
// program cannot be started or is ended by a signal.
ToolRun RunTool(const std::vector<std::string>& args, const std::string& scratchFolder)
{
    ToolRun run;
    const std::string outPath = scratchFolder + "tool.out";
    const std::string errPath = scratchFolder + "tool.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With an empty input a tool that asks a question cannot wait on the terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Files rather than pipes: the parent can wait for the exit first and read afterwards, and a
    // tool with much to say never blocks on a full pipe.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // posix_spawn finds the end of the arguments by this null. The other pointers lead into args,
    // which outlives the call.
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    const std::vector<uint8_t> out = ReadFileBytes(outPath);
    const std::vector<uint8_t> err = ReadFileBytes(errPath);
    run.out.assign(out.begin(), out.end());
    run.err.assign(err.begin(), err.end());
    return run;
}

std::map<std::string, std::string> ProbeAvi(const std::string& path, const std::string& scratchFolder, ToolRun* ran)
{
    std::map<std::string, std::string> values;
    const ToolRun run = RunTool({"/usr/bin/ffprobe", "-v", "error", "-count_frames", "-show_entries",
                                 "format=format_name:stream=codec_type,codec_name,codec_tag_string,width,height,"
                                 "nb_frames,nb_read_frames,sample_rate,channels,sample_fmt",
                                 "-of", "default=noprint_wrappers=0", path},
                                scratchFolder);
    std::istringstream lines(run.out);
    std::string line, prefix;
    std::map<std::string, std::string> stream;
    while (std::getline(lines, line)) {
        if (line == "[STREAM]") {
            stream.clear();
        } else if (line == "[/STREAM]") {
            // A stream's fields are held back until its section closes, because the prefix depends
            // on codec_type, which need not be printed first. A stream that is not video goes
            // under "a.", and a later stream of the same kind overwrites the fields of an earlier
            // one.
            const std::string kind = stream["codec_type"] == "video" ? "v." : "a.";
            for (const auto& [k, v] : stream)
                values[kind + k] = v;
        } else if (const size_t eq = line.find('='); eq != std::string::npos) {
            const std::string key = line.substr(0, eq);
            if (key == "format_name")
                values["format"] = line.substr(eq + 1);
            else
                stream[key] = line.substr(eq + 1);
        }
    }
    if (ran)
        *ran = run;
    return values;
}

int SoundBlockAlign(const std::string& path, const std::string& scratchFolder)
{
    const std::string wav = scratchFolder + "sound.wav";
    if (RunTool({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:a", "-c:a", "copy", "-y", wav},
                scratchFolder).status != 0)
        return -1;
    const std::vector<uint8_t> b = ReadFileBytes(wav);
    const std::string fmt = "fmt ";
    const auto at = std::search(b.begin(), b.end(), fmt.begin(), fmt.end());
    // The tag and the chunk's size take 8 bytes and the shortest format block 16, so 24 bytes must
    // be there before the field is read.
    if (at == b.end() || size_t(b.end() - at) < 24)
        return -1;
    // Behind the 8 bytes of tag and size come the format (2), channels (2), sample rate (4) and
    // byte rate (4), which puts the block align at 8 + 12 = 20. It is little-endian: bytes 0x00
    // 0x01 give 256.
    return at[20] | at[21] << 8;
}

// The limit is set after the fork, so the test process keeps its own. Only the low 8 bits of job's
// result come back: 256 would arrive as 0 and -1 as 255.
int RunWithFileSizeLimit(uint64_t room, const std::function<int()>& job)
{
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        // SIGXFSZ keeps its default action, as in a program that runs the
        // engine: ending the process. The hard limit stays, so that the job
        // may lift the soft one again.
        signal(SIGXFSZ, SIG_DFL);
        SetFileSizeSoftLimit(rlim_t(room));
        // _exit skips the exit handlers and stream buffers inherited from the test process, which
        // would otherwise run or be written a second time.
        _exit(job());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

namespace {

// A time as ffprobe prints it, ts * timeBase with six decimals ("N/A" where
// it has none), read back as the csv reader below reads it.
double PrintedTime(int64_t ts, AVRational timeBase, bool none)
{
    if (none)
        return atof("N/A");
    char text[64];
    // Rounding through text makes these times equal to ffprobe's, bit for bit: one tick of 1/30 s
    // becomes 0.033333 in both.
    snprintf(text, sizeof text, "%f", double(ts) * av_q2d(timeBase));
    return atof(text);
}

using OpenedFile = std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)>;
using PacketHolder = std::unique_ptr<AVPacket, void (*)(AVPacket*)>;

// A file opened by libavformat with its streams' fields found, as ffprobe
// and ffmpeg open it; null when it cannot be.
OpenedFile OpenFile(const std::string& path)
{
    AVFormatContext* format = nullptr;
    OpenedFile opened(nullptr, [](AVFormatContext* f) { avformat_close_input(&f); });
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return opened;
    // Ownership passes only after a successful open, since avformat_open_input frees the context
    // itself when it fails.
    opened.reset(format);
    if (avformat_find_stream_info(format, nullptr) < 0)
        opened.reset();
    return opened;
}

// The holder is null when the allocation fails, so callers check it before use. Freeing the packet
// also releases any data it still refers to.
PacketHolder NewPacket()
{
    return PacketHolder(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
}

}  // namespace

FilePackets ReadPackets(const std::string& path)
{
    FilePackets file;
    const OpenedFile opened = OpenFile(path);
    AVFormatContext* format = opened.get();
    const PacketHolder packet = NewPacket();
    if (!format || !packet)
        return file;
    // A read error ends the loop just as the end of the file does; the packets read so far are
    // kept.
    while (av_read_frame(format, packet.get()) == 0) {
        const AVStream* stream = format->streams[packet->stream_index];
        PacketTime t;
        t.video = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        t.dts = PrintedTime(packet->dts, stream->time_base, packet->dts == AV_NOPTS_VALUE);
        // A packet's duration is "N/A" where it is 0, a stream's where it has none.
        t.duration = PrintedTime(packet->duration, stream->time_base, packet->duration == 0);
        t.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        file.packets.push_back(t);
        // The same packet serves every read, so its data is released before the next one.
        av_packet_unref(packet.get());
    }
    // The streams' fields after the packets, as ffprobe prints them.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
            continue;
        file.videoRate = std::to_string(stream->avg_frame_rate.num) + "/" + std::to_string(stream->avg_frame_rate.den);
        file.videoDuration = PrintedTime(stream->duration, stream->time_base, stream->duration == AV_NOPTS_VALUE);
        break;
    }
    return file;
}

std::vector<uint8_t> FirstPictureLuma(const std::string& path)
{
    std::vector<uint8_t> luma;
    const OpenedFile opened = OpenFile(path);
    AVFormatContext* format = opened.get();
    if (!format)
        return luma;
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream < 0 || !codec)
        return luma;
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> decoder(
        avcodec_alloc_context3(codec), [](AVCodecContext* c) { avcodec_free_context(&c); });
    // The stream's parameters carry the setup data kept in the container, which the decoder may
    // need before its first packet, so they are copied before it is opened.
    if (!decoder || avcodec_parameters_to_context(decoder.get(), format->streams[stream]->codecpar) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return luma;
    const PacketHolder packet = NewPacket();
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    if (!packet || !frame)
        return luma;
    // Packets go in until a picture comes out; past the last one the decoder
    // is drained of those it holds back.
    bool fed = true, got = false;
    while (!got && fed) {
        fed = av_read_frame(format, packet.get()) == 0;
        if (fed && packet->stream_index != stream) {
            av_packet_unref(packet.get());
            continue;
        }
        // A null packet tells the decoder that no more will come, so that it gives out a picture
        // it was holding back. That happens once at most: with fed false the loop ends after this
        // pass.
        const int sent = avcodec_send_packet(decoder.get(), fed ? packet.get() : nullptr);
        av_packet_unref(packet.get());
        // A packet the decoder rejects is passed over and the next one tried.
        if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_EOF)
            continue;
        got = avcodec_receive_frame(decoder.get(), frame.get()) == 0;
    }
    // The two formats share the 8-bit 4:2:0 layout and differ only in value range; the samples are
    // returned unscaled.
    if (!got || (frame->format != AV_PIX_FMT_YUV420P && frame->format != AV_PIX_FMT_YUVJ420P))
        return luma;
    const size_t width = size_t(frame->width), height = size_t(frame->height);
    luma.resize(width * height);
    // Rows are copied one by one because linesize may be wider than the picture, or negative for
    // one stored bottom up.
    for (size_t row = 0; row < height; ++row)
        memcpy(luma.data() + row * width, frame->data[0] + ptrdiff_t(row) * frame->linesize[0], width);
    return luma;
}

FilePackets ProbePackets(const std::string& path, const std::string& scratchFolder)
{
    FilePackets file;
    // The first video stream's fields come in the same run.
    const ToolRun run = RunTool({"/usr/bin/ffprobe", "-v", "error", "-show_entries",
                                 "packet=codec_type,dts_time,duration_time,flags"
                                 ":stream=codec_type,avg_frame_rate,duration",
                                 "-of", "csv=p=1", path},
                                scratchFolder);
    std::istringstream lines(run.out);
    std::string line;
    bool videoStream = false;
    while (std::getline(lines, line)) {
        // stream,codec_type,avg_frame_rate,duration
        if (line.compare(0, 13, "stream,video,") == 0 && !videoStream) {
            videoStream = true;
            // For "stream,video,25/1,2.000000" the rate begins at 13 and ends at the next comma,
            // which leaves "25/1" and a duration of 2.
            const size_t rate = line.find(',', 13);
            file.videoRate = line.substr(13, rate == std::string::npos ? std::string::npos : rate - 13);
            if (rate != std::string::npos)
                file.videoDuration = atof(line.c_str() + rate + 1);
            continue;
        }
        if (line.compare(0, 7, "packet,") != 0)
            continue;
        line.erase(0, 7);
        // codec_type,dts_time,duration_time,flags (copied H.264 has no pts in AVI)
        const size_t first = line.find(',');
        // A missing first comma is passed on as npos, so one check below drops a line that is too
        // short.
        const size_t second = first == std::string::npos ? first : line.find(',', first + 1);
        if (second == std::string::npos)
            continue;
        PacketTime t;
        t.video = line.compare(0, first, "video") == 0;
        // atof stops at the comma behind the number and reads "N/A" as 0. For
        // "video,0.040000,0.040000,K__" the dts and the duration are both 0.04 and the packet is a
        // key one.
        t.dts = atof(line.c_str() + first + 1);
        t.duration = atof(line.c_str() + second + 1);
        const size_t third = line.find(',', second + 1);
        t.key = third != std::string::npos && line.compare(third + 1, 1, "K") == 0;
        file.packets.push_back(t);
    }
    return file;
}

PacketEnds EndsOf(const FilePackets& file)
{
    PacketEnds ends;
    ends.videoRate = file.videoRate;
    ends.videoDuration = file.videoDuration;
    for (const PacketTime& t : file.packets) {
        double& kept = t.video ? ends.video : ends.audio;
        // The largest end is kept, not the last one, so the result does not depend on packet
        // order. Fifty pictures at 25 a second end at 1.96 + 0.04 = 2.0; a stream without packets
        // keeps its -1.
        kept = std::max(kept, t.dts + t.duration);
        if (!t.video)
            continue;
        ++ends.pictures;
        if (t.key) {
            ++ends.keys;
            ends.keyTimes.push_back(t.dts);
        }
    }
    return ends;
}

PacketEnds ReadPacketEnds(const std::string& path)
{
    return EndsOf(ReadPackets(path));
}

std::string VideoField(const std::string& path, const std::string& field, const std::string& scratchFolder,
                       const std::vector<std::string>& format)
{
    std::vector<std::string> args = {"/usr/bin/ffprobe", "-v", "error"};
    // The format options must stand before the path, as ffprobe applies them to the input it
    // opens.
    args.insert(args.end(), format.begin(), format.end());
    args.insert(args.end(), {"-select_streams", "v:0", "-show_entries", "stream=" + field, "-of", "csv=p=0", path});
    std::string out = RunTool(args, scratchFolder).out;
    out.erase(std::remove(out.begin(), out.end(), '\n'), out.end());
    return out;
}

double VideoEnd(const PacketEnds& ends)
{
    // A last picture at 1.92 s lasting 0.04 s ends at 1.96; with an empty slot behind it the
    // stream's length is 2.0, and that is the end returned.
    return std::max(ends.video, ends.videoDuration);
}

VideoChunks ReadVideoChunks(const std::string& avi)
{
    const std::vector<uint8_t> b = ReadFileBytes(avi);
    VideoChunks chunks;
    // Does no bounds check of its own: the size test below covers the read at 2040, and the loop's
    // condition covers those inside an entry.
    auto u32 = [&](size_t at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
    };
    if (b.size() < 2048)
        return chunks;
    // Relies on a fixed header length: the size of the movi list stands at 2040 and its content
    // starts at 2044. Adding that size reaches the index, and 8 more pass its tag and size: a list
    // of 1000 bytes puts the first entry at 3052. Each entry has 16 bytes, with the chunk's id
    // first and its length at 12.
    for (size_t at = 2044 + size_t(u32(2040)) + 8; at + 16 <= b.size(); at += 16)
        if (memcmp(b.data() + at, "00db", 4) == 0) {
            ++chunks.slots;
            // An entry of length 0 counts as a slot but not as a picture.
            chunks.pictures += u32(at + 12) != 0;
        }
    return chunks;
}

std::vector<int16_t> ToSamples(const std::vector<uint8_t>& bytes)
{
    // An odd byte at the end is dropped. Samples are little-endian: 0x34 0x12 gives 0x1234, and
    // 0xFF 0xFF gives -1.
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return samples;
}

// Separate strides let one plane be a cell inside a larger picture, such as 64 columns of a mosaic
// 128 wide. Width and height must be above 0, as the sum is divided by their product.
double PlanePsnr(const uint8_t* a, int strideA, const uint8_t* b, int strideB, int width, int height)
{
    double sum = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double d = double(a[y * strideA + x]) - double(b[y * strideB + x]);
            sum += d * d;
        }
    const double mse = sum / (double(width) * height);
    // Equal planes have no error to divide by, so 99 stands for a perfect match. A mean squared
    // error of 65.025 gives 10 * log10(1000) = 30 dB.
    return mse <= 1e-9 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}
