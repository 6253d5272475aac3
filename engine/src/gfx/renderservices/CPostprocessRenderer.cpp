/*
 * Renders through an inner renderer into a temporary texture and then runs the post-process filter
 * on it into the original target. If the filter, the manager or the target is missing, no texture
 * can be had or the viewport cannot be pushed, the inner renderer draws straight to the current
 * target instead. The return value is the inner renderer's, so a filter that fails does not show
 * in it.
 */
#include "gfx/renderservices/CPostprocessRenderer.h"

#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"
#include "gal/base/RenderTargetBase.h"
#include "gal/base/TextureBase.h"
#include "gfx/api/IGraphicsRoot.h"
#include "gfx/postprocess/IFilter.h"
#include "gfx/api/TRenderData.h"
#include "sal/display/IDisplay.h"

namespace qor::gfx {

CPostprocessRenderer::CPostprocessRenderer(IGraphicsRoot* api, const dtl::CRefPtr<CRenderer>& inner)
    : CRenderer(api), mInner(inner), mGraph(resFileId(CPostProcessGraph::kDefaultFile))
{}

CPostprocessRenderer::~CPostprocessRenderer()
{
    mGraph.Reset();
    mInner.reset();
}

bool CPostprocessRenderer::Render(const TRenderData& data)
{
    if (!mInner) return false;
    IFilter* filter = nullptr;
    gal::CRenderAPI* render = mAPI ? mAPI->GetRenderAPI() : nullptr;
    // The display the render API was made for says whether filters can run.
    const sal::IDisplay* display = render ? render->GetDisplay() : nullptr;
    // The graph is asked for its filter on a capable display alone, so elsewhere the description
    // file is not even loaded.
    if (display && display->HasGLCapability(2, 0)) filter = mGraph.GetFilter(mAPI);

    gal::CRenderManager* manager = render ? render->GetRenderManager() : nullptr;
    gal::CRenderTargetBase* target = render ? render->GetRenderTarget() : nullptr;
    if (!filter || !manager || !target) return mInner->Render(data);

    int x = 0, y = 0;
    unsigned w = 0, h = 0;
    float minDepth = 0.0f, maxDepth = 1.0f;
    target->GetViewport(x, y, w, h, minDepth, maxDepth);
    dtl::CRefPtrConst<gal::CTextureBase> texture(manager->GetTarget(w, h, vyn::HashString<vyn::CHStrMgrNS>("R8G8B8A8"),
                                                                    gal::Linear, gal::Linear, gal::Clamp, gal::Clamp));
    if (!texture || !target->PushViewport()) return mInner->Render(data);
    // The targets are set on the pushed level, so PopViewport uncovers the earlier ones.
    target->SetColorTarget(texture.get());
    target->SetDepthTarget(nullptr);
    (void)target->Validate();
    target->Clear(gal::TColor(0, 0, 0, 0), 1.0f, 0, 0xFFFFFFFFu);
    const bool result = mInner->Render(data);
    // The level below binds again at the next validation if it refuses now.
    (void)target->PopViewport();
    if (filter->SetInput(0, texture)) (void)filter->Process(data);
    (void)filter->SetInput(0, dtl::CRefPtrConst<gal::CTextureBase>());
    // The filter's input was emptied first, so it does not keep a texture that the manager may
    // hand out again.
    manager->ReleaseTarget(texture.get());
    return result;
}

} // namespace qor::gfx
