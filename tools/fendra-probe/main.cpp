// fendra-probe PLUGIN COMMAND ARGS: loads one recording-format plug-in the way
// the engine does (dlopen of its absolute path, RTLD_NOW | RTLD_LOCAL) and
// drives its exported functions, printing what they return.
//   check FOLDER         the folder check: result, terminal texts, input names
//   days FOLDER          one line per day folder
//   files DAYFOLDER      one line per file group with its channel files
//   events FOLDER        one line per event
//   info FILE [--channel N]  file, terminal, input and sound information
//   frames FILE [--channel N] [--password P]...
//                        every record read from start to end, one per line:
//                        <time_us> <type> <length> <crc32 as 8 hex digits>
#include <dlfcn.h>
#include <zlib.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "PluginExports.h"

namespace {

// Runs one command per process against a plug-in reached solely through the function pointers held
// here. Load fills the table, and main brackets the command between initialize and uninitialize
// before the library is unloaded. Folder commands hand over a path and print from the callbacks or
// from the filled structures; file commands get a handle from Open, pass it to each further call
// and give it back through close. Results go to stdout and complaints to stderr, so that the
// printed lines can be compared as they are.
struct Plugin {
    void* library = nullptr;
    PFN_AVFILE_Initialize initialize = nullptr;
    PFN_AVFILE_UnInitialize uninitialize = nullptr;
    PFN_AVFILE_SearchDay searchDay = nullptr;
    PFN_AVFILE_SearchFile searchFile = nullptr;
    PFN_AVFILE_SearchEvent searchEvent = nullptr;
    PFN_AVFILE_CheckFolder checkFolder = nullptr;
    PFN_AVFILE_FEOpenFile open = nullptr;
    PFN_AVFILE_FECloseFile close = nullptr;
    PFN_AVFILE_FEGetWaveFormat waveFormat = nullptr;
    PFN_AVFILE_FEGetFileInfo fileInfo = nullptr;
    PFN_AVFILE_FEGetIOName ioNames = nullptr;
    PFN_AVFILE_FEGetTerminalInfo terminalInfo = nullptr;
    PFN_AVFILE_FESeekBegin seekBegin = nullptr;
    PFN_AVFILE_FEReadFrame readFrame = nullptr;
};

// T is deduced from the field that receives the pointer, so the field's declared type decides the
// cast. dlsym knows names alone: a signature that differs from the plug-in's is not noticed here.
template <typename T>
bool Bind(void* library, const char* name, T& out)
{
    out = reinterpret_cast<T>(dlsym(library, name));
    if (!out)
        std::fprintf(stderr, "fendra-probe: the plug-in does not export %s\n", name);
    return out != nullptr;
}

bool Load(const char* file, Plugin& p)
{
    // dlopen searches the library path for a name without a slash; the resolved path has one, so
    // exactly the given file is loaded.
    char absolute[PATH_MAX];
    if (!realpath(file, absolute)) {
        std::fprintf(stderr, "fendra-probe: no plug-in at %s\n", file);
        return false;
    }
    // RTLD_NOW resolves undefined functions at once, so a missing dependency fails here with a
    // message and not in the middle of a command.
    p.library = dlopen(absolute, RTLD_NOW | RTLD_LOCAL);
    if (!p.library) {
        std::fprintf(stderr, "fendra-probe: cannot load %s: %s\n", absolute, dlerror());
        return false;
    }
    // The chain stops at the first missing export, so one name is reported, and a plug-in lacking
    // a function fails to load even when the command would not call it.
    return Bind(p.library, "AVFILE_Initialize", p.initialize) &&
           Bind(p.library, "AVFILE_UnInitialize", p.uninitialize) &&
           Bind(p.library, "AVFILE_SearchDay", p.searchDay) &&
           Bind(p.library, "AVFILE_SearchFile", p.searchFile) &&
           Bind(p.library, "AVFILE_SearchEvent", p.searchEvent) &&
           Bind(p.library, "AVFILE_CheckFolder", p.checkFolder) &&
           Bind(p.library, "AVFILE_FEOpenFile", p.open) && Bind(p.library, "AVFILE_FECloseFile", p.close) &&
           Bind(p.library, "AVFILE_FEGetWaveFormat", p.waveFormat) &&
           Bind(p.library, "AVFILE_FEGetFileInfo", p.fileInfo) &&
           Bind(p.library, "AVFILE_FEGetIOName", p.ioNames) &&
           Bind(p.library, "AVFILE_FEGetTerminalInfo", p.terminalInfo) &&
           Bind(p.library, "AVFILE_FESeekBegin", p.seekBegin) &&
           Bind(p.library, "AVFILE_FEReadFrame", p.readFrame);
}

// Gives the path one closing slash: "day" becomes "day/", while "day/" stays. The result is a
// temporary that lives until the end of the calling statement, long enough for a c_str() passed
// straight to a plug-in call.
std::string Folder(const char* path)
{
    std::string s = path;
    if (s.empty() || s.back() != '/')
        s += '/';
    return s;
}

// The fixture generator's EventLine writes the same date and time layout for its expected events,
// so the two have to change together.
void PrintTime(const SYSTEMTIME& t)
{
    std::printf("%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

// result: what the getter returned, or -1 where the call gives no such answer.
void PrintTerminal(const TerminalInfo& t, int result)
{
    if (result >= 0)
        std::printf("terminal %s\n", result == RESULT_OK ? "given" : "not given");
    const char* texts[] = {t.text1, t.text2, t.text3, t.text4};
    // The precision caps each text at 20 bytes, so a field filled to its end without a closing
    // zero is not read past.
    for (int i = 0; i < 4; ++i)
        std::printf("terminal%d %.*s\n", i + 1, 20, texts[i]);
    std::printf("terminal5 %.*s\n", 10, t.text5);
    std::printf("watermark %u\n", t.flags);
}

void PrintIoNames(const IoNames& io, int result)
{
    if (result >= 0)
        std::printf("io %s\n", result == RESULT_OK ? "given" : "not given");
    std::printf("io count %d\n", io.count);
    // The count above is printed as reported, but the loop also stops at MAX_IO_NAMES, so a larger
    // count cannot lead past the array.
    for (int i = 0; i < io.count && i < MAX_IO_NAMES; ++i)
        std::printf("io%d %.*s\n", i + 1, 20, io.names[i]);
}

int Check(const Plugin& p, const char* folder)
{
    TerminalInfo terminal{};
    IoNames io{};
    int result = p.checkFolder(Folder(folder).c_str(), nullptr, 0, 0, &terminal, &io);
    // Printed before the result is judged, so stdout carries the number for a refused folder too.
    std::printf("check %d\n", result);
    if (result != RESULT_OK) {
        std::fprintf(stderr, "fendra-probe: the plug-in does not recognise %s (result %d)\n", folder, result);
        return 1;
    }
    // One call filled both structures, so there is no separate answer for either and -1 leaves out
    // the "given" lines.
    PrintTerminal(terminal, -1);
    PrintIoNames(io, -1);
    return 0;
}

void OnDay(const DayRecord* r, void*)
{
    std::printf("%04d-%02d-%02d %s\n", r->year, r->month, r->day, r->path);
}

// A group of two channels ends in "count 2 0:PATH 1:PATH", the number before each colon being the
// channel as the plug-in reports it.
void OnGroup(const FileGroupRecord* r, void*)
{
    PrintTime(r->start);
    std::printf(" duration %d special %d count %d", r->durationMs, r->special, r->count);
    for (int i = 0; i < r->count && i < MAX_GROUP_CHANNELS; ++i)
        std::printf(" %d:%s", r->channels[i], r->paths[i]);
    std::printf("\n");
}

// With category and code this forms the line that EventLine in the fixture generator writes into
// events.txt; a change of wording here breaks that match.
void OnEvent(const EventRecord* r, void*)
{
    PrintTime(r->time);
    std::printf(" category %d code %d\n", r->category, r->code);
}

// On true the caller owns the handle and has to close it; on false the reason has already been
// printed.
bool Open(const Plugin& p, const char* file, int channel, const std::vector<std::string>& passwords, void** handle)
{
    // Every --password given, in order: the plug-in takes the first that matches.
    std::vector<PasswordEntry> entries(passwords.size());
    // snprintf cuts a password that is too long for the entry and still ends it with a zero.
    for (size_t i = 0; i < passwords.size(); ++i)
        std::snprintf(entries[i].text, sizeof(entries[i].text), "%s", passwords[i].c_str());
    const int count = int(entries.size());
    // Without passwords the plug-in gets null, 0 and 0; with two it gets the array, 2 and 1.
    int result = p.open(file, channel, count ? entries.data() : nullptr, count, count ? 1 : 0, handle);
    if (result == RESULT_OK)
        return true;
    if (result == RESULT_NEED_PASSWORD)
        std::fprintf(stderr, "fendra-probe: %s is protected and the password does not match\n", file);
    else
        std::fprintf(stderr, "fendra-probe: the plug-in cannot open %s (result %d)\n", file, result);
    return false;
}

int Info(const Plugin& p, const char* file, int channel)
{
    void* handle = nullptr;
    // No passwords are passed, so a file that needs one ends here with status 1.
    if (!Open(p, file, channel, {}, &handle))
        return 1;
    FileInfo info{};
    p.fileInfo(handle, &info);
    std::printf("start ");
    PrintTime(info.start);
    std::printf("\nduration %d\nfirst %lld\nlast %lld\nframerate %d\n", info.durationMs,
                static_cast<long long>(info.firstFrameTime), static_cast<long long>(info.lastFrameTime),
                info.frameRate);
    TerminalInfo terminal{};
    // The getter runs while the arguments are evaluated, and the printer holds a reference, so it
    // sees the filled structure. Taking the parameter by value could copy it before it is filled.
    PrintTerminal(terminal, p.terminalInfo(handle, &terminal));
    IoNames io{};
    PrintIoNames(io, p.ioNames(handle, &io));
    AudioFormat format{};
    int frameBytes = 0, codec = 0, parameter = 0;
    p.waveFormat(handle, &format, &frameBytes, &codec, &parameter);
    std::printf("wave tag %u channels %u rate %u bits %u framebytes %d codec %d parameter %d\n", format.formatTag,
                format.channels, format.samplesPerSec, format.bitsPerSample, frameBytes, codec, parameter);
    p.close(handle);
    return 0;
}

void PrintRecord(const FrameRecord& r)
{
    // The inner call yields zlib's starting value. The cast is needed because zlib's result type
    // can be wider than the 32 bits that %08x expects.
    uint32_t crc = static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), r.data, r.length));
    std::printf("%lld %u %u %08x\n", static_cast<long long>(r.time), r.type, r.length, crc);
}

