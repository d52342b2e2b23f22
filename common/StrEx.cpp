// The 8-bit text class and the free text functions.
#include "StrEx.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <strings.h>

namespace {

// Lets the constructor, assignment, comparison and splitting code below take a null pointer
// without a test of their own.
const char* OrEmpty(const char* text) { return text ? text : ""; }

// Checks that every conversion of format is one the class supports, without
// touching the arguments. Size letters: the classic ones plus the C99 ones,
// since int64 values need "ll". "%n" is refused: no caller needs it and it
// writes through an argument.
bool IsSupportedFormat(const char* format)
{
    for (const char* p = format; *p; ++p) {
        if (*p != '%')
            continue;
        // Steps onto the character after the percent sign. A second percent sign is passed over
        // here, so it is not taken for the start of another conversion. In "%-8.3lf" the steps
        // below take "-", "8", ".3" and "l" and leave "f" for the last test.
        ++p;
        if (*p == '%')
            continue;
        // The test of *p comes first because strchr also finds the terminating zero, which would
        // carry p past the end. A "*" width is taken here among the flags.
        while (*p && strchr("#*-+0 '", *p))
            ++p;
        while (isdigit(static_cast<unsigned char>(*p)))
            ++p;
        if (*p == '.') {
            ++p;
            if (*p == '*')
                ++p;
            while (isdigit(static_cast<unsigned char>(*p)))
                ++p;
        }
        // The doubled letters are tried first; otherwise "%lld" would lose one "l" and the second
        // would be refused as a conversion letter.
        if ((p[0] == 'h' && p[1] == 'h') || (p[0] == 'l' && p[1] == 'l'))
            p += 2;
        else if (*p && strchr("FLNhljzt", *p))
            ++p;
        // A format that ends inside a conversion, such as "50%", is refused here too.
        if (*p == '\0' || !strchr("cCsSefgGdiouxXp", *p))
            return false;
    }
    return true;
}

} // namespace

CStrEx::CStrEx(const CStrEx& other) : text_(other.GetString()) {}
CStrEx::CStrEx(const std::string& text) : text_(text) {}
CStrEx::CStrEx(const char* text) : text_(OrEmpty(text)) {}
CStrEx::CStrEx(char ch) : text_(1, ch) {}

CStrEx& CStrEx::operator=(const CStrEx& other)
{
    if (this != &other)
        text_ = other.text_;
    return *this;
}
CStrEx& CStrEx::operator=(const std::string& text) { text_ = text; return *this; }
CStrEx& CStrEx::operator=(const char* text) { text_ = OrEmpty(text); return *this; }
CStrEx& CStrEx::operator=(char ch) { text_.assign(1, ch); return *this; }

char CStrEx::GetAt(int index) const
{
    if (index < 0)
        throw std::out_of_range("CStrEx index");
    // at() checks the upper end, so the valid range is 0 to the length less one; the terminating
    // zero cannot be read through it.
    return text_.at(static_cast<size_t>(index));
}

void CStrEx::SetAt(int index, char ch)
{
    if (index < 0)
        throw std::out_of_range("CStrEx index");
    text_.at(static_cast<size_t>(index)) = ch;
}

char* CStrEx::GetBuffer(int length)
{
    // A length below the current one, negative ones included, never shortens the text. Bytes added
    // here count in GetLength at once, even if the caller fills only some of them. The pointer
    // holds only until a later call changes the text's storage.
    if (length > GetLength())
        text_.resize(static_cast<size_t>(length), '\0');
    return text_.data();
}

int CStrEx::Delete(int position, int count)
{
    // A position outside the text or a count below 1 changes nothing, and a count past the end is
    // cut there: Delete(1, 10) on "abc" leaves "a" and returns 1.
    if (position >= 0 && position < GetLength() && count > 0)
        text_.erase(static_cast<size_t>(position), static_cast<size_t>(count));
    return GetLength();
}

int CStrEx::Insert(int position, const char* text)
{
    if (text) {
        // A negative position inserts at the front and one past the end appends; unclamped,
        // std::string::insert would throw.
        position = std::clamp(position, 0, GetLength());
        text_.insert(static_cast<size_t>(position), text);
    }
    return GetLength();
}

int CStrEx::Insert(int position, char ch)
{
    position = std::clamp(position, 0, GetLength());
    text_.insert(static_cast<size_t>(position), 1, ch);
    return GetLength();
}

int CStrEx::Remove(char ch)
{
    const size_t before = text_.size();
    // std::remove only moves the kept bytes forward, and erase then cuts the leftover tail.
    // Removing '-' from "a-b-c" leaves "abc" and returns 2.
    text_.erase(std::remove(text_.begin(), text_.end(), ch), text_.end());
    return static_cast<int>(before - text_.size());
}

void CStrEx::Replace(char oldChar, char newChar)
{
    // Works over the whole length, so zero bytes inside the text can be replaced as well.
    if (oldChar != newChar)
        std::replace(text_.begin(), text_.end(), oldChar, newChar);
}

