// fendra_cobalt's entry into the shared export layer.
#include <new>
#include "CobaltManager.h"
#include "PluginFamily.h"

namespace {

CFormatManager* CreateCobaltManager()
{
    return new (std::nothrow) CCobaltManager;
}

}  // namespace

const PluginFamily& ThisPluginFamily()
{
    static const PluginFamily family{"fendra_cobalt", &CreateCobaltManager, false};
    return family;
}
