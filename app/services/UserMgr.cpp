#include "UserMgr.h"
#include <sodium.h>
#include <sstream>
#include "PathUtil.h"
#include "PrivateFile.h"
#include "Setting.h"

namespace {
constexpr size_t kMaxFileBytes = 1 << 20;

bool VerifyPassword(const std::string& hash, const std::string& password)
{
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

bool HashPassword(const std::string& password, std::string& hash)
{
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        return false;
    hash = out;
    return true;
}

bool ValidUtf8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 99;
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
    if (sodium_init() < 0)
        builtinPassword_.clear();   // without the hash functions nobody logs in
    LoadUsers();
}

void CUserMgr::LoadUsers()
{
    CScopedLock guard(&lock_);
    users_.clear();
    std::string bytes;
    if (!ReadPrivateFile(filePath_, bytes, kMaxFileBytes))
        return;
    std::istringstream lines(bytes);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        const std::string name = line.substr(0, tab);
        const std::string hash = line.substr(tab + 1);
        if (IsValidUserName(name) && hash.rfind("$argon2id$", 0) == 0 && hash.size() < crypto_pwhash_STRBYTES)
            users_[name] = hash;
    }
}

bool CUserMgr::Login(const std::string& name, const std::string& password)
{
    std::string hash;
    {
        CScopedLock guard(&lock_);
        auto found = users_.find(name);
        if (found != users_.end())
            hash = found->second;
    }
    if (!hash.empty())
        return VerifyPassword(hash, password);
    if (!IsBuiltinAdmin(name, password))
        return false;
    // The built-in administrator's first login stores the account; from then
    // on its own password counts.
    WriteUser(name, password);
    return true;
}

bool CUserMgr::AddUser(const std::string& name, const std::string& password)
{
    if (!IsCurrentUserAdmin() || !IsValidUserName(name) || password.empty())
        return false;
    return WriteUser(name, password);
}

bool CUserMgr::DeleteUser(const std::string& name)
{
    if (!IsCurrentUserAdmin() || IsCurrentUser(name))
        return false;
    return RemoveUserValue(name);
}

std::string CUserMgr::GetCurrentUser()
{
    CScopedLock guard(&lock_);
    return currentUser_;
}

void CUserMgr::SetCurrentUser(const std::string& name)
{
    CScopedLock guard(&lock_);
    currentUser_ = name;
}

bool CUserMgr::IsBuiltinAdmin(const std::string& name, const std::string& password)
{
    CScopedLock guard(&lock_);
    // Valid only while no stored account of that name exists.
    return name == kAdminName && !builtinPassword_.empty() && password == builtinPassword_ &&
           users_.find(kAdminName) == users_.end();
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

bool CUserMgr::IsCurrentUserAdmin()
{
    return IsAdmin(GetCurrentUser());
}

std::vector<std::string> CUserMgr::GetUsers()
{
    CScopedLock guard(&lock_);
    std::vector<std::string> names;
    for (const auto& user : users_)
        names.push_back(user.first);
    return names;
}

bool CUserMgr::IsValidUserName(const std::string& name)
{
    if (name.empty() || name.size() > kMaxNameBytes || !ValidUtf8(name))
        return false;
    if (name.front() == ' ' || name.back() == ' ')
        return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F)
            return false;
    return true;
}

bool CUserMgr::WriteUser(const std::string& name, const std::string& password)
{
    if (!IsValidUserName(name))
        return false;
    std::string hash;
    if (!HashPassword(password, hash))
        return false;
    CScopedLock guard(&lock_);
    auto users = users_;
    users[name] = hash;
    if (!SaveUsers(users))
        return false;
    users_ = std::move(users);     // a changed password counts at once
    return true;
}

bool CUserMgr::RemoveUserValue(const std::string& name)
{
    CScopedLock guard(&lock_);
    auto users = users_;
    if (users.erase(name) == 0 || !SaveUsers(users))
        return false;
    users_ = std::move(users);
    return true;
}

bool CUserMgr::SaveUsers(const std::map<std::string, std::string>& users)
{
    std::string text;
    for (const auto& user : users)
        text += user.first + '\t' + user.second + '\n';
    return WritePrivateFile(filePath_, text);
}

CUserMgr& GetUserMgr()
{
    static CUserMgr manager = [] {
        CSetting* setting = CSetting::GetInstance();
        const std::string folder =
            setting->GetConfigFolder().empty() ? GetAppDataFolder() : setting->GetConfigFolder();
        return CUserMgr(folder + "users", setting->GetAdminPassword());
    }();
    return manager;
}
