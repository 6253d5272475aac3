#pragma once
// The shadow-map phase: for every light that is the strongest light of
// some visible objects, runs the shadow projection, takes a square depth
// target from the render manager's pool, draws the casters into it with the
// shadow-map pass and binds the map and its texture-space projection to the
// receivers and casters. Acts only when the render parameters select shadow
// maps (Shadows.ShadowType 1).
//
// The depth targets of a frame stay taken until Clear, which the renderer
// calls after its main passes have sampled them. Each map keeps a one-texel
// border at depth 1.0, so a lookup clamped to the edge is never shadowed.
//
// Main thread only.

#include "dtl/refcount.h"
#include "dtl/vector.h"
#include "gal/base/TextureBase.h"
#include "gfx/renderservices/phases/CShadowMapPhaseParamsBinder.h"
#include "gfx/renderservices/phases/CLightPhase.h"
#include "gfx/renderservices/phases/CShadowPhase.h"
#include "gfx/renderservices/phases/CSimpleRenderPhase.h"

namespace qor::gal {
class CRenderManager;
class CRenderTargetBase;
} // namespace qor::gal

namespace qor::gfx {

struct TRenderData;
class CScnFrame;

class CShadowMapPhase {
public:
    CShadowMapPhase() = default;
    ~CShadowMapPhase() { Clear(); }
    CShadowMapPhase(const CShadowMapPhase&) = delete;
    CShadowMapPhase& operator=(const CShadowMapPhase&) = delete;

    void Init(gal::CRenderManager* manager) { mManager = manager; }
    // Whether the shadow projection draws its focus volume with the
    // registered debug-draw object (off when made).
    void SetDrawFocusVolume(bool on) { mShadowPhase.SetDrawFocusVolume(on); }
    bool GetDrawFocusVolume() const { return mShadowPhase.GetDrawFocusVolume(); }
    // Renders and binds the frame's shadow maps into `target`. True.
    bool Process(const TRenderData& data, gal::CRenderTargetBase* target);
    // Gives every target of the frame back to the pool.
    void Clear();

    std::uint32_t GetUsedTargetCount() const { return mUsedTargets.size(); }
    const dtl::CRefPtrConst<gal::CTextureBase>& GetUsedTarget(std::uint32_t i) const { return mUsedTargets[i]; }
    const CShadowPhase::CResult& GetShadowResult() const { return mShadowResult; }

    // The corners of a focus volume, kept with the volume they came from:
    // a frame with the same focus volume (compared bit for bit) takes them
    // instead of building the volume's geometry again.
    struct TCorners {
        bool mKept = false;
        bool mMade = false; // what GetVertices answered
        CShadowPhase::TVol mVol = CShadowPhase::TVol::Empty();
        GVec3<float> mPoints[48];
        unsigned mCount = 0;

        // The corners of vol, made or taken; false without corners.
        bool Of(const CShadowPhase::TVol& vol);
    };

private:
    gal::CRenderManager* mManager = nullptr;
    CLightPhase mLightPhase;
    CShadowPhase mShadowPhase;
    CSimpleRenderPhase mRenderPhase;
    CLightPhase::CResult mLightResult;
    CShadowPhase::CResult mShadowResult;
    CShadowMapPhaseParamsBinder mBinder;
    dtl::svector<dtl::CRefPtrConst<gal::CTextureBase>> mUsedTargets;
    dtl::svector<const CScnFrame*> mCasterFrames;
    TCorners mCorners;
};

} // namespace qor::gfx
