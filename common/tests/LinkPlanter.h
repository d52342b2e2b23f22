// Another user of a shared folder (mode 0777, no sticky bit), as quick as the
// system lets it be: every name that appears in the folder, but the ones it is
// told to leave, is swapped at once for a symbolic link to one of the victim's
// own things elsewhere. A new file becomes a link to the victim's file, a new
// folder (moved aside first) a link to the folder that holds that file.
#pragma once
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cstdio>
#include <set>
#include <string>
#include <thread>

class LinkPlanter {
public:
    // folder and victimFile without a trailing '/'; victimFile lies outside folder.
    LinkPlanter(std::string folder, std::string victimFile, std::set<std::string> leave)
        : folder_(std::move(folder)), victimFile_(std::move(victimFile)), leave_(std::move(leave))
    {
        inotify_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (inotify_ >= 0 && inotify_add_watch(inotify_, folder_.c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR) >= 0)
            thread_ = std::thread([this] { Run(); });
    }
    ~LinkPlanter()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (inotify_ >= 0)
            close(inotify_);
    }
    LinkPlanter(const LinkPlanter&) = delete;
    LinkPlanter& operator=(const LinkPlanter&) = delete;

    bool IsWatching() const { return thread_.joinable(); }
    // How many names it swapped for links so far.
    int Swaps() const { return swaps_; }

private:
    static constexpr const char* kOwnPrefix = ".planted-";

    void Run()
    {
        alignas(inotify_event) char buffer[16384];
        while (!stop_) {
            pollfd ready{inotify_, POLLIN, 0};
            if (poll(&ready, 1, 5) <= 0)
                continue;
            const ssize_t got = read(inotify_, buffer, sizeof buffer);
            for (ssize_t at = 0; got > 0 && at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                const std::string name = event->len > 0 ? event->name : "";
                if (name.empty() || name.rfind(kOwnPrefix, 0) == 0 || leave_.count(name) || !swapped_.insert(name).second)
                    continue;
                Swap(name);
            }
        }
    }

    void Swap(const std::string& name)
    {
        const std::string path = folder_ + "/" + name;
        const std::string link = folder_ + "/" + kOwnPrefix + std::to_string(++count_);
        struct stat st {};
        const bool isFolder = lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        const std::string victim = isFolder ? victimFile_.substr(0, victimFile_.rfind('/')) : victimFile_;
        if (symlink(victim.c_str(), link.c_str()) != 0)
            return;
        if (isFolder)
            rename(path.c_str(), (link + "-aside").c_str());
        if (rename(link.c_str(), path.c_str()) == 0)
            ++swaps_;
        else
            unlink(link.c_str());
    }

    const std::string folder_, victimFile_;
    const std::set<std::string> leave_;
    std::set<std::string> swapped_;   // the thread's own: each name is swapped once
    int inotify_ = -1;
    int count_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> swaps_{0};
    std::thread thread_;
};
