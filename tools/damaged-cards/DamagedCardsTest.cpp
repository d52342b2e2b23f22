// Damaged cards: a card of every recorder family from fixturegen, its first
// recording damaged in many fixed ways (Damage.h, FieldDamage.h), and every
// damaged copy put through what the program does with a recording: the
// plug-in's search and reading (through the exports as the engine binds
// them), and the engine's search, play at rates 1, 4 and -4, capture and
// conversion (EngineSteps.h). Each step runs in a forked child with a time
// limit; a crash, a sanitizer report or a hang is a fault named by family,
// damage and step. Each step is also judged on what it kept (KeptFrames.h):
// - the frames of the records wholly in front of the damage come as the
//   undamaged recording delivers them (a cut one byte short loses one frame);
// - behind one damaged record amid others, the pictures still come;
// - a first picture in front of the damage plays and is captured as the
//   undamaged recording's, and is converted;
// - a conversion that says success wrote a whole AVI (ffprobe reads it, its
//   index is there) with the pictures kept in front of the damage.
// A card still lists its groups with a bad, an unreadable or a FIFO file named
// like a recording in front of them, and a damaged length field keeps the
// recording's length within its pictures. A damaged key-frame index
// (EmberIndexDamage.h) costs no frame, length, seek or conversion.
//
// Faults that other branches are mending show here until they land: they are
// in kAwaitingReaderMends and report as expected failures (and as failures
// once they no longer show, so that the entry goes).
//
// TRAMVUE_DAMAGED_KEEP=FOLDER keeps a copy of each damaged file that showed a
// fault there, named after its family and damage, to replay the step by hand.
// TRAMVUE_TEST_READER_KEEPS_NOTHING=1 stands a reader that keeps nothing of a
// damaged copy in for the plug-ins (the plug-in refuses every damaged copy,
// and so does the engine): the judgments of what is kept must then fail.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>
#include "AVPlay.h"
#include "ChildRun.h"
#include "Damage.h"
#include "EmberIndexDamage.h"
#include "EngineSteps.h"
#include "FieldDamage.h"
#include "FixtureCard.h"
#include "FixtureTestSupport.h"
#include "KeptFrames.h"
#include "Manifest.h"
#include "OutputChecks.h"
#include "PluginBinding.h"
#include "RecordMap.h"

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
// A search of the small card, or an open, takes well under a second: a FIFO
// that blocks it costs this much until it fails.
constexpr double kFifoLimit = 10 * kSlower;
constexpr double kPlaySeconds = 1;      // wall time each play is given before it stops
constexpr uid_t kNobody = 65534;        // who runs the unreadable-file case when the test runs as root

struct Family {
    const char* name;           // fixturegen's family
    const char* plugin;         // the plug-in that reads it
};

const Family kFamilies[] = {
    {"amber-asf", "fendra_amber"}, {"amber-avi", "fendra_amber"}, {"basalt", "fendra_basalt"},
    {"cobalt", "fendra_cobalt"},   {"dune", "fendra_dune"},       {"ember", "fendra_ember"},
    {"flint", "fendra_flint"},
};

// Cases today's code fails whose mends are under way on other branches. Each
// reports as an expected failure while it fails, and as a failure once it
// passes: then its entry goes (the coordinator empties the list as the
// mends land). damage and step match whole, or up to a final '*'.
struct AwaitedMend {
    const char* family;
    const char* damage;         // Damage::name
    const char* step;
    const char* mend;           // the branch, and what it mends
};
const std::vector<AwaitedMend> kAwaitingReaderMends = {};

bool Matches(const char* pattern, const std::string& text)
{
    const std::string p = pattern;
    if (!p.empty() && p.back() == '*')
        return text.compare(0, p.size() - 1, p, 0, p.size() - 1) == 0;
    return text == p;
}

