/*
 * Lightweight handles that walk from a GUI object to its layer and on to the owning GUI, and ask
 * that GUI to change the layer's place in its order. A null link at any step yields an empty
 * handle or false instead of a dereference.
 */
#include "gfx/gui/gfxGui.h"

#include "gfx/gui/CGui.h"

namespace qor {

gfxGuiLayer gfxGuiObj::GetLayer() const { return gfxGuiLayer(mObject ? mObject->GetLayer() : nullptr); }

gfxGui gfxGuiObj::GetGui() const
{
    gfx::CGuiLayer* layer = mObject ? mObject->GetLayer() : nullptr;
    return gfxGui(layer ? layer->GetGui() : nullptr);
}

gfxGui gfxGuiLayer::GetGui() const { return gfxGui(mObject ? mObject->GetGui() : nullptr); }

gfxGuiObj gfxGuiLayer::GetObjectByIdx(std::uint32_t index) const
{
    // The bound is tested before the lookup, so with 3 objects index 3 gives an empty handle.
    return gfxGuiObj(mObject && index < mObject->GetNumObject() ? mObject->GetObjectByIdx(index).get() : nullptr);
}

bool gfxGuiLayer::SendThisToTop() const
{
    gfx::CGui* gui = mObject ? mObject->GetGui() : nullptr;
    return gui && gui->SendToTop(mObject);
}

bool gfxGuiLayer::SendThisToBack() const
{
    gfx::CGui* gui = mObject ? mObject->GetGui() : nullptr;
    return gui && gui->SendToBack(mObject);
}

bool gfxGuiLayer::MoveThisUp() const
{
    gfx::CGui* gui = mObject ? mObject->GetGui() : nullptr;
    return gui && gui->MoveUp(mObject);
}

bool gfxGuiLayer::MoveThisDown() const
{
    gfx::CGui* gui = mObject ? mObject->GetGui() : nullptr;
    return gui && gui->MoveDown(mObject);
}

} // namespace qor
