// The 8-bit text class of the libraries and three free text functions.
// Positions and lengths are signed byte counts; a search that finds nothing
// gives -1. Null texts count as empty wherever a text is taken.
#pragma once
#include <string>
#include <vector>

class CStrEx {
public:
    CStrEx() = default;
    // Reads the other text up to its first zero byte.
    CStrEx(const CStrEx& other);
    // Keeps every byte, zero bytes included.
    CStrEx(const std::string& text);
    CStrEx(const char* text);
    CStrEx(char ch);

    // Assignment from a CStrEx copies the whole text, zero bytes included.
    CStrEx& operator=(const CStrEx& other);
    CStrEx& operator=(const std::string& text);
    CStrEx& operator=(const char* text);
    CStrEx& operator=(char ch);

    const char* GetString() const { return text_.c_str(); }
    const std::string& GetStdString() const { return text_; }
    int GetLength() const { return static_cast<int>(text_.size()); }
    bool IsEmpty() const { return text_.empty(); }
    void Empty() { text_.clear(); }

    // Index at or past the end throws std::out_of_range.
    char GetAt(int index) const;
    char operator[](int index) const { return GetAt(index); }
    void SetAt(int index, char ch);
    // Extends the text with zero bytes to at least length; returns its bytes.
    char* GetBuffer(int length);

    int Delete(int position, int count = 1);
    int Insert(int position, const char* text);
    int Insert(int position, char ch);
    int Remove(char ch);
    void Replace(char oldChar, char newChar);
    // Every match is replaced, also with an empty replacement.
    void Replace(const char* oldText, const char* newText);
    void MakeReverse();
    void MakeUpper();
    void MakeLower();

    CStrEx& operator+=(const char* text);
    CStrEx& operator+=(char ch);
    CStrEx& operator+=(const CStrEx& other);

    CStrEx Left(int count) const;
    CStrEx Right(int count) const;
    CStrEx Mid(int start) const;
    CStrEx Mid(int start, int count) const;

    int Find(char ch, int start = 0) const;
    int Find(const char* text, int start = 0) const;
    int ReverseFind(char ch) const;
    int ReverseFind(const char* text) const;

    void TrimLeft(char ch = ' ');
    void TrimLeft(const char* text);
    void TrimRight(char ch = ' ');
    void TrimRight(const char* text);
    // Drops the zero bytes that pad a fixed-width field.
    void TrimRightNul() { TrimRight('\0'); }

    // By unsigned byte values, as strcmp; the argument is read to its first zero.
    int Compare(const char* text) const;
    int Compare(const CStrEx& other) const { return Compare(other.GetString()); }
    int CompareNoCase(const char* text) const;
    int CompareNoCase(const CStrEx& other) const { return CompareNoCase(other.GetString()); }

    // printf-style. Returns the length of the new text; -1 for a null format
    // or an unsupported conversion, and the text then stays as it was.
    int Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    std::string text_;
};

CStrEx operator+(const CStrEx& a, const CStrEx& b);
CStrEx operator+(const CStrEx& a, const char* b);
CStrEx operator+(const char* a, const CStrEx& b);
CStrEx operator+(const CStrEx& a, char b);
CStrEx operator+(char a, const CStrEx& b);

bool operator==(const CStrEx& a, const CStrEx& b);
bool operator==(const CStrEx& a, const char* b);
bool operator==(const char* a, const CStrEx& b);
bool operator!=(const CStrEx& a, const CStrEx& b);
bool operator!=(const CStrEx& a, const char* b);
bool operator!=(const char* a, const CStrEx& b);
bool operator<(const CStrEx& a, const CStrEx& b);
bool operator<(const CStrEx& a, const char* b);
bool operator<(const char* a, const CStrEx& b);
bool operator>(const CStrEx& a, const CStrEx& b);
bool operator>(const CStrEx& a, const char* b);
bool operator>(const char* a, const CStrEx& b);
bool operator<=(const CStrEx& a, const CStrEx& b);
bool operator<=(const CStrEx& a, const char* b);
bool operator<=(const char* a, const CStrEx& b);
bool operator>=(const CStrEx& a, const CStrEx& b);
bool operator>=(const CStrEx& a, const char* b);
bool operator>=(const char* a, const CStrEx& b);

// Appends (without clearing) every piece between separators and the piece
// after the last one; empty pieces too, so n separators give n + 1 pieces.
void SplitString(const char* text, char separator, std::vector<std::string>& pieces);
// 1 when every byte is a digit 0-9 (an empty text gives 1).
int IsDigitString(const char* text);
// Replaces every oldChar by newChar in place.
void ReplaceChar(char* text, char oldChar, char newChar);
