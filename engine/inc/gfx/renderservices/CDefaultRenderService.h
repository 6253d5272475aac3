#pragma once
// The default render service: the scene-drawing GUI object that culls its
// scene with the cull camera's frustum (an optional cull far distance
// replaces that camera's far plane while culling), drops occluded and, when
// asked, negligible objects, builds one frame's render data and hands it to
// the renderer of the graphics root's current render preset, drawing from
// the render camera.
//
// The graphics root is reached through the object's layer and its GUI, or,
// for an object on no layer, through the scene's world. Main thread only.

#include "gfx/gui/CGuiSceneDrawObj.h"
#include "gfx/renderservices/phases/CCullPhase.h"
#include "gfx/renderservices/phases/COcclusionPhase.h"

namespace qor::gfx {

class IGraphicsRoot;
class CSpatialMgr;

class CDefaultRenderService : public CGuiSceneDrawObj {
public:
    explicit CDefaultRenderService(const HStr& name) : CGuiSceneDrawObj(name) {}

    // One frame. True, drawing nothing, without render camera, cull camera,
    // target or scene; false when the current preset is missing or has no
    // renderer; otherwise what the renderer answers.
    bool Render(gal::CRenderTargetBase* target) override;
    // The same with the preset the frame hands over (the root's current one
    // when it hands none).
    bool Draw(const TGuiDraw& draw) override;

    // Cull phase, then occlusion phase, from the cull camera.
    void _DoCulling(const CSpatialMgr* spatial, CScnCam* cullCamera);

    float GetCullFarDistance() const { return mCullFar; }
    void SetCullFarDistance(float distance) { mCullFar = distance; }
    const CCullPhase& GetCullPhase() const { return mCull; }
    const COcclusionPhase& GetOcclusionPhase() const { return mOcclusion; }

private:
    IGraphicsRoot* FindAPI() const;
    // One frame with `renderer` (false, drawing nothing, when null) and
    // its parameters.
    bool RenderWith(gal::CRenderTargetBase* target, CRenderer* renderer, const TRenderParams* params);

    float mCullFar = 0.f;
    CCullPhase mCull;
    COcclusionPhase mOcclusion;
};

} // namespace qor::gfx
