// The program's user accounts and who is logged in. Accounts lie in a file of
// the user's config folder (mode 0600, replaced whole on every change), one
// line per user: the name, a tab and the argon2id hash of the password; no
// password is ever kept in clear text.
//
// A built-in administrator "admin" logs in with the password of the settings
// (the administrator password setting) as long as no stored "admin" account
// exists; its first login stores the account. Only the administrator may add,
// change or delete accounts.
#pragma once
#include <string>
#include <vector>
#include <map>
#include "WorkThread.h"

class CUserMgr {
public:
    static constexpr const char* kAdminName = "admin";
    static constexpr size_t kMaxNameBytes = 64;
    static constexpr size_t kMaxPasswordChars = 128;

    CUserMgr(const std::string& filePath, const std::string& builtinPassword);
    virtual ~CUserMgr() = default;

    void LoadUsers();
    bool Login(const std::string& name, const std::string& password);
    // Both refuse unless the current user is the administrator. AddUser also
    // changes the password of an existing account.
    bool AddUser(const std::string& name, const std::string& password);
    bool DeleteUser(const std::string& name);

    std::string GetCurrentUser();
    void SetCurrentUser(const std::string& name);
    bool IsBuiltinAdmin(const std::string& name, const std::string& password);
    static bool IsAdmin(const std::string& name);
    bool IsCurrentUser(const std::string& name);
    bool IsCurrentUserAdmin();
    // The account names in name order (letter case counts).
    std::vector<std::string> GetUsers();

    // Non-empty, at most kMaxNameBytes bytes of UTF-8, no control characters,
    // no blanks at either end.
    static bool IsValidUserName(const std::string& name);
    const std::string& GetFilePath() const { return filePath_; }

private:
    // Stores the account's hash; the caller has checked the rights.
    bool WriteUser(const std::string& name, const std::string& password);
    bool RemoveUserValue(const std::string& name);
    bool SaveUsers(const std::map<std::string, std::string>& users);

    CSectionLock lock_;
    std::map<std::string, std::string> users_;     // name -> argon2id hash string
    std::string filePath_;
    std::string builtinPassword_;
    std::string currentUser_;
};

// The process's accounts, built on first use from the config folder and the
// administrator password setting (the settings store must be loaded first).
CUserMgr& GetUserMgr();
