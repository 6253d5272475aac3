#include "gfx/renderservices/CDefaultRenderer.h"

#include "gal/RenderAPI.h"
#include "gal/base/RenderTargetBase.h"
#include "gal/base/StateManagerBase.h"
#include "gfx/api/IGraphicsRoot.h"
#include "gfx/api/CScnCam.h"
#include "gfx/math/mat3x4.h"
#include "gfx/renderservices/phases/RenderStats.h"

namespace qor::gfx {

CDefaultRenderer::CDefaultRenderer(IGraphicsRoot* api) : CRenderer(api)
{
    gal::CRenderAPI* render = api ? api->GetRenderAPI() : nullptr;
    mShadowMaps.Init(render ? render->GetRenderManager() : nullptr);
    (void)mReflectors.Init(render ? render->GetRenderTarget() : nullptr);
}

bool CDefaultRenderer::Render(const TRenderData& data) { return _Render(data, nullptr); }

bool CDefaultRenderer::RenderCleared(const TRenderData& data, const gal::TColor& colour)
{
    return _Render(data, &colour);
}

bool CDefaultRenderer::_Render(const TRenderData& data, const gal::TColor* clear)
{
    for (const char* name :
         {"UnsortedPolyCount", "SortedPolyCount", "UnsortedRenderPrimitives", "SortedRenderPrimitives"})
        rstat::Set<int>(rstat::kCounters, name, 0);

    gal::CRenderAPI* render = mAPI ? mAPI->GetRenderAPI() : nullptr;
    gal::CRenderTargetBase* target = render ? render->GetRenderTarget() : nullptr;
    if (!target) return false;
    gal::CStateManagerBase* states = target->GetStateManager();
    if (states) {
        states->SetFogParams(data.Params.Fog.Params);
        states->SetFogEnabled(data.Params.Fog.Enabled);
    }

    if (data.Params.Lighting.Enabled) {
        mLights.Execute(data, mGroups);
        for (const CLightPhase::CGroup* g = mGroups.Begin(); g != mGroups.End(); ++g) (void)mBinder.Update(*g);
    }
    // The picture is cleared once, as late as it can be: just before the
    // sorted passes, or before the reflections when they draw the mirrors
    // and the mirrored scene straight into the picture. Shadow maps always
    // draw into targets of their own.
    const auto clearPicture = [&] {
        if (!clear) return;
        // The phases before gave the device back to this target; binding
        // again is a check that costs nothing then.
        (void)target->Validate();
        // Colour and depth: the stencil is left as it was.
        target->Clear(*clear, 1.0f, 0, 3);
        clear = nullptr;
    };
    (void)mShadowMaps.Process(data, target);
    if (data.Params.Reflection.Enabled && !data.Params.Reflection.Render2Texure) clearPicture();
    (void)mReflectors.Process(data);

    // Opaque objects first, alpha-tested ones next, blended ones last in the
    // preset's order.
    const CSimpleRenderPhase::TPassEntry passes[3] = {
        {data.Params.Passes.Opaque, eSorter_None},
        {data.Params.Passes.Test, eSorter_None},
        {data.Params.Passes.Blend, static_cast<ESorter>(data.Params.BlendSorter)},
    };
    GMat3x4<float> world2cam = gla::Identity3x4();
    GMat4x4<float> projection{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    GVec3<float> eye{0.f, 0.f, 0.f};
    if (data.Camera) {
        data.Camera->GetWorld2Cam(world2cam);
        projection = data.Camera->GetProj();
        data.Camera->GetEye(eye);
    }
    clearPicture();
    mSorted.Execute(eye, world2cam, projection, data.Objects, CSimpleRenderPhase::TPassList(passes, 3), target, nullptr,
                    nullptr, gal::TColor(0.f, 0.f, 0.f, 0.f), GVec4<float>{0.f, 0.f, -1.f, -1.f});

    if (states) states->SetFogEnabled(false);
    mShadowMaps.Clear();
    mReflectors.Clear();
    return true;
}

} // namespace qor::gfx
