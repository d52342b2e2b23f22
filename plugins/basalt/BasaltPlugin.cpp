// fendra_basalt's entry into the shared export layer.
#include <new>
#include "BasaltManager.h"
#include "PluginFamily.h"

namespace {

CFormatManager* CreateBasaltManager()
{
    return new (std::nothrow) CBasaltManager;
}

}  // namespace

const PluginFamily& ThisPluginFamily()
{
    static const PluginFamily family{"fendra_basalt", &CreateBasaltManager, true};
    return family;
}
