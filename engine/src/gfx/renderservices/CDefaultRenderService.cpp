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
            if (IGraphicsRoot* api = gui->GetAPI())
                return api;
    const CScene* scene = GetScene();
    const CWorld* world = scene ? scene->GetWorld() : nullptr;
    return world ? world->GetAPI() : nullptr;
}

void CDefaultRenderService::_DoCulling(const CSpatialMgr* spatial, CScnCam* cullCamera)
{
    GMat4x4<float> worldToView;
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
    mOcclusion.Execute(eye, mCull.GetFrames());
}

bool CDefaultRenderService::Render(gal::CRenderTargetBase* target)
{
    CScnCam* renderCamera = GetRenderCamera();
    CScnCam* cullCamera = GetCullCamera();
    CScene* scene = GetScene();
    if (!renderCamera || !cullCamera || !target || !scene)
        return true;
    const CSpatialMgr* spatial = scene->GetSpatialMgr();
    _DoCulling(spatial, cullCamera);

    TRenderData data;
    data.Objects = FrameRange(mOcclusion.GetObjects());
    data.Lights = FrameRange(mOcclusion.GetLights());
    data.Reflectors = FrameRange(mOcclusion.GetReflectors());
    data.Camera = renderCamera;
    data.SpatialMgr = spatial;

    // A current preset that names no preset draws nothing, and says so.
    const IGraphicsRoot* api = FindAPI();
    const IGraphicsRoot::TPresetEntry* entry = api ? api->FindPreset(api->GetCurrentPreset()) : nullptr;
    if (!entry || !entry->second.Renderer)
        return false;
    // Copies: a renderer may change the root's presets while it draws.
    const dtl::CRefPtr<CRenderer> renderer = entry->second.Renderer;
    data.Params = entry->second.Params;
    return renderer->Render(data);
}

} // namespace qor::gfx
