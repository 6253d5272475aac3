// The physics module's stand-in used by the engine service (see PhysicsSeam.h).
#include "gut/app/PhysicsSeam.h"

namespace qor {

namespace {
bool sStarted = false;
}

bool phyAPI::Init(res::CResManager* resManager)
{
    if (!resManager)
        return false;
    sStarted = true;
    return true;
}

bool phyAPI::IsOk() { return sStarted; }

void phyAPI::Shutdown() { sStarted = false; }

} // namespace qor
