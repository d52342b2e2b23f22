// The profile functions with the Windows semantics.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "IniFile.h"
#include "PathUtil.h"
#include "TempFolder.h"
#include "Watchdog.h"

namespace {

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The same bytes for a seed every time.
std::string RandomBytes(size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random() & 0xFF);
    return bytes;
}

TEST(IniFile, ReadsWithTheProfileRules)
{
    TempFolder temp;
    const std::string path = temp / "Player.ini";
    WriteText(path,
              "\xEF\xBB\xBF; comment\r\n"
              "orphan=1\r\n"
              "[ Log ]\r\n"
              "  Level = 3  \r\n"
              "name=\"  quoted  \"\r\n"
              "single='x'\r\n"
              "half=\"x\r\n"
              "number=12abc\r\n"
              "word=abc\r\n"
              "negative=-7\r\n"
              "empty=\r\n"
              "[Other]\r\n"
              "level=9\r\n"
              "[LOG]\r\n"
              "late=1\r\n");
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    const Case strings[] = {
        {"LOG", "LEVEL", "3"},           {"log", "level", "3"},    {"Log", "name", "  quoted  "},
        {"Log", "single", "x"},          {"Log", "half", "\"x"},   {"Log", "empty", ""},
        {"Log", "missing", "def"},       {"Nope", "level", "def"}, {"Other", "LEVEL", "9"},
        {"Log", "late", "def"},          // a repeated section is not searched
        {"Log", "orphan", "def"},
    };
    for (const Case& c : strings)
        EXPECT_EQ(IniGetString(path, c.section, c.key, "def"), c.value) << c.section << "/" << c.key;

    EXPECT_EQ(IniGetString(path, "Log", "name", "", 5), "  qu");
    EXPECT_EQ(IniGetString(path, "Log", "missing", nullptr), "");
    EXPECT_EQ(IniGetInt(path, "log", "level", 2), 3);
    EXPECT_EQ(IniGetInt(path, "log", "number", 2), 12);
    EXPECT_EQ(IniGetInt(path, "log", "word", 2), 0);
    EXPECT_EQ(IniGetInt(path, "log", "negative", 2), -7);
    EXPECT_EQ(IniGetInt(path, "log", "missing", 2), 2);
    EXPECT_EQ(IniGetInt(temp / "absent.ini", "LOG", "SIZE", 5), 5);

    CIniFile file;
    ASSERT_TRUE(file.Load(path));
    EXPECT_EQ(file.GetSectionNames(), (std::vector<std::string>{"Log", "Other", "LOG"}));
    const auto other = file.GetSection("OTHER");
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].first, "level");
    EXPECT_FALSE(CIniFile().Load(temp / "absent.ini"));
}

TEST(IniFile, WritesKeysSectionsAndDeletions)
{
    TempFolder temp;
    const std::string path = temp / "sub.ini";
    EXPECT_EQ(IniWriteString(path, "APP", "title", "Tramvue"), 1);    // creates the file
    EXPECT_EQ(IniWriteInt(path, "LOG", "LEVEL", 4), 1);
    EXPECT_EQ(IniWriteString(path, "app", "TITLE", "Other"), 1);      // same key, other case
    EXPECT_EQ(IniWriteString(path, "APP", "second", "2"), 1);
    EXPECT_EQ(ReadText(path), "[APP]\nTITLE=Other\nsecond=2\n[LOG]\nLEVEL=4\n");

    EXPECT_EQ(IniWriteString(path, "APP", "second", nullptr), 1);     // deletes the key
    EXPECT_EQ(IniWriteString(path, "LOG", nullptr, nullptr), 1);      // deletes the section
    EXPECT_EQ(ReadText(path), "[APP]\nTITLE=Other\n");
    EXPECT_EQ(IniWriteString(path, "NONE", "x", nullptr), 1);
    EXPECT_EQ(IniGetString(path, "APP", "title", ""), "Other");
}