void CStrEx::Replace(const char* oldText, const char* newText)
{
    // An empty old text would match at every position, so it is turned away along with nulls and
    // replacements that change nothing.
    if (!oldText || !newText || *oldText == '\0' || strcmp(oldText, newText) == 0)
        return;
    const size_t oldLen = strlen(oldText);
    const size_t newLen = strlen(newText);
    size_t at = text_.find(oldText);
    while (at != std::string::npos) {
        text_.replace(at, oldLen, newText);
        // The next search starts one byte after where the old text would have
        // ended, so a shorter replacement is searched again from its own place;
        // never before the start of the text.
        const int64_t next = static_cast<int64_t>(at) + static_cast<int64_t>(newLen) -
                             static_cast<int64_t>(oldLen) + 1;
        // Replacing two spaces by one therefore shrinks a whole run: in "a    b" the match at 1
        // gives a next start of 1 + 1 - 2 + 1 = 1, and the loop goes on until a single space is
        // left.
        at = text_.find(oldText, static_cast<size_t>(std::max<int64_t>(next, 0)));
    }
}

void CStrEx::MakeReverse() { std::reverse(text_.begin(), text_.end()); }

void CStrEx::MakeUpper()
{
    // The cast matters because toupper is undefined for negative values, which bytes above 127
    // have where char is signed. MakeLower does the same.
    for (char& c : text_)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
}

void CStrEx::MakeLower()
{
    for (char& c : text_)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
}

CStrEx& CStrEx::operator+=(const char* text)
{
    if (text)
        text_ += text;
    return *this;
}
CStrEx& CStrEx::operator+=(char ch) { text_ += ch; return *this; }
CStrEx& CStrEx::operator+=(const CStrEx& other) { text_ += other.text_; return *this; }

CStrEx CStrEx::Left(int count) const
{
    // A negative count must stop here: as size_t it would be huge and substr would return the
    // whole text. A count past the end is cut by substr.
    if (count <= 0)
        return CStrEx();
    return CStrEx(text_.substr(0, static_cast<size_t>(count)));
}

CStrEx CStrEx::Right(int count) const
{
    if (count <= 0)
        return CStrEx();
    // Keeps the subtraction below from wrapping under zero. Building from text_ instead of copying
    // *this keeps zero bytes, which the copy constructor cuts off.
    if (count >= GetLength())
        return CStrEx(text_);
    return CStrEx(text_.substr(text_.size() - static_cast<size_t>(count)));
}

CStrEx CStrEx::Mid(int start) const
{
    // Without this test a start past the end would make substr throw.
    if (start >= GetLength())
        return CStrEx();
    return CStrEx(text_.substr(static_cast<size_t>(std::max(start, 0))));
}

CStrEx CStrEx::Mid(int start, int count) const
{
    if (count <= 0 || start >= GetLength())
        return CStrEx();
    // A negative start moves to 0 without shortening the count: Mid(-2, 3) on "abcdef" gives
    // "abc".
    return CStrEx(text_.substr(static_cast<size_t>(std::max(start, 0)), static_cast<size_t>(count)));
}

// Turns the library's npos into the -1 that the find methods return.
static int ToPosition(size_t at) { return at == std::string::npos ? -1 : static_cast<int>(at); }

int CStrEx::Find(char ch, int start) const
{
    return ToPosition(text_.find(ch, static_cast<size_t>(std::max(start, 0))));
}

int CStrEx::Find(const char* text, int start) const
{
    if (!text)
        return -1;
    // A start equal to the length is let through, and an empty text is found there.
    if (start > GetLength())
        return -1;
    return ToPosition(text_.find(text, static_cast<size_t>(std::max(start, 0))));
}

int CStrEx::ReverseFind(char ch) const { return ToPosition(text_.rfind(ch)); }

int CStrEx::ReverseFind(const char* text) const
{
    if (!text)
        return -1;
    // The result counts from the front of the text, and an empty text is found at its end.
    return ToPosition(text_.rfind(text));
}

void CStrEx::TrimLeft(char ch)
{
    const size_t first = text_.find_first_not_of(ch);
    // When the text holds nothing but ch, no first other byte exists and all of it goes.
    text_.erase(0, first == std::string::npos ? text_.size() : first);
}

void CStrEx::TrimLeft(const char* text)
{
    if (!text || *text == '\0')
        return;
    const size_t len = strlen(text);
    // Removes whole repeats of text, not any of its characters: trimming "ab" from "ababc" leaves
    // "c".
    while (text_.size() >= len && text_.compare(0, len, text) == 0)
        text_.erase(0, len);
}

void CStrEx::TrimRight(char ch)
{
    const size_t last = text_.find_last_not_of(ch);
    text_.erase(last == std::string::npos ? 0 : last + 1);
}

void CStrEx::TrimRight(const char* text)
{
    if (!text || *text == '\0')
        return;
    const size_t len = strlen(text);
    // The size test comes first, since size() - len would wrap for a text shorter than the one
    // trimmed.
    while (text_.size() >= len && text_.compare(text_.size() - len, len, text) == 0)
        text_.erase(text_.size() - len);
}

