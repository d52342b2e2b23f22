// The saved passwords of protected recordings. The last password the user
// chose to remember (and that opened a recording) lies in authz.dat in the config folder, a file of mode
// 0600 replaced whole on every save; the running program hands the engine
// every password given since start, remembered or not. Layout (little-endian):
// magic 0x99776655, 0, the count L of scrambled leading bytes, 0, then the
// 40-byte password when one is kept.
#include <cstring>
#include "PrivateFile.h"
#include "Setting.h"

namespace {
constexpr uint32_t kMagic = 0x99776655u;
constexpr size_t kHeaderSize = 16;
constexpr size_t kEntrySize = sizeof(PasswordEntry);
static_assert(kEntrySize == 40);

// Only keeps the password from showing at a glance; the file's mode protects it.
constexpr uint8_t kScramble[kEntrySize] = {
    0x5A, 0x1F, 0xC3, 0x77, 0x2E, 0x91, 0x08, 0xB4, 0x6D, 0xE2, 0x3B, 0x47, 0xF0, 0x19, 0x84, 0xCD,
    0x26, 0x7E, 0xA9, 0x53, 0x0C, 0xD8, 0x65, 0x9F, 0x31, 0xBA, 0x4E, 0x02, 0xE7, 0x70, 0x1C, 0x8B,
    0xF5, 0x36, 0xA0, 0x69, 0xD3, 0x14, 0x5F, 0xC8,
};

uint32_t ReadLe32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutLe32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The text of a terminated entry with zeros after it; false for one without
// its terminating zero.
bool CopyEntry(const PasswordEntry* from, PasswordEntry& to)
{
    if (!from || std::memchr(from->text, 0, kEntrySize) == nullptr)
        return false;
    to = PasswordEntry{};
    std::memcpy(to.text, from->text, strnlen(from->text, kEntrySize));
    return true;
}
}

bool CSetting::FitsPasswordEntry(const std::string& password)
{
    return password.size() < kEntrySize && password.find('\0') == std::string::npos;
}

void CSetting::LoadPasswordFile()
{
    passwordFile_ = configFolder_ + "authz.dat";
    std::string bytes;
    if (!ReadPrivateFile(passwordFile_, bytes, 4096) || bytes.size() < kHeaderSize)
        return;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    if (ReadLe32(data) != kMagic || bytes.size() < kHeaderSize + kEntrySize)
        return;
    PasswordEntry entry{};
    std::memcpy(entry.text, data + kHeaderSize, kEntrySize);
    const int32_t length = static_cast<int32_t>(ReadLe32(data + 8));
    for (int32_t i = 0; i < length && i < static_cast<int32_t>(kEntrySize); ++i)
        entry.text[i] = static_cast<char>(static_cast<uint8_t>(entry.text[i]) - kScramble[i]);
    // A damaged entry without its terminating zero is not a password.
    if (std::memchr(entry.text, 0, kEntrySize) == nullptr)
        return;
    {
        std::lock_guard<std::mutex> guard(passwordLock_);
        savedPassword_ = entry;
        savedFlag_ = 1;
    }
    RebuildPasswordList();
}

bool CSetting::SavePasswordFile()
{
    if (passwordFile_.empty())
        passwordFile_ = configFolder_ + "authz.dat";
    std::string out;
    PutLe32(out, kMagic);
    PutLe32(out, 0);
    std::lock_guard<std::mutex> guard(passwordLock_);
    if (savedFlag_) {
        PasswordEntry entry = savedPassword_;
        const size_t length = strnlen(entry.text, kEntrySize);
        for (size_t i = 0; i < length; ++i)
            entry.text[i] = static_cast<char>(static_cast<uint8_t>(entry.text[i]) + kScramble[i]);
        PutLe32(out, static_cast<uint32_t>(length));
        PutLe32(out, 0);
        out.append(entry.text, kEntrySize);
    } else {
        PutLe32(out, 0);
        PutLe32(out, 0);
    }
    return WritePrivateFile(passwordFile_, out);
}

bool CSetting::AddPassword(const PasswordEntry* password, bool keep)
{
    PasswordEntry entry;
    if (!CopyEntry(password, entry))
        return false;
    {
        std::lock_guard<std::mutex> guard(passwordLock_);
        passwords_.push_back(entry);
    }
    if (keep)
        KeepPassword(&entry);   // a failed write is not reported; the list keeps it
    return true;
}

bool CSetting::KeepPassword(const PasswordEntry* password)
{
    PasswordEntry entry;
    if (!CopyEntry(password, entry))
        return false;
    {
        std::lock_guard<std::mutex> guard(passwordLock_);
        savedPassword_ = entry;
        savedFlag_ = 1;
    }
    return SavePasswordFile();
}

bool CSetting::AddPassword(const std::string& password, bool keep)
{
    if (!FitsPasswordEntry(password))
        return false;
    PasswordEntry entry{};
    std::memcpy(entry.text, password.data(), password.size());
    return AddPassword(&entry, keep);
}

bool CSetting::ClearPasswords()
{
    {
        std::lock_guard<std::mutex> guard(passwordLock_);
        savedFlag_ = 0;
        std::memset(&savedPassword_, 0, sizeof savedPassword_);
    }
    const bool written = SavePasswordFile();
    RebuildPasswordList();
    return written;
}

void CSetting::RebuildPasswordList()
{
    std::lock_guard<std::mutex> guard(passwordLock_);
    passwords_.clear();
    if (savedFlag_)
        passwords_.push_back(savedPassword_);
}

std::vector<PasswordEntry> CSetting::GetPasswords() const
{
    std::lock_guard<std::mutex> guard(passwordLock_);
    return passwords_;
}

int CSetting::GetPasswordCount() const
{
    std::lock_guard<std::mutex> guard(passwordLock_);
    return static_cast<int>(passwords_.size());
}

int CSetting::HasSavedPassword() const
{
    std::lock_guard<std::mutex> guard(passwordLock_);
    return savedFlag_;
}