TEST(IniFile, RewriteKeepsCommentsAndMode)
{
    TempFolder temp;
    const std::string path = temp / "keep.ini";
    WriteText(path, "; settings\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
    chmod(path.c_str(), 0600);
    EXPECT_EQ(IniWriteString(path, "a", "z", "3"), 1);
    EXPECT_EQ(ReadText(path), "; settings\r\n[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A profile the write creates gets the mode any new file gets under the umask.
TEST(IniFile, NewFileFollowsTheUmask)
{
    TempFolder temp;
    const struct {
        mode_t umask;
        unsigned mode;
    } cases[] = {{022, 0644}, {027, 0640}, {077, 0600}, {002, 0664}};
    for (const auto& c : cases) {
        const std::string path = temp / ("new" + std::to_string(c.umask) + ".ini");
        const mode_t old = umask(c.umask);
        const int written = IniWriteString(path, "A", "k", "v");
        umask(old);
        ASSERT_EQ(written, 1);
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.mode) << "umask " << std::oct << c.umask;
    }
}

TEST(IniFile, RefusesTextThatWouldAddLines)
{
    TempFolder temp;
    const std::string path = temp / "safe.ini";
    EXPECT_EQ(IniWriteString(path, "A", "key", "v\n[ADMIN]\npassword=x"), 0);
    EXPECT_EQ(IniWriteString(path, "A", "k=ey", "v"), 0);
    EXPECT_EQ(IniWriteString(path, "A]", "key", "v"), 0);
    EXPECT_EQ(IniWriteString(path, nullptr, "key", "v"), 0);
    EXPECT_EQ(IniWriteString(temp / "no/such/folder.ini", "A", "key", "v"), 0);
    EXPECT_FALSE(FileExists(path));
}

// What a write puts in a profile reads back as written. Blanks at either
// end of a value and quotes around it, which a read takes off, are kept by
// quoting the value; a control byte, which would make the file no text, is
// refused with its key and the file stays as it was, readable.
TEST(IniFile, WhatIsWrittenReadsBackAsWritten)
{
    TempFolder temp;
    const std::string path = temp / "back.ini";
    const std::string kept[] = {
        "/media/card/",   " lead",        "trail ",          "\ttabs\t",     "in\tside",    "\"quoted\"",
        "'single'",       "\"",            "\"half",           "; not a note", "[no section]", "a=b=c",
        "中文 文件夹",    "\xe9t\xe9",      "",                 "  ",
    };
    for (const std::string& value : kept) {
        SCOPED_TRACE(value);
        WriteText(path, "[A]\nother=1\n");
        ASSERT_EQ(IniWriteString(path, "A", "key", value.c_str()), 1);
        EXPECT_EQ(IniGetString(path, "A", "key", "def"), value);
        EXPECT_EQ(IniGetInt(path, "A", "other", 0), 1);
        ASSERT_EQ(IniWriteChanges(path, {{"A", "key", value}}), 1);
        CIniFile file;
        EXPECT_TRUE(file.Load(path));
        EXPECT_EQ(file.GetString("A", "key", "def"), value);
    }

    const std::string before = "[A]\nother=1\nkey=old\n";
    const struct {
        const char* what;
        IniChange change;
    } refused[] = {
        {"0x01 in a value", {"A", "key", "/media/x\x01y/"}},
        {"0x08 in a value", {"A", "key", "/media/x\by/"}},
        {"0x1b in a value", {"A", "key", "/media/x\x1by/"}},
        {"0x7f in a value", {"A", "key", "/media/x\x7fy/"}},
        {"0x1b in a key", {"A", "k\x1b", "v"}},
        {"0x7f in a section", {"A\x7f", "key", "v"}},
        {"a key read as a note", {"A", "; key", "v"}},
        {"a key read as a section", {"A", "[key]", "v"}},
        {"blanks around a key", {"A", " key ", "v"}},
        {"blanks around a section", {" A ", "key", "v"}},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        WriteText(path, before);
        EXPECT_EQ(IniWriteChanges(path, {r.change}), 0);
        EXPECT_EQ(IniWriteString(path, r.change.section.c_str(), r.change.key->c_str(), r.change.value->c_str()), 0);
        // With another change in the same write, neither is written.
        EXPECT_EQ(IniWriteChanges(path, {{"A", "other", "2"}, r.change}), 0);
        EXPECT_EQ(ReadText(path), before);
        CIniFile file;
        EXPECT_TRUE(file.Load(path));
        EXPECT_EQ(file.GetString("A", "key", ""), "old");
        EXPECT_EQ(IniWriteString(path, "A", "other", "3"), 1);
        EXPECT_EQ(IniGetInt(path, "A", "other", 0), 3);
    }
}

// Two copies of the program write keys of one file at the same time: every
// key either of them wrote is there at the end.
// Each writer waits while the others take the lock in turn, however long the
// queue, so that no write is refused and no key lost.
// The writers are forked before the watchdog's thread starts: a child forked
// while another thread is being made can inherit a lock of the memory
// allocator that nobody will release (seen under AddressSanitizer), and would
// hang at its first allocation. Each writer has a time limit of its own, so
// that none can outlive the test and keep its output open.
TEST(IniFile, ProcessesWritingOneFileKeepEachOthersKeys)
{
    TempFolder temp;
    const std::string path = temp / "shared.ini";
    WriteText(path, "[MAP]\nTYPE=0\n");
    constexpr int kWriters = 4, kKeys = 60;
    constexpr unsigned kWriterLimitSeconds = 150;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            alarm(kWriterLimitSeconds);
            int failed = 0;
            for (int k = 0; k < kKeys; ++k) {
                const std::string key = "W" + std::to_string(w) + "K" + std::to_string(k);
                failed += IniWriteString(path, w % 2 ? "MAP" : "VIDEO", key.c_str(), key.c_str()) != 1;
                failed += IniWriteString(path, "MAP", "LONGITUDE", key.c_str()) != 1;
            }
            _exit(failed == 0 ? 0 : 1);
        }
        children.push_back(child);
    }
    CWatchdog watchdog("four processes writing one profile", std::chrono::minutes(3));
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    CIniFile file;
    ASSERT_TRUE(file.Load(path));
    int missing = 0;
    for (int w = 0; w < kWriters; ++w) {
        for (int k = 0; k < kKeys; ++k) {
            const std::string key = "W" + std::to_string(w) + "K" + std::to_string(k);
            missing += file.GetString(w % 2 ? "MAP" : "VIDEO", key.c_str(), "") != key;
        }
    }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(file.GetString("MAP", "TYPE", ""), "0");
    EXPECT_EQ(file.GetSectionNames().size(), 2u);   // no section written twice
}

