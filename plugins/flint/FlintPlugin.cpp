// fendra_flint's entry into the shared export layer. Its frames are tested
// for the watermark by the shared test (its recordings never set the flag).
#include <new>
#include "FlintManager.h"
#include "PluginFamily.h"

namespace {

CFormatManager* CreateFlintManager()
{
    return new (std::nothrow) CFlintManager;
}

}  // namespace

const PluginFamily& ThisPluginFamily()
{
    static const PluginFamily family{"fendra_flint", &CreateFlintManager, true};
    return family;
}
