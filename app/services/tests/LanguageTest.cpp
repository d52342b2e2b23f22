// The language store: lazy cached reads, the load rules and the text limit.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <fstream>
#include <string>
#include "Language.h"

namespace {

// Each test writes small ini files into a temporary folder of its own and reads them back through
// the one CLanguage instance. Rewriting a file behind the store's back tells a cached text from
// one read from disk: the old text means the cache answered. The instance outlives a test body, so
// TearDown releases it and the next test starts with no file loaded.
class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tramvue-lang-XXXXXX";
        // mkdtemp fills in the X's in place, so the pattern has to be a writable array and not a
        // string literal.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        folder_ += '/';
    }
    void TearDown() override
    {
        CLanguage::ReleaseInstance();
        // rmdir takes only an empty folder, so the files go first; a test that writes under
        // another name must add it here.
        for (const char* name : {"zh.ini", "en.ini"})
            std::remove((folder_ + name).c_str());
        rmdir(folder_.c_str());
    }
    std::string Write(const char* name, const std::string& body)
    {
        const std::string path = folder_ + name;
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before a caller loads or reads it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << body;
        return path;
    }
    std::string folder_;
};

TEST_F(LanguageTest, FoundTextIsReadOnceAndMissingTextIsReadAgain)
{
    const std::string path = Write("zh.ini", "[STRING]\n10005=打开\n");
    CLanguage* store = CLanguage::GetInstance();
    ASSERT_EQ(store->Load(path), 1);
    EXPECT_EQ(store->GetString(10005), QString::fromUtf8("打开"));
    // Asked before the rewrite on purpose: if this empty answer were cached, 10006 would stay
    // empty below.
    EXPECT_TRUE(store->GetString(10006).isEmpty());

    // A changed file shows whether the store went back to it.
    Write("zh.ini", "[STRING]\n10005=changed\n10006=now here\n");
    EXPECT_EQ(store->GetString(10005), QString::fromUtf8("打开"));
    EXPECT_EQ(store->GetString(10006), QStringLiteral("now here"));
}

TEST_F(LanguageTest, LoadKeepsTheCurrentFileOnTheSamePathOrAMissingOne)
{
    const std::string zh = Write("zh.ini", "[STRING]\n1=one\n");
    CLanguage* store = CLanguage::GetInstance();
    EXPECT_EQ(store->Load(folder_ + "none.ini"), 0);
    EXPECT_TRUE(store->GetString(1).isEmpty());
    ASSERT_EQ(store->Load(zh), 1);
    EXPECT_EQ(store->GetString(1), QStringLiteral("one"));
    Write("zh.ini", "[STRING]\n1=two\n");
    EXPECT_EQ(store->Load(zh), 0);                       // same path: cache stays
    EXPECT_EQ(store->GetString(1), QStringLiteral("one"));
    // A failed load leaves zh.ini current, where an unconditional switch would lose it.
    EXPECT_EQ(store->Load(folder_ + "none.ini"), 0);
    EXPECT_EQ(store->GetCurrentFile(), zh);

    const std::string en = Write("en.ini", "[STRING]\n1=english\n");
    EXPECT_EQ(store->Load(en), 1);                       // another file empties the cache
    EXPECT_EQ(store->GetString(1), QStringLiteral("english"));
}

TEST_F(LanguageTest, LongTextsAreCutAndAnyIdIsAKey)
{
    const std::string longText(300, 'x');
    // The section is in lower case here, so its name has to match in either case.
    const std::string path = Write("zh.ini", "[string]\n0=zero\n-5=minus five\n7=" + longText + "\n");
    CLanguage* store = CLanguage::GetInstance();
    ASSERT_EQ(store->Load(path), 1);
    EXPECT_EQ(store->GetString(7).size(), CLanguage::kMaxTextLength);
    EXPECT_EQ(store->GetString(0), QStringLiteral("zero"));
    EXPECT_EQ(store->GetString(-5), QStringLiteral("minus five"));
    QString untouched = QStringLiteral("keep");
    // The result alone reports a missing id; the caller's string is left as it was.
    EXPECT_FALSE(store->LookupString(99, untouched));
    EXPECT_EQ(untouched, QStringLiteral("keep"));
}

TEST_F(LanguageTest, SetStringWritesTheFileAndDropsTheCachedCopy)
{
    const std::string path = Write("zh.ini", "[STRING]\n10101=Folder\n");
    CLanguage* store = CLanguage::GetInstance();
    EXPECT_EQ(store->SetString(QStringLiteral("10101"), QStringLiteral("x")), 0);   // no file yet
    ASSERT_EQ(store->Load(path), 1);
    // The 0 does not mean a failed write, as the next line reads Map from the file. That read
    // caches the text, so the next SetString returns 1.
    EXPECT_EQ(store->SetString(QStringLiteral("10101"), QStringLiteral("Map")), 0); // nothing cached
    EXPECT_EQ(store->GetString(10101), QStringLiteral("Map"));
    EXPECT_EQ(store->SetString(QStringLiteral("10101"), QStringLiteral("目录")), 1);
    EXPECT_EQ(store->GetString(10101), QString::fromUtf8("目录"));
}

}  // namespace
