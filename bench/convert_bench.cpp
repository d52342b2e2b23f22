// convert_bench [--channels N] [--seconds S]
// Converts N channels (1..4) of a generated cobalt card through libzentrik,
// raw (the H.264 copied) and re-encoded (an Xvid mosaic), and times ffmpeg
// doing the same jobs from the same streams: raw with -c copy, the mosaic
// with an xstack filter into libxvid at the same quantiser. Prints seconds
// of both and their ratio (engine / ffmpeg).
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>
#include "AVPlay.h"
#include "PathUtil.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Runs a program quietly; its exit status, -1 when it did not run.
int Run(const std::vector<std::string>& args)
{
    // Only standard input and output go to /dev/null; standard error is inherited, so a failing
    // program's messages still show.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so args[0] must be a path to the program. It returns an
    // error number, and pid is only meaningful when that is 0.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Carries the end of a conversion from the engine's callback to the waiting EngineConvert. state
// stays -1 until the callback reports something other than 0, and lock guards it.
struct JobEnd {
    std::mutex lock;
    std::condition_variable ended;
    int state = -1;
    static void CallBack(int state, int, void* user)
    {
        JobEnd* job = static_cast<JobEnd*>(user);
        std::lock_guard<std::mutex> guard(job->lock);
        if (state != 0) {
            job->state = state;
            // Notifying under the lock keeps the waiter, whose stack holds this object, from
            // leaving while the condition variable is still in use.
            job->ended.notify_all();
        }
    }
};

// Seconds the engine takes for one whole conversion, or -1.
double EngineConvert(const std::vector<std::string>& files, int reencode, const std::string& out)
{
    // The plug-in is chosen from the first file and used for all of them, so files must not be
    // empty and must share one format.
    PluginName name{};
    if (AVPLAY_CheckFileName(files[0].c_str(), &name) != 0)
        return -1;
    // The arrays lie back to back, which gives the table of fixed-length rows that
    // AVPLAY_OpenConvert takes.
    std::vector<std::array<char, MAX_PATH_LEN>> paths(files.size());
    std::vector<int> channels;
    for (size_t i = 0; i < files.size(); ++i) {
        snprintf(paths[i].data(), MAX_PATH_LEN, "%s", files[i].c_str());
        channels.push_back(int(i));
    }
    const auto began = Clock::now();
    AVPLAY_CONVERT_HANDLE handle = nullptr;
    if (AVPLAY_OpenConvert(name.name, reinterpret_cast<const char(*)[MAX_PATH_LEN]>(paths.data()), channels.data(),
                           int(files.size()), reencode, 0, nullptr, 0, nullptr, nullptr, &handle) != 0)
        return -1;
    JobEnd job;
    // Set before the start, so that even a conversion that ends at once is noticed.
    AVPLAY_SetConvertCallBack(handle, &job, &JobEnd::CallBack);
    if (AVPLAY_StartConvert(handle, 0, INT_MAX / 2, out.c_str(), 0) != 0) {
        AVPLAY_CloseConvert(handle);
        return -1;
    }
    {
        std::unique_lock<std::mutex> guard(job.lock);
        // The condition is tested before sleeping, so an end reported earlier is not missed and a
        // spurious wake-up does no harm.
        job.ended.wait(guard, [&] { return job.state >= 0; });
    }
    AVPLAY_CloseConvert(handle);
    // Only state 1 counts as success. The clock is read after the close, so opening and closing
    // are part of the time.
    return job.state == 1 ? std::chrono::duration<double>(Clock::now() - began).count() : -1;
}

// Includes starting the program and waiting for its exit; -1 if it fails.
double Timed(const std::vector<std::string>& args)
{
    const auto began = Clock::now();
    if (Run(args) != 0)
        return -1;
    return std::chrono::duration<double>(Clock::now() - began).count();
}

void Report(const char* job, double engine, double ffmpeg)
{
    // Failures arrive as -1, and this test also keeps the division below away from zero. A ratio
    // under 1 means the engine was faster: 1.5 s against 2 s gives 0.75.
    if (engine <= 0 || ffmpeg <= 0) {
        printf("%-8s failed (engine %.3f s, ffmpeg %.3f s)\n", job, engine, ffmpeg);
        return;
    }
    printf("%-8s engine %.3f s  ffmpeg %.3f s  ratio %.2f\n", job, engine, ffmpeg, engine / ffmpeg);
}

}  // namespace

