/*
 * Filters the input in two passes, first along x into a temporary target of the same size, then
 * along y into the target that was bound on entry. Its input and the temporary are let go before
 * Process returns.
 */
#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"
#include "gal/base/RenderTargetBase.h"
#include "gal/galGID.h"
#include "gfx/api/IGraphicsRoot.h"
#include "gfx/postprocess/CFilterFactory.h"
#include "gfx/postprocess/Filters.h"
#include "gfx/postprocess/ppGID.h"

namespace qor::gfx {

IFilter* CFilterBlur::Create(IGraphicsRoot* api, const res::CResLock* params)
{
    CFilterBlur* filter = NewFilter<CFilterBlur>();
    if (filter && !filter->Init(api, params)) {
        DestroyFilter(filter);
        return nullptr;
    }
    return filter;
}

bool CFilterBlur::Register()
{
    return CFilterFactory::RegisterFilter(
        HStr(gid_Blur), dtl::static_delegate<IFilter*(IGraphicsRoot*, const res::CResLock*), &Create>());
}

bool CFilterBlur::FindParams()
{
    mTexture0 = FindParam<TTextureRef>(HStr(gal::gid_Texture0));
    mOffset = FindParam<GVec4<float>>(HStr(gid_Offset));
    return mTexture0 >= 0 && mOffset >= 0;
}

bool CFilterBlur::Process(const TRenderData& data)
{
    const gal::CTextureBase* input = mInputs[0].get();
    gal::CRenderAPI* render = mAPI ? mAPI->GetRenderAPI() : nullptr;
    gal::CRenderManager* manager = render ? render->GetRenderManager() : nullptr;
    gal::CRenderTargetBase* target = render ? render->GetRenderTarget() : nullptr;
    // The size check also protects the divisions by width and height below.
    if (!input || !manager || !target || input->GetWidth() == 0 || input->GetHeight() == 0) {
        ReleaseInputs();
        return false;
    }
    const unsigned w = input->GetWidth();
    const unsigned h = input->GetHeight();
    TTextureRef temporary(manager->GetTarget(w, h, input->mFormat, gal::Linear, gal::Linear, gal::Clamp, gal::Clamp));
    bool drawn = false;
    // Pushing saves the caller's target, and the pop after the first pass brings it back for the
    // second.
    if (temporary && target->PushViewport()) {
        target->SetColorTarget(temporary.get());
        target->SetDepthTarget(nullptr);
        (void)target->Validate();
        target->SetViewport(0, 0, w, h, 0.0f, 1.0f);
        SetParam(mTexture0, mInputs[0]);
        // Offsets of 1.5 and 3.5 texels as fractions of the texture: 0.015 and 0.035 at width 100.
        // This pass fills x and z, the second y and w.
        SetParam(mOffset, GVec4<float>(1.5f / float(w), 0.0f, 3.5f / float(w), 0.0f));
        drawn = Draw(data);
        // The level below binds again at the next validation if it refuses now.
        (void)target->PopViewport();
        if (drawn) {
            SetParam(mTexture0, temporary);
            SetParam(mOffset, GVec4<float>(0.0f, 1.5f / float(h), 0.0f, 3.5f / float(h)));
            drawn = Draw(data);
        }
    }
    // The shader parameter must let go of the temporary before it returns to the manager.
    SetParam(mTexture0, TTextureRef());
    // The manager needs the pointer, so the reference is reset only after this call.
    if (temporary) manager->ReleaseTarget(temporary.get());
    temporary.reset();
    ReleaseInputs();
    return drawn;
}

} // namespace qor::gfx
