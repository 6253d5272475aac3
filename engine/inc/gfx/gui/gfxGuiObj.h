#pragma once
// The public handle on any GUI object. Every derived object handle converts
// to one, which is how objects are put on layers. On an empty handle
// IsEnabled gives false, GetName the empty name, GetLayer and GetGui empty
// handles, and Enable does nothing.

#include "gfx/api/gfxHandle.h"
#include "gfx/gui/CGuiObj.h"

namespace qor {

class gfxGui;
class gfxGuiLayer;

class gfxGuiObj : public gfxHandle<gfx::CGuiObj> {
public:
    using HashString = vyn::HashString<vyn::CHStrMgrNS>;

    gfxGuiObj() = default;
    explicit gfxGuiObj(gfx::CGuiObj* obj) : gfxHandle(obj) {}

    bool IsEnabled() const { return mObject && mObject->IsEnabled(); }
    void Enable(bool enabled) const
    {
        if (mObject) mObject->Enable(enabled);
    }
    HashString GetName() const { return mObject ? mObject->GetName() : HashString(); }
    // The layer the object is on; empty when on none.
    gfxGuiLayer GetLayer() const;
    // The GUI of that layer; empty when on no layer.
    gfxGui GetGui() const;
};

} // namespace qor
