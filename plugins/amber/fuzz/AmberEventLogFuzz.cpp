// libFuzzer target: any bytes as each kind of device event log (mdvr.log read
// whole and by day, an alarm log, an operation log).
#include <memory>
#include <string>
#include "AmberEventLogs.h"
#include "FuzzFile.h"

namespace {

void Check(const EventRecord* r, void*)
{
    if (r->category < EVENT_OPERATION || r->category > EVENT_OTHER)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzFile file(data, size);
    if (!file.ok())
        return 0;
    const std::string path = file.Path();
    CMdvrLogReader mdvr;
    mdvr.SetCallBack(&Check, nullptr);
    mdvr.Read(path.c_str());
    mdvr.ReadDay(path.c_str(), 2023, 2, 20);
    // The bin reader takes the log's kind from the name; a link in a private
    // folder gives the descriptor both names.
    static const std::string folder = [] {
        char pattern[] = "/tmp/amber-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp") + "/";
    }();
    for (const char* name : {"Alarm_1.bin", "Operate_1.bin"}) {
        const std::string link = folder + name;
        unlink(link.c_str());
        if (symlink(path.c_str(), link.c_str()) != 0)
            continue;
        CBinLogReader bin;
        bin.SetCallBack(&Check, nullptr);
        bin.Read(link.c_str());
        bin.ReadDay(link.c_str(), 2023, 2, 20);
    }
    return 0;
}
