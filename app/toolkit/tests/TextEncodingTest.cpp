// Conversions between UTF-16, UTF-8 and the recorders' code page (GBK).
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "TextEncoding.h"

namespace {

// "中文" in GBK and in UTF-8.
const char kGbk[] = "\xD6\xD0\xCE\xC4";
// The two characters take 2 bytes each in GBK, 3 each in UTF-8 and one unit each in UTF-16.
const char kUtf8[] = "\xE4\xB8\xAD\xE6\x96\x87";
const char16_t kWide[] = u"\u4E2D\u6587";

TEST(TextEncodingTest, WideTextGoesToTheLibrariesAsUtf8)
{
    char buffer[16];
    // The filler makes a missing terminator visible, since the buffer would otherwise hold chance
    // bytes.
    std::memset(buffer, 'x', sizeof buffer);
    // The result counts the terminator: 6 bytes and the zero make 7. The path below has 7 + 3 + 1
    // bytes and the zero, so 12.
    EXPECT_EQ(WideToAnsi(kWide, buffer, sizeof buffer), 7);
    EXPECT_STREQ(buffer, kUtf8);
    EXPECT_EQ(WideToUtf8(u"/media/卡/", buffer, sizeof buffer), 12);
    EXPECT_STREQ(buffer, "/media/\xE5\x8D\xA1/");
    // A buffer of exactly 4 bytes is enough for three letters and the zero.
    EXPECT_EQ(WideToAnsi(QStringLiteral("abc"), buffer, 4), 4);
    EXPECT_STREQ(buffer, "abc");
}

TEST(TextEncodingTest, EightBitTextIsReadAsUtf8OrAsTheCodePage)
{
    char16_t buffer[16];
    EXPECT_EQ(AnsiToWide(kUtf8, buffer, 16), 3);
    EXPECT_EQ(std::u16string(buffer), std::u16string(kWide));
    EXPECT_EQ(AnsiToWide(kGbk, buffer, 16), 3);           // not UTF-8: the recorders' GBK
    EXPECT_EQ(std::u16string(buffer), std::u16string(kWide));
    EXPECT_EQ(Utf8ToWide(kGbk, buffer, 16), 0);            // strict UTF-8 refuses it
    EXPECT_EQ(AnsiToWide(kGbk), QString::fromUtf16(kWide));
    // A fixed field without its terminator stops at its width.
    const char field[6] = {'I', '/', 'O', '_', '1', '2'};
    EXPECT_EQ(AnsiToWide(field, 5), QStringLiteral("I/O_1"));
}

TEST(TextEncodingTest, BuffersAndArgumentsAreChecked)
{
    char small[8];
    char16_t wide[4];
    EXPECT_EQ(WideToAnsi(static_cast<const char16_t*>(nullptr), small, 8), 0);
    EXPECT_EQ(WideToAnsi(u"x", nullptr, 8), 0);
    EXPECT_EQ(WideToAnsi(u"0123456789", small, 8), 0);     // ten characters do not fit in 8 bytes
    EXPECT_EQ(WideToAnsi(u"1234567", small, 8), 8);        // seven and the zero do
    // An empty text returns 1 for its terminator, which tells it apart from a failure's 0.
    EXPECT_EQ(AnsiToWide("", wide, 4), 1);
    EXPECT_EQ(wide[0], u'\0');
    EXPECT_EQ(AnsiToWide(static_cast<const char*>(nullptr), wide, 4), 0);
    // Four letters and the zero need 5 units, so the call fails instead of cutting the text short.
    EXPECT_EQ(AnsiToWide("abcd", wide, 4), 0);
    EXPECT_EQ(AnsiToWide("abc", wide, 0), 0);
    // Half of a surrogate pair has no valid UTF-8 form, so the whole conversion is refused.
    const char16_t loneSurrogate[] = {0xD800, u'a', 0};
    EXPECT_EQ(WideToUtf8(loneSurrogate, small, 8), 0);
    EXPECT_TRUE(AnsiToWide(static_cast<const char*>(nullptr)).isNull());
}

TEST(TextEncodingTest, CodePageSettingChoosesTheRecordersEncoding)
{
    std::u16string wide;
    ASSERT_TRUE(CodePageToWide(kGbk, "GBK", wide));
    EXPECT_EQ(wide, std::u16string(kWide));
    std::string bytes;
    ASSERT_TRUE(WideToCodePage(wide, "GBK", bytes));
    EXPECT_EQ(bytes, std::string(kGbk));
    EXPECT_FALSE(CodePageToWide(kGbk, "NO-SUCH-CODE-PAGE", wide));

    EXPECT_EQ(GetAnsiCodePage(), "GBK");
    SetAnsiCodePage("BIG5");
    const char big5[] = "\xA4\xA4\xA4\xE5";              // "中文" in Big5
    EXPECT_EQ(AnsiToWide(big5), QString::fromUtf16(kWide));
    // The setting outlasts single calls, so it must be reset here. The empty name brings back GBK,
    // which the other tests rely on.
    SetAnsiCodePage("");
    EXPECT_EQ(GetAnsiCodePage(), "GBK");
}

}  // namespace