// What a hand editor leaves reads as the profile it is: comments of either
// kind, blank and indented lines, blanks around names and values, tabs, a
// byte-order mark, CRLF or LF line ends, no line end at the end, UTF-8 text.
TEST(IniFile, WhatAnEditorLeavesStaysReadable)
{
    TempFolder temp;
    const std::string path = temp / "edited.ini";
    const char* const files[] = {
        "[VIDEO]\nWNDNUM=3\nNAME=中文\n",
        "\xEF\xBB\xBF[VIDEO]\r\nWNDNUM=3\r\nNAME=中文\r\n",
        "; settings\n# edited by hand\n\n   \n[VIDEO]\n\tWNDNUM = 3 \nNAME=中文",
        "  [ VIDEO ]  \n  ; indented\nWNDNUM\t=\t3\t\nNAME=中文\nEMPTY=\n",
        "orphan=1\n[VIDEO]\nWNDNUM=3\nNAME=中文\n[]\n",
    };
    for (const char* text : files) {
        SCOPED_TRACE(text);
        WriteText(path, text);
        CIniFile file;
        EXPECT_TRUE(file.Load(path));
        EXPECT_FALSE(file.IsDamaged());
        EXPECT_EQ(file.GetInt("VIDEO", "WNDNUM", 0), 3);
        EXPECT_EQ(file.GetString("VIDEO", "NAME", ""), "中文");
        EXPECT_EQ(IniWriteString(path, "VIDEO", "WNDNUM", "1"), 1);
        EXPECT_EQ(IniGetInt(path, "VIDEO", "WNDNUM", 0), 1);
    }
    // The seed settings file the program ships.
    CIniFile seed;
    EXPECT_TRUE(seed.Load(TRAMVUE_SOURCE_DIR "/data/Player.ini"));
    EXPECT_EQ(seed.GetInt("LANGUAGE", "COUNT", 0), 2);
}

