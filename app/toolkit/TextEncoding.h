// Conversions between the program's UTF-16 texts and the 8-bit texts the
// libraries take, through iconv.
//
// The system code page here is UTF-8: paths, plug-in names and passwords go
// to the libraries as UTF-8. Texts that recorders wrote (I/O names, terminal
// texts) are in the code page setting (GBK unless set otherwise); AnsiToWide
// reads 8-bit text as UTF-8 when it is valid UTF-8 and in the code page
// setting otherwise, so both kinds come back right.
//
// The buffer forms return the characters or bytes written, the terminating
// zero included, and 0 when an argument is null, the text does not convert
// or the result does not fit (the buffer is then undefined).
#pragma once
#include <QString>
#include <string>

int WideToAnsi(const char16_t* text, char* buffer, int bufferBytes);
int AnsiToWide(const char* text, char16_t* buffer, int bufferChars);
int WideToUtf8(const char16_t* text, char* buffer, int bufferBytes);
int Utf8ToWide(const char* text, char16_t* buffer, int bufferChars);

// The same with a QString on the wide side.
int WideToAnsi(const QString& text, char* buffer, int bufferBytes);
QString AnsiToWide(const char* text);
// At most maxBytes bytes of a fixed field, up to its first zero.
QString AnsiToWide(const char* field, size_t maxBytes);

// The code page of the recorders' texts (an iconv name); "GBK" by default.
void SetAnsiCodePage(const std::string& name);
std::string GetAnsiCodePage();

// Conversions through a named code page, for the few places that must name one.
bool CodePageToWide(const std::string& bytes, const char* codePage, std::u16string& out);
bool WideToCodePage(const std::u16string& text, const char* codePage, std::string& out);
