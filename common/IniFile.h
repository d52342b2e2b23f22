// Profile (INI) files with the Windows semantics: sections and keys match
// without regard to case, values are trimmed, a value in matching quotes loses
// them, lines starting with ';' are comments, a line that is neither a
// section nor a key with a name is skipped (and kept by writes), and a
// missing file or key gives the default. Files are UTF-8 (a leading
// byte-order mark is skipped).
//
// A profile that exists but cannot be read in full (larger than
// kMaxIniFileBytes, not a plain file, unreadable) or that is no text (a NUL
// or another control byte: random bytes, another kind of file) is damaged:
// every read gives the defaults, at once, and no write replaces it.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Settings files hold a few kilobytes; one past a megabyte is not one.
constexpr size_t kMaxIniFileBytes = 1 << 20;

class CIniFile;

// The value, or def; at most maxLength - 1 characters are kept (0: no limit).
std::string IniGetString(const std::string& path, const char* section, const char* key,
                         const char* def, size_t maxLength = 0);
// The value's leading decimal number ("12abc" gives 12, "abc" gives 0), or def
// when the key is missing.
int IniGetInt(const std::string& path, const char* section, const char* key, int def);
// Writes one key, creating the file and section as needed; a null value
// deletes the key, a null key deletes the section (every copy of it, where
// it stands more than once). What is written reads back as written: a value
// with blanks at either end or quotes around it is stored inside quotes, and
// a section, key or value that no line can keep (a control byte, a name a
// read would take otherwise) is refused, as is a change that would make the
// file longer than kMaxIniFileBytes. The file keeps its line ends (CRLF or
// LF, as its first line has them) and byte-order mark, and is replaced
// atomically; a file that is a symbolic link is written through it (the file
// it leads to is replaced, keeping its mode) when it leads to a regular file
// of this user's, and refused otherwise. The whole read-modify-write holds an
// advisory lock on "<path>.lock", so processes writing the same file keep
// each other's keys. 1 on success; 0 when the change is refused, when the
// file is damaged, and when another process held that lock for two seconds
// without letting go; a refused write leaves the file as it was.
int IniWriteString(const std::string& path, const char* section, const char* key, const char* value);
int IniWriteInt(const std::string& path, const char* section, const char* key, int value);

// One change as IniWriteString takes it: a key set, a key deleted (no value)
// or a section deleted (no key).
struct IniChange {
    std::string section;
    std::optional<std::string> key;
    std::optional<std::string> value;
};
// Whether a write keeps the change as it stands: false for the changes that
// IniWriteString refuses, whatever the file holds.
bool IniCanKeep(const IniChange& change);
// Several changes in one read-modify-write under the lock: all are written,
// or none (1 or 0 as IniWriteString).
int IniWriteChanges(const std::string& path, const std::vector<IniChange>& changes);
// Reads the file under the lock and writes the changes that decide makes of
// what it holds then, so that a change built on the file's own content (a
// list with one name more) keeps what another process wrote just before.
// decide is not called for a damaged file.
int IniUpdate(const std::string& path, const std::function<std::vector<IniChange>(const CIniFile& now)>& decide);

// The advisory lock that IniWriteString takes on "<path>.lock", for a store
// that reads, changes and replaces a file of its own: held from construction
// to destruction. A writer waits while the lock passes from one holder to the
// next, and gives up only when one holder has kept it for two seconds. IsHeld
// is false when the lock could not be taken; such a store then leaves its
// file alone.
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
    // False when the file is missing or damaged (then every key is missing).
    bool Load(const std::string& path);
    // The file exists but could not be read in full.
    bool IsDamaged() const { return damaged_; }
    // The value as stored; nothing when the key is missing.
    std::optional<std::string> Lookup(const char* section, const char* key) const;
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
    friend int IniUpdate(const std::string&, const std::function<std::vector<IniChange>(const CIniFile&)>&);
    void Parse(const std::vector<std::string>& lines);
    const Section* Find(const char* section) const;
    std::vector<Section> sections_;
    bool damaged_ = false;
};
