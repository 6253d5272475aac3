// The debug desktop's stand-in used by the engine service (see
// DebugDesktopSeam.h).
#include "gut/app/DebugDesktopSeam.h"

#include "vyn/mem/memory.h"

namespace qor {

namespace {
// The living desktop; no reference is held here, so the desktop goes with
// the last handle.
vyn::dbg::CDebugDesktop* sDesktop = nullptr;
} // namespace

vyn::dbg::CDebugDesktop::~CDebugDesktop()
{
    if (sDesktop == this) sDesktop = nullptr;
}

vynDebugDesktop vynGetDebugDesktop()
{
    if (!sDesktop) sDesktop = vyn::mem::New<vyn::dbg::CDebugDesktop>();
    return vynDebugDesktop(sDesktop);
}

} // namespace qor
