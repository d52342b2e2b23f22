// zentrik-probe: drives the playback engine libzentrik.so the way the program
// will, and prints what it returned and showed.
//   check FOLDER          the chosen plug-in, terminal texts, input names
//   search FOLDER         days, file groups and events, in fendra-probe's line forms
//   play [--rate R] [--seconds S] [--seek MS] [--pause MS] [--sound N] [--shots DIR] FILE...
//                         plays one group into in-memory windows (with --shots,
//                         keeping pictures as BMP files) and reports
//                         per channel the pictures, their order and lateness,
//                         every side-data frame, the end of play and what kept
//                         a channel's pictures from being shown
//   capture FILE OUT.bmp  shows the first picture and captures it
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "AVPlay.h"
#include "MemoryWindow.h"
#include "PictureFile.h"
#include "PlayReport.h"

namespace {

using Clock = std::chrono::steady_clock;

int Usage()
{
    fprintf(stderr,
            "usage: zentrik-probe check|search FOLDER\n"
            "       zentrik-probe play [--rate R] [--seconds S] [--seek MS] [--pause MS] [--sound N] [--shots DIR] FILE...\n"
            "       zentrik-probe capture FILE OUT.bmp\n");
    // Sets a wrong command line apart from the 1 of a command that failed.
    return 2;
}

std::string Folder(const char* path)
{
    // File names are appended straight to the result, so "card" becomes "card/" while "card/"
    // stays as it is.
    std::string s = path;
    if (s.empty() || s.back() != '/')
        s += '/';
    return s;
}

void PrintTime(const SYSTEMTIME& t)
{
    printf("%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

int Check(const char* folder)
{
    PluginName name{};
    TerminalInfo terminal{};
    IoNames io{};
    const int result = AVPLAY_CheckFolder(Folder(folder).c_str(), nullptr, 0, 0, &name, &terminal, &io);
    printf("check %d\n", result);
    if (result != 0)
        return 1;
    printf("plugin %s\n", name.name);
    const char* texts[] = {terminal.text1, terminal.text2, terminal.text3, terminal.text4};
    // The precision bounds the read, so a text without a terminator is not followed past 20
    // characters.
    for (int i = 0; i < 4; ++i)
        printf("terminal%d %.*s\n", i + 1, 20, texts[i]);
    printf("terminal5 %.*s\n", 10, terminal.text5);
    printf("io count %d\n", io.count);
    // The count is printed as reported, but the loop also stops at the size of the name table.
    for (int i = 0; i < io.count && i < MAX_IO_NAMES; ++i)
        printf("io%d %.*s\n", i + 1, 20, io.names[i]);
    return 0;
}

void OnDay(const DayRecord* r, void* user)
{
    printf("day %04d-%02d-%02d %s\n", r->year, r->month, r->day, r->path);
    // Kept for Search, which asks for each day's file groups once the day search has returned.
    static_cast<std::vector<std::string>*>(user)->push_back(r->path);
}

void OnGroup(const FileGroupRecord* r, void*)
{
    printf("group ");
    PrintTime(r->start);
    printf(" duration %d special %d count %d", r->durationMs, r->special, r->count);
    for (int i = 0; i < r->count && i < MAX_GROUP_CHANNELS; ++i)
        printf(" %d:%s", r->channels[i], r->paths[i]);
    printf("\n");
}

void OnEvent(const EventRecord* r, void*)
{
    printf("event ");
    PrintTime(r->time);
    printf(" category %d code %d\n", r->category, r->code);
}

// Asks which plug-in recognises the folder and uses that one for all three searches. The callbacks
// do the printing, so the output follows the order of the calls: all days, then the groups day by
// day, then the events.
int Search(const char* folderText)
{
    const std::string folder = Folder(folderText);
    PluginName name{};
    if (AVPLAY_CheckFolder(folder.c_str(), nullptr, 0, 0, &name, nullptr, nullptr) != 0) {
        fprintf(stderr, "zentrik-probe: no plug-in recognises %s\n", folder.c_str());
        return 1;
    }
    printf("plugin %s\n", name.name);
    std::vector<std::string> days;
    AVPLAY_SearchDay(folder.c_str(), name.name, &days, &OnDay);
    for (const std::string& day : days)
        AVPLAY_SearchFile(day.c_str(), name.name, nullptr, &OnGroup);
    AVPLAY_SearchEvent(folder.c_str(), name.name, nullptr, &OnEvent);
    return 0;
}

// The defaults stand for options not given. Seek and sound use -1 for "none" because 0 is a valid
// position and a valid channel; a pause of 0 and an empty shots folder mean "none". The seconds
// limit real time, not time in the recording.
struct PlayOptions {
    int rate = 0;
    double seconds = 60;
    int seekMs = -1;
    int pauseMs = 0;
    int sound = -1;
    std::string shots;
    std::vector<std::string> files;
};

// Opens the files as one group into fresh in-memory windows.
AVPLAY_HANDLE OpenGroup(const std::vector<std::string>& files, std::vector<std::unique_ptr<CMemoryWindow>>& windows)
{
    // The first file alone decides the plug-in for the whole group.
    PluginName name{};
    if (files.empty() || AVPLAY_CheckFileName(files[0].c_str(), &name) != 0) {
        fprintf(stderr, "zentrik-probe: no plug-in reads %s\n", files.empty() ? "" : files[0].c_str());
        return nullptr;
    }
    // One slot of MAX_PATH_LEN characters per file, laid end to end as AVPLAY_OpenFile takes them.
    // The zero fill provides each path's terminator, so a path must be shorter than its slot and a
    // longer one is refused below.
    std::vector<char> paths(files.size() * MAX_PATH_LEN, 0);
    std::vector<int> channels;
    std::vector<WindowHandle*> handles;
    for (size_t i = 0; i < files.size(); ++i) {
        if (files[i].size() >= MAX_PATH_LEN)
            return nullptr;
        memcpy(&paths[i * MAX_PATH_LEN], files[i].data(), files[i].size());
        // A file's place in the list is its channel number, and so also its index in the windows
        // and in the report.
        channels.push_back(int(i));
        // The caller's vector owns the windows and must outlive the returned handle. Each window
        // is allocated on its own, so it keeps its address when the vector grows.
        windows.push_back(std::make_unique<CMemoryWindow>(352, 288));
        handles.push_back(windows.back()->Handle());
    }
    AVPLAY_HANDLE handle = nullptr;
    const int result = AVPLAY_OpenFile(name.name, reinterpret_cast<const char(*)[MAX_PATH_LEN]>(paths.data()),
                                       channels.data(), handles.data(), int(files.size()), nullptr, 0, 0, &handle);
    if (result != 0) {
        fprintf(stderr, "zentrik-probe: open failed with %d\n", result);
        return nullptr;
    }
    printf("plugin %s\n", name.name);
    return handle;
}

// A shot that cannot be written is only reported as failed; the play goes on and its exit status
// does not change.
void SaveShot(const std::string& folder, const std::string& name, const CMemoryWindow& window)
{
    const std::string path = Folder(folder.c_str()) + name + ".bmp";
    const bool ok = WritePictureBmp(path, window.GetLastPicture());
    printf("shot %s %s\n", path.c_str(), ok ? "ok" : "failed");
}

// Plays one group and prints what was seen. The windows and the report are locals that the engine
// refers to while it plays, so the handle is closed before they go out of scope. Returns 1 only
// when the group cannot be opened; the rest is left to whoever reads the printed lines.
int Play(const PlayOptions& options)
{
    std::vector<std::unique_ptr<CMemoryWindow>> windows;
    AVPLAY_HANDLE handle = OpenGroup(options.files, windows);
    if (!handle)
        return 1;
    FileInfo info{};
    AVPLAY_GetFileInfo(handle, &info);
    printf("length_ms %d\n", info.durationMs);
    // Attached before AVPLAY_Play so that the first picture is counted too. The file's first frame
    // time is the zero point for the lateness, so the file info has to be read beforehand.
    CPlayReport report(int(options.files.size()));
    report.Attach(handle, info.firstFrameTime);
    TerminalInfo terminal{};
    AVPLAY_GetTerminalInfo(handle, &terminal);
    for (size_t i = 0; i < options.files.size(); ++i) {
        const std::string label = "CH" + std::to_string(i + 1);
        AVPLAY_ShowOSDText(handle, int(i), 0, label.c_str(), 10, 10, 0, 0x00FFFF);
    }
    // strnlen stops at the end of the field, so a text that fills it completely needs no
    // terminator.
    const std::string plate(terminal.text2, strnlen(terminal.text2, sizeof(terminal.text2)));
    AVPLAY_ShowOSDText(handle, -1, 3, plate.c_str(), 10, 30, 1, 0xFFFFFF);

    const auto started = Clock::now();
    // Real time since the start, from a steady clock that changes to the system time cannot move.
    auto wallMs = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - started).count(); };
    AVPLAY_Play(handle);
    AVPLAY_SetPlayRate(handle, options.rate);
    if (options.sound >= 0)
        printf("sound %d\n", AVPLAY_PlaySound(handle, options.sound));
    if (options.seekMs >= 0) {
        // Let some pictures show, then jump: the seek draws at once.
        while (report.PictureCount(0) < 3 && wallMs() < options.seconds * 1000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Seek while paused, so no picture of the old position can come
        // between the mark and the seek's own pictures.
        AVPLAY_Pause(handle, 1);
        // Gives pictures already under way time to arrive; one that came after the mark would be
        // taken for the seek's own.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        report.Mark();
        AVPLAY_SetPlayTime(handle, options.seekMs);
        // Read without waiting, because the seek has drawn its picture by the time the call
        // returns. 0 means none came.
        const int64_t landed = report.FirstTimeSinceMark(0);
        // The picture the seek drew, still shown while paused.
        if (!options.shots.empty())
            SaveShot(options.shots, "seek-ch0", *windows[0]);
        AVPLAY_Pause(handle, 0);
        // The landing is given from the file's first frame: a picture 2800000 us after it prints
        // 2800, and no picture prints -1.
        printf("seek %d landed_ms %lld\n", options.seekMs,
               landed ? static_cast<long long>((landed - info.firstFrameTime) / 1000) : -1LL);
    }
    if (options.pauseMs > 0) {
        // Lets the clock run for a while before it is held.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        AVPLAY_Pause(handle, 1);
        // Both readings are taken during the pause, pauseMs apart, so equal numbers show that the
        // clock stood still.
        int before = 0, after = 0;
        AVPLAY_GetPlayTime(handle, &before);
        std::this_thread::sleep_for(std::chrono::milliseconds(options.pauseMs));
        AVPLAY_GetPlayTime(handle, &after);
        AVPLAY_Pause(handle, 0);
        printf("pause %d held_from_ms %d held_to_ms %d\n", options.pauseMs, before, after);
    }
    // A shot of each channel when it has shown a quarter and then half of
    // its pictures: different pictures even in a recording made of a looped
    // two-second clip, however fast the machine is.
    const double pictures = info.durationMs / 1000.0 * (info.frameRate > 0 ? info.frameRate : 25);
    // For 10 seconds at 25 pictures a second these are 62.5 and 125 of 250, so the shots are due
    // at the 63rd and the 125th picture. The loop polls, so a shot may show a slightly later one.
    const double shotAt[] = {0.25, 0.5};
    // Shots taken so far for each window, which is also the index of the next entry in shotAt.
    std::vector<int> shotRound(windows.size(), 0);
    while (report.EndCount() == 0 && wallMs() < options.seconds * 1000) {
        for (size_t i = 0; i < windows.size() && !options.shots.empty(); ++i) {
            // The test against 2 must come first, as it keeps the index inside shotAt. The
            // increment in the file name moves the window on to its next round, whether or not the
            // shot could be written.
            if (shotRound[i] < 2 && report.PictureCount(int(i)) >= pictures * shotAt[shotRound[i]])
                SaveShot(options.shots, "ch" + std::to_string(i) + "-" + std::to_string(shotRound[i]++), *windows[i]);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Both times are taken before the extra wait below, which would otherwise be counted as
    // playing time.
    const double endedAt = wallMs();
    int playMs = 0;
    AVPLAY_GetPlayTime(handle, &playMs);
    // Stay a little longer, so a second end report would be seen.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    AVPLAY_Stop(handle);
    for (size_t i = 0; i < windows.size(); ++i) {
        int problem = -1;
        // Needs the handle still open, so it comes after the stop but before the close.
        AVPLAY_GetVideoProblem(handle, int(i), &problem);
        printf("window %zu presented %d problem %d\n", i, windows[i]->GetPresentCount(), problem);
    }
    report.Print(stdout);
    printf("wall_ms %.0f\n", endedAt);
    printf("playtime_ms %d\n", playMs);
    AVPLAY_CloseFile(handle);
    return 0;
}

// Shows the first picture without starting play and has the engine write the BMP, whereas the
// shots of a play are written by the probe from the window's pixels. The engine's result decides
// the exit status.
int Capture(const char* file, const char* out)
{
    std::vector<std::unique_ptr<CMemoryWindow>> windows;
    AVPLAY_HANDLE handle = OpenGroup({file}, windows);
    if (!handle)
        return 1;
    AVPLAY_PlayFirstFrame(handle);
    int width = 0, height = 0;
    AVPLAY_GetVideoSize(handle, 0, &width, &height);
    const int result = AVPLAY_CaptureBMP(handle, 0, out);
    printf("capture %d size %dx%d\n", result, width, height);
    AVPLAY_CloseFile(handle);
    return result == 0 ? 0 : 1;
}

// Reads the arguments after the command word. False for an unknown option, an option without its
// value, no files at all, or a rate outside -4 to 4. Numbers go through atoi and atof, so text
// that is not a number counts as 0.
bool ParsePlay(int argc, char** argv, PlayOptions& options)
{
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option standing last has no value, so it matches none of the named branches and is
        // refused by the test for a leading "--".
        const bool hasValue = i + 1 < argc;
        if (arg == "--rate" && hasValue)
            options.rate = atoi(argv[++i]);
        else if (arg == "--seconds" && hasValue)
            options.seconds = atof(argv[++i]);
        else if (arg == "--seek" && hasValue)
            options.seekMs = atoi(argv[++i]);
        else if (arg == "--pause" && hasValue)
            options.pauseMs = atoi(argv[++i]);
        else if (arg == "--sound" && hasValue)
            options.sound = atoi(argv[++i]);
        else if (arg == "--shots" && hasValue)
            options.shots = argv[++i];
        else if (arg.rfind("--", 0) == 0)
            return false;
        else
            options.files.push_back(arg);
    }
    return !options.files.empty() && options.rate >= -4 && options.rate <= 4;
}

}  // namespace

int RunConvertCommand(int argc, char** argv);

// Checks the number of arguments for each known command before the engine is initialized, so those
// usage errors need no clean-up. From AVPLAY_Initialize on, every command runs through to the
// shared end, which shuts the engine down; an unknown command gets there too, with the usage text
// as its result.
int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    const std::string command = argv[1];
    // Leaves before ParsePlay and AVPLAY_Initialize, with the arguments as they came.
    if (command == "convert")
        return RunConvertCommand(argc, argv);   // ConvertCommand.cpp
    PlayOptions options;
    if (command == "play" && !ParsePlay(argc, argv, options))
        return Usage();
    if ((command == "check" || command == "search") && argc != 3)
        return Usage();
    if (command == "capture" && argc != 4)
        return Usage();
    AVPLAY_Initialize();
    int result;
    if (command == "check")
        result = Check(argv[2]);
    else if (command == "search")
        result = Search(argv[2]);
    else if (command == "play")
        result = Play(options);
    else if (command == "capture")
        result = Capture(argv[2], argv[3]);
    else
        result = Usage();
    // Hands the report over before the engine shuts down, so the printed lines are not lost if the
    // process ends there.
    fflush(stdout);
    AVPLAY_UnInitialize();
    return result;
}
