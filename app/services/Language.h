// The process-wide store of the interface texts of the current language.
// Texts are read by decimal id from section "STRING" of a language file (an
// INI file) on first request and cached; worker threads ask too, so every
// access is locked.
#pragma once
#include <QString>
#include <map>
#include <string>
#include "WorkThread.h"

class CLanguage {
public:
    static CLanguage* GetInstance();
    static void ReleaseInstance();

    virtual ~CLanguage() = default;

    // 1 when the store switched to the file; 0 for the file already in use or
    // one that cannot be opened (the store then keeps what it had).
    int Load(const std::string& path);
    // The text of the id, empty when the current file has none.
    QString GetString(int id);
    // TRUE and the text when found; the output stays untouched otherwise.
    bool LookupString(int id, QString& text);
    // Writes one text into the current file; 1 only when the write succeeded
    // and a cached copy of that id was dropped.
    int SetString(const QString& key, const QString& text);

    std::string GetCurrentFile();

    // Longest text kept, in UTF-16 units; longer values are cut.
    static constexpr int kMaxTextLength = 259;

private:
    CSectionLock lock_;
    std::string currentFile_;
    std::map<int, QString> cache_;
};

// A text of the current language that names a file in place of its %1: the
// path starts a line of its own, so that it is broken only where it does not
// fit in one.
QString TextNamingFile(int id, const std::string& path);