int main(int argc, char** argv)
{
    int channels = 4;
    int seconds = 30;
    // Options are read in pairs; an unknown pair is skipped, and so is a last option without a
    // value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--channels")
            channels = atoi(argv[i + 1]);
        else if (arg == "--seconds")
            seconds = atoi(argv[i + 1]);
    }
    // atoi gives 0 for text that is not a number, so that is refused here too.
    if (channels < 1 || channels > 4 || seconds < 1) {
        fprintf(stderr, "usage: convert_bench [--channels 1..4] [--seconds S]\n");
        return 2;
    }
    // mkdtemp writes the real name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/convert-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string work = std::string(pattern) + "/";
    const std::string bin = GetModuleFolder();
    if (Run({bin + "fixturegen", "cobalt", "--out", work + "card/", "--days", "1", "--channels",
             std::to_string(channels), "--seconds", std::to_string(seconds)}) != 0) {
        fprintf(stderr, "convert_bench: fixturegen failed\n");
        return 1;
    }
    std::vector<std::string> files;
    // Group 0 of the card: the channels that start together.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(work + "card/"))
        if (entry.is_regular_file() && entry.path().filename().string().find("-101500-") != std::string::npos)
            files.push_back(entry.path().string());
    // Directory order is unspecified; sorting fixes which file gets which index, and files and
    // streams must agree on it.
    std::sort(files.begin(), files.end());
    if (int(files.size()) < channels)
        return 1;
    files.resize(size_t(channels));

    AVPLAY_Initialize();
    // The same streams for ffmpeg: each channel's H.264 and the voice as WAV.
    const std::string ffmpeg = "/usr/bin/ffmpeg";
    std::vector<std::string> streams;
    // An untimed pass: the engine converts each channel raw, then ffmpeg takes the bare H.264 out
    // of that AVI. The voice is taken from the first channel only and serves both ffmpeg jobs.
    for (int i = 0; i < channels; ++i) {
        const std::string avi = work + "ch" + std::to_string(i) + ".avi";
        EngineConvert({files[size_t(i)]}, 0, avi);
        streams.push_back(work + "ch" + std::to_string(i) + ".h264");
        Run({ffmpeg, "-v", "error", "-y", "-i", avi, "-map", "0:v", "-c", "copy", "-f", "h264", streams.back()});
        if (i == 0)
            Run({ffmpeg, "-v", "error", "-y", "-i", avi, "-map", "0:a", "-c", "copy", work + "voice.wav"});
    }
    printf("%d channel(s), %d s of 352x288 at 25 fps\n", channels, seconds);

    const double engineRaw = EngineConvert({files[0]}, 0, work + "raw.avi");
    // A bare H.264 stream carries no frame times of its own, so the rate is given ahead of its
    // input.
    const double ffmpegRaw = Timed({ffmpeg, "-v", "error", "-y", "-r", "25", "-f", "h264", "-i", streams[0], "-i",
                                    work + "voice.wav", "-c", "copy", work + "raw-ffmpeg.avi"});
    Report("raw", engineRaw, ffmpegRaw);

    const double engineMosaic = EngineConvert(files, 1, work + "mosaic.avi");
    std::vector<std::string> args = {ffmpeg, "-v", "error", "-y"};
    for (const std::string& s : streams) {
        for (const char* a : {"-r", "25", "-f", "h264", "-i"})
            args.push_back(a);
        args.push_back(s);
    }
    args.push_back("-i");
    args.push_back(work + "voice.wav");
    // Indexed by channels - 1. w0 and h0 are the width and height of the first input, so four
    // channels make a two by two grid, and with three the last cell is filled black.
    static const char* const kLayouts[] = {"0_0", "0_0|w0_0", "0_0|w0_0|0_h0", "0_0|w0_0|0_h0|w0_h0"};
    std::string filter;
    for (int i = 0; i < channels; ++i)
        filter += "[" + std::to_string(i) + ":v]";
    // xstack needs at least two inputs, so a single channel passes through null instead. Two
    // channels give "[0:v][1:v]xstack=inputs=2:layout=0_0|w0_0:fill=black[v]".
    filter += channels == 1 ? "null[v]"
                            : "xstack=inputs=" + std::to_string(channels) + ":layout=" + kLayouts[channels - 1] +
                                  ":fill=black[v]";
    // The voice was added after the video inputs, which are numbered from 0, so its input number
    // equals channels.
    for (const std::string& a : {std::string("-filter_complex"), filter, std::string("-map"), std::string("[v]"),
                                 std::string("-map"), std::to_string(channels) + ":a", std::string("-c:v"),
                                 std::string("libxvid"), std::string("-qscale:v"), std::string("3"),
                                 std::string("-c:a"), std::string("pcm_s16le"), work + "mosaic-ffmpeg.avi"})
        args.push_back(a);
    Report("mosaic", engineMosaic, Timed(args));
    AVPLAY_UnInitialize();
    DeleteFolderTree(work);
    return 0;
}
