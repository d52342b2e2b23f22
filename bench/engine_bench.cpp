// engine_bench [--channels N] [--size d1|720p] [--seconds S] [--rate R] [--present none|copy]
//              [--side both|engine|plain] [--repeat N]
// Plays N channels (1..9) of D1 or 720p recordings through libzentrik as fast
// as its clock allows (rate 3, the default: every frame at six times real
// time; rate 0 is real time), then decodes and scales the same streams with
// plain libavcodec and libswscale, with the engine's decoder settings (one
// thread, low delay), once at the engine's pace (a picture per stream when
// the engine shows one) and once flat out, and prints pictures per second
// and CPU seconds per picture of each, the ratios, and the cores the engine
// kept busy. A decoder that sleeps between pictures costs more per picture
// than one that runs flat out (its caches go cold), so the paced figure is
// the like-for-like one. The bench window takes each picture without copying
// it; --present copy makes it copy each into its own buffer, as a real pane
// does. --side runs one of the two alone (for a profiler). --repeat runs
// the three measures N times in turn and prints the medians: on a shared
// machine one run's figures spread by a third.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}
#include "AVPlay.h"
#include "BenchRecording.h"
#include "CpuTime.h"
#include "BenchWindow.h"

namespace {

constexpr int kWindowWidth = 704;
constexpr int kWindowHeight = 576;

struct Measure {
    double wall = 0;
    double cpu = 0;
    long pictures = 0;
};

std::atomic<long> presented{0};
std::mutex endLock;
std::condition_variable endSignal;
bool ended = false;

void OnPicture(int32_t, AvShowDC*, int32_t, int32_t, uint32_t low, uint32_t high, int32_t, int32_t, int32_t, void*)
{
    if (low || high)
        ++presented;
}

void OnEnd(int, void*)
{
    {
        std::lock_guard<std::mutex> guard(endLock);
        ended = true;
    }
    endSignal.notify_all();
}

bool PlayThroughEngine(const std::vector<std::string>& paths, int rate, bool copy, int guardSeconds, Measure& m)
{
    std::vector<char> table(paths.size() * MAX_PATH_LEN, 0);
    std::vector<int> channels;
    std::vector<std::unique_ptr<CBenchWindow>> windows;
    std::vector<WindowHandle*> handles;
    for (size_t i = 0; i < paths.size(); ++i) {
        memcpy(&table[i * MAX_PATH_LEN], paths[i].c_str(), paths[i].size());
        channels.push_back(int(i));
        windows.push_back(std::make_unique<CBenchWindow>(kWindowWidth, kWindowHeight, copy));
        handles.push_back(windows.back()->Handle());
    }
    presented = 0;
    {
        std::lock_guard<std::mutex> guard(endLock);
        ended = false;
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
    AVPLAY_SetPlayRate(handle, rate);
    bool endReported;
    {
        // Waits without waking: the measure is the engine's work alone.
        std::unique_lock<std::mutex> guard(endLock);
        endReported = endSignal.wait_for(guard, std::chrono::seconds(guardSeconds), [] { return ended; });
    }
    m.cpu = CpuSeconds() - cpu;
    m.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.pictures = presented;
    AVPLAY_CloseFile(handle);
    if (!endReported)
        fprintf(stderr, "engine_bench: no end of play within %d s\n", guardSeconds);
    return endReported;
}

// One stream's first `frames` frames with nothing but decoding (the engine's
// decoder settings: one thread, low delay) and the scaling to the window.
void DecodeStream(const FixtureClip& clip, size_t frames, int64_t intervalUs, std::atomic<long>& pictures)
{
    const auto start = std::chrono::steady_clock::now();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    ctx->thread_count = 1;
    avcodec_open2(ctx, codec, nullptr);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    SwsContext* sws = nullptr;
    std::vector<uint8_t> out(size_t(kWindowWidth) * kWindowHeight * 4);
    for (size_t i = 0; i < frames && i < clip.Frames().size(); ++i) {
        if (intervalUs > 0)
            std::this_thread::sleep_until(start + std::chrono::microseconds(intervalUs * int64_t(i)));
        const ClipFrame& f = clip.Frames()[i];
        packet->data = const_cast<uint8_t*>(f.bytes.data());
        packet->size = int(f.bytes.size());
        avcodec_send_packet(ctx, packet);
        while (avcodec_receive_frame(ctx, frame) == 0) {
            sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format), kWindowWidth,
                                       kWindowHeight, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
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
}

// Decodes and scales the start of the clip once, unmeasured, so that neither
// side pays alone for the first use of libavcodec and libswscale (their code
// and tables paged in, the heap grown).
void WarmUp(const FixtureClip& clip)
{
    std::atomic<long> pictures{0};
    DecodeStream(clip, 50, 0, pictures);
}

// The same streams, each on its own thread like the engine's channels, a
// picture every intervalUs (0: flat out).
bool DecodeAndScale(const FixtureClip& clip, int streams, int64_t intervalUs, Measure& m)
{
    const auto start = std::chrono::steady_clock::now();
    const double cpu = CpuSeconds();
    std::vector<std::thread> workers;
    std::atomic<long> pictures{0};
    for (int s = 0; s < streams; ++s)
        workers.emplace_back([&] { DecodeStream(clip, clip.Frames().size(), intervalUs, pictures); });
    for (std::thread& t : workers)
        t.join();
    m.cpu = CpuSeconds() - cpu;
    m.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.pictures = pictures;
    return true;
}

double Cost(const Measure& m)
{
    return m.pictures ? m.cpu / double(m.pictures) : 0.0;
}

void Print(const char* what, const Measure& m)
{
    printf("%-30s pictures %6ld  wall %7.2f s  pictures/s %8.1f  cpu_s/picture %.5f\n", what, m.pictures, m.wall,
           m.wall > 0 ? double(m.pictures) / m.wall : 0.0, Cost(m));
}

// The run of median cost per picture.
Measure Median(std::vector<Measure> runs)
{
    if (runs.empty())
        return Measure{};
    std::sort(runs.begin(), runs.end(), [](const Measure& a, const Measure& b) { return Cost(a) < Cost(b); });
    return runs[runs.size() / 2];
}

double MedianRatio(const std::vector<Measure>& over, const std::vector<Measure>& under)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < over.size() && i < under.size(); ++i) {
        if (Cost(under[i]) > 0)
            ratios.push_back(Cost(over[i]) / Cost(under[i]));
    }
    if (ratios.empty())
        return 0.0;
    std::sort(ratios.begin(), ratios.end());
    return ratios[ratios.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    int channels = 4;
    int seconds = 10;
    int rate = 3;
    BenchSize size{"d1", 704, 576};
    std::string side = "both";
    std::string present = "none";
    int repeat = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--channels")
            channels = atoi(argv[i + 1]);
        else if (arg == "--seconds")
            seconds = atoi(argv[i + 1]);
        else if (arg == "--size" && strcmp(argv[i + 1], "720p") == 0)
            size = BenchSize{"720p", 1280, 720};
        else if (arg == "--side")
            side = argv[i + 1];
        else if (arg == "--rate")
            rate = atoi(argv[i + 1]);
        else if (arg == "--present")
            present = argv[i + 1];
        else if (arg == "--repeat")
            repeat = atoi(argv[i + 1]);
        else if (arg != "--size")
            return fprintf(stderr, "usage: engine_bench [--channels 1..9] [--size d1|720p] [--seconds S] "
                                   "[--rate 0..3] [--present none|copy] [--side both|engine|plain] "
                                   "[--repeat N]\n"), 2;
    }
    if (channels < 1 || channels > 9 || seconds < 1 || seconds > 600 || rate < 0 || rate > 3 || repeat < 1 ||
        repeat > 50)
        return fprintf(stderr, "engine_bench: channels 1..9, seconds 1..600, rate 0..3, repeat 1..50\n"), 2;
    if (side != "both" && side != "engine" && side != "plain")
        return fprintf(stderr, "engine_bench: --side both, engine or plain\n"), 2;
    if (present != "none" && present != "copy")
        return fprintf(stderr, "engine_bench: --present none or copy\n"), 2;
    const int speed = rate == 0 ? 1 : rate * 2;
    const bool runEngine = side != "plain";
    const bool runPlain = side != "engine";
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
    printf("engine_bench: %d channel(s) of %s (%dx%d), %zu pictures each, window %dx%d, present %s\n", channels,
           size.name, size.width, size.height, clip.Frames().size(), kWindowWidth, kWindowHeight, present.c_str());

    WarmUp(clip);
    std::vector<Measure> engineRuns, pacedRuns, flatRuns;
    bool played = true;
    if (runEngine)
        AVPLAY_Initialize();
    for (int r = 0; r < repeat && played; ++r) {
        if (runEngine) {
            Measure m;
            played = PlayThroughEngine(paths, rate, present == "copy", seconds * 4 + 60, m);
            engineRuns.push_back(m);
        }
        if (runPlain) {
            Measure m;
            DecodeAndScale(clip, channels, 40000 / speed, m);
            pacedRuns.push_back(m);
            DecodeAndScale(clip, channels, 0, m);
            flatRuns.push_back(m);
        }
        if (repeat > 1 && runEngine && runPlain)
            printf("run %d: cpu per picture engine %.5f, plain at the same pace %.5f, plain flat out %.5f "
                   "(ratios %.2f, %.2f)\n",
                   r + 1, Cost(engineRuns.back()), Cost(pacedRuns.back()), Cost(flatRuns.back()),
                   Cost(engineRuns.back()) / std::max(Cost(pacedRuns.back()), 1e-9),
                   Cost(engineRuns.back()) / std::max(Cost(flatRuns.back()), 1e-9));
    }
    if (runEngine)
        AVPLAY_UnInitialize();
    const Measure engine = Median(engineRuns);
    const Measure paced = Median(pacedRuns);
    const Measure flat = Median(flatRuns);
    if (repeat > 1)
        printf("medians of %d runs (ratios: the median of each run's ratio):\n", repeat);
    for (const std::string& p : paths)
        remove(p.c_str());
    remove((folder + size.name + ".h264").c_str());
    rmdir(pattern);
    if (!played)
        return fprintf(stderr, "engine_bench: the engine did not play the recordings to their end\n"), 1;
    const std::string engineLabel = "engine (rate " + std::to_string(rate) + ", " + std::to_string(speed) + "x)";
    const std::string pacedLabel = "libavcodec + swscale, " + std::to_string(speed) + "x";
    if (runEngine)
        Print(engineLabel.c_str(), engine);
    if (runPlain) {
        Print(pacedLabel.c_str(), paced);
        Print("libavcodec + swscale, flat out", flat);
    }
    if (runEngine && runPlain) {
        // Each run's ratio compares measures taken moments apart, under the
        // same load: their median is steadier than the ratio of medians.
        printf("cpu per picture, engine / plain at the same pace: %.2f\n", MedianRatio(engineRuns, pacedRuns));
        printf("cpu per picture, engine / plain flat out: %.2f\n", MedianRatio(engineRuns, flatRuns));
    }
    if (runEngine)
        printf("engine cores busy (cpu s / wall s): %.2f\n", engine.wall > 0 ? engine.cpu / engine.wall : 0.0);
    return 0;
}
