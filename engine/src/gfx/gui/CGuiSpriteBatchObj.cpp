#include "gfx/gui/CGuiSpriteBatchObj.h"

#include "gfx/gui/gfxGui.h"
#include "vyn/mem/memory.h"

namespace qor::gfx {

CGuiSpriteBatchObj::CGuiSpriteBatchObj(CGui* gui, const HStr& name) : CGuiObj(name, eSpriteBatch), mGui(gui) {}

CGuiSpriteBatchObj::~CGuiSpriteBatchObj() { Clear(); }

bool CGuiSpriteBatchObj::Render(gal::CRenderTargetBase* target)
{
    (void)target;
    return true;
}

void CGuiSpriteBatchObj::Clear()
{
    mBlendMode = 0;
    mModulate = false;
}

void CGuiSpriteBatchObj::SetMode(EBlendMode mode, bool modulate)
{
    mBlendMode = mode;
    mModulate = modulate;
}

} // namespace qor::gfx

namespace qor {

gfxGuiSpriteBatchObj gfxGui::CreateSpriteBatchObj(const HashString& name) const
{
    if (!mObject)
        return {};
    return gfxGuiSpriteBatchObj(vyn::mem::New<gfx::CGuiSpriteBatchObj>(mObject, name));
}

} // namespace qor
