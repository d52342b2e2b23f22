/*
 * Keeps the accounts file and a locked copy of it in memory, and decides who may log in or change
 * accounts. Reading turns the file into a list of lines, judges whether it is whole, and then
 * swaps the result into the shared members under lock_. Every change goes through ChangeFile,
 * which holds the file lock while it reads, edits and rewrites. Login only checks a password; the
 * caller records the user with SetCurrentUser, and the changing methods rely on that name for
 * their permission check.
 */
#include "UserMgr.h"
#include <algorithm>
#include <cctype>
#include <sodium.h>
#include <set>
#include "IniFile.h"
#include "PathUtil.h"
#include "PrivateFile.h"
#include "Setting.h"

namespace {
// 1 MiB (1048576 bytes), the limit handed to the reader; a failed read of a file that exists
// counts as unreadable, not as missing.
constexpr size_t kMaxFileBytes = 1 << 20;

// The hash string carries its own salt and cost settings, so nothing else has to be stored to
// check a password.
bool VerifyPassword(const std::string& hash, const std::string& password)
{
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

// Each call draws a new random salt, so one password gives a different string every time: compare
// with VerifyPassword, never with ==. On failure, for example when memory is short, hash is left
// as it was.
bool HashPassword(const std::string& password, std::string& hash)
{
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        return false;
    hash = out;
    return true;
}

// Padding with '=' is refused, as the hash strings carry none. Empty text passes, so the caller
// checks the length itself.
bool IsBase64(const std::string& text)
{
    for (const char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '/')
            return false;
    return true;
}

// The shape of what HashPassword writes: "$argon2id$v=19$m=...,t=...,p=...$"
// then the salt and the hash in unpadded base64. A hash cut short or with a
// separator flipped does not parse.
bool IsWellFormedHash(const std::string& hash)
{
    // Base64 length without padding, rounded up: a 16-byte salt gives (64 + 2) / 3 = 22
    // characters, and the 32-byte hash below gives (128 + 2) / 3 = 43.
    constexpr size_t kSaltChars = (crypto_pwhash_argon2id_SALTBYTES * 4 + 2) / 3;
    constexpr size_t kHashChars = (32 * 4 + 2) / 3;     // libsodium's 32-byte argon2id hash
    if (hash.size() >= crypto_pwhash_STRBYTES || hash.rfind("$argon2id$v=", 0) != 0)
        return false;
    std::vector<std::string> parts;
    // Starting at 1 skips the leading '$', so the parts are "argon2id", "v=19", the costs, the
    // salt and the hash: five in all, the first not empty.
    for (size_t start = 1;;) {
        const size_t dollar = hash.find('$', start);
        parts.push_back(hash.substr(start, dollar == std::string::npos ? std::string::npos : dollar - start));
        if (dollar == std::string::npos)
            break;
        start = dollar + 1;
    }
    return parts.size() == 5 && parts[2].rfind("m=", 0) == 0 && parts[2].find(",t=") != std::string::npos &&
           parts[2].find(",p=") != std::string::npos && parts[3].size() == kSaltChars && IsBase64(parts[3]) &&
           parts[4].size() == kHashChars && IsBase64(parts[4]);
}

bool ValidUtf8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte tells how many bytes follow: 0xC3 >> 5 is 6, so one more. 99 marks a byte
        // that cannot start a character, such as 0x80.
        size_t more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 99;
        // The last following byte must still lie inside the text: a lone 0xC3 at the end gives 0 +
        // 1 >= 1 and is refused before the loop reads past it.
        if (more == 99 || i + more >= text.size())
            return false;
        for (size_t k = 1; k <= more; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += more + 1;
    }
    return true;
}
}

CUserMgr::CUserMgr(const std::string& filePath, const std::string& builtinPassword)
    : filePath_(filePath), builtinPassword_(builtinPassword)
{
    // Only a negative result is a failure; 1 means the library was already initialised.
    if (sodium_init() < 0)
        builtinPassword_.clear();   // without the hash functions nobody logs in
    LoadUsers();
}

