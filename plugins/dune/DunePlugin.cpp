// fendra_dune's entry into the shared export layer. Its recorders put no
// watermark into their frames: every frame passes the test.
#include <new>
#include "DuneManager.h"
#include "PluginFamily.h"

namespace {

CFormatManager* CreateDuneManager()
{
    return new (std::nothrow) CDuneManager;
}

}  // namespace

const PluginFamily& ThisPluginFamily()
{
    static const PluginFamily family{"fendra_dune", &CreateDuneManager, false};
    return family;
}
