/*
 * Draws a scene with a chosen renderer: finds the graphics root, takes the current preset's
 * renderer and parameters, culls the scene and passes the visible objects, lights and reflectors
 * on. Draw uses the preset that comes with the request if there is one, and otherwise goes the
 * same way as Render. Both end in RenderWith, where the culling results are collected into the
 * render data.
 */
#include "gfx/renderservices/CDefaultRenderService.h"

#include "gfx/api/IGraphicsRoot.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CWorld.h"
#include "gfx/gui/CGui.h"
#include "gfx/gui/CGuiLayer.h"
#include "gfx/api/TRenderData.h"

namespace qor::gfx {

IGraphicsRoot* CDefaultRenderService::FindAPI() const
{
    if (const CGuiLayer* layer = GetLayer())
        if (const CGui* gui = layer->GetGui())
            if (IGraphicsRoot* api = gui->GetAPI()) return api;
    const CScene* scene = GetScene();
    const CWorld* world = scene ? scene->GetWorld() : nullptr;
    return world ? world->GetAPI() : nullptr;
}

void CDefaultRenderService::_DoCulling(const CSpatialMgr* spatial, CScnCam* cullCamera)
{
    GMat4x4<float> worldToView;
    // Zero means no separate cull distance. Otherwise the camera is changed just long enough to
    // read its matrix: with a far plane of 500 and mCullFar at 100, the matrix is built with 100
    // and the camera is then set back to 500.
    if (mCullFar == 0.f) {
        cullCamera->GetWorld2View(worldToView);
    } else {
        const float far = cullCamera->GetFar();
        const bool vertical = cullCamera->IsVertical();
        const float fov = cullCamera->GetFOV(vertical);
        cullCamera->SetProjectionFOV(fov, cullCamera->GetAspect(), cullCamera->GetNear(), mCullFar, vertical);
        cullCamera->GetWorld2View(worldToView);
        cullCamera->SetProjectionFOV(fov, cullCamera->GetAspect(), cullCamera->GetNear(), far, vertical);
    }
    GVec3<float> eye{0.f, 0.f, 0.f};
    cullCamera->GetEye(eye);
    mCull.Execute(spatial, worldToView);
    // Occlusion works on the frames that mCull has just found, so it has to run second.
    mOcclusion.Execute(eye, mCull.GetFrames());
}

bool CDefaultRenderService::Render(gal::CRenderTargetBase* target)
{
    // A current preset that names no preset draws nothing, and says so.
    // Copies: a renderer may change the root's presets while it draws.
    const IGraphicsRoot* api = FindAPI();
    const IGraphicsRoot::TPresetEntry* entry = api ? api->FindPreset(api->GetCurrentPreset()) : nullptr;
    const dtl::CRefPtr<CRenderer> renderer = entry ? entry->second.Renderer : dtl::CRefPtr<CRenderer>();
    const TRenderParams params = entry ? entry->second.Params : TRenderParams();
    return RenderWith(target, renderer.get(), &params);
}

bool CDefaultRenderService::Draw(const TGuiDraw& draw)
{
    if (!draw.mHasPreset) return Render(draw.mTarget);
    // Held while it draws, as the frame's own copy is.
    const dtl::CRefPtr<CRenderer> renderer(draw.mRenderer);
    return RenderWith(draw.mTarget, renderer.get(), draw.mParams);
}

bool CDefaultRenderService::RenderWith(gal::CRenderTargetBase* target, CRenderer* renderer, const TRenderParams* params)
{
    CScnCam* renderCamera = GetRenderCamera();
    CScnCam* cullCamera = GetCullCamera();
    CScene* scene = GetScene();
    // With no camera, target or scene there is nothing to draw, and that counts as success; a
    // missing renderer or missing parameters fails further down, after culling has run.
    if (!renderCamera || !cullCamera || !target || !scene) return true;
    const CSpatialMgr* spatial = scene->GetSpatialMgr();
    _DoCulling(spatial, cullCamera);

    TRenderData data;
    data.Objects = FrameRange(mOcclusion.GetObjects());
    data.Lights = FrameRange(mOcclusion.GetLights());
    data.Reflectors = FrameRange(mOcclusion.GetReflectors());
    data.Camera = renderCamera;
    data.SpatialMgr = spatial;

    if (!renderer || !params) return false;
    data.Params = *params;
    return renderer->Render(data);
}

} // namespace qor::gfx
