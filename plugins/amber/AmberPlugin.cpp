// fendra_amber's entry into the shared export layer.
#include <new>
#include "AmberManager.h"
#include "PluginFamily.h"

namespace {

CFormatManager* CreateAmberManager()
{
    return new (std::nothrow) CAmberManager;
}

}  // namespace

const PluginFamily& ThisPluginFamily()
{
    static const PluginFamily family{"fendra_amber", &CreateAmberManager, true};
    return family;
}