// Both sides end at their first zero byte, so texts that differ only after it are equal, for the
// operators below as well.
int CStrEx::Compare(const char* text) const { return strcmp(GetString(), OrEmpty(text)); }

int CStrEx::CompareNoCase(const char* text) const { return strcasecmp(GetString(), OrEmpty(text)); }

int CStrEx::Format(const char* format, ...)
{
    if (!format || !IsSupportedFormat(format))
        return -1;
    va_list args;
    va_start(args, format);
    va_list measure;
    // Measuring uses up an argument list, so it runs on a copy and args stays fresh for the real
    // write.
    va_copy(measure, args);
    const int length = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0) {
        va_end(args);
        return -1;
    }
    // One byte more than the length, for the terminator vsnprintf writes; the resize drops it
    // again. The result is built apart from text_, so an argument may point into this object's own
    // text, as in t.Format("%s!", t.GetString()).
    std::string result(static_cast<size_t>(length) + 1, '\0');
    vsnprintf(result.data(), result.size(), format, args);
    va_end(args);
    result.resize(static_cast<size_t>(length));
    text_ = std::move(result);
    return length;
}

// Both operands are read to their first zero byte, the left one by the copy constructor and the
// right one through GetString.
CStrEx operator+(const CStrEx& a, const CStrEx& b) { CStrEx r(a); r += b.GetString(); return r; }
CStrEx operator+(const CStrEx& a, const char* b) { CStrEx r(a); r += b; return r; }
CStrEx operator+(const char* a, const CStrEx& b) { CStrEx r(a); r += b.GetString(); return r; }
CStrEx operator+(const CStrEx& a, char b) { CStrEx r(a); r += b; return r; }
CStrEx operator+(char a, const CStrEx& b) { CStrEx r(a); r += b.GetString(); return r; }

bool operator==(const CStrEx& a, const CStrEx& b) { return a.Compare(b) == 0; }
bool operator==(const CStrEx& a, const char* b) { return a.Compare(b) == 0; }
// With the plain text on the left the operands are swapped, so the ordering operators below mirror
// their sign: a < b becomes b.Compare(a) > 0.
bool operator==(const char* a, const CStrEx& b) { return b.Compare(a) == 0; }
bool operator!=(const CStrEx& a, const CStrEx& b) { return a.Compare(b) != 0; }
bool operator!=(const CStrEx& a, const char* b) { return a.Compare(b) != 0; }
bool operator!=(const char* a, const CStrEx& b) { return b.Compare(a) != 0; }
bool operator<(const CStrEx& a, const CStrEx& b) { return a.Compare(b) < 0; }
bool operator<(const CStrEx& a, const char* b) { return a.Compare(b) < 0; }
bool operator<(const char* a, const CStrEx& b) { return b.Compare(a) > 0; }
bool operator>(const CStrEx& a, const CStrEx& b) { return a.Compare(b) > 0; }
bool operator>(const CStrEx& a, const char* b) { return a.Compare(b) > 0; }
bool operator>(const char* a, const CStrEx& b) { return b.Compare(a) < 0; }
bool operator<=(const CStrEx& a, const CStrEx& b) { return a.Compare(b) <= 0; }
bool operator<=(const CStrEx& a, const char* b) { return a.Compare(b) <= 0; }
bool operator<=(const char* a, const CStrEx& b) { return b.Compare(a) >= 0; }
bool operator>=(const CStrEx& a, const CStrEx& b) { return a.Compare(b) >= 0; }
bool operator>=(const CStrEx& a, const char* b) { return a.Compare(b) >= 0; }
bool operator>=(const char* a, const CStrEx& b) { return b.Compare(a) <= 0; }

void SplitString(const char* text, char separator, std::vector<std::string>& pieces)
{
    const char* start = OrEmpty(text);
    for (;;) {
        const char* sep = strchr(start, separator);
        // strchr finds the terminator when asked for a zero byte, and stepping past it would leave
        // the text; a zero separator therefore gives the whole text as one piece.
        if (!sep || separator == '\0') {
            pieces.emplace_back(start);
            return;
        }
        pieces.emplace_back(start, static_cast<size_t>(sep - start));
        start = sep + 1;
    }
}

int IsDigitString(const char* text)
{
    for (const char* p = OrEmpty(text); *p; ++p) {
        // A sign, a space or a decimal point also gives 0.
        if (*p < '0' || *p > '9')
            return 0;
    }
    return 1;
}

void ReplaceChar(char* text, char oldChar, char newChar)
{
    if (!text || oldChar == '\0')
        return;
    // p moves on after each write, so a zero newChar does not stop the loop: "a,b,c" has both
    // commas replaced. The text's own terminator is never changed.
    for (char* p = text; *p; ++p) {
        if (*p == oldChar)
            *p = newChar;
    }
}
