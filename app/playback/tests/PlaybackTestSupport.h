// Shared pieces of the playback tests: a receiver that records the private
// messages posted to it, and the settings store set up in a scratch folder.
#pragma once
#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "AVPlay.h"
#include "MessageEvent.h"
#include "PathUtil.h"
#include "Setting.h"
#include "UIStyle.h"

class MessageSink : public QObject {
public:
    struct Received {
        unsigned message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Received> received;

    int Count(unsigned message) const
    {
        int n = 0;
        for (const Received& r : received)
            n += r.message == message;
        return n;
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != CMessageEvent::EventType())
            return QObject::event(event);
        auto* m = static_cast<CMessageEvent*>(event);
        received.push_back({m->Message(), m->WParam(), m->LParam()});
        return true;
    }
};

// The settings store in scratch (a folder that exists, with a trailing
// slash), which takes everything the program would write; the language
// texts come from the build's program folder.
inline std::string SetUpSettingsIn(const std::string& scratch)
{
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(scratch + "config"));
    qputenv("XDG_STATE_HOME", QByteArray::fromStdString(scratch + "state"));
    qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(scratch + "cache"));
    qputenv("HOME", QByteArray::fromStdString(scratch + "home"));
    const std::string bin = TRAMVUE_BIN_DIR "/";
    InitUIStyle(bin);
    CSetting* setting = CSetting::GetInstance();
    setting->SetFolders(bin + "tramvue", bin, scratch + "config/");
    setting->Load({"tramvue"});
    return scratch;
}

// A private folder for everything the program would write, with the settings store in it.
inline std::string SetUpScratchSettings(const char* name)
{
    std::string pattern = std::string("/tmp/tramvue-") + name + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        return {};
    return SetUpSettingsIn(std::string(buffer.data()) + "/");
}

// The file groups of a card, found through the engine as the program finds
// them: the folder checked, then each day folder's groups. False when the
// check fails; the groups are appended in the engine's order.
inline bool SearchCardGroups(const std::string& folder, PluginName& name, std::vector<FileGroupRecord>& groups)
{
    TerminalInfo terminal{};
    IoNames io{};
    if (AVPLAY_CheckFolder(folder.c_str(), nullptr, 0, 0, &name, &terminal, &io) != 0)
        return false;
    const auto collectDay = [](const DayRecord* record, void* user) {
        static_cast<std::vector<std::string>*>(user)->emplace_back(record->path, strnlen(record->path, MAX_PATH_LEN));
    };
    const auto collectGroup = [](const FileGroupRecord* record, void* user) {
        static_cast<std::vector<FileGroupRecord>*>(user)->push_back(*record);
    };
    std::vector<std::string> days;
    AVPLAY_SearchDay(folder.c_str(), name.name, &days, collectDay);
    for (const std::string& day : days)
        AVPLAY_SearchFile(day.c_str(), name.name, &groups, collectGroup);
    return true;
}