// Works on a local Contents and leaves the members alone, so it needs no lock_. Lines keep their
// order, which lets ChangeFile write the file back in the same order.
CUserMgr::Contents CUserMgr::ReadFile() const
{
    Contents contents;
    std::string bytes;
    bool missing = false;
    // Missing and unreadable must stay apart: the built-in password counts only while the file is
    // missing.
    if (!ReadPrivateFile(filePath_, bytes, kMaxFileBytes, &missing)) {
        contents.state = missing ? FileState::kMissing : FileState::kUnreadable;
        Judge(contents);
        return contents;
    }
    contents.state = FileState::kRead;
    std::set<std::string> names;
    for (size_t start = 0; start < bytes.size();) {
        // Without a closing newline find gives npos, the largest value, so min picks the end of
        // the data. A closing newline adds no empty line: "a\n" yields just "a".
        const size_t end = std::min(bytes.find('\n', start), bytes.size());
        Line line;
        line.text = bytes.substr(start, end - start);
        start = end + 1;
        // The '\r' is cut from a copy only, so a line that is no account is later written back
        // with its text unchanged.
        std::string body = line.text;
        if (!body.empty() && body.back() == '\r')
            body.pop_back();        // a file that went through an editor with CRLF line ends
        const size_t tab = body.find('\t');
        if (tab != std::string::npos) {
            line.name = body.substr(0, tab);
            line.hash = body.substr(tab + 1);
            // A second line of one name is not an account: the first one counts.
            line.account = IsValidUserName(line.name) && IsWellFormedHash(line.hash) && names.insert(line.name).second;
        }
        contents.lines.push_back(std::move(line));
    }
    Judge(contents);
    return contents;
}

// A missing file is not damaged, but an existing empty one is, as it has no administrator. A file
// with "admin" and one broken line is damaged too, yet its state stays kRead, so its accounts
// still log in and can be changed.
void CUserMgr::Judge(Contents& contents)
{
    bool admin = false, stray = false;
    for (const Line& line : contents.lines) {
        if (line.account)
            admin = admin || line.name == kAdminName;
        else
            stray = stray || !(line.text.empty() || line.text == "\r");
    }
    // The program never writes a file without the administrator's account:
    // one without it has lost that line.
    contents.damaged = contents.state == FileState::kUnreadable ||
                       (contents.state == FileState::kRead && (stray || !admin));
}

void CUserMgr::Take(const Contents& contents)
{
    // The file was read before this point, so other threads wait only for the swap and see users,
    // state and damage from the same reading.
    CScopedLock guard(&lock_);
    users_.clear();
    for (const Line& line : contents.lines)
        if (line.account)
            users_.emplace(line.name, line.hash);
    state_ = contents.state;
    damaged_ = contents.damaged;
}

void CUserMgr::LoadUsers()
{
    Take(ReadFile());
}

// The callback edits a local copy, so any answer but kDone drops its edits and leaves the file
// untouched. lock_ is not held while it runs.
template <typename Change>
AccountResult CUserMgr::ChangeFile(Change change)
{
    // Held from the reading to the end of the method; otherwise another copy could store a change
    // in between and this write would undo it.
    const CFileWriteLock fileLock(filePath_);
    if (!fileLock.IsHeld())
        return AccountResult::kWriteFailed;
    Contents contents = ReadFile();
    Take(contents);     // what another copy stored counts from now on
    // Writing here would replace accounts that could not be read with an empty list. A missing
    // file goes on, which is how the file first comes about.
    if (contents.state == FileState::kUnreadable)
        return AccountResult::kDamaged;
    const AccountResult result = change(contents);
    if (result != AccountResult::kDone)
        return result;
    // Accounts are rebuilt from name and hash, because a changed password alters hash but not
    // text; other lines go back from text.
    std::string text;
    for (const Line& line : contents.lines)
        text += (line.account ? line.name + '\t' + line.hash : line.text) + '\n';
    if (!WritePrivateFile(filePath_, text))
        return AccountResult::kWriteFailed;
    // A file that was missing exists now, and from here on the built-in password no longer counts.
    contents.state = FileState::kRead;
    Judge(contents);
    Take(contents);     // a changed password counts at once
    return AccountResult::kDone;
}

