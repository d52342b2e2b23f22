// zentrik-probe convert --out X.avi [--reencode] [--from MS --to MS] [--audio N] FILE...
// Converts the channels (one file each, in order) into one AVI file through
// the engine's conversion exports, and prints the end state and position.
#include <array>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>
#include "AVPlay.h"

namespace {

struct ConvertOptions {
    std::string out;
    int reencode = 0;
    int fromMs = 0;
    int toMs = INT_MAX / 2;     // past any recording: to its end
    int audio = 0;
    std::vector<std::string> files;
};

// Carries the outcome from the engine's callback to the waiting Convert(); the lock guards the
// fields while the job runs.
struct JobEnd {
    std::mutex lock;
    std::condition_variable ended;
    // -1 means not ended yet. The callback stores just nonzero states here, and Convert() takes 1
    // as success.
    int state = -1;
    int position = 0;
    int progressCalls = 0;

    // Static, so it fits a plain function pointer; user brings the JobEnd back. State 0 is a
    // progress report that updates the position without waking the waiter.
    static void CallBack(int state, int position, void* user)
    {
        JobEnd* job = static_cast<JobEnd*>(user);
        std::lock_guard<std::mutex> guard(job->lock);
        job->position = position;
        if (state == 0) {
            ++job->progressCalls;
            return;
        }
        job->state = state;
        job->ended.notify_all();
    }
};

// Starts at 2, after the program and command names. An option lacking its value falls through to
// the last branch and is refused, as is any unknown one. Needs an output and 1 to 10 files.
bool ParseConvert(int argc, char** argv, ConvertOptions& options)
{
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--out" && hasValue)
            options.out = argv[++i];
        else if (arg == "--reencode")
            options.reencode = 1;
        else if (arg == "--from" && hasValue)
            options.fromMs = atoi(argv[++i]);
        else if (arg == "--to" && hasValue)
            options.toMs = atoi(argv[++i]);
        else if (arg == "--audio" && hasValue)
            options.audio = atoi(argv[++i]);
        else if (!arg.empty() && arg[0] != '-')
            options.files.push_back(arg);
        else
            return false;
    }
    return !options.out.empty() && !options.files.empty() && options.files.size() <= 10;
}

int Convert(const ConvertOptions& options)
{
    // The first file alone picks the plug-in, which is then used for every channel.
    PluginName name{};
    if (AVPLAY_CheckFileName(options.files[0].c_str(), &name) != 0) {
        fprintf(stderr, "zentrik-probe: no plug-in reads %s\n", options.files[0].c_str());
        return 1;
    }
    // Fixed-size arrays lie end to end in the vector, which gives the engine the contiguous block
    // of paths that the cast below describes.
    std::vector<std::array<char, MAX_PATH_LEN>> paths(options.files.size());
    std::vector<int> channels;
    for (size_t i = 0; i < options.files.size(); ++i) {
        // A path of exactly MAX_PATH_LEN is refused too, since its closing zero would not fit and
        // snprintf would cut it short.
        if (options.files[i].size() >= MAX_PATH_LEN)
            return 1;
        snprintf(paths[i].data(), MAX_PATH_LEN, "%s", options.files[i].c_str());
        channels.push_back(int(i));
    }
    std::vector<int> widths(paths.size()), heights(paths.size());
    AVPLAY_CONVERT_HANDLE handle = nullptr;
    const int opened = AVPLAY_OpenConvert(name.name, reinterpret_cast<const char(*)[MAX_PATH_LEN]>(paths.data()),
                                          channels.data(), int(paths.size()), options.reencode, options.audio,
                                          nullptr, 0, widths.data(), heights.data(), &handle);
    if (opened != 0) {
        printf("open %d\n", opened);
        return 1;
    }
    for (size_t i = 0; i < paths.size(); ++i)
        printf("channel %zu size %dx%d\n", i, widths[i], heights[i]);
    JobEnd job;
    // Set before the start, so that even a very short job reports its end.
    AVPLAY_SetConvertCallBack(handle, &job, &JobEnd::CallBack);
    const auto began = std::chrono::steady_clock::now();
    if (AVPLAY_StartConvert(handle, options.fromMs, options.toMs, options.out.c_str(), 0) != 0) {
        printf("start 1\n");
        AVPLAY_CloseConvert(handle);
        return 1;
    }
    {
        std::unique_lock<std::mutex> guard(job.lock);
        // The condition also covers an end that came before the wait, and wakeups without cause.
        job.ended.wait(guard, [&] { return job.state >= 0; });
    }
    // Closed while job still exists, because the engine holds a pointer to it. The time printed
    // includes this call.
    AVPLAY_CloseConvert(handle);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    printf("state %d position_ms %d progress %d seconds %.3f\n", job.state, job.position, job.progressCalls, seconds);
    return job.state == 1 ? 0 : 1;
}

}  // namespace

// Returns 2 for wrong arguments, 1 for a failed conversion and 0 for success.
int RunConvertCommand(int argc, char** argv)
{
    ConvertOptions options;
    if (!ParseConvert(argc, argv, options)) {
        fprintf(stderr, "usage: zentrik-probe convert --out X.avi [--reencode] [--from MS --to MS] [--audio N] FILE...\n");
        return 2;
    }
    AVPLAY_Initialize();
    const int result = Convert(options);
    // Pushes the results out before the engine shuts down, so they are not held in the buffer
    // meanwhile.
    fflush(stdout);
    AVPLAY_UnInitialize();
    return result;
}