struct Problem {
    std::string damage, step, what, detail;
    bool crash = false;         // a crash or a sanitizer's report: never an awaited fault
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
    return ReadFileBytes(path);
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

// The lines of out that start with head, sorted.
std::vector<std::string> LinesStarting(const std::string& out, const std::string& head)
{
    std::vector<std::string> lines;
    for (const std::string& line : SplitLines(out))
        if (line.rfind(head, 0) == 0)
            lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += "\n  " + line;
    return text.empty() ? " (none)" : text;
}

// A name the family's plug-in takes for a recording, sorted in front of
// name: the first "1015" or "10:15" of fixturegen's names (the 10:15 group) made 0000.
std::string NameInFront(std::string name)
{
    for (const char* time : {"1015", "10:15"}) {
        const size_t at = name.find(time);
        if (at == std::string::npos)
            continue;
        for (size_t i = at; i < at + std::strlen(time); ++i)
            if (name[i] != ':')
                name[i] = '0';
        return name;
    }
    return "";
}

// Whether every folder from the root down to folder lets other users through.
bool OthersCanReach(fs::path folder)
{
    for (;; folder = folder.parent_path()) {
        struct stat st {};
        if (stat(folder.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH))
            return false;
        if (folder == folder.root_path() || folder.parent_path() == folder)
            return true;
    }
}

// In a forked child run as root: goes on as the unprivileged user, who
// cannot open a file of mode 000. False when it cannot.
bool BecomeUnprivileged()
{
    if (geteuid() != 0)
        return true;
    const bool dropped = setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
    prctl(PR_SET_DUMPABLE, 1);      // the sanitizers' leak check looks at the process from outside
    return dropped;
}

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

// Each group's length and first file, as "group duration_ms D path P".
void PrintGroup(const FileGroupRecord* r, void*)
{
    std::printf("group duration_ms %d path %s\n", r->durationMs, r->paths[0]);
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

struct ReadOutcome {
    bool opened = false;
    std::vector<std::string> frames;    // every frame from the start, as manifest lines
};

// The plug-in's side of one damaged card: what the engine's search, open and
// reads ask of it. Runs in the forked child.
ReadOutcome ReadWithPlugin(const Plugin& p, const std::string& card, const std::string& file, int channel)
{
    ReadOutcome outcome;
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
    if (TestReaderKeepsNothing() || p.open(file.c_str(), channel, nullptr, 0, 0, &handle) != RESULT_OK || !handle)
        return outcome;     // refused
    outcome.opened = true;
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
        for (const FrameRecord* r : {&main, &aux})
            if (r->length)
                outcome.frames.push_back(FrameLine(r->time, r->type, r->data, r->length));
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
    return outcome;
}

// A recording as fixturegen wrote it: its bytes, its frames (manifest
// lines), and where its records lie.
struct Recording {
    ManifestFile file;
    int keyInterval = 0;
    std::vector<uint8_t> bytes;
    std::vector<RecordSpan> records;

    // Writes a card of the family and takes its first file (the first group's
    // channel 0), or the first that pick takes.
    void Make(const std::string& family, const std::string& folder, int channels, int seconds,
              const std::function<bool(const ManifestFile&)>& pick = nullptr)
    {
        const ProgramResult made = RunProgram({kBin + "fixturegen", family, "--out", folder, "--channels",
                                               std::to_string(channels), "--seconds", std::to_string(seconds)});
        ASSERT_EQ(made.status, 0) << "fixturegen " << family;
        std::vector<ManifestFile> files;
        ASSERT_TRUE(Manifest::Read(folder + "manifest.txt", files, &keyInterval));
        ASSERT_FALSE(files.empty());
        ASSERT_GT(keyInterval, 0);
        const auto picked = pick ? std::find_if(files.begin(), files.end(), pick) : files.begin();
        ASSERT_NE(picked, files.end()) << family << ": no recording to take";
        file = *picked;
        bytes = ReadBytes(folder + file.relativePath);
        ASSERT_FALSE(bytes.empty());
        std::string why;
        ASSERT_TRUE(MapRecords(family, bytes, file.channel, records, why)) << family << ": " << why;
        size_t frames = 0;
        for (const RecordSpan& r : records)
            frames += size_t(r.frames);
        ASSERT_EQ(frames, file.frameLines.size()) << family << ": the map of the records and the manifest differ";
    }
    KeptExpectation Expected(const Damage& d) const { return ExpectKept(records, FindDamage(bytes, d.bytes)); }
    // Reads a damaged copy in place of the recording, in the child: "kept opened O prefix P behind B".
    void ReadAndTell(const Plugin& p, const std::string& card, const std::string& path, const Damage& d) const
    {
        const ReadOutcome read = ReadWithPlugin(p, card, path, file.channel);
        const Kept kept = CompareKept(file.frameLines, read.frames, Expected(d));
        std::printf("kept opened %d prefix %zu behind %zu\n", read.opened ? 1 : 0, kept.prefix, kept.picturesBehind);
    }
};

class DamagedCards : public ::testing::TestWithParam<Family> {
protected:
    void SetUp() override
    {
        family_ = GetParam().name;
        original_ = card_.Path() + "original/";
        work_ = card_.Path() + "work/";
        fs::create_directories(original_);
        ASSERT_NO_FATAL_FAILURE(recording_.Make(family_, original_, 2, 2));
        fs::copy(original_, work_, fs::copy_options::recursive);
        damages_ = MakeDamagedCopies(recording_.bytes, SeedOf(family_));
        // Once, before any child: the children inherit the plug-ins loaded.
        static const int initialized = AVPLAY_Initialize();
        (void)initialized;
    }

    const ManifestFile& Target() const { return recording_.file; }
    std::string WorkFile() const { return work_ + Target().relativePath; }

    // Puts a damaged copy in the working card in place of the recording.
    bool Place(const Damage& d) { return WriteBytes(WorkFile(), d.bytes); }

    void Note(const Damage& d, const std::string& step, const std::string& what, const std::string& detail = "",
              bool crash = false)
    {
        problems_.push_back({d.name, step, what, detail, crash});
        if (const char* keep = std::getenv("TRAMVUE_DAMAGED_KEEP")) {
            fs::create_directories(keep);
            WriteBytes(std::string(keep) + "/" + family_ + "-" + d.name + "-" + fs::path(WorkFile()).filename().string(),
                       d.bytes);
        }
    }
    // A step was judged for a damage: an awaited mend of it that shows no fault is one no longer awaited.
    void Judged(const Damage& d, const std::string& step) { judged_.insert({d.name, step}); }

    // A child's end: a crash, a sanitizer report or a hang is a fault of the step.
    bool Ended(const Damage& d, const std::string& step, const ChildResult& r)
    {
        Judged(d, step);
        const std::string fault = r.Fault();
        if (fault.empty())
            return true;
        // A sanitizer's report from its first line on, else the end of what the child printed.
        size_t report = r.err.find("ERROR: ");
        if (report == std::string::npos)
            report = r.err.find("runtime error:");
        const std::string err = report == std::string::npos ? r.err : r.err.substr(r.err.rfind('\n', report) + 1);
        Note(d, step, fault, report == std::string::npos ? Tail(err, 12) : err.substr(0, 3000), r.Crashed());
        return false;
    }

    // What a reader kept of a damaged copy: a recording with a picture in
    // front of the damage opens (one without may be refused), and delivers
    // every frame in front of the damage as the undamaged one; behind one
    // damaged record amid others, it delivers every picture from the first
    // key frame behind the damage on (a reader that finds its way again by
    // the next record's mark loses no more).
    void JudgeKept(const Damage& d, const std::string& step, const Recording& r, const std::string& keptLine)
    {
        int opened = 0;
        size_t prefix = 0, behind = 0;
        if (std::sscanf(keptLine.c_str(), "kept opened %d prefix %zu behind %zu", &opened, &prefix, &behind) != 3)
            return;
        const DamageSpot spot = FindDamage(r.bytes, d.bytes);
        const KeptExpectation e = ExpectKept(r.records, spot);
        const std::string where = " (the damage spans bytes " + std::to_string(spot.first) + ".." +
                                  std::to_string(spot.end) + ")";
        if (!opened) {
            if (e.picturesBefore > 0)
                Note(d, step, "refused, though " + std::to_string(e.picturesBefore) +
                                  " pictures lie wholly in front of the damage" + where);
        } else if (prefix < e.framesBefore) {
            Note(d, step, "delivered " + std::to_string(prefix) + " of the " + std::to_string(e.framesBefore) +
                              " frames in front of the damage as the undamaged recording" + where);
        }
        // A damage in a header, in front of every record, is no record amid others.
        const bool amid = !r.records.empty() && spot.first >= r.records.front().start && spot.end <= r.records.back().end;
        if (d.single && amid && behind < e.picturesFromKeyBehind)
            Note(d, step, "delivered " + std::to_string(behind) + " of the " + std::to_string(e.picturesBehind) +
                              " pictures behind one damaged record (at least " +
                              std::to_string(e.picturesFromKeyBehind) + ")" + where);
    }

    // The end of a child that read one damaged copy (ReadAndTell's line),
    // judged as JudgeKept; false when it did not end normally or told nothing.
    bool JudgeReadChild(const Damage& d, const Recording& r, const ChildResult& child)
    {
        if (child.exitStatus == 1) {
            ADD_FAILURE() << "cannot write the damaged copy";
            return false;
        }
        if (!Ended(d, "read", child))
            return false;
        const std::vector<std::string> kept = LinesStarting(child.out, "kept ");
        if (kept.size() != 1) {
            ADD_FAILURE() << family_ << " " << d.name << ": the reading child told " << child.out;
            return false;
        }
        JudgeKept(d, "read", r, kept.front());
        return true;
    }

    const AwaitedMend* Awaited(const std::string& damage, const std::string& step) const
    {
        for (const AwaitedMend& m : kAwaitingReaderMends)
            if (family_ == m.family && Matches(m.damage, damage) && Matches(m.step, step))
                return &m;
        return nullptr;
    }

    // Reports every problem, those of awaited mends as expected failures
    // (never a crash); fails on the others, and on an awaited mend whose
    // cases all passed.
    void TearDown() override
    {
        std::set<const AwaitedMend*> shown;
        for (const Problem& p : problems_) {
            const std::string where =
                family_ + " " + Target().relativePath + " damage " + p.damage + " step " + p.step;
            const AwaitedMend* m = p.crash ? nullptr : Awaited(p.damage, p.step);
            if (m) {
                std::printf("EXPECTED FAILURE (mend: %s): %s: %s\n", m->mend, where.c_str(), p.what.c_str());
                shown.insert(m);
            } else {
                ADD_FAILURE() << where << ": " << p.what << (p.detail.empty() ? "" : "\n") << p.detail;
            }
        }
        for (const AwaitedMend& m : kAwaitingReaderMends) {
            if (family_ != m.family || shown.count(&m))
                continue;
            for (const auto& [damage, step] : judged_)
                if (Matches(m.damage, damage) && Matches(m.step, step)) {
                    ADD_FAILURE() << "passes now: remove from kAwaitingReaderMends {" << m.family << ", " << m.damage
                                  << ", " << m.step << "} (" << m.mend << ")";
                    break;
                }
        }
    }

    TempFolder card_;
    std::string family_, original_, work_;
    Recording recording_;
    std::vector<Damage> damages_;
    std::vector<Problem> problems_;
    std::set<std::pair<std::string, std::string>> judged_;
};

TEST_P(DamagedCards, PluginSearchesAndReadsEveryDamagedCopy)
{
    Plugin plugin;
    ASSERT_TRUE(plugin.Load(kBin + GetParam().plugin + ".so")) << dlerror();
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
                    recording_.ReadAndTell(plugin, work_, WorkFile(), damages_[i]);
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
            else if (line.rfind("kept ", 0) == 0)
                JudgeKept(damages_[current], "read", recording_, line);
        }
        ASSERT_NE(r.exitStatus, 1) << "cannot write the damaged copies";
        for (size_t i = next; i < end; ++i)
            Judged(damages_[i], "read");
        next = Ended(damages_[current], "read", r) ? end : current + 1;
    }
    std::printf("%zu damaged copies of %s read\n", damages_.size(), Target().relativePath.c_str());
}

