// The saved passwords of protected recordings: the file's layout and mode,
// what a damaged file gives, the refusal of a password that does not fit,
// and the copy of the list that other threads take.
#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <thread>
#include "Language.h"
#include "Setting.h"
#include "TestFolders.h"

namespace {

// These tests save passwords through CSetting and check both the list in memory and the bytes of
// authz.dat. Start builds a new store over the same folders, so calling it again acts as a
// restart: what the new store lists came from the file. The list can hold many passwords, while
// the file holds a header and at most one record.
class PasswordStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        config_ = scratch_.Make("config");
        data_ = scratch_.Make("data");
        setenv("HOME", scratch_.Make("home").c_str(), 1);
    }
    void TearDown() override { CLanguage::ReleaseInstance(); }

    std::unique_ptr<CSetting> Start()
    {
        auto setting = std::make_unique<CSetting>();
        // The folders come first, because Load looks for its files in them.
        setting->SetFolders(data_ + "tramvue", data_, config_);
        setting->Load({"tramvue"});
        return setting;
    }
    std::string File() const { return config_ + "authz.dat"; }
    // The length is bounded by the 40 bytes of the record, so an entry without a terminating zero
    // is not read past its end.
    static std::string Text(const PasswordEntry& entry) { return std::string(entry.text, strnlen(entry.text, 40)); }

    ScratchFolder scratch_;
    std::string config_, data_;
};

TEST_F(PasswordStoreTest, SavedPasswordRoundTripsInAPrivateFileWithoutClearText)
{
    auto setting = Start();
    EXPECT_EQ(setting->GetPasswordCount(), 0);
    ASSERT_TRUE(setting->AddPassword(std::string("Secret88")));
    EXPECT_EQ(setting->GetPasswordFilePath(), File());
    EXPECT_EQ(FileMode(File()), 0600u);
    const std::string bytes = ReadTextFile(File());
    // 16 bytes of header and one record of 40 make 56.
    ASSERT_EQ(bytes.size(), 56u);
    // Four little-endian 32-bit numbers: 0x99776655, 0, the password length 8, and 0.
    const uint8_t header[] = {0x55, 0x66, 0x77, 0x99, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes.data(), header, 16), 0);
    EXPECT_EQ(bytes.find("Secret88"), std::string::npos);
    // The 8 scrambled bytes end at 16 + 8 = 24; the other 32 bytes of the record stay zero, so
    // scrambling stops at the length.
    EXPECT_EQ(bytes.substr(24), std::string(32, '\0'));

    auto again = Start();
    EXPECT_TRUE(again->HasSavedPassword());
    const auto list = again->GetPasswords();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(Text(list[0]), "Secret88");
}

TEST_F(PasswordStoreTest, ListGrowsWhileTheFileKeepsTheLastOneAndClearEmptiesBoth)
{
    Start()->AddPassword(std::string("first"));
    // This store starts with "first" from the file, which is why two more adds give three entries.
    auto setting = Start();
    setting->AddPassword(std::string("second"));
    setting->AddPassword(std::string("third"));
    const auto list = setting->GetPasswords();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(Text(list[0]), "first");
    EXPECT_EQ(Text(list[2]), "third");
    EXPECT_EQ(Text(Start()->GetPasswords().at(0)), "third");

    setting->ClearPasswords();
    EXPECT_EQ(setting->GetPasswordCount(), 0);
    EXPECT_FALSE(setting->HasSavedPassword());
    // Clearing keeps the file and leaves just its 16-byte header.
    EXPECT_EQ(ReadTextFile(File()).size(), 16u);
    EXPECT_EQ(FileMode(File()), 0600u);
    EXPECT_EQ(Start()->GetPasswordCount(), 0);
}

