#include "gfx/renderservices/phases/CShadowMapPhase.h"

#include <cfloat>

#include "gal/RenderManager.h"
#include "gal/base/RenderTargetBase.h"
#include "gal/base/StateManagerBase.h"
#include "gfx/api/CScnFrame.h"
#include "gfx/api/CScnLight.h"
#include "gfx/math/utils.h"
#include "gfx/renderservices/phases/PhaseMatrices.h"
#include "gfx/api/TRenderData.h"
#include "phy/col/FixedVolGeometry.h"

namespace qor::gfx {

namespace {

using M4 = GMat4x4<float>;

// The orthographic crop that fits the focus volume's corners, as the
// light's matrix projects them, to the map. False without corners (no
// caster, a light that is not directional): the map is then only cleared,
// and the identity stands in.
bool Crop(const CShadowPhase::CResult& result, CShadowMapPhase::TCorners& kept, M4& out)
{
    if (result.mFocusVol.IsEmpty() || !kept.Of(result.mFocusVol)) return false;
    const GVec3<float>* corners = kept.mPoints;
    const unsigned count = kept.mCount;
    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    const M4& m = result.mMatrix;
    for (unsigned i = 0; i < count; ++i) {
        const GVec3<float>& p = corners[i];
        float c[4];
        for (unsigned r = 0; r < 4; ++r) c[r] = m(r, 0) * p.x + m(r, 1) * p.y + m(r, 2) * p.z + m(r, 3);
        for (unsigned a = 0; a < 3; ++a) {
            const float v = c[a] / c[3];
            lo[a] = v < lo[a] ? v : lo[a];
            hi[a] = v > hi[a] ? v : hi[a];
        }
    }
    // A flat extent still gets a finite crop.
    for (unsigned a = 0; a < 3; ++a)
        if (!(hi[a] - lo[a] > 1e-6f)) hi[a] = lo[a] + 1e-6f;
    M4 crop{};
    math::SetToProjectionOrthoOffCenter(lo[0], hi[0], lo[1], hi[1], lo[2], hi[2], eCoordSystem_RightHanded, crop);
    out = crop;
    return true;
}

} // namespace

bool CShadowMapPhase::TCorners::Of(const CShadowPhase::TVol& vol)
{
    if (!mKept || !SameBits(mVol, vol)) {
        mCount = 0;
        mMade = phy::col::GetVertices(vol, mPoints, mCount, 9);
        if (!mMade) mCount = 0;
        mVol = vol;
        mKept = true;
    }
    return mMade && mCount != 0;
}

bool CShadowMapPhase::Process(const TRenderData& data, gal::CRenderTargetBase* target)
{
    const auto& shadows = data.Params.Shadows;
    if (shadows.ShadowType != TRenderParams::Shadows::eShadowMap || !mManager || !target || !data.Camera) return true;

    // Every lit object goes with its single strongest light.
    TRenderData one = data;
    one.Params.Lighting.LightsPerObject = 1;
    mLightPhase.Execute(one, mLightResult);

    const vyn::HashString<vyn::CHStrMgrNS> depthFormat("Z32U");
    const std::uint32_t size = shadows.ShadowMap.Size;
    for (const CLightPhase::CGroup* group = mLightResult.Begin(); group != mLightResult.End(); ++group) {
        for (const CScnFrame* lightFrame : group->mLights) {
            const auto* light = static_cast<const CScnLight*>(lightFrame);
            mShadowPhase.Execute(data.Camera, light, data.SpatialMgr, group->mObjects, data.Params, mShadowResult);
            if (mShadowResult.mReceivers.empty()) continue;
            dtl::CRefPtrConst<gal::CTextureBase> depth(
                mManager->GetTarget(size, size, depthFormat, gal::Nearest, gal::Nearest, gal::Clamp, gal::Clamp));
            if (!depth) continue;

            M4 crop = phasemat::Identity();
            (void)Crop(mShadowResult, mCorners, crop);
            const M4 lightViewProj = phasemat::Mul(crop, mShadowResult.mMatrix);
            M4 textureProj{};
            mShadowResult.GetShadowProj(textureProj, shadows.ShadowMap.DepthBias, lightViewProj);
            (void)mBinder.Update(depth, mShadowResult, textureProj, textureProj);

            if (target->PushViewport()) {
                target->SetColorTarget(nullptr);
                target->SetDepthTarget(depth.get());
                // A map is its depth: the colour buffer that stands in
                // beside it is never read, and writing it (the clear and
                // every caster's pixels) cost more than the depth itself.
                gal::CStateManagerBase* states = target->GetStateManager();
                if (states) states->SetColorWrites(false);
                if (target->Validate()) {
                    target->Clear(gal::TColor(1, 1, 0, 0), 1.0f, 0, 2);
                    const unsigned w = depth->GetWidth(), h = depth->GetHeight();
                    // A one-texel border keeps depth 1.0: lookups clamped to
                    // the edge read "not shadowed".
                    if (w > 2 && h > 2) {
                        target->SetViewport(1, 1, w - 2, h - 2, 0.0f, 1.0f);
                        const CSimpleRenderPhase::TPassEntry pass(shadows.ShadowMap.Pass, eSorter_None);
                        GMat3x4<float> world2cam{};
                        world2cam(0, 0) = world2cam(1, 1) = world2cam(2, 2) = 1.0f;
                        dtl::svector<const CScnFrame*>& casters = mCasterFrames;
                        casters.erase(casters.begin(), casters.end());
                        if (casters.reserve(mShadowResult.mCasters.size()))
                            for (const ISpatialFrame* f : mShadowResult.mCasters)
                                (void)casters.push_back(static_cast<const CScnFrame*>(f));
                        mRenderPhase.Execute(GVec3<float>{0, 0, 0}, world2cam, lightViewProj, FrameRange(casters),
                                             CSimpleRenderPhase::TPassList(&pass, 1), target, nullptr, nullptr,
                                             gal::TColor(0, 0, 0, 0), GVec4<float>(0, 0, -1, -1));
                    }
                }
                if (states) states->SetColorWrites(true);
                target->SetColorTarget(nullptr);
                // The level below binds again at the next validation if it refuses now.
                (void)target->PopViewport();
            }
            (void)mUsedTargets.push_back(depth);
        }
    }
    return true;
}

void CShadowMapPhase::Clear()
{
    for (const auto& texture : mUsedTargets)
        if (mManager && texture) mManager->ReleaseTarget(texture.get());
    mUsedTargets.clear();
}

} // namespace qor::gfx
