// Damaged cards: a card of every recorder family from fixturegen, its first
// recording damaged in many fixed ways (Damage.h), and every damaged copy put
// through what the program does with a recording: the plug-in's search and
// reading (through the exports as the engine binds them), and the engine's
// search, play at rates 1, 4 and -4, capture and conversion (EngineSteps.h).
// Each step runs in a forked child with a time limit; a crash, a
// sanitizer report or a hang is a fault named by family, damage and step, and
// so is a duration or position out of the recording's plausible range.
//
// TRAMVUE_DAMAGED_KEEP=FOLDER keeps a copy of each damaged file that showed a
// fault there, named after its family and damage, to replay the step by hand.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>
#include "ChildRun.h"
#include "AVPlay.h"
#include "Damage.h"
#include "EngineSteps.h"
#include "FixtureTestSupport.h"
#include "Manifest.h"
#include "PluginExports.h"

namespace {

namespace fs = std::filesystem;

const std::string kBin = TRAMVUE_BIN_DIR "/";
constexpr int64_t kDayMs = 24LL * 3600 * 1000;

#ifdef TRAMVUE_SANITIZED
constexpr double kSlower = 4;   // instrumented code, and its start, are several times slower
#else
constexpr double kSlower = 1;
#endif
// Time limits of the steps: far above what a sound step takes on a loaded
// machine, far below what a hang would.
constexpr double kReadLimit = 20 * kSlower;
constexpr double kSearchLimit = 20 * kSlower;
constexpr double kPlayLimit = 30 * kSlower;
constexpr double kConvertLimit = 40 * kSlower;
constexpr double kPlaySeconds = 1;      // wall time each play is given before it stops

struct Family {
    const char* name;           // fixturegen's family
    const char* plugin;         // the plug-in that reads it
};

const Family kFamilies[] = {
    {"amber-asf", "fendra_amber"}, {"amber-avi", "fendra_amber"}, {"basalt", "fendra_basalt"},
    {"cobalt", "fendra_cobalt"},   {"dune", "fendra_dune"},       {"ember", "fendra_ember"},
    {"flint", "fendra_flint"},
};

// Faults other changes mend, which this test finds until they are in. The
// test reports each one it meets as known and fails on any other; an entry
// whose fault does not show is reported too, so the list can be pruned.
struct KnownFault {
    const char* family;
    const char* step;           // as the test names its steps
    const char* damageKind;     // Damage::kind, or "" for any
    const char* what;           // where it is being mended
};
// Remove each entry once the change named in it is merged.
const std::vector<KnownFault> kKnownFaults = {};

struct Problem {
    std::string damage, kind, step, what, detail;
};

uint32_t SeedOf(const std::string& family)
{
    uint32_t h = 2166136261u;     // FNV-1a: the same seed for a family on every run
    for (char c : family)
        h = (h ^ uint8_t(c)) * 16777619u;
    return h;
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

std::string Tail(const std::string& text, size_t lines)
{
    size_t at = text.size();
    while (lines-- > 0 && at > 0)
        at = text.rfind('\n', at - 1);
    return at == std::string::npos || at == 0 ? text : text.substr(at + 1);
}

// The number after "key " on the first line that starts with head, or fallback.
long long Field(const std::string& out, const std::string& head, const std::string& key, long long fallback)
{
    for (const std::string& line : SplitLines(out)) {
        if (line.rfind(head, 0) != 0)
            continue;
        std::istringstream words(line);
        std::string word;
        while (words >> word)
            if (word == key && (words >> word))
                return std::strtoll(word.c_str(), nullptr, 10);
    }
    return fallback;
}

// The plug-in's exports, bound as the engine binds them.
struct Plugin {
    void* library = nullptr;
    PFN_AVFILE_Initialize initialize = nullptr;
    PFN_AVFILE_SearchDay searchDay = nullptr;
    PFN_AVFILE_SearchFile searchFile = nullptr;
    PFN_AVFILE_SearchEvent searchEvent = nullptr;
    PFN_AVFILE_CheckFolder checkFolder = nullptr;
    PFN_AVFILE_CheckFileName checkFileName = nullptr;
    PFN_AVFILE_FEOpenFile open = nullptr;
    PFN_AVFILE_FECloseFile close = nullptr;
    PFN_AVFILE_FEGetWaveFormat waveFormat = nullptr;
    PFN_AVFILE_FEGetFileInfo fileInfo = nullptr;
    PFN_AVFILE_FEGetIOName ioNames = nullptr;
    PFN_AVFILE_FEGetTerminalInfo terminalInfo = nullptr;
    PFN_AVFILE_FESeekBegin seekBegin = nullptr;
    PFN_AVFILE_FEReadFrame readFrame = nullptr;
    PFN_AVFILE_FESeekIFrame seekIFrame = nullptr;
    PFN_AVFILE_FEBackwardIFrame backwardIFrame = nullptr;
    PFN_AVFILE_FEForwardIFrame forwardIFrame = nullptr;

    template <typename T>
    bool Bind(const char* name, T& out)
    {
        out = reinterpret_cast<T>(dlsym(library, name));
        return out != nullptr;
    }
    bool Load(const std::string& path)
    {
        library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        return library && Bind("AVFILE_Initialize", initialize) && Bind("AVFILE_SearchDay", searchDay) &&
               Bind("AVFILE_SearchFile", searchFile) && Bind("AVFILE_SearchEvent", searchEvent) &&
               Bind("AVFILE_CheckFolder", checkFolder) && Bind("AVFILE_CheckFileName", checkFileName) &&
               Bind("AVFILE_FEOpenFile", open) && Bind("AVFILE_FECloseFile", close) &&
               Bind("AVFILE_FEGetWaveFormat", waveFormat) && Bind("AVFILE_FEGetFileInfo", fileInfo) &&
               Bind("AVFILE_FEGetIOName", ioNames) && Bind("AVFILE_FEGetTerminalInfo", terminalInfo) &&
               Bind("AVFILE_FESeekBegin", seekBegin) && Bind("AVFILE_FEReadFrame", readFrame) &&
               Bind("AVFILE_FESeekIFrame", seekIFrame) && Bind("AVFILE_FEBackwardIFrame", backwardIFrame) &&
               Bind("AVFILE_FEForwardIFrame", forwardIFrame);
    }
};

// What a forked reader child found implausible, one line each on its standard output.
void Implausible(const char* what, long long value)
{
    std::printf("implausible %s %lld\n", what, value);
}

void OnGroup(const FileGroupRecord* r, void*)
{
    if (r->durationMs < 0 || r->durationMs > kDayMs)
        Implausible("group-duration-ms", r->durationMs);
    if (r->count < 0 || r->count > MAX_GROUP_CHANNELS)
        Implausible("group-count", r->count);
}

void OnDay(const DayRecord* r, void* user)
{
    static_cast<std::vector<std::string>*>(user)->push_back(r->path);
}

void OnEvent(const EventRecord*, void*) {}

// Touches every byte of a record, so that a record pointing outside its
// buffer is seen by the address checker.
bool CheckRecord(const FrameRecord& r)
{
    if (r.length == 0)
        return true;
    if (!r.data) {
        Implausible("record-without-data", r.length);
        return false;
    }
    if (r.length > 64u * 1024 * 1024) {
        Implausible("record-length", r.length);
        return false;
    }
    volatile uint8_t sum = 0;
    for (uint32_t i = 0; i < r.length; ++i)
        sum = uint8_t(sum + r.data[i]);
    (void)sum;
    return true;
}

// The plug-in's side of one damaged card: what the engine's search, open and
// reads ask of it. Runs in the forked child; returns its exit status.
int ReadWithPlugin(const Plugin& p, const std::string& card, const std::string& file, int channel)
{
    p.initialize();
    TerminalInfo terminal{};
    IoNames io{};
    p.checkFolder(card.c_str(), nullptr, 0, 0, &terminal, &io);
    std::vector<std::string> days;
    p.searchDay(card.c_str(), &days, &OnDay);
    for (const std::string& day : days)
        p.searchFile(day.c_str(), nullptr, &OnGroup);
    p.searchEvent(card.c_str(), nullptr, &OnEvent);
    p.checkFileName(file.c_str());

    void* handle = nullptr;
    if (p.open(file.c_str(), channel, nullptr, 0, 0, &handle) != RESULT_OK || !handle)
        return 0;   // refused: a clear error
    FileInfo info{};
    p.fileInfo(handle, &info);
    if (info.durationMs < 0 || info.durationMs > kDayMs)
        Implausible("duration-ms", info.durationMs);
    p.terminalInfo(handle, &terminal);
    p.ioNames(handle, &io);
    if (io.count < 0 || io.count > MAX_IO_NAMES)
        Implausible("io-count", io.count);
    AudioFormat format{};
    int frameBytes = 0, codec = 0, parameter = 0;
    p.waveFormat(handle, &format, &frameBytes, &codec, &parameter);

    // Every record from the start; a reader that never ends is a hang too.
    constexpr int kMaxReads = 200000;
    int reads = 0;
    p.seekBegin(handle);
    for (; reads < kMaxReads; ++reads) {
        FrameRecord main{}, aux{};
        if (p.readFrame(handle, &main, &aux) != RESULT_OK)
            break;
        if (!CheckRecord(main) || !CheckRecord(aux))
            break;
    }
    if (reads == kMaxReads)
        Implausible("records-without-end", reads);
    // Key frames forward from the middle, and back from the end, as fast and
    // reverse play step through them.
    const int64_t middle = info.firstFrameTime + int64_t(info.durationMs) * 500;
    p.seekIFrame(handle, uint32_t(middle), uint32_t(uint64_t(middle) >> 32));
    for (int i = 0; i < 1000; ++i) {
        FrameRecord main{}, aux{};
        if (p.forwardIFrame(handle, &main, &aux) != RESULT_OK || !CheckRecord(main) ||
            !CheckRecord(aux))
            break;
    }
    for (int i = 0; i < 1000; ++i) {
        FrameRecord main{}, aux{};
        if (p.backwardIFrame(handle, &main, &aux) != RESULT_OK || !CheckRecord(main) ||
            !CheckRecord(aux))
            break;
    }
    p.close(handle);
    return 0;
}

class DamagedCards : public ::testing::TestWithParam<Family> {
protected:
    void SetUp() override
    {
        family_ = GetParam().name;
        original_ = card_.Path() + "original/";
        work_ = card_.Path() + "work/";
        fs::create_directories(original_);
        const ProgramResult made = RunProgram({kBin + "fixturegen", family_, "--out", original_, "--channels", "2",
                                               "--seconds", "2"});
        ASSERT_EQ(made.status, 0) << "fixturegen " << family_;
        std::vector<ManifestFile> files;
        int keyInterval = 0;
        ASSERT_TRUE(Manifest::Read(original_ + "manifest.txt", files, &keyInterval));
        ASSERT_FALSE(files.empty());
        // The first file of the first group, channel 0: every family's plain recording.
        target_ = files.front();
        fs::copy(original_, work_, fs::copy_options::recursive);
        bytes_ = ReadBytes(original_ + target_.relativePath);
        ASSERT_FALSE(bytes_.empty());
        damages_ = MakeDamagedCopies(bytes_, SeedOf(family_));
        // Once, before any child: the children inherit the plug-ins loaded.
        static const int initialized = AVPLAY_Initialize();
        (void)initialized;
    }

    std::string WorkFile() const { return work_ + target_.relativePath; }

    // Puts a damaged copy in the working card in place of the recording.
    bool Place(const Damage& d) { return WriteBytes(WorkFile(), d.bytes); }

    void Note(const Damage& d, const std::string& step, const std::string& what, const std::string& detail = "")
    {
        problems_.push_back({d.name, d.kind, step, what, detail});
        if (const char* keep = std::getenv("TRAMVUE_DAMAGED_KEEP")) {
            fs::create_directories(keep);
            WriteBytes(std::string(keep) + "/" + family_ + "-" + d.name + "-" + fs::path(WorkFile()).filename().string(),
                       d.bytes);
        }
    }

    // A child's end: a crash, a sanitizer report or a hang is a fault of the step.
    bool Ended(const Damage& d, const std::string& step, const ChildResult& r)
    {
        const std::string fault = r.Fault();
        if (fault.empty())
            return true;
        // A sanitizer's report from its first line on, else the end of what the child printed.
        size_t report = r.err.find("ERROR: ");
        if (report == std::string::npos)
            report = r.err.find("runtime error:");
        const std::string err = report == std::string::npos ? r.err : r.err.substr(r.err.rfind('\n', report) + 1);
        Note(d, step, fault, report == std::string::npos ? Tail(err, 12) : err.substr(0, 3000));
        return false;
    }

    // Reports every problem, known ones as such; fails on the others.
    void TearDown() override
    {
        std::map<std::string, int> known;
        for (const Problem& p : problems_) {
            const KnownFault* match = nullptr;
            for (const KnownFault& k : kKnownFaults)
                if (*k.step && family_ == k.family && p.step == k.step && (!*k.damageKind || p.kind == k.damageKind))
                    match = &k;
            const std::string where = family_ + " " + target_.relativePath + " damage " + p.damage + " step " + p.step;
            if (match) {
                std::printf("known fault (%s): %s: %s\n", match->what, where.c_str(), p.what.c_str());
                ++known[match->what];
            } else {
                ADD_FAILURE() << where << ": " << p.what << (p.detail.empty() ? "" : "\n") << p.detail;
            }
        }
        for (const KnownFault& k : kKnownFaults)
            if (*k.step && family_ == k.family && StepRan(k.step) && !known.count(k.what))
                std::printf("known fault not seen in this run: %s %s %s (%s)\n", k.family, k.step, k.damageKind, k.what);
    }

    bool StepRan(const std::string& step) const { return steps_.count(step) != 0; }
    void Ran(const std::string& step) { steps_.insert(step); }

    TempFolder card_;
    std::string family_, original_, work_;
    ManifestFile target_;
    std::vector<uint8_t> bytes_;
    std::vector<Damage> damages_;
    std::vector<Problem> problems_;
    std::set<std::string> steps_;
};

TEST_P(DamagedCards, PluginSearchesAndReadsEveryDamagedCopy)
{
    Plugin plugin;
    ASSERT_TRUE(plugin.Load(kBin + GetParam().plugin + ".so")) << dlerror();
    Ran("read");
    // Several copies to a child, each announced before it is read: a crash or
    // a hang belongs to the last one announced, and the copies behind it go
    // to the next child.
    constexpr size_t kPerChild = 16;
    size_t next = 0;
    while (next < damages_.size()) {
        const size_t end = std::min(damages_.size(), next + kPerChild);
        const ChildResult r = RunForkedWithLimit(
            [&] {
                for (size_t i = next; i < end; ++i) {
                    std::printf("copy %zu\n", i);
                    std::fflush(stdout);
                    if (!Place(damages_[i]))
                        return 1;
                    ReadWithPlugin(plugin, work_, WorkFile(), target_.channel);
                    std::fflush(stdout);
                }
                return 0;
            },
            kReadLimit * kPerChild / 4);
        size_t current = next;
        for (const std::string& line : SplitLines(r.out)) {
            if (line.rfind("copy ", 0) == 0)
                current = std::stoul(line.substr(5));
            else if (line.rfind("implausible", 0) == 0)
                Note(damages_[current], "read", line);
        }
        ASSERT_NE(r.exitStatus, 1) << "cannot write the damaged copies";
        next = Ended(damages_[current], "read", r) ? end : current + 1;
    }
    std::printf("%zu damaged copies of %s read\n", damages_.size(), target_.relativePath.c_str());
}

TEST_P(DamagedCards, EngineSearchesAndCapturesDamagedCopies)
{
    Ran("search");
    Ran("capture");
    int copies = 0;
    for (const Damage& d : damages_) {
        if (!d.engine)
            continue;
        ++copies;
        ASSERT_TRUE(Place(d));
        const ChildResult search = RunForkedWithLimit([&] { return EngineSearch(work_); }, kSearchLimit);
        if (Ended(d, "search", search)) {
            for (const std::string& line : SplitLines(search.out)) {
                const long long duration = Field(line, "group", "duration_ms", 0);
                if (duration < 0 || duration > kDayMs)
                    Note(d, "search", "implausible " + line);
            }
        }
        const std::string bmp = card_.Path() + "capture.bmp";
        const ChildResult capture = RunForkedWithLimit([&] { return EngineCapture(WorkFile(), bmp); }, kSearchLimit);
        if (Ended(d, "capture", capture)) {
            int result = 0, width = 0, height = 0;
            if (std::sscanf(capture.out.c_str(), "capture %d size %d %d", &result, &width, &height) == 3 &&
                (width < 0 || height < 0 || width > 8192 || height > 8192))
                Note(d, "capture", "implausible picture size " + std::to_string(width) + "x" + std::to_string(height));
        }
    }
    std::printf("%d damaged copies searched and captured\n", copies);
}

TEST_P(DamagedCards, EnginePlaysDamagedCopiesAtRates1And4AndMinus4)
{
    const int rates[] = {1, 4, -4};
    for (int rate : rates)
        Ran("play" + std::to_string(rate));
    int copies = 0;
    for (const Damage& d : damages_) {
        if (!d.engine)
            continue;
        ++copies;
        ASSERT_TRUE(Place(d));
        for (int rate : rates) {
            const std::string step = "play" + std::to_string(rate);
            // Slow play would not get far in its time: it jumps near the end.
            const int seekMs = rate < 0 ? target_.durationMs * 3 / 4 : -1;
            const ChildResult play = RunForkedWithLimit(
                [&] { return EnginePlay(WorkFile(), rate, kPlaySeconds, seekMs); }, kPlayLimit);
            if (!Ended(d, step, play) || play.out.empty())
                continue;   // a crash or hang is noted; no output: refused with a clear error
            const long long length = Field(play.out, "length_ms", "length_ms", -1);
            const long long low = Field(play.out, "position_ms", "low", -1);
            const long long high = Field(play.out, "position_ms", "high", -1);
            const long long ends = Field(play.out, "ends", "ends", 0);
            std::ostringstream what;
            if (length < 0 || length > kDayMs)
                what << " length_ms " << length;
            // The clock runs on past the length until every channel has shown
            // its last picture, as far as a slow machine makes it: only a
            // position before the start or beyond any recording is wrong.
            if (low < 0 || high > kDayMs)
                what << " position_ms " << low << ".." << high;
            if (ends > 1)
                what << " ended " << ends << " times";
            if (!what.str().empty())
                Note(d, step, "implausible:" + what.str());
        }
    }
    std::printf("%d damaged copies played\n", copies);
}

TEST_P(DamagedCards, EngineConvertsDamagedCopies)
{
    Ran("convert");
    Ran("convert-reencode");
    int copies = 0;
    for (const Damage& d : damages_) {
        if (!d.engine)
            continue;
        ++copies;
        ASSERT_TRUE(Place(d));
        for (bool reencode : {false, true}) {
            const std::string step = reencode ? "convert-reencode" : "convert";
            const std::string out = card_.Path() + "out.avi";
            const ChildResult convert =
                RunForkedWithLimit([&] { return EngineConvert(WorkFile(), reencode, out); }, kConvertLimit);
            if (!Ended(d, step, convert))
                continue;
            const long long position = Field(convert.out, "state", "position_ms", 0);
            if (position < 0 || position > kDayMs)
                Note(d, step, "implausible position_ms " + std::to_string(position));
        }
    }
    std::printf("%d damaged copies converted\n", copies);
}

// gtest names a family by its name in the case's listing.
void PrintTo(const Family& family, std::ostream* out)
{
    *out << family.name;
}

std::string FamilyName(const ::testing::TestParamInfo<Family>& info)
{
    std::string name = info.param.name;
    for (char& c : name)
        if (c == '-')
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Families, DamagedCards, ::testing::ValuesIn(kFamilies), FamilyName);

}  // namespace
