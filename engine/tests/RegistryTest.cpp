/*
 * Checks how the plug-in registry loads a folder of shared libraries and routes checks, searches
 * and opens to them. The fixture copies fake plug-ins and junk into a temporary folder, releases
 * the current CAVFileManager instance and lets a new one scan that folder; the tests then put
 * their calls to it through Registry(). That instance is shared by the whole process, so it is
 * released before each scan and again when a test ends. Readers opened through it are checked
 * against the close counter that the plug-in itself exports.
 */
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include "AVFileManager.h"
#include "TestFolder.h"

namespace {

// The digit sorts before the letters, so the locked plug-in is the first one asked. A name added
// here also changes the module count that LoadsOnlyPluginFilesInNameOrder expects.
const char* const kPlugins[] = {"fendra_0_locked.so", "fendra_a_first.so", "fendra_b_second.so",
                                "fendra_c_partial.so"};

// A folder of plug-ins beside junk that must be passed over.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : kPlugins)
            ASSERT_TRUE(CopyFileTo(std::string(FAKE_PLUGIN_DIR) + "/" + name, folder.File(name))) << name;
        // Three kinds of junk: a plug-in's name on plain text, the same on a directory, and a
        // loadable library whose name alone must keep it out.
        FILE* junk = fopen(folder.File("fendra_broken.so").c_str(), "w");
        fputs("not a library", junk);
        fclose(junk);
        mkdir(folder.File("fendra_dir.so").c_str(), 0700);
        ASSERT_TRUE(CopyFileTo(std::string(FAKE_PLUGIN_DIR) + "/fendra_b_second.so", folder.File("other.so")));
        // The scan comes last because it has to find every file already in place.
        CAVFileManager::ReleaseInstance();
        CAVFileManager::GetInstance()->ScanFolder(folder.Path());
    }
    // Runs before the folder member is destroyed, so the registry goes before the files it loaded
    // from.
    void TearDown() override { CAVFileManager::ReleaseInstance(); }

    CAVFileManager* Registry() { return CAVFileManager::GetInstance(); }

    CTestFolder folder;
};

// Returns -1 when the library is not loaded or lacks the counter. RTLD_NOLOAD keeps the query from
// loading a fresh copy, and dlclose gives back the reference that dlopen took.
int CloseCountOf(const std::string& path)
{
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!library)
        return -1;
    auto count = reinterpret_cast<int (*)()>(dlsym(library, "FAKE_CloseCount"));
    const int n = count ? count() : -1;
    dlclose(library);
    return n;
}

}  // namespace

TEST_F(RegistryTest, LoadsOnlyPluginFilesInNameOrder)
{
    // The folder holds seven names ending in .so, the four plug-ins and three pieces of junk, and
    // only the four may count.
    EXPECT_EQ(Registry()->GetModuleCount(), 4);
    EXPECT_NE(Registry()->FindModule("fendra_a_first.so"), nullptr);
    EXPECT_EQ(Registry()->FindModule("other.so"), nullptr);
    EXPECT_EQ(Registry()->FindModule("fendra_broken.so"), nullptr);
}

TEST_F(RegistryTest, FirstAcceptorWinsAndPasswordAnswersMoveOn)
{
    struct Case { const char* folder; int result; const char* plugin; const char* text1; };
    const Case cases[] = {
        // The locked plug-in sorts first and answers 2; the next one that accepts wins.
        {"/cards/shared/", 0, "fendra_a_first.so", "first"},
        {"/cards/other/", 0, "fendra_b_second.so", "second"},
    };
    for (const Case& c : cases) {
        PluginName name;
        // Filled with non-zero bytes, so the comparison holds only if CheckFolder writes the name
        // together with its terminator.
        memset(&name, 'x', sizeof(name));
        TerminalInfo terminal{};
        IoNames io{};
        EXPECT_EQ(Registry()->CheckFolder(c.folder, nullptr, 0, 1, &name, &terminal, &io), c.result) << c.folder;
        EXPECT_STREQ(name.name, c.plugin) << c.folder;
        EXPECT_STREQ(terminal.text1, c.text1) << c.folder;
    }
    PluginName name;
    EXPECT_EQ(Registry()->CheckFileName("/x/y.shared", &name), 0);
    EXPECT_STREQ(name.name, "fendra_a_first.so");
}

