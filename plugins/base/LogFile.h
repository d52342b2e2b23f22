// The libraries' file logger. Each library (engine, output library, every
// plug-in) links its own copy and so has its own instance, named after it.
#pragma once
#include <cstdio>
#include <string>
#include "SystemTime.h"
#include "WorkThread.h"

class CLogFile {
public:
    // The level of the library's trace lines (TraceOutput): below the default
    // LEVEL, so they are written only when LOG.INI asks for them.
    static constexpr int kTraceLevel = 1;

    static CLogFile* GetInstance();
    static void ReleaseInstance();

    void SetModuleName(const char* name);
    // Drops the text when level is below the configured level. The text is
    // written as it stands: it is never used as a format.
    void Write(int level, const char* text);
    void WriteFormat(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void CloseFile();

    // For tests: where files go and what was read from LOG.INI.
    const std::string& GetLogFolder() const { return logFolder_; }
    const std::string& GetFileName() const { return fileName_; }
    int GetLevel() const { return level_; }
    int GetSizeLimit() const { return sizeLimit_; }

    // Reads the settings from iniPath and writes into logFolder (tests).
    CLogFile(const std::string& iniPath, const std::string& logFolder);
    ~CLogFile();

private:
    static void WriteTraceLine(const char* text);
    bool OpenFile();
    void WriteLine(const char* message);

    std::string settingsPath_;
    int sizeLimit_ = 5;
    int level_ = 2;
    std::string logFolder_;
    std::string fileName_;
    std::string moduleName_ = "unknow";
    FILE* file_ = nullptr;
    int64_t fileSize_ = 0;
    CSectionLock lock_;
};