TEST_P(DamagedCards, EngineSearchesAndCapturesDamagedCopies)
{
    // The undamaged recording's first picture: every copy that keeps it must show it so.
    const std::string bmp = card_.Path() + "capture.bmp";
    ASSERT_TRUE(WriteBytes(WorkFile(), recording_.bytes));
    const ChildResult reference = RunForkedWithLimit([&] { return EngineCapture(WorkFile(), bmp); }, kSearchLimit);
    ASSERT_EQ(reference.Fault(), "") << reference.err;
    int result = -1, width = 0, height = 0;
    ASSERT_EQ(std::sscanf(reference.out.c_str(), "capture %d size %d %d", &result, &width, &height), 3)
        << reference.out;
    ASSERT_EQ(result, 0);
    const std::vector<uint8_t> picture = ReadBytes(bmp);
    ASSERT_EQ(BmpProblem(picture, width, height), "");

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
        std::remove(bmp.c_str());
        const ChildResult capture = RunForkedWithLimit(
            [&] { return TestReaderKeepsNothing() ? 0 : EngineCapture(WorkFile(), bmp); }, kSearchLimit);
        if (!Ended(d, "capture", capture))
            continue;
        const bool kept = recording_.Expected(d).firstPictureBefore;
        result = -1, width = 0, height = 0;
        const bool said = std::sscanf(capture.out.c_str(), "capture %d size %d %d", &result, &width, &height) == 3;
        if (said && (width < 0 || height < 0 || width > 8192 || height > 8192))
            Note(d, "capture", "implausible picture size " + std::to_string(width) + "x" + std::to_string(height));
        else if (kept && (!said || result != 0))
            Note(d, "capture", "no picture (" + (said ? "result " + std::to_string(result) : std::string("refused")) +
                                   "), though the first picture lies wholly in front of the damage");
        else if (said && result == 0) {
            const std::vector<uint8_t> shown = ReadBytes(bmp);
            const std::string problem = BmpProblem(shown, width, height);
            if (!problem.empty())
                Note(d, "capture", "said success, but its picture file: " + problem);
            else if (kept && shown != picture)
                Note(d, "capture", "the first picture differs from the undamaged recording's");
        }
    }
    std::printf("%d damaged copies searched and captured\n", copies);
}

