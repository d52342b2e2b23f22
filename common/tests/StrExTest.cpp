// The 8-bit text class and the text splitting functions, from their examples.
#include <gtest/gtest.h>

#include <stdexcept>

#include "StrEx.h"

namespace {

// One row of the table: the edit is applied in place to a string made from before. A lambda
// without captures converts to the plain function pointer.
struct EditCase {
    const char* name;
    const char* before;
    void (*edit)(CStrEx&);
    const char* after;
};

TEST(StrEx, EditingAndTrimmingTable)
{
    // Two kinds of row need care. Replacing with a shorter text searches the result again: "aaaa"
    // goes to "aaa", "aa" and then "a", where a single pass would stop at "aa". An empty text to
    // trim matches everywhere, so it must change nothing rather than loop for ever.
    const EditCase cases[] = {
        {"trim right text repeats", "xabab", [](CStrEx& s) { s.TrimRight("ab"); }, "x"},
        {"trim left spaces only", "   ", [](CStrEx& s) { s.TrimLeft(); }, ""},
        {"trim left byte", "xxa", [](CStrEx& s) { s.TrimLeft('x'); }, "a"},
        {"trim left text", "ababc", [](CStrEx& s) { s.TrimLeft("ab"); }, "c"},
        {"trim left empty text", "aab", [](CStrEx& s) { s.TrimLeft(""); }, "aab"},
        {"trim right spaces", "ab  ", [](CStrEx& s) { s.TrimRight(); }, "ab"},
        {"replace shorter re-searched", "aaaa", [](CStrEx& s) { s.Replace("aa", "a"); }, "a"},
        {"replace longer", "a.b.c", [](CStrEx& s) { s.Replace(".", "--"); }, "a--b--c"},
        {"replace with empty removes all", "xaxbx", [](CStrEx& s) { s.Replace("x", ""); }, "ab"},
        {"replace longer text with empty", "abcabcab", [](CStrEx& s) { s.Replace("ab", ""); }, "cc"},
        {"replace null changes nothing", "abc", [](CStrEx& s) { s.Replace("b", nullptr); }, "abc"},
        {"replace byte", "a:b:c", [](CStrEx& s) { s.Replace(':', '-'); }, "a-b-c"},
        {"delete past end", "abcdef", [](CStrEx& s) { s.Delete(4, 10); }, "abcd"},
        {"delete at length", "abc", [](CStrEx& s) { s.Delete(3, 1); }, "abc"},
        {"insert text", "ad", [](CStrEx& s) { s.Insert(1, "bc"); }, "abcd"},
        {"insert null", "ad", [](CStrEx& s) { s.Insert(1, static_cast<const char*>(nullptr)); }, "ad"},
        {"insert byte", "ac", [](CStrEx& s) { s.Insert(1, 'b'); }, "abc"},
        {"reverse", "abc", [](CStrEx& s) { s.MakeReverse(); }, "cba"},
        {"upper", "aB1", [](CStrEx& s) { s.MakeUpper(); }, "AB1"},
        {"lower", "aB1", [](CStrEx& s) { s.MakeLower(); }, "ab1"},
        {"append null", "a", [](CStrEx& s) { s += static_cast<const char*>(nullptr); }, "a"},
    };
    for (const EditCase& c : cases) {
        CStrEx s(c.before);
        c.edit(s);
        EXPECT_STREQ(s.GetString(), c.after) << c.name;
        // The length is checked separately because the text comparison stops at the first zero
        // byte and would not notice a stale length.
        EXPECT_EQ(s.GetLength(), static_cast<int>(strlen(c.after))) << c.name;
    }
}

TEST(StrEx, RemoveCountsRemovedBytes)
{
    CStrEx s("aaxa");
    EXPECT_EQ(s.Remove('a'), 3);
    EXPECT_STREQ(s.GetString(), "x");
}

TEST(StrEx, SearchTable)
{
    const CStrEx s("abcab");
    // "ab" stands at 0 and 3, and the search from the end still gives the position of the match's
    // first byte.
    EXPECT_EQ(s.ReverseFind("ab"), 3);
    EXPECT_EQ(s.ReverseFind('c'), 2);
    EXPECT_EQ(s.ReverseFind(static_cast<const char*>(nullptr)), -1);
    EXPECT_EQ(s.Find('b'), 1);
    // The second argument is where the search starts, but the result still counts from the
    // beginning of the string: 4, not 2.
    EXPECT_EQ(s.Find('b', 2), 4);
    EXPECT_EQ(s.Find("ca"), 2);
    EXPECT_EQ(s.Find("ab", 1), 3);
    EXPECT_EQ(s.Find("zz"), -1);
    EXPECT_EQ(s.Find(static_cast<const char*>(nullptr)), -1);
}

TEST(StrEx, SubstringsAtTheEdges)
{
    const CStrEx s("abcde");
    // Positions and counts outside the string are clamped, not refused: a start of 10 leaves
    // nothing, -3 becomes 0, and 10 bytes from position 3 give just "de".
    EXPECT_STREQ(s.Mid(10).GetString(), "");
    EXPECT_STREQ(s.Mid(-3).GetString(), "abcde");
    EXPECT_STREQ(s.Mid(1, 2).GetString(), "bc");
    EXPECT_STREQ(s.Mid(3, 10).GetString(), "de");
    EXPECT_STREQ(s.Mid(1, 0).GetString(), "");
    EXPECT_STREQ(s.Left(10).GetString(), "abcde");
    EXPECT_STREQ(s.Left(0).GetString(), "");
    EXPECT_STREQ(s.Right(2).GetString(), "de");
    EXPECT_STREQ(s.Right(9).GetString(), "abcde");
    EXPECT_STREQ(s.Right(-1).GetString(), "");
}

TEST(StrEx, FixedWidthFieldLosesItsPadding)
{
    // The explicit count of 6 is needed, since a string made from the bare literal would end at
    // the first zero byte.
    CStrEx s(std::string("AB\0\0\0\0", 6));
    EXPECT_EQ(s.GetLength(), 6);
    s.TrimRightNul();
    EXPECT_EQ(s.GetLength(), 2);
    EXPECT_STREQ(s.GetString(), "AB");
}

TEST(StrEx, ZeroBytesKeptByAssignmentButNotByCopy)
{
    // Assignment takes all 4 bytes, but copy construction stops at the first zero and keeps "AB".
    // Passing such a string by value therefore loses what follows the zero.
    const CStrEx padded(std::string("AB\0C", 4));
    CStrEx assigned;
    assigned = padded;
    EXPECT_EQ(assigned.GetLength(), 4);
    const CStrEx copied(padded);
    EXPECT_EQ(copied.GetLength(), 2);
}

TEST(StrEx, ComparisonsAreByUnsignedBytes)
{
    const CStrEx abc("abc");
    EXPECT_TRUE(abc >= "abc");
    EXPECT_FALSE(abc < "abc");
    EXPECT_TRUE(abc == "abc");
    EXPECT_TRUE("abd" > abc);
    EXPECT_TRUE(CStrEx("\xC0") > "a");    // a high byte sorts after ASCII
    // A null pointer compares like an empty text: less than "abc" and equal to "".
    EXPECT_GT(abc.Compare(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(CStrEx("").Compare(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(abc.CompareNoCase("ABC"), 0);
    EXPECT_NE(abc.Compare("ABC"), 0);
    EXPECT_STREQ(("x" + abc + 'y' + CStrEx("z")).GetString(), "xabcyz");
}

TEST(StrEx, IndexOutOfRangeThrows)
{
    CStrEx s("ab");
    EXPECT_EQ(s[1], 'b');
    // Index 2 equals the length and is already out of range, so the terminating zero cannot be
    // read this way.
    EXPECT_THROW(s.GetAt(2), std::out_of_range);
    EXPECT_THROW(s.SetAt(-1, 'x'), std::out_of_range);
    s.SetAt(0, 'z');
    EXPECT_STREQ(s.GetString(), "zb");
    // Asking for a buffer longer than the text raises the length at once, here from 2 to 5, and
    // the last added byte reads as zero.
    char* buffer = s.GetBuffer(5);
    EXPECT_EQ(s.GetLength(), 5);
    EXPECT_EQ(buffer[4], '\0');
}

TEST(StrEx, FormatGivesTheRealLength)
{
    CStrEx s;
    // The volatile pointer hides the null from the compiler, which could otherwise warn about it
    // or act on it at build time.
    const char* volatile noText = nullptr;
    EXPECT_EQ(s.Format("%s=%d", noText, 5), 8);
    EXPECT_STREQ(s.GetString(), "(null)=5");

    // The precision cuts the text to "ab" first, then the width pads it on the left to 5.
    EXPECT_EQ(s.Format("%5.2s", "abcdef"), 5);
    EXPECT_STREQ(s.GetString(), "   ab");

    // A long floating value once overflowed a buffer sized by a guess.
    EXPECT_EQ(s.Format("%f", 1e300), 308);
    // The 308 characters are 301 digits before the point, the point itself and 6 decimals.
    EXPECT_EQ(s.GetString()[0], '1');

    // 64-bit values must not be read at the wrong width.
    EXPECT_EQ(s.Format("%lld|%d|%s", 1234567890123LL, 7, "x"), 17);
    EXPECT_STREQ(s.GetString(), "1234567890123|7|x");

    EXPECT_EQ(s.Format("%4d-%02d %%", 2013, 5), 9);
    EXPECT_STREQ(s.GetString(), "2013-05 %");
}

TEST(StrEx, FormatRefusesNullAndUnknownConversions)
{
    // A refused format must return -1 and leave the earlier text alone, which is why the string
    // starts with content.
    CStrEx s("keep");
    const char* volatile noFormat = nullptr;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"   // the format is not a literal on purpose
    EXPECT_EQ(s.Format(noFormat), -1);
#pragma GCC diagnostic pop
    // Even conversions that printf knows, such as %E, are refused here. %n would write through its
    // argument, and "abc%" ends in the middle of a conversion.
    for (const char* format : {"%E", "%I", "%n", "%q", "abc%"}) {
        EXPECT_EQ(s.Format(format, 1), -1) << format;
        EXPECT_STREQ(s.GetString(), "keep") << format;
    }
}

// There is one piece more than there are separators, so "," gives two empty pieces and an empty
// text gives one.
TEST(SplitString, KeepsEmptyPieces)
{
    struct Case {
        const char* text;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"a,,b", {"a", "", "b"}},
        {"", {""}},
        {"a,", {"a", ""}},
        {",", {"", ""}},
        {"abc", {"abc"}},
    };
    for (const Case& c : cases) {
        // Pieces are appended to what the vector already holds, so a caller that reuses a vector
        // has to clear it first.
        std::vector<std::string> pieces{"kept"};
        SplitString(c.text, ',', pieces);
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
        EXPECT_EQ(pieces, expected) << '"' << c.text << '"';
    }
}

TEST(TextFunctions, DigitsAndCharacterReplacement)
{
    // An empty text passes as all digits, so a caller that needs a number has to test for
    // emptiness itself.
    EXPECT_EQ(IsDigitString(""), 1);
    EXPECT_EQ(IsDigitString("0123456789"), 1);
    EXPECT_EQ(IsDigitString("12a"), 0);
    EXPECT_EQ(IsDigitString("-1"), 0);
    // An array, not a pointer to a literal, because the replacement writes into the text itself.
    char text[] = "a\\b\\c";
    ReplaceChar(text, '\\', '/');
    EXPECT_STREQ(text, "a/b/c");
}

} // namespace
