// Profile (INI) files with the Windows semantics: sections and keys match
// without regard to case, values are trimmed, a value in matching quotes loses
// them, lines starting with ';' are comments, and a missing file or key gives
// the default. Files are UTF-8 (a leading byte-order mark is skipped).
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The value, or def; at most maxLength - 1 characters are kept (0: no limit).
std::string IniGetString(const std::string& path, const char* section, const char* key,
                         const char* def, size_t maxLength = 0);
// The value's leading decimal number ("12abc" gives 12, "abc" gives 0), or def
// when the key is missing.
int IniGetInt(const std::string& path, const char* section, const char* key, int def);
// Writes one key, creating the file and section as needed; a null value
// deletes the key, a null key deletes the section. The file is replaced
// atomically, and the whole read-modify-write holds an advisory lock on
// "<path>.lock", so processes writing the same file keep each other's keys.
// 1 on success; 0 also when another process held that lock for two seconds.
int IniWriteString(const std::string& path, const char* section, const char* key, const char* value);
int IniWriteInt(const std::string& path, const char* section, const char* key, int value);

// The advisory lock that IniWriteString takes on "<path>.lock", for a store
// that reads, changes and replaces a file of its own: held from construction
// to destruction. IsHeld is false when the lock could not be taken; such a
// store then leaves its file alone.
class CFileWriteLock {
public:
    explicit CFileWriteLock(const std::string& path);
    ~CFileWriteLock();
    bool IsHeld() const;
    CFileWriteLock(const CFileWriteLock&) = delete;
    CFileWriteLock& operator=(const CFileWriteLock&) = delete;

private:
    struct Held;
    std::unique_ptr<Held> held_;
};

// A whole file read once, for stores that read many keys.
class CIniFile {
public:
    bool Load(const std::string& path);
    std::string GetString(const char* section, const char* key, const char* def) const;
    int GetInt(const char* section, const char* key, int def) const;
    std::vector<std::string> GetSectionNames() const;
    // The keys and values of one section in file order.
    std::vector<std::pair<std::string, std::string>> GetSection(const char* section) const;

private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> entries;
    };
    const Section* Find(const char* section) const;
    std::vector<Section> sections_;
};
