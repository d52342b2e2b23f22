/*
 * Keeps the program's windows keyed by address and finds one from its decimal text, under a single
 * mutex that a CWindowLookUp holds for its whole life, so the thread owning one must not register
 * or unregister meanwhile.
 */
#include "WindowRegistry.h"
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>

namespace {

std::mutex registryLock;
std::map<uintptr_t, WindowHandle*> registered;

}  // namespace

int RegisterWindow(WindowHandle* window)
{
    if (!window)
        return 1;
    std::lock_guard<std::mutex> guard(registryLock);
    registered[reinterpret_cast<uintptr_t>(window)] = window;
    return 0;
}

int UnregisterWindow(WindowHandle* window)
{
    std::lock_guard<std::mutex> guard(registryLock);
    return registered.erase(reinterpret_cast<uintptr_t>(window)) ? 0 : 1;
}

CWindowLookUp::CWindowLookUp() : guard_(registryLock) {}

bool CWindowLookUp::Find(const std::string& text, WindowHandle** out)
{
    *out = nullptr;
    if (text.empty())
        return true;
    // strtoull would also take leading spaces and signs, so only digits pass.
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    errno = 0;
    const unsigned long long value = strtoull(text.c_str(), nullptr, 10);
    if (errno == ERANGE)
        return false;
    if (value == 0)
        return true;
    auto found = registered.find(static_cast<uintptr_t>(value));
    // With 32-bit pointers the cast turns 4294967297 into 1; comparing the full value rejects it.
    if (found == registered.end() || found->first != value)
        return false;
    *out = found->second;
    return true;
}
