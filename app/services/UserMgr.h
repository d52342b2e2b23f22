// The program's user accounts and who is logged in. Accounts lie in a file of
// the user's config folder (mode 0600, replaced whole on every change), one
// line per user: the name, a tab and the argon2id hash of the password; no
// password is ever kept in clear text. Every change reads the file afresh,
// changes it and replaces it under the same advisory lock that the settings
// file takes, so two running copies keep each other's changes.
//
// A built-in administrator "admin" logs in with the password of the settings
// (the administrator password setting) as long as there is no accounts file;
// its first login stores the account. A file that exists but cannot be read
// in full (not a plain file, too large, unreadable, lines that do not parse,
// no "admin" account) is damaged: the built-in password never counts then,
// a file that cannot be read is never written, and lines that do not parse
// are kept as they are. Only the administrator may add, change or delete
// accounts.
#pragma once
#include <map>
#include <string>
#include <vector>
#include "WorkThread.h"

// What a change of the accounts came to.
enum class AccountResult {
    kDone,
    kNotAllowed,    // the current user is not the administrator
    kInvalid,       // a name or password the accounts cannot hold
    kExists,        // add: an account of that name exists
    kNoSuchUser,    // change, delete: there is no account of that name
    kCurrentUser,   // delete: the user logged in
    kDamaged,       // the accounts file cannot be read, so it is left alone
    kWriteFailed,   // the accounts file could not be locked or written
};

class CUserMgr {
public:
    static constexpr const char* kAdminName = "admin";
    static constexpr size_t kMaxNameBytes = 64;
    static constexpr size_t kMaxPasswordChars = 128;

    CUserMgr(const std::string& filePath, const std::string& builtinPassword);
    virtual ~CUserMgr() = default;

    // Reads the accounts file again.
    void LoadUsers();
    // Reads the file afresh, then checks the password.
    bool Login(const std::string& name, const std::string& password);
    // Each refuses unless the administrator is logged in; why, when given,
    // says what happened. AddUser makes a new account only, ChangePassword
    // changes an existing one only, DeleteUser never deletes the current user.
    bool AddUser(const std::string& name, const std::string& password, AccountResult* why = nullptr);
    bool ChangePassword(const std::string& name, const std::string& password, AccountResult* why = nullptr);
    bool DeleteUser(const std::string& name, AccountResult* why = nullptr);

    std::string GetCurrentUser();
    void SetCurrentUser(const std::string& name);
    bool IsBuiltinAdmin(const std::string& name, const std::string& password);
    static bool IsAdmin(const std::string& name);
    bool IsCurrentUser(const std::string& name);
    // An account of that name as last read, or the built-in administrator
    // while there is no accounts file: a name that can log in.
    bool IsKnownUser(const std::string& name);
    bool IsCurrentUserAdmin();
    // The account names in name order (letter case counts).
    std::vector<std::string> GetUsers();
    // The accounts file, as last read, exists but could not be read in full.
    bool IsFileDamaged();

    // Non-empty, at most kMaxNameBytes bytes of UTF-8, no control characters,
    // no blanks at either end.
    static bool IsValidUserName(const std::string& name);
    const std::string& GetFilePath() const { return filePath_; }

private:
    enum class FileState { kMissing, kRead, kUnreadable };
    // One line of the file: an account, or a line kept as it stands.
    struct Line {
        std::string text;
        std::string name;
        std::string hash;
        bool account = false;
    };
    struct Contents {
        FileState state = FileState::kMissing;
        std::vector<Line> lines;
        bool damaged = false;
    };
    Contents ReadFile() const;
    // Sets damaged from the state and the lines.
    static void Judge(Contents& contents);
    static Line Account(const std::string& name, const std::string& hash);
    void Take(const Contents& contents);
    // Reads the file under its lock, lets change edit its lines and, when it
    // answers kDone, replaces the file with them.
    template <typename Change>
    AccountResult ChangeFile(Change change);
    bool StoreBuiltinAdmin(const std::string& password);
    // While there is no file the built-in administrator is the administrator:
    // the first file a change makes keeps that account. False when the hash
    // cannot be made.
    bool AdoptBuiltinAdmin(Contents& contents) const;

    CSectionLock lock_;
    std::map<std::string, std::string> users_;     // name -> argon2id hash string
    FileState state_ = FileState::kMissing;
    bool damaged_ = false;
    std::string filePath_;
    std::string builtinPassword_;
    std::string currentUser_;
};

// The process's accounts, built on first use from the config folder and the
// administrator password setting (the settings store must be loaded first).
CUserMgr& GetUserMgr();
