#pragma once
// The public handle on an occluder. On an empty handle GetName gives the
// empty name, the frame and group handles are empty, SetVisible does nothing
// and SetUp answers false.

#include "gfx/api/CScnOccluder.h"
#include "gfx/api/gfxHandle.h"
#include "gfx/api/gfxScnFrame.h"
#include "gfx/api/gfxScnGrp.h"

namespace qor {

class gfxScnOccluder : public gfxHandle<gfx::CScnOccluder> {
public:
    using HashString = vyn::HashString<vyn::CHStrMgrNS>;

    gfxScnOccluder() = default;
    explicit gfxScnOccluder(gfx::CScnOccluder* occluder) : gfxHandle(occluder) {}

    HashString GetName() const { return mObject ? mObject->GetName() : HashString(); }
    gfxScnFrame GetFrame() const { return gfxScnFrame(mObject); }
    gfxScnGrp GetParentGroup() const { return gfxScnGrp(mObject ? mObject->GetGroup() : nullptr); }
    // Sets or clears the visible flag alone.
    void SetVisible(bool on)
    {
        if (!mObject) return;
        const unsigned flags = mObject->GetFlags();
        mObject->SetFlags(on ? (flags | gfx::kFrameVisible) : (flags & ~gfx::kFrameVisible));
    }
    [[nodiscard]] bool SetUp(const GVec3<float>* points, unsigned count, float height)
    {
        return mObject && mObject->SetUp(points, count, height);
    }
};

} // namespace qor
