// The same argument gets the same answer from every call that takes it:
// paths and folders that do not end within their 260-byte slot, password
// lists that do not hold their count, and channel numbers no file group
// holds are refused by the checks, the searches and both opens alike, and
// nothing behind a path slot is ever read.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include "PlayerHarness.h"

namespace {

// The last bytes of a readable page, right before one that cannot be read:
// a call that reads one byte past them faults.
class CGuardedBytes {
public:
    CGuardedBytes()
    {
        page_ = size_t(sysconf(_SC_PAGESIZE));
        void* pages = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = pages == MAP_FAILED ? nullptr : static_cast<char*>(pages);
        if (base_ && mprotect(base_ + page_, page_, PROT_NONE) != 0) {
            munmap(base_, 2 * page_);
            base_ = nullptr;
        }
    }
    ~CGuardedBytes()
    {
        if (base_)
            munmap(base_, 2 * page_);
    }
    CGuardedBytes(const CGuardedBytes&) = delete;
    CGuardedBytes& operator=(const CGuardedBytes&) = delete;

    bool Ready() const { return base_ != nullptr; }
    // The last size bytes before the unreadable page.
    char* Last(size_t size) { return base_ + page_ - size; }

private:
    size_t page_ = 0;
    char* base_ = nullptr;
};

// Fills a path slot to its end with text and then 'a', without an end.
void FillWithoutEnd(char* slot, const std::string& text)
{
    memset(slot, 'a', MAX_PATH_LEN);
    memcpy(slot, text.data(), std::min(text.size(), size_t(MAX_PATH_LEN)));
}

using Slots = const char (*)[MAX_PATH_LEN];

}  // namespace

// A path that fills its whole slot with no end, the slot last before memory
// that cannot be read: every call refuses it without reading past the slot,
// the opens also as the second channel of two, leaving nothing open.
TEST(CallArguments, APathFillingItsSlotIsRefusedAndNothingBehindItIsRead)
{
    const CPlayerHarness plugins;       // loads the fake plug-ins, and unloads them at the end
    CFakeFile file;
    CGuardedBytes guarded;
    ASSERT_TRUE(guarded.Ready());
    // Two slots before the guard: the first holds a good path, the second none that ends.
    char* slots = guarded.Last(2 * MAX_PATH_LEN);
    snprintf(slots, MAX_PATH_LEN, "%s", file.paths[0]);
    char* endless = slots + MAX_PATH_LEN;
    FillWithoutEnd(endless, file.folder.Path());
    const int channels[2] = {0, 1};
    const auto noDay = [](const DayRecord*, void*) { ADD_FAILURE() << "a day was found"; };
    const auto noGroup = [](const FileGroupRecord*, void*) { ADD_FAILURE() << "a file group was found"; };
    const auto noEvent = [](const EventRecord*, void*) { ADD_FAILURE() << "an event was found"; };
    struct Case {
        const char* what;
        std::function<int()> call;
    };
    const Case cases[] = {
        {"AVPLAY_OpenFile",
         [&] {
             AVPLAY_HANDLE handle = nullptr;
             return AVPLAY_OpenFile(kFakePlugin, Slots(endless), channels, nullptr, 1, nullptr, 0, 0, &handle);
         }},
        {"AVPLAY_OpenFile, second channel",
         [&] {
             AVPLAY_HANDLE handle = nullptr;
             return AVPLAY_OpenFile(kFakePlugin, Slots(slots), channels, nullptr, 2, nullptr, 0, 0, &handle);
         }},
        {"AVPLAY_OpenConvert",
         [&] {
             AVPLAY_CONVERT_HANDLE handle = nullptr;
             return AVPLAY_OpenConvert(kFakePlugin, Slots(endless), channels, 1, 0, 0, nullptr, 0, nullptr, nullptr,
                                       &handle);
         }},
        {"AVPLAY_OpenConvert, second channel",
         [&] {
             AVPLAY_CONVERT_HANDLE handle = nullptr;
             return AVPLAY_OpenConvert(kFakePlugin, Slots(slots), channels, 2, 1, 0, nullptr, 0, nullptr, nullptr,
                                       &handle);
         }},
        {"AVPLAY_CheckFileName", [&] { PluginName name{}; return AVPLAY_CheckFileName(endless, &name); }},
        {"AVPLAY_CheckFolder",
         [&] {
             PluginName name{};
             return AVPLAY_CheckFolder(endless, nullptr, 0, 0, &name, nullptr, nullptr);
         }},
        {"AVPLAY_SearchDay", [&] { return AVPLAY_SearchDay(endless, kFakePlugin, nullptr, noDay); }},
        {"AVPLAY_SearchFile", [&] { return AVPLAY_SearchFile(endless, kFakePlugin, nullptr, noGroup); }},
        {"AVPLAY_SearchEvent", [&] { return AVPLAY_SearchEvent(endless, kFakePlugin, nullptr, noEvent); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), 1) << c.what;
        EXPECT_EQ(FakeOpenCount(), FakeCloseCount()) << c.what << " left a recording open";
    }
}