TEST_F(RegistryTest, NamedRoutingAndOpening)
{
    int days = 0;
    auto countDay = [](const DayRecord*, void* user) { ++*static_cast<int*>(user); };
    EXPECT_EQ(Registry()->SearchDay("/cards/", "fendra_b_second.so", &days, countDay), 0);
    EXPECT_EQ(days, 1);
    EXPECT_EQ(Registry()->SearchDay("/cards/", "fendra_none.so", &days, countDay), 1);
    EXPECT_EQ(Registry()->SearchDay("/cards/", nullptr, &days, countDay), 1);
    EXPECT_EQ(Registry()->SearchDay("/cards/", "", &days, countDay), 1);
    // Still 1 from the one routed search: the three refused ones never reached the callback.
    EXPECT_EQ(days, 1);

    FakeRecording recording;
    recording.frames.push_back(FakeFrame{FRAME_VIDEO_KEY, 1000, {1, 2, 3}});
    const std::string path = folder.File("one.fake");
    ASSERT_TRUE(WriteFakeRecording(path, recording));

    // Starts as a failure, so the 0 expected below must come from OpenReader.
    int result = 1;
    std::unique_ptr<CAVFileReader> reader(
        Registry()->OpenReader("fendra_b_second.so", path.c_str(), 0, nullptr, 0, 0, &result));
    ASSERT_TRUE(reader);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(reader->GetFirstTime(), 1000);
    // Compared as a difference, so earlier closes do not matter. Were the library not loaded, both
    // reads would give -1 and the check for -1 + 1 = 0 would fail.
    const int closedBefore = CloseCountOf(folder.File("fendra_b_second.so"));
    reader.reset();
    EXPECT_EQ(CloseCountOf(folder.File("fendra_b_second.so")), closedBefore + 1) << "closed exactly once";

    result = 1;
    EXPECT_EQ(Registry()->OpenReader("fendra_none.so", path.c_str(), 0, nullptr, 0, 0, &result), nullptr);
    EXPECT_EQ(result, 1);
    // Without a name the locked plug-in answers 2 first, and that ends the search.
    result = 1;
    EXPECT_EQ(Registry()->OpenReader(nullptr, path.c_str(), 0, nullptr, 0, 1, &result), nullptr);
    EXPECT_EQ(result, RESULT_NEED_PASSWORD);
}

TEST_F(RegistryTest, MissingEntriesFailInsteadOfCallingThroughNull)
{
    int result = 1;
    EXPECT_EQ(Registry()->OpenReader("fendra_c_partial.so", "/x/partial.fake", 0, nullptr, 0, 0, &result), nullptr);
    EXPECT_EQ(result, 1);
    auto countFile = [](const FileGroupRecord*, void*) {};
    EXPECT_EQ(Registry()->SearchFile("/x/partial/", "fendra_c_partial.so", nullptr, countFile), 1);
    CAVFileModule* partial = Registry()->FindModule("fendra_c_partial.so");
    ASSERT_NE(partial, nullptr);
    FrameRecord main{}, aux{};
    EXPECT_EQ(partial->FEReadFrame(nullptr, &main, &aux), 1);
    EXPECT_EQ(partial->CheckWaterMark(nullptr, 0), 1);
    // Unlike the calls above, which answer 1, this one is expected to report success.
    EXPECT_EQ(partial->UnInitialize(), 0);
}

// Works without the fixture, so it does its own release, scan and final release.
TEST(RegistryEmpty, AFolderWithoutPluginsRoutesNothing)
{
    CTestFolder empty;
    CAVFileManager::ReleaseInstance();
    CAVFileManager::GetInstance()->ScanFolder(empty.Path());
    // Zeroed first, so the last comparison shows that neither failed check left a name behind.
    PluginName name{};
    EXPECT_EQ(CAVFileManager::GetInstance()->CheckFolder("/x/", nullptr, 0, 0, &name, nullptr, nullptr), 1);
    EXPECT_EQ(CAVFileManager::GetInstance()->CheckFileName("/x/a.fake", &name), 1);
    EXPECT_STREQ(name.name, "");
    CAVFileManager::ReleaseInstance();
}