TEST_F(PasswordStoreTest, PasswordThatDoesNotFitTheRecordIsRefusedNotCut)
{
    auto setting = Start();
    // 39 characters and the terminating zero fill the 40 bytes; a 40th character would leave no
    // room for the zero.
    EXPECT_TRUE(CSetting::FitsPasswordEntry(std::string(39, 'a')));
    EXPECT_FALSE(CSetting::FitsPasswordEntry(std::string(40, 'a')));
    EXPECT_FALSE(setting->AddPassword(std::string(40, 'a')));
    // Read back as a C string, this password would end at "ab", so it is refused although its 5
    // bytes would fit.
    EXPECT_FALSE(setting->AddPassword(std::string("ab\0cd", 5)));
    PasswordEntry unterminated;
    std::memset(unterminated.text, 'x', sizeof unterminated.text);
    EXPECT_FALSE(setting->AddPassword(&unterminated));
    EXPECT_EQ(setting->GetPasswordCount(), 0);
    EXPECT_FALSE(FileExists(File()));
    ASSERT_TRUE(setting->AddPassword(std::string(39, 'a')));
    EXPECT_EQ(Text(Start()->GetPasswords().at(0)), std::string(39, 'a'));
}

TEST_F(PasswordStoreTest, DamagedFilesGiveNoPasswordAndOddLengthsAreBounded)
{
    // Writes the low byte of each number first, so 0x99776655 becomes 55 66 77 99 as in a saved
    // file.
    auto header = [](uint32_t magic, int32_t length) {
        std::string out;
        for (uint32_t v : {magic, 0u, static_cast<uint32_t>(length), 0u})
            for (int i = 0; i < 4; ++i)
                out.push_back(static_cast<char>(v >> (8 * i)));
        return out;
    };
    // Stored unscrambled: with a length of 0 or below no byte is unscrambled, and the text reads
    // as it stands.
    std::string raw(40, '\0');
    std::memcpy(raw.data(), "plain", 5);
    struct Case {
        const char* name;
        std::string bytes;
        int count;
        std::string password;
    } cases[] = {
        {"short", header(0x99776655, 0).substr(0, 10), 0, ""},
        {"wrong magic", header(0x12345678, 0) + raw, 0, ""},
        {"header only", header(0x99776655, 5), 0, ""},
        {"length 0 keeps the stored bytes", header(0x99776655, 0) + raw, 1, "plain"},
        {"negative length", header(0x99776655, -3) + raw, 1, "plain"},
        {"no terminating zero", header(0x99776655, 0) + std::string(40, 'z'), 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteTextFile(File(), c.bytes);
        auto setting = Start();
        ASSERT_EQ(setting->GetPasswordCount(), c.count);
        // An empty list has no element 0, so the text is compared just for the cases that expect
        // an entry.
        if (c.count)
            EXPECT_EQ(Text(setting->GetPasswords()[0]), c.password);
    }
    // A length above 40 is read as 40: every byte is unscrambled, none beyond.
    Start()->AddPassword(std::string(39, 'q'));
    std::string bytes = ReadTextFile(File());
    // Byte 8 is the low byte of the length, so 39 becomes 100.
    bytes[8] = 100;
    WriteTextFile(File(), bytes);
    EXPECT_EQ(Start()->GetPasswordCount(), 0);      // byte 39 no longer zero once unscrambled
}

TEST_F(PasswordStoreTest, ReadersGetACopyWhileTheInterfaceThreadAdds)
{
    auto setting = Start();
    std::atomic<bool> done{false};
    std::thread reader([&] {
        size_t last = 0;
        while (!done) {
            const std::vector<PasswordEntry> copy = setting->GetPasswords();
            // Nothing is removed during the run, so a later copy can't be shorter. A failed ASSERT
            // here leaves the lambda and ends the reader, not the test.
            ASSERT_GE(copy.size(), last);
            last = copy.size();
            for (const PasswordEntry& entry : copy)
                ASSERT_EQ(std::strncmp(entry.text, "pw", 2), 0);
        }
    });
    for (int i = 0; i < 200; ++i)
        setting->AddPassword("pw" + std::to_string(i));
    // Set before the join, or the reader would loop for ever and join would not return.
    done = true;
    reader.join();
    EXPECT_EQ(setting->GetPasswordCount(), 200);
}

}  // namespace