// A line that is neither a section nor a key with a name (a translator's
// note without ';', in Chinese too, a "//" comment, a key without a name) is
// skipped as the profile functions skip it: the keys around it read, and a
// write keeps it where it stands.
TEST(IniFile, StrayLinesAreSkippedAndKept)
{
    TempFolder temp;
    const std::string path = temp / "stray.ini";
    const char* const strays[] = {
        "Translated by Li Wei, 2019",
        "译者：张伟（审校：王芳）",
        "// 10005 is the window title",
        "=Cancel",
        "no equals sign",
        "\t  indented note  ",
        "=",
    };
    for (const char* stray : strays) {
        SCOPED_TRACE(stray);
        // Before the first section, between keys, and last without a line end.
        const std::string text = std::string(stray) + "\n[STRING]\n10001=OK\n" + stray + "\n10005=Tramvue\n" + stray;
        WriteText(path, text);
        CIniFile file;
        EXPECT_TRUE(file.Load(path));
        EXPECT_FALSE(file.IsDamaged());
        EXPECT_EQ(file.GetString("STRING", "10001", ""), "OK");
        EXPECT_EQ(file.GetString("STRING", "10005", ""), "Tramvue");
        EXPECT_EQ(IniGetString(path, "STRING", "10005", ""), "Tramvue");
        EXPECT_EQ(IniWriteString(path, "STRING", "10001", "Yes"), 1);
        EXPECT_EQ(IniWriteString(path, "STRING", "10002", "No"), 1);
        EXPECT_EQ(ReadText(path), std::string(stray) + "\n[STRING]\n10001=Yes\n" + stray + "\n10005=Tramvue\n10002=No\n" +
                                      stray + "\n");
        EXPECT_EQ(IniGetString(path, "STRING", "10001", ""), "Yes");
    }
}

