#include "gfx/gui/CGuiDebugObj.h"

#include "gfx/api/gfxScnCam.h"
#include "gfx/gui/gfxGui.h"
#include "vyn/mem/memory.h"

namespace qor::gfx {

CGuiDebugObj::CGuiDebugObj(CGui* gui, const HStr& name) : CGuiObj(name, eDebugObj), mGui(gui)
{
    vyn::dbg::AddGuiDebug(this);
}

CGuiDebugObj::~CGuiDebugObj()
{
    // Only empties the slot when it still holds this object.
    vyn::dbg::RemoveGuiDebug(this);
    mCamera.reset();
}

bool CGuiDebugObj::Render(gal::CRenderTargetBase* target)
{
    (void)target;
    // Nothing is drawn yet: success only when nothing was asked for.
    return mDropped == 0;
}

void CGuiDebugObj::InitText(unsigned int font, const GVec4<float>& colour, unsigned int mode)
{
    mTextFont = font;
    mTextColour = colour;
    mTextMode = mode;
}

} // namespace qor::gfx

namespace qor {

void gfxGuiDebugObj::InitText(const gfxManager& manager, unsigned int font, const GVec4<float>& colour,
                              const unsigned int& mode) const
{
    (void)manager;
    if (mObject) mObject->InitText(font, colour, mode);
}

void gfxGuiDebugObj::SetCamera(const gfxScnCam& camera) const
{
    if (mObject) mObject->SetCamera(camera.Get());
}

gfxGuiDebugObj gfxGui::CreateDebugObj(const HashString& name) const
{
    if (!mObject) return {};
    return gfxGuiDebugObj(vyn::mem::New<gfx::CGuiDebugObj>(mObject, name));
}

} // namespace qor
