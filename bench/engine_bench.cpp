// engine_bench [--channels N] [--size d1|720p] [--seconds S]
// Plays N channels (1..9) of D1 or 720p recordings through libzentrik as fast
// as its clock allows (rate 3: every frame at six times real time), then
// decodes and scales the same streams with plain libavcodec and libswscale,
// and prints pictures per second and CPU seconds per picture of both and
// their ratio.
#include <sys/resource.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>
extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}
#include "AVPlay.h"
#include "BenchRecording.h"
#include "MemoryWindow.h"

namespace {

constexpr int kWindowWidth = 704;
constexpr int kWindowHeight = 576;

struct Measure {
    double wall = 0;
    double cpu = 0;
    long pictures = 0;
};

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::atomic<long> presented{0};
std::atomic<int> ended{0};

void OnPicture(int32_t, AvShowDC*, int32_t, int32_t, uint32_t low, uint32_t high, int32_t, int32_t, int32_t, void*)
{
    if (low || high)
        ++presented;
}

void OnEnd(int, void*)
{
    ended = 1;
}

bool PlayThroughEngine(const std::vector<std::string>& paths, Measure& m)
{
    std::vector<char> table(paths.size() * MAX_PATH_LEN, 0);
    std::vector<int> channels;
    std::vector<std::unique_ptr<CMemoryWindow>> windows;
    std::vector<WindowHandle*> handles;
    for (size_t i = 0; i < paths.size(); ++i) {
        memcpy(&table[i * MAX_PATH_LEN], paths[i].c_str(), paths[i].size());
        channels.push_back(int(i));
        windows.push_back(std::make_unique<CMemoryWindow>(kWindowWidth, kWindowHeight));
        handles.push_back(windows.back()->Handle());
    }
    AVPLAY_HANDLE handle = nullptr;
    if (AVPLAY_OpenFile("fendra_cobalt.so", reinterpret_cast<const char(*)[MAX_PATH_LEN]>(table.data()),
                        channels.data(), handles.data(), int(paths.size()), nullptr, 0, 0, &handle) != 0)
        return false;
    AVPLAY_SetDisplayCallBack(handle, nullptr, &OnPicture);
    AVPLAY_SetEndCallBack(handle, nullptr, &OnEnd);
    const auto start = std::chrono::steady_clock::now();
    const double cpu = CpuSeconds();
    AVPLAY_Play(handle);
    AVPLAY_SetPlayRate(handle, 3);
    while (!ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    m.cpu = CpuSeconds() - cpu;
    m.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.pictures = presented;
    AVPLAY_CloseFile(handle);
    return true;
}

// The same streams with nothing but decoding and the scaling to the window.
bool DecodeAndScale(const FixtureClip& clip, int streams, Measure& m)
{
    std::vector<uint8_t> bgra(size_t(kWindowWidth) * kWindowHeight * 4);
    const auto start = std::chrono::steady_clock::now();
    const double cpu = CpuSeconds();
    std::vector<std::thread> workers;
    std::atomic<long> pictures{0};
    for (int s = 0; s < streams; ++s) {
        workers.emplace_back([&] {
            const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
            AVCodecContext* ctx = avcodec_alloc_context3(codec);
            ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
            ctx->thread_count = 1;
            avcodec_open2(ctx, codec, nullptr);
            AVFrame* frame = av_frame_alloc();
            AVPacket* packet = av_packet_alloc();
            SwsContext* sws = nullptr;
            std::vector<uint8_t> out(size_t(kWindowWidth) * kWindowHeight * 4);
            for (const ClipFrame& f : clip.Frames()) {
                packet->data = const_cast<uint8_t*>(f.bytes.data());
                packet->size = int(f.bytes.size());
                avcodec_send_packet(ctx, packet);
                while (avcodec_receive_frame(ctx, frame) == 0) {
                    sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format),
                                               kWindowWidth, kWindowHeight, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr,
                                               nullptr, nullptr);
                    uint8_t* dst[1] = {out.data()};
                    const int stride[1] = {kWindowWidth * 4};
                    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
                    ++pictures;
                }
            }
            sws_freeContext(sws);
            av_packet_free(&packet);
            av_frame_free(&frame);
            avcodec_free_context(&ctx);
        });
    }
    for (std::thread& t : workers)
        t.join();
    m.cpu = CpuSeconds() - cpu;
    m.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.pictures = pictures;
    return true;
}

void Print(const char* what, const Measure& m)
{
    printf("%-22s pictures %6ld  wall %7.2f s  pictures/s %8.1f  cpu_s/picture %.5f\n", what, m.pictures, m.wall,
           m.wall > 0 ? double(m.pictures) / m.wall : 0.0, m.pictures ? m.cpu / double(m.pictures) : 0.0);
}

}  // namespace

int main(int argc, char** argv)
{
    int channels = 4;
    int seconds = 10;
    BenchSize size{"d1", 704, 576};
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--channels")
            channels = atoi(argv[i + 1]);
        else if (arg == "--seconds")
            seconds = atoi(argv[i + 1]);
        else if (arg == "--size" && strcmp(argv[i + 1], "720p") == 0)
            size = BenchSize{"720p", 1280, 720};
        else if (arg != "--size")
            return fprintf(stderr, "usage: engine_bench [--channels 1..9] [--size d1|720p] [--seconds S]\n"), 2;
    }
    if (channels < 1 || channels > 9 || seconds < 1 || seconds > 600)
        return fprintf(stderr, "engine_bench: channels 1..9, seconds 1..600\n"), 2;
    char pattern[] = "/tmp/engine-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string folder = std::string(pattern) + "/";
    FixtureClip clip;
    if (!MakeBenchClip(folder, size, seconds, clip))
        return fprintf(stderr, "engine_bench: could not make the %s clip with ffmpeg\n", size.name), 1;
    std::vector<std::string> paths;
    for (int c = 0; c < channels; ++c)
        paths.push_back(WriteBenchRecording(folder, clip, c, seconds));
    printf("engine_bench: %d channel(s) of %s (%dx%d), %zu pictures each, window %dx%d\n", channels, size.name,
           size.width, size.height, clip.Frames().size(), kWindowWidth, kWindowHeight);

    AVPLAY_Initialize();
    Measure engine, plain;
    const bool played = PlayThroughEngine(paths, engine);
    AVPLAY_UnInitialize();
    DecodeAndScale(clip, channels, plain);
    for (const std::string& p : paths)
        remove(p.c_str());
    remove((folder + size.name + ".h264").c_str());
    rmdir(pattern);
    if (!played)
        return fprintf(stderr, "engine_bench: the engine did not open the recordings\n"), 1;
    Print("engine (rate 3, 6x)", engine);
    Print("libavcodec + swscale", plain);
    const double engineCost = engine.pictures ? engine.cpu / double(engine.pictures) : 0;
    const double plainCost = plain.pictures ? plain.cpu / double(plain.pictures) : 0;
    printf("cpu per picture, engine / plain: %.2f\n", plainCost > 0 ? engineCost / plainCost : 0.0);
    return 0;
}
