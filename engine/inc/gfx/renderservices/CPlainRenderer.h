#pragma once
// The plain renderer: what every render preset of the graphics root draws
// with until the shadow and reflection phases exist. One frame: the fog of
// the preset, the light phase and its binder (when the preset's lighting is
// on), then the sorted phase over the passes Opaque and Test (no ordering)
// and Blend (the preset's BlendSorter), all into the render API's current
// target with the render camera's matrices (identity and the eye at the
// origin without camera). Sets the "RenderService" counters
// "UnsortedPolyCount", "SortedPolyCount", "UnsortedRenderPrimitives" and
// "SortedRenderPrimitives" to 0 at the start of every frame.
//
// Main thread only.

#include "gfx/api/CRenderer.h"
#include "gfx/renderservices/binders/CLightPhaseParamsBinder.h"
#include "gfx/renderservices/phases/CLightPhase.h"
#include "gfx/renderservices/phases/CSimpleRenderPhase.h"

namespace qor::gfx {

class CPlainRenderer : public CRenderer {
public:
    explicit CPlainRenderer(CAPI* api) : CRenderer(api) {}

    // False without a graphics root, render API or target; true otherwise
    // (a pass whose block cannot begin is skipped).
    bool Render(const TRenderData& data) override;

    const CLightPhase::CResult& GetLightGroups() const { return mGroups; }

private:
    CSimpleRenderPhase mSorted;
    CLightPhase mLights;
    CLightPhase::CResult mGroups;
    CLightPhaseParamsBinder mBinder;
};

} // namespace qor::gfx
