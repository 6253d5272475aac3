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

#include "gal/base/Color.h"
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
    // Render, with the current target's colour (to `colour`) and depth (to
    // 1) cleared once, as late as the frame allows: after the shadow maps,
    // which draw into targets of their own, and after the reflections when
    // they draw into reflection textures (Reflection.Render2Texure), just
    // before the sorted passes. A clear made before those would be carried
    // out on its own when they take the device to their targets, a pass
    // over the whole target; made late, it goes with the drawing of the
    // picture. Reflections drawn straight into the picture (texture mode
    // off) find it cleared: the clear then comes before them.
    bool RenderCleared(const TRenderData& data, const gal::TColor& colour);

    const CLightPhase::CResult& GetLightGroups() const { return mGroups; }
    const CShadowMapPhase& GetShadowMapPhase() const { return mShadowMaps; }
    // Whether the shadow maps' focus volume is drawn with the registered
    // debug-draw object (off when made).
    void SetDrawShadowFocus(bool on) { mShadowMaps.SetDrawFocusVolume(on); }
    bool GetDrawShadowFocus() const { return mShadowMaps.GetDrawFocusVolume(); }
    const CReflectorsPhase& GetReflectorsPhase() const { return mReflectors; }

private:
    bool _Render(const TRenderData& data, const gal::TColor* clear);

    CSimpleRenderPhase mSorted;
    CLightPhase mLights;
    CShadowMapPhase mShadowMaps;
    CReflectorsPhase mReflectors;
    CLightPhase::CResult mGroups;
    CLightPhaseParamsBinder mBinder;
};

} // namespace qor::gfx
