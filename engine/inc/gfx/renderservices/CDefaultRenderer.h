#pragma once
// The default renderer: one frame is the preset's fog, the light phase and
// its binder (when the preset's lighting is on), the shadow-map phase and
// the reflectors phase (each reads the preset's settings), then the sorted
// drawing of the opaque, alpha-tested and blended passes into the render
// API's current target with the render camera's matrices (identity and the
// eye at the origin without a camera); shadow maps and reflection textures
// go back to the pool at the end.
// Sets the "RenderService" counters "UnsortedPolyCount", "SortedPolyCount",
// "UnsortedRenderPrimitives" and "SortedRenderPrimitives" to 0 at the start
// of every frame.
//
// Main thread only.

#include "gfx/api/CRenderer.h"
#include "gfx/renderservices/phases/CLightPhaseParamsBinder.h"
#include "gfx/renderservices/phases/CLightPhase.h"
#include "gfx/renderservices/phases/CReflectorsPhase.h"
#include "gfx/renderservices/phases/CShadowMapPhase.h"
#include "gfx/renderservices/phases/CSimpleRenderPhase.h"

namespace qor::gfx {

class CDefaultRenderer : public CRenderer {
public:
    explicit CDefaultRenderer(IGraphicsRoot* api);

    // False without a graphics root, render API or target; true otherwise
    // (a pass whose block cannot begin is skipped).
    bool Render(const TRenderData& data) override;

    const CLightPhase::CResult& GetLightGroups() const { return mGroups; }
    const CShadowMapPhase& GetShadowMapPhase() const { return mShadowMaps; }
    const CReflectorsPhase& GetReflectorsPhase() const { return mReflectors; }

private:
    CSimpleRenderPhase mSorted;
    CLightPhase mLights;
    CShadowMapPhase mShadowMaps;
    CReflectorsPhase mReflectors;
    CLightPhase::CResult mGroups;
    CLightPhaseParamsBinder mBinder;
};

} // namespace qor::gfx