// Answers that the header fixes, and that every call taking the argument
// gives alike, beside the same calls with good arguments.
TEST(CallArguments, EveryCallGivesTheSameArgumentTheSameAnswer)
{
    const CPlayerHarness plugins;       // loads the fake plug-ins, and unloads them at the end
    CFakeFile file;
    const std::string folder = file.folder.Path();
    const std::string tooLong = "/" + std::string(100000, 'a') + "/";
    PasswordEntry passwords[3] = {};
    std::atomic<int> found{0};
    const auto day = [](const DayRecord*, void* user) { ++*static_cast<std::atomic<int>*>(user); };
    const auto group = [](const FileGroupRecord*, void* user) { ++*static_cast<std::atomic<int>*>(user); };
    const auto event = [](const EventRecord*, void* user) { ++*static_cast<std::atomic<int>*>(user); };
    const auto check = [&](const char* where, const PasswordEntry* list, int count) {
        PluginName name{};
        return AVPLAY_CheckFolder(where, list, count, 0, &name, nullptr, nullptr);
    };
    const auto open = [&](const PasswordEntry* list, int count, int channel) {
        const int channels[1] = {channel};
        AVPLAY_HANDLE handle = nullptr;
        const int result =
            AVPLAY_OpenFile(kFakePlugin, file.paths, channels, nullptr, 1, list, count, 0, &handle);
        AVPLAY_CloseFile(handle);
        return result;
    };
    const auto convert = [&](const PasswordEntry* list, int count, int channel) {
        const int channels[1] = {channel};
        AVPLAY_CONVERT_HANDLE handle = nullptr;
        const int result =
            AVPLAY_OpenConvert(kFakePlugin, file.paths, channels, 1, 0, 0, list, count, nullptr, nullptr, &handle);
        AVPLAY_CloseConvert(handle);
        return result;
    };
    struct Case {
        const char* what;
        std::function<int()> call;
        int expected;
        int records;            // the records a search gives
    };
    const Case cases[] = {
        {"SearchDay, null folder", [&] { return AVPLAY_SearchDay(nullptr, kFakePlugin, &found, day); }, 1, 0},
        {"SearchFile, null folder", [&] { return AVPLAY_SearchFile(nullptr, kFakePlugin, &found, group); }, 1, 0},
        {"SearchEvent, null folder", [&] { return AVPLAY_SearchEvent(nullptr, kFakePlugin, &found, event); }, 1, 0},
        {"SearchDay, folder of 100,000 characters",
         [&] { return AVPLAY_SearchDay(tooLong.c_str(), kFakePlugin, &found, day); }, 1, 0},
        {"SearchFile, folder of 100,000 characters",
         [&] { return AVPLAY_SearchFile(tooLong.c_str(), kFakePlugin, &found, group); }, 1, 0},
        {"SearchEvent, folder of 100,000 characters",
         [&] { return AVPLAY_SearchEvent(tooLong.c_str(), kFakePlugin, &found, event); }, 1, 0},
        {"SearchDay", [&] { return AVPLAY_SearchDay(folder.c_str(), kFakePlugin, &found, day); }, 0, 1},
        {"SearchFile", [&] { return AVPLAY_SearchFile(folder.c_str(), kFakePlugin, &found, group); }, 0, 1},
        {"SearchEvent", [&] { return AVPLAY_SearchEvent(folder.c_str(), kFakePlugin, &found, event); }, 0, 1},

        {"CheckFolder, folder of 100,000 characters", [&] { return check(tooLong.c_str(), nullptr, 0); }, 1, 0},
        {"CheckFileName, path of 100,000 characters",
         [&] { PluginName name{}; return AVPLAY_CheckFileName((tooLong + "a.fake").c_str(), &name); }, 1, 0},
        {"CheckFileName", [&] { PluginName name{}; return AVPLAY_CheckFileName(file.paths[0], &name); }, 0, 0},

        {"CheckFolder, password count -1", [&] { return check(folder.c_str(), passwords, -1); }, 1, 0},
        {"CheckFolder, no list and a count of 3", [&] { return check(folder.c_str(), nullptr, 3); }, 1, 0},
        {"CheckFolder, three passwords", [&] { return check(folder.c_str(), passwords, 3); }, 0, 0},
        {"CheckFolder, no passwords", [&] { return check(folder.c_str(), nullptr, 0); }, 0, 0},
        {"OpenFile, password count -1", [&] { return open(passwords, -1, 0); }, 1, 0},
        {"OpenFile, no list and a count of 3", [&] { return open(nullptr, 3, 0); }, 1, 0},
        {"OpenFile, three passwords", [&] { return open(passwords, 3, 0); }, 0, 0},
        {"OpenConvert, password count -3", [&] { return convert(passwords, -3, 0); }, 1, 0},
        {"OpenConvert, no list and a count of 3", [&] { return convert(nullptr, 3, 0); }, 1, 0},
        {"OpenConvert, three passwords", [&] { return convert(passwords, 3, 0); }, 0, 0},

        {"OpenFile, channel 1000", [&] { return open(nullptr, 0, 1000); }, 1, 0},
        {"OpenFile, channel INT_MIN", [&] { return open(nullptr, 0, INT_MIN); }, 1, 0},
        {"OpenFile, channel -1", [&] { return open(nullptr, 0, -1); }, 1, 0},
        {"OpenFile, channel 16", [&] { return open(nullptr, 0, MAX_GROUP_CHANNELS); }, 1, 0},
        {"OpenFile, channel 15", [&] { return open(nullptr, 0, MAX_GROUP_CHANNELS - 1); }, 0, 0},
        {"OpenConvert, channel 1000", [&] { return convert(nullptr, 0, 1000); }, 1, 0},
        {"OpenConvert, channel INT_MIN", [&] { return convert(nullptr, 0, INT_MIN); }, 1, 0},
        {"OpenConvert, channel -1", [&] { return convert(nullptr, 0, -1); }, 1, 0},
        {"OpenConvert, channel 16", [&] { return convert(nullptr, 0, MAX_GROUP_CHANNELS); }, 1, 0},
        {"OpenConvert, channel 15", [&] { return convert(nullptr, 0, MAX_GROUP_CHANNELS - 1); }, 0, 0},
    };
    for (const Case& c : cases) {
        found = 0;
        EXPECT_EQ(c.call(), c.expected) << c.what;
        EXPECT_EQ(found.load(), c.records) << c.what;
        EXPECT_EQ(FakeOpenCount(), FakeCloseCount()) << c.what << " left a recording open";
    }
}
