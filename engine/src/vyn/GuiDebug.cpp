// The debug-draw object slot.
#include "vyn/GuiDebug.h"

namespace qor::vyn::dbg {

namespace {
// Holds a single debug-draw object: adding replaces the previous one, and removing a different
// object changes nothing.
IGuiDebugObj* sFirstGuiDebug = nullptr;
}

void AddGuiDebug(IGuiDebugObj* obj) { sFirstGuiDebug = obj; }

void RemoveGuiDebug(IGuiDebugObj* obj)
{
    if (sFirstGuiDebug == obj) sFirstGuiDebug = nullptr;
}

IGuiDebugObj* GetFirstGuiDebugObj() { return sFirstGuiDebug; }

} // namespace qor::vyn::dbg
