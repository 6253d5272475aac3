// The GUI's factory of scene-drawing objects: the render service of a type.
#include "gfx/gfxGID/gfxGID.h"
#include "gfx/gui/gfxGui.h"
#include "gfx/renderservices/CDefaultRenderService.h"
#include "gfx/renderservices/CNorrupRenderService.h"
#include "vyn/mem/memory.h"

namespace qor {

gfxGuiSceneDrawObj gfxGui::CreateSceneDrawObj(const HashString& name, const HashString& type) const
{
    if (!mObject) return {};
    if (type == gfx::gid_Default) return gfxGuiSceneDrawObj(vyn::mem::New<gfx::CDefaultRenderService>(name));
    if (type == gfx::gid_NorrupRender) return gfxGuiSceneDrawObj(vyn::mem::New<gfx::CNorrupRenderService>(name));
    return {};
}

} // namespace qor
