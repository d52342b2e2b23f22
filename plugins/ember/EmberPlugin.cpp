// fendra_ember's entry into the shared export layer.
#include <new>
#include "EmberManager.h"
#include "PluginFamily.h"

namespace {

CFormatManager* CreateEmberManager()
{
    return new (std::nothrow) CEmberManager;
}

}  // namespace

const PluginFamily& ThisPluginFamily()
{
    static const PluginFamily family{"fendra_ember", &CreateEmberManager, true};
    return family;
}