// text stays empty, which does no harm as ChangeFile writes accounts from name and hash.
CUserMgr::Line CUserMgr::Account(const std::string& name, const std::string& hash)
{
    Line line;
    line.name = name;
    line.hash = hash;
    line.account = true;
    return line;
}

bool CUserMgr::AdoptBuiltinAdmin(Contents& contents) const
{
    // True also means there was nothing to adopt. Without the adopted line, a first file holding
    // only a new user would be judged damaged.
    if (contents.state != FileState::kMissing || builtinPassword_.empty())
        return true;
    std::string hash;
    if (!HashPassword(builtinPassword_, hash))
        return false;
    contents.lines.push_back(Account(kAdminName, hash));
    return true;
}

bool CUserMgr::Login(const std::string& name, const std::string& password)
{
    // Picks up passwords changed by another running copy, and refreshes state_, on which
    // IsBuiltinAdmin depends.
    LoadUsers();
    std::string hash;
    {
        // The hash is copied out so that the slow password check runs without lock_.
        CScopedLock guard(&lock_);
        auto found = users_.find(name);
        if (found != users_.end())
            hash = found->second;
    }
    // A stored account decides alone: once "admin" is in the file, the built-in password is not
    // tried.
    if (!hash.empty())
        return VerifyPassword(hash, password);
    if (!IsBuiltinAdmin(name, password))
        return false;
    return StoreBuiltinAdmin(password);
}

// The built-in administrator's first login stores the account; from then on
// its own password counts.
bool CUserMgr::StoreBuiltinAdmin(const std::string& password)
{
    std::string hash;
    // Hashed before ChangeFile, so the slow work does not hold up other copies waiting for the
    // file lock.
    if (!HashPassword(password, hash))
        return false;
    const AccountResult result = ChangeFile([&](Contents& contents) {
        if (contents.state != FileState::kMissing)
            return AccountResult::kExists;      // another copy made the file meanwhile
        contents.lines.push_back(Account(kAdminName, hash));
        return AccountResult::kDone;
    });
    if (result == AccountResult::kDone || result == AccountResult::kWriteFailed)
        return true;        // a file that cannot be written does not keep the administrator out
    // ChangeFile has already taken over what the other copy stored, so the password must match
    // that account. After an unreadable file the map is empty and the login fails.
    std::string stored;
    {
        CScopedLock guard(&lock_);
        auto found = users_.find(kAdminName);
        if (found != users_.end())
            stored = found->second;
    }
    return !stored.empty() && VerifyPassword(stored, password);
}

bool CUserMgr::AddUser(const std::string& name, const std::string& password, AccountResult* why)
{
    std::string hash;
    AccountResult result = AccountResult::kNotAllowed;
    // The checks run from cheap to costly: permission, then name and password, then hashing; the
    // file is touched last.
    if (!IsCurrentUserAdmin())
        result = AccountResult::kNotAllowed;
    else if (!IsValidUserName(name) || password.empty() || !HashPassword(password, hash))
        result = AccountResult::kInvalid;
    else
        result = ChangeFile([&](Contents& contents) {
            // Adopting comes before the search for duplicates, so adding "admin" while there is no
            // file answers kExists.
            if (!AdoptBuiltinAdmin(contents))
                return AccountResult::kWriteFailed;
            for (const Line& line : contents.lines)
                if (line.account && line.name == name)
                    return AccountResult::kExists;
            contents.lines.push_back(Account(name, hash));
            return AccountResult::kDone;
        });
    if (why)
        *why = result;
    return result == AccountResult::kDone;
}

bool CUserMgr::ChangePassword(const std::string& name, const std::string& password, AccountResult* why)
{
    std::string hash;
    AccountResult result = AccountResult::kNotAllowed;
    if (!IsCurrentUserAdmin())
        result = AccountResult::kNotAllowed;
    else if (password.empty() || !HashPassword(password, hash))
        result = AccountResult::kInvalid;
    else
        result = ChangeFile([&](Contents& contents) {
            // Lets the built-in administrator change its own password before any file exists: the
            // line is added with the old hash, then found and given the new one.
            if (!AdoptBuiltinAdmin(contents))
                return AccountResult::kWriteFailed;
            for (Line& line : contents.lines) {
                if (line.account && line.name == name) {
                    line.hash = hash;
                    return AccountResult::kDone;
                }
            }
            return AccountResult::kNoSuchUser;
        });
    if (why)
        *why = result;
    return result == AccountResult::kDone;
}

