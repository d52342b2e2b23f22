// The language store under threads, and the shipped language files: both
// carry every text id the program's code asks for.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <thread>
#include "IniFile.h"
#include "Language.h"
#include "TestFolders.h"

namespace {

TEST(LanguageStoreThreadTest, ThreadsShareTheCacheSafely)
{
    ScratchFolder scratch;
    std::string body = "[STRING]\n";
    // Ids 10000 to 10099 get a text; the threads ask up to 10109, so they also meet ids that must
    // come back empty.
    for (int id = 10000; id < 10100; ++id)
        body += std::to_string(id) + "=text " + std::to_string(id) + "\n";
    WriteTextFile(scratch.Path() + "zh", body);
    CLanguage* store = CLanguage::GetInstance();
    ASSERT_EQ(store->Load(scratch.Path() + "zh"), 1);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Steps of 3 from different starts make the threads overlap: those starting at 10000
            // and 10003 ask for many of the same ids at once.
            for (int round = 0; round < 20; ++round)
                for (int id = 10000 + t; id < 10110; id += 3) {
                    const QString text = store->GetString(id);
                    const QString expected = id < 10100 ? QStringLiteral("text %1").arg(id) : QString();
                    if (text != expected)
                        ++wrong;
                }
        });
    }
    // The threads use locals by reference, so they must end before the count is read and the
    // locals go.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
    // The instance is shared by the whole process; releasing it keeps these texts from later
    // tests.
    CLanguage::ReleaseInstance();
}

// Ids are asked for as GetString(10005), ShowMessageBoxText(20100, ...) or
// through a local Text(...) or CaptionOf(...) helper, with a literal id
// (or a choice of literal ids) as argument.
std::set<int> IdsUsedByTheCode()
{
    // Names that merely end in one of these words match too. The arguments run to the first ')'
    // and may span lines, but not a ';' or brace.
    const std::regex call(R"((GetString|ShowMessageBoxText|Text|CaptionOf)\(([^;{}]*?)\))");
    // Whole five-digit numbers from 10000 to 69999; a choice such as "on ? 10005 : 10006" yields
    // both.
    const std::regex id(R"(\b([1-6]\d{4})\b)");
    std::set<int> ids;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(TRAMVUE_SOURCE_DIR "/app")) {
        const std::string path = entry.path().string();
        // Test folders are left out by their place under app/, wherever the checkout lies.
        const std::string inApp = "/" + std::filesystem::relative(entry.path(), TRAMVUE_SOURCE_DIR "/app").string();
        // The slash put in front lets "/tests/" also match a test folder directly under app/.
        if (!entry.is_regular_file() || inApp.find("/tests/") != std::string::npos ||
            !(path.ends_with(".cpp") || path.ends_with(".h")))
            continue;
        const std::string text = ReadTextFile(path);
        for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it) {
            const std::string arguments = (*it)[2];
            for (std::sregex_iterator n(arguments.begin(), arguments.end(), id); n != end; ++n)
                ids.insert(std::stoi((*n)[1]));
        }
    }
    return ids;
}

TEST(LanguageFilesTest, BothLanguagesCarryEveryIdTheCodeUses)
{
    const std::set<int> used = IdsUsedByTheCode();
    // If the search found nothing, the loops below would pass without checking anything.
    ASSERT_GT(used.size(), 20u);
    for (const char* language : {"chinese", "english"}) {
        const std::string path = std::string(TRAMVUE_SOURCE_DIR "/data/language/") + language;
        ASSERT_TRUE(FileExists(path)) << path;
        for (int id : used)
            EXPECT_FALSE(IniGetString(path, "STRING", std::to_string(id).c_str(), "").empty())
                << language << " lacks text " << id;
    }
}

TEST(LanguageFilesTest, BothLanguagesHoldTheSameIds)
{
    auto keys = [](const char* language) {
        CIniFile file;
        // EXPECT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(file.Load(std::string(TRAMVUE_SOURCE_DIR "/data/language/") + language));
        std::set<std::string> out;
        for (const auto& entry : file.GetSection("STRING"))
            out.insert(entry.first);
        return out;
    };
    const auto chinese = keys("chinese");
    // Two empty sets would compare equal, so the size is checked first.
    EXPECT_GT(chinese.size(), 200u);
    EXPECT_EQ(chinese, keys("english"));
    EXPECT_EQ(IniGetString(TRAMVUE_SOURCE_DIR "/data/Player.ini", "LANGUAGE", "FILE2", ""), "english");
}

}  // namespace
