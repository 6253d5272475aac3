#pragma once
// The public handle on a visual.

#include "gfx/api/CVisual.h"
#include "gfx/api/gfxHandle.h"
#include "gfx/api/gfxMaterial.h"

namespace qor {

class gfxVisual : public gfxHandle<gfx::CVisual> {
public:
    using HashString = vyn::HashString<vyn::CHStrMgrNS>;

    gfxVisual() = default;
    explicit gfxVisual(gfx::CVisual* visual) : gfxHandle(visual) {}

    unsigned GetNumMaterials() const { return mObject ? mObject->GetMaterialCount() : 0u; }
    galMesh GetMesh() const { return mObject ? mObject->GetGeometry() : galMesh(); }
    // A dynamic copy of the visual, independent of it (empty for an empty
    // handle). Its mesh is writable.
    gfxVisual Clone() const
    {
        if (!mObject) return gfxVisual();
        dtl::CRefPtr<gfx::CVisual> copy = mObject->Clone();
        return gfxVisual(copy.get());
    }
    int FindMaterial(const HashString& name) const { return mObject ? mObject->FindMaterial(name) : -1; }
    // An empty handle for an empty visual handle or an index past the end.
    gfxMaterial GetMaterial(unsigned index) const
    {
        return gfxMaterial(mObject && index < mObject->GetMaterialCount() ? mObject->GetMaterial(index) : nullptr);
    }
};

} // namespace qor
