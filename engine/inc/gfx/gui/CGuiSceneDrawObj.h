#pragma once
// The scene-drawing GUI object (kind 2) and its handle: puts a 3D scene on a
// GUI layer. It holds the scene, the camera that culls it, the camera it is
// drawn from, a parameter table and the name of a debug mode. The base draws
// nothing: its Render answers false.
//
// The render services derive from it and draw the scene;
// gfxGui::CreateSceneDrawObj(name, type) makes the service of a type
// ("Default", "NorrupRender"; any other type gives an empty handle). Main
// thread only.

#include "dtl/refcount.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnCam.h"
#include "gfx/gui/CGuiObj.h"
#include "gfx/gui/gfxGuiObj.h"
#include "vyn/ptable/CPropTable.h"

namespace qor {
class gfxScene;
class gfxScnCam;
} // namespace qor

namespace qor::gfx {

class CGuiSceneDrawObj : public CGuiObj {
public:
    // Enabled, on no layer, with no scene, no cameras, an empty parameter
    // table and the empty debug mode.
    explicit CGuiSceneDrawObj(const HStr& name) : CGuiObj(name, eSceneDraw) {}
    ~CGuiSceneDrawObj() override;
    CGuiSceneDrawObj(const CGuiSceneDrawObj&) = delete;
    CGuiSceneDrawObj& operator=(const CGuiSceneDrawObj&) = delete;

    // The base draws nothing: false.
    bool Render(gal::CRenderTargetBase* target) override;

    // The object's own table, created on first use so that every caller
    // shares it; the empty handle when memory runs out.
    CPropTable GetParams();
    CScene* GetScene() const { return mScene.get(); }
    void SetScene(CScene* scene) { mScene = scene; }
    CScnCam* GetCullCamera() const { return mCullCamera.get(); }
    void SetCullCamera(CScnCam* camera) { mCullCamera = camera; }
    CScnCam* GetRenderCamera() const { return mRenderCamera.get(); }
    void SetRenderCamera(CScnCam* camera) { mRenderCamera = camera; }
    const HStr& GetDebugMode() const { return mDebugMode; }
    void SetDebugMode(const HStr& mode)
    {
        if (!(mDebugMode == mode)) mDebugMode = mode;
    }

private:
    CPropTable mParams;
    dtl::CRefPtr<CScene> mScene;
    dtl::CRefPtr<CScnCam> mCullCamera;
    dtl::CRefPtr<CScnCam> mRenderCamera;
    HStr mDebugMode;
};

} // namespace qor::gfx

namespace qor {

// The handle on a scene-drawing object. On an empty handle: false, empty
// handles, an empty table or the empty name, and no change. An empty scene
// or camera handle clears the field.
class gfxGuiSceneDrawObj : public gfxHandle<gfx::CGuiSceneDrawObj> {
public:
    using HashString = vyn::HashString<vyn::CHStrMgrNS>;

    gfxGuiSceneDrawObj() = default;
    explicit gfxGuiSceneDrawObj(gfx::CGuiSceneDrawObj* obj) : gfxHandle(obj) {}

    operator gfxGuiObj() const { return gfxGuiObj(mObject); }

    // False when the object is disabled; otherwise what its Render answers.
    bool Render(gal::CRenderTargetBase* target) const
    {
        return mObject && mObject->IsEnabled() && mObject->Render(target);
    }
    // Shares the object's table (not a copy).
    CPropTable GetParams() const { return mObject ? mObject->GetParams() : CPropTable(); }
    gfxScene GetScene() const;
    void SetScene(const gfxScene& scene) const;
    gfxScnCam GetCullCamera() const;
    void SetCullCamera(const gfxScnCam& camera) const;
    gfxScnCam GetRenderCamera() const;
    void SetRenderCamera(const gfxScnCam& camera) const;
    // Sets the render camera and then the cull camera to camera.
    void SetCamera(const gfxScnCam& camera) const;
    HashString GetDebugMode() const { return mObject ? mObject->GetDebugMode() : HashString(); }
    void SetDebugMode(const HashString& mode) const
    {
        if (mObject) mObject->SetDebugMode(mode);
    }
};

} // namespace qor