int Frames(const Plugin& p, const char* file, int channel, const std::vector<std::string>& passwords)
{
    void* handle = nullptr;
    if (!Open(p, file, channel, passwords, &handle))
        return 1;
    if (p.seekBegin(handle) != RESULT_OK) {
        std::fprintf(stderr, "fendra-probe: cannot seek to the start of %s\n", file);
        p.close(handle);
        return 1;
    }
    for (;;) {
        FrameRecord main{}, aux{};
        // Any result other than RESULT_OK ends the listing, and the command still returns 0.
        if (p.readFrame(handle, &main, &aux) != RESULT_OK)
            break;
        // One read may fill either record, both or none. Both start zeroed, so an unfilled one has
        // length 0 and prints nothing; the main record goes first.
        if (main.length > 0 && main.data)
            PrintRecord(main);
        if (aux.length > 0 && aux.data)
            PrintRecord(aux);
    }
    p.close(handle);
    return 0;
}

// Status 2 stands for wrong arguments, beside 1 for a folder or file the plug-in refused and 3 for
// a plug-in that could not be loaded.
int Usage()
{
    std::fprintf(stderr,
                 "usage: fendra-probe PLUGIN check|days|events FOLDER\n"
                 "       fendra-probe PLUGIN files DAYFOLDER\n"
                 "       fendra-probe PLUGIN info FILE [--channel N]\n"
                 "       fendra-probe PLUGIN frames FILE [--channel N] [--password P]...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return Usage();
    const std::string command = argv[2];
    const char* target = argv[3];
    int channel = 0;
    std::vector<std::string> passwords;
    for (int i = 4; i < argc; ++i) {
        // An option takes the next argument through ++i: in "frames F --channel 2" index 4
        // matches, index 5 is read, and the loop ends. An option without its value, or one the
        // command does not take, falls through to the usage text.
        if ((command == "frames" || command == "info") && i + 1 < argc && std::strcmp(argv[i], "--channel") == 0)
            channel = std::atoi(argv[++i]);
        else if (command == "frames" && i + 1 < argc && std::strcmp(argv[i], "--password") == 0)
            passwords.push_back(argv[++i]);
        else
            return Usage();
    }
    Plugin p;
    if (!Load(argv[1], p))
        return 3;
    p.initialize();
    int status = 0;
    // The three searches leave status at 0 whatever they report. An unknown command is noticed at
    // the end of this chain, after loading, so a bad plug-in path gives 3 first.
    if (command == "check")
        status = Check(p, target);
    else if (command == "days")
        p.searchDay(Folder(target).c_str(), nullptr, OnDay);
    else if (command == "files")
        p.searchFile(Folder(target).c_str(), nullptr, OnGroup);
    else if (command == "events")
        p.searchEvent(Folder(target).c_str(), nullptr, OnEvent);
    else if (command == "info")
        status = Info(p, target, channel);
    else if (command == "frames")
        status = Frames(p, target, channel, passwords);
    else
        status = Usage();
    p.uninitialize();
    // Puts the buffered lines out before the library's own unloading code runs. uninitialize has
    // to come before dlclose, since afterwards the pointers in p lead nowhere.
    std::fflush(stdout);
    dlclose(p.library);
    return status;
}
