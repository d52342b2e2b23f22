/*
 * Converts between UTF-16 and 8-bit texts with iconv. Every conversion ends in Convert, which
 * takes the whole text or fails; the helpers above it fix the direction and the public functions
 * add null checks and the copy into the caller's buffer. Text read as Ansi tries UTF-8 first and
 * then the code page setting, the one piece of shared state, which is read and written under a
 * lock.
 */
#include "TextEncoding.h"
#include <iconv.h>
#include <bit>
#include <cerrno>
#include <cstring>
#include <mutex>

static_assert(std::endian::native == std::endian::little, "UTF-16LE is the in-memory form");

namespace {

// Guards g_codePage. GetAnsiCodePage hands out a copy, so no conversion runs while the lock is
// held.
std::mutex g_codePageLock;
std::string g_codePage = "GBK";

// Converts all of the input or nothing; no character is dropped or replaced.
bool Convert(const char* to, const char* from, const char* input, size_t inputBytes, std::string& out)
{
    // Cleared first, so a failed conversion leaves an empty result and no half text.
    out.clear();
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    // A first guess that the loop can enlarge: 3 ASCII bytes need 6 bytes as UTF-16 and get 22.
    std::string result(inputBytes * 2 + 16, '\0');
    char* in = const_cast<char*>(input);
    size_t inLeft = inputBytes;
    size_t written = 0;
    bool ok = true;
    // An empty input skips the loop and succeeds with an empty result.
    while (inLeft > 0) {
        // Worked out anew each round, because the resize below can move the buffer. iconv advances
        // in and inLeft itself, so after E2BIG the next round goes on where the last one stopped.
        char* outPtr = result.data() + written;
        size_t outLeft = result.size() - written;
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        written = result.size() - outLeft;
        if (rc != static_cast<size_t>(-1))
            continue;
        if (errno == E2BIG) {
            result.resize(result.size() * 2);
            continue;
        }
        ok = false;     // EILSEQ or EINVAL: not a text of that encoding
        break;
    }
    iconv_close(cd);
    if (!ok)
        return false;
    result.resize(written);
    out = std::move(result);
    return true;
}

size_t Length16(const char16_t* text)
{
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

int CopyBytes(const std::string& bytes, char* buffer, int bufferBytes)
{
    // The terminating zero must fit too: "abc" needs a buffer of 4 and returns 4. An empty text
    // returns 1, which keeps 0 free to mean failure.
    if (bufferBytes <= 0 || bytes.size() + 1 > static_cast<size_t>(bufferBytes))
        return 0;
    std::memcpy(buffer, bytes.data(), bytes.size());
    buffer[bytes.size()] = '\0';
    return static_cast<int>(bytes.size() + 1);
}

int CopyWide(const std::u16string& text, char16_t* buffer, int bufferChars)
{
    if (bufferChars <= 0 || text.size() + 1 > static_cast<size_t>(bufferChars))
        return 0;
    // memcpy counts bytes while bufferChars and the return value count UTF-16 units.
    std::memcpy(buffer, text.data(), text.size() * sizeof(char16_t));
    buffer[text.size()] = u'\0';
    return static_cast<int>(text.size() + 1);
}

bool Utf16ToBytes(const char16_t* text, size_t length, const char* codePage, std::string& out)
{
    return Convert(codePage, "UTF-16LE", reinterpret_cast<const char*>(text), length * 2, out);
}

bool BytesToUtf16(const char* text, size_t length, const char* codePage, std::u16string& out)
{
    std::string bytes;
    if (!Convert("UTF-16LE", codePage, text, length, bytes))
        return false;
    out.assign(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
    return true;
}

// 8-bit text to UTF-16: UTF-8 when it is valid UTF-8, else the code page setting.
bool AnsiBytesToUtf16(const char* text, size_t length, std::u16string& out)
{
    // The order matters: a multi-byte code page such as GBK can accept UTF-8 bytes as different
    // characters, while text in such a code page is seldom valid UTF-8.
    if (BytesToUtf16(text, length, "UTF-8", out))
        return true;
    return BytesToUtf16(text, length, GetAnsiCodePage().c_str(), out);
}

}  // namespace

void SetAnsiCodePage(const std::string& name)
{
    std::lock_guard<std::mutex> guard(g_codePageLock);
    // An empty name restores the default. The name is not checked here; one that iconv does not
    // know makes the later conversions fail.
    g_codePage = name.empty() ? "GBK" : name;
}

std::string GetAnsiCodePage()
{
    std::lock_guard<std::mutex> guard(g_codePageLock);
    return g_codePage;
}

bool CodePageToWide(const std::string& bytes, const char* codePage, std::u16string& out)
{
    return codePage && BytesToUtf16(bytes.data(), bytes.size(), codePage, out);
}

bool WideToCodePage(const std::u16string& text, const char* codePage, std::string& out)
{
    return codePage && Utf16ToBytes(text.data(), text.size(), codePage, out);
}

int WideToAnsi(const char16_t* text, char* buffer, int bufferBytes)
{
    // The code page setting plays no part in this direction; it is used only when 8-bit text is
    // read.
    return WideToUtf8(text, buffer, bufferBytes);
}

int WideToUtf8(const char16_t* text, char* buffer, int bufferBytes)
{
    if (!text || !buffer)
        return 0;
    std::string bytes;
    if (!Utf16ToBytes(text, Length16(text), "UTF-8", bytes))
        return 0;
    return CopyBytes(bytes, buffer, bufferBytes);
}

int AnsiToWide(const char* text, char16_t* buffer, int bufferChars)
{
    if (!text || !buffer)
        return 0;
    std::u16string wide;
    if (!AnsiBytesToUtf16(text, std::strlen(text), wide))
        return 0;
    return CopyWide(wide, buffer, bufferChars);
}

int Utf8ToWide(const char* text, char16_t* buffer, int bufferChars)
{
    if (!text || !buffer)
        return 0;
    std::u16string wide;
    if (!BytesToUtf16(text, std::strlen(text), "UTF-8", wide))
        return 0;
    return CopyWide(wide, buffer, bufferChars);
}

int WideToAnsi(const QString& text, char* buffer, int bufferBytes)
{
    // utf16() ends in a zero, which Length16 relies on; a zero inside the text ends the conversion
    // there.
    return WideToAnsi(reinterpret_cast<const char16_t*>(text.utf16()), buffer, bufferBytes);
}

QString AnsiToWide(const char* text)
{
    if (!text)
        return QString();
    return AnsiToWide(text, std::strlen(text));
}

QString AnsiToWide(const char* field, size_t maxBytes)
{
    if (!field)
        return QString();
    // A field filled to its last byte has no terminating zero, so the search must stop at
    // maxBytes.
    const size_t length = strnlen(field, maxBytes);
    std::u16string wide;
    if (!AnsiBytesToUtf16(field, length, wide))
        return QString();
    return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}