bool CUserMgr::DeleteUser(const std::string& name, AccountResult* why)
{
    AccountResult result = AccountResult::kNotAllowed;
    // Only "admin" gets past this check and the next one refuses the current user, so the
    // administrator's account cannot be deleted here.
    if (!IsCurrentUserAdmin())
        result = AccountResult::kNotAllowed;
    else if (IsCurrentUser(name))
        result = AccountResult::kCurrentUser;
    else
        result = ChangeFile([&](Contents& contents) {
            const size_t before = contents.lines.size();
            std::erase_if(contents.lines, [&](const Line& line) { return line.account && line.name == name; });
            // No adopting is needed: a missing file has no lines, so the count stays the same and
            // no file is made.
            return contents.lines.size() < before ? AccountResult::kDone : AccountResult::kNoSuchUser;
        });
    if (why)
        *why = result;
    return result == AccountResult::kDone;
}

std::string CUserMgr::GetCurrentUser()
{
    CScopedLock guard(&lock_);
    return currentUser_;
}

// Takes the name as given, without looking it up; set it after Login has returned true. An empty
// name means nobody is logged in.
void CUserMgr::SetCurrentUser(const std::string& name)
{
    CScopedLock guard(&lock_);
    currentUser_ = name;
}

bool CUserMgr::IsBuiltinAdmin(const std::string& name, const std::string& password)
{
    // Judges by the state last read, so call LoadUsers first when the file may have changed, as
    // Login does.
    CScopedLock guard(&lock_);
    // Valid only while there is no accounts file at all.
    return name == kAdminName && !builtinPassword_.empty() && password == builtinPassword_ &&
           state_ == FileState::kMissing;
}

bool CUserMgr::IsAdmin(const std::string& name)
{
    return name == kAdminName;
}

bool CUserMgr::IsCurrentUser(const std::string& name)
{
    CScopedLock guard(&lock_);
    return !currentUser_.empty() && name == currentUser_;
}

bool CUserMgr::IsKnownUser(const std::string& name)
{
    CScopedLock guard(&lock_);
    return users_.count(name) > 0 ||
           (name == kAdminName && !builtinPassword_.empty() && state_ == FileState::kMissing);
}

bool CUserMgr::IsCurrentUserAdmin()
{
    return IsAdmin(GetCurrentUser());
}

// The built-in administrator is not listed until its account is stored, though IsKnownUser already
// accepts it.
std::vector<std::string> CUserMgr::GetUsers()
{
    CScopedLock guard(&lock_);
    std::vector<std::string> names;
    for (const auto& user : users_)
        names.push_back(user.first);
    return names;
}

bool CUserMgr::IsFileDamaged()
{
    CScopedLock guard(&lock_);
    return damaged_;
}

bool CUserMgr::IsValidUserName(const std::string& name)
{
    // The limit counts bytes, not characters: 64 bytes hold 64 ASCII letters but only 21
    // characters of three bytes.
    if (name.empty() || name.size() > kMaxNameBytes || !ValidUtf8(name))
        return false;
    if (name.front() == ' ' || name.back() == ' ')
        return false;
    // A tab or newline in a name would break the file's line format. The unsigned type keeps UTF-8
    // bytes above 0x7F from comparing as negative and being refused.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F)
            return false;
    return true;
}

CUserMgr& GetUserMgr()
{
    // Built once, even when threads race for the first call; settings changed later do not reach
    // this object.
    static CUserMgr manager = [] {
        CSetting* setting = CSetting::GetInstance();
        const std::string folder =
            setting->GetConfigFolder().empty() ? GetAppDataFolder() : setting->GetConfigFolder();
        // The name is appended directly, so the folder must end with a separator.
        return CUserMgr(folder + "users", setting->GetAdminPassword());
    }();
    return manager;
}
