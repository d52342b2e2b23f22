// A second, made-up plug-in for the test that loads two plug-ins side by side:
// it knows only names ending ".fake" and opens nothing.
#include <cstring>
#include "FormatManager.h"
#include "PluginFamily.h"

namespace {

// A format manager that recognises names by their suffix alone and refuses to open them, so it can
// be loaded beside another plug-in without touching a recording. Its search only supplies the file
// pattern and leaves the listing to the base class, and ThisPluginFamily exposes the factory that
// makes it.
class CFakeManager : public CFormatManager {
public:
    CRecordingReader* Open(const char*, int, const PasswordEntry*, int, int, int* result) override
    {
        *result = RESULT_FAIL;
        return nullptr;
    }
    const char* CheckFileName(const char* path) override
    {
        const char* name = FindFileNameOfPath(path);
        size_t n = name ? std::strlen(name) : 0;
        // A bare ".fake" has five characters and is refused; the length test also keeps name + n -
        // 5 within the string.
        return n > 5 && std::strcmp(name + n - 5, ".fake") == 0 ? name : nullptr;
    }
    int GetChannels(const char*, std::vector<int>&) override { return 0; }
    int IsSpecialName(const char*) override { return 0; }
    int GetTimeFromName(const char*, SYSTEMTIME*) override { return 0; }
    int GetFrameRateFromName(const char*, int*) override { return 0; }
    int SearchFile(const char* folder, void* user, FileCallBack callback) override
    {
        return CFormatManager::SearchFile(folder, "*.fake", user, callback);
    }
};

CFormatManager* CreateFakeManager()
{
    return new CFakeManager;
}

}  // namespace

const PluginFamily& ThisPluginFamily()
{
    static const PluginFamily family{"fendra_testfake", &CreateFakeManager, true};
    return family;
}
