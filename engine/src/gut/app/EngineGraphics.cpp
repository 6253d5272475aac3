// The engine service's graphics layer: the default one, which has no
// graphics device, and the slot of the installed one.
#include "gut/app/EngineGraphics.h"

namespace qor {

namespace {

IEngineGraphics& DefaultLayer()
{
    static IEngineGraphics sNone;
    return sNone;
}

IEngineGraphics* sInstalled = nullptr;

} // namespace

IEngineGraphics& GetEngineGraphics() { return sInstalled ? *sInstalled : DefaultLayer(); }

IEngineGraphics* SetEngineGraphics(IEngineGraphics* layer)
{
    IEngineGraphics* previous = sInstalled;
    sInstalled = layer;
    return previous;
}

} // namespace qor