// A profile that cannot be read in full is damaged: reads give the defaults
// at once (a FIFO is never waited on, a huge file never read), and no write
// replaces it with the little that could be read. So is a file that is no
// text: random bytes, a NUL or another control byte, UTF-16.
TEST(IniFile, DamagedFileGivesDefaultsAndIsNeverReplaced)
{
    CWatchdog watchdog("reading and writing damaged profiles", std::chrono::seconds(60));
    TempFolder temp;
    const std::string head = "[A]\nkey=old\n";
    const struct {
        const char* what;
        std::function<void(const std::string&)> make;
    } cases[] = {
        {"one byte over the limit",
         [&](const std::string& path) {
             WriteText(path, head + std::string(kMaxIniFileBytes + 1 - head.size(), ';'));
         }},
        {"100 MB", [&](const std::string& path) {
             WriteText(path, head);
             ASSERT_EQ(truncate(path.c_str(), 100 << 20), 0);
         }},
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
        {"a folder", [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); }},
        {"5,000 random bytes", [&](const std::string& path) { WriteText(path, head + RandomBytes(5000, 53)); }},
        {"a NUL in a value", [&](const std::string& path) { WriteText(path, head + std::string("b=1\0", 4) + "\n"); }},
        {"an escape character", [&](const std::string& path) { WriteText(path, head + "b=\x1B[2J\n"); }},
        {"UTF-16", [&](const std::string& path) {
             std::string wide = "\xFF\xFE";
             for (const char c : head)
                 wide += std::string{c, '\0'};
             WriteText(path, wide);
         }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        watchdog.Say(c.what);
        const std::string path = temp / ("damaged" + std::to_string(n++) + ".ini");
        c.make(path);
        struct stat before {};
        ASSERT_EQ(lstat(path.c_str(), &before), 0);
        CIniFile file;
        EXPECT_FALSE(file.Load(path));
        EXPECT_TRUE(file.IsDamaged());
        EXPECT_EQ(file.GetString("A", "key", "def"), "def");
        EXPECT_EQ(IniGetString(path, "A", "key", "def"), "def");
        EXPECT_EQ(IniGetInt(path, "A", "key", 7), 7);
        EXPECT_EQ(IniWriteString(path, "A", "key", "new"), 0);
        EXPECT_EQ(IniWriteChanges(path, {{"B", "x", "1"}}), 0);
        struct stat after {};
        ASSERT_EQ(lstat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
    }

    // Up to the limit a file is read, a single line of almost all of it too.
    const std::string path = temp / "full.ini";
    const std::string tail = "\n[B]\nlast=1\n";
    WriteText(path, head + "long=" + std::string(kMaxIniFileBytes - head.size() - 5 - tail.size(), 'x') + tail);
    CIniFile file;
    EXPECT_TRUE(file.Load(path));
    EXPECT_FALSE(file.IsDamaged());
    EXPECT_EQ(file.GetString("A", "key", ""), "old");
    EXPECT_EQ(file.GetInt("B", "last", 0), 1);
    CIniFile missing;
    EXPECT_FALSE(missing.Load(temp / "absent.ini"));
    EXPECT_FALSE(missing.IsDamaged());
}

// Several changes go in one write, all or none; an update decides its
// changes on the file as it stands under the lock.
TEST(IniFile, ChangesAreWrittenTogether)
{
    TempFolder temp;
    const std::string path = temp / "batch.ini";
    WriteText(path, "[A]\nx=1\ny=2\n[B]\nz=3\n");
    EXPECT_EQ(IniWriteChanges(path, {{"A", "x", "10"}, {"A", "y", std::nullopt}, {"C", "w", "4"}}), 1);
    EXPECT_EQ(ReadText(path), "[A]\nx=10\n[B]\nz=3\n[C]\nw=4\n");
    // One change that would add lines refuses them all.
    EXPECT_EQ(IniWriteChanges(path, {{"A", "x", "11"}, {"A", "bad", "v\n[ADMIN]"}}), 0);
    EXPECT_EQ(IniWriteChanges(path, {{"A", "x", "11"}, {"A", std::string("n\0ul", 4), "v"}}), 0);
    EXPECT_EQ(ReadText(path), "[A]\nx=10\n[B]\nz=3\n[C]\nw=4\n");

    EXPECT_EQ(IniUpdate(path, [](const CIniFile& now) {
                  const int x = now.GetInt("A", "x", 0);
                  return std::vector<IniChange>{{"A", "x", std::to_string(x + 1)}, {"B", std::nullopt, std::nullopt}};
              }),
              1);
    EXPECT_EQ(ReadText(path), "[A]\nx=11\n[C]\nw=4\n");
}

// A write keeps the file's line ends (those of its first line) and its
// byte-order mark, as the editor that made it left them.
TEST(IniFile, RewriteKeepsLineEndsAndByteOrderMark)
{
    TempFolder temp;
    const std::string path = temp / "ends.ini";
    const struct {
        const char* what;
        std::string before, after;
    } cases[] = {
        {"LF", "[A]\nx=1\n", "[A]\nx=2\n[B]\ny=3\n"},
        {"mark and CRLF", "\xEF\xBB\xBF[A]\r\nx=1\r\n", "\xEF\xBB\xBF[A]\r\nx=2\r\n[B]\r\ny=3\r\n"},
        {"mark, LF, no last line end", "\xEF\xBB\xBF[A]\nx=1", "\xEF\xBB\xBF[A]\nx=2\n[B]\ny=3\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText(path, c.before);
        EXPECT_EQ(IniWriteChanges(path, {{"A", "x", "2"}, {"B", "y", "3"}}), 1);
        EXPECT_EQ(ReadText(path), c.after);
    }
}

// A write that would make the file longer than a read takes is refused and
// the file stays as it was, readable and writable: a profile the writer let
// grow past the limit would read as damaged from then on. The limit counts
// what lands on disk, line ends and byte-order mark included.
TEST(IniFile, WritePastTheReadersLimitIsRefused)
{
    TempFolder temp;
    const std::string path = temp / "big.ini";
    // A file of exactly size bytes: "key" first, the rest padding.
    const auto fill = [&](const std::string& mark, const std::string& end, size_t size) {
        const std::string head = mark + "[A]" + end + "key=old" + end + "pad=";
        const std::string text = head + std::string(size - head.size() - end.size(), 'x') + end;
        WriteText(path, text);
        return text;
    };
    const struct {
        const char* what;
        std::string mark, end;
        size_t size;
        IniChange change;
        int written;
    } cases[] = {
        {"up to the limit", "", "\n", kMaxIniFileBytes - 10, {"A", "key", "old" + std::string(10, 'y')}, 1},
        {"a byte past it", "", "\n", kMaxIniFileBytes - 10, {"A", "key", "old" + std::string(11, 'y')}, 0},
        {"a new section past it", "", "\n", kMaxIniFileBytes - 5, {"B", "k", "v"}, 0},
        {"shorter, at the limit", "", "\n", kMaxIniFileBytes, {"A", "key", "o"}, 1},
        // "k2=v" fits with its LF, not with the CRLF the file's lines end in.
        {"CRLF counted", "", "\r\n", kMaxIniFileBytes - 5, {"A", "k2", "v"}, 0},
        {"mark counted", "\xEF\xBB\xBF", "\n", kMaxIniFileBytes - 2, {"A", "key", "old123"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = fill(c.mark, c.end, c.size);
        ASSERT_EQ(before.size(), c.size);
        EXPECT_EQ(IniWriteChanges(path, {c.change}), c.written);
        CIniFile file;
        EXPECT_TRUE(file.Load(path));
        if (c.written) {
            EXPECT_LE(ReadText(path).size(), kMaxIniFileBytes);
            EXPECT_EQ(file.Lookup(c.change.section.c_str(), c.change.key->c_str()), c.change.value);
            continue;
        }
        EXPECT_EQ(ReadText(path), before);
        EXPECT_EQ(file.GetString("A", "key", ""), "old");
        EXPECT_EQ(IniWriteString(path, "A", "key", "new"), 1);
        EXPECT_EQ(IniGetString(path, "A", "key", ""), "new");
    }
}

// A profile that is a symbolic link to a file of the user's own (as dotfile
// managers keep them) is written through the link: the file it leads to is
// replaced whole, keeping its mode, and the link stays. A link that leads to
// no file, or to another user's, is refused, and everything stays as it was.
TEST(IniFile, LinkedProfileIsWrittenThroughItsLink)
{
    TempFolder temp;
    ASSERT_EQ(mkdir((temp / "dotfiles").c_str(), 0700), 0);
    const std::string real = temp / "dotfiles/Player.ini";
    WriteText(real, "[A]\nkey=old\n");
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    const struct {
        const char* what;
        std::string link, to;
    } cases[] = {
        {"absolute", temp / "absolute.ini", real},
        {"relative", temp / "relative.ini", "dotfiles/Player.ini"},
        {"through another link", temp / "chained.ini", "absolute.ini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(symlink(c.to.c_str(), c.link.c_str()), 0);
        EXPECT_EQ(IniWriteString(c.link, "A", "key", c.what), 1);
        EXPECT_EQ(ReadText(real), std::string("[A]\nkey=") + c.what + "\n");
        struct stat st {};
        ASSERT_EQ(lstat(c.link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        ASSERT_EQ(lstat(real.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    }

    const std::string dangling = temp / "dangling.ini";
    ASSERT_EQ(symlink("dotfiles/missing.ini", dangling.c_str()), 0);
    EXPECT_EQ(IniWriteString(dangling, "A", "key", "new"), 0);
    struct stat st {};
    ASSERT_EQ(lstat(dangling.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_FALSE(FileExists(temp / "dotfiles/missing.ini"));

    if (geteuid() != 0)
        GTEST_SKIP() << "a link to another user's file needs root to give a file to another user";
    const std::string others = temp / "dotfiles/others.ini";
    WriteText(others, "[A]\nkey=theirs\n");
    ASSERT_EQ(chown(others.c_str(), 65534, 65534), 0);
    const std::string link = temp / "others.ini";
    ASSERT_EQ(symlink(others.c_str(), link.c_str()), 0);
    EXPECT_EQ(IniWriteString(link, "A", "key", "mine"), 0);
    EXPECT_EQ(ReadText(others), "[A]\nkey=theirs\n");
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// Deleting a section deletes every copy of it: a list saved by deleting its
// section and writing it anew (the login history) brings back no name of a
// second copy.
TEST(IniFile, DeletingASectionDeletesEveryCopy)
{
    TempFolder temp;
    const std::string path = temp / "history.ini";
    WriteText(path, "[Login]\nN1=ann\nN2=bob\n[Other]\nx=1\n[LOGIN]\nN1=old\nN3=cid\n[login]\nN4=eve\n");
    EXPECT_EQ(IniWriteChanges(path, {{"Login", std::nullopt, std::nullopt}, {"Login", "N1", "dan"}}), 1);
    EXPECT_EQ(ReadText(path), "[Other]\nx=1\n[Login]\nN1=dan\n");
    EXPECT_EQ(IniWriteString(path, "login", nullptr, nullptr), 1);
    EXPECT_EQ(ReadText(path), "[Other]\nx=1\n");
}

// Other copies of the program write one after another, each holding the
// lock for a moment, for longer than one holder may keep it: a writer queued
// behind them waits its turn however long the queue is, and its key is
// written.
TEST(IniFile, WriterWaitsForOtherCopiesPassingTheLockAlong)
{
    CWatchdog watchdog("a write behind a queue of other writers", std::chrono::seconds(60));
    TempFolder temp;
    const std::string path = temp / "queue.ini";
    WriteText(path, "[A]\nkey=old\n");
    // The queue hands the lock on without a gap: one open file holds it
    // throughout, and each turn counts itself in the lock file as every
    // holder does. (A queue that let go between turns would let the writer
    // in at the first hand-off, and the test would prove nothing.)
    constexpr int kTurns = 20;
    constexpr auto kTurn = std::chrono::milliseconds(200);     // 4 s in all, twice what one holder may take
    std::promise<void> holding;
    std::thread queue([&] {
        const int fd = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        const bool locked = fd >= 0 && flock(fd, LOCK_EX) == 0;
        holding.set_value();
        for (int turn = 0; locked && turn < kTurns; ++turn) {
            uint64_t count = 0;
            if (pread(fd, &count, sizeof count, 0) != static_cast<ssize_t>(sizeof count))
                count = 0;
            ++count;
            if (pwrite(fd, &count, sizeof count, 0) != static_cast<ssize_t>(sizeof count))
                break;
            std::this_thread::sleep_for(kTurn);
        }
        if (fd >= 0)
            close(fd);
    });
    holding.get_future().wait();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(IniWriteString(path, "A", "key", "new"), 1);
    const auto waited = std::chrono::steady_clock::now() - start;
    queue.join();
    EXPECT_EQ(IniGetString(path, "A", "key", ""), "new");
    EXPECT_GE(waited, (kTurns - 1) * kTurn);   // it was the queue it waited for
}

// A lock held by a process that does not let go (stopped, or on a file
// system that no longer answers) refuses the write in bounded time.
TEST(IniFile, WriteRefusedWhenAnotherProcessHoldsTheLock)
{
    CWatchdog watchdog("a write waiting for another process's lock", std::chrono::seconds(30));
    TempFolder temp;
    const std::string path = temp / "held.ini";
    WriteText(path, "[A]\nkey=old\n");
    // A lock of another open file counts as another process's.
    const int held = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    EXPECT_EQ(IniWriteString(path, "A", "key", "new"), 0);
    EXPECT_EQ(IniGetString(path, "A", "key", ""), "old");
    close(held);
    EXPECT_EQ(IniWriteString(path, "A", "key", "new"), 1);
    EXPECT_EQ(IniGetString(path, "A", "key", ""), "new");
}

} // namespace
