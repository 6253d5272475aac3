#include "gfx/renderservices/CScaledRenderer.h"

#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"
#include "gal/base/RenderTargetBase.h"
#include "gal/base/TextureBase.h"
#include "gfx/api/IGraphicsRoot.h"
#include "gfx/api/TRenderData.h"
#include "gfx/renderservices/CDefaultRenderer.h"
#include "gfx/renderservices/OpaqueCopy.h"
#include "sal/display/IDisplay.h"

namespace qor::gfx {

namespace {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;

std::uint32_t PowerOfTwoAtLeast(std::uint32_t v)
{
    if (v <= 1) return 1;
    v -= 1;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1;
}

std::uint32_t EvenScaled(std::uint32_t size, float scale)
{
    const double s = static_cast<double>(size) * static_cast<double>(scale);
    const double bounded = s < 0.0 ? 0.0 : (s > 65536.0 ? 65536.0 : s);
    return static_cast<std::uint32_t>(bounded) & ~1u;
}

} // namespace

CScaledRenderer::CScaledRenderer(IGraphicsRoot* api, const dtl::CRefPtr<CRenderer>& inner)
    : CRenderer(api), mInner(inner)
{
    gal::CRenderAPI* render = api ? api->GetRenderAPI() : nullptr;
    const TOpaqueCopy copy = MakeOpaqueCopy(render ? render->GetRenderManager() : nullptr);
    mCopy = copy.mInstance;
    mTextureSlot = copy.mTextureSlot;
}

CScaledRenderer::~CScaledRenderer()
{
    mCopy.reset();
    mInner.reset();
}

CScaledRenderer::TLayout CScaledRenderer::Layout(std::uint32_t width, std::uint32_t height, float scale)
{
    TLayout l;
    l.mTexW = PowerOfTwoAtLeast(width);
    l.mTexH = PowerOfTwoAtLeast(height);
    l.mPicW = EvenScaled(width, scale);
    l.mPicH = EvenScaled(height, scale);
    // A picture larger than the texture (a scale above 1) is not centred
    // past its edge.
    if (l.mPicW > l.mTexW) l.mPicW = l.mTexW;
    if (l.mPicH > l.mTexH) l.mPicH = l.mTexH;
    l.mPicX = static_cast<int>(static_cast<float>(l.mTexW - l.mPicW) * 0.5f);
    l.mPicY = static_cast<int>(static_cast<float>(l.mTexH - l.mPicH) * 0.5f);
    return l;
}

bool CScaledRenderer::Render(const TRenderData& data)
{
    if (!mInner) return false;
    const float d = mScale - 1.0f;
    if (d <= 1e-6f && d >= -1e-6f) return mInner->Render(data);

    gal::CRenderAPI* render = mAPI ? mAPI->GetRenderAPI() : nullptr;
    gal::CRenderManager* manager = render ? render->GetRenderManager() : nullptr;
    gal::CRenderTargetBase* target = render ? render->GetRenderTarget() : nullptr;
    if (!manager || !target) return mInner->Render(data);

    int x = 0, y = 0;
    unsigned w = 0, h = 0;
    float minDepth = 0.0f, maxDepth = 1.0f;
    target->GetViewport(x, y, w, h, minDepth, maxDepth);
    const TLayout l = Layout(w, h, mScale);
    const bool scaled = l.mPicW > 0 && l.mPicH > 0;
    const HStr format("R8G8B8A8");
    // A texture of exactly the picture's size where the context takes sides
    // that are not powers of two (it does with clamped edges and one level):
    // the picture then fills it, its clear covers the whole target and the
    // copy samples nothing outside the picture.
    const sal::IDisplay* display = render->GetDisplay();
    dtl::CRefPtrConst<gal::CTextureBase> texture;
    bool exact = false;
    if (scaled && display && display->HasGLCapability(2, 0)) {
        if ((mExactW != l.mPicW || mExactH != l.mPicH) && mExactW != 0)
            manager->DropFreeTargets(mExactW, mExactH, format, gal::Linear, gal::Linear, gal::Clamp, gal::Clamp);
        mExactW = l.mPicW;
        mExactH = l.mPicH;
        texture = dtl::CRefPtrConst<gal::CTextureBase>(
            manager->GetTarget(l.mPicW, l.mPicH, format, gal::Linear, gal::Linear, gal::Clamp, gal::Clamp));
        exact = static_cast<bool>(texture);
    }
    if (!texture)
        texture = dtl::CRefPtrConst<gal::CTextureBase>(
            manager->GetTarget(l.mTexW, l.mTexH, format, gal::Linear, gal::Linear, gal::Clamp, gal::Clamp));
    // Without a texture or a level the inner renderer draws straight into
    // the target at full size.
    if (!texture || !target->PushViewport()) {
        if (texture) manager->ReleaseTarget(texture.get());
        return mInner->Render(data);
    }
    target->SetColorTarget(texture.get());
    target->SetDepthTarget(nullptr);
    (void)target->Validate();
    if (exact)
        target->SetViewport(0, 0, l.mPicW, l.mPicH, minDepth, maxDepth);
    else if (scaled)
        target->SetViewport(l.mPicX, l.mPicY, l.mPicW, l.mPicH, minDepth, maxDepth);
    // Colour and depth: the texture's depth buffer has no stencil. A default
    // renderer drawing with this root clears as late as it can (see
    // RenderCleared).
    const gal::TColor clear(0, 0, 0, 0);
    bool result = false;
    auto* plain = dynamic_cast<CDefaultRenderer*>(mInner.get());
    if (plain && plain->GetAPI() == mAPI) {
        result = plain->RenderCleared(data, clear);
    } else {
        target->Clear(clear, 1.0f, 0, 3);
        result = mInner->Render(data);
    }
    // The level below binds again at the next validation if it refuses now.
    (void)target->PopViewport();

    if (mCopy && mTextureSlot >= 0) {
        (void)mCopy->SetParam(static_cast<std::uint32_t>(mTextureSlot), texture);
        // In a larger texture the quad grows by texture / picture about the
        // centre, so exactly the picture's part of the texture covers the
        // viewport.
        const bool grown = scaled && !exact;
        GMat3x4<float> stretch{};
        stretch(0, 0) = grown ? static_cast<float>(l.mTexW) / static_cast<float>(l.mPicW) : 1.0f;
        stretch(1, 1) = grown ? static_cast<float>(l.mTexH) / static_cast<float>(l.mPicH) : 1.0f;
        stretch(2, 2) = 1.0f;
        (void)target->Blit(*mCopy, data.Params.Passes.Opaque, nullptr, true, stretch);
        (void)mCopy->SetParam(static_cast<std::uint32_t>(mTextureSlot), dtl::CRefPtrConst<gal::CTextureBase>());
    }
    manager->ReleaseTarget(texture.get());
    return result;
}

} // namespace qor::gfx