TEST_P(DamagedCards, EnginePlaysDamagedCopiesAtRates1And4AndMinus4)
{
    const int rates[] = {1, 4, -4};
    int copies = 0;
    for (const Damage& d : damages_) {
        if (!d.engine)
            continue;
        ++copies;
        ASSERT_TRUE(Place(d));
        const bool kept = recording_.Expected(d).firstPictureBefore;
        for (int rate : rates) {
            const std::string step = "play" + std::to_string(rate);
            // Slow play would not get far in its time: it jumps near the end.
            const int seekMs = rate < 0 ? Target().durationMs * 3 / 4 : -1;
            const ChildResult play = RunForkedWithLimit(
                [&] { return TestReaderKeepsNothing() ? 0 : EnginePlay(WorkFile(), rate, kPlaySeconds, seekMs); }, kPlayLimit);
            if (!Ended(d, step, play))
                continue;   // a crash or hang is noted
            if (play.out.empty()) {
                if (kept)
                    Note(d, step, "refused, though the first picture lies wholly in front of the damage");
                continue;
            }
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
    const std::string out = card_.Path() + "out.avi";
    size_t pictures = 0;
    for (const RecordSpan& r : recording_.records)
        pictures += r.picture ? 1 : 0;
    // The undamaged recording's conversion, copied: a whole file of its every
    // picture, whose size a damaged copy's must have (a mosaic of one
    // channel has the channel's size).
    ASSERT_TRUE(WriteBytes(WorkFile(), recording_.bytes));
    const Damage undamaged{"undamaged", "none", recording_.bytes, false};
    std::remove(out.c_str());
    const ChildResult r = RunForkedWithLimit([&] { return EngineConvert(WorkFile(), false, out); }, kConvertLimit);
    ASSERT_TRUE(Ended(undamaged, "convert", r));
    ASSERT_EQ(Field(r.out, "state", "state", -1), 1) << r.out;
    const AviSummary whole = ProbeAvi(out);
    ASSERT_TRUE(whole.read) << whole.error;
    ASSERT_GT(whole.indexEntries, 0);
    if (whole.videoFrames != (long long)pictures)
        Note(undamaged, "convert", "holds " + std::to_string(whole.videoFrames) + " of the recording's " +
                                       std::to_string(pictures) + " pictures");

    int copies = 0;
    for (const Damage& d : damages_) {
        if (!d.engine)
            continue;
        ++copies;
        ASSERT_TRUE(Place(d));
        const KeptExpectation kept = recording_.Expected(d);
        for (bool reencode : {false, true}) {
            const std::string step = reencode ? "convert-reencode" : "convert";
            std::remove(out.c_str());
            const ChildResult c = RunForkedWithLimit(
                [&] { return TestReaderKeepsNothing() ? 0 : EngineConvert(WorkFile(), reencode, out); }, kConvertLimit);
            if (!Ended(d, step, c))
                continue;
            if (c.out.empty()) {
                if (kept.firstPictureBefore)
                    Note(d, step, "refused, though the first picture lies wholly in front of the damage");
                continue;
            }
            const long long position = Field(c.out, "state", "position_ms", 0);
            if (position < 0 || position > kDayMs)
                Note(d, step, "implausible position_ms " + std::to_string(position));
            if (Field(c.out, "state", "state", -1) != 1)
                continue;   // a failure said as one
            // Success: a whole file of the pictures kept in front of the
            // damage (but those the undamaged recording's conversion lost).
            const AviSummary s = ProbeAvi(out);
            const long long need = (long long)kept.picturesBefore - ((long long)pictures - whole.videoFrames);
            if (!s.read)
                Note(d, step, "said success, but ffprobe reads no video from its file: " + s.error);
            else if (s.width != whole.width || s.height != whole.height)
                Note(d, step, "said success, but its pictures are " + std::to_string(s.width) + "x" +
                                  std::to_string(s.height) + " (the undamaged recording's " +
                                  std::to_string(whole.width) + "x" + std::to_string(whole.height) + ")");
            else if (s.videoFrames + 1 < need)
                Note(d, step, "said success, but its file holds " + std::to_string(s.videoFrames) + " pictures of the " +
                                  std::to_string(need) + " in front of the damage");
            if (s.read && s.indexEntries == 0)
                Note(d, step, "said success, but its file has no index");
        }
    }
    std::printf("%d damaged copies converted\n", copies);
}

// One picture's length word, damaged in the middle of a 30 s recording: the
// 700 pictures behind it are what the user needs. Fixturegen's recordings
// have a key frame every 10 pictures, and every format marks its records so
// that a reader finds the next one (tags at any byte in ember and flint, at
// 8-byte steps in cobalt, "PH" heads in dune, "MF" heads in basalt, chunk ids
// and the index in AVI, fixed-size packets in ASF): at most the pictures up
// to the next key frame may be lost (picture 50 is a key frame: the 9 up to
// picture 60), so 690 of the 699 behind the damaged one must come, and every
// one in front of it.
TEST_P(DamagedCards, PluginReadsOnPastADamagedLengthWord)
{
    constexpr int kDamagedPicture = 50;     // at 2 s
    const std::string card = card_.Path() + "long/";
    Recording longer;
    ASSERT_NO_FATAL_FAILURE(longer.Make(family_, card, 1, 30));
    const RecordSpan* picture = nullptr;
    int index = 0;
    for (const RecordSpan& r : longer.records)
        if (r.picture && index++ == kDamagedPicture)
            picture = &r;
    ASSERT_TRUE(picture && picture->lengthAt != RecordSpan::kNone);
    // A length past the file's end, and one past the largest a picture can be (the file has more).
    const std::vector<Damage> damages = {LengthWordDamage(longer.bytes, *picture, kDamagedPicture, 0x7FFFFFF0),
                                         LengthWordDamage(longer.bytes, *picture, kDamagedPicture, 0x00200000)};
    Plugin plugin;
    ASSERT_TRUE(plugin.Load(kBin + GetParam().plugin + ".so")) << dlerror();
    const std::string path = card + longer.file.relativePath;
    for (const Damage& d : damages) {
        const ChildResult r = RunForkedWithLimit(
            [&] {
                if (!WriteBytes(path, d.bytes))
                    return 1;
                longer.ReadAndTell(plugin, card, path, d);
                return 0;
            },
            kReadLimit);
        if (!JudgeReadChild(d, longer, r))
            continue;
        int opened = 0;
        size_t prefix = 0, behind = 0;
        std::sscanf(LinesStarting(r.out, "kept ").front().c_str(), "kept opened %d prefix %zu behind %zu", &opened,
                    &prefix, &behind);
        std::printf("%s: %zu of the %zu pictures behind the damaged length word (%s) delivered\n", family_.c_str(),
                    behind, longer.Expected(d).picturesBehind, d.name.c_str());
    }
}

// A length field damaged as a card pulled out or a faulty recorder leaves it:
// the recording's length, as the reader and the search report it, stays
// within what its pictures span (or what the undamaged file reports, where
// the format counts a little more), and one second.
TEST_P(DamagedCards, ADamagedLengthFieldKeepsTheLengthWithinThePictures)
{
    const std::vector<Damage> damages =
        DurationDamages(family_, recording_.bytes, Target().channel, recording_.records);
    ASSERT_FALSE(damages.empty()) << "no length field of " << family_;
    const std::vector<std::string>& frames = Target().frameLines;
    int64_t first = INT64_MAX, last = INT64_MIN;
    for (const std::string& line : frames)
        if (LineType(line) == int(FRAME_VIDEO_KEY) || LineType(line) == int(FRAME_VIDEO)) {
            first = std::min<int64_t>(first, std::atoll(line.c_str()));
            last = std::max<int64_t>(last, std::atoll(line.c_str()));
        }
    const long long limit = std::max<long long>(Target().durationMs, (last - first) / 1000) + 1000;
    Plugin plugin;
    ASSERT_TRUE(plugin.Load(kBin + GetParam().plugin + ".so")) << dlerror();
    const std::string day = fs::path(WorkFile()).parent_path().string() + "/";
    for (const Damage& d : damages) {
        ASSERT_TRUE(Place(d));
        const ChildResult r = RunForkedWithLimit(
            [&] {
                plugin.initialize();
                void* handle = nullptr;
                if (plugin.open(WorkFile().c_str(), Target().channel, nullptr, 0, 0, &handle) == RESULT_OK && handle) {
                    FileInfo info{};
                    plugin.fileInfo(handle, &info);
                    std::printf("length duration_ms %d\n", info.durationMs);
                    plugin.close(handle);
                }
                plugin.searchFile(day.c_str(), nullptr, &PrintGroup);
                return 0;
            },
            kReadLimit);
        if (!Ended(d, "length", r))
            continue;
        Judged(d, "group-length");
        const long long length = Field(r.out, "length", "duration_ms", 0);
        if (length > limit)
            Note(d, "length", "the reader says " + std::to_string(length) + " ms, its pictures span " +
                                  std::to_string((last - first) / 1000) + " ms");
        for (const std::string& line : LinesStarting(r.out, "group ")) {
            const size_t path = line.find(" path ");
            const long long duration = Field(line, "group", "duration_ms", 0);
            if (path != std::string::npos && line.substr(path + 6) == WorkFile() && duration > limit)
                Note(d, "group-length", "the search says " + std::to_string(duration) + " ms, its pictures span " +
                                            std::to_string((last - first) / 1000) + " ms");
        }
    }
}

// The families whose recordings carry a key-frame index, damaged in the ways
// of EmberIndexDamage.h.
class DamagedIndexes : public DamagedCards {};

// A damaged key-frame index costs nothing: the reader believes an entry only
// where the chunk it names bears it out, and reads the chunks where the index
// does not hold. Every frame comes as in the undamaged recording, the length
// is what the pictures span (from the last key frame to the last picture),
// seeks to 5 s and 20 s land on a key frame within a second of the time, and
// a conversion ends as complete with every picture.
TEST_P(DamagedIndexes, ADamagedKeyFrameIndexCostsNoPicture)
{
    const std::string card = card_.Path() + "indexed/";
    Recording indexed;
    ASSERT_NO_FATAL_FAILURE(indexed.Make(family_, card, 1, 30, [&](const ManifestFile& f) {
        return EmberIndexEntries(ReadBytes(card + f.relativePath)) > 0;
    }));
    const std::string path = card + indexed.file.relativePath;
    std::set<long long> keys;
    long long first = -1, lastKey = -1, last = -1;
    for (const std::string& line : indexed.file.frameLines) {
        const int type = LineType(line);
        if (type != int(FRAME_VIDEO_KEY) && type != int(FRAME_VIDEO))
            continue;
        last = std::atoll(line.c_str());
        first = first < 0 ? last : first;
        if (type == int(FRAME_VIDEO_KEY))
            keys.insert(lastKey = last);
    }
    Plugin plugin;
    ASSERT_TRUE(plugin.Load(kBin + GetParam().plugin + ".so")) << dlerror();
    // The undamaged recording's conversion: the pictures a whole file of it holds.
    const std::string out = card_.Path() + "indexed.avi";
    const ChildResult reference = RunForkedWithLimit([&] { return EngineConvert(path, false, out); }, kConvertLimit);
    ASSERT_EQ(reference.Fault(), "") << reference.err;
    ASSERT_EQ(Field(reference.out, "state", "state", -1), 1) << reference.out;
    const AviSummary whole = ProbeAvi(out);
    ASSERT_TRUE(whole.read) << whole.error;

    constexpr int kSeeks[] = {5, 20};   // seconds from the first picture
    for (const EmberIndexDamage& damage : EmberIndexDamages()) {
        Damage d{std::string("index: ") + damage.name, "index", indexed.bytes, damage.engine};
        damage.apply(d.bytes);
        // What the plug-in keeps, then its length and where its seeks land.
        const ChildResult r = RunForkedWithLimit(
            [&] {
                if (!WriteBytes(path, d.bytes))
                    return 1;
                indexed.ReadAndTell(plugin, card, path, d);
                void* handle = nullptr;
                if (TestReaderKeepsNothing() ||
                    plugin.open(path.c_str(), indexed.file.channel, nullptr, 0, 0, &handle) != RESULT_OK || !handle)
                    return 0;
                FileInfo info{};
                plugin.fileInfo(handle, &info);
                std::printf("length duration_ms %d\n", info.durationMs);
                for (int seconds : kSeeks) {
                    const int64_t t = first + seconds * 1000000LL;
                    long long landed = -1;
                    if (plugin.seekIFrame(handle, uint32_t(t), uint32_t(uint64_t(t) >> 32)) == RESULT_OK)
                        for (int i = 0; i < 10 && landed < 0; ++i) {
                            FrameRecord main{}, aux{};
                            if (plugin.readFrame(handle, &main, &aux) != RESULT_OK)
                                break;
                            if (main.length && main.type <= FRAME_VIDEO)
                                landed = main.time;
                        }
                    std::printf("seek%d landed %lld\n", seconds, landed);
                }
                plugin.close(handle);
                return 0;
            },
            kReadLimit);
        if (!JudgeReadChild(d, indexed, r))
            continue;
        const long long length = Field(r.out, "length", "duration_ms", -1);
        if (length < (lastKey - first) / 1000 || length > (last - first) / 1000)
            Note(d, "length", "the reader says " + std::to_string(length) + " ms, its pictures span " +
                                  std::to_string((last - first) / 1000) + " ms");
        for (int seconds : kSeeks) {
            const long long landed = Field(r.out, "seek" + std::to_string(seconds), "landed", -1);
            if (!keys.count(landed) || std::llabs(landed - (first + seconds * 1000000LL)) > 1000000)
                Note(d, "seek", "a seek to " + std::to_string(seconds) + " s lands " +
                                    (landed < 0 ? std::string("on no picture")
                                                : "at " + std::to_string((landed - first) / 1000) + " ms"));
        }
        if (!d.engine)
            continue;
        ASSERT_TRUE(WriteBytes(path, d.bytes));
        std::remove(out.c_str());
        const ChildResult c = RunForkedWithLimit(
            [&] { return TestReaderKeepsNothing() ? 0 : EngineConvert(path, false, out); }, kConvertLimit);
        if (!Ended(d, "convert", c))
            continue;
        const long long state = Field(c.out, "state", "state", -1);
        const AviSummary s = ProbeAvi(out);
        if (state != 1)
            Note(d, "convert", "ends with state " + std::to_string(state) + ", though every picture is there");
        else if (!s.read || s.videoFrames != whole.videoFrames)
            Note(d, "convert", "its file holds " + std::to_string(s.videoFrames) + " pictures, the undamaged " +
                                   "recording's " + std::to_string(whole.videoFrames));
    }
}

// A file named like a recording that cannot be one, sorted in front of the
// card's recordings: 100 zero bytes, a recording the user may not read, a
// FIFO. The engine's search lists the same groups as without it, and neither
// the search nor an open of the FIFO blocks.
TEST_P(DamagedCards, EngineListsTheGoodGroupsPastABadFirstFile)
{
    ASSERT_TRUE(WriteBytes(WorkFile(), recording_.bytes));
    const std::string day = fs::path(WorkFile()).parent_path().string() + "/";
    const std::string name = NameInFront(fs::path(WorkFile()).filename().string());
    ASSERT_FALSE(name.empty());
    const std::string bad = day + name;
    // The card opened at its top folder, as a user opens it.
    const std::string folder = work_;
    const ChildResult baseline = RunForkedWithLimit([&] { return EngineSearch(folder); }, kSearchLimit);
    ASSERT_EQ(baseline.Fault(), "") << baseline.err;
    const std::vector<std::string> groups = LinesStarting(baseline.out, "group ");
    ASSERT_FALSE(groups.empty());

    // The unprivileged user must reach the card, and own it as a user owns
    // the card in the reader (cobalt's recordings open for writing), for the
    // unreadable file to be the only one it cannot open.
    ASSERT_EQ(chmod(card_.Path().c_str(), 0755), 0);
    const bool reachable = OthersCanReach(folder);
    if (geteuid() == 0) {
        ASSERT_EQ(lchown(work_.c_str(), kNobody, kNobody), 0);
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(work_))
            ASSERT_EQ(lchown(e.path().c_str(), kNobody, kNobody), 0) << e.path();
    }
    struct Case {
        const char* damage;
        std::function<bool()> make;
        bool unprivileged;
        double limit;
    };
    const Case cases[] = {
        {"bad-first-file", [&] { return WriteBytes(bad, std::vector<uint8_t>(100, 0)); }, false, kSearchLimit},
        {"unreadable-first-file",
         [&] { return WriteBytes(bad, recording_.bytes) && chmod(bad.c_str(), 0) == 0; }, true, kSearchLimit},
        {"fifo-first-file", [&] { return mkfifo(bad.c_str(), 0644) == 0; }, false, kFifoLimit},
    };
    for (const Case& c : cases) {
        const Damage d{c.damage, "card", {}, false};
        ASSERT_TRUE(c.make()) << c.damage << ": " << bad;
        if (c.unprivileged && geteuid() == 0 && !reachable) {
            Note(d, "search", "user " + std::to_string(kNobody) + " cannot reach the card " + work_);
        } else {
            const ChildResult search = RunForkedWithLimit(
                [&] { return c.unprivileged && !BecomeUnprivileged() ? 3 : EngineSearch(folder); }, c.limit);
            if (Ended(d, "search", search)) {
                const std::vector<std::string> found = LinesStarting(search.out, "group ");
                if (search.exitStatus == 3)
                    Note(d, "search", "cannot become user " + std::to_string(kNobody));
                else if (found != groups)
                    Note(d, "search", "lists" + Joined(found) + "\nwithout it:" + Joined(groups));
            }
        }
        if (std::string(c.damage) == "fifo-first-file") {
            const std::string bmp = card_.Path() + "fifo.bmp";
            const ChildResult open = RunForkedWithLimit([&] { return EngineCapture(bad, bmp); }, c.limit);
            Ended(d, "open", open);
        }
        chmod(bad.c_str(), 0644);
        std::remove(bad.c_str());
    }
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
INSTANTIATE_TEST_SUITE_P(Families, DamagedIndexes, ::testing::Values(Family{"ember", "fendra_ember"}), FamilyName);

}  // namespace
