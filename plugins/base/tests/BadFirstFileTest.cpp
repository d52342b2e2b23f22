// Every family's plug-in, loaded as the engine loads it, on a generated card
// whose only day folder begins with a file named like a recording that is
// none: 100 bytes of zeros, a recording no one may read, a FIFO. The folder
// check and the search go on past it and list the card's good groups, as
// they do without it; a FIFO never holds them up. Each search runs in a
// child process under a time limit, so a wait that never ends fails the
// test instead of hanging it.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <fstream>
#include <functional>
#include "ChildWithin.h"
#include "FixtureTestSupport.h"
#include "PluginExports.h"

namespace {

const std::string kBin = TRAMVUE_BIN_DIR "/";
constexpr std::chrono::seconds kLimit{30};

struct Family {
    const char* fixture;
    const char* plugin;
    size_t hourAt;      // where a name holds its start hour
};

const Family kFamilies[] = {
    {"amber-asf", "fendra_amber.so", 10}, {"amber-avi", "fendra_amber.so", 10},
    {"basalt", "fendra_basalt.so", 10},   {"cobalt", "fendra_cobalt.so", 7},
    {"dune", "fendra_dune.so", 39},       {"ember", "fendra_ember.so", 16},
    {"flint", "fendra_flint.so", 7},
};

std::string Printed(const char* text, size_t size)
{
    return std::string(text, strnlen(text, size));
}

// The folder check's answers for the card and its day folder and every
// group of every day, as lines.
std::string CheckAndSearch(const std::string& plugin, const std::string& card, const std::string& day)
{
    void* library = dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return std::string("cannot load ") + dlerror();
    auto check = reinterpret_cast<PFN_AVFILE_CheckFolder>(dlsym(library, "AVFILE_CheckFolder"));
    auto searchDay = reinterpret_cast<PFN_AVFILE_SearchDay>(dlsym(library, "AVFILE_SearchDay"));
    auto searchFile = reinterpret_cast<PFN_AVFILE_SearchFile>(dlsym(library, "AVFILE_SearchFile"));
    std::string out;
    for (const std::string& folder : {day, card}) {
        TerminalInfo terminal{};
        IoNames io{};
        out += "check " + std::to_string(check(folder.c_str(), nullptr, 0, 0, &terminal, &io)) + " " +
               Printed(terminal.text1, 20) + "/" + Printed(terminal.text2, 20) + "/" + Printed(terminal.text3, 20) +
               " io " + std::to_string(io.count) + "\n";
    }
    std::vector<std::string> days;
    searchDay(card.c_str(), &days, [](const DayRecord* r, void* user) {
        static_cast<std::vector<std::string>*>(user)->push_back(r->path);
    });
    for (const std::string& day : days) {
        out += "day " + day + "\n";
        searchFile(day.c_str(), &out, [](const FileGroupRecord* r, void* user) {
            std::string& text = *static_cast<std::string*>(user);
            text += "group " + std::to_string(r->start.wHour) + ":" + std::to_string(r->start.wMinute) +
                    " duration " + std::to_string(r->durationMs) + " special " + std::to_string(r->special);
            for (int i = 0; i < r->count; ++i)
                text += " " + std::to_string(r->channels[i]) + ":" + Printed(r->paths[i], MAX_PATH_LEN);
            text += "\n";
        });
    }
    return out;
}

class BadFirstFile : public ::testing::TestWithParam<Family> {};

}  // namespace

TEST_P(BadFirstFile, TheCheckAndTheSearchGoOnPastIt)
{
    const Family& family = GetParam();
    TempFolder tmp;
    chmod(tmp.Path().c_str(), 0755);        // an ordinary user lists the card too
    const std::string card = tmp.Path() + "card/";
    ASSERT_EQ(RunProgram({kBin + "fixturegen", family.fixture, "--out", card, "--channels", "2", "--seconds", "2"})
                  .status,
              0);
    const std::string plugin = kBin + family.plugin;

    // The day folder's first recording gives the bad file's name, at an
    // earlier hour so that it sorts first and forms no group with the others.
    std::string day;
    std::string first;
    std::vector<DirEntry> entries;
    ASSERT_TRUE(ListDirectory(card, entries));
    for (const DirEntry& e : entries)
        if (e.isFolder && day.empty() && e.name.rfind("20", 0) == 0)
            day = card + e.name + "/";
    ASSERT_FALSE(day.empty());
    entries.clear();
    ASSERT_TRUE(ListDirectory(day, entries));
    void* library = dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto knows = reinterpret_cast<PFN_AVFILE_CheckFileName>(dlsym(library, "AVFILE_CheckFileName"));
    for (const DirEntry& e : entries)
        if (first.empty() && e.isFile && knows((day + e.name).c_str()) == RESULT_OK)
            first = e.name;
    ASSERT_GT(first.size(), family.hourAt + 2) << day;
    std::string bad = first;
    bad.replace(family.hourAt, 2, "00");
    ASSERT_EQ(knows((day + bad).c_str()), RESULT_OK) << bad;
    ASSERT_LT(bad, first);

    const std::optional<std::string> sound = RunInChildWithin(kLimit, [&] { return CheckAndSearch(plugin, card, day); });
    ASSERT_TRUE(sound.has_value());
    ASSERT_EQ(sound->rfind("check 0 ", 0), 0u) << *sound;
    ASSERT_NE(sound->find("group "), std::string::npos) << *sound;

    struct Variant {
        const char* what;
        std::function<void(const std::string& path)> make;
        bool asOrdinaryUser;
    };
    const Variant variants[] = {
        {"100 bytes of zeros", [](const std::string& path) { std::ofstream(path) << std::string(100, '\0'); }, false},
        {"a recording of mode 000 to an ordinary user",
         [&](const std::string& path) {
             std::ifstream in(day + first, std::ios::binary);
             std::ofstream(path, std::ios::binary) << in.rdbuf();
             chmod(path.c_str(), 0);
         },
         true},
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }, false},
    };
    for (const Variant& v : variants) {
        const std::string path = day + bad;
        v.make(path);
        const std::optional<std::string> seen =
            RunInChildWithin(kLimit, [&] { return CheckAndSearch(plugin, card, day); }, v.asOrdinaryUser);
        ASSERT_TRUE(seen.has_value()) << family.fixture << ", " << v.what << ": the check or the search did not end";
        EXPECT_EQ(*seen, *sound) << family.fixture << ", " << v.what;
        unlink(path.c_str());
    }

    // Opened by its name (a file named on the command line), a FIFO is refused at once.
    ASSERT_EQ(mkfifo((day + bad).c_str(), 0644), 0);
    auto open = reinterpret_cast<PFN_AVFILE_FEOpenFile>(dlsym(library, "AVFILE_FEOpenFile"));
    const std::optional<std::string> opened = RunInChildWithin(kLimit, [&] {
        void* handle = nullptr;
        return std::to_string(open((day + bad).c_str(), 0, nullptr, 0, 0, &handle));
    });
    ASSERT_TRUE(opened.has_value()) << family.fixture << ": opening a FIFO did not end";
    EXPECT_EQ(*opened, std::to_string(RESULT_FAIL)) << family.fixture;
    dlclose(library);
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, BadFirstFile, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& info) {
                             std::string name = info.param.fixture;
                             for (char& c : name)
                                 if (c == '-')
                                     c = '_';
                             return name;
                         });
